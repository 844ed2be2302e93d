#include "platform/widgets/PaintNow.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using platform::widgets::paintNow;

namespace {

// Counts its paints and remembers where it was when painted.
class PaintCounter : public QWidget {
public:
    int paints = 0;
    QRect paintedAt;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        paintedAt = geometry();
    }
};

// Counts the posted events it receives.
class EventCounter : public QObject {
public:
    int received = 0;

protected:
    void customEvent(QEvent*) override { ++received; }
};

// A window with a filter panel over a list, as the windows that fold their panel before a long read.
struct Window {
    QWidget top;
    QWidget* const panel = new QWidget;
    PaintCounter* const list = new PaintCounter;

    Window()
    {
        auto* const layout = new QVBoxLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        panel->setFixedHeight(120);
        layout->addWidget(panel);
        layout->addWidget(list, 1);
        top.resize(400, 300);
    }
};

TEST(PaintNow, FoldedPanelIsLaidOutAndPaintedBeforeTheOperationGoesOn)
{
    Window w;
    w.top.show();
    QApplication::processEvents(); // the test's own settling, not the code under test
    ASSERT_EQ(w.list->geometry(), QRect(0, 120, 400, 180));
    const int before = w.list->paints;

    w.panel->hide();
    paintNow(w.list);

    EXPECT_GT(w.list->paints, before);
    // The list fills the window the panel left: painted at the top, full height.
    EXPECT_EQ(w.list->paintedAt, QRect(0, 0, 400, 300));
}

TEST(PaintNow, RunsNoQueuedActionOrPostedEvent)
{
    Window w;
    w.top.show();
    QApplication::processEvents();
    bool clicked = false;
    QTimer::singleShot(0, &w.top, [&clicked] { clicked = true; });
    EventCounter receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));

    paintNow(w.list);

    EXPECT_FALSE(clicked);
    EXPECT_EQ(receiver.received, 0);
    QApplication::processEvents();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(receiver.received, 1);
}

TEST(PaintNow, HiddenWindowOrNoneIsLeftAlone)
{
    Window w;
    paintNow(w.list);
    EXPECT_EQ(w.list->paints, 0);
    EXPECT_NO_THROW(paintNow(nullptr));
}

} // namespace
