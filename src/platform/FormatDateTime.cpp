/*
 * Turns a DateTime into text by letter patterns, taking names, separators and AM/PM texts from a
 * FormatSettings. formatDateTime() hands its pattern to the local format(), which walks it from
 * left to right, groups equal letters into runs and appends to one output string. Patterns that
 * stand for others, such as "c" or "t", are expanded by a recursive call that appends to the same
 * string. dateToText(), timeToText() and dateTimeToText() only choose the pattern.
 */
#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"

#include <QDate>

namespace platform {

namespace {

QString padded(int value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

bool startsWithNoCase(QStringView text, qsizetype at, QLatin1String word)
{
    return text.mid(at).startsWith(word, Qt::CaseInsensitive);
}

// Writes one pattern; `depth` stops patterns that name each other (c, t, ddddd) from looping.
void format(QString& out, QStringView pattern, const DateTime& value, const FormatSettings& fs, int depth)
{
    const DateTime::Parts p = value.parts();
    // The hour usually stands before its marker, so the pattern is searched up front. A nested
    // pattern decides for itself: the time behind "c" runs on a 12-hour clock only if the long
    // time format has a marker of its own.
    const bool twelveHour = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
        || pattern.contains(QLatin1String("a/p"), Qt::CaseInsensitive)
        || pattern.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    bool afterHour = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        const char16_t lower = c.toLower().unicode();
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == c.toLower())
            ++run;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // An unclosed quote takes the rest of the pattern as plain text; stop + 1 then lies
            // past the end, which the loop condition accepts.
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (lower == u'a') {
            const bool pm = p.hour >= 12;
            // "AM/PM" and "a/p" answer in the case they are written in.
            if (startsWithNoCase(pattern, i, QLatin1String("am/pm"))) {
                out += pattern.mid(pm ? i + 3 : i, 2);
                i += 5;
            } else if (startsWithNoCase(pattern, i, QLatin1String("a/p"))) {
                out += pattern[pm ? i + 2 : i];
                i += 3;
            } else if (startsWithNoCase(pattern, i, QLatin1String("ampm"))) {
                out += pm ? fs.timePMString : fs.timeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        // On a 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
        const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        switch (lower) {
        case u'y':
            out += run <= 2 ? padded(p.year % 100, 2) : padded(p.year, 4);
            break;
        case u'm':
            // After an hour "m" means minutes: "hh:mm" at 09:05 gives "09:05", while "mm" with no
            // hour before it gives the month.
            if (afterHour && run <= 2) {
                out += padded(p.minute, run);
            } else if (run <= 2) {
                out += padded(p.month, run);
            } else {
                out += (run == 3 ? fs.shortMonthNames : fs.longMonthNames)[size_t(p.month - 1)];
                // Letters past the fourth are left for the next pass, so "mmmmm" gives the long
                // name followed by the month number.
                run = std::min<qsizetype>(run, 4);
            }
            break;
        case u'd': {
            const size_t weekday = size_t(value.date().dayOfWeek() % 7); // Sunday first
            if (run <= 2)
                out += padded(p.day, int(run));
            else if (run == 3)
                out += fs.shortDayNames[weekday];
            else if (run == 4)
                out += fs.longDayNames[weekday];
            else if (depth < 2)
                format(out, run == 5 ? fs.shortDateFormat : fs.longDateFormat, value, fs, depth + 1);
            run = std::min<qsizetype>(run, 6);
            break;
        }
        case u'h':
            out += padded(twelveHour ? hour12 : p.hour, run >= 2 ? 2 : 1);
            run = std::min<qsizetype>(run, 2);
            break;
        case u'n':
            out += padded(p.minute, run >= 2 ? 2 : 1);
            run = std::min<qsizetype>(run, 2);
            break;
        case u's':
            out += padded(p.second, run >= 2 ? 2 : 1);
            run = std::min<qsizetype>(run, 2);
            break;
        case u'z':
            // One or two letters write the number unpadded, so 7 ms is "7" for "z" and "007" for
            // "zzz".
            out += padded(p.msec, run >= 3 ? 3 : 1);
            run = std::min<qsizetype>(run, 3);
            break;
        case u't':
            if (depth < 2)
                format(out, run == 1 ? fs.shortTimeFormat : fs.longTimeFormat, value, fs, depth + 1);
            run = std::min<qsizetype>(run, 2);
            break;
        case u'c':
            if (depth < 2) {
                format(out, fs.shortDateFormat, value, fs, depth + 1);
                // At exactly midnight the date stands alone, without a blank or a time.
                if (p.hour || p.minute || p.second || p.msec) {
                    out += QLatin1Char(' ');
                    format(out, fs.longTimeFormat, value, fs, depth + 1);
                }
            }
            run = 1;
            break;
        case u'/':
            out += fs.dateSeparator;
            run = 1;
            break;
        case u':':
            out += fs.timeSeparator;
            run = 1;
            break;
        default:
            out += c;
            run = 1;
            break;
        }
        // Only a letter ends the state, so the ":" in "h:m" keeps it. Quoted text and AM/PM
        // markers never get here and leave it as it was.
        if (lower == u'h')
            afterHour = true;
        else if (QChar(lower).isLetter())
            afterHour = false;
        i += run;
    }
}

} // namespace

QString FormatSettings::formatDateTime(QStringView pattern, const DateTime& value) const
{
    QString out;
    // An empty pattern is read as "c", the short date with the time if there is one.
    format(out, pattern.isEmpty() ? QStringView(u"c") : pattern, value, *this, 0);
    return out;
}

QString FormatSettings::dateToText(const DateTime& value) const
{
    return formatDateTime(shortDateFormat, value);
}

QString FormatSettings::timeToText(const DateTime& value) const
{
    return formatDateTime(longTimeFormat, value);
}

QString FormatSettings::dateTimeToText(const DateTime& value) const
{
    return formatDateTime(u"c", value);
}

} // namespace platform
