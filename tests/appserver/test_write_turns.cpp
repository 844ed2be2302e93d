#include "appserver/sched/WriteTurns.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Only hung turns make a test wait this long for what it waits for.
constexpr auto TurnsHungAfter = std::chrono::seconds(120);

bool waitForWaiting(const appserver::WriteTurns& turns, int count)
{
    const auto deadline = std::chrono::steady_clock::now() + TurnsHungAfter;
    while (turns.waiting() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// Saves of accounts A and B on a clock of the test's own, each holding its turn for its account's
// time. A's first save holds the turn while A's further saves queue, then B's: B's first save goes
// next, not after all of A's; then the one whose saves held the turn the shorter time.
TEST(WriteTurns, AnotherAccountsSaveIsServedBeforeTheRestOfOnesMany)
{
    struct Case {
        const char* name;
        int aQueued, bQueued;
        qint64 aHolds, bHolds; // microseconds each save of the account holds its turn
        std::string order; // of the queued saves
    };
    const Case cases[] = {
        { "one account's many saves, another's one", 5, 1, 1000, 1000, "BAAAAA" },
        { "many of each, equally costly: in turn", 3, 3, 1000, 1000, "BABABA" },
        { "one account's costly saves: the other's cheap ones first", 2, 3, 5000, 1000, "BBBAA" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<qint64> clock = 0;
        appserver::WriteTurns turns([&] { return clock.load(); });
        std::mutex lock;
        std::string order;
        turns.take('A');
        std::vector<std::thread> saves;
        const auto queue = [&](char account, int count, qint64 holds) {
            for (int i = 0; i < count; ++i) {
                saves.emplace_back([&, account, holds] {
                    turns.take(account);
                    {
                        const std::lock_guard hold(lock);
                        order += account;
                    }
                    clock += holds;
                    turns.giveBack();
                });
                ASSERT_TRUE(waitForWaiting(turns, int(saves.size())));
            }
        };
        queue('A', c.aQueued, c.aHolds);
        queue('B', c.bQueued, c.bHolds);
        clock += c.aHolds;
        turns.giveBack();
        for (std::thread& t : saves)
            t.join();
        EXPECT_EQ(order, c.order);
    }
}

// Accounts saving without pause on a clock of the test's own: each session saves again as soon as
// its save is done, and the holder of the turn gives it back once every other session's save waits,
// so each handover chooses among them all. Each account's save holds the turn for its own time.
// Shared by time, every account holds the turns about a sixth of the time: an account with four
// sessions takes no more, one with a single session no less, whatever its id.
TEST(WriteTurns, AccountsSavingWithoutPauseShareTheTurnsByTime)
{
    struct Account {
        qint64 id;
        int sessions;
        qint64 holds; // microseconds each save of the account holds its turn
    };
    // As an administrator from four sessions beside five users from one each, saves of 2-5 ms.
    const std::vector<Account> accounts
        = { { 1, 4, 3000 }, { 2, 1, 2000 }, { 8, 1, 5000 }, { 4, 1, 3000 }, { 6, 1, 4000 }, { 3, 1, 2500 } };
    int sessions = 0;
    for (const Account& a : accounts)
        sessions += a.sessions;
    constexpr int turnsCounted = 1200;
    std::atomic<qint64> clock = 0;
    appserver::WriteTurns writeTurns([&] { return clock.load(); });
    std::mutex lock;
    std::map<qint64, qint64> held; // by account, over the turns counted
    int counted = 0;
    std::vector<std::thread> threads;
    for (const Account& a : accounts) {
        for (int s = 0; s < a.sessions; ++s) {
            threads.emplace_back([&, a] {
                for (;;) {
                    writeTurns.take(a.id);
                    bool over = false;
                    {
                        const std::lock_guard hold(lock);
                        over = counted >= turnsCounted;
                        if (!over) {
                            ++counted;
                            held[a.id] += a.holds;
                        }
                    }
                    clock += a.holds;
                    // The others all wait, but at the end, when they leave one by one.
                    if (!over)
                        EXPECT_TRUE(waitForWaiting(writeTurns, sessions - 1));
                    writeTurns.giveBack();
                    if (over)
                        return;
                }
            });
        }
    }
    for (std::thread& t : threads)
        t.join();
    qint64 total = 0;
    for (const auto& [account, time] : held)
        total += time;
    for (const Account& a : accounts) {
        const double share = double(held[a.id]) / double(total);
        EXPECT_NEAR(share, 1.0 / double(accounts.size()), 0.02) << "account " << a.id;
    }
}
