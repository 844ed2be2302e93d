#include "RawConnection.h"
#include "ServerFixture.h"
#include "appserver/access/LoginLanes.h"
#include "appserver/sched/FairWorkers.h"
#include "appserver/sched/LongCalls.h"
#include "appserver/sched/Threads.h"
#include "appserver/sched/TimeBound.h"
#include "appserver/store/Storage.h"
#include "server/filters/CipherFilters.h"
#include "support/HangGuard.h"

#include <QByteArray>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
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

// The scheduler's slice of a thread of this process ("self" for the calling one), in nanoseconds;
// -1 where the kernel does not show it.
long long sliceOf(const QString& task)
{
    QFile sched(u"/proc/self/task/%1/sched"_s.arg(task));
    if (!sched.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : sched.readAll().split('\n')) {
        if (line.startsWith("se.slice"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// A free thread takes the task of the waiting account whose tasks have cost least, their run time
// so far, and on equal costs the accounts' in turn, whatever order their tasks came in: an account
// whose tasks ran long waits behind one whose tasks were short. While another account waits, an
// account gets no thread more once it runs its share (the threads divided among the accounts with
// work). The last free threads, a quarter (one of up to seven), go only to an account running
// nothing, light or of short tasks: an account alone, or two, never hold them, and another account's
// task starts at once.
// The pool's clock is the test's; each step settles before the next.
TEST(FairWorkers, TakesTurnsByRunTimeAndKeepsAReserve)
{
    struct Step {
        char act; // 'p': post a task of the account, 'l': let one of its tasks end, 't': seconds pass
        char account; // for 't', the seconds
        size_t started; // the tasks started once the step settles
    };
    struct Case {
        const char* what;
        int threads;
        std::vector<Step> steps;
        std::string started; // the accounts whose tasks started, in order
        qint64 budgetMicros = 0; // a usual call's
    };
    const Case cases[] = {
        { "one thread, no reserve", 1, { { 'p', 'a', 1 }, { 'p', 'a', 1 }, { 'l', 'a', 2 } }, "aa" },
        // a alone runs three of four threads; b takes the last at once, and once one of a's tasks
        // ends, its thread is kept for c.
        { "the reserve", 4,
            { { 'p', 'a', 1 }, { 'p', 'a', 2 }, { 'p', 'a', 3 }, { 'p', 'a', 3 }, { 'p', 'a', 3 },
                { 'p', 'b', 4 }, { 'l', 'a', 4 }, { 'p', 'c', 5 } },
            "aaabc" },
        // b takes the last thread, a newcomer running nothing; its task runs ten seconds. Its next,
        // posted while it runs nothing, has cost more than the others': the reserve is kept for c.
        { "the reserve is not for an account of long tasks", 4,
            { { 'p', 'a', 1 }, { 'p', 'a', 2 }, { 'p', 'a', 3 }, { 'p', 'b', 4 }, { 't', 10, 4 },
                { 'l', 'b', 4 }, { 'p', 'b', 4 }, { 'p', 'c', 5 } },
            "aaabc" },
        // b's calls are short but one, which ran a second while a's long ones held the other threads:
        // b is past the virtual time (no other work started meanwhile) by more than the budget, but
        // its calls usually end within it. Its next takes the reserve; it would stay idle.
        { "one slow call of an account of short ones", 4,
            { { 'p', 'a', 1 }, { 'p', 'a', 2 }, { 'p', 'a', 3 }, { 'p', 'b', 4 }, { 'l', 'b', 4 },
                { 'p', 'b', 5 }, { 't', 1, 5 }, { 'l', 'b', 5 }, { 'p', 'b', 6 } },
            "aaabbb", 500'000 },
        // No time passes: the turns alternate. FIFO would run a's two waiting tasks before b's.
        { "equal costs take turns", 5,
            { { 'p', 'a', 1 }, { 'p', 'a', 2 }, { 'p', 'a', 3 }, { 'p', 'a', 4 }, { 'p', 'a', 4 },
                { 'p', 'a', 4 }, { 'p', 'b', 5 }, { 'p', 'b', 5 }, { 'l', 'a', 5 }, { 'l', 'a', 6 },
                { 'l', 'a', 7 } },
            "aaaabab" },
        // b is first in turn but runs its share (three of five): a, below it, goes first.
        { "an account at its share is passed over", 5,
            { { 'p', 'b', 1 }, { 'p', 'b', 2 }, { 'p', 'b', 3 }, { 'p', 'a', 4 }, { 'p', 'b', 4 },
                { 'p', 'b', 4 }, { 'p', 'a', 4 }, { 'p', 'a', 4 }, { 'l', 'a', 5 } },
            "bbbaa" },
        // a's four tasks run ten seconds and b's one: a has cost forty, b ten. Each thread set free
        // goes to b while b's cost stays below a's, a second later too; by turns a would have
        // the first. a goes once b has nothing waiting.
        { "run time", 5,
            { { 'p', 'a', 1 }, { 'p', 'a', 2 }, { 'p', 'a', 3 }, { 'p', 'a', 4 }, { 'p', 'a', 4 },
                { 'p', 'a', 4 }, { 'p', 'b', 5 }, { 'p', 'b', 5 }, { 'p', 'b', 5 }, { 'p', 'b', 5 },
                { 't', 10, 5 }, { 'l', 'a', 5 }, { 'l', 'a', 6 }, { 'l', 'a', 7 }, { 't', 1, 7 },
                { 'l', 'b', 8 }, { 'l', 'b', 9 } },
            "aaaabbbba" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldWork<char> work;
        std::atomic<qint64> clock = 0;
        appserver::FairWorkers pool(
            c.threads, "kormid-test", nullptr, c.budgetMicros, [&clock] { return clock.load(); });
        // Whatever fails, the tasks end before the pool waits for them.
        const std::shared_ptr<void> letGo(nullptr, [&work](void*) { work.letAll(); });
        // Every thread started and waiting: a front thread still starting on a loaded machine left
        // an account's first task to a back thread, which then passed over what waited for the front.
        ASSERT_TRUE(cameTrue([&] { return pool.idle() == pool.threads(); }));
        size_t posted = 0, ended = 0;
        for (const Step& s : c.steps) {
            if (s.act == 'p') {
                pool.post(s.account, [&work, a = s.account] { work.pass(a); });
                ++posted;
            } else if (s.act == 't') {
                clock += qint64(s.account) * 1'000'000;
            } else {
                work.let(s.account);
                ASSERT_TRUE(work.ended(++ended));
            }
            ASSERT_EQ(work.started(s.started).size(), s.started);
            // And no more: the rest wait.
            ASSERT_TRUE(cameTrue([&] { return size_t(pool.waiting()) == posted - s.started; }));
        }
        const std::vector<char> order = work.started(c.started.size());
        EXPECT_EQ(std::string(order.begin(), order.end()), c.started);
        work.letAll();
        pool.join();
        EXPECT_TRUE(work.ended(posted)); // what waited ran at the join
    }
}

// Tasks posted from many threads at once (as the connections' threads post calls) while the pool
// takes and ends tasks: a post that finds the pool's lock held does not wait for it, and still each
// task runs once, every account's in the order it posted them, and those left at the join run too.
TEST(FairWorkers, TasksPostedFromManyThreadsAtOnceRunOnceInOrder)
{
    constexpr int posters = 8;
    constexpr int each = 3000;
    std::mutex lock;
    std::map<qint64, std::vector<int>> ran;
    {
        // One thread: an account's tasks start in the order they are taken.
        appserver::FairWorkers pool(1, "kormid-test");
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p) {
            threads.emplace_back([&, p] {
                for (int i = 0; i < each; ++i) {
                    pool.post(p, [&, p, i] {
                        const std::lock_guard hold(lock);
                        ran[p].push_back(i);
                    });
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
    } // the join runs what is left
    ASSERT_EQ(ran.size(), size_t(posters));
    for (const auto& [account, order] : ran) {
        ASSERT_EQ(order.size(), size_t(each)) << "account " << account;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "account " << account;
    }
}

// A login's lane is named by the client: 2,048 logins of invented names in flight, each in a lane of
// its own and so each charged least, all went before an account that logs in for every page turn.
// Names that never logged in share one lane, charged as one: the account's next login goes before
// them once they have cost more than it. The pool's clock is the test's: the account's login cost
// 1 ms, the strangers' first 5 ms and each of the rest 0.1 ms.
TEST(LoginLanes, NamesThatNeverLoggedInShareOneLaneBehindAKnownAccount)
{
    appserver::LoginLanes lanes;
    const QString known = u"kormid@kral"_s;
    EXPECT_EQ(lanes.laneOf(known), appserver::LoginLanes::Others) << "before its first login";
    lanes.loggedIn(known);
    EXPECT_NE(lanes.laneOf(known), appserver::LoginLanes::Others);
    EXPECT_LT(lanes.laneOf(known), 0) << "below every account's id";
    EXPECT_EQ(lanes.laneOf(u"kormid@invented1"_s), lanes.laneOf(u"kormid@invented2"_s));

    std::atomic<qint64> clock = 0;
    std::mutex lock;
    std::vector<QString> ran;
    std::latch holding(1), letGo(1);
    const auto login = [&](const QString& name, qint64 costMicros) {
        return [&, name, costMicros] {
            {
                const std::lock_guard hold(lock);
                ran.push_back(name);
            }
            clock += costMicros;
        };
    };
    appserver::FairWorkers pool(1, "kormid-test", nullptr, 0, [&clock] { return clock.load(); });
    pool.post(lanes.laneOf(known), login(known, 1000));
    pool.post(lanes.laneOf(u"kormid@first"_s), [&] {
        holding.count_down();
        letGo.wait();
        clock += 5000;
    });
    holding.wait();
    for (int i = 0; i < 1000; ++i) {
        const QString name = u"kormid@invented%1"_s.arg(i);
        pool.post(lanes.laneOf(name), login(name, 100));
    }
    pool.post(lanes.laneOf(known), login(known, 1000));
    letGo.count_down();
    pool.join();
    ASSERT_EQ(ran.size(), size_t(1002));
    ASSERT_EQ(ran.front(), known);
    const auto second = std::find(ran.begin() + 1, ran.end(), known);
    EXPECT_LE(second - ran.begin() - 1, 1) << "strangers' logins before the account's second";
}

// A thread that ran tasks gives back what it holds once it has waited IdleBeforeGiveBack for the
// next, on its own thread (a heap is collected by its own thread only), and once until it runs a
// task again; a thread that never ran one never does.
TEST(FairWorkers, AThreadGivesBackOnceItFallsIdleAfterWork)
{
    constexpr int threads = 4;
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::thread::id, int> ran; // tasks by thread
    std::map<std::thread::id, int> gaveBack; // give-backs by thread
    const auto waitFor = [&](auto done) {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, HangGuard, [&] { return done(); });
    };
    appserver::FairWorkers pool(threads, "kormid-test", nullptr, 0, {}, appserver::Turns::Usual, [&] {
        const std::lock_guard hold(lock);
        ++gaveBack[std::this_thread::get_id()];
        changed.notify_all();
    });
    // Two threads of the four each run a task, at once.
    std::latch together(2);
    for (int i = 0; i < 2; ++i) {
        pool.post(i, [&] {
            together.arrive_and_wait();
            const std::lock_guard hold(lock);
            ++ran[std::this_thread::get_id()];
        });
    }
    ASSERT_TRUE(waitFor([&] { return gaveBack.size() == 2; }));
    // Twice as long again: a thread gives back once, and the two that never worked not at all.
    std::this_thread::sleep_for(2 * appserver::IdleBeforeGiveBack);
    {
        const std::lock_guard hold(lock);
        ASSERT_EQ(ran.size(), 2u);
        for (const auto& [thread, count] : ran)
            EXPECT_EQ(gaveBack[thread], 1) << "a thread that ran a task";
        EXPECT_EQ(gaveBack.size(), 2u) << "a thread that ran nothing gave back";
    }
    // One more task: its thread gives back once more.
    std::thread::id last;
    pool.post(7, [&] {
        const std::lock_guard hold(lock);
        last = std::this_thread::get_id();
    });
    ASSERT_TRUE(waitFor([&] {
        int all = 0;
        for (const auto& [thread, count] : gaveBack)
            all += count;
        return all == 3;
    }));
    const std::lock_guard hold(lock);
    EXPECT_EQ(gaveBack[last], ran.contains(last) ? 2 : 1);
}

namespace {

// SQLite's steps of a statement of many (thousands of rows counted) on a connection of the time
// bound's watch, as a call's statements run: its progress handler looks at the call there.
bool sqliteSteps()
{
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK)
        return false;
    appserver::watchTimeBound(db);
    const int rc = sqlite3_exec(db,
        "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 20000) SELECT COUNT(*) "
        "FROM n",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace

// A task past its budget of run time takes the one long-call slot at SQLite's steps; another
// account's past its budget waits there for it, holding its thread, while a short task of a third
// account runs its steps at once, a write past its budget too (it holds what other writes wait for),
// and a helper of the task holding the slot reads in that slot. When the slot's task ends, the
// waiting one takes it. The pool's threads stay those it was made with. The pool's clock is the
// test's: a task's run time is what the test sets it to.
TEST(FairWorkers, LongTasksBeyondTheSlotsWaitWhileShortOnesRunAtOnce)
{
    HeldWork<std::string> work;
    std::atomic<qint64> clock = 0;
    std::mutex lock;
    std::map<std::string, int> steps; // each task's rounds of SQLite's steps done
    const auto stepped = [&](const std::string& name) {
        const std::lock_guard hold(lock);
        return steps[name];
    };
    const auto step = [&](const std::string& name) {
        if (!sqliteSteps())
            return;
        const std::lock_guard hold(lock);
        ++steps[name];
    };
    appserver::LongCalls longCalls(1, [&clock] { return clock.load(); });
    appserver::FairWorkers pool(
        4, "kormid-slots", &longCalls, appserver::LongCalls::BudgetMicros, [&clock] { return clock.load(); });
    const std::shared_ptr<void> letGo(nullptr, [&work](void*) { work.letAll(); });
    ASSERT_TRUE(cameTrue([&] { return threadsNamed("kormid-slots").size() == 4; }));
    // A long task: held as it starts, then SQLite's steps; the first with a helper's steps after.
    for (const qint64 account : { 1, 2 }) {
        const std::string name = "long " + std::to_string(account);
        pool.post(account, [&, name, account] {
            work.pass(name);
            step(name);
            work.pass(name);
            if (account == 1) {
                std::thread([&, call = appserver::LongCalls::Call::current()] {
                    // Named apart from the pool's, whose name it inherits: the kernel may still list
                    // it for a moment after its join.
                    pthread_setname_np(pthread_self(), "test-helper");
                    const appserver::LongCalls::Call helping(call);
                    step("helper");
                }).join();
                work.pass(name);
            }
        });
    }
    ASSERT_EQ(work.started(2).size(), 2u);
    clock = appserver::LongCalls::BudgetMicros + 100'000;
    work.let("long 1");
    ASSERT_TRUE(cameTrue([&] { return stepped("long 1") == 1; }));
    EXPECT_EQ(longCalls.holding(), 1);
    work.let("long 2");
    ASSERT_TRUE(cameTrue([&] { return longCalls.waiting() == 1; }));
    EXPECT_EQ(stepped("long 2"), 0);
    // A short task of another account, started now, runs its steps at once; a write past its budget
    // too. The helper of the task holding the slot reads in it.
    pool.post(3, [&] { step("short"); });
    ASSERT_TRUE(cameTrue([&] { return stepped("short") == 1; })) << "a short task waited for a slot";
    pool.post(4, [&] {
        work.pass("write");
        const appserver::LongCalls::Held held;
        step("write");
    });
    ASSERT_TRUE(cameTrue([&] {
        const std::vector<std::string> started = work.started(0);
        return std::find(started.begin(), started.end(), "write") != started.end();
    }));
    clock += appserver::LongCalls::BudgetMicros + 100'000;
    work.let("write");
    ASSERT_TRUE(cameTrue([&] { return stepped("write") == 1; })) << "a write waited for a slot";
    work.let("long 1");
    ASSERT_TRUE(cameTrue([&] { return stepped("helper") == 1; })) << "a helper waited for a slot";
    EXPECT_EQ(stepped("long 2"), 0);
    EXPECT_EQ(threadsNamed("kormid-slots").size(), 4u);
    // The slot's task ends: the waiting one takes it, and ends too.
    work.let("long 1");
    ASSERT_TRUE(cameTrue([&] { return stepped("long 2") == 1; }));
    work.let("long 2");
    ASSERT_TRUE(work.ended(6));
    ASSERT_TRUE(cameTrue([&] { return pool.idle() == pool.threads(); }));
    EXPECT_EQ(longCalls.holding(), 0);
    EXPECT_EQ(longCalls.waiting(), 0);
    EXPECT_EQ(threadsNamed("kormid-slots").size(), 4u);
    pool.join();
    EXPECT_TRUE(threadsNamed("kormid-slots").isEmpty());
}

// A call about to wait for another call's work gives back its slot: the call waiting for one takes
// it, and the first takes a slot again at its next step, once one is free. Each call's run time is
// what the test says.
TEST(LongCalls, ACallThatStepsAsideLetsAWaitingOneTakeItsSlot)
{
    appserver::LongCalls longCalls(1);
    const auto pastBudget = [] { return appserver::LongCalls::BudgetMicros; };
    std::atomic<int> firstAt = 0; // 1: holds the slot, 2: stepped aside, 3: holds it again
    std::atomic<bool> stepAside = false, secondHolds = false, secondEnds = false;
    std::thread first([&] {
        const appserver::LongCalls::Call call(&longCalls, 1, appserver::LongCalls::BudgetMicros, pastBudget);
        appserver::LongCalls::step();
        firstAt = 1;
        while (!stepAside)
            std::this_thread::yield();
        appserver::LongCalls::stepAside();
        firstAt = 2;
        appserver::LongCalls::step();
        firstAt = 3;
    });
    ASSERT_TRUE(cameTrue([&] { return firstAt == 1; }));
    std::thread second([&] {
        const appserver::LongCalls::Call call(&longCalls, 2, appserver::LongCalls::BudgetMicros, pastBudget);
        appserver::LongCalls::step();
        secondHolds = true;
        while (!secondEnds)
            std::this_thread::yield();
    });
    ASSERT_TRUE(cameTrue([&] { return longCalls.waiting() == 1; }));
    EXPECT_FALSE(secondHolds);
    stepAside = true;
    EXPECT_TRUE(cameTrue([&] { return secondHolds && longCalls.waiting() == 1; }));
    EXPECT_EQ(firstAt, 2);
    secondEnds = true;
    second.join();
    first.join();
    EXPECT_EQ(firstAt, 3);
    EXPECT_EQ(longCalls.holding(), 0);
}

// A pool whose thread the system refuses, the first or one after others were made, is not made: the
// refusal is thrown with the thread it was for, and none of the pool's threads is left running.
TEST(FairWorkers, ARefusedThreadIsAClearErrorAndLeavesNoneRunning)
{
    for (const int after : { 0, 2 }) {
        SCOPED_TRACE(after);
        appserver::refuseThreadStarts(1, after);
        std::string refusal;
        try {
            appserver::FairWorkers pool(4, "kormid-refused");
        } catch (const appserver::ThreadRefused& e) {
            refusal = e.what();
        }
        appserver::refuseThreadStarts(0);
        EXPECT_NE(refusal.find("the system refused a thread (kormid-refused): "), std::string::npos)
            << refusal;
        EXPECT_TRUE(threadsNamed("kormid-refused").isEmpty());
    }
    // Refusals spent, a pool is made again and runs its tasks.
    std::atomic<bool> ran = false;
    {
        appserver::FairWorkers pool(2, "kormid-refused");
        pool.post(1, [&] { ran = true; });
    }
    EXPECT_TRUE(ran);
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

// One account's calls take every worker but the reserve (one of three) while it is alone; another
// account's call starts at once on it, while the flood's wait, and again once it is answered. The
// flood's calls are all answered once let go.
TEST_F(WorkerTurnsTest, AnotherAccountsCallStartsAtOnceBesideAFlood)
{
    // Opened first: a held call is sent on a session.
    as("cerna");
    as("novak");
    for (int i = 0; i < 2 * Workers; ++i)
        sendHeld("cerna");
    constexpr size_t usable = Workers - 1;
    ASSERT_EQ(m_work->started(usable).size(), usable);
    ASSERT_TRUE(callsWaiting(2 * Workers - int(usable))); // the rest of cerna's wait, a worker free
    for (size_t i = 1; i <= 2; ++i) {
        RawConnection& novak = sendHeld("novak");
        const std::vector<std::string> started = m_work->started(usable + i);
        ASSERT_EQ(started.size(), usable + i);
        EXPECT_EQ(started.back(), "novak");
        m_work->let("novak");
        const std::string answer = novak.receive(int(std::chrono::milliseconds(HungAfter).count()));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
        EXPECT_EQ(m_server->callsWaiting(), 2 * Workers - int(usable)) << "cerna's took novak's worker";
    }
    m_work->letAll();
    for (size_t i = 0; i < size_t(2 * Workers); ++i) { // cerna's
        const std::string answer = m_calls[i]->receive(int(std::chrono::milliseconds(HungAfter).count()));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << i << answer.substr(0, 300);
    }
}

// Opening and closing a session read no database and wait for no worker: while every worker is held
// and the account's own calls wait for one, its user still opens a session and closes it.
TEST_F(WorkerTurnsTest, SessionsOpenAndCloseWhileEveryWorkerIsHeld)
{
    as("novak");
    for (int i = 0; i < 2 * Workers; ++i)
        sendHeld("cerna");
    ASSERT_EQ(m_work->started(Workers - 1).size(), size_t(Workers - 1)); // all but the reserve
    sendHeld("novak"); // the reserve
    ASSERT_EQ(m_work->started(Workers).size(), size_t(Workers));
    ASSERT_TRUE(callsWaiting(Workers + 1)); // cerna's beyond her part
    const std::string sid = session("cerna");
    ASSERT_FALSE(sid.empty());
    const Reply closed = post("/datasnap/rest/CloseSession/", "", { { "Pragma", "dssession=" + sid } });
    EXPECT_EQ(closed.status, 200) << closed.raw;
    EXPECT_EQ(m_server->callsWaiting(), Workers + 1);
    EXPECT_EQ(m_work->started(Workers).size(), size_t(Workers)) << "a worker was taken";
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

// Where the kernel takes a thread's own slice of the processors, every connection thread, and the
// one that accepts them, asks for a short one: woken by a client, it runs ahead of the threads that use whole
// turns.
TEST_F(WorkerTurnsTest, ConnectionThreadsTakeShortTurns)
{
    long long usual = -1;
    long long shortTurns = -1;
    std::thread([&] {
        usual = sliceOf(u"%1"_s.arg(gettid()));
        appserver::shortTurnsHere();
        shortTurns = sliceOf(u"%1"_s.arg(gettid()));
    }).join();
    if (usual < 0 || shortTurns == usual)
        GTEST_SKIP() << "this kernel keeps one slice for all";
    // The server names its threads as they start: once it has answered, the first has its name.
    ASSERT_FALSE(as("cerna").empty());
    const QStringList connectionThreads = threadsNamed("kormid-io") + threadsNamed("kormid-accept");
    for (const QString& task : connectionThreads)
        EXPECT_EQ(sliceOf(task), shortTurns) << "thread " << task.toStdString();
    EXPECT_FALSE(connectionThreads.isEmpty());
}

namespace {

// A thread's nice value as the kernel shows it; none where it cannot be read.
std::optional<int> niceOf(const QString& task)
{
    QFile stat(u"/proc/self/task/%1/stat"_s.arg(task));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The fields after the name, which may hold spaces, from the state on: nice is the 17th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const int nice = fields.size() > 16 ? fields[16].toInt(&ok) : 0;
    return ok ? std::optional<int>(nice) : std::nullopt;
}

} // namespace

// The threads of work known to be heavy as it comes (the password checks of every lane but the
// known one's, large bodies, uploads) run in the background from their start, ten below the
// process's weight; those of the calls, the known lane and the connections at the process's own.
TEST_F(WorkerTurnsTest, HeavyWorkKnownAsItComesRunsInTheBackground)
{
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    ASSERT_FALSE(as("cerna").empty()); // every thread named
    const struct {
        const char* name;
        int nice;
    } threads[] = {
        { "kormid-login", std::min(processNice + 10, 19) },
        { "kormid-bulk", std::min(processNice + 10, 19) },
        { "kormid-upload", std::min(processNice + 10, 19) },
        { "kormid-login-k", processNice },
        { "kormid-work", processNice },
        { "kormid-io", processNice },
    };
    for (const auto& t : threads) {
        SCOPED_TRACE(t.name);
        const QStringList tasks = threadsNamed(t.name);
        EXPECT_FALSE(tasks.isEmpty());
        for (const QString& task : tasks)
            EXPECT_EQ(niceOf(task), t.nice) << "thread " << task.toStdString();
    }
}

// Wherever the system refuses the server a thread as it starts (its pools', its connections', its
// password checks'), the start fails with the refusal, naming the thread, and leaves none of its
// threads running; once the system makes them all, the server starts and serves. It never makes
// a thread once started.
TEST_F(ServerFixture, ARefusedThreadFailsTheServersStartCleanly)
{
    m_client.reset();
    m_server.reset();
    const char* names[] = { "kormid-work", "kormid-bulk", "kormid-upload", "kormid-login-r", "kormid-io",
        "kormid-accept", "kormid-login", "kormid-login-k", "kormid-jobs" };
    m_config.workerThreads = 2;
    m_config.ioThreads = 2;
    m_config.uploadsAtOnce = 1;
    m_config.uploadsPerAccount = 1;
    m_config.loginThreads = 1;
    int refusals = 0;
    for (int after = 0;; ++after) {
        SCOPED_TRACE(after);
        ASSERT_LT(after, 100) << "the server keeps making threads";
        appserver::refuseThreadStarts(1, after);
        std::string refusal;
        try {
            restart([](appserver::ServerConfig&) {});
        } catch (const appserver::ThreadRefused& e) {
            refusal = e.what();
        }
        appserver::refuseThreadStarts(0);
        if (refusal.empty())
            break;
        ++refusals;
        EXPECT_NE(refusal.find("the system refused a thread (kormid-"), std::string::npos) << refusal;
        m_client.reset();
        m_server.reset();
        for (const char* name : names)
            EXPECT_TRUE(threadsNamed(name).isEmpty()) << name;
    }
    EXPECT_GE(refusals, 10); // one for each thread it makes, of the pools' at least
    // Started, it makes no thread more: every thread from now on is refused, and it serves.
    appserver::refuseThreadStarts(-1);
    const std::shared_ptr<void> allowed(nullptr, [](void*) { appserver::refuseThreadStarts(0); });
    const std::string sid = as("novak");
    const Reply r = call(sid, "TdsnProjectPlaces", "getRecordCount", Json::array({ "DEFAULT" }));
    EXPECT_EQ(r.status, 200) << r.raw;
}
