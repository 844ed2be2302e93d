#include "platform/widgets/PaintNow.h"

#include <QCoreApplication>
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

} // namespace platform::widgets
