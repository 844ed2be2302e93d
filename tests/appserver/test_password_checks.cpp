#include "appserver/access/PasswordChecks.h"
#include "appserver/store/ServerConfig.h"

#include <QString>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using appserver::PasswordChecks;

// With its one thread busy, the checks wait in their lanes, each lane holding two: a third stranger
// is refused while a known user's check still gets in, and runs before every stranger that came
// earlier. Stopped, the checks refuse and those waiting are dropped unrun.
TEST(PasswordChecks, KnownLoginsGoFirstAndEachLaneIsBounded)
{
    PasswordChecks checks(1, 2);
    std::promise<void> release;
    std::promise<void> busy;
    std::mutex lock;
    std::vector<std::string> ran;
    ASSERT_TRUE(checks.post(PasswordChecks::Lane::Stranger, [&, go = release.get_future().share()] {
        busy.set_value();
        go.wait();
    }));
    busy.get_future().wait();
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
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(checks.post(s.lane,
                      [&, name = std::string(s.name)] {
                          std::lock_guard l(lock);
                          ran.push_back(name);
                      }),
            s.queued);
    }
    std::promise<void> last;
    release.set_value();
    // The lanes are full until the thread takes from them; the next stranger waits behind the rest.
    while (!checks.post(PasswordChecks::Lane::Stranger, [&] { last.set_value(); }))
        std::this_thread::yield();
    last.get_future().wait();
    std::lock_guard l(lock);
    EXPECT_EQ(ran, (std::vector<std::string> { "known 1", "known 2", "stranger 1", "stranger 2" }));
}

TEST(PasswordChecks, StoppedRefusesAndDropsWhatWaits)
{
    PasswordChecks checks(1, 1'000'000);
    std::promise<void> busy;
    std::promise<void> release;
    ASSERT_TRUE(checks.post(PasswordChecks::Lane::Known, [&, go = release.get_future().share()] {
        busy.set_value();
        go.wait();
    }));
    busy.get_future().wait();
    std::atomic<bool> waitingRan = false;
    ASSERT_TRUE(checks.post(PasswordChecks::Lane::Stranger, [&] { waitingRan = true; }));
    std::thread stopper([&] { checks.stop(); });
    // Stopping once it refuses (what it took meanwhile waits, and is dropped too).
    while (checks.post(PasswordChecks::Lane::Known, [&] { waitingRan = true; }))
        std::this_thread::yield();
    release.set_value();
    stopper.join();
    EXPECT_FALSE(waitingRan);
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
        { "an upload share above its total", u"[server]\nuploadsPerAccount = 3\n"_s, u"t:2:"_s, 0, 0 },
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
