#include "appserver/sched/FairShare.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// One turn at a time shared by accounts, each with sessions that send their next work as soon as
// their last ends (before the next turn is given): a session of an account alone empties its queue
// at each end and comes back. Each account's work holds the turn for its own time. Run on the
// test's clock, with nothing left to chance.
struct Sessions {
    qint64 account;
    int count;
    qint64 holds;
};

// The time each account held the turn in `turns` turns.
std::map<qint64, qint64> heldTimes(const std::vector<Sessions>& accounts, int turns)
{
    appserver::FairShare share;
    std::map<qint64, qint64> holds;
    for (const Sessions& a : accounts) {
        holds[a.account] = a.holds;
        for (int i = 0; i < a.count; ++i)
            share.arrive(a.account);
    }
    std::map<qint64, qint64> held;
    qint64 now = 0;
    for (int i = 0; i < turns; ++i) {
        const auto next = share.next(now);
        if (!next)
            break;
        share.start(*next, now);
        const qint64 started = now;
        now += holds[*next];
        held[*next] += holds[*next];
        share.end(*next, started, now);
        share.arrive(*next);
    }
    return held;
}

} // namespace

// Accounts that always have work waiting share the turns by time, whatever their ids and however
// many sessions each sends from: an account of three sessions beside three of one each, or one of
// four beside five (saves of 2-5 ms each), none with less or more than its part, give or take
// one turn's time.
TEST(FairShare, AccountsAlwaysWaitingShareByTime)
{
    struct Case {
        const char* what;
        std::vector<Sessions> accounts;
    };
    const Case cases[] = {
        { "three sessions beside three single ones",
            { { 9, 3, 1000 }, { 2, 1, 1000 }, { 5, 1, 1000 }, { 8, 1, 1000 } } },
        { "four sessions beside five single ones, saves of 2-5 ms",
            { { 1, 4, 3000 }, { 2, 1, 2000 }, { 8, 1, 5000 }, { 4, 1, 3000 }, { 6, 1, 4000 },
                { 3, 1, 2500 } } },
        { "the lowest ids the costliest",
            { { 1, 1, 5000 }, { 2, 1, 5000 }, { 7, 1, 1000 }, { 9, 2, 1000 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<qint64, qint64> held = heldTimes(c.accounts, 3000);
        qint64 total = 0;
        qint64 longest = 0;
        for (const Sessions& a : c.accounts) {
            total += held.count(a.account) ? held.at(a.account) : 0;
            longest = std::max(longest, a.holds);
        }
        const qint64 part = total / qint64(c.accounts.size());
        for (const Sessions& a : c.accounts) {
            const qint64 got = held.count(a.account) ? held.at(a.account) : 0;
            EXPECT_NEAR(double(got), double(part), double(2 * longest)) << "account " << a.account;
        }
    }
}

// On equal charges the account served longest ago goes first (one never served by the order they
// came), and never the lowest id for being lowest.
TEST(FairShare, TiesGoToTheAccountServedLongestAgo)
{
    appserver::FairShare share;
    for (const qint64 account : { 9, 4, 1 })
        share.arrive(account);
    std::string order;
    qint64 now = 0;
    for (int i = 0; i < 6; ++i) {
        const qint64 next = share.next(now).value();
        order += std::to_string(next);
        share.start(next, now);
        share.end(next, now, now + 10);
        now += 10;
        share.arrive(next);
    }
    EXPECT_EQ(order, "941941");
}

// An account that goes idle keeps its charge. Coming back it is raised to the virtual time (the
// charge of the turn started last), so it saved up nothing while away; one charged beyond the
// others keeps its charge, not the least of theirs, and they catch up first.
TEST(FairShare, AReturningAccountIsChargedFromTheVirtualTimeNeverTheLeast)
{
    appserver::FairShare share;
    qint64 now = 0;
    std::string order;
    // Serves the next account for `holds`; it comes back at once unless it is r.
    const auto turn = [&](qint64 holds = 5'000) {
        const qint64 next = share.next(now).value();
        order += next == 100 ? 'r' : char('a' + next - 1);
        share.start(next, now);
        share.end(next, now, now + holds);
        now += holds;
        if (next != 100)
            share.arrive(next);
    };
    share.arrive(1);
    share.arrive(2);
    share.arrive(100);
    // a and b take 5 ms, r 100 ms and goes; a and b take two more turns each (15 ms each), the
    // last started at 10 ms.
    turn();
    turn();
    turn(100'000);
    for (int i = 0; i < 4; ++i)
        turn();
    EXPECT_EQ(order, "abrabab");
    share.arrive(100);
    EXPECT_EQ(share.charge(100, now), 100'000);
    // a and b catch up to 100 ms by turns, then r, served longest ago, goes and leaves at 105 ms.
    order.clear();
    for (int i = 0; i < 35; ++i)
        turn();
    std::string caughtUp;
    for (int i = 0; i < 17; ++i)
        caughtUp += "ab";
    EXPECT_EQ(order, caughtUp + "r");
    // a and b take three more turns each, the last started at 110 ms: r, back, starts from there.
    for (int i = 0; i < 6; ++i)
        turn();
    share.arrive(100);
    EXPECT_EQ(share.charge(100, now), 110'000);
}

// Idle accounts are forgotten once the virtual time has reached their charge, so many accounts that
// come once beside a busy one keep no memory; one charged beyond it is kept until then, with its
// charge. Once nothing waits or runs, every account is forgotten.
TEST(FairShare, IdleAccountsAreForgottenOnceTheirChargeIsReached)
{
    appserver::FairShare share;
    qint64 now = 0;
    const auto serve = [&](qint64 account) {
        share.start(account, now);
        share.end(account, now, now + 100);
        now += 100;
    };
    share.arrive(1);
    share.arrive(2);
    // 1 holds the turn 100 s and goes, while 2 waits.
    share.start(1, now);
    share.end(1, now, now + 100'000'000);
    now += 100'000'000;
    // 2 takes turns, and while each runs another account comes, once, and is served next.
    for (qint64 account = 3; account < 10'003; ++account) {
        ASSERT_EQ(share.next(now), 2);
        share.start(2, now);
        share.arrive(account);
        share.end(2, now, now + 100);
        now += 100;
        share.arrive(2);
        ASSERT_EQ(share.next(now), account);
        serve(account);
    }
    EXPECT_LE(share.known(), size_t(4)) << "accounts that came once are kept";
    EXPECT_EQ(share.charge(1, now), 100'000'000) << "the account charged ahead was forgotten";
    EXPECT_EQ(share.active(), 1);
    // 2 goes too: nothing waits, and nobody is remembered.
    share.leave(2);
    EXPECT_EQ(share.known(), size_t(0));
}
