/*
 * Checks that a lock file lets one client run at a time. The guard is tried twice within one
 * process, from forked children, after the death of its holder and while a started program is
 * still running. The last test starts the real client twice, with both processes sharing one
 * temporary runtime folder, and expects the second to leave quietly.
 */
#include "app/u_SingleInstance.h"
#include "support/HangGuard.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Runs fn in a forked child and returns its exit code.
template <typename Fn> int inChild(Fn fn)
{
    // The child leaves by _exit, so it neither runs the exit handlers nor flushes the output
    // buffers it copied from the test program.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit codes lie between 0 and 255, so -1 can only mean that the child did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SingleInstanceTest : public testing::Test {
protected:
    QString lockPath() const { return m_dir.filePath(u"KormidClient.lock"_s); }
    QTemporaryDir m_dir;
};

TEST_F(SingleInstanceTest, ASecondGuardFailsWhileTheFirstHoldsTheLock)
{
    TSingleInstance first(lockPath());
    ASSERT_TRUE(first.tryAcquire());
    TSingleInstance second(lockPath());
    EXPECT_FALSE(second.tryAcquire());
    // The lock must hold against another process too; the child would return 1 if it got the lock.
    EXPECT_EQ(inChild([this] { return TSingleInstance(lockPath()).tryAcquire() ? 1 : 0; }), 0);

    first.release();
    EXPECT_TRUE(second.tryAcquire());
}

TEST_F(SingleInstanceTest, TheLockOfADeadProcessDoesNotBlock)
{
    // The child takes the lock and dies without releasing it, as a crash would.
    ASSERT_EQ(inChild([this] {
        // Never deleted, so no destructor can release the lock before the child ends.
        auto* leaked = new TSingleInstance(lockPath());
        return leaked->tryAcquire() ? 0 : 1;
    }),
        0);
    // The file is still there, so its mere existence must not count as a held lock.
    ASSERT_TRUE(QFile::exists(lockPath()));
    TSingleInstance next(lockPath());
    EXPECT_TRUE(next.tryAcquire());
}

TEST_F(SingleInstanceTest, AProgramTheClientStartsDoesNotKeepTheLock)
{
    // A document opened in another program outlives the client that opened it.
    auto* guard = new TSingleInstance(lockPath());
    ASSERT_TRUE(guard->tryAcquire());
    QProcess viewer;
    viewer.start(u"sleep"_s, { u"30"_s });
    ASSERT_TRUE(viewer.waitForStarted(HangGuardMs));
    // The viewer is still running here. Had it inherited the open lock file, the lock could
    // outlive this guard.
    delete guard;

    TSingleInstance next(lockPath());
    EXPECT_TRUE(next.tryAcquire());
    viewer.kill();
    viewer.waitForFinished();
}

TEST_F(SingleInstanceTest, ALockThatCannotBeMadeRefusesTheStart)
{
    // The parent folders do not exist, so the file cannot be created; the guard must answer false
    // and not let the client start unguarded.
    TSingleInstance guard(m_dir.filePath(u"no/such/folder/KormidClient.lock"_s));
    EXPECT_FALSE(guard.tryAcquire());
}

TEST(ClientStartTest, ASecondStartEndsAtOnceAndSilently)
{
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A folder of its own keeps the test apart from a client already running on this machine.
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    env.insert(u"TMPDIR"_s, runtime.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(KORMID_CLIENT), {});
    ASSERT_TRUE(first.waitForStarted(HangGuardMs));
    // The lock file appears before the first window does.
    const QString lock = runtime.filePath(u"KormidClient.lock"_s);
    const QDeadlineTimer hang(HangGuard);
    while (!QFile::exists(lock) && !hang.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(lock));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(KORMID_CLIENT), {});
    ASSERT_TRUE(second.waitForFinished(HangGuardMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    // The second start must not disturb the first client.
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished();
}

} // namespace
