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
    explicit RawConnection(int port)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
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
    // A budget section store is one of the client's own.
    EXPECT_EQ(call(sid, "TdsnProjectPlaces", "setFiltr", { filter({}), "PROJECT_BUDG_12" }).status, 200);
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
