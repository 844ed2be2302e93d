#pragma once

#include <QWidget>

class QToolButton;

namespace platform::widgets {

// A tool bar whose buttons go on in a next row where the width ends, so that no action of a long
// Czech caption hides behind an overflow button on a narrow screen. Actions come in as on a
// QToolBar (addAction, addSeparator); a hidden action's button is left out.
class FlowToolBar : public QWidget {
    Q_OBJECT
public:
    explicit FlowToolBar(QWidget* parent = nullptr);

    QAction* addSeparator();
    // The button of an action, null for a separator or an action it does not hold.
    QToolButton* widgetForAction(QAction* action) const;

protected:
    void actionEvent(QActionEvent* event) override;

private:
    class Flow;
    Flow* const m_flow;
};

} // namespace platform::widgets
