/*
 * Mirrors the widget's actions as child widgets, a tool button or a separator line for each, laid
 * out in rows that wrap at the width. Qt's action events drive it: actionEvent() makes, shows,
 * hides and deletes the child, which it finds again by the "flowAction" property. The private
 * layout keeps the items in the order of the actions, and its place() does the row arithmetic both
 * for measuring and for laying out, so the height promised is the height used.
 */
#include "platform/widgets/FlowToolBar.h"

#include <QActionEvent>
#include <QFrame>
#include <QLayout>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <vector>

namespace platform::widgets {

// The buttons in rows, left to right; a row ends where the next button would pass the width.
class FlowToolBar::Flow : public QLayout {
public:
    explicit Flow(QWidget* parent)
        : QLayout(parent)
    {
        setContentsMargins(2, 2, 2, 2);
        setSpacing(1);
    }
    // The layout owns its items but not their widgets, which are children of the tool bar. The
    // items must go here, since the base destructor can no longer reach this class's takeAt().
    ~Flow() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void insert(int index, QWidget* widget, bool separator)
    {
        addChildWidget(widget);
        auto* const item = new QWidgetItem(widget);
        m_items.insert(m_items.begin() + std::clamp(index, 0, int(m_items.size())), { item, separator });
        invalidate();
    }
    void addItem(QLayoutItem* item) override { m_items.push_back({ item, false }); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        return index >= 0 && index < count() ? m_items[size_t(index)].item : nullptr;
    }
    // Hands the item over to the caller. The null past the end stops the destructor's loop.
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* const item = m_items[size_t(index)].item;
        m_items.erase(m_items.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override
    {
        // All in one row.
        const QMargins m = contentsMargins();
        int width = 0, height = 0;
        for (const Entry& e : m_items) {
            // An item is empty while its widget is hidden, so the button of a hidden action takes
            // no room.
            if (e.item->isEmpty())
                continue;
            const QSize s = e.item->sizeHint();
            width += s.width() + spacing();
            height = std::max(height, s.height());
        }
        return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
    }
    QSize minimumSize() const override
    {
        // The widest button alone in its row.
        const QMargins m = contentsMargins();
        QSize size;
        for (const Entry& e : m_items)
            if (!e.item->isEmpty())
                size = size.expandedTo(e.item->sizeHint());
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    struct Entry {
        QLayoutItem* item;
        bool separator;
    };

    // Lays the buttons out in the rectangle (or only measures); answers the height they take.
    int place(const QRect& rect, bool apply) const
    {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.x();
        int y = area.y();
        int rowHeight = 0;
        for (const Entry& e : m_items) {
            if (e.item->isEmpty())
                continue;
            const QSize s = e.item->sizeHint();
            // right() is the last column inside, hence the + 1. In a bar 104 wide the area spans 2
            // to 101; after a button of 60, x is 63, so one of 39 just fits (102) and one of 40
            // wraps. The first test keeps a button wider than the bar from wrapping out of an
            // empty row.
            if (x > area.x() && x + s.width() > area.right() + 1) {
                x = area.x();
                y += rowHeight + spacing();
                rowHeight = 0;
            }
            // A separator that would start a row is not drawn.
            if (e.separator && x == area.x()) {
                // An empty rectangle takes the line off the screen without hiding the widget.
                // Hidden, its item would count as empty and stay out even when a wider bar had
                // room for it again.
                if (apply)
                    e.item->setGeometry(QRect());
                continue;
            }
            if (apply)
                e.item->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + spacing();
            rowHeight = std::max(rowHeight, s.height());
        }
        const QMargins m = contentsMargins();
        // y already includes the top margin, so only the bottom one is added: one row of 24 gives
        // 2 + 24 + 2 = 28.
        return y + rowHeight - rect.y() + m.bottom();
    }

    std::vector<Entry> m_items;
};

FlowToolBar::FlowToolBar(QWidget* parent)
    : QWidget(parent)
    , m_flow(new Flow(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QAction* FlowToolBar::addSeparator()
{
    auto* const separator = new QAction(this);
    // Must come before addAction(), which sends the event where actionEvent() chooses between a
    // line and a button.
    separator->setSeparator(true);
    addAction(separator);
    return separator;
}

QToolButton* FlowToolBar::widgetForAction(QAction* action) const
{
    for (QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

void FlowToolBar::actionEvent(QActionEvent* event)
{
    QAction* const action = event->action();
    // Searches by the property, not by defaultAction(), because a separator's line has no default
    // action.
    const auto widgetOf = [&]() -> QWidget* {
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->property("flowAction").value<QAction*>() == action)
                return w;
        return nullptr;
    };
    switch (event->type()) {
    case QEvent::ActionAdded: {
        QWidget* widget = nullptr;
        if (action->isSeparator()) {
            auto* const line = new QFrame(this);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setFixedWidth(style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, this));
            widget = line;
        } else {
            auto* const button = new QToolButton(this);
            button->setDefaultAction(action);
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setFocusPolicy(Qt::NoFocus);
            widget = button;
        }
        widget->setProperty("flowAction", QVariant::fromValue(action));
        // The action already stands at its place among the widget's actions.
        m_flow->insert(int(actions().indexOf(action)), widget, action->isSeparator());
        // A child added to a bar already on screen stays hidden until it is shown, so visible
        // actions need this call too.
        widget->setVisible(action->isVisible());
        break;
    }
    case QEvent::ActionChanged:
        // The event also comes for a new text or enabled state, which the button follows by
        // itself; only a changed visibility needs a new layout. isHidden() is the child's own
        // state, whereas isVisible() would be false for all children while the bar is off screen.
        if (QWidget* w = widgetOf(); w && w->isHidden() == action->isVisible()) {
            w->setVisible(action->isVisible());
            m_flow->invalidate();
        }
        break;
    case QEvent::ActionRemoved:
        if (QWidget* w = widgetOf()) {
            // Deletes the layout's item first, so that no item is left pointing to a deleted
            // widget.
            m_flow->removeWidget(w);
            delete w;
        }
        break;
    default:
        break;
    }
    QWidget::actionEvent(event);
}

} // namespace platform::widgets
