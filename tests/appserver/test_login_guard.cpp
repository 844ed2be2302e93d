#include "appserver/access/LoginGuard.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using appserver::LoginGuard;

namespace {

LoginGuard::Limits limits()
{
    LoginGuard::Limits l;
    l.accountFreeFailures = 3;
    l.addressFreeFailures = 10;
    l.firstDelayMs = 1000;
    l.maxDelayMs = 60000;
    l.forgetAfterMs = 600000;
    l.credentialTtlMs = 30000;
    return l;
}

} // namespace

TEST(LoginGuard, FailuresPastTheFreeOnesWaitLongerEachTime)
{
    LoginGuard guard(limits());
    const QString account = u"kormid@novak"_s;
    const QString address = u"10.0.0.1"_s;
    qint64 now = 1'000'000;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(guard.allowed(account, address, now));
        guard.failed(account, address, now);
    }
    EXPECT_TRUE(guard.allowed(account, address, now)); // three free failures
    guard.failed(account, address, now);
    EXPECT_FALSE(guard.allowed(account, address, now + 999));
    EXPECT_TRUE(guard.allowed(account, address, now + 1000));
    now += 1000;
    guard.failed(account, address, now); // the fifth waits twice as long
    EXPECT_FALSE(guard.allowed(account, address, now + 1999));
    EXPECT_TRUE(guard.allowed(account, address, now + 2000));
    // Another account from another address is not held up.
    EXPECT_TRUE(guard.allowed(u"kormid@admin"_s, u"10.0.0.2"_s, now));
    // A right password does not lift a running delay.
    guard.succeeded(account, now + 1);
    EXPECT_FALSE(guard.allowed(account, address, now + 1));
}

TEST(LoginGuard, OneAddressGuessingManyAccountsIsHeldUp)
{
    LoginGuard guard(limits());
    const QString address = u"10.0.0.9"_s;
    for (int i = 0; i < 11; ++i)
        guard.failed(u"kormid@user%1"_s.arg(i), address, 5000);
    EXPECT_FALSE(guard.allowed(u"kormid@someone"_s, address, 5000));
    EXPECT_TRUE(guard.allowed(u"kormid@someone"_s, u"10.0.0.10"_s, 5000));
}

TEST(LoginGuard, SlipsSpreadOverTimeNeverAddUp)
{
    LoginGuard guard(limits());
    const QString address = u"10.0.0.7"_s;
    qint64 now = 0;
    for (int i = 0; i < 100; ++i, now += 61'000) {
        guard.failed(u"kormid@user%1"_s.arg(i % 5), address, now);
        ASSERT_TRUE(guard.allowed(u"kormid@user%1"_s.arg(i % 5), address, now)) << i;
    }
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
