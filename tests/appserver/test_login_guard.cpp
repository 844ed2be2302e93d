#include "appserver/access/LoginGuard.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using appserver::LoginGuard;

namespace {

// Three free failures of an account from an address, ten of an address; then 1 s, 2 s, 4 s ...
// up to a minute. One failure forgiven per quiet minute, all after ten; an account's login vouches
// for its address for an hour.
LoginGuard::Limits limits()
{
    LoginGuard::Limits l;
    l.pairFreeFailures = 3;
    l.addressFreeFailures = 10;
    l.firstDelayMs = 1000;
    l.maxDelayMs = 60000;
    l.forgiveOneAfterMs = 60000;
    l.forgetAfterMs = 600000;
    l.trustedForMs = 3600000;
    l.credentialTtlMs = 30000;
    return l;
}

// Whether the password would be checked now; the attempt is then dropped undecided.
bool checked(LoginGuard& guard, const QString& account, const QString& address, qint64 now)
{
    return guard.attempt(account, address, now).admitted();
}

// A wrong password; false when it was not even checked.
bool guess(LoginGuard& guard, const QString& account, const QString& address, qint64 now)
{
    LoginGuard::Attempt attempt = guard.attempt(account, address, now);
    if (!attempt.admitted())
        return false;
    attempt.failed(now);
    return true;
}

enum class Knock { Guess, Owner }; // a wrong password, the right one

struct Step {
    qint64 at; // of the first try
    const char* account; // "%1" numbers the tries: a new invented name each
    const char* address;
    Knock knock;
    int tries;
    int checked; // how many tries have their password checked
    qint64 every = 50;
    bool atOnce = false; // every try begins before any is decided
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

constexpr const char* A = "10.0.0.1"; // the guesser's, or an office's shared one
constexpr const char* B = "10.0.0.2";
constexpr const char* C = "10.0.0.3";
constexpr qint64 Minute = 60000;
constexpr qint64 Hour = 60 * Minute;

} // namespace

TEST(LoginGuard, GuessersAreSlowedAndOwnersAreNot)
{
    const Case cases[] = {
        { "a guesser on another address never holds the owner up",
            {
                // Four checked (three free, one more), then the account waits at A, longer with
                // each refused try.
                { 0, "kormid@svobodova", A, Knock::Guess, 100, 4 },
                { 5000, "kormid@svobodova", B, Knock::Owner, 1, 1 },
                { 5050, "kormid@svobodova", C, Knock::Owner, 1, 1 },
                { 5100, "kormid@svobodova", A, Knock::Guess, 1, 0 },
            } },
        { "one account's tries, checked or refused, hold up that account alone at their address",
            {
                { 0, "kormid@novak", A, Knock::Guess, 4, 4 },
                { 200, "kormid@novak", A, Knock::Guess, 10, 0 },
                // novak weighs three at A, however often he is tried: a newcomer at A is checked.
                { 700, "kormid@vesely", A, Knock::Owner, 1, 1 },
                { 750, "kormid@novak", A, Knock::Owner, 1, 0 },
                // Tried every 2 s for ten minutes, as by a script with a stale password: each try
                // keeps the account waiting at A, and only the account.
                { 2000, "kormid@novak", A, Knock::Guess, 300, 0, 2000 },
                { 601000, "kormid@admin", A, Knock::Owner, 1, 1 },
                { 601000, "kormid@novak", A, Knock::Owner, 1, 0 },
            } },
        { "tries at several accounts add up at their address",
            {
                // Three accounts weigh three each (their fourth failures weigh nothing), and a
                // fourth's first failure makes ten: the eleventh makes the address wait, for any
                // account it has not seen log in.
                { 0, "kormid@a", A, Knock::Guess, 5, 4 },
                { 300, "kormid@b", A, Knock::Guess, 5, 4 },
                { 600, "kormid@c", A, Knock::Guess, 5, 4 },
                { 900, "kormid@d", A, Knock::Guess, 2, 2 },
                { 1000, "kormid@vesely", A, Knock::Owner, 1, 0 },
                // Refused tries of new names keep the address waiting.
                { 1100, "kormid@x%1", A, Knock::Guess, 40, 0 },
                { 3100, "kormid@vesely", A, Knock::Owner, 1, 0 },
                { 3100, "kormid@vesely", B, Knock::Owner, 1, 1 },
            } },
        { "behind a neighbour guessing invented names: same address, another account",
            {
                { 0, "kormid@novak", A, Knock::Owner, 1, 1 },
                // Eleven checked (ten free, one more), then A waits.
                { 1000, "kormid@x%1", A, Knock::Guess, 40, 11 },
                { 3000, "kormid@novak", A, Knock::Owner, 1, 1 },
                { 3050, "kormid@vesely", A, Knock::Owner, 1, 0 },
                { 3100, "kormid@vesely", B, Knock::Owner, 1, 1 },
            } },
        { "behind a neighbour guessing the owner's account: same address, same account",
            {
                { 0, "kormid@novak", A, Knock::Owner, 1, 1 },
                // The account waits at A from 1150 for a second.
                { 1000, "kormid@novak", A, Knock::Guess, 4, 4 },
                // The owner's try, refused, makes it wait 2 s from then.
                { 2100, "kormid@novak", A, Knock::Owner, 1, 0 },
                // Only as long as the account at A waits: A vouches for the owner.
                { 4100, "kormid@novak", A, Knock::Owner, 1, 1 },
                // The owner's login gave the guesser no free failures back.
                { 4150, "kormid@novak", A, Knock::Guess, 3, 1 },
            } },
        { "an address vouches for an account for a while only",
            {
                { 0, "kormid@novak", A, Knock::Owner, 1, 1 },
                { Hour + 1000, "kormid@x%1", A, Knock::Guess, 20, 11 },
                { Hour + 2000, "kormid@novak", A, Knock::Owner, 1, 0 },
            } },
        { "guesses side by side on a clean pair get no more checks than one by one",
            {
                // As many at once as the pair's free failures; once they failed, one more, as
                // one by one (the first case).
                { 0, "kormid@novak", A, Knock::Guess, 5, 3, 0, true },
                { 100, "kormid@novak", A, Knock::Guess, 5, 1 },
            } },
        { "the owner's logins side by side, also from an address that vouches for the account",
            {
                { 0, "kormid@novak", A, Knock::Owner, 20, 3, 0, true },
                { 100, "kormid@novak", A, Knock::Owner, 20, 3, 0, true },
            } },
        { "invented names side by side from one address get the address's free failures",
            {
                { 0, "kormid@x%1", A, Knock::Guess, 40, 10, 0, true },
            } },
        { "a knocker's count stops where the delay is the longest",
            {
                // A's count stops at 17: ten free, seven more reach the minute. Eight quiet
                // minutes leave nine: one more free failure, then one that waits.
                { 0, "kormid@x%1", A, Knock::Guess, 1000, 11 },
                { 49950 + 8 * Minute, "kormid@x%1", A, Knock::Guess, 3, 2 },
            } },
        { "one address guessing many accounts is held up",
            {
                { 5000, "kormid@user%1", "10.0.0.9", Knock::Guess, 11, 11, 0 },
                { 5000, "kormid@someone", "10.0.0.9", Knock::Owner, 1, 0 },
                { 5000, "kormid@someone", "10.0.0.10", Knock::Owner, 1, 1 },
            } },
        { "slips spread over time never add up",
            {
                { 0, "kormid@novak", A, Knock::Guess, 100, 100, Minute + 1000 },
            } },
        { "quiet minutes forgive one failure each",
            {
                { 0, "kormid@x%1", A, Knock::Guess, 11, 11 },
                // 11 failures, the last at 500; three minutes later 8 are left: three more checked.
                { 500 + 3 * Minute, "kormid@y%1", A, Knock::Guess, 5, 3 },
            } },
        { "a long quiet forgets the count",
            {
                { 0, "kormid@x%1", A, Knock::Guess, 40, 11 },
                // The last try at 1950; forgiveness alone would leave seven of the 17 the count
                // stopped at, and check four.
                { 1950 + 10 * Minute + 1, "kormid@y%1", A, Knock::Guess, 12, 11 },
            } },
        { "an IPv6 network of 64 bits is one client, an IPv4 address mapped into IPv6 is that address",
            {
                { 0, "kormid@x%1", "2001:db8:0:1::5", Knock::Guess, 20, 11 },
                { 1000, "kormid@vesely", "2001:db8:0:1::77", Knock::Owner, 1, 0 },
                { 1000, "kormid@vesely", "2001:db8:0:2::5", Knock::Owner, 1, 1 },
                { 0, "kormid@x%1", "::ffff:10.0.0.9", Knock::Guess, 20, 11 },
                { 1000, "kormid@vesely", "10.0.0.9", Knock::Owner, 1, 0 },
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoginGuard guard(limits());
        int stepNo = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(++stepNo);
            int checkedTries = 0;
            std::vector<LoginGuard::Attempt> running;
            const auto decide = [&](LoginGuard::Attempt& attempt, qint64 now) {
                if (s.knock == Knock::Guess)
                    attempt.failed(now);
                else
                    attempt.succeeded(now);
            };
            for (int i = 0; i < s.tries; ++i) {
                const qint64 now = s.at + i * s.every;
                QString account = QString::fromLatin1(s.account);
                if (account.contains(u"%1"_s))
                    account = account.arg(i);
                LoginGuard::Attempt attempt = guard.attempt(account, QString::fromLatin1(s.address), now);
                if (!attempt.admitted())
                    continue;
                ++checkedTries;
                if (s.atOnce)
                    running.push_back(std::move(attempt));
                else
                    decide(attempt, now);
            }
            for (LoginGuard::Attempt& attempt : running)
                decide(attempt, s.at + s.tries * s.every);
            EXPECT_EQ(checkedTries, s.checked);
        }
    }
}

TEST(LoginGuard, FailuresPastTheFreeOnesWaitLongerEachTime)
{
    LoginGuard guard(limits());
    const QString account = u"kormid@novak"_s;
    const QString address = u"10.0.0.1"_s;
    qint64 now = 1'000'000;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(guess(guard, account, address, now));
    EXPECT_TRUE(checked(guard, account, address, now)); // three free failures
    ASSERT_TRUE(guess(guard, account, address, now)); // the fourth waits a second
    EXPECT_TRUE(checked(guard, account, address, now + 1000));
    now += 1000;
    ASSERT_TRUE(guess(guard, account, address, now)); // the fifth waits twice as long
    EXPECT_FALSE(checked(guard, account, address, now + 1999));
    // That try, refused while it waited, is a sixth failure: 4 s from it.
    EXPECT_FALSE(checked(guard, account, address, now + 1999 + 3999));
    // And that one a seventh: 8 s.
    EXPECT_TRUE(checked(guard, account, address, now + 1999 + 3999 + 8000));
    // Another account from another address is not held up, nor this one from another address.
    EXPECT_TRUE(checked(guard, u"kormid@admin"_s, u"10.0.0.2"_s, now));
    EXPECT_TRUE(checked(guard, account, u"10.0.0.2"_s, now));
    // The right password from the waiting address waits too.
    LoginGuard::Attempt owner = guard.attempt(account, address, now + 1);
    EXPECT_FALSE(owner.admitted());
}

// Checks that run at once are counted before they end: a guesser on many connections gets no more
// checks than one on a single connection, and as it fails, fewer at once. An attempt that ends
// undecided (an old client version, a failed read) counts as nothing.
TEST(LoginGuard, ChecksAtOnceAreCountedAsTheyBegin)
{
    LoginGuard guard(limits());
    const QString account = u"kormid@novak"_s;
    const QString address = u"10.0.0.1"_s;
    for (int round = 0; round < 3; ++round) {
        std::vector<LoginGuard::Attempt> running;
        for (int i = 0; i < 3; ++i) {
            running.push_back(guard.attempt(account, address, 0));
            ASSERT_TRUE(running.back().admitted()) << round << " " << i;
        }
        EXPECT_FALSE(guard.attempt(account, address, 0).admitted()) << round;
    } // the six end undecided
    {
        // One failure: now a second check at once could pass the free ones.
        ASSERT_TRUE(guess(guard, account, address, 0));
        std::vector<LoginGuard::Attempt> running;
        running.push_back(guard.attempt(account, address, 0));
        running.push_back(guard.attempt(account, address, 0));
        ASSERT_TRUE(running[0].admitted());
        ASSERT_TRUE(running[1].admitted());
        EXPECT_FALSE(guard.attempt(account, address, 0).admitted());
    } // undecided again
    std::vector<LoginGuard::Attempt> running;
    for (int i = 0; i < 2; ++i)
        running.push_back(guard.attempt(account, address, 0));
    for (LoginGuard::Attempt& a : running)
        a.failed(0);
    // All three free failures taken: past them, one check at a time.
    std::optional<LoginGuard::Attempt> first(guard.attempt(account, address, 0));
    EXPECT_TRUE(first->admitted());
    EXPECT_FALSE(checked(guard, account, address, 0));
    first->failed(0);
    EXPECT_FALSE(checked(guard, account, address, 999));
    // Refused while it waited, that try made it wait 2 s from then.
    EXPECT_TRUE(checked(guard, account, address, 2999));
}

// An address where any account logged in lately is an office's: a failed login there vouches for
// nothing, a right one for its address alone, for as long as a login vouches for its account there.
TEST(LoginGuard, ALoginVouchesForItsAddress)
{
    const LoginGuard::Limits l = limits();
    LoginGuard guard(l);
    EXPECT_TRUE(guess(guard, u"kormid@novak"_s, u"10.0.0.1"_s, 0));
    EXPECT_FALSE(guard.vouched(u"10.0.0.1"_s, 0));
    LoginGuard::Attempt login = guard.attempt(u"kormid@vesely"_s, u"10.0.0.1"_s, 10);
    ASSERT_TRUE(login.admitted());
    login.succeeded(10);
    EXPECT_TRUE(guard.vouched(u"10.0.0.1"_s, 20));
    EXPECT_TRUE(guard.vouched(u"::ffff:10.0.0.1"_s, 20));
    EXPECT_FALSE(guard.vouched(u"10.0.0.2"_s, 20));
    EXPECT_TRUE(guard.vouched(u"10.0.0.1"_s, 10 + l.trustedForMs));
    EXPECT_FALSE(guard.vouched(u"10.0.0.1"_s, 11 + l.trustedForMs));
}

// Invented names from many addresses, and logins of many accounts, keep every table at its size;
// what holds a guesser up is what stays.
TEST(LoginGuard, TablesStayBounded)
{
    LoginGuard::Limits l = limits();
    l.maxEntries = 100;
    LoginGuard guard(l);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(guess(guard, u"kormid@novak"_s, u"10.0.0.1"_s, 0));
    for (int i = 0; i < 10000; ++i) {
        const QString address = u"10.1.%1.%2"_s.arg(i / 250).arg(i % 250);
        EXPECT_TRUE(guess(guard, u"kormid@x%1"_s.arg(i), address, 100)) << i;
        LoginGuard::Attempt login = guard.attempt(u"kormid@user%1"_s.arg(i), address, 100);
        EXPECT_TRUE(login.admitted()) << i;
        login.succeeded(100);
        guard.rememberCredential(guard.credentialDigest(u"kormid@user%1"_s.arg(i), u"heslo"_s, u"h"_s), 100);
    }
    const LoginGuard::Sizes sizes = guard.sizes();
    EXPECT_LE(sizes.pairs, 100);
    EXPECT_LE(sizes.addresses, 100);
    EXPECT_LE(sizes.trusted, 100);
    EXPECT_LE(sizes.vouched, 100);
    EXPECT_LE(sizes.credentials, 100);
    EXPECT_FALSE(checked(guard, u"kormid@novak"_s, u"10.0.0.1"_s, 200));
    // Names longer than any account are kept short, yet told apart.
    const QString longName = u"kormid@"_s + QString(100000, u'x');
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(guess(guard, longName, u"10.0.0.5"_s, 300));
    EXPECT_FALSE(checked(guard, longName, u"10.0.0.5"_s, 300));
    EXPECT_TRUE(checked(guard, longName + u"y"_s, u"10.0.0.5"_s, 300));
}

TEST(LoginGuard, ARememberedCredentialIsBoundToItsHashAndExpires)
{
    LoginGuard guard(limits());
    const QByteArray digest = guard.credentialDigest(u"kormid@novak"_s, u"Heslo-1"_s, u"hash-1"_s);
    guard.rememberCredential(digest, 0);
    EXPECT_TRUE(guard.knownCredential(digest, 29999));
    EXPECT_FALSE(
        guard.knownCredential(guard.credentialDigest(u"kormid@novak"_s, u"Heslo-1"_s, u"hash-2"_s), 1));
    EXPECT_FALSE(
        guard.knownCredential(guard.credentialDigest(u"kormid@novak"_s, u"Heslo-2"_s, u"hash-1"_s), 1));
    EXPECT_FALSE(guard.knownCredential(digest, 30000));
    // Another process (another key) does not know it.
    EXPECT_NE(LoginGuard(limits()).credentialDigest(u"kormid@novak"_s, u"Heslo-1"_s, u"hash-1"_s), digest);
}
