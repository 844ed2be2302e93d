#include "fuzz/FuzzTarget.h"
#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"

#include <cstdint>
#include <cstdlib>

// Amount texts with either decimal separator: a number or a ConversionError, and a number
// written once reads back to the same text.
KORMID_FUZZ_TARGET(fuzz_amount_text)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::FormatSettings settings;
    for (const QChar separator : { QLatin1Char(','), QLatin1Char('.') }) {
        settings.decimalSeparator = separator;
        try {
            const long double value = settings.textToFloat(text);
            const QString once = settings.floatToText(value);
            if (settings.floatToText(settings.textToFloat(once)) != once)
                std::abort();
        } catch (const platform::ConversionError&) {
        }
    }
    return 0;
}
