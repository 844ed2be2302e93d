/*
 * Gives each place that shows the action a check box of its own, tied to the action's state in
 * both directions.
 */
#include "platform/widgets/CheckBoxAction.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;

namespace platform::widgets {

CheckBoxAction::CheckBoxAction(const QString& caption, QObject* parent)
    : QWidgetAction(parent)
{
    setText(caption);
    setCheckable(true);
}

QWidget* CheckBoxAction::createWidget(QWidget* parent)
{
    auto* const box = new QCheckBox(text(), parent);
    QString name = objectName();
    // actFilter gives chbFilter; a name without the prefix is kept.
    if (name.startsWith(u"act"_s))
        name.replace(0, 3, u"chb"_s);
    box->setObjectName(name);
    box->setChecked(isChecked());
    box->setToolTip(toolTip());
    box->setEnabled(isEnabled());
    // The two connections cannot loop: setChecked with the state already set emits nothing.
    connect(box, &QCheckBox::toggled, this, &QAction::setChecked);
    connect(this, &QAction::toggled, box, &QCheckBox::setChecked);
    connect(this, &QAction::enabledChanged, box, &QWidget::setEnabled);
    return box;
}

} // namespace platform::widgets
