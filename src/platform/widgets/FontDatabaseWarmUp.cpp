#include "platform/widgets/FontDatabaseWarmUp.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <system_error>

namespace platform::widgets {

FontDatabaseWarmUp::FontDatabaseWarmUp()
{
    // The font database belongs to the application's windowing system.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    try {
        m_thread = std::thread([] { QFontDatabase::families(); });
    } catch (const std::system_error& e) {
        // No thread to spare: the first text measured reads the fonts, as it would anyway.
        qWarning("The fonts are not read ahead: %s", e.what());
    }
}

FontDatabaseWarmUp::~FontDatabaseWarmUp()
{
    finish();
}

void FontDatabaseWarmUp::finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform::widgets
