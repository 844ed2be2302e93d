#include "RawConnection.h"
#include "ServerFixture.h"
#include "appserver/store/Errors.h"
#include "appserver/wire/ByteArrayParam.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <string_view>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

std::string basic(const std::string& login, const std::string& password)
{
    return QByteArray::fromStdString("1.0.0.1@kormid@" + login + ":" + password).toBase64().toStdString();
}

} // namespace

class HostileInputTest : public ServerFixture { };

// Deep nesting in any parameter or record field is refused before anything recurses over it.
TEST_F(HostileInputTest, DeepNestingIsRefusedAndTheServerGoesOn)
{
    const std::string sid = session("admin");
    const std::string deep = nested(80000);
    const std::string filterBody
        = R"({"_parameters":[{"type":"u_Filtr.TFiltrList","id":1,"fields":{"Fields":)" + deep
        + R"(}},"DEFAULT"]})";
    const std::string recordBody
        = R"({"_parameters":[{"type":"u_RecProjectPlaces.TProjectPlacesRecord","id":1,"fields":{"Name":)"
        + deep + R"(}},"DEFAULT",false]})";
    const httplib::Headers headers = { { "Pragma", "dssession=" + sid } };
    for (const auto& [method, body] :
        { std::pair { "setFiltr", filterBody }, { "setOrder", filterBody }, { "addRecord", recordBody } }) {
        const Reply r
            = post(std::string("/datasnap/rest/TdsnProjectPlaces/%22") + method + "%22/", body, headers);
        EXPECT_EQ(r.status, 500) << method;
        EXPECT_EQ(r.errorCode(), 2) << method << r.raw.substr(0, 200);
    }
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

// However it is framed, a body is held to the limit; without credentials it is not read at all.
TEST_F(HostileInputTest, BodiesAreBoundedAndNotReadWithoutCredentials)
{
    restart([](appserver::ServerConfig& c) { c.maxBodyBytes = 4096; });
    const std::string sid = session("admin");
    const std::string head = "POST /datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/ HTTP/1.1\r\n"
                             "Host: 127.0.0.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n";
    {
        // Authenticated, chunked, over the bound.
        RawConnection c(m_port);
        ASSERT_TRUE(c.connected());
        std::string chunks;
        for (int i = 0; i < 10; ++i)
            chunks += "400\r\n" + std::string(1024, ' ') + "\r\n";
        c.send(head + "Pragma: dssession=" + sid + "\r\n\r\n" + chunks + "0\r\n\r\n");
        EXPECT_EQ(c.receiveAnswer().substr(0, 12), "HTTP/1.1 413");
    }
    {
        // No credentials: the answer comes before a byte of the body is sent.
        RawConnection c(m_port);
        ASSERT_TRUE(c.connected());
        c.send(head + "\r\n");
        const std::string answer = c.receiveAnswer();
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 401") << answer;
        // What the client sends anyway is no request: the connection ends at its first line.
        bool closed = false;
        c.send("400\r\n" + std::string(1024, ' '));
        c.receive(HangGuardMs, &closed);
        EXPECT_TRUE(closed);
    }
    {
        // A declared length over the bound is refused on the headers alone.
        RawConnection c(m_port);
        ASSERT_TRUE(c.connected());
        c.send("POST /datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/ HTTP/1.1\r\nHost: x\r\nPragma: "
               "dssession="
            + sid + "\r\nContent-Length: 209715200\r\n\r\n");
        EXPECT_EQ(c.receiveAnswer().substr(0, 12), "HTTP/1.1 413");
    }
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

// A client that stops sending in the middle of a request loses its connection, so slow clients
// cannot hold the workers.
TEST_F(HostileInputTest, ASilentHalfSentRequestIsDropped)
{
    restart([](appserver::ServerConfig& c) { c.headerSeconds = 1; });
    RawConnection c(m_port);
    ASSERT_TRUE(c.connected());
    c.send("POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    bool closed = false;
    c.receive(HangGuardMs, &closed);
    EXPECT_TRUE(closed);
}

TEST_F(HostileInputTest, SessionsAreNamedExactly)
{
    const std::string sid = session("admin");
    for (const std::string& pragma :
        { "xdssession=" + sid, "dssession=" + sid + "xyz", "dssession=x" + sid }) {
        const Reply r = post("/datasnap/rest/TdsnSystem/%22getUserInfo%22/", R"({"_parameters":[]})",
            { { "Pragma", pragma } });
        EXPECT_EQ(r.status, 403) << pragma;
    }
    // Other items may stand around it.
    const Reply r = post("/datasnap/rest/TdsnSystem/%22getUserInfo%22/", R"({"_parameters":[]})",
        { { "Pragma", "no-cache, dssession=" + sid + ",dssessionexpires=1" } });
    EXPECT_EQ(r.status, 200) << r.raw;
}

TEST_F(HostileInputTest, TheBasicSchemeIsCaseInsensitive)
{
    for (const char* scheme : { "basic ", "BASIC ", "Basic  " }) {
        const Reply r = post("/datasnap/rest/DSAdmin/%22GetPlatformName%22/", R"({"_parameters":[]})",
            { { "Authorization", scheme + basic("admin", adminPassword) } });
        EXPECT_EQ(r.status, 200) << scheme;
    }
}

// A call that brings its password instead of a session is answered, but keeps no session.
TEST_F(HostileInputTest, ACallWithAPasswordLeavesNoSession)
{
    const Reply r = post("/datasnap/rest/TdsnSystem/%22getUserInfo%22/", R"({"_parameters":[]})",
        { { "Authorization", "Basic " + basic("novak", novakPassword) } });
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.pragma.find("dssession="), std::string::npos) << r.pragma;
}

// Past its free failures an account waits at its address, longer with each try, checked or
// refused: ten tries make it wait at least 16 s, however slowly they came.
TEST_F(HostileInputTest, FailedLoginsAreThrottledPerAccount)
{
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(open("novak", "guess-" + std::to_string(i)).status, 403);
    // Now even the right password waits, for this account only.
    const Reply locked = open("novak", novakPassword);
    EXPECT_EQ(locked.status, 403);
    EXPECT_NE(locked.error().find("pokusů"), std::string::npos) << locked.raw;
    EXPECT_EQ(open("admin", adminPassword).status, 200);
    // An account that does not exist is throttled the same way, so the answer tells nothing.
    for (int i = 0; i < 10; ++i)
        open("nobody", "guess");
    EXPECT_NE(open("nobody", "guess").error().find("pokusů"), std::string::npos);
}

// A credential remembered from a recent login never outlives a change of the password.
TEST_F(HostileInputTest, ARememberedCredentialFollowsAPasswordChange)
{
    const std::string sid = session("novak");
    EXPECT_EQ(open("novak", novakPassword).status, 200); // remembered now
    EXPECT_EQ(call(sid, "TdsnSystem", "changePassword", { "Nove-Heslo-9" }).status, 200);
    EXPECT_EQ(open("novak", novakPassword).status, 403);
    EXPECT_EQ(open("novak", "Nove-Heslo-9").status, 200);
    // Nor a lockout.
    for (int i = 0; i < 6; ++i)
        open("novak", "guess-" + std::to_string(i));
    EXPECT_EQ(open("novak", "Nove-Heslo-9").status, 403);
}

TEST_F(HostileInputTest, ValuesOutOfRangeAreRefused)
{
    const std::string sid = session("admin");
    auto place = [](const Json& fields) {
        Json f = { { "ID", 0 }, { "Name", "Nové místo" }, { "Code", "NM" }, { "DefaultValue", "N" },
            { "State", "" }, { "OrderField", 0 } };
        f.update(fields);
        return record("u_RecProjectPlaces.TProjectPlacesRecord", f);
    };
    struct Case {
        const char* what;
        std::string method;
        Json params;
    };
    const Case cases[] = {
        { "a 64-bit id past its range", "getRecord", Json::parse("[18446744073709551615]") },
        { "a sort key of 1e308", "addRecord", { place({ { "OrderField", 1e308 } }), "DEFAULT", false } },
        { "a name longer than its column", "addRecord",
            { place({ { "Name", std::string(100000, 'x') } }), "DEFAULT", false } },
        { "an invented store", "setFiltr", { filter({}), "STORE-" + std::string(1000, 'x') } },
        { "a NUL in a LIKE value", "setFiltr",
            { filter({ { "NAME", "opLike", std::string("Kor\0xyz", 7) } }), "DEFAULT" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = call(sid, "TdsnProjectPlaces", c.method, c.params);
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), 2) << r.raw.substr(0, 300);
    }
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
    // A budget section store is one of the project list's own, and of no other module.
    EXPECT_EQ(call(sid, "TdsnProject", "setFiltr", { filter({}), "PROJECT_BUDG_12" }).status, 200);
    EXPECT_EQ(call(sid, "TdsnProjectPlaces", "setFiltr", { filter({}), "PROJECT_BUDG_12" }).errorCode(), 2);
}

TEST_F(HostileInputTest, ANotificationIsBounded)
{
    const std::string sid = session("admin");
    EXPECT_EQ(call(sid, "TdsnSystem", "sendNotification", { std::string(10001, 'x'), "" }).errorCode(), 2);
    EXPECT_EQ(call(sid, "TdsnSystem", "sendNotification", { std::string(10000, 'x'), "" }).status, 200);
}

TEST_F(HostileInputTest, TheDatabaseIsItsOwnersAlone)
{
    const QFileInfo db(m_dir.filePath(u"test.sqlite"_s));
    ASSERT_TRUE(db.exists());
    EXPECT_EQ(
        db.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
        QFile::Permissions());
}

// A body of empty arrays costs little text but a large tree: it is refused by its count of values
// before any is built, whatever its size in bytes; text inside strings is no value.
TEST_F(HostileInputTest, AFlatBodyIsRefusedByItsCountOfValues)
{
    restart([](appserver::ServerConfig& c) { c.maxJsonValues = 1000; });
    const std::string sid = session("admin");
    const httplib::Headers headers = { { "Pragma", "dssession=" + sid } };
    const std::string path = "/datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/";
    auto body = [](int emptyArrays) {
        std::string flat = "[";
        for (int i = 0; i < emptyArrays; ++i)
            flat += i ? ",[]" : "[]";
        return R"({"_parameters":["DEFAULT",)" + flat + "]]}";
    };
    // The envelope, its two parameters, the flat array and the arrays and commas within it.
    const Reply flat = post(path, body(600), headers);
    EXPECT_EQ(flat.status, 500);
    EXPECT_EQ(flat.errorCode(), 2);
    EXPECT_NE(flat.error().find("1000 hodnot"), std::string::npos) << flat.raw;
    const Reply small = post(path, body(400), headers);
    EXPECT_EQ(small.status, 200) << small.raw;
    EXPECT_EQ(small.body["result"][0], 7);
    const std::string brackets = R"({"_parameters":["DEFAULT",")" + std::string(5000, '[') + R"(\"[,:{"]})";
    EXPECT_EQ(post(path, brackets, headers).status, 200);
}

// The filter and order kept for a user are bounded in their conditions, values and sum; a flood of
// one user's states forgets his own oldest ones, never another user's.
TEST_F(HostileInputTest, KeptFiltersAreBounded)
{
    const std::string admin = session("admin");
    const std::string novak = session("novak");
    const auto kept = [&](const std::string& sid, const std::string& store,
                          const std::string& module = "TdsnProjectPlaces") {
        return result(sid, module, "getFiltr", { store })["fields"]["Fields"].size();
    };
    ASSERT_EQ(
        call(novak, "TdsnProjectPlaces", "setFiltr", { filter({ { "NAME", "opLike", "Kor" } }), "DEFAULT" })
            .status,
        200);

    Json many = filter({});
    const Json one = filter({ { "NAME", "opLike", "x" } })["fields"]["Fields"][0];
    auto addOne = [&] {
        Json c = one;
        c["id"] = many["fields"]["Fields"].size() + 2;
        many["fields"]["Fields"].push_back(c);
    };
    for (size_t i = 0; i < appserver::Sessions::MaxConditions; ++i)
        addOne();
    EXPECT_EQ(call(admin, "TdsnProjectPlaces", "setFiltr", { many, "DEFAULT" }).status, 200);
    addOne();
    EXPECT_EQ(call(admin, "TdsnProjectPlaces", "setFiltr", { many, "DEFAULT" }).errorCode(), 2);
    EXPECT_EQ(kept(admin, "DEFAULT"), appserver::Sessions::MaxConditions); // the refused one is not kept

    // A value as long as a condition's may be: one that is no search text (those are far shorter).
    const std::string longest(size_t(appserver::Sessions::MaxValueChars), 'x');
    EXPECT_EQ(call(admin, "TdsnProjectPlaces", "setFiltr",
                  { filter({ { "NAME", "opEqual", longest + "x" } }), "DICTIONARY" })
                  .errorCode(),
        2);
    EXPECT_EQ(kept(admin, "DICTIONARY"), 0u);

    // Each of these costs at least 128 kB; twelve of them pass the user's bound of 1 MB.
    const std::pair<const char*, const char*> stores[] = { { "TdsnProjectPlaces", "DEFAULT" },
        { "TdsnProjectPlaces", "DICTIONARY" }, { "TdsnProject", "DEFAULT" }, { "TdsnProject", "DICTIONARY" },
        { "TdsnProject", "CAT_CONTRACT" }, { "TdsnProject", "PROJECT_COST" },
        { "TdsnProject", "PROJECT_BUDG" }, { "TdsnProject", "PROJECT_BUDG_1" },
        { "TdsnProject", "PROJECT_BUDG_2" }, { "TdsnProjectTenab", "DEFAULT" },
        { "TdsnProjectRatio", "DEFAULT" }, { "TdsnProjectIpr", "DEFAULT" } };
    for (const auto& [module, store] : stores) {
        const Reply r
            = call(admin, module, "setFiltr", { filter({ { "NAME", "opEqual", longest } }), store });
        ASSERT_EQ(r.status, 200) << module << " " << store << r.raw;
    }
    EXPECT_EQ(kept(admin, "DEFAULT"), 0u); // set first, forgotten
    EXPECT_EQ(kept(admin, "DEFAULT", "TdsnProjectIpr"), 1u);
    EXPECT_EQ(kept(novak, "DEFAULT"), 1u);
}

// A header that trickles in, a byte at a time, still ends its connection once the header's own
// time is up.
TEST_F(HostileInputTest, ATricklingHeaderLosesItsConnection)
{
    restart([](appserver::ServerConfig& c) { c.headerSeconds = 1; });
    RawConnection c(m_port);
    ASSERT_TRUE(c.connected());
    const std::string head
        = "POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    bool closed = false;
    for (size_t i = 0; i < 200 && !closed; ++i) {
        c.send(i < head.size() ? head.substr(i, 1) : "x");
        c.receive(100, &closed);
    }
    if (!closed) // a loaded server may close later than the trickle ends
        c.receive(HangGuardMs, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(open("admin", adminPassword).status, 200);
}

namespace {

// The status of an answer's first line and the message of its body (an error or an expired session).
std::pair<int, std::string> statusAndMessage(const std::string& answer)
{
    if (answer.rfind("HTTP/1.1 ", 0) != 0)
        return { 0, answer.substr(0, 200) };
    const int status = std::atoi(answer.c_str() + 9);
    const size_t blank = answer.find("\r\n\r\n");
    const Json body
        = blank == std::string::npos ? Json() : Json::parse(answer.substr(blank + 4), nullptr, false);
    if (body.is_object() && body.contains("error"))
        return { status, body["error"].get<std::string>() };
    if (body.is_object() && body.contains("SessionExpired"))
        return { status, body["SessionExpired"].get<std::string>() };
    return { status, {} };
}

} // namespace

// Every budget of a request is settled from its header. A request over one is answered with its
// status and message and its connection closed; nothing of the body is read past what the budget
// allows, and where the header alone decides, the answer comes before a byte of the body is sent.
TEST_F(HostileInputTest, RequestsOverTheirBudgetAreRefusedFromTheHeader)
{
    restart([](appserver::ServerConfig& c) {
        c.headerSeconds = 1;
        c.requestSeconds = 2;
        c.maxBodyBytes = 4096;
    });
    const std::string sid = session("admin");
    const std::string known = "/datasnap/rest/TdsnSystem/%22getUserInfo%22/";
    auto head = [](const std::string& path, const std::string& fields) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n" + fields
            + "\r\n";
    };
    const std::string withSession = "Pragma: dssession=" + sid + "\r\n";
    const std::string chunk = "400\r\n" + std::string(1024, ' ') + "\r\n";
    struct Case {
        const char* what;
        std::string header;
        std::vector<std::string> bodyBeforeAnswer; // sent a part at a time before the answer is awaited
        std::string bodyAfter; // what the client still has to send once answered
        int status;
        const char* message;
        std::function<void()> before = {};
        bool trickle = false; // the header goes a byte every 100 ms
    };
    const Case cases[] = {
        { "no session and no password", head(known, "Content-Length: 1000\r\n"), {}, std::string(1000, ' '),
            401, "Chybí přihlašovací údaje" },
        { "an unknown session",
            head(known, "Pragma: dssession=" + std::string(32, '0') + "\r\nContent-Length: 1000\r\n"), {},
            std::string(1000, ' '), 403, "Relace vypršela" },
        { "an unknown module",
            head("/datasnap/rest/TdsnNothing/%22getResult%22/", withSession + "Content-Length: 1000\r\n"), {},
            std::string(1000, ' '), 500, "neznámá metoda TdsnNothing.getResult" },
        { "an unknown method",
            head("/datasnap/rest/TdsnProjectPlaces/%22dropAll%22/", withSession + "Content-Length: 1000\r\n"),
            {}, std::string(1000, ' '), 500, "neznámá metoda TdsnProjectPlaces.dropAll" },
        { "a declared length over the method's limit", head(known, withSession + "Content-Length: 4097\r\n"),
            {}, std::string(4097, ' '), 413, "příliš velké" },
        { "a chunked body growing past the limit",
            head(known, withSession + "Transfer-Encoding: chunked\r\n"),
            { chunk, chunk, chunk, chunk, chunk }, chunk + "0\r\n\r\n", 413, "příliš velké" },
        { "a slow header", head(known, withSession + "Content-Length: 18\r\n"), {}, R"({"_parameters":[]})",
            408, "hlavička požadavku nedorazila včas", {}, true },
        { "a slow body past the deadline", head(known, withSession + "Content-Length: 18\r\n"),
            { R"({"_param)" }, R"(eters":[]})", 408, "nedorazil celý včas" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            c.before();
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.connected());
        bool closed = false;
        std::string answer;
        if (c.trickle) {
            for (size_t i = 0; i < c.header.size() && answer.empty() && !closed; ++i) {
                conn.send(c.header.substr(i, 1));
                answer += conn.receive(100, &closed);
            }
        } else {
            conn.send(c.header);
        }
        for (const std::string& part : c.bodyBeforeAnswer) {
            answer += conn.receive(50, &closed);
            conn.send(part);
        }
        answer += conn.receive(HangGuardMs, &closed); // the server closes after its answer
        const auto [status, message] = statusAndMessage(answer);
        EXPECT_EQ(status, c.status) << answer.substr(0, 300);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The server has closed its side with the client's body, or the rest of it, unsent.
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

// A session's calls past its bound at once are refused from the header, with their connections
// closed; the calls it holds end once the server sees their connections close. The held calls have
// all the time a loaded machine may take: the test waits for what the server does, not for a clock.
TEST_F(HostileInputTest, MoreCallsOfASessionAtOnceThanAllowedAreRefusedFromTheHeader)
{
    restart([](appserver::ServerConfig& c) {
        c.maxCallsPerSession = 2;
        c.requestSeconds = HangGuardMs / 1000;
        c.bodyBlockSeconds = HangGuardMs / 1000;
    });
    const std::string sid = session("admin");
    const std::string head
        = "POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
          "Content-Type: text/plain\r\nPragma: dssession="
        + sid + "\r\nContent-Length: 18\r\n\r\n";
    const std::string body = R"({"_parameters":[]})";
    // Two calls of the session whose bodies are on their way.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<RawConnection>(m_port));
        ASSERT_TRUE(held.back()->send(head + "{"));
    }
    // A third, whole, is refused once the server has taken both; until then it is answered. A held
    // one refused because a third came first is sent again.
    std::string answer;
    for (int i = 0; i < 1000 && statusAndMessage(answer).first != 429; ++i) {
        for (auto& h : held) {
            if (h->receiveSome(1, 0).empty())
                continue;
            h = std::make_unique<RawConnection>(m_port);
            ASSERT_TRUE(h->send(head + "{"));
        }
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.send(head + body));
        bool closed = false;
        answer = conn.receiveAnswer(&closed);
        ASSERT_TRUE(answer.rfind("HTTP/1.1 200", 0) == 0 || answer.rfind("HTTP/1.1 429", 0) == 0)
            << answer.substr(0, 300);
    }
    EXPECT_NE(statusAndMessage(answer).second.find("příliš mnoho volání"), std::string::npos) << answer;
    {
        // One sent as a header alone is refused from its header, and its connection closed. Until
        // the answer of the probe before has gone out, that probe may still count: then the body
        // follows and the call is answered.
        std::string refused;
        for (int i = 0; i < 1000 && statusAndMessage(refused).first != 429; ++i) {
            RawConnection conn(m_port);
            ASSERT_TRUE(conn.send(head));
            bool closed = false;
            refused = conn.receive(200, &closed);
            if (refused.empty()) {
                ASSERT_TRUE(conn.send(body));
                refused = conn.receiveAnswer(&closed);
            } else {
                conn.receive(HangGuardMs, &closed);
                EXPECT_TRUE(closed);
            }
        }
        EXPECT_EQ(statusAndMessage(refused).first, 429) << refused.substr(0, 300);
    }
    held.clear();
    // Answered again once the server has seen the held connections close.
    Reply r;
    for (int i = 0; i < 1000 && r.status != 200; ++i) {
        r = call(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" });
        ASSERT_TRUE(r.status == 200 || r.status == 429) << r.raw;
    }
    EXPECT_EQ(r.status, 200) << r.raw;
}

// An upload's body may carry a document of the largest size at its longest encoding, many times the
// limit of every other call; one byte more is refused as too large a document.
TEST_F(HostileInputTest, AnUploadCarriesItsLargestDocumentAtItsLongestEncoding)
{
    const qint64 most = 64 * 1024;
    restart([&](appserver::ServerConfig& c) {
        c.maxDocumentBytes = most;
        c.maxBodyBytes = 16 * 1024;
    });
    // The opening tells the client the limit, so it refuses a larger file before sending it.
    EXPECT_EQ(open("admin", adminPassword).body["maxDocumentBytes"], most);
    const auto [version, folder] = documentFolder();
    ASSERT_GT(version, 0);
    auto upload = [&, version = version, folder = folder](qint64 size) {
        const Json doc = documentRecord(version, folder);
        return call(as("novak"), "TdsnProjectDocs", "addDoc",
            { doc, Json(std::vector<int>(size_t(size), 255)), "DEFAULT" });
    };
    const Reply within = upload(most);
    EXPECT_EQ(within.status, 200) << within.raw.substr(0, 300);
    EXPECT_EQ(value(u"SELECT MAX(FILE_SIZE) FROM DMS_REV"_s), most);
    const Reply over = upload(most + 1);
    EXPECT_EQ(over.status, 500);
    EXPECT_NE(over.error().find("Soubor je větší"), std::string::npos) << over.raw.substr(0, 300);
}

// A large body is read into room taken once it is under way and a document's bytes are written in
// place: documents on both sides of those steps arrive byte for byte, each byte value among them.
TEST_F(HostileInputTest, LargeUploadsArriveByteForByte)
{
    const qint64 most = 3 * 1024 * 1024;
    restart([&](appserver::ServerConfig& c) { c.maxDocumentBytes = most; });
    const auto [version, folder] = documentFolder();
    ASSERT_GT(version, 0);
    // Bodies below and above the 64 kB after which room is taken at once, and past the 2 MB after
    // which the server's tuned allocator gives that room huge pages (a byte is one to three digits
    // and a comma here).
    for (const qint64 size : { qint64(1), qint64(12000), qint64(20000), qint64(600000), most }) {
        SCOPED_TRACE(size);
        std::vector<int> bytes(static_cast<size_t>(size));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = int((i * 7 + i / 256) % 256);
        const Json doc = documentRecord(version, folder);
        const Reply r = call(as("novak"), "TdsnProjectDocs", "addDoc", { doc, Json(bytes), "DEFAULT" });
        ASSERT_EQ(r.status, 200) << r.raw.substr(0, 300);
        QByteArray expected(qsizetype(size), Qt::Uninitialized);
        for (size_t i = 0; i < bytes.size(); ++i)
            expected[qsizetype(i)] = char(bytes[i]);
        const QByteArray stored = m_storage->read([](QSqlDatabase& db) {
            return appserver::scalar(
                db, u"SELECT CONTENT FROM DMS_REV WHERE ID = (SELECT MAX(ID) FROM DMS_REV)"_s)
                .toByteArray();
        });
        EXPECT_EQ(stored.size(), size);
        EXPECT_TRUE(stored == expected);
    }
}

// A document's bytes are read out of the request's text in every form JSON allows them, blanks
// included, and the text keeps null in their place; anything but whole numbers 0 to 255 in a closed
// array, or more of them than allowed, is refused.
TEST(ByteArrayParameter, FormsAndRefusals)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view array;
        std::optional<std::string_view> bytes; // none: refused
        const char* message = "";
    };
    const Case cases[] = {
        { "[]", ""sv },
        { "[0]", "\x00"sv },
        { "[65,255,7,0]", "A\xff\x07\x00"sv },
        { " [ 65 , 66,\n67\t,\r\n68 ] ", "ABCD"sv },
        { "[007,65]",
            "\x07"
            "A"sv },
        { "[1,2,3,4,5,6,7,8]", "\x01\x02\x03\x04\x05\x06\x07\x08"sv },
        { "[256]", std::nullopt, "jen celá čísla" },
        { "[1234]", std::nullopt, "jen celá čísla" },
        { "[-1]", std::nullopt, "jen celá čísla" },
        { "[1.5]", std::nullopt, "není uzavřeno" },
        { "[1,,2]", std::nullopt, "jen celá čísla" },
        { "[1,]", std::nullopt, "jen celá čísla" },
        { "[\"1\"]", std::nullopt, "jen celá čísla" },
        { "[1,2", std::nullopt, "jen celá čísla" }, // the next parameter is read as its next value
        { "[1 2]", std::nullopt, "není uzavřeno" },
        { "[1,2,3,4,5,6,7,8,9]", std::nullopt, "větší než" },
    };
    const std::string before = R"({"_parameters":[{"a":[1,2]},)";
    const std::string after = R"(,"DEFAULT"]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.array));
        std::string body = before + std::string(c.array) + after;
        QByteArray bytes;
        if (!c.bytes) {
            try {
                appserver::takeByteArray(body, 1, 8, bytes);
                ADD_FAILURE() << "accepted";
            } catch (const appserver::ServerError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            continue;
        }
        ASSERT_TRUE(appserver::takeByteArray(body, 1, 8, bytes));
        EXPECT_EQ(bytes, QByteArray(c.bytes->data(), qsizetype(c.bytes->size())));
        // The blanks around the array stay, the array is null.
        const size_t open = c.array.find('[');
        const size_t close = c.array.rfind(']');
        EXPECT_EQ(body,
            before + std::string(c.array.substr(0, open)) + "null" + std::string(c.array.substr(close + 1))
                + after);
    }
}

// An upload is checked as soon as its record (the folder it goes to) has arrived: one the user may
// not make is refused before its bytes come and its connection is read no further, while one he
// may make waits for the rest of its bytes and is stored whole.
TEST_F(HostileInputTest, AnUploadIsCheckedBeforeItsBytesAreRead)
{
    const auto [version, folder] = documentFolder();
    ASSERT_GT(version, 0);
    const qint64 documents = value(u"SELECT COUNT(*) FROM DMS_DOC"_s);
    const std::string doc = documentRecord(version, folder).dump();
    const size_t bytes = 200000;
    std::string body = R"({"_parameters":[)" + doc + ",[";
    for (size_t i = 0; i < bytes; ++i)
        body += i + 1 < bytes ? "7," : "7";
    body += R"(],"DEFAULT"]})";
    const size_t head = body.size() / 10; // the record and the first of the bytes
    struct Case {
        const char* login;
        bool allowed;
    };
    for (const Case c : { Case { "cerna", false }, Case { "novak", true } }) {
        SCOPED_TRACE(c.login);
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.connected());
        ASSERT_TRUE(
            conn.send("POST /datasnap/rest/TdsnProjectDocs/%22addDoc%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Pragma: dssession="
                + session(c.login) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
                + body.substr(0, head)));
        bool closed = false;
        // A refusal closes the connection, which ends the wait; a sanitized server beside a dozen
        // other tests once took longer than 1.5 s to refuse.
        const std::string early = conn.receive(c.allowed ? 1500 : HangGuardMs, &closed);
        if (!c.allowed) {
            EXPECT_EQ(early.rfind("HTTP/1.1 500", 0), 0u) << early.substr(0, 300);
            EXPECT_NE(early.find("Nemáte oprávnění"), std::string::npos) << early.substr(0, 300);
            EXPECT_NE(early.find("\"code\":3"), std::string::npos) << early.substr(0, 300);
            continue;
        }
        EXPECT_EQ(early, "");
        EXPECT_FALSE(closed);
        ASSERT_TRUE(conn.send(body.substr(head)));
        const std::string answer = conn.receiveAnswer();
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
    }
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM DMS_DOC"_s), documents + 1);
    EXPECT_EQ(
        value(u"SELECT FILE_SIZE FROM DMS_REV WHERE ID = (SELECT MAX(ID) FROM DMS_REV)"_s), qint64(bytes));
}

namespace {

int openDescriptors()
{
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

} // namespace

// A refused connection lingers unread so that its client takes the answer, but one whose client has
// taken it and closed is let go at once: a storm of refused reconnections held a descriptor each for
// the whole linger and left none for the calls of everybody else.
TEST_F(HostileInputTest, ARefusedConnectionGoesOnceItsClientCloses)
{
    const int before = openDescriptors();
    const std::string refused
        = "POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
          "Pragma: dssession="
        + std::string(32, '0') + "\r\nContent-Length: 1000\r\n\r\nx";
    for (int i = 0; i < 100; ++i) {
        RawConnection c(m_port);
        ASSERT_TRUE(c.connected());
        c.send(refused);
        bool closed = false;
        const std::string answer = c.receiveAnswer(&closed);
        ASSERT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer.substr(0, 200);
    } // the client closes
    // Well within the linger of two seconds.
    int now = openDescriptors();
    for (int i = 0; i < 50 && now > before + 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = openDescriptors();
    }
    EXPECT_LE(now, before + 5);
}
