#include "platform/widgets/StartReadAhead.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <system_error>

namespace platform::widgets {

StartReadAhead::StartReadAhead()
{
    // The font database belongs to the application's windowing system.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    try {
        m_thread = std::thread([] {
            QFontDatabase::families();
            QImageReader::supportedImageFormats();
        });
    } catch (const std::system_error& e) {
        // No thread to spare: the first windows read what they need, as they would anyway.
        qWarning("Nothing is read ahead for the first windows: %s", e.what());
    }
}

StartReadAhead::~StartReadAhead()
{
    finish();
}

void StartReadAhead::finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform::widgets
