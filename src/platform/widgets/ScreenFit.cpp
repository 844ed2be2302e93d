/*
 * Keeps windows within the free area of their screen and MDI children within their area.
 * fitToScreen caps the size at once with an estimate for the frame, then hands over to
 * fitWhenShown, which is all that fitToArea uses. That step fits a visible window immediately and
 * a hidden one at its first show event, through an event filter that is a child of the window.
 */
#include "platform/widgets/ScreenFit.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform::widgets {

namespace {

// Room for a frame not yet known: a title bar and the borders.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 40;

// Shrinks before it moves, so that the upper bound of each clamp is not below the lower one, as
// std::clamp requires. In a room 1024 wide starting at 0, a width of 300 allows a left edge from 0
// to 724, so 900 becomes 724.
QRect within(QRect rect, const QRect& room)
{
    rect.setSize(rect.size().boundedTo(room.size()));
    rect.moveLeft(std::clamp(rect.left(), room.left(), room.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), room.top(), room.bottom() + 1 - rect.height()));
    return rect;
}

const QString fitName = u"kormidFitWhenShown"_s;

void fitOnScreen(QWidget& window)
{
    const QScreen* const screen = window.screen();
    if (!screen || window.isMaximized())
        return;
    const QRect frame = window.frameGeometry();
    const QRect fitted = within(frame, screen->availableGeometry());
    if (fitted != frame) {
        // resize counts without the frame while move places the frame's corner, so only the
        // frame's excess is taken off: a frame of 1100 in a room of 1024 costs the window 76.
        window.resize(window.size() - (frame.size() - fitted.size()));
        window.move(fitted.topLeft());
    }
}

// Fits a window once more at its first showing, when its frame and its place are known.
class FitWhenShown : public QObject {
public:
    FitWhenShown(QWidget& window, void (*fit)(QWidget&))
        : QObject(&window)
        , m_fit(fit)
    {
        setObjectName(fitName);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* const window = static_cast<QWidget*>(watched);
            // Removed before the fit, so later showings leave the user's size and place alone.
            // deleteLater keeps this object alive until its own handler has returned.
            window->removeEventFilter(this);
            deleteLater();
            m_fit(*window);
        }
        return false;
    }

private:
    void (*const m_fit)(QWidget&);
};

void fitWhenShown(QWidget& window, void (*fit)(QWidget&))
{
    // A filter still waiting is found by its name and kept, so repeated calls before the showing
    // add no second one.
    if (window.isVisible())
        fit(window);
    else if (!dynamic_cast<FitWhenShown*>(window.findChild<QObject*>(fitName, Qt::FindDirectChildrenOnly)))
        new FitWhenShown(window, fit);
}

void fitInArea(QWidget& window)
{
    // The cast holds because only fitToArea passes this function on, with a QMdiSubWindow.
    auto& child = static_cast<QMdiSubWindow&>(window);
    QMdiArea* const area = child.mdiArea();
    if (!area || child.isMaximized() || child.isMinimized())
        return;
    const QRect room = area->viewport()->rect();
    // An empty viewport would shrink the child to nothing.
    if (room.isEmpty())
        return;
    const QRect fitted = within(child.geometry(), room);
    if (fitted != child.geometry())
        child.setGeometry(fitted);
}

} // namespace

void fitToScreen(QWidget& window)
{
    const QWidget* const over = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    const QScreen* const screen = over ? over->screen() : window.screen();
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size() - QSize(FrameWidth, FrameHeight);
    window.ensurePolished();
    // A size already set explicitly counts before the hint. On a free area of 1024 x 700 the room
    // is 1008 x 660, so 1200 x 600 becomes 1008 x 600, unless the window's minimum is larger.
    const QSize asked = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    if (asked.isValid() && (asked.width() > room.width() || asked.height() > room.height()))
        window.resize(asked.boundedTo(room).expandedTo(window.minimumSize()));
    fitWhenShown(window, fitOnScreen);
}

void fitToArea(QMdiSubWindow& child)
{
    fitWhenShown(child, fitInArea);
}

} // namespace platform::widgets
