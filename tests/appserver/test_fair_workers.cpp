#include "RawConnection.h"
#include "ServerFixture.h"
#include "appserver/wire/FairWorkers.h"
#include "server/filters/CipherFilters.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Only a hung pool or server makes a test wait this long for what it waits for.
constexpr auto HungAfter = std::chrono::seconds(120);

// Tasks that run until the test lets them go: who started, in order, and who may end.
template <class Who> class HeldWork {
public:
    // Runs as a task of `who`: noted as started, then held until let go.
    void pass(const Who& who)
    {
        std::unique_lock lock(m_lock);
        m_started.push_back(who);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_all || m_let[who] > 0; });
        if (!m_all)
            --m_let[who];
        ++m_ended;
        m_changed.notify_all();
    }
    // Whether `count` tasks have ended.
    bool ended(size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, HungAfter, [&] { return m_ended >= count; });
    }
    // Lets one running task of `who` end.
    void let(const Who& who)
    {
        const std::lock_guard lock(m_lock);
        ++m_let[who];
        m_changed.notify_all();
    }
    // Lets every task end, now and from now on.
    void letAll()
    {
        const std::lock_guard lock(m_lock);
        m_all = true;
        m_changed.notify_all();
    }
    // Who started, once `count` have; empty when they did not.
    std::vector<Who> started(size_t count)
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, HungAfter, [&] { return m_started.size() >= count; }))
            return {};
        return m_started;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Who> m_started;
    std::map<Who, int> m_let;
    size_t m_ended = 0;
    bool m_all = false;
};

// Whether the condition came true before the bound (looked at every few milliseconds).
bool cameTrue(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + HungAfter;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

// The threads serve the accounts' queues in turn, whatever order their tasks came in. While another
// account waits, an account gets no thread more once it runs its share (the threads divided among
// the accounts with work); a thread nobody else waits for goes to whoever waits, so an account
// alone has them all. Each step posts a task of an account or lets one of its running tasks end.
TEST(FairWorkers, ServesTheAccountsInTurn)
{
    struct Step {
        char act; // 'p': post a task of the account, 'l': let one of its running tasks end
        char account;
    };
    struct Case {
        const char* what;
        int threads;
        std::vector<Step> steps;
        std::string started; // the accounts whose tasks started, in order
    };
    const auto posts = [](char account, int n) {
        return std::vector<Step>(size_t(n), Step { 'p', account });
    };
    const auto join = [](std::initializer_list<std::vector<Step>> parts) {
        std::vector<Step> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Case cases[] = {
        { "an account alone has every thread", 3, join({ posts('a', 5), { { 'l', 'a' }, { 'l', 'a' } } }),
            "aaaaa" },
        // FIFO would run a's three waiting tasks first.
        { "another account goes before the flood that came earlier", 3,
            join({ posts('a', 6), posts('b', 2),
                { { 'l', 'a' }, { 'l', 'a' }, { 'l', 'a' }, { 'l', 'a' }, { 'l', 'a' } } }),
            "aaababaa" },
        // The account in turn runs its share already: one below it goes first.
        { "an account at its share is passed over", 4,
            join({ posts('b', 2), posts('a', 6), posts('b', 3),
                { { 'l', 'a' }, { 'l', 'b' }, { 'l', 'b' }, { 'l', 'a' } } }),
            "bbaaabba" },
        { "three accounts in turn", 2,
            join({ posts('a', 4), posts('b', 2), posts('c', 2),
                { { 'l', 'a' }, { 'l', 'a' }, { 'l', 'b' }, { 'l', 'a' }, { 'l', 'c' } } }),
            "aabacba" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldWork<char> work;
        appserver::FairWorkers pool(c.threads, "kormid-test");
        // Whatever fails, the tasks end before the pool waits for them.
        const std::shared_ptr<void> letGo(nullptr, [&work](void*) { work.letAll(); });
        // Each step settles before the next: a task started on a free thread, one let go ended.
        size_t started = 0, ended = 0;
        int running = 0, waiting = 0, posted = 0;
        for (const Step& s : c.steps) {
            if (s.act == 'p') {
                pool.post(s.account, [&work, a = s.account] { work.pass(a); });
                ++posted;
                ++waiting;
            } else {
                work.let(s.account);
                --running;
                ++ended;
                ASSERT_TRUE(work.ended(ended));
            }
            if (waiting > 0 && running < c.threads) {
                --waiting;
                ++running;
                ++started;
            }
            ASSERT_EQ(work.started(started).size(), started);
            EXPECT_EQ(pool.waiting(), waiting);
        }
        const std::vector<char> order = work.started(started);
        EXPECT_EQ(std::string(order.begin(), order.end()), c.started);
        work.letAll();
        pool.join();
        EXPECT_TRUE(work.ended(size_t(posted))); // what waited ran at the join
    }
}

namespace {

// A call of the test's own method on a raw connection, with the session's id; the server closes the
// connection after the answer.
std::string heldCall(const std::string& sid, const std::string& method = "pass",
    const std::string& body = R"({"_parameters":[]})")
{
    return "POST /datasnap/rest/TdsnTestHeld/%22" + method
        + "%22/ HTTP/1.1\r\nHost: 127.0.0.1\r\nPragma: dssession=" + sid
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

// A server whose workers run, besides the usual methods, calls that the test holds until it lets
// them go: which account's call a free worker takes is then seen as it happens.
class WorkerTurnsTest : public ServerFixture {
protected:
    static constexpr int Workers = 3;

    void SetUp() override
    {
        ServerFixture::SetUp();
        shareNovaksPassword(); // cerna logs in with novak's password
        m_testMethods = [work = m_work](appserver::AppServer& server) {
            server.addMethod(u"TdsnTestHeld"_s, u"pass"_s, {},
                [work](appserver::CallContext& ctx, const appserver::Params&) {
                    work->pass(ctx.user.login.toStdString());
                    return appserver::noAnswer();
                });
            // Answers the name of the thread it runs on.
            server.addMethod(
                u"TdsnTestHeld"_s, u"where"_s, {}, [](appserver::CallContext&, const appserver::Params&) {
                    char name[32] = {};
                    pthread_getname_np(pthread_self(), name, sizeof name);
                    return appserver::answer(std::string(name));
                });
        };
        restart([](appserver::ServerConfig& c) { c.workerThreads = Workers; });
    }
    void TearDown() override
    {
        m_work->letAll();
        ServerFixture::TearDown();
    }

    // Sends a held call of the login's session; its connection, to read the answer from.
    RawConnection& sendHeld(const std::string& login)
    {
        m_calls.push_back(std::make_unique<RawConnection>(m_port));
        EXPECT_TRUE(m_calls.back()->send(heldCall(as(login))));
        return *m_calls.back();
    }
    bool callsWaiting(int n)
    {
        return cameTrue([&] { return m_server->callsWaiting() == n; });
    }

    std::shared_ptr<HeldWork<std::string>> m_work = std::make_shared<HeldWork<std::string>>();
    std::vector<std::unique_ptr<RawConnection>> m_calls;
};

// One account's calls take every worker while it is alone; once another account's calls wait, a
// worker set free goes to them in turn, not to the flood that came first, and the other account's
// calls are answered while the flood's wait.
TEST_F(WorkerTurnsTest, AnotherAccountsCallsGoInTurnWithAFlood)
{
    // Opened first: an opening is answered on a worker too.
    as("cerna");
    as("novak");
    for (int i = 0; i < 2 * Workers; ++i)
        sendHeld("cerna");
    ASSERT_EQ(m_work->started(Workers).size(), size_t(Workers));
    ASSERT_TRUE(callsWaiting(Workers)); // alone, cerna has every worker and the rest wait
    RawConnection& first = sendHeld("novak");
    RawConnection& second = sendHeld("novak");
    ASSERT_TRUE(callsWaiting(Workers + 2));
    // A worker set free by cerna goes to novak's call, then the turns alternate while both wait.
    const std::vector<std::string> turns = { "novak", "cerna", "novak" };
    for (size_t i = 0; i < turns.size(); ++i) {
        m_work->let("cerna");
        const std::vector<std::string> started = m_work->started(size_t(Workers) + i + 1);
        ASSERT_EQ(started.size(), size_t(Workers) + i + 1);
        EXPECT_EQ(started.back(), turns[i]) << i;
    }
    m_work->let("novak");
    m_work->let("novak");
    for (RawConnection* novak : { &first, &second }) {
        const std::string answer = novak->receive(int(std::chrono::milliseconds(HungAfter).count()));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
    }
    // The workers novak's calls leave go to cerna's, and all of hers are answered once let go.
    EXPECT_EQ(m_work->started(m_calls.size()).size(), m_calls.size());
    m_work->letAll();
    for (size_t i = 0; i < m_calls.size(); ++i) {
        if (m_calls[i].get() == &first || m_calls[i].get() == &second)
            continue;
        const std::string answer = m_calls[i]->receive(int(std::chrono::milliseconds(HungAfter).count()));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << i << answer.substr(0, 300);
    }
}

// A call of a large body, or of one whose JSON makes a large tree (many small values), runs on the
// bulk workers, below the others, so that it never takes the processors from everybody's page turns;
// the rest on the workers.
TEST_F(WorkerTurnsTest, CallsOfLargeTreesRunOnTheBulkWorkers)
{
    const auto zeros = [](size_t n) {
        std::string list = "0";
        for (size_t i = 1; i < n; ++i)
            list += ",0";
        return list;
    };
    struct Case {
        const char* what;
        std::string body;
        const char* thread;
    };
    const Case cases[] = {
        { "a call of a few values", R"({"_parameters":[],"x":[)" + zeros(1000) + "]}", "kormid-work" },
        // 70,000 nodes of 16 bytes, a tree past 1 MB of a body of 140 kB.
        { "a call of many small values", R"({"_parameters":[],"x":[)" + zeros(70000) + "]}", "kormid-bulk" },
        { "a large body", R"({"_parameters":[],"x":")" + std::string(1100000, 'x') + "\"}", "kormid-bulk" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.send(heldCall(as("cerna"), "where", c.body)));
        const std::string answer = conn.receive(int(std::chrono::milliseconds(HungAfter).count()));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
        EXPECT_NE(answer.find(std::string(R"({"result":[")") + c.thread + "\"]}"), std::string::npos)
            << answer.substr(0, 300);
    }
    // Through a session's filters a body comes as cipher text: its values are counted once it is
    // deciphered, and a call of many goes on on the bulk workers.
    restart([](appserver::ServerConfig& c) {
        c.workerThreads = Workers;
        c.filters = { { TBlowfishFilter::Name(), {} } };
    });
    m_sessions.clear();
    const std::string sid = as("cerna");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBlowfishFilter client;
        RawConnection conn(m_port);
        ASSERT_TRUE(conn.send(
            heldCall(sid, "where", client.ProcessInput(QByteArray::fromStdString(c.body)).toStdString())));
        const std::string answer = conn.receive(int(std::chrono::milliseconds(HungAfter).count()));
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
        const QByteArray body
            = client.ProcessOutput(QByteArray::fromStdString(answer.substr(answer.find("\r\n\r\n") + 4)));
        EXPECT_EQ(body.toStdString(), std::string(R"({"result":[")") + c.thread + "\"]}");
    }
}
