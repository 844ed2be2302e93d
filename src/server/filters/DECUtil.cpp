#include "server/filters/DECUtil.h"

EDECException::EDECException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

void WipeBuffer(void* buffer, std::size_t size)
{
    // Volatile stores, so the compiler cannot drop the passes over a buffer about to be freed.
    volatile auto* p = static_cast<volatile std::uint8_t*>(buffer);
    for (const std::uint8_t fill : { 0x55, 0xAA, 0xFF, 0x00 }) {
        for (std::size_t i = 0; i < size; ++i)
            p[i] = fill;
    }
}

QString ShortClassName(const QString& className)
{
    const qsizetype underscore = className.indexOf(QLatin1Char('_'));
    return underscore < 0 ? className : className.mid(underscore + 1);
}
