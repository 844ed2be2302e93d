#include "appserver/wire/JobRunner.h"

#include <QDateTime>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A runner whose thread is held in a first task until release(), so that what is scheduled
// meanwhile waits together; the tasks write their names into a log.
class JobRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runner.schedule(u"gate"_s, nowMs(), [this] {
            started.set_value();
            gate.get_future().wait();
            return std::optional<qint64>();
        });
        started.get_future().wait();
    }
    void release() { gate.set_value(); }

    // A task that logs its name, and asks to run again at `againAt` the first `repeats` times.
    appserver::JobRunner::Task logging(const char* name, qint64 againAt = 0, int repeats = 0)
    {
        return [this, name, againAt, repeats]() mutable {
            const std::lock_guard lock(logLock);
            log.push_back(name);
            if (log.size() == expected)
                done.set_value();
            return repeats-- > 0 ? std::optional<qint64>(againAt) : std::nullopt;
        };
    }
    // Waits for `count` entries in the log and returns it.
    std::vector<std::string> waitForLog(size_t count)
    {
        {
            const std::lock_guard lock(logLock);
            expected = count;
            if (log.size() >= count)
                return log;
        }
        done.get_future().wait();
        const std::lock_guard lock(logLock);
        return log;
    }

    std::promise<void> started;
    std::promise<void> gate;
    std::promise<void> done;
    std::mutex logLock;
    std::vector<std::string> log;
    size_t expected = size_t(-1);
    appserver::JobRunner runner;
};

// Tasks scheduled while the thread is busy: (name, due in ms from now, what it logs), in the
// order scheduled, and the log they leave.
struct OrderCase {
    const char* title;
    std::vector<std::tuple<const char*, qint64, const char*>> scheduled;
    std::vector<std::string> log;
};

class JobRunnerOrderTest : public JobRunnerTest, public ::testing::WithParamInterface<OrderCase> { };

TEST_P(JobRunnerOrderTest, TasksRunOneAtATime)
{
    const qint64 now = nowMs();
    for (const auto& [name, due, logs] : GetParam().scheduled)
        runner.schedule(QString::fromLatin1(name), now + due, logging(logs));
    release();
    EXPECT_EQ(waitForLog(GetParam().log.size()), GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobRunnerOrderTest,
    ::testing::Values(OrderCase { "InTheOrderTheyAreDue",
                          { { "b", -10, "b" }, { "a", -20, "a" }, { "c", 0, "c" } }, { "a", "b", "c" } },
        // A second request for a waiting task moves it to the earlier time and runs it once.
        OrderCase { "SameNameOnceAtTheEarlierTime",
            { { "import", 3'600'000, "import" }, { "import", -20, "second" }, { "other", -10, "other" },
                { "last", 0, "last" } },
            { "import", "other", "last" } }),
    [](const auto& info) { return std::string(info.param.title); });

TEST_F(JobRunnerTest, TaskRunsAgainWhenItAsksAndAFailureStopsNothing)
{
    const qint64 now = nowMs();
    runner.schedule(u"fails"_s, now - 30, []() -> std::optional<qint64> { throw std::runtime_error("x"); });
    runner.schedule(u"again"_s, now - 20, logging("again", now - 5, 1));
    runner.schedule(u"next"_s, now - 10, logging("next"));
    release();
    EXPECT_EQ(waitForLog(3), (std::vector<std::string> { "again", "next", "again" }));
}

TEST_F(JobRunnerTest, StopDropsTheWaitingTasksAndRefusesNewOnes)
{
    runner.schedule(u"later"_s, nowMs() + 3'600'000, logging("later"));
    release();
    runner.stop(); // does not wait for the task due in an hour
    runner.schedule(u"after"_s, nowMs(), logging("after"));
    const std::lock_guard lock(logLock);
    EXPECT_TRUE(log.empty());
}

} // namespace
