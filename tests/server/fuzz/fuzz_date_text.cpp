/*
 * Feeds arbitrary text to the date readers and aborts when a value that was read does not survive
 * being written and read again.
 */
#include "fuzz/FuzzTarget.h"
#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"
#include "server/u_globalFunctions.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

// Date lines from the server and date texts typed by a user: a value or a ConversionError.
KORMID_FUZZ_TARGET(fuzz_date_text)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const platform::DateTime value = linesToDateTime(text);
        if (linesToDateTime(dateTimeToLines(value)) != value)
            std::abort();
    } catch (const platform::ConversionError&) {
    }
    platform::FormatSettings settings;
    settings.shortDateFormat = u"d.m.yyyy"_s;
    settings.longTimeFormat = u"h:nn:ss"_s;
    try {
        const platform::DateTime value = settings.textToDateTime(text);
        // The pattern ends in zzz so that milliseconds are not lost before the comparison.
        if (settings.textToDateTime(settings.formatDateTime(u"d.m.yyyy h:nn:ss,zzz", value)) != value)
            std::abort();
    } catch (const platform::ConversionError&) {
    }
    // Here the input is the pattern, not the date. The call stands outside the try blocks, so not
    // even a ConversionError is tolerated.
    settings.formatDateTime(text, platform::DateTime::fromMsecs(1'234'567'890'123));
    return 0;
}
