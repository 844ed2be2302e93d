/*
 * Checks the notice window both as the queue drives it and on its own. One test hands the window a
 * queue, so that newTask and Stop must show and hide it; the others pass a null queue and call
 * showMessages directly. Results are read back through the window's getters and through child
 * widgets found by object name, so those names are part of what the tests rely on.
 */
#include "economy/u_dmQueue.h"
#include "economy/u_frmQueueNotice.h"
#include "support/HangGuard.h"
#include "support/WindowShots.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Needs a label with this object name: findChild gives null when there is none.
QString shownText(const TfrmQueueNotice& notice)
{
    return notice.findChild<QLabel*>(u"lblMessage"_s)->text();
}

TEST(QueueNoticeTest, QueuedImportShowsOneMessageForTenSeconds)
{
    // The queue is never started. newTask alone must bring up the notice, and at once, because no
    // event loop runs before the checks.
    TdmQueue queue;
    TfrmQueueNotice notice(&queue);
    EXPECT_TRUE(notice.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(notice.size(), QSize(300, 100));
    EXPECT_EQ(notice.findChild<QLabel*>(u"lblHeading"_s)->text(), u"Požadavky na synchronizaci dokumentů"_s);
    queue.newTask(12, u"CON"_s, u"P-2026-012"_s);
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.messages().size(), 1);
    EXPECT_EQ(notice.showTime(), 10000);
    EXPECT_EQ(notice.navigationText(), u"1 z 1"_s);
    queue.Stop();
    EXPECT_FALSE(notice.isVisible()) << "logging out hides the notice";
}

TEST(QueueNoticeTest, MessagesArePagedDeletedAndClosed)
{
    TfrmQueueNotice notice(nullptr);
    notice.showMessages({ u"první"_s, u"druhá"_s, u"třetí"_s }, 20000);
    auto* previous = notice.findChild<QToolButton*>(u"btnPrevious"_s);
    auto* next = notice.findChild<QToolButton*>(u"btnNext"_s);
    EXPECT_EQ(notice.navigationText(), u"1 z 3"_s);
    EXPECT_EQ(shownText(notice), u"první"_s);
    EXPECT_FALSE(previous->isEnabled());
    next->click();
    EXPECT_EQ(notice.navigationText(), u"2 z 3"_s);
    EXPECT_EQ(shownText(notice), u"druhá"_s);
    // Deleting the second of three messages keeps the position, so the third moves into it: "2 z
    // 3" becomes "2 z 2", and with nothing after it the next button is disabled.
    notice.findChild<QToolButton*>(u"btnDelete"_s)->click();
    EXPECT_EQ(notice.messages(), (QStringList { u"první"_s, u"třetí"_s }));
    EXPECT_EQ(notice.navigationText(), u"2 z 2"_s);
    EXPECT_EQ(shownText(notice), u"třetí"_s);
    EXPECT_FALSE(next->isEnabled());
    notice.findChild<QToolButton*>(u"btnClose"_s)->click();
    EXPECT_FALSE(notice.isVisible());
    EXPECT_TRUE(notice.messages().isEmpty());
}

TEST(QueueNoticeTest, NoticeHidesAfterItsTime)
{
    TfrmQueueNotice notice(nullptr);
    notice.showMessages({ u"hotovo"_s }, 50);
    EXPECT_TRUE(notice.isVisible());
    // The 50 ms timer fires only while qWaitFor runs the event loop; HangGuardMs merely bounds the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice.isVisible(); }, HangGuardMs));
}

TEST(QueueNoticeTest, LongMessageAndHeadingFitTheWindow)
{
    TfrmQueueNotice notice(nullptr);
    notice.showMessages(
        { u"Načtení dokladů „Převodní poukaz výdajový“ projektu P-2026-0042 bylo dokončeno."_s,
            u"Načtení dokladů „Faktury“ projektu P-2026-0042 se nezdařilo."_s },
        20000);
    for (const char* name : { "lblHeading", "lblMessage" }) {
        SCOPED_TRACE(name);
        const QLabel* label = notice.findChild<QLabel*>(QString::fromLatin1(name));
        // A wrapped label's height depends on the width it was given; an unwrapped one must also
        // fit in width, which is checked below.
        const int needed
            = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_LE(needed, label->height());
        if (!label->wordWrap())
            EXPECT_LE(label->sizeHint().width(), label->width());
    }
    if (!shotFolder().isEmpty())
        saveShot(notice, u"notice"_s);
}

} // namespace
