/*
 * Checks that creating either of two data modules sets its global pointer but starts no timer, and
 * that destroying the queue module sets its pointer back to null.
 */
#include "app/u_dmMain.h"
#include "economy/u_dmQueue.h"
#include "platform/DataSet.h"
#include "support/HangGuard.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LoginTimerTest, IsIdleUntilArmedAndThenFiresOnce)
{
    TdmMain module;
    EXPECT_EQ(dmMain, &module);
    QSignalSpy spy(&module, &TdmMain::showLogin);
    EXPECT_FALSE(module.timerShowLogin()->isActive());
    EXPECT_EQ(module.timerShowLogin()->interval(), 100);

    module.armLoginTimer();
    ASSERT_TRUE(spy.wait(HangGuardMs));
    EXPECT_FALSE(module.timerShowLogin()->isActive());
    // The timer is idle by now; one more pass over the event loop would deliver a repeat already
    // pending, so the count is read after it.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

TEST(QueueModuleTest, CreationStartsNothing)
{
    {
        TdmQueue queue;
        EXPECT_EQ(dmQueue, &queue);
        EXPECT_FALSE(queue.Schedule());
        EXPECT_FALSE(queue.checkTimer()->isActive());
        EXPECT_TRUE(queue.queueTable()->isEmpty());
        EXPECT_EQ(queue.queueTable()->columnIndex(u"DOC_TYPE"_s), 1);
        EXPECT_EQ(queue.checkTimer()->interval(), 60000);
    }
    EXPECT_EQ(dmQueue, nullptr);
}

} // namespace
