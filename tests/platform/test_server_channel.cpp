/*
 * Drives HttpServerChannel against a fake application server: handlers registered by method name
 * make the replies, and the server's record of requests shows what the channel really sent. An
 * answer comes back as a MethodValue of the asked ResultKind, a failure as a ServerError, with
 * code 0 where the connection or the answer cannot be used. Calls need an open session, so the
 * fixture opens one first, and that opening is request 0 in its record. Tests that need filters, a
 * login, HTTPS or a short timeout build a server and a channel of their own.
 */
#include "TestFilters.h"
#include "platform/HttpServerChannel.h"
#include "platform/MethodWire.h"
#include "server/filters/CipherFilters.h"
#include "support/FakeAppServer.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace platform;
using Json = nlohmann::ordered_json;

namespace {

// Answers with its first parameter as the result.
FakeAppServer::Reply echo(const Json& params)
{
    // Parameters arrive as one JSON array and the result leaves as another, under "result". A call
    // without parameters makes at(0) throw, so an echo needs at least one.
    Json body = Json::object();
    body["result"] = Json::array({ params.at(0) });
    return { 200, body.dump() };
}

// Returns the code of the ServerError that f must throw, and checks in passing that it has a
// message. If nothing is thrown the test has already failed by ADD_FAILURE; 1000 only gives the
// caller something to compare that is none of the codes expected here. Exceptions of other types
// pass through.
int errorCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ServerError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        return e.code();
    }
    ADD_FAILURE() << "no ServerError";
    return 1000;
}

// Gives each test one open session. The server is declared before the channel, so the channel is
// destroyed first, while its server still exists.
class ServerChannelTest : public testing::Test {
protected:
    void SetUp() override
    {
        server.on(u"Echo.back"_s, echo);
        channel.open(server.params());
    }

    FakeAppServer server;
    HttpServerChannel channel { ChannelSettings { HangGuard, {} } };
};

} // namespace

TEST_F(ServerChannelTest, OpeningSendsTheFirstUserAndTheCallsCarryTheSession)
{
    // Ends the fixture's session, so that the next one is the second: hence S2 and the two closed
    // sessions below.
    channel.close();
    ConnectionParams p = server.params(u"1.0.0.1@default@novák"_s, u"tajné:heslo"_s);
    // A second user entry in the same list. The authorization checked below is made from the
    // first, the one without @42.
    p.add(ConnectionParams::User, u"1.0.0.1@default@novák@42"_s);
    channel.open(p);
    channel.call(u"Echo.back"_s, { qint64(1) }, ResultKind::Int64);
    channel.close();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u); // open, close, open, call, close
    const auto& opening = requests[2];
    // The password has a colon of its own. Basic authorization ends the user name at the first
    // colon, so only the name must be free of them.
    EXPECT_EQ(opening.authorization,
        "Basic " + QByteArray("1.0.0.1@default@novák:tajné:heslo").toBase64().toStdString());
    EXPECT_EQ(opening.body, R"({"_parameters":[]})");
    EXPECT_EQ(requests[3].pragma, "dssession=S2");
    // After the opening the session id alone tells the server who calls; the password is not sent
    // again.
    EXPECT_TRUE(requests[3].authorization.empty());
    // The method name is split at its dot into two parts of the path, the second in quotes, while
    // the parameters travel in the body.
    EXPECT_EQ(requests[3].path, R"(/datasnap/rest/Echo/"back"/)");
    EXPECT_EQ(requests[4].module, "CloseSession");
    EXPECT_EQ(server.closedSessions(), 2);
    EXPECT_FALSE(channel.isOpen());
}

TEST_F(ServerChannelTest, EveryParameterAndResultTypeRoundTrips)
{
    // Json is the ordered kind here. Sorted members would come out as fields, id, type, and the
    // comparison of dumps below would fail.
    Json record = Json::object();
    record["type"] = "u_globalRecord.TResultRecord";
    record["id"] = 1;
    // A list of pairs that each begin with text becomes a JSON object, not an array of arrays.
    record["fields"] = { { "ID", 9007199254740993LL }, { "Position", 3 } };
    const DateTime when = *DateTime::fromParts(2024, 2, 29, 23, 59, 58, 7);

    // One value on its way out and back. wire is the parameter array the server must receive;
    // nullptr stands for the cases whose parameter is compared with record instead.
    struct Case {
        const char* name;
        MethodValue param;
        ResultKind kind;
        const char* wire;
        MethodValue expected;
    };
    // -2147483647 - 1 spells the smallest 32-bit number, because 2147483648 does not fit an int
    // before the minus is applied. It goes out as qint32 and comes back as qint64, since the
    // result kind decides the type of the answer.
    const Case cases[] = {
        { "Int32", qint32(-2147483647 - 1), ResultKind::Int64, R"([-2147483648])", qint64(-2147483647 - 1) },
        { "Int64", qint64(9007199254740993LL), ResultKind::Int64, R"([9007199254740993])",
            qint64(9007199254740993LL) },
        { "string", u"Příliš \"žluťoučký\" kůň\n"_s, ResultKind::Text,
            "[\"Příliš \\\"žluťoučký\\\" kůň\\n\"]", u"Příliš \"žluťoučký\" kůň\n"_s },
        { "Boolean", true, ResultKind::Boolean, "[true]", true },
        { "JSON", record, ResultKind::Json, nullptr, record },
        { "record object", record, ResultKind::Object, nullptr, record },
        { "nil", NoValue {}, ResultKind::Object, "[null]", NoValue {} },
        { "stream", QByteArray("\x00\x01\xff", 3), ResultKind::Stream, "[[0,1,255]]",
            QByteArray("\x00\x01\xff", 3) },
        { "date-time", when.toWireText(), ResultKind::DateTime, R"(["2024-02-29 23:59:58.007"])", when },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the returned value and the recorded request are checked: a mistake in writing that
        // reading happens to undo would pass the first check alone.
        const MethodValue back = channel.call(u"Echo.back"_s, { c.param }, c.kind);
        EXPECT_TRUE(back == c.expected);
        const Json sent = Json::parse(server.requests().back().body)["_parameters"];
        // The expected text is parsed and dumped like the sent one, so a different spacing or
        // escape does not count as a difference.
        if (c.wire)
            EXPECT_EQ(sent.dump(), Json::parse(c.wire).dump());
        else
            EXPECT_EQ(sent[0].dump(), record.dump()); // member order kept
    }
}

TEST_F(ServerChannelTest, AMethodWithoutResultAndSeveralParameters)
{
    // The handler writes here by reference. The call returns only after the handler has replied,
    // so the value is there when it is checked.
    Json params;
    server.on(u"TdsnSystem.sendNotification"_s, [&](const Json& p) {
        params = p;
        return FakeAppServer::result(NoValue {});
    });
    // The two texts must arrive as two parameters in their order; the semicolon in the second does
    // not split it.
    const MethodValue r = channel.call(
        u"TdsnSystem.sendNotification"_s, { u"Porada v 10:00"_s, u"novak;svoboda"_s }, ResultKind::None);
    EXPECT_TRUE(std::holds_alternative<NoValue>(r));
    EXPECT_EQ(params.dump(), R"(["Porada v 10:00","novak;svoboda"])");
}

TEST_F(ServerChannelTest, TablesWithEveryColumnTypeRoundTrip)
{
    ResultTable t;
    // One value for each type, many of them at an edge: the smallest Int16, the largest Int32, an
    // Int64 beyond 2^53, a leap day, the last millisecond of a year and bytes above 127. The plain
    // time of day is a DateTime on 1899-12-30.
    const std::pair<FieldType, QVariant> types[] = {
        { FieldType::AnsiString, u"A"_s },
        { FieldType::Date, QVariant::fromValue(*DateTime::fromParts(2023, 1, 2)) },
        { FieldType::Blob, QByteArray("\x00\x7f\x80\xff", 4) },
        { FieldType::Boolean, true },
        { FieldType::Int16, qlonglong(-32768) },
        { FieldType::Int32, qlonglong(2147483647) },
        { FieldType::Double, 0.1 },
        { FieldType::BCD, 1234567890123.45 },
        { FieldType::Time, QVariant::fromValue(*DateTime::fromParts(1899, 12, 30, 13, 14, 15)) },
        { FieldType::DateTime, QVariant::fromValue(*DateTime::fromParts(2024, 12, 31, 23, 59, 59, 999)) },
        { FieldType::Int64, qlonglong(-9007199254740993LL) },
        { FieldType::TimeStamp, QVariant::fromValue(*DateTime::fromParts(2000, 2, 29, 0, 0, 0, 1)) },
        { FieldType::Currency, -0.01 },
        { FieldType::WideString, u"Řeřicha"_s },
        { FieldType::Single, 1.5 },
        { FieldType::BinaryBlob, QByteArray() },
        { FieldType::JsonValue, uR"({"a":[1,2]})"_s },
    };
    std::vector<QVariant> row, empty;
    for (const auto& [type, value] : types) {
        // The type's number makes each column name unique. Size 20 and scale 2 go to all columns
        // alike and must come back even where the type has no use for them.
        t.columns.push_back({ u"C%1"_s.arg(int(type)), type, FieldSubType::None, 20, 2 });
        row.push_back(value);
        empty.push_back(QVariant());
    }
    // The BinaryBlob is empty in the first row and null in the second; the checks below need the
    // two to stay different.
    t.rows = { row, empty };
    server.on(u"TdsnProjectBillEdit.getFullBill"_s, [&](const Json&) { return FakeAppServer::result(t); });

    const auto back = std::get<ResultTable>(
        channel.call(u"TdsnProjectBillEdit.getFullBill"_s, { qint64(7) }, ResultKind::Table));
    ASSERT_EQ(back.columns.size(), t.columns.size());
    ASSERT_EQ(back.rowCount(), 2);
    for (size_t c = 0; c < t.columns.size(); ++c) {
        SCOPED_TRACE(t.columns[c].name.toStdString());
        EXPECT_EQ(back.columns[c].name, t.columns[c].name);
        EXPECT_EQ(back.columns[c].type, t.columns[c].type);
        EXPECT_EQ(back.columns[c].size, 20);
        EXPECT_EQ(back.columns[c].scale, 2);
        EXPECT_EQ(back.rows[0][c], t.rows[0][c]);
        EXPECT_FALSE(back.rows[1][c].isValid());
    }

    // A table as a parameter (the whole budget sent back) arrives in the same form.
    server.on(u"TdsnProjectBillEdit.saveFullBill"_s, [&](const Json& p) {
        // Runs on the server's side, on the JSON as it arrived, so it checks how a table is
        // written as a parameter and not only how an answer is read.
        EXPECT_EQ(p[0], 7);
        EXPECT_EQ(ResultTable::fromWire(p[1]).rowCount(), 2);
        return FakeAppServer::result(NoValue {});
    });
    channel.call(u"TdsnProjectBillEdit.saveFullBill"_s, { qint64(7), t }, ResultKind::None);

    // An answer without columns is an empty table and no error.
    const auto none = std::get<ResultTable>(
        channel.call(u"Echo.back"_s, { Json::parse(R"({"table":[]})") }, ResultKind::Table));
    EXPECT_TRUE(none.columns.empty());
}

TEST_F(ServerChannelTest, StreamsOfEverySizeTravelBothWays)
{
    server.on(u"TdsnProjectDocs.getContent"_s, [](const Json& p) {
        // The content follows from the index alone, so the test can work it out again without a
        // copy: byte i is (i * 7 + 3) & 0xff, which gives 3, 10, 17 and, at i = 37, 262 & 0xff =
        // 6. As 7 is odd, 256 bytes in a row hold each value once, among them zero and those above
        // 127.
        QByteArray bytes(qsizetype(p[0].get<qint64>()), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + 3) & 0xff);
        return FakeAppServer::stream(bytes);
    });
    // Nothing, one byte, the sizes around 1024, where a wrong block boundary would lose or repeat
    // a byte, and 3 MiB for a body that is really long.
    for (const qint64 size : { 0, 1, 1023, 1024, 1025, 3 * 1024 * 1024 }) {
        SCOPED_TRACE(size);
        const auto down = std::get<QByteArray>(
            channel.call(u"TdsnProjectDocs.getContent"_s, { size, qint64(1) }, ResultKind::Stream));
        ASSERT_EQ(down.size(), size);
        // Gathered into one flag, since a check for each byte would mean 3145728 of them at the
        // largest size.
        bool same = true;
        for (qsizetype i = 0; i < down.size(); ++i)
            same = same && down[i] == char((i * 7 + 3) & 0xff);
        EXPECT_TRUE(same);

        // Sends up what has just been found right, so a difference here belongs to the upload or
        // to the echo of it.
        const auto up = std::get<QByteArray>(channel.call(u"Echo.back"_s, { down }, ResultKind::Stream));
        EXPECT_EQ(up, down);
    }
}

TEST_F(ServerChannelTest, ServerErrorsCarryTheirCodeAndMessage)
{
    // Messages are compared whole, with the line break and what follows it. The first case has
    // code 0 from the server itself and must still keep the server's own text; an error without a
    // code becomes Unspecified.
    const struct {
        const char* name;
        FakeAppServer::Reply reply;
        int code;
        QString message;
    } cases[] = {
        { "no connection", FakeAppServer::error(0, u"Server: databáze nedostupná"_s), 0,
            u"Server: databáze nedostupná"_s },
        { "version", FakeAppServer::error(101, u"Verze: Nová verze\nprivate=http://a;http://b"_s), 101,
            u"Verze: Nová verze\nprivate=http://a;http://b"_s },
        { "duplicate profile", FakeAppServer::error(113, u"Profil: Duplicitní profil"_s), 113,
            u"Profil: Duplicitní profil"_s },
        { "without code", FakeAppServer::raw(500, R"({"error":"X: y"})"), ServerError::Unspecified,
            u"X: y"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering the same name again replaces the handler of the round before. It holds c by
        // reference, which is enough because it is called only within this round.
        server.on(u"TdsnSystem.setProfile"_s, [&](const Json&) { return c.reply; });
        try {
            channel.call(u"TdsnSystem.setProfile"_s, { Json::object() }, ResultKind::None);
            ADD_FAILURE() << "no error";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The session survives a server error.
    EXPECT_EQ(std::get<qint64>(channel.call(u"Echo.back"_s, { qint64(5) }, ResultKind::Int64)), 5);
}

TEST_F(ServerChannelTest, UnreadableAnswersAreCodeZero)
{
    // Answers that arrive but cannot be taken as the asked kind. Examples: 18446744073709551615 is
    // 2^64 - 1, above the largest qint64, 9223372036854775807; 1.5 is no whole number; 2024 has no
    // month 13; 256 is no byte. A status such as 502 or 404 without the server's JSON error ends
    // the same way, so callers see a failed connection and not a refusal by the server.
    const struct {
        const char* name;
        FakeAppServer::Reply reply;
        ResultKind kind;
    } cases[] = {
        { "not JSON", FakeAppServer::raw(200, "<html>Bad gateway"), ResultKind::Table },
        { "no result", FakeAppServer::raw(200, R"({"value":1})"), ResultKind::Int64 },
        { "empty result", FakeAppServer::raw(200, R"({"result":[]})"), ResultKind::Text },
        { "result not an array", FakeAppServer::raw(200, R"({"result":5})"), ResultKind::Int64 },
        { "truncated", FakeAppServer::raw(200, R"({"result":[{"table":[["ID",18,0)"), ResultKind::Table },
        { "bad table", FakeAppServer::raw(200, R"({"result":[{"table":[["ID",18,0,0,0,0]]}]})"),
            ResultKind::Table },
        { "number through a double", FakeAppServer::raw(200, R"({"result":[1.5]})"), ResultKind::Int64 },
        { "too big", FakeAppServer::raw(200, R"({"result":[18446744073709551615]})"), ResultKind::Int64 },
        { "text as number", FakeAppServer::raw(200, R"({"result":[12]})"), ResultKind::Text },
        { "bad date", FakeAppServer::raw(200, R"({"result":["2024-13-01 00:00:00.000"]})"),
            ResultKind::DateTime },
        { "bad byte", FakeAppServer::raw(200, R"({"result":[[1,256]]})"), ResultKind::Stream },
        { "object not an object", FakeAppServer::raw(200, R"({"result":[[1]]})"), ResultKind::Object },
        { "stream for a table", FakeAppServer::stream("abc"), ResultKind::Table },
        { "proxy page", FakeAppServer::raw(502, "Bad gateway", "text/html"), ResultKind::Table },
        { "not found", FakeAppServer::raw(404, ""), ResultKind::None },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on(u"Bad.answer"_s, [&](const Json&) { return c.reply; });
        EXPECT_EQ(errorCode([&] { channel.call(u"Bad.answer"_s, {}, c.kind); }), 0);
    }
}

TEST_F(ServerChannelTest, AnExpiredSessionIsCodeZero)
{
    // The channel is not told: it still holds its session id and learns of the loss from the next
    // call.
    server.expireSessions();
    EXPECT_EQ(errorCode([&] { channel.call(u"Echo.back"_s, { true }, ResultKind::Boolean); }), 0);
}

TEST_F(ServerChannelTest, OnlyPlainMethodNamesAreCalled)
{
    // The name becomes part of the request path, where a slash, a space or a question mark would
    // change what is asked for. Such names are refused before anything is sent, and with a code
    // other than 0, because the mistake lies in the call and not in the connection.
    for (const char* bad : { "TdsnSystem", "TdsnSystem.", ".getRights", "TdsnSystem.get/../x",
             "Tdsn System.x", "TdsnSystem.getRights?x=1" }) {
        SCOPED_TRACE(bad);
        EXPECT_NE(errorCode([&] { channel.call(QString::fromUtf8(bad), {}, ResultKind::None); }), 0);
    }
    EXPECT_EQ(server.requests().size(), 1u); // the opening only
}

TEST(ServerChannel, RefusedLoginAndRefusedConnectionFailTheOpening)
{
    FakeAppServer server;
    // Other logins are refused with 101, and that code must reach the caller as it is.
    server.requireLogin(u"1.0.0.1@default@novak"_s, u"heslo"_s, 101);
    HttpServerChannel channel;
    EXPECT_EQ(errorCode([&] { channel.open(server.params(u"1.0.0.1@default@novak"_s, u"spatne"_s)); }), 101);
    EXPECT_FALSE(channel.isOpen());
    // The channel never opened, so the call has no session to run under and fails as a lost
    // connection does.
    EXPECT_EQ(errorCode([&] { channel.call(u"Echo.back"_s, {}, ResultKind::None); }), 0);

    // Becomes the address of a server that has just gone: gone lives only for the block, so
    // nothing listens on its port when the opening is tried.
    ConnectionParams closedPort = server.params();
    {
        FakeAppServer gone;
        closedPort = gone.params();
    }
    EXPECT_EQ(errorCode([&] { channel.open(closedPort); }), 0);

    // Values that cannot make an address: a port that is no number, a protocol the channel does
    // not speak, and no host.
    for (const auto& [name, value] : { std::pair { ConnectionParams::Port, u"http"_s },
             std::pair { ConnectionParams::CommunicationProtocol, u"ftp"_s },
             std::pair { ConnectionParams::HostName, QString() } }) {
        SCOPED_TRACE(name.toStdString());
        // The opening uses the first user of a list, as tested above, so a bad value added behind
        // a good one might go unnoticed. The list is therefore copied without that name, and the
        // bad value comes in as its only entry.
        ConnectionParams p;
        // Each line is name=value. The name is compared together with its equals sign, so a longer
        // name with the same beginning stays, and section from 1 on keeps further equals signs
        // inside the value.
        for (const QString& line : server.params().lines()) {
            if (!line.startsWith(name + QLatin1Char('=')))
                p.add(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        }
        p.add(name, value);
        EXPECT_EQ(errorCode([&] { channel.open(p); }), 0);
    }
}

TEST(ServerChannel, AServerThatHangsTimesOutWithCodeZero)
{
    FakeAppServer server;
    // The reply is held back, so only the channel's own timeout can end the call.
    server.on(u"TdsnQueue.getUserEcoTasks"_s, [&](const Json&) { return server.hang(); });
    // The opening must finish within the same bound: 200 ms was too short for it once, in a
    // sanitized run beside a dozen others.
    HttpServerChannel channel(ChannelSettings { std::chrono::milliseconds(1500), {} });
    channel.open(server.params());
    EXPECT_EQ(errorCode([&] { channel.call(u"TdsnQueue.getUserEcoTasks"_s, {}, ResultKind::Table); }), 0);
    // Frees the held request before the server goes out of scope.
    server.releaseHangs();
}

// A call the server does not answer costs the user one timeout: the session is left for the server
// to expire, not closed by a second request that would wait as long again. A write's message says
// that it may have been done; a read's, that nothing typed was lost.
TEST(ServerChannel, AnUnansweredCallIsToldByItsKindAndItsSessionIsNotClosed)
{
    // All three methods are called in the same way, without parameters and for no result, so the
    // channel has only the name to tell a read from a write. lockBill is a write although it adds
    // no record.
    const struct {
        const char* method;
        bool write;
        const char* told;
    } cases[] = {
        { "TdsnQueue.getUserEcoTasks", false, "Nic z toho, co jste zadali, se neztratilo" },
        { "TdsnExtOrganization.addRecord", true, "Uložení možná proběhlo" },
        { "TdsnProjectBill.lockBill", true, "Uložení možná proběhlo" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // A new server for each method, so that its closed sessions and recorded requests count
        // from nothing.
        FakeAppServer server;
        server.on(QString::fromUtf8(c.method), [&](const Json&) { return server.hang(); });
        HttpServerChannel channel(ChannelSettings { std::chrono::milliseconds(1500), {} });
        channel.open(server.params());
        try {
            channel.call(QString::fromUtf8(c.method), {}, ResultKind::None);
            ADD_FAILURE() << "the call was answered";
        } catch (const ServerError& e) {
            EXPECT_EQ(e.code(), ServerError::NoConnection);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.told))) << e.message().toStdString();
            // The 1500 ms of the settings, told to the user in seconds with the Czech decimal
            // comma.
            EXPECT_TRUE(e.message().contains(u"neodpověděl do 1,5 sekundy"_s)) << e.message().toStdString();
            EXPECT_EQ(e.writeUnanswered(), c.write);
        }
        channel.close();
        EXPECT_FALSE(channel.isOpen());
        server.releaseHangs();
        EXPECT_EQ(server.closedSessions(), 0);
        // The count of closed sessions would also stay 0 if a close had been sent and not carried
        // out, so the requests themselves are searched too.
        for (const auto& request : server.requests())
            EXPECT_NE(request.module, "CloseSession");
        // The next opening closes its session again.
        server.on(u"Echo.back"_s, echo);
        // The mark left by the unanswered call belongs to its session and must not carry over to
        // the next one on the same channel.
        channel.open(server.params());
        channel.call(u"Echo.back"_s, { qint64(1) }, ResultKind::Int64);
        channel.close();
        EXPECT_EQ(server.closedSessions(), 1);
    }
}

// Writes carry a key and reads none. Under an edit's key the writes of one attempt count up, and a
// retry after an unanswered write sends the same keys again; once a save went through, the next
// attempt is a new edit.
TEST_F(ServerChannelTest, WritesCarryTheirEditsKeyAndARetrySendsTheSameKeys)
{
    server.on(
        u"Places.addRecord"_s, [](const Json&) { return FakeAppServer::raw(200, R"({"result":[null]})"); });
    server.on(u"Places.getRecord"_s, echo);
    server.on(
        u"Places.updRecord"_s, [](const Json&) { return FakeAppServer::raw(200, R"({"result":[null]})"); });
    // Collects the keys of the requests recorded from the given index on. Only the two methods
    // that attempt calls are taken; updRecord is looked at on its own below.
    const auto keysOf = [&](size_t from) {
        std::vector<std::string> keys;
        const auto requests = server.requests();
        for (size_t i = from; i < requests.size(); ++i)
            if (requests[i].method == "addRecord" || requests[i].method == "getRecord")
                keys.push_back(requests[i].requestKey);
        return keys;
    };
    // One save as a user would start it: a read, then two writes that differ only in their
    // parameter. It returns three keys in the order of the calls, the read's first.
    const auto attempt = [&] {
        const size_t from = server.requests().size();
        channel.call(u"Places.getRecord"_s, { qint64(1) }, ResultKind::Json);
        channel.call(u"Places.addRecord"_s, { qint64(1) }, ResultKind::Object);
        channel.call(u"Places.addRecord"_s, { qint64(2) }, ResultKind::Object);
        return keysOf(from);
    };

    // Without an edit every write has a key of its own.
    const auto single = attempt();
    ASSERT_EQ(single.size(), 3u);
    EXPECT_EQ(single[0], "");
    EXPECT_FALSE(single[1].empty());
    // Two separate saves must not look like one repeated, or the second could be taken for done.
    EXPECT_NE(single[1], single[2]);

    // Shared between the channel, which puts the key on its writes, and the owner of the edit,
    // here the test, which reports how each attempt ended. beginAttempt comes before the first
    // write of an attempt and starts the numbering again.
    const auto edit = std::make_shared<EditKey>();
    channel.setEditKey(edit);
    edit->beginAttempt();
    const auto first = attempt();
    const QString key = edit->text();
    // A key is the edit's text, the method and a number, so the two calls of addRecord end in .1
    // and .2. The read has none, under an edit as well.
    EXPECT_EQ(first,
        (std::vector<std::string> { "", (key + u".Places.addRecord.1"_s).toStdString(),
            (key + u".Places.addRecord.2"_s).toStdString() }));
    // Its answer lost: the retry is the same edit.
    edit->unanswered();
    // What is reported between two attempts decides about the key: after unanswered or refused the
    // edit keeps its text and the numbers start again at 1, so the same calls get the same keys.
    edit->beginAttempt();
    EXPECT_EQ(attempt(), first);
    // A refused one too: what went through before is found by its key.
    edit->refused();
    edit->beginAttempt();
    EXPECT_EQ(attempt(), first);
    // A retry that leaves out a write done before keeps the keys of the others.
    edit->refused();
    edit->beginAttempt();
    // Taken before the call, so it is the index of the request that the call is about to make.
    const size_t from = server.requests().size();
    channel.call(u"Places.updRecord"_s, { qint64(1) }, ResultKind::Object);
    EXPECT_EQ(server.requests().at(from).requestKey, (key + u".Places.updRecord.1"_s).toStdString());
    // Saved: the next save is a new edit.
    edit->beginAttempt();
    // Neither unanswered nor refused was reported after the last attempt, so beginAttempt took it
    // as saved and gave the edit a new text.
    const auto next = attempt();
    EXPECT_NE(next[1], first[1]);
    channel.setEditKey(nullptr);
}

TEST(ServerChannel, FilteredSessionsPassEveryBodyThroughTheFilters)
{
    // Declared first and so destroyed last, after the channel that uses the filters.
    XorTestFilter::Registration filters;
    FakeAppServer server;
    server.on(u"Echo.back"_s, echo);
    server.on(u"Fail.now"_s, [](const Json&) { return FakeAppServer::error(113, u"P: dup"_s); });
    server.on(u"Doc.get"_s, [](const Json&) { return FakeAppServer::stream(QByteArray(1025, 'd')); });
    // The channel learns the filters from the answer to its opening, and must list them in the
    // announced order.
    server.announceFilters(Json::parse(R"({"XorTest":{"key":"7"},"XorTest2":{}})"));
    HttpServerChannel channel;
    channel.open(server.params());
    EXPECT_EQ(channel.filterIds(), QStringList({ u"XorTest"_s, u"XorTest2"_s }));

    EXPECT_TRUE(
        std::get<QString>(channel.call(u"Echo.back"_s, { u"šifra"_s }, ResultKind::Text)) == u"šifra"_s);
    EXPECT_EQ(
        std::get<QByteArray>(channel.call(u"Doc.get"_s, {}, ResultKind::Stream)), QByteArray(1025, 'd'));
    // An error's body passes through the filters too, and its code must still be readable
    // afterwards.
    EXPECT_EQ(errorCode([&] { channel.call(u"Fail.now"_s, {}, ResultKind::None); }), 113);

    // The opening has to travel plain, because only its answer names the filters. From then on
    // rawBody is what came over the wire and body is what the server read after undoing the
    // filters.
    const auto requests = server.requests();
    EXPECT_FALSE(requests[0].filtered); // the opening
    EXPECT_TRUE(requests[1].filtered);
    EXPECT_EQ(requests[1].body, R"({"_parameters":["šifra"]})");
    EXPECT_NE(requests[1].rawBody, requests[1].body);
    EXPECT_EQ(requests[1].rawBody.size(), requests[1].body.size() + 2); // both filters ran
}

TEST(ServerChannel, RefusedFilterAnnouncementsFailTheOpeningWithCodeZero)
{
    XorTestFilter::Registration filters;
    // In turn: a filter that is not registered, a parameter with a wrong value, a parameter the
    // filter does not know, parameters that are no object, and an announcement that is no object.
    for (const char* announcement : { R"({"Unknown":{}})", R"({"XorTest":{"key":"not a number"}})",
             R"({"XorTest":{"colour":"7"}})", R"({"XorTest":[1]})", R"([1])" }) {
        SCOPED_TRACE(announcement);
        FakeAppServer server;
        server.announceFilters(Json::parse(announcement));
        HttpServerChannel channel;
        // Going on without the announced filters would mean bodies that one side cannot read, so
        // no session is left open.
        EXPECT_EQ(errorCode([&] { channel.open(server.params()); }), 0);
        EXPECT_FALSE(channel.isOpen());
    }
}

// Over the wire as well, an answer is its JSON to the last byte, and so is an error's body: a
// NUL does not end either early. A table that is no table is refused in Czech, with its column
// and value kept for the log.
TEST_F(ServerChannelTest, AnAnswerWithAnythingAfterItsJsonIsRefused)
{
    using namespace std::string_literals;
    // The s suffix builds a std::string with its full length. As a plain literal the text would
    // end at the NUL, and the first case would be the valid answer {"result":[1]}.
    const struct {
        const char* name;
        FakeAppServer::Reply reply;
        ResultKind kind;
    } refused[] = {
        { "a second answer after a NUL", FakeAppServer::raw(200, "{\"result\":[1]}\0{\"result\":[2]}"s),
            ResultKind::Int64 },
        { "a NUL at the end", FakeAppServer::raw(200, "{\"result\":[1]}\0"s), ResultKind::Int64 },
        { "a second answer", FakeAppServer::raw(200, R"({"result":[1]} {"result":[2]})"), ResultKind::Int64 },
        { "a page and a NUL",
            FakeAppServer::raw(200, "{\"result\":[{\"table\":[[\"ID\",18,0,0,0,8]],\"ID\":[1]}]}\0x"s),
            ResultKind::Table },
        { "a stream and a NUL", FakeAppServer::raw(200, "{\"result\":[[1,2]]}\0[3]"s), ResultKind::Stream },
        { "an error and a NUL", FakeAppServer::raw(500, "{\"error\":\"X: y\",\"code\":7}\0{}"s),
            ResultKind::None },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        server.on(u"Echo.raw"_s, [&](const Json&) { return c.reply; });
        try {
            channel.call(u"Echo.raw"_s, {}, c.kind);
            ADD_FAILURE() << "read";
        } catch (const ServerError& e) {
            // The last case has a code of its own, 7. It must not come through, since a body that
            // is not JSON to its end is not read in part.
            EXPECT_EQ(e.code(), ServerError::NoConnection) << e.what();
        }
    }
    // The answer is sound JSON, and only the value in column ID is wrong. The failure therefore
    // comes from reading the table, which knows the column and the value.
    server.on(u"Echo.raw"_s, [](const Json&) {
        return FakeAppServer::raw(200, R"({"result":[{"table":[["ID",18,0,0,0,8]],"ID":["x"]}]})");
    });
    try {
        channel.call(u"Echo.raw"_s, {}, ResultKind::Table);
        ADD_FAILURE() << "read";
    } catch (const ServerError& e) {
        EXPECT_FALSE(e.message().contains(u"column"_s)) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(u"\"x\""_s)) << e.message().toStdString();
        EXPECT_TRUE(e.logText().contains(u"ID"_s) && e.logText().contains(u"\"x\""_s)) << e.what();
    }
}

// A configured key longer than the cipher takes is a failed connection with a clear text, not a
// cipher exception escaping the channel.
TEST(ServerChannel, AKeyTheCipherRefusesFailsTheOpeningWithCodeZero)
{
    // Registration holds for the whole process, so it comes before the opening and is taken back
    // at the end.
    registerCipherFilters();
    // Triple DES uses three keys of 8 bytes, 24 in all, so 25 is one too many. The setter takes
    // the key without complaint, and the refusal shows only when the announced filter is set up.
    setT3DESFilterKey(QByteArray(25, 'k'));
    FakeAppServer server;
    server.announceFilters(Json::parse(R"({"3DES":{}})"));
    HttpServerChannel channel;
    try {
        channel.open(server.params());
        ADD_FAILURE() << "the opening succeeded";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), 0);
        EXPECT_TRUE(e.message().contains(u"klíč šifrování přenosu"_s)) << e.message().toStdString();
    }
    EXPECT_FALSE(channel.isOpen());
    unregisterCipherFilters();
}

TEST(ServerChannel, HttpsWithTheServersCertificate)
{
    FakeAppServer server(FakeAppServer::Options { true });
    server.on(u"Echo.back"_s, echo);

    // Trusts the fake server's own certificate by its file. The second channel has default
    // settings and meets the same server: a certificate it does not know fails the opening with
    // code 0.
    HttpServerChannel trusting(ChannelSettings { HangGuard, server.certificateFile() });
    trusting.open(server.params());
    EXPECT_EQ(std::get<qint64>(trusting.call(u"Echo.back"_s, { qint64(42) }, ResultKind::Int64)), 42);

    HttpServerChannel untrusting;
    EXPECT_EQ(errorCode([&] { untrusting.open(server.params()); }), 0);
}

TEST(ServerChannel, SessionsUnderEachCipherFilter)
{
    registerCipherFilters();
    // The last two rows use the same filter and differ only in the configured key.
    const struct {
        const char* filter;
        QByteArray key;
    } cases[]
        = { { "Blowfish", {} }, { "Rijndael", {} }, { "3TDES", {} }, { "3DES", {} }, { "3DES", "GoLvar" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // The key is a setting outside the channel and keeps its value from earlier rounds and
        // tests, so it is set anew before each opening.
        setT3DESFilterKey(c.key);
        FakeAppServer server;
        server.on(u"Echo.back"_s, echo);
        Json announcement = Json::object();
        announcement[c.filter] = Json::object();
        server.announceFilters(announcement);
        HttpServerChannel channel;
        channel.open(server.params());
        const QString text = u"Přehled dokladů ekonomiky projektu"_s;
        EXPECT_EQ(std::get<QString>(channel.call(u"Echo.back"_s, { text }, ResultKind::Text)), text);
        // Byte 0x9c is 156, and -100 where char is signed; a stream is written as numbers from 0
        // to 255, so a lost conversion would show.
        const QByteArray bytes(1025, '\x9c');
        EXPECT_EQ(std::get<QByteArray>(channel.call(u"Echo.back"_s, { bytes }, ResultKind::Stream)), bytes);

        // Request 0 is the opening, which is never filtered, so 1 is the echo of the text.
        const auto request = server.requests().at(1);
        EXPECT_TRUE(request.filtered);
        // Two hex digits for each byte, and exactly twice the plain length: the cipher text is as
        // long as the body, with no padding added.
        EXPECT_EQ(request.rawBody.size(), 2 * request.body.size()); // lower-case hex of the cipher text
        EXPECT_EQ(request.rawBody.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    unregisterCipherFilters();
}
