#include "ServerFixture.h"

#include <QFileInfo>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A raw loopback connection, for what a well-behaved client never sends.
class RawConnection {
public:
    // `from` is another loopback address to connect from (127.0.0.2): another client machine.
    explicit RawConnection(int port, const char* from = nullptr)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (from) {
            sockaddr_in local {};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    bool send(const std::string& bytes)
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What arrives until the server closes or waitMs pass without a byte.
    std::string receive(int waitMs, bool* closed = nullptr)
    {
        std::string out;
        for (;;) {
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, waitMs) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            out.append(buf, size_t(n));
        }
        return out;
    }

private:
    int m_fd;
    bool m_connected = false;
};

std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

std::string basic(const std::string& login, const std::string& password)
{
    return QByteArray::fromStdString("1.0.0.1@kormid@" + login + ":" + password).toBase64().toStdString();
}

} // namespace

using HostileInputTest = ServerFixture;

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
        EXPECT_EQ(c.receive(3000).substr(0, 12), "HTTP/1.1 413");
    }
    {
        // No credentials: the answer comes before a byte of the body is sent.
        RawConnection c(m_port);
        ASSERT_TRUE(c.connected());
        c.send(head + "\r\n");
        const std::string answer = c.receive(1000);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 401") << answer;
        // What the client sends anyway is no request: the connection ends at its first line.
        bool closed = false;
        c.send("400\r\n" + std::string(1024, ' '));
        c.receive(3000, &closed);
        EXPECT_TRUE(closed);
    }
    {
        // A declared length over the bound is refused on the headers alone.
        RawConnection c(m_port);
        ASSERT_TRUE(c.connected());
        c.send("POST /datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/ HTTP/1.1\r\nHost: x\r\nPragma: "
               "dssession="
            + sid + "\r\nContent-Length: 209715200\r\n\r\n");
        EXPECT_EQ(c.receive(3000).substr(0, 12), "HTTP/1.1 413");
    }
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

// A client that stops sending in the middle of a request loses its connection, so slow clients
// cannot hold the workers.
TEST_F(HostileInputTest, ASilentHalfSentRequestIsDropped)
{
    restart([](appserver::ServerConfig& c) {
        c.readTimeoutSeconds = 1;
        c.keepAliveSeconds = 1;
    });
    RawConnection c(m_port);
    ASSERT_TRUE(c.connected());
    c.send("POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    bool closed = false;
    c.receive(4000, &closed);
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

TEST_F(HostileInputTest, FailedLoginsAreThrottledPerAccount)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(open("novak", "guess-" + std::to_string(i)).status, 403);
    // Now even the right password waits, for this account only.
    const Reply locked = open("novak", novakPassword);
    EXPECT_EQ(locked.status, 403);
    EXPECT_NE(locked.error().find("pokusů"), std::string::npos) << locked.raw;
    EXPECT_EQ(open("admin", adminPassword).status, 200);
    // An account that does not exist is throttled the same way, so the answer tells nothing.
    for (int i = 0; i < 6; ++i)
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

    const std::string longest(size_t(appserver::Sessions::MaxValueChars), 'x');
    EXPECT_EQ(call(admin, "TdsnProjectPlaces", "setFiltr",
                  { filter({ { "NAME", "opLike", longest + "x" } }), "DICTIONARY" })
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
        const Reply r = call(admin, module, "setFiltr", { filter({ { "NAME", "opLike", longest } }), store });
        ASSERT_EQ(r.status, 200) << module << " " << store << r.raw;
    }
    EXPECT_EQ(kept(admin, "DEFAULT"), 0u); // set first, forgotten
    EXPECT_EQ(kept(admin, "DEFAULT", "TdsnProjectIpr"), 1u);
    EXPECT_EQ(kept(novak, "DEFAULT"), 1u);
}

// A header that trickles in, each byte well within the read timeout, still ends its connection
// once the header's own time is up.
TEST_F(HostileInputTest, ATricklingHeaderLosesItsConnection)
{
    restart([](appserver::ServerConfig& c) {
        c.readTimeoutSeconds = 30;
        c.headerSeconds = 1;
    });
    RawConnection c(m_port);
    ASSERT_TRUE(c.connected());
    const std::string head
        = "POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    bool closed = false;
    // Without the header's bound this would go on for the read timeout of every byte, 30 s each.
    for (size_t i = 0; i < 200 && !closed; ++i) {
        c.send(i < head.size() ? head.substr(i, 1) : "x");
        c.receive(100, &closed);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(open("admin", adminPassword).status, 200);
}

// One address holds at most its share of connections; further ones are closed at once, and
// clients from other addresses are served meanwhile.
TEST_F(HostileInputTest, OneAddressHoldsItsShareOfConnections)
{
    restart([](appserver::ServerConfig& c) {
        c.readTimeoutSeconds = 60;
        c.headerSeconds = 60;
        c.connectionsPerAddress = 3;
    });
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(m_port, "127.0.0.2"));
        ASSERT_TRUE(held.back()->connected());
        held.back()->send("POST /datasnap"); // a request begun, never finished
    }
    RawConnection extra(m_port, "127.0.0.2");
    ASSERT_TRUE(extra.connected());
    bool closed = false;
    extra.receive(30000, &closed);
    EXPECT_TRUE(closed);
    for (const auto& h : held) {
        bool heldClosed = false;
        h->receive(0, &heldClosed);
        EXPECT_FALSE(heldClosed);
    }
    EXPECT_EQ(open("admin", adminPassword).status, 200);

    // Once one of them ends, its address may connect again.
    held.pop_back();
    const std::string request = "POST /datasnap/rest/DSAdmin/%22GetPlatformName%22/ HTTP/1.1\r\nHost: x\r\n"
                                "Content-Length: 0\r\nConnection: close\r\n\r\n";
    std::string answer;
    for (int attempt = 0; attempt < 100 && answer.empty(); ++attempt) {
        RawConnection again(m_port, "127.0.0.2");
        again.send(request);
        answer = again.receive(5000);
    }
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 401") << answer;
}
