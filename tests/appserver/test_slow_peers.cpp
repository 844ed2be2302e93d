#include "RawConnection.h"
#include "ServerFixture.h"
#include "appserver/store/AccountBound.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/TableJson.h"
#include "appserver/wire/AppServer.h"
#include "appserver/wire/RefusedAnswers.h"
#include "support/Sanitized.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::string withSession(const std::string& sid)
{
    return "Pragma: dssession=" + sid + "\r\n";
}

std::string withPassword(const std::string& login, const std::string& password)
{
    return "Authorization: Basic "
        + QByteArray::fromStdString("1.0.0.1@kormid@" + login + ":" + password).toBase64().toStdString()
        + "\r\n";
}

// A call's header announcing a body of `length` bytes; `who` is the session's or the password's line.
// The server closes the connection after the answer, so a raw read of it ends there.
std::string callHead(
    const std::string& who, const std::string& module, const std::string& method, size_t length)
{
    return "POST /datasnap/rest/" + module + "/%22" + method + "%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\n" + who
        + "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

// A whole call: its header and its body of the parameters, padded with blanks to `length` bytes.
std::string callOf(const std::string& who, const std::string& module, const std::string& method,
    const Json& parameters, size_t length = 0)
{
    std::string body = Json { { "_parameters", parameters } }.dump();
    body.resize(std::max(length, body.size()), ' ');
    return callHead(who, module, method, body.size()) + body;
}

// An answer as it arrived on a raw connection: its status, its body (a chunked one decoded), and
// whether all of it came.
struct RawAnswer {
    int status = 0;
    std::string body;
    bool whole = false;
    std::string message() const
    {
        const Json j = Json::parse(body, nullptr, false);
        return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : std::string();
    }
};

RawAnswer parseAnswer(const std::string& raw)
{
    RawAnswer a;
    if (raw.rfind("HTTP/1.1 ", 0) != 0)
        return a;
    a.status = std::atoi(raw.c_str() + 9);
    const size_t blank = raw.find("\r\n\r\n");
    if (blank == std::string::npos)
        return a;
    std::string head = raw.substr(0, blank);
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t at = blank + 4;
    if (head.find("transfer-encoding: chunked") != std::string::npos) {
        for (;;) {
            const size_t eol = raw.find("\r\n", at);
            if (eol == std::string::npos)
                return a;
            const size_t size = std::stoul(raw.substr(at, eol - at), nullptr, 16);
            if (size == 0) {
                a.whole = true;
                return a;
            }
            if (eol + 2 + size > raw.size()) {
                a.body += raw.substr(eol + 2);
                return a;
            }
            a.body += raw.substr(eol + 2, size);
            at = eol + 2 + size + 2;
        }
    }
    const size_t field = head.find("content-length: ");
    a.body = raw.substr(at);
    a.whole = field != std::string::npos && a.body.size() == std::stoul(head.substr(field + 16));
    return a;
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Reads an answer slowly but steadily: `bytes` every `everyMs`, until it stops coming.
std::string readSlowly(RawConnection& conn, size_t bytes, int everyMs, bool* closed)
{
    std::string out;
    for (;;) {
        const std::string part = conn.receiveSome(bytes, HangGuardMs, closed); // it ends with its close
        if (part.empty())
            return out;
        out += part;
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
}

// The index of the connection that is answered first; -1 when none is before a hang.
long firstAnswered(const std::vector<RawConnection*>& conns)
{
    std::vector<pollfd> fds;
    for (RawConnection* conn : conns)
        fds.push_back({ conn->descriptor(), POLLIN, 0 });
    if (::poll(fds.data(), nfds_t(fds.size()), HangGuardMs) <= 0)
        return -1;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents)
            return long(i);
    }
    return -1;
}

} // namespace

class SlowPeersTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        shareNovaksPassword(); // cerna logs in with novak's password
    }

    static constexpr int ListedRows = 2500;
    static constexpr const char* ListedMark = "Dlouhy-";

    // A folder of so many documents with long names that its list (about 6 MB) is sent from a
    // spill file; its id.
    qint64 longList()
    {
        const qint64 folder = 990001;
        exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
             "INSERT INTO DMS_DOC (PARENT_OBJECT_ID, ID_VER, DISPLAY_NAME, FILE_NAME, EXTENSION, MIME_TYPE, "
             "REVISION, DELETED_FLAG, CREATED_BY_ID, CREATION_DATE, UPDATED_BY_ID, UPDATE_DATE) "
             "SELECT ?, d.ID_VER, ? || printf('%05d ', n.i) || ?, 'f.pdf', d.EXTENSION, d.MIME_TYPE, 1, 'N', "
             "d.CREATED_BY_ID, d.CREATION_DATE, d.UPDATED_BY_ID, d.UPDATE_DATE FROM n, "
             "(SELECT * FROM DMS_DOC ORDER BY ID LIMIT 1) d"_s,
            { ListedRows, folder, QString::fromLatin1(ListedMark), QString(2000, u'x') });
        exec(u"INSERT INTO DMS_REV (ID_DOC, REVISION, FILE_NAME, FILE_SIZE, CONTENT, CREATED_BY_ID, "
             "CREATION_DATE) SELECT ID, 1, FILE_NAME, 1, X'00', CREATED_BY_ID, CREATION_DATE FROM DMS_DOC "
             "WHERE PARENT_OBJECT_ID = ?"_s,
            { folder });
        return folder;
    }

    // A document of `bytes` of its own, sent from memory as it is; its id and its content.
    std::pair<qint64, QByteArray> largeDocument(int bytes)
    {
        const qint64 doc = exec(u"INSERT INTO DMS_DOC (PARENT_OBJECT_ID, ID_VER, DISPLAY_NAME, FILE_NAME, "
                                "EXTENSION, MIME_TYPE, REVISION, DELETED_FLAG, CREATED_BY_ID, CREATION_DATE, "
                                "UPDATED_BY_ID, UPDATE_DATE) SELECT 990002, ID_VER, 'Velky', 'velky.pdf', "
                                "EXTENSION, MIME_TYPE, 1, 'N', CREATED_BY_ID, CREATION_DATE, UPDATED_BY_ID, "
                                "UPDATE_DATE FROM DMS_DOC ORDER BY ID LIMIT 1"_s,
            {});
        QByteArray content(bytes, Qt::Uninitialized);
        for (int i = 0; i < bytes; ++i)
            content[i] = char((i * 131 + i / 4096) % 251);
        exec(u"INSERT INTO DMS_REV (ID_DOC, REVISION, FILE_NAME, FILE_SIZE, CONTENT, CREATED_BY_ID, "
             "CREATION_DATE) SELECT ID, 1, FILE_NAME, ?, ?, CREATED_BY_ID, CREATION_DATE FROM DMS_DOC "
             "WHERE ID = ?"_s,
            { bytes, content, doc });
        return { doc, content };
    }

    std::string listRequest(const std::string& sid, qint64 folder)
    {
        return callOf(withSession(sid), "TdsnProjectDocs", "getListDocs", { folder, "DEFAULT" });
    }
    std::string documentRequest(const std::string& sid, qint64 doc)
    {
        return callOf(withSession(sid), "TdsnProjectDocs", "getContent", { doc, 1 });
    }
    // A method of the servers started from now on: a table of as many rows of 1,000 characters as
    // asked, made whenever it is called (which the count returned counts).
    std::shared_ptr<std::atomic<int>> addRowsMethod()
    {
        const auto made = std::make_shared<std::atomic<int>>(0);
        m_testMethods = [made](appserver::AppServer& server) {
            server.addMethod(u"TdsnTestRoom"_s, u"rows"_s, { { "Rows", appserver::ParamType::Int32 } },
                [made](appserver::CallContext& ctx, const appserver::Params& p) {
                    ++*made;
                    const std::vector<appserver::TableColumn> columns
                        = { { u"ID"_s, appserver::ColumnType::Integer },
                              { u"TEXT"_s, appserver::ColumnType::Text, 1000 } };
                    const int rows = p.int32("Rows");
                    return appserver::writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
                        return appserver::tableAnswer(db, columns,
                            u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "SELECT i, substr(hex(zeroblob(500)), 1, 1000) FROM n"_s.arg(rows));
                    }));
                });
        };
        return made;
    }
    static std::string rowsRequest(const std::string& sid, int rows)
    {
        return callOf(withSession(sid), "TdsnTestRoom", "rows", Json::array({ rows }));
    }
    // A short call of novak's through the fixture's own client: the one with no answer of his in
    // the way.
    int othersCall()
    {
        return call(as("novak"), "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }).status;
    }
};

// The worker that made an answer hands it to the connection: clients that ask for large answers
// and never read them, more of them than there are workers, leave every other user's calls to be
// answered; and each of their answers is there whole once they read it.
TEST_F(SlowPeersTest, ClientsThatDoNotReadHoldNoWorker)
{
    restart([](appserver::ServerConfig& c) {
        c.workerThreads = 2;
        c.answerSeconds = 120;
    });
    const qint64 folder = longList();
    const std::string sid = session("cerna");
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawConnection>(m_port, nullptr, 16 * 1024));
        ASSERT_TRUE(idle.back()->send(listRequest(sid, folder)));
    }
    // Each answer has begun: it was made, and waits for its client.
    for (auto& conn : idle)
        ASSERT_FALSE(conn->receiveSome(1, HangGuardMs).empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(othersCall(), 200);
    bool closed = false;
    const RawAnswer listed = parseAnswer("H" + idle.front()->receive(HangGuardMs, &closed));
    EXPECT_EQ(listed.status, 200);
    EXPECT_TRUE(listed.whole);
    EXPECT_FALSE(Json::parse(listed.body, nullptr, false).is_discarded());
    EXPECT_EQ(occurrences(listed.body, ListedMark), size_t(ListedRows));
}

// Each block of an answer is due within answerSeconds, not the whole answer: a client that reads
// slowly but steadily takes a document held in memory and a list sent from its spill file whole,
// taking longer than one deadline for either. The reader takes a block in a quarter of a second;
// the deadline leaves it seconds to spare, which a loaded machine (a sanitized run beside a dozen
// others) took from it when it was one second. The two read side by side.
TEST_F(SlowPeersTest, ASlowSteadyReaderTakesTheWholeAnswer)
{
    restart([](appserver::ServerConfig& c) { c.answerSeconds = 3; });
    const qint64 folder = longList();
    const auto [doc, bytes] = largeDocument(6 * 1024 * 1024);
    const QByteArray content = bytes;
    const std::string sid = session("cerna");
    struct Case {
        const char* what;
        std::string request;
        std::function<void(const std::string& body)> check;
    };
    const Case cases[] = {
        { "a document", documentRequest(sid, doc),
            [&](const std::string& body) { EXPECT_TRUE(QByteArray::fromStdString(body) == content); } },
        { "a spilled list", listRequest(sid, folder),
            [&](const std::string& body) {
                EXPECT_FALSE(Json::parse(body, nullptr, false).is_discarded());
                EXPECT_EQ(occurrences(body, ListedMark), size_t(ListedRows));
            } },
    };
    std::vector<std::thread> readers;
    for (const Case& c : cases) {
        readers.emplace_back([&c, this] {
            SCOPED_TRACE(c.what);
            RawConnection conn(m_port, nullptr, 16 * 1024);
            ASSERT_TRUE(conn.send(c.request));
            const auto start = std::chrono::steady_clock::now();
            bool closed = false;
            const RawAnswer a = parseAnswer(readSlowly(conn, 16 * 1024, 15, &closed));
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(a.status, 200);
            EXPECT_TRUE(a.whole) << a.body.size() << " bytes came";
            c.check(a.body);
            // Otherwise the case shows nothing: the whole answer took longer than one deadline. At
            // 16 kB every 15 ms at most, 6 MB takes 5.6 s at least.
            EXPECT_GT(took, std::chrono::seconds(4));
        });
    }
    for (std::thread& reader : readers)
        reader.join();
}

// A client that stops taking its answer, or stops sending its body, loses its connection once the
// block it owes is late; the body's is refused with its message.
TEST_F(SlowPeersTest, AStalledPeerIsCutPerBlock)
{
    restart([](appserver::ServerConfig& c) {
        c.answerSeconds = 1;
        c.bodyBlockSeconds = 1;
        c.requestSeconds = 60;
    });
    const auto [doc, content] = largeDocument(3 * 1024 * 1024);
    const qint64 folder = longList();
    const std::string sid = session("cerna");
    const struct {
        const char* what;
        std::string request;
    } notTaken[] = {
        { "a document not taken", documentRequest(sid, doc) },
        { "a spilled list not taken", listRequest(sid, folder) },
    };
    // Side by side, each on a connection of its own.
    const size_t documentSize = size_t(content.size());
    std::vector<std::thread> stalls;
    for (const auto& c : notTaken) {
        stalls.emplace_back([&c, documentSize, this] {
            SCOPED_TRACE(c.what);
            RawConnection conn(m_port, nullptr, 16 * 1024);
            ASSERT_TRUE(conn.send(c.request));
            // Once the answer has begun (making a spilled list takes long on a loaded machine), it
            // is left untaken for three of its blocks' deadlines.
            ASSERT_EQ(conn.receiveSome(1, HangGuardMs), "H");
            std::this_thread::sleep_for(std::chrono::seconds(3));
            bool closed = false;
            const RawAnswer a = parseAnswer("H" + conn.receive(HangGuardMs, &closed));
            EXPECT_TRUE(closed);
            EXPECT_FALSE(a.whole);
            EXPECT_LT(a.body.size(), documentSize);
        });
    }
    for (std::thread& stall : stalls)
        stall.join();
    {
        SCOPED_TRACE("a body that stops");
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.send(
            callHead(withSession(sid), "TdsnProjectPlaces", "getRecordCount", 1000) + R"({"_parameters":)"));
        bool closed = false;
        const RawAnswer a = parseAnswer(conn.receive(HangGuardMs, &closed));
        EXPECT_EQ(a.status, 408);
        EXPECT_NE(a.message().find("nedorazil celý včas"), std::string::npos) << a.body;
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(othersCall(), 200);
}

// Every bound of what the server holds for its clients refuses the call over it with 503 and a
// message to try again, before its body is read or its answer made; the calls it had accepted are
// answered whole, and another account's calls go on meanwhile: one account's bound is below the
// total, which only several accounts reach.
TEST_F(SlowPeersTest, BoundsRefuseTheCallOverThemAndKeepWhatWasAccepted)
{
    constexpr qint64 MB = 1024 * 1024;
    const appserver::ServerConfig usual = m_config;
    const std::string cernaPassword = withPassword("cerna", novakPassword);
    const Json count = Json::array({ "DEFAULT" });
    // Work already accepted: a connection, what it has sent, what it still sends, and what its
    // answer must be.
    struct Held {
        std::string sent;
        std::string rest;
        std::function<void(const RawAnswer&)> check;
    };
    struct Case {
        const char* what;
        std::function<void(appserver::ServerConfig&)> bound;
        std::function<std::vector<Held>(const std::string& cerna)> held;
        std::function<std::string(const std::string& cerna)> over;
        const char* message;
    };
    const auto counted = [](const RawAnswer& a) {
        EXPECT_EQ(a.status, 200) << a.body.substr(0, 300);
        EXPECT_EQ(Json::parse(a.body, nullptr, false).value("result", Json()), Json::array({ 7 }));
    };
    // A call whose body is on its way: its first bytes sent, the rest held back.
    const auto halfSent = [&](const std::string& who, size_t length) {
        const std::string whole = callOf(who, "TdsnProjectPlaces", "getRecordCount", count, length);
        const size_t cut = whole.find("\r\n\r\n") + 4 + 10;
        return Held { whole.substr(0, cut), whole.substr(cut), counted };
    };
    qint64 doc = 0;
    QByteArray content;
    const auto document = [&](const std::string& sid) {
        return Held { documentRequest(sid, doc), {}, [&](const RawAnswer& a) {
                         EXPECT_EQ(a.status, 200);
                         EXPECT_TRUE(QByteArray::fromStdString(a.body) == content);
                     } };
    };
    // A 3 MB document's answer holds its 3 MB besides a call's usual 256 kB from when it is read
    // until it is taken: two of them 6.5 MB, a third would make 9.75.
    const std::vector<Case> cases = {
        { "answers one account has not taken", [&](auto& c) { c.answerBytesPerAccount = 9 * MB; },
            [&](const std::string& cerna) {
                return std::vector<Held> { document(cerna), document(cerna) };
            },
            [&](const std::string& cerna) { return documentRequest(cerna, doc); },
            "odpovědi čekající na převzetí" },
        // Shared fairly: novak's document is made leaving 5.5 MB of 12 free, more than an equal part
        // among two and one more; admin's not, as it would leave 2.25 MB, less than a fourth.
        { "answers nobody has taken",
            [&](auto& c) {
                c.answerBytesPerAccount = 7 * MB;
                c.answerBytesTotal = 12 * MB;
            },
            [&](const std::string& cerna) {
                return std::vector<Held> { document(cerna), document(as("novak")) };
            },
            [&](const std::string&) { return documentRequest(as("admin"), doc); },
            "odpovědi čekající na převzetí" },
        { "room for spilled answers", [&](auto& c) { c.spillBytesPerAccount = MB; },
            [&](const std::string&) { return std::vector<Held> {}; },
            [&](const std::string& cerna) { return listRequest(cerna, longList()); }, "dočasné složce" },
        { "bodies of one account being read", [&](auto& c) { c.bodyBytesPerAccount = MB; },
            [&](const std::string& cerna) {
                return std::vector<Held> { halfSent(withSession(cerna), 1000000) };
            },
            [&](const std::string& cerna) {
                return callOf(withSession(cerna), "TdsnProjectPlaces", "getRecordCount", count, 100000);
            },
            "rozpracované požadavky" },
        // 600 kB of "0," make a tree of 300,000 nodes, 4.8 MB: the body's room grows by it before
        // it is built, past the account's 1 MB.
        { "the tree of a body of many values", [&](auto& c) { c.bodyBytesPerAccount = MB; },
            [&](const std::string&) { return std::vector<Held> {}; },
            [&](const std::string& cerna) {
                return callOf(withSession(cerna), "TdsnProjectPlaces", "getRecordCount",
                    Json::array({ "DEFAULT", Json(std::vector<int>(300000, 0)) }));
            },
            "rozpracované požadavky" },
        { "bodies of all being read", [&](auto& c) { c.bodyBytesTotal = MB; },
            [&](const std::string& cerna) {
                return std::vector<Held> { halfSent(withSession(cerna), 1000000) };
            },
            [&](const std::string&) {
                return callOf(withSession(as("novak")), "TdsnProjectPlaces", "getRecordCount", count, 100000);
            },
            "rozpracované požadavky" },
        { "large bodies waiting", [&](auto& c) { c.bulkQueue = 1; },
            [&](const std::string& cerna) {
                return std::vector<Held> { halfSent(withSession(cerna), 2 * MB) };
            },
            [&](const std::string&) {
                return callOf(withSession(as("novak")), "TdsnProjectPlaces", "getRecordCount", count, 2 * MB);
            },
            "velkých požadavků" },
        { "calls with a password of one account", [&](auto& c) { c.maxCallsPerSession = 2; },
            [&](const std::string&) {
                return std::vector<Held> { halfSent(cernaPassword, 1000), halfSent(cernaPassword, 1000) };
            },
            [&](const std::string&) {
                return callOf(cernaPassword, "TdsnProjectPlaces", "getRecordCount", count);
            },
            "účet má rozpracováno příliš mnoho volání" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart([&](appserver::ServerConfig& config) {
            config = usual;
            c.bound(config);
        });
        m_sessions.clear();
        if (!doc)
            std::tie(doc, content) = largeDocument(3 * 1024 * 1024);
        const std::string cerna = session("cerna");
        as("novak");
        std::vector<Held> held = c.held(cerna);
        std::vector<std::unique_ptr<RawConnection>> conns;
        for (const Held& h : held) {
            conns.push_back(std::make_unique<RawConnection>(m_port, nullptr, 16 * 1024));
            ASSERT_TRUE(conns.back()->send(h.sent));
            // An answer has begun before the next call is sent: made, and its room fitted to it.
            if (h.rest.empty())
                ASSERT_EQ(conns.back()->receiveSome(1, HangGuardMs), "H");
        }
        if (!conns.empty() && !held.back().rest.empty())
            EXPECT_EQ(conns.back()->receiveSome(1, 500), "");
        RawConnection over(m_port);
        ASSERT_TRUE(over.send(c.over(cerna)));
        const RawAnswer refused = parseAnswer(over.receive(HangGuardMs));
        EXPECT_EQ(refused.status, 503) << refused.body.substr(0, 300);
        EXPECT_NE(refused.message().find(c.message), std::string::npos) << refused.body.substr(0, 300);
        EXPECT_NE(refused.message().find("zkuste to prosím znovu"), std::string::npos);
        EXPECT_EQ(othersCall(), 200);
        for (size_t i = 0; i < held.size(); ++i) {
            if (!held[i].rest.empty())
                ASSERT_TRUE(conns[i]->send(held[i].rest));
            const std::string answer = conns[i]->receive(HangGuardMs);
            // What the document's client took to tell its answer had begun.
            held[i].check(parseAnswer(held[i].rest.empty() ? "H" + answer : answer));
        }
        // Everything given back: the bound holds nothing once the accepted work is answered.
        EXPECT_EQ(othersCall(), 200);
    }
}

// An answer's room is taken before the answer is made: a document's from its size in the store,
// before its bytes are read, and a call's usual room once its body has come and it may run (a call
// whose body has not come holds none). What one account's answers
// hold never passes its bound, whatever it leaves unread; its call over the bound is refused while
// another account's calls are answered, and once its connections reset the room is back.
TEST_F(SlowPeersTest, AnAccountsAnswersStayWithinItsBound)
{
    constexpr qint64 MB = 1024 * 1024;
    const auto [doc, content] = largeDocument(3 * MB);
    const std::string body = R"({"_parameters":["DEFAULT"]})";
    struct Case {
        const char* what;
        qint64 perAccount; // answerBytesPerAccount
        int unreadDocuments; // cerna's downloads of the document, begun and left unread
        int halfSentBodies; // cerna's calls whose bodies stop halfway
        bool reset; // those connections reset before her next call
        bool probeIsDocument; // her next call: a download of the document, or a short call
        int status; // what her next call is answered
        const char* refusal = nullptr; // what a refusal says
    };
    const char* const holdRoom
        = "odpovědi čekající na převzetí zabírají příliš mnoho místa, zkuste to prosím znovu";
    const Case cases[] = {
        { "a document within the account's room", 8 * MB, 0, 0, false, true, 200 },
        // The 3 MB document's answer takes its 3 MB besides a usual answer's 256 kB: never room.
        { "a document larger than the account's room", 3 * MB, 0, 0, false, true, 503,
            "dokument je pro server příliš velký" },
        // Two of them fit in 9 MB (6.5 MB); a third not, until they are taken.
        { "the account's room held by answers left unread", 9 * MB, 2, 0, false, true, 503, holdRoom },
        { "the unread answers' connections reset", 9 * MB, 2, 0, true, true, 200 },
        // Four calls would fill 1 MB with a usual answer's room (256 kB) each, but a call whose body
        // has not come may not run yet and holds none.
        { "calls whose bodies have not come hold no answer room", MB, 0, 4, false, false, 200 },
        { "the calls' connections reset", MB, 0, 4, true, false, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart([&](appserver::ServerConfig& config) { config.answerBytesPerAccount = c.perAccount; });
        m_sessions.clear();
        const std::string cerna = session("cerna");
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < c.unreadDocuments; ++i) {
            held.push_back(std::make_unique<RawConnection>(m_port, nullptr, 16 * 1024));
            ASSERT_TRUE(held.back()->send(documentRequest(cerna, doc)));
            // Made, and its room fitted to it.
            ASSERT_EQ(held.back()->receiveSome(12, HangGuardMs), "HTTP/1.1 200");
        }
        for (int i = 0; i < c.halfSentBodies; ++i) {
            held.push_back(std::make_unique<RawConnection>(m_port));
            ASSERT_TRUE(held.back()->send(
                callHead(withSession(cerna), "TdsnProjectPlaces", "getRecordCount", body.size())
                + body.substr(0, 10)));
        }
        if (c.reset)
            held.clear();
        else if (c.status == 200 && c.halfSentBodies > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the calls' headers are taken
        // Until the server has admitted the calls (or seen their connections go), the probe may be
        // answered otherwise; it holds nothing once answered. Where nothing is to change, one probe.
        const bool awaited = c.reset || c.status == 503;
        RawAnswer a;
        const auto end = std::chrono::steady_clock::now() + HangGuard;
        do {
            RawConnection probe(m_port);
            ASSERT_TRUE(probe.send(c.probeIsDocument ? documentRequest(cerna, doc)
                                                     : callOf(withSession(cerna), "TdsnProjectPlaces",
                                                         "getRecordCount", Json::array({ "DEFAULT" }))));
            a = parseAnswer(probe.receive(HangGuardMs));
            ASSERT_TRUE(a.status == 200 || a.status == 503) << a.body.substr(0, 300);
        } while (awaited && a.status != c.status && std::chrono::steady_clock::now() < end);
        EXPECT_EQ(a.status, c.status) << a.body.substr(0, 300);
        if (c.status == 503) {
            EXPECT_NE(a.message().find(c.refusal), std::string::npos) << a.body;
        } else if (c.probeIsDocument) {
            EXPECT_TRUE(QByteArray::fromStdString(a.body) == content);
        }
        EXPECT_EQ(othersCall(), 200);
    }
}

// An answer that found no room is not made again in vain: while its account has no more room than
// when it was refused, the same call is refused at once, before a worker makes any of it. Another
// call of the account, and the same call of another account, run as usual; once the account's room
// is back, the call runs and is answered whole.
TEST_F(SlowPeersTest, AnAnswerRefusedForRoomIsNotMadeAgainUntilRoomComes)
{
    constexpr qint64 MB = 1024 * 1024;
    // A table of 6,000 rows of 1,000 characters, about 6 MB: sent from a spill file, its room held
    // until it is taken.
    const auto made = addRowsMethod();
    // Room for one such answer and not two.
    restart([](appserver::ServerConfig& c) { c.answerBytesPerAccount = 9 * MB; });
    const std::string cerna = session("cerna");
    const std::string rows = rowsRequest(cerna, 6000);
    const auto ask = [&](const std::string& request) {
        RawConnection conn(m_port);
        EXPECT_TRUE(conn.send(request));
        return parseAnswer(conn.receive(HangGuardMs));
    };
    RawConnection unread(m_port, nullptr, 16 * 1024);
    ASSERT_TRUE(unread.send(rows));
    ASSERT_EQ(unread.receiveSome(12, HangGuardMs), "HTTP/1.1 200");
    ASSERT_EQ(*made, 1);
    {
        SCOPED_TRACE("made until its room ran out");
        const RawAnswer a = ask(rows);
        EXPECT_EQ(a.status, 503) << a.body.substr(0, 300);
        EXPECT_NE(a.message().find("odpovědi čekající na převzetí"), std::string::npos) << a.body;
        EXPECT_EQ(*made, 2);
    }
    const auto refusedAt = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("the same call again, refused before it is made");
        const RawAnswer a = ask(rows);
        EXPECT_EQ(a.status, 503) << a.body.substr(0, 300);
        EXPECT_NE(a.message().find("odpovědi čekající na převzetí"), std::string::npos) << a.body;
        EXPECT_NE(a.message().find("zkuste to prosím znovu"), std::string::npos);
        // Past the while a refusal is kept (only on a machine slow beyond measure), it is made again.
        if (std::chrono::steady_clock::now() - refusedAt < appserver::RefusedAnswers::Kept)
            EXPECT_EQ(*made, 2);
    }
    {
        SCOPED_TRACE("another call of the account");
        EXPECT_EQ(call(cerna, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }).status, 200);
    }
    {
        SCOPED_TRACE("the same call of another account");
        const RawAnswer a = ask(rowsRequest(as("novak"), 6000));
        EXPECT_EQ(a.status, 200);
        EXPECT_TRUE(a.whole);
        EXPECT_GE(*made, 3);
    }
    {
        SCOPED_TRACE("room back once the first answer is taken");
        const RawAnswer first = parseAnswer("HTTP/1.1 200" + unread.receive(HangGuardMs));
        EXPECT_TRUE(first.whole);
        // The connection's share goes once its answer is out: until then the call may still be
        // refused at once.
        RawAnswer a;
        const auto end = std::chrono::steady_clock::now() + HangGuard;
        do
            a = ask(rows);
        while (a.status == 503 && std::chrono::steady_clock::now() < end);
        EXPECT_EQ(a.status, 200) << a.body.substr(0, 300);
        EXPECT_TRUE(a.whole);
        EXPECT_EQ(Json::parse(a.body, nullptr, false)["result"][0]["TEXT"].size(), 6000u);
        EXPECT_GE(*made, 4);
    }
}

// A refusal stands only for the answer refused: a list's answer is made of its user's filter and
// order besides its call. Once cerna narrows the filter of a list refused for room, the same
// getResult is answered at once; with the filter sent again as it was (as the client does before a
// page), the refusal stands.
TEST_F(SlowPeersTest, ARefusedListIsAnsweredOnceItsFilterIsNarrowed)
{
    constexpr qint64 MB = 1024 * 1024;
    restart([](appserver::ServerConfig& c) { c.answerBytesPerAccount = MB; });
    // 3,000 donors of 1,000 characters each: a list of 3 MB, past cerna's room.
    exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
         "INSERT INTO FS_DON (NAME, STATE, DESCRIPTION, ORDER_FIELD) "
         "SELECT printf('Dárce %05d', i), 'A', ?, 1000 + i FROM n"_s,
        { QString(1000, u'd') });
    const std::string cerna = session("cerna");
    const auto setFilter = [&](const Json& condition) {
        EXPECT_EQ(call(cerna, "TdsnFinancialDonator", "setFiltr", { condition, "DEFAULT" }).status, 200);
    };
    const auto list = [&] { return call(cerna, "TdsnFinancialDonator", "getResult", { "DEFAULT" }); };
    const Json wide = filter({ { "NAME", "opLike", "Dárce" } });
    setFilter(wide);
    for (const char* what : { "made until its room ran out", "the same call again" }) {
        SCOPED_TRACE(what);
        const Reply r = list();
        EXPECT_EQ(r.status, 503) << r.raw.substr(0, 300);
        EXPECT_NE(r.error().find("zužte prosím výběr"), std::string::npos) << r.raw.substr(0, 300);
    }
    setFilter(wide);
    EXPECT_EQ(list().status, 503) << "the same filter sent again";
    setFilter(filter({ { "NAME", "opEqual", "Dárce 00007" } }));
    const Reply narrowed = list();
    ASSERT_EQ(narrowed.status, 200) << narrowed.raw.substr(0, 300);
    EXPECT_EQ(column(narrowed.body["result"][0], "NAME"), std::vector<std::string> { "Dárce 00007" });
}

// A refusal for room tells what helps. An answer that alone needs more than its account may hold
// is refused however often it is asked: the user is told to narrow the selection. One refused
// while the account's other answers, not taken yet, hold the room is answered once they are taken:
// the user is told to try again.
TEST_F(SlowPeersTest, ARefusalSaysWhetherTryingAgainHelps)
{
    constexpr qint64 MB = 1024 * 1024;
    // Long names of the project types: the financing grid and the project list of every project,
    // about 2 MB each.
    exec(u"UPDATE PP_PROJ_TYPE SET NAME = NAME || ' ' || ?"_s, { QString(10000, u't') });
    addRowsMethod();
    const Json grid = { 2022, "PROJECT_BUDG", "" };
    const auto ask
        = [&](const std::string& sid, const char* module, const char* method, const Json& parameters) {
              RawConnection conn(m_port);
              EXPECT_TRUE(conn.send(callOf(withSession(sid), module, method, parameters)));
              return parseAnswer(conn.receive(HangGuardMs));
          };
    const std::string narrow = "Server: odpověď je pro server příliš velká, zužte prosím výběr.";
    struct Case {
        const char* what;
        qint64 perAccount; // answerBytesPerAccount
        bool unreadGrid; // the account's grid asked before and left unread
        const char* module;
        const char* method;
        Json parameters;
        int status; // what the call is answered at first
    };
    const Case cases[] = {
        { "the financing grid past the account's room", MB, false, "TdsnProject", "getProjectListBudg", grid,
            503 },
        { "the list's export past the account's room", MB, false, "TdsnProject", "getResult",
            { "PROJECT_BUDG" }, 503 },
        { "the financing grid while the account's unread grid holds its room", 4 * MB, true, "TdsnProject",
            "getProjectListBudg", grid, 503 },
        // About 700 kB besides a usual answer's 256 kB: within 1 MB, however near its end.
        { "an answer just within the account's room", MB, false, "TdsnTestRoom", "rows", { 700 }, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart([&](appserver::ServerConfig& config) { config.answerBytesPerAccount = c.perAccount; });
        m_sessions.clear();
        const std::string admin = as("admin");
        std::optional<RawConnection> unread;
        if (c.unreadGrid) {
            unread.emplace(m_port, nullptr, 16 * 1024);
            ASSERT_TRUE(unread->send(callOf(withSession(admin), "TdsnProject", "getProjectListBudg", grid)));
            ASSERT_EQ(unread->receiveSome(12, HangGuardMs), "HTTP/1.1 200");
        }
        if (c.status == 200) {
            const RawAnswer a = ask(admin, c.module, c.method, c.parameters);
            EXPECT_EQ(a.status, 200) << a.body.substr(0, 300);
            EXPECT_TRUE(a.whole);
            continue;
        }
        // Made until its room ran out, then refused at once as it stands.
        for (const char* when : { "made", "asked again" }) {
            SCOPED_TRACE(when);
            const RawAnswer a = ask(admin, c.module, c.method, c.parameters);
            ASSERT_EQ(a.status, 503) << a.body.substr(0, 300);
            if (c.unreadGrid)
                EXPECT_NE(a.message().find("zkuste to prosím znovu"), std::string::npos) << a.body;
            else
                EXPECT_EQ(a.message(), narrow) << a.body;
        }
        if (!c.unreadGrid)
            continue;
        // Taken, the unread grid gives its room back, and the same call is answered.
        EXPECT_TRUE(parseAnswer("HTTP/1.1 200" + unread->receive(HangGuardMs)).whole);
        RawAnswer a;
        const auto end = std::chrono::steady_clock::now() + HangGuard;
        do
            a = ask(admin, c.module, c.method, c.parameters);
        while (a.status == 503 && std::chrono::steady_clock::now() < end);
        EXPECT_EQ(a.status, 200) << a.body.substr(0, 300);
        EXPECT_TRUE(a.whole);
    }
}

// The room a refusal keeps is the room the same call finds when it comes again, measured alike:
// while another account holds answers, the refused call of a newcomer is refused at once, not made
// again, until room comes.
TEST_F(SlowPeersTest, ARefusalStandsWhileAnotherAccountHoldsAnswers)
{
    constexpr qint64 MB = 1024 * 1024;
    const auto made = addRowsMethod();
    // Of 12 MB, novak holds an unread 3 MB answer; cerna's part among two and one more is 4 MB.
    restart([](appserver::ServerConfig& c) {
        c.answerBytesPerAccount = 6 * MB;
        c.answerBytesTotal = 12 * MB;
    });
    RawConnection unread(m_port, nullptr, 16 * 1024);
    ASSERT_TRUE(unread.send(rowsRequest(as("novak"), 3000)));
    ASSERT_EQ(unread.receiveSome(12, HangGuardMs), "HTTP/1.1 200");
    const std::string large = rowsRequest(as("cerna"), 8000);
    const auto ask = [&] {
        RawConnection conn(m_port);
        EXPECT_TRUE(conn.send(large));
        return parseAnswer(conn.receive(HangGuardMs));
    };
    EXPECT_EQ(ask().status, 503);
    ASSERT_EQ(*made, 2);
    const auto refusedAt = std::chrono::steady_clock::now();
    const RawAnswer again = ask();
    EXPECT_EQ(again.status, 503) << again.body.substr(0, 300);
    EXPECT_NE(again.message().find("odpovědi čekající na převzetí"), std::string::npos) << again.body;
    // Past the while a refusal is kept (only on a machine slow beyond measure), it is made again.
    if (std::chrono::steady_clock::now() - refusedAt < appserver::RefusedAnswers::Kept)
        EXPECT_EQ(*made, 2) << "made again while no more room had come";
}

// However many accounts hold headers and bodies on their way, an account that holds nothing gets its
// calls answered. A header alone holds no answer room, and the bodies' total is shared fairly: each
// account holding room leaves an equal part of it, among those holding and one more, to whoever
// comes next. Held whole, two accounts' four bodies and four header-only calls filled both totals
// here and refused every other call.
TEST_F(SlowPeersTest, ANewcomerIsAnsweredWhileOthersHoldHeadersAndBodies)
{
    constexpr qint64 MB = 1024 * 1024;
    constexpr int HungMs = 120000; // only a hung server keeps a client waiting this long
    restart([](appserver::ServerConfig& c) {
        c.bodyBytesPerAccount = 4 * MB;
        c.bodyBytesTotal = 8 * MB;
        c.answerBytesPerAccount = MB;
        c.answerBytesTotal = 2 * MB;
    });
    // Four bodies and four header-only calls (announcing the call's own body) fill one account's
    // room, just below the large bodies.
    const Json count = Json::array({ "DEFAULT" });
    const size_t headerOnly = Json { { "_parameters", count } }.dump().size();
    const size_t body = (size_t(4 * MB) - 4 * headerOnly) / 4;
    std::vector<std::unique_ptr<RawConnection>> held;
    std::map<std::string, qint64> accepted; // the bytes announced by each account's accepted calls
    qint64 all = 0;
    for (const char* login : { "cerna", "vesely", "svobodova", "dvorak" }) {
        SCOPED_TRACE(login);
        const std::string who = withSession(session(login)) + "Expect: 100-continue\r\n";
        for (const size_t length :
            { body, body, body, body, headerOnly, headerOnly, headerOnly, headerOnly }) {
            auto conn = std::make_unique<RawConnection>(m_port);
            const std::string whole = callOf(who, "TdsnProjectPlaces", "getRecordCount", count, length);
            const size_t head = whole.find("\r\n\r\n") + 4;
            ASSERT_TRUE(conn->send(whole.substr(0, head)));
            // Accepted: the server asks for the body. A header-only call then sends none; a body
            // comes halfway.
            std::string answer = conn->receiveSome(4096, HungMs);
            if (answer.rfind("HTTP/1.1 100", 0) == 0) {
                accepted[login] += qint64(length);
                all += qint64(length);
                if (length == body)
                    ASSERT_TRUE(conn->send(whole.substr(head, body / 2)));
                held.push_back(std::move(conn));
                continue;
            }
            const RawAnswer refused = parseAnswer(answer + conn->receive(HungMs));
            EXPECT_EQ(refused.status, 503) << answer.substr(0, 300);
            EXPECT_NE(refused.message().find("rozpracované požadavky"), std::string::npos) << refused.body;
        }
        EXPECT_GT(accepted[login], 0); // each found room as a newcomer
        EXPECT_LE(accepted[login], 4 * MB);
        EXPECT_LE(all, 8 * MB);
    }
    EXPECT_EQ(accepted["cerna"], 4 * MB); // alone, the account took all of its own
    // Those who hold nothing are answered: short calls, and a body of 100 kB.
    EXPECT_EQ(othersCall(), 200);
    EXPECT_EQ(call(as("admin"), "TdsnProjectPlaces", "getRecordCount", count).status, 200);
    RawConnection larger(m_port);
    ASSERT_TRUE(
        larger.send(callOf(withSession(as("novak")), "TdsnProjectPlaces", "getRecordCount", count, 100000)));
    EXPECT_EQ(parseAnswer(larger.receive(HungMs)).status, 200);
    held.clear();
    EXPECT_EQ(othersCall(), 200);
}

// A bound of one account at or above its total would let one account take what all share: such a
// configuration is refused at start, naming the line that made it so.
TEST(ServerConfigBounds, OneAccountsBoundIsBelowItsTotal)
{
    struct Case {
        const char* text;
        const char* refusal; // empty: accepted
    };
    const Case cases[] = {
        { "[server]\nanswerBytesPerAccount = 1048576\nanswerBytesTotal = 2097152\n", "" },
        { "[server]\nanswerBytesPerAccount = 2097152\nanswerBytesTotal = 2097152\n",
            "t:3: answerBytesPerAccount" },
        // Below the default of one account, which keeps its part of it.
        { "[server]\nanswerBytesTotal = 4194304\n", "" },
        { "[server]\nspillBytesPerAccount = 4294967296\nport = 1\n", "t:2: spillBytesPerAccount" },
        { "[server]\nbodyBytesTotal = 1048576\nbodyBytesPerAccount = 8388608\n", "t:3: bodyBytesPerAccount" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string refusal;
        try {
            appserver::ServerConfig::parse(QString::fromUtf8(c.text), u"t"_s);
        } catch (const appserver::ConfigError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal.substr(0, std::strlen(c.refusal)), c.refusal) << refusal;
        EXPECT_EQ(refusal.empty(), *c.refusal == 0) << refusal;
    }
}

// An upload takes one of the server's places only once it may go on: requests that bring no
// document (invented credentials, a header alone, a record the user may not file) hold none, and a
// body that stops gives its place back at its block's deadline. A real upload then goes through
// with a single place.
TEST_F(SlowPeersTest, OnlyAcceptedUploadsHoldAPlace)
{
    const auto [version, folder] = documentFolder();
    ASSERT_GT(version, 0);
    const std::string record = documentRecord(version, folder).dump();
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += i ? ",7" : "7";
    const std::string body = R"({"_parameters":[)" + record + ",[" + bytes + R"(],"DEFAULT"]})";
    const auto upload
        = [&](const std::string& who) { return callHead(who, "TdsnProjectDocs", "addDoc", body.size()); };
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> sent; // each on a connection of its own, left open
        int status; // what each is answered first (0: nothing while the real upload goes through)
        // Of a body's next block: a body that stops is cut at once, the held ones outlast the case.
        int bodyBlockSeconds;
    };
    // The real upload's body must beat this too: a sanitized server reads it as many times slower.
    constexpr int Block = SanitizerSlowdown;
    const std::string recordAndSome = body.substr(0, body.find(",[") + 10);
    const Case cases[] = {
        { "invented credentials",
            [&] {
                return std::vector<std::string>(5, upload(withPassword("nikdo", "heslo")) + recordAndSome);
            },
            403, Block },
        { "headers without their bodies",
            [&] { return std::vector<std::string>(3, upload(withSession(as("novak")))); }, 0,
            HangGuardMs / 1000 },
        { "a record the user may not file",
            [&] { return std::vector { upload(withSession(as("cerna"))) + recordAndSome }; }, 500, Block },
        { "a body that stops after its record",
            [&] { return std::vector { upload(withSession(as("novak"))) + recordAndSome }; }, 408, Block },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart([&](appserver::ServerConfig& config) {
            config.uploadsAtOnce = 1;
            config.bodyBlockSeconds = c.bodyBlockSeconds;
        });
        m_sessions.clear();
        std::vector<std::unique_ptr<RawConnection>> conns;
        for (const std::string& s : c.sent()) {
            conns.push_back(std::make_unique<RawConnection>(m_port));
            ASSERT_TRUE(conns.back()->send(s));
        }
        if (c.status) {
            for (auto& conn : conns)
                EXPECT_EQ(parseAnswer(conn->receive(HangGuardMs)).status, c.status);
        }
        const Reply real = call(as("novak"), "TdsnProjectDocs", "addDoc",
            { documentRecord(version, folder), Json::array({ 1, 2, 3 }), "DEFAULT" });
        EXPECT_EQ(real.status, 200) << real.raw.substr(0, 300);
        if (!c.status) {
            for (auto& conn : conns)
                EXPECT_EQ(conn->receiveSome(1, 0), "") << "refused, or cut";
        }
    }
}

// A bound per account and in total: a take past either takes nothing; what is given back, or goes
// with its token, makes room again; a take made whatever the bounds still counts against them.
TEST(AccountBound, TakesWithinBothBounds)
{
    const auto held = std::make_shared<appserver::AccountBound>(10, 15);
    appserver::AccountBound& bound = *held;
    struct Step {
        const char* what;
        std::function<bool(appserver::AccountBound&)> act;
        bool result;
        qint64 first, second, all; // held by account 1, account 2 and together after the step
    };
    std::shared_ptr<void> token;
    const Step steps[] = {
        { "within both", [](auto& b) { return b.take(1, 8); }, true, 8, 0, 8 },
        { "past the account's", [](auto& b) { return b.take(1, 3); }, false, 8, 0, 8 },
        { "up to the account's", [](auto& b) { return b.take(1, 2); }, true, 10, 0, 10 },
        { "another account, past the total", [](auto& b) { return b.take(2, 6); }, false, 10, 0, 10 },
        { "another account, up to the total", [&](auto& b) { return bool(token = b.hold(2, 5)); }, true, 10,
            5, 15 },
        { "a token refused", [](auto& b) { return b.hold(2, 1) != nullptr; }, false, 10, 5, 15 },
        { "the token goes", [&](auto&) { return !(token = nullptr); }, true, 10, 0, 10 },
        { "given back, more than held", [](auto& b) { return b.giveBack(1, 12), true; }, true, 0, 0, 0 },
        { "whatever the bounds", [&](auto& b) { return bool(token = b.shareAnyway(1, 20)); }, true, 20, 0,
            20 },
        { "nothing more then", [](auto& b) { return b.take(2, 1); }, false, 20, 0, 20 },
        { "the forced token goes", [&](auto&) { return !(token = nullptr); }, true, 0, 0, 0 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.act(bound), s.result);
        EXPECT_EQ(bound.held(1), s.first);
        EXPECT_EQ(bound.held(2), s.second);
        EXPECT_EQ(bound.held(), s.all);
    }
}

// Shared fairly, a total keeps a newcomer's part free: an account holding nothing takes at most an
// equal part of the total among the holders and one more, one holding some takes more only while
// that part stays free (or, for the rest of its work under way, up to its own part), and an account
// alone takes up to its own bound.
TEST(AccountBound, SharedFairlyKeepsANewcomersPartFree)
{
    const auto bound
        = std::make_shared<appserver::AccountBound>(8, 20, appserver::AccountBound::Sharing::Fair);
    using Within = appserver::AccountBound::Within;
    struct Step {
        const char* what;
        qint64 account, n;
        Within within;
        bool result;
        qint64 a, b, c, all; // held by accounts 1, 2 and 3 and together after the step
    };
    const Step steps[] = {
        { "alone, up to its own bound", 1, 8, Within::PartLeft, true, 8, 0, 0, 8 },
        { "alone, past its own bound", 1, 1, Within::PartLeft, false, 8, 0, 0, 8 },
        { "a newcomer past its part of 20 among two and one more", 2, 7, Within::PartLeft, false, 8, 0, 0,
            8 },
        { "a newcomer within its part", 2, 4, Within::PartLeft, true, 8, 4, 0, 12 },
        { "a holder leaving a newcomer's part free", 2, 2, Within::PartLeft, true, 8, 6, 0, 14 },
        { "a holder leaving less", 2, 1, Within::PartLeft, false, 8, 6, 0, 14 },
        { "another newcomer, its part of 20 among three and one more", 3, 1, Within::PartLeft, true, 8, 6, 1,
            15 },
        { "its work's rest, leaving less", 3, 3, Within::PartLeft, false, 8, 6, 1, 15 },
        { "its work's rest, within its own part", 3, 3, Within::Part, true, 8, 6, 4, 18 },
        { "its work's rest, past its own part", 3, 2, Within::Part, false, 8, 6, 4, 18 },
        { "given back, one holder fewer", 1, -8, Within::PartLeft, true, 0, 6, 4, 10 },
        { "a part left among two and one more", 2, 2, Within::PartLeft, true, 0, 8, 4, 12 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.n < 0)
            bound->giveBack(s.account, -s.n);
        else
            EXPECT_EQ(bound->take(s.account, s.n, s.within), s.result);
        EXPECT_EQ(bound->held(1), s.a);
        EXPECT_EQ(bound->held(2), s.b);
        EXPECT_EQ(bound->held(3), s.c);
        EXPECT_EQ(bound->held(), s.all);
    }
}

// However many accounts hold a little, one holding nothing takes what it needs while an equal part
// among them and one more stays free: a save of 5.3 MB while 100 accounts hold 1 kB of 256 MB each,
// a usual share of 256 kB while 4,096 do. Where the others hold most, it takes its equal part.
TEST(AccountBound, ANewcomerTakesWhatLeavesAPartFree)
{
    constexpr qint64 kB = 1024, MB = 1024 * kB;
    struct Case {
        const char* what;
        qint64 holders, each, wanted;
        bool taken;
    };
    const Case cases[] = {
        { "a large save beside 100 small bodies", 100, kB, 5300 * kB, true },
        { "a usual share beside 4,096 small bodies", 4096, kB, 256 * kB, true },
        { "its part beside 3 holding most", 3, 60 * MB, 256 * MB / 5, true },
        { "past its part beside 3 holding most", 3, 60 * MB, 256 * MB / 5 + 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bound = std::make_shared<appserver::AccountBound>(
            64 * MB, 256 * MB, appserver::AccountBound::Sharing::Fair);
        for (qint64 account = 1; account <= c.holders; ++account)
            ASSERT_TRUE(bound->take(account, c.each));
        EXPECT_EQ(bound->room(0) >= c.wanted, c.taken);
        EXPECT_EQ(bound->take(0, c.wanted), c.taken);
    }
}

// An account's room is the most a take gives it now, plainly bounded or shared fairly, whether it
// holds some or nothing: a take of its room succeeds and one of a unit more fails. Its room besides a
// share it holds is the room it has once that share is given back.
TEST(AccountBound, ItsRoomIsTheMostATakeGives)
{
    using Sharing = appserver::AccountBound::Sharing;
    for (const Sharing sharing : { Sharing::Plain, Sharing::Fair }) {
        SCOPED_TRACE(sharing == Sharing::Fair ? "fair" : "plain");
        const auto bound = std::make_shared<appserver::AccountBound>(8, 20, sharing);
        // What accounts 1, 2 and 3 hold, in turn.
        const std::vector<std::vector<qint64>> states
            = { { 0, 0, 0 }, { 8, 0, 0 }, { 8, 4, 0 }, { 8, 6, 1 }, { 2, 6, 4 }, { 0, 1, 0 } };
        for (const auto& state : states) {
            for (qint64 account = 1; account <= 3; ++account) {
                const qint64 held = bound->held(account);
                const qint64 wanted = state[size_t(account - 1)];
                if (wanted < held)
                    bound->giveBack(account, held - wanted);
                else if (wanted > held)
                    bound->add(account, wanted - held);
            }
            for (qint64 account = 1; account <= 4; ++account) {
                SCOPED_TRACE(account);
                const qint64 room = bound->room(account);
                EXPECT_FALSE(bound->take(account, room + 1));
                if (room > 0) {
                    EXPECT_TRUE(bound->take(account, room));
                    bound->giveBack(account, room);
                }
                // Besides a share the account holds: the room it finds once that share is given back.
                const qint64 held = bound->held(account);
                for (const qint64 own : { held / 2, held }) {
                    const qint64 besides = bound->room(account, own);
                    bound->giveBack(account, own);
                    EXPECT_EQ(besides, bound->room(account)) << own;
                    bound->add(account, own);
                }
            }
        }
    }
}

// A refusal for want of room stands for the same call of the same account, made of the same filter
// and order, while that account's room in the bound that refused is no larger than when it was
// refused, for a while; an account keeps a few, the one that would go first making room for the next.
TEST(RefusedAnswers, StandForTheSameCallUntilRoomComes)
{
    using appserver::RefusedAnswers;
    using Bound = RefusedAnswers::Bound;
    RefusedAnswers refused;
    const auto start = RefusedAnswers::Clock::now();
    const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    qint64 answers = 100, spill = 50; // the account's room now
    const auto room = [&](Bound b) { return b == Bound::Spill ? spill : answers; };
    std::map<QString, size_t> states
        = { { u"filter"_s, 1 }, { u"order"_s, 2 } }; // as the list reads them now
    const auto current = [&](const QString& name) { return states[name]; };
    const size_t list = RefusedAnswers::callKey(u"TdsnA"_s, u"list"_s, R"({"_parameters":[]})");
    const size_t other = RefusedAnswers::callKey(u"TdsnA"_s, u"list"_s, R"({"_parameters":[1]})");
    ASSERT_NE(list, other);
    ASSERT_NE(list, RefusedAnswers::callKey(u"TdsnA"_s, u"count"_s, R"({"_parameters":[]})"));
    refused.refused(
        7, list, { { u"filter"_s, 1 }, { u"order"_s, 2 } }, Bound::Answers, 100, u"plno"_s, at(0));
    refused.refused(7, other, {}, Bound::Spill, 50, u"plno ve složce"_s, at(0));
    struct Step {
        const char* what;
        qint64 account;
        size_t call;
        int ms;
        qint64 answers, spill;
        size_t filter;
        std::optional<QString> refusal;
    };
    const Step steps[] = {
        { "the same call, no more room", 7, list, 100, 100, 50, 1, u"plno"_s },
        { "less room", 7, list, 200, 80, 50, 1, u"plno"_s },
        { "another account", 8, list, 200, 80, 50, 1, std::nullopt },
        { "the filter narrowed: another answer", 7, list, 250, 80, 50, 3, std::nullopt },
        { "the filter as it was", 7, list, 260, 80, 50, 1, u"plno"_s },
        { "the other call, judged by its own bound", 7, other, 300, 500, 50, 3, u"plno ve složce"_s },
        { "room in the other bound is no room for it", 7, list, 300, 100, 500, 1, u"plno"_s },
        { "more room: it runs", 7, list, 400, 101, 50, 1, std::nullopt },
        { "once run, it is judged as it goes", 7, list, 500, 100, 50, 1, std::nullopt },
        { "past the while it is kept", 7, other, 5000, 0, 0, 1, std::nullopt },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        answers = s.answers;
        spill = s.spill;
        states[u"filter"_s] = s.filter;
        EXPECT_EQ(refused.standing(s.account, s.call, room, current, at(s.ms)), s.refusal);
    }
    // A flood of different refused calls keeps the account's latest few.
    for (size_t i = 0; i < RefusedAnswers::MostPerAccount + 4; ++i)
        refused.refused(9, 1000 + i, {}, Bound::Answers, 10, u"plno"_s, at(int(i)));
    answers = 10;
    EXPECT_EQ(refused.standing(9, 1000, room, current, at(100)), std::nullopt);
    EXPECT_EQ(
        refused.standing(9, 1000 + RefusedAnswers::MostPerAccount + 3, room, current, at(100)), u"plno"_s);
    EXPECT_EQ(refused.standing(9, 1004, room, current, at(100)), u"plno"_s);
}

// A share of a bound grows only within both bounds, fits to what its work keeps (giving back what is
// above it, refused when what is missing does not fit), and gives all it holds back when it goes.
TEST(AccountBound, ASharesRoomGrowsAndFitsWithinTheBounds)
{
    const auto bound = std::make_shared<appserver::AccountBound>(10, 15);
    std::shared_ptr<appserver::BoundShare> first = bound->share(1, 4);
    std::shared_ptr<appserver::BoundShare> other = bound->share(2, 4);
    ASSERT_TRUE(first && other);
    struct Step {
        const char* what;
        std::function<bool()> act;
        bool result;
        qint64 first, all; // held by account 1's share, and by the bound in all, after the step
    };
    const Step steps[] = {
        { "grown within both", [&] { return first->grow(5); }, true, 9, 13 },
        { "grown past the account's", [&] { return first->grow(2); }, false, 9, 13 },
        { "fitted down", [&] { return first->fit(3); }, true, 3, 7 },
        { "fitted up within both", [&] { return first->fit(10); }, true, 10, 14 },
        { "fitted up past the total", [&] { return first->fit(3), other->grow(5), first->fit(10); }, false, 3,
            12 },
        { "another share of the account, past its bound", [&] { return bound->share(1, 8) != nullptr; },
            false, 3, 12 },
        { "a share made whatever the bounds", [&] { return bound->shareAnyway(1, 20) != nullptr; }, true, 3,
            12 },
        { "the shares go", [&] { return !(first = other = nullptr); }, true, 0, 0 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.act(), s.result);
        EXPECT_EQ(first ? first->held() : 0, s.first);
        EXPECT_EQ(bound->held(), s.all);
    }
}

// An account's uploads and large bodies take at most its share of the server's places. One account
// holding its share leaves the rest to the others: another account's upload is stored and its
// 1.1 MB call answered, while the account itself, again on a connection and a session of its own
// as a client that reconnects, is refused past its share. Only several accounts fill the total.
TEST_F(SlowPeersTest, PlacesAreSharedPerAccount)
{
    constexpr size_t MB = 1024 * 1024;
    const auto [version, folder] = documentFolder();
    ASSERT_GT(version, 0);
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += i ? ",7" : "7";
    const std::string uploadBody
        = R"({"_parameters":[)" + documentRecord(version, folder).dump() + ",[" + bytes + R"(],"DEFAULT"]})";
    const Json count = Json::array({ "DEFAULT" });
    const std::string cernaPassword = withPassword("cerna", novakPassword);
    const auto upload = [&](const std::string& who) {
        return callHead(who, "TdsnProjectDocs", "addDoc", uploadBody.size()) + uploadBody;
    };
    const auto large = [&](const std::string& who, size_t length) {
        return callOf(who, "TdsnProjectPlaces", "getRecordCount", count, length);
    };
    // A request sent up to `cut` bytes into its body, the rest held back: an upload past its record,
    // so that it holds its place, a large body past its first bytes.
    struct Held {
        std::string sent;
        std::string rest;
    };
    const auto held = [](const std::string& whole, size_t cut) {
        const size_t at = whole.find("\r\n\r\n") + 4 + cut;
        return Held { whole.substr(0, at), whole.substr(at) };
    };
    const size_t pastRecord = uploadBody.find(",[") + 10;
    struct Probe {
        const char* what;
        std::function<std::string()> request;
        int status;
        const char* message; // of a refusal
    };
    struct Case {
        const char* what;
        std::function<void(appserver::ServerConfig&)> places;
        std::function<std::vector<Held>()> held;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        { "one account's upload",
            [](auto& c) {
                c.uploadsAtOnce = 2;
                c.uploadsPerAccount = 1;
            },
            [&] { return std::vector<Held> { held(upload(withSession(as("novak"))), pastRecord) }; },
            {
                { "the same account reconnected",
                    [&] { return upload(withPassword("novak", novakPassword)); }, 503,
                    "účet právě nahrává příliš mnoho dokumentů" },
                { "another account", [&] { return upload(withSession(as("admin"))); }, 200, "" },
            } },
        { "two accounts' uploads",
            [](auto& c) {
                c.uploadsAtOnce = 2;
                c.uploadsPerAccount = 1;
            },
            [&] {
                return std::vector<Held> { held(upload(withSession(as("novak"))), pastRecord),
                    held(upload(withSession(as("vesely"))), pastRecord) };
            },
            { { "a third account", [&] { return upload(withSession(as("admin"))); }, 503,
                "právě se nahrává příliš mnoho dokumentů" } } },
        { "one account's large bodies",
            [](auto& c) {
                c.bulkQueue = 2;
                c.bulkQueuePerAccount = 1;
            },
            [&] { return std::vector<Held> { held(large(withSession(as("cerna")), 2 * MB), 10) }; },
            {
                { "the same account reconnected", [&] { return large(cernaPassword, 2 * MB); }, 503,
                    "účet má příliš mnoho velkých požadavků" },
                { "another account's 1.1 MB call", [&] { return large(withSession(as("novak")), 1100000); },
                    200, "" },
            } },
        { "two accounts' large bodies",
            [](auto& c) {
                c.bulkQueue = 2;
                c.bulkQueuePerAccount = 1;
            },
            [&] {
                return std::vector<Held> { held(large(withSession(as("cerna")), 2 * MB), 10),
                    held(large(withSession(as("vesely")), 2 * MB), 10) };
            },
            { { "a third account's 1.1 MB call", [&] { return large(withSession(as("novak")), 1100000); },
                503, "čeká příliš mnoho velkých požadavků" } } },
    };
    const appserver::ServerConfig usual = m_config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart([&](appserver::ServerConfig& config) {
            config = usual;
            c.places(config);
        });
        m_sessions.clear();
        const std::vector<Held> holding = c.held();
        std::vector<std::unique_ptr<RawConnection>> conns;
        for (const Held& h : holding) {
            conns.push_back(std::make_unique<RawConnection>(m_port));
            ASSERT_TRUE(conns.back()->send(h.sent));
        }
        // Accepted and waiting for the rest of their bodies: the upload's record checked, its place taken.
        for (auto& conn : conns)
            EXPECT_EQ(conn->receiveSome(1, 1000), "");
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(p.what);
            RawConnection conn(m_port);
            ASSERT_TRUE(conn.send(p.request()));
            const RawAnswer a = parseAnswer(conn.receive(HangGuardMs));
            EXPECT_EQ(a.status, p.status) << a.body.substr(0, 300);
            if (p.status == 503) {
                EXPECT_NE(a.message().find(p.message), std::string::npos) << a.body.substr(0, 300);
                EXPECT_NE(a.message().find("zkuste to prosím znovu"), std::string::npos);
            }
        }
        // The held ones go on once their bodies come.
        for (size_t i = 0; i < holding.size(); ++i) {
            ASSERT_TRUE(conns[i]->send(holding[i].rest));
            EXPECT_EQ(parseAnswer(conns[i]->receive(HangGuardMs)).status, 200);
        }
    }
}

// Passwords are checked on threads of their own, the logins of an account from an address it
// logged in from before first. While the one check thread hashes an invented login and two more
// wait, an open session's call is answered, a further invented login is refused to try again, and
// the known user opens a session and calls with his password before the invented ones waiting.
TEST_F(SlowPeersTest, KnownLoginsAndOpenSessionsGoOnDuringAFloodOfInventedLogins)
{
    restart([](appserver::ServerConfig& c) {
        c.loginThreads = 1;
        c.loginQueue = 2;
        // What an unknown account is hashed with: a second or more of a processor (as much more as
        // the sanitizers slow down what follows), so that everything below is sent while the first
        // invented login is checked.
        c.passwordIterations = 3'000'000 * SanitizerSlowdown;
    });
    const std::string novak = session("novak"); // from 127.0.0.1, as his logins below
    const auto invented = [](int i) {
        return callHead(withPassword("nikdo" + std::to_string(i), "heslo"), "DSAdmin", "GetPlatformName", 0);
    };
    const char* const from[] = { "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5" };
    std::vector<std::unique_ptr<RawConnection>> flood;
    const long idle = threadTicks("kormid-login");
    flood.push_back(std::make_unique<RawConnection>(m_port, from[0]));
    ASSERT_TRUE(flood.back()->send(invented(0)));
    // The first is taken by the thread before the next ones come: the thread has hashed for a
    // fifth of a second, which only this check's hash takes.
    const long hashing = idle + std::max(1L, ::sysconf(_SC_CLK_TCK) / 5);
    const auto end = std::chrono::steady_clock::now() + HangGuard;
    while (threadTicks("kormid-login") < hashing && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(threadTicks("kormid-login"), hashing);
    // Of three more, two wait in the lane and one, whichever comes last, is refused at once.
    for (int i = 1; i < 4; ++i) {
        flood.push_back(std::make_unique<RawConnection>(m_port, from[i]));
        ASSERT_TRUE(flood.back()->send(invented(i)));
    }
    EXPECT_EQ(call(novak, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }).status, 200);
    const size_t over = firstAnswered({ flood[1].get(), flood[2].get(), flood[3].get() }) + 1;
    ASSERT_GT(over, 0u);
    {
        const RawAnswer a = parseAnswer(flood[over]->receive(HangGuardMs));
        EXPECT_EQ(a.status, 503) << a.body;
        EXPECT_NE(a.message().find("přihlašuje se příliš mnoho"), std::string::npos) << a.body;
        EXPECT_NE(a.message().find("zkuste to prosím znovu"), std::string::npos);
    }
    flood.erase(flood.begin() + std::ptrdiff_t(over));
    for (auto& conn : flood)
        EXPECT_EQ(conn->receiveSome(1, 0), "") << "an invented login was checked already";
    const std::string known[] = {
        callHead(withPassword("novak", novakPassword), "DSAdmin", "GetPlatformName", 0),
        callOf(withPassword("novak", novakPassword), "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }),
    };
    std::vector<std::unique_ptr<RawConnection>> users;
    for (const std::string& request : known) {
        users.push_back(std::make_unique<RawConnection>(m_port));
        ASSERT_TRUE(users.back()->send(request));
    }
    for (auto& conn : users)
        EXPECT_EQ(parseAnswer(conn->receive(HangGuardMs)).status, 200);
    // The invented logins that waited are checked after the known ones; the first is refused.
    EXPECT_EQ(flood[1]->receiveSome(1, 0), "");
    EXPECT_EQ(parseAnswer(flood[0]->receive(HangGuardMs)).status, 403);
}
