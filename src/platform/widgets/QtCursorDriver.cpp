#include "platform/widgets/QtCursorDriver.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::widgets {

QtCursorDriver::~QtCursorDriver()
{
    if (m_overridden && QGuiApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

void QtCursorDriver::apply(ScreenCursor::Shape shape)
{
    if (shape == ScreenCursor::Shape::Default) {
        if (m_overridden)
            QGuiApplication::restoreOverrideCursor();
        m_overridden = false;
        return;
    }
    const QCursor cursor(shape == ScreenCursor::Shape::Arrow ? Qt::ArrowCursor : Qt::WaitCursor);
    // Only one override is ever pushed, so a restore always brings back the plain cursor.
    if (m_overridden)
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
    m_overridden = true;
}

} // namespace platform::widgets
