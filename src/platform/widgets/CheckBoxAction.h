#pragma once

#include <QWidgetAction>

namespace platform::widgets {

// A checkable action shown as a check box wherever it is put: on a tool bar, and in the tool bar's
// overflow menu when the bar is too narrow for it (a check box put on a bar as a widget of its own
// is left out of that menu). Every box shown follows the action, and the action each box. Each box
// carries the action's object name with "act" turned into "chb".
class CheckBoxAction : public QWidgetAction {
    Q_OBJECT
public:
    CheckBoxAction(const QString& caption, QObject* parent);

protected:
    QWidget* createWidget(QWidget* parent) override;
};

} // namespace platform::widgets
