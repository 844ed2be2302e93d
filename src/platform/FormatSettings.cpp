#include "platform/FormatSettings.h"

#include "platform/ConversionError.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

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
            i = stop;
        } else if (c == QLatin1Char('M')) {
            out += QLatin1Char('m');
        } else if (c == QLatin1Char('m')) {
            out += QLatin1Char('n');
        } else if (c == QLatin1Char('H')) {
            out += QLatin1Char('h');
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            if (i + 1 < qtPattern.size() && qtPattern[i + 1].toLower() == QLatin1Char('p'))
                ++i;
            out += QStringLiteral("AMPM");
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
    return out.trimmed();
}

QChar firstSeparator(const QString& pattern, QChar fallback)
{
    for (const QChar c : pattern) {
        if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return c;
    }
    return fallback;
}

std::unique_ptr<FormatSettings>& currentSettings()
{
    static std::unique_ptr<FormatSettings> settings
        = std::make_unique<FormatSettings>(FormatSettings::fromLocale(QLocale::system()));
    return settings;
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& locale)
{
    FormatSettings s;
    s.currencyString = locale.currencySymbol();
    const bool prefix = locale.toCurrencyString(1.0).startsWith(s.currencyString);
    const bool spaced = locale.toCurrencyString(1.0).contains(QLatin1Char(' '))
        || locale.toCurrencyString(1.0).contains(QChar(0xA0));
    s.currencyFormat = quint8((prefix ? 0 : 1) + (spaced ? 2 : 0));
    s.negCurrFormat = prefix ? (spaced ? 9 : 1) : (spaced ? 8 : 5);
    s.currencyDecimals = 2;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    s.dateSeparator = firstSeparator(shortDate, QLatin1Char('/'));
    s.timeSeparator = firstSeparator(shortTime, QLatin1Char(':'));
    s.shortDateFormat = platformPattern(shortDate, s.dateSeparator, s.timeSeparator);
    s.longDateFormat = platformPattern(locale.dateFormat(QLocale::LongFormat), s.dateSeparator, s.timeSeparator);
    s.shortTimeFormat = platformPattern(shortTime, s.dateSeparator, s.timeSeparator);
    s.longTimeFormat = platformPattern(locale.timeFormat(QLocale::LongFormat), s.dateSeparator, s.timeSeparator);
    s.timeAMString = locale.amText();
    s.timePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames[size_t(m - 1)] = locale.monthName(m, QLocale::ShortFormat);
        s.longMonthNames[size_t(m - 1)] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // the platform counts from Sunday
        s.shortDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.longDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    s.decimalSeparator = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().front();
    s.thousandSeparator = locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().front();
    s.listSeparator = s.decimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    s.twoDigitYearCenturyWindow = 50;
    s.normalizedLocaleName = locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
    return s;
}

const FormatSettings& FormatSettings::current()
{
    return *currentSettings();
}

void FormatSettings::replace(const FormatSettings& settings)
{
    *currentSettings() = settings;
}

QString FormatSettings::floatToText(long double value, int precision) const
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    precision = std::clamp(precision, 1, 18);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                      precision - 1);
    const std::string sci(buffer, result.ptr);
    // "-d.ddde+XX": split into sign, the digits and the exponent of the first digit.
    const size_t ePos = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits += sci[i];
    }
    const int exponent = std::stoi(sci.substr(ePos + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    QString text;
    if (negative)
        text += QLatin1Char('-');
    if (exponent + 1 > precision || exponent < -5) {
        text += QLatin1Char(digits.front());
        if (digits.size() > 1)
            text += decimalSeparator + QString::fromLatin1(digits.substr(1));
        text += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            text += QString::fromLatin1(digits) + QString(qsizetype(whole - digits.size()), QLatin1Char('0'));
        } else {
            text += QString::fromLatin1(digits.substr(0, whole)) + decimalSeparator
                + QString::fromLatin1(digits.substr(whole));
        }
    } else {
        text += QLatin1Char('0') + decimalSeparator + QString(qsizetype(-exponent - 1), QLatin1Char('0'))
            + QString::fromLatin1(digits);
    }
    return text;
}

long double FormatSettings::textToFloat(QStringView text) const
{
    const auto fail = [&]() -> ConversionError {
        return ConversionError("'" + text.toString().toStdString() + "' is not a valid floating point value");
    };
    const QStringView t = text.trimmed();
    std::string ascii;
    ascii.reserve(size_t(t.size()));
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        if (t[i] == QLatin1Char('-'))
            ascii += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool separatorSeen = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ascii += char(c.unicode());
            ++mantissaDigits;
        } else if (c == decimalSeparator && !separatorSeen) {
            ascii += '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        throw fail();
    if (i < t.size() && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        ascii += 'e';
        ++i;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            if (t[i] == QLatin1Char('-'))
                ascii += '-';
            ++i;
        }
        int exponentDigits = 0;
        for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i, ++exponentDigits)
            ascii += char(t[i].unicode());
        if (exponentDigits == 0)
            throw fail();
    }
    if (i != t.size())
        throw fail();
    long double value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size() || !std::isfinite(value))
        throw fail();
    return value;
}

} // namespace platform
