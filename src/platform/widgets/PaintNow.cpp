#include "platform/widgets/PaintNow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

namespace platform::widgets {

void paintNow(QWidget* widget)
{
    // A widget not on screen has nothing to show before the operation.
    if (!widget || !widget->isVisible())
        return;
    // A folded panel or a new text asks for its layout by a posted event; only those are sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget->window()->repaint();
}

void runModalEvents(QDialog& dialog)
{
    // Without the dialog up as the only window taking input, events could start another action.
    if (dialog.isVisible() && dialog.windowModality() == Qt::ApplicationModal)
        QCoreApplication::processEvents();
    else
        paintNow(&dialog);
}

} // namespace platform::widgets
