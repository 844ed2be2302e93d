/*
 * Builds the platform's format settings from a Qt locale. The separators are taken from the short
 * date and time patterns first, because platformPattern needs both to turn them into placeholders
 * in all four patterns. Names and number separators are asked of the locale, while the currency
 * layout is read off a formatted sample amount. Era entries stay empty.
 */
#include "platform/FormatSettings.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Qt's date and time patterns in the platform's letters; separators become "/" and ":".
QString platformPattern(const QString& qtPattern, QChar dateSep, QChar timeSep)
{
    QString out;
    for (qsizetype i = 0; i < qtPattern.size(); ++i) {
        const QChar c = qtPattern[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype end = qtPattern.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? qtPattern.size() : end;
            out += QLatin1Char('"') + qtPattern.mid(i + 1, stop - i - 1) + QLatin1Char('"');
            // Jumps to the closing quote, so letters in literal text are not translated; without
            // one the rest is literal and the loop ends.
            i = stop;
        } else if (c == QLatin1Char('M')) {
            // Qt's M is the month and m the minute, the platform's are m and n: "dd.MM.yyyy"
            // becomes "dd/mm/yyyy" and "H:mm" becomes "h:nn".
            out += QLatin1Char('m');
        } else if (c == QLatin1Char('m')) {
            out += QLatin1Char('n');
        } else if (c == QLatin1Char('H')) {
            out += QLatin1Char('h');
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            // Takes "AP" as one marker, so its second letter is not copied as well.
            if (i + 1 < qtPattern.size() && qtPattern[i + 1].toLower() == QLatin1Char('p'))
                ++i;
            out += u"AMPM"_s;
        } else if (c == QLatin1Char('t')) {
            continue; // no zones in the platform's patterns
        } else if (c == dateSep) {
            out += QLatin1Char('/');
        } else if (c == timeSep) {
            out += QLatin1Char(':');
        } else {
            out += c;
        }
    }
    // A zone dropped from the end leaves its space behind, as in "h:nn:ss ".
    return out.trimmed();
}

QChar firstSeparator(const QString& pattern, QChar fallback)
{
    // The first character that is no letter, quote or space: "." for "dd.MM.yyyy".
    for (const QChar c : pattern) {
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& locale)
{
    FormatSettings s;
    s.currencyString = locale.currencySymbol();
    const bool prefix = locale.toCurrencyString(1.0).startsWith(s.currencyString);
    const bool spaced = locale.toCurrencyString(1.0).contains(QLatin1Char(' '))
        || locale.toCurrencyString(1.0).contains(QChar(0xA0));
    // One for a symbol after the amount, two more for a space between: "1,00 €" gives 1 + 2 = 3,
    // and negative format 8 below.
    s.currencyFormat = quint8((prefix ? 0 : 1) + (spaced ? 2 : 0));
    s.negCurrFormat = prefix ? (spaced ? 9 : 1) : (spaced ? 8 : 5);
    s.currencyDecimals = 2;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    s.dateSeparator = firstSeparator(shortDate, QLatin1Char('/'));
    s.timeSeparator = firstSeparator(shortTime, QLatin1Char(':'));
    s.shortDateFormat = platformPattern(shortDate, s.dateSeparator, s.timeSeparator);
    s.longDateFormat
        = platformPattern(locale.dateFormat(QLocale::LongFormat), s.dateSeparator, s.timeSeparator);
    s.shortTimeFormat = platformPattern(shortTime, s.dateSeparator, s.timeSeparator);
    s.longTimeFormat
        = platformPattern(locale.timeFormat(QLocale::LongFormat), s.dateSeparator, s.timeSeparator);
    s.timeAMString = locale.amText();
    s.timePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames[size_t(m - 1)] = locale.monthName(m, QLocale::ShortFormat);
        s.longMonthNames[size_t(m - 1)] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        // Qt numbers Monday 1 to Sunday 7, so index 0 asks for 7 and index 1 for 1.
        const int qtDay = d == 0 ? 7 : d; // the platform counts from Sunday
        s.shortDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.longDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    s.decimalSeparator = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().front();
    s.thousandSeparator
        = locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().front();
    // A decimal comma rules the comma out between list items.
    s.listSeparator = s.decimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    s.twoDigitYearCenturyWindow = 50;
    s.normalizedLocaleName = locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
    return s;
}

} // namespace platform
