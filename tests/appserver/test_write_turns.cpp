#include "appserver/store/WriteTurns.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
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
