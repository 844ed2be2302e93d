#include "appserver/access/PasswordChecks.h"
#include "appserver/store/ServerConfig.h"
#include "support/HangGuard.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using appserver::PasswordChecks;

// A check that holds its thread until released.
struct Blocker {
    std::promise<void> busy;
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();

    // Posts it in `lane` and waits until a thread has taken it.
    void take(PasswordChecks& checks, PasswordChecks::Lane lane, const QString& account = u"kormid@admin"_s)
    {
        // Its own copy of the future: the check may still be waking when the blocker goes.
        ASSERT_TRUE(checks.post(lane, account, [this, go = go] {
            busy.set_value();
            go.wait();
        }));
        busy.get_future().wait();
    }
};

// With both threads busy (the one of every lane with a stranger, the known lane's own with a known
// user), the checks wait in their lanes, each lane holding two: a third stranger is refused while a
// known user's check still gets in, and runs before every stranger that came earlier; a newcomer at
// an office's address runs after the known users, and the office's and the strangers' checks take
// turns. Stopped, the checks refuse and those waiting are dropped unrun.
TEST(PasswordChecks, KnownLoginsGoFirstAndEachLaneIsBounded)
{
    PasswordChecks checks(1, 2, 100);
    Blocker stranger;
    stranger.take(checks, PasswordChecks::Lane::Stranger);
    Blocker known; // the thread of either lane is busy: the known lane's own takes it
    known.take(checks, PasswordChecks::Lane::Known);
    std::mutex lock;
    std::vector<std::string> ran;
    struct Step {
        const char* name;
        PasswordChecks::Lane lane;
        bool queued;
    };
    const Step steps[] = {
        { "stranger 1", PasswordChecks::Lane::Stranger, true },
        { "stranger 2", PasswordChecks::Lane::Stranger, true },
        { "stranger 3, past the bound", PasswordChecks::Lane::Stranger, false },
        { "known 1", PasswordChecks::Lane::Known, true },
        { "known 2", PasswordChecks::Lane::Known, true },
        { "known 3, past its own bound", PasswordChecks::Lane::Known, false },
        { "office 1", PasswordChecks::Lane::Office, true },
        { "office 2", PasswordChecks::Lane::Office, true },
        { "office 3, past its own bound", PasswordChecks::Lane::Office, false },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(checks.post(s.lane, QString::fromLatin1(s.name),
                      [&, name = std::string(s.name)] {
                          std::lock_guard l(lock);
                          ran.push_back(name);
                      }),
            s.queued);
    }
    std::promise<void> last;
    // One thread serves the waiting ones, in their order; the known lane's own stays busy.
    stranger.release.set_value();
    // The lanes are full until the thread takes from them; the next stranger waits behind the rest.
    while (!checks.post(PasswordChecks::Lane::Stranger, u"kormid@x"_s, [&] { last.set_value(); }))
        std::this_thread::yield();
    last.get_future().wait();
    known.release.set_value();
    std::lock_guard l(lock);
    EXPECT_EQ(ran,
        (std::vector<std::string> {
            "known 1", "known 2", "office 1", "stranger 1", "office 2", "stranger 2" }));
}

// One thread is the known lane's alone: strangers, however many, never take it, so a known user's
// check waits only for other known users'; while it is busy, the other threads serve either lane.
TEST(PasswordChecks, StrangersNeverTakeTheKnownLanesThread)
{
    struct Case {
        const char* what;
        bool strangerOnEither; // the thread of either lane busy with a stranger
        bool knownOnItsOwn; // the known lane's own thread busy with a known user
        PasswordChecks::Lane posted;
        bool runsAtOnce;
    };
    const Case cases[] = {
        { "a known user while a stranger holds the other thread", true, false, PasswordChecks::Lane::Known,
            true },
        { "a stranger while a stranger holds the other thread", true, false, PasswordChecks::Lane::Stranger,
            false },
        { "a stranger while a known user holds the known lane's thread", false, true,
            PasswordChecks::Lane::Stranger, true },
        { "a known user while a known user holds the known lane's thread", false, true,
            PasswordChecks::Lane::Known, true },
        { "a known user while both threads are busy", true, true, PasswordChecks::Lane::Known, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PasswordChecks checks(1, 4, 4);
        Blocker stranger;
        Blocker known;
        stranger.take(checks, PasswordChecks::Lane::Stranger);
        if (c.knownOnItsOwn)
            known.take(checks, PasswordChecks::Lane::Known);
        if (!c.strangerOnEither)
            stranger.release.set_value();
        std::promise<void> ran;
        ASSERT_TRUE(checks.post(c.posted, u"kormid@novak"_s, [&] { ran.set_value(); }));
        const auto done = ran.get_future();
        // One that runs at once is waited for as long as a hang allows; one that must wait is seen
        // not to run for a while (a loaded machine can only make it look right, never wrong).
        EXPECT_EQ(done.wait_for(c.runsAtOnce ? HangGuard : std::chrono::milliseconds(300))
                == std::future_status::ready,
            c.runsAtOnce);
        if (c.strangerOnEither)
            stranger.release.set_value();
        if (c.knownOnItsOwn)
            known.release.set_value();
        done.wait(); // once a thread is free it runs
    }
}

// The known lane serves its accounts in turn, one check each: an account's many logins (wrong
// passwords from every address it used) keep another known user waiting for one of them, not for
// all that came before his.
TEST(PasswordChecks, KnownAccountsTakeTurns)
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> ran;
    PasswordChecks checks(1, 64, 8);
    Blocker stranger; // the thread of every lane stays busy: the known lane's own serves them alone
    stranger.take(checks, PasswordChecks::Lane::Stranger);
    Blocker known;
    known.take(checks, PasswordChecks::Lane::Known, u"kormid@cerna"_s);
    const auto post = [&](const char* account) {
        ASSERT_TRUE(checks.post(PasswordChecks::Lane::Known, QString::fromLatin1(account), [&, account] {
            std::lock_guard l(lock);
            ran.emplace_back(account);
            changed.notify_all();
        }));
    };
    for (const char* account : { "cerna", "cerna", "cerna", "cerna", "novak", "cerna", "admin" })
        post(account);
    known.release.set_value();
    std::unique_lock l(lock);
    ASSERT_TRUE(changed.wait_for(l, HangGuard, [&] { return ran.size() == 7; }));
    EXPECT_EQ(
        ran, (std::vector<std::string> { "cerna", "novak", "admin", "cerna", "cerna", "cerna", "cerna" }));
    l.unlock();
    stranger.release.set_value();
}

TEST(PasswordChecks, StoppedRefusesAndDropsWhatWaits)
{
    PasswordChecks checks(1, 1'000'000, 1'000'000);
    Blocker stranger;
    stranger.take(checks, PasswordChecks::Lane::Stranger);
    Blocker known;
    known.take(checks, PasswordChecks::Lane::Known);
    std::atomic<bool> waitingRan = false;
    ASSERT_TRUE(checks.post(PasswordChecks::Lane::Stranger, u"kormid@x"_s, [&] { waitingRan = true; }));
    std::thread stopper([&] { checks.stop(); });
    // Stopping once it refuses (what it took meanwhile waits, and is dropped too).
    while (checks.post(PasswordChecks::Lane::Known, u"kormid@novak"_s, [&] { waitingRan = true; }))
        std::this_thread::yield();
    stranger.release.set_value();
    known.release.set_value();
    stopper.join();
    EXPECT_FALSE(waitingRan);
}

// An account that logged in from many addresses gets no more than its share of the known lane,
// waiting or running: its further logins are refused while another account's still get in, and its
// places come back as its checks end. One address gets no more than its share of the office lane.
// Strangers are not counted by account.
TEST(PasswordChecks, OneHolderHoldsNoMoreThanItsShareOfItsLane)
{
    PasswordChecks checks(1, 64, 2);
    Blocker either;
    either.take(checks, PasswordChecks::Lane::Stranger);
    Blocker own; // cerna's first check, running on the known lane's own thread
    own.take(checks, PasswordChecks::Lane::Known, u"kormid@cerna"_s);
    std::atomic<int> ran = 0;
    const auto count = [&] { ++ran; };
    struct Step {
        const char* what;
        PasswordChecks::Lane lane;
        const char* account;
        bool queued;
    };
    const Step steps[] = {
        { "cerna's second, waiting", PasswordChecks::Lane::Known, "kormid@cerna", true },
        { "cerna's third, past her share", PasswordChecks::Lane::Known, "kormid@cerna", false },
        { "cerna's fourth, past her share", PasswordChecks::Lane::Known, "kormid@cerna", false },
        { "novak's first", PasswordChecks::Lane::Known, "kormid@novak", true },
        { "novak's second", PasswordChecks::Lane::Known, "kormid@novak", true },
        { "a newcomer at an office's address", PasswordChecks::Lane::Office, "10.0.0.5", true },
        { "another there", PasswordChecks::Lane::Office, "10.0.0.5", true },
        { "a third there, past the address's share", PasswordChecks::Lane::Office, "10.0.0.5", false },
        { "a newcomer at another office's address", PasswordChecks::Lane::Office, "10.0.0.6", true },
        { "one name of strangers, many times", PasswordChecks::Lane::Stranger, "kormid@cerna", true },
        { "and again", PasswordChecks::Lane::Stranger, "kormid@cerna", true },
        { "and again", PasswordChecks::Lane::Stranger, "kormid@cerna", true },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(checks.post(s.lane, QString::fromLatin1(s.account), count), s.queued);
    }
    // Once cerna's checks have ended, she has her places again: two at once.
    own.release.set_value();
    either.release.set_value();
    std::promise<void> release;
    const std::shared_future<void> go = release.get_future().share();
    std::atomic<int> held = 0;
    const auto hold = [&, go] {
        ++held;
        go.wait();
    };
    const auto end = std::chrono::steady_clock::now() + HangGuard;
    while (!checks.post(PasswordChecks::Lane::Known, u"kormid@cerna"_s, hold)
        && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    while (!checks.post(PasswordChecks::Lane::Known, u"kormid@cerna"_s, hold)
        && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    while (held < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_EQ(held, 2);
    // Both running, she has no third.
    EXPECT_FALSE(checks.post(PasswordChecks::Lane::Known, u"kormid@cerna"_s, count));
    release.set_value();
    // Every check let in runs.
    while (ran < 9 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    EXPECT_EQ(ran, 9);
}

// One account that logged in from many addresses vouches for all of them: a flood of logins from
// there fills the office lane, each address within its share. A stranger's check still waits no more
// than a turn behind it, not behind the whole lane (25 s once, past the client's timeout).
TEST(PasswordChecks, AFullOfficeLaneHoldsAStrangerBackOneTurn)
{
    // Made before the checks, which may still run when the test ends.
    std::mutex lock;
    std::vector<std::string> ran;
    std::promise<void> stranger;
    PasswordChecks checks(1, 64, 2);
    Blocker either;
    either.take(checks, PasswordChecks::Lane::Office, u"10.0.0.1"_s);
    const auto note = [&](std::string name) {
        return [&, name] {
            std::lock_guard l(lock);
            ran.push_back(name);
        };
    };
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(checks.post(PasswordChecks::Lane::Office, u"10.0.1.%1"_s.arg(i), note("office")));
    ASSERT_TRUE(checks.post(PasswordChecks::Lane::Stranger, u"kormid@novy"_s, [&] {
        note("stranger")();
        stranger.set_value();
    }));
    either.release.set_value();
    ASSERT_EQ(stranger.get_future().wait_for(HangGuard), std::future_status::ready);
    std::lock_guard l(lock);
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.front(), "stranger") << "it waited for the office's checks";
}

// An account's share of a place may not pass the server's total of it: set above, the start is
// refused at the line that made them disagree; left at its default, it follows a smaller total.
TEST(ServerConfigShares, AShareAboveItsTotalIsRefusedWithItsLine)
{
    struct Case {
        const char* what;
        QString text;
        QString fault; // empty: accepted
        int uploadsPerAccount;
        int bulkQueuePerAccount;
    };
    const Case cases[] = {
        { "the defaults", u"[server]\n"_s, {}, 1, 4 },
        { "shares equal to their totals",
            u"[server]\nuploadsAtOnce = 3\nuploadsPerAccount = 3\nbulkQueue = 5\nbulkQueuePerAccount = 5\n"_s,
            {}, 3, 5 },
        { "an upload share above its total", u"[server]\nuploadsPerAccount = 5\n"_s, u"t:2:"_s, 0, 0 },
        { "a total lowered below the share set before it",
            u"[server]\nbulkQueuePerAccount = 4\n# fewer\nbulkQueue = 3\n"_s, u"t:4:"_s, 0, 0 },
        { "a share left at its default follows its total", u"[server]\nbulkQueue = 2\nuploadsAtOnce = 1\n"_s,
            {}, 1, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fault.isEmpty()) {
            const appserver::ServerConfig config = appserver::ServerConfig::parse(c.text, u"t"_s);
            EXPECT_EQ(config.uploadsPerAccount, c.uploadsPerAccount);
            EXPECT_EQ(config.bulkQueuePerAccount, c.bulkQueuePerAccount);
            continue;
        }
        try {
            appserver::ServerConfig::parse(c.text, u"t"_s);
            ADD_FAILURE() << "accepted";
        } catch (const appserver::ConfigError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(c.fault)) << e.what();
        }
    }
}
