#include "RawConnection.h"
#include "ServerFixture.h"
#include "ServerProgram.h"
#include "support/Sanitized.h"

#include <QDir>
#include <chrono>
#include <sys/resource.h>
#include <thread>

using ConnectionsTest = ServerFixture;

// An office behind one address may hold many connections: by default an address's share is half of
// what the descriptors allow, and slow connections from it neither shut out its other clients nor
// starve anyone's calls.
TEST_F(ConnectionsTest, ByDefaultManySlowConnectionsFromOneAddressShutNobodyOut)
{
    restart([](appserver::ServerConfig& c) { c.headerSeconds = 60; });
    const std::string sid = session("admin");
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 200; ++i) {
        held.push_back(std::make_unique<RawConnection>(m_port, "127.0.0.2"));
        ASSERT_TRUE(held.back()->connected());
        held.back()->send("POST /datasnap"); // a request begun, never finished
    }
    // Another client of the same address is served at once.
    RawConnection office(m_port, "127.0.0.2");
    office.send("POST /datasnap/rest/TdsnSystem/%22getUserInfo%22/ HTTP/1.1\r\nHost: x\r\nPragma: dssession="
        + sid + "\r\nContent-Length: 18\r\nConnection: close\r\n\r\n{\"_parameters\":[]}");
    const std::string answer = office.receiveAnswer();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
    for (const auto& h : held) {
        bool closed = false;
        h->receive(0, &closed);
        EXPECT_FALSE(closed);
    }
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

// Where the limit is set, one address holds at most its share of connections; further
// ones are closed at once, and clients from other addresses are served meanwhile.
TEST_F(ConnectionsTest, WithTheOptionalLimitOneAddressHoldsItsShare)
{
    restart([](appserver::ServerConfig& c) {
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
    extra.receive(HangGuardMs, &closed);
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
    const auto end = std::chrono::steady_clock::now() + HangGuard;
    while (answer.empty() && std::chrono::steady_clock::now() < end) {
        RawConnection again(m_port, "127.0.0.2");
        again.send(request);
        answer = again.receiveAnswer();
    }
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 401") << answer;
}

namespace {

// The server as its own program, its open files bounded by `files` once it has started: it finds
// out as it runs out of them.
class LimitedServer : public ServerProgram {
public:
    LimitedServer(const QString& folder, const QString& database, rlim_t files)
        : ServerProgram(folder, database,
            "[server]\npasswordIterations = 1000\nworkerThreads = 2\nuploadsAtOnce = 1\n"
            "loginThreads = 1\nheaderSeconds = 60\ndemoDay = 2026-06-01\nreservedConnections = 64\n"
            "[accounts]\nadmin = Admin-Test-1\n")
    {
        const rlimit limit { files, files };
        EXPECT_EQ(::prlimit(pid_t(pid()), RLIMIT_NOFILE, &limit, nullptr), 0);
    }
};

} // namespace

// The open-file limit bounds the connections, not the server's own work: idle connections from three
// addresses run the server out of descriptors, its limit lowered while it runs. It then keeps those
// of its database and files and gives connections the rest, the accept
// thread waits without spinning on the listening socket, a new user's connection is served at once,
// the busiest address's idle connections closed for it, and the calls of that user, which need
// descriptors for the database, are all answered.
TEST_F(ConnectionsTest, AtItsOpenFileLimitTheServerServesANewUserAndItsOwnDatabase)
{
#ifdef KORMID_SANITIZED
    // Neither sanitizer holds here: the undefined-behaviour one tests whether it may read an
    // object's type through a pipe, so with no descriptor left it takes every virtual call for a
    // wrong one and stops the server; the thread one fails its own check in the fork of this
    // threaded test that starts the limited server.
    GTEST_SKIP() << "the sanitizers need descriptors the test takes away, or fail on its fork";
#endif
    const QString database = demoCopy(u"limited.sqlite"_s);
    ASSERT_FALSE(database.isEmpty());
    const LimitedServer server(m_dir.path(), database, 400);
    ASSERT_GT(server.port(), 0);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (const char* from : { "127.0.0.2", "127.0.0.3", "127.0.0.4" }) {
        for (int i = 0; i < 150; ++i) {
            idle.push_back(std::make_unique<RawConnection>(server.port(), from));
            ASSERT_TRUE(idle.back()->connected());
        }
    }
    // It cannot hold them all: those past its descriptors are closed.
    const auto closed = [&] {
        size_t n = 0;
        for (const auto& c : idle) {
            bool gone = false;
            c->receive(0, &gone);
            n += gone ? 1 : 0;
        }
        return n;
    };
    const auto end = std::chrono::steady_clock::now() + HangGuard;
    while (closed() < idle.size() - 400 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(closed(), idle.size() - 400);
    const long before = threadTicks("kormid-accept", server.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(threadTicks("kormid-accept", server.pid()) - before, 10) << "the accept thread spun";
    const std::string password = "Authorization: Basic "
        + QByteArray("1.0.0.1@kormid@admin:Admin-Test-1").toBase64().toStdString() + "\r\n";
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        RawConnection user(server.port(), "127.0.0.5");
        ASSERT_TRUE(user.send("POST /datasnap/rest/TdsnProjectPlaces/%22getRecordCount%22/ HTTP/1.1\r\n"
                              "Host: x\r\n"
            + password
            + "Content-Length: 30\r\nConnection: close\r\n\r\n{\"_parameters\":[\"DEFAULT\"]}   "));
        const std::string answer = user.receiveAnswer();
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer.substr(0, 400);
    }
}

// A database the server cannot open for a call (out of descriptors, or its file gone) fails the call
// with a Czech message: the server's path and SQLite's English go to the log, never to the user.
TEST_F(ConnectionsTest, ADatabaseThatCannotBeOpenedIsReportedInCzech)
{
    restart([](appserver::ServerConfig& c) { c.workerThreads = 1; });
    const std::string sid = session("admin"); // on the login threads: the worker opens nothing yet
    const QString path = m_storage->path();
    ASSERT_TRUE(QFile::rename(path, path + u".away"_s));
    ASSERT_TRUE(QDir().mkdir(path));
    const Reply r = call(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" });
    ASSERT_TRUE(QDir().rmdir(path));
    ASSERT_TRUE(QFile::rename(path + u".away"_s, path));
    EXPECT_EQ(r.status, 500) << r.raw;
    EXPECT_EQ(r.error(), "Databáze: spojení s databází nelze otevřít.") << r.raw;
    EXPECT_EQ(r.raw.find(QDir(m_dir.path()).dirName().toStdString()), std::string::npos) << r.raw;
}
