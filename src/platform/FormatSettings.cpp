/*
 * Converts numbers, money, dates and times to text and back by the separators, names and patterns
 * held in a FormatSettings. fromLocale() fills such an object from a QLocale; current() hands out
 * the shared one, which starts from the system locale and is overwritten by replace(). Floating
 * point text goes through the UTF-8 pair floatToUtf8() and utf8ToFloat(), while moneyToText() and
 * numberByPattern() build on numberToText(). Dates are written by the recursive format() and read
 * by a Scanner that scanDate() and scanTime() move along in turn. Text that cannot be read in full
 * ends in a ConversionError.
 */
#include "platform/FormatSettings.h"

#include "platform/ConversionError.h"
#include "platform/DataColumn.h" // NumberPattern
#include "platform/NumericLocale.h"

#include <QCoreApplication>
#include <QDate>
#include <QThread>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace platform {

// Runs in every QCoreApplication's constructor, after it has set the locale from the environment.
// Registered beside the numbers' text forms, which every program links, so a static link keeps it.
Q_COREAPP_STARTUP_FUNCTION(keepCNumericLocale)

namespace {

// A separator's UTF-8 bytes without a heap allocation (BMP characters only, as QChar is).
std::string_view utf8Of(QChar c, char (&bytes)[4])
{
    // The returned view points into the caller's array, so that array must outlive it. U+00A0, for
    // example, becomes the two bytes C2 A0.
    const char16_t u = c.unicode();
    if (u < 0x80) {
        bytes[0] = char(u);
        return { bytes, 1 };
    }
    if (u < 0x800) {
        bytes[0] = char(0xC0 | (u >> 6));
        bytes[1] = char(0x80 | (u & 0x3F));
        return { bytes, 2 };
    }
    bytes[0] = char(0xE0 | (u >> 12));
    bytes[1] = char(0x80 | ((u >> 6) & 0x3F));
    bytes[2] = char(0x80 | (u & 0x3F));
    return { bytes, 3 };
}

std::unique_ptr<FormatSettings>& currentSettings()
{
    // Built on first use, so the system locale is read once, at that moment. A later change of the
    // system's settings shows up only through replace().
    static std::unique_ptr<FormatSettings> settings
        = std::make_unique<FormatSettings>(FormatSettings::fromLocale(QLocale::system()));
    return settings;
}

} // namespace

const FormatSettings& FormatSettings::current()
{
    // replace() assigns into this same object, so a reference kept by a caller stays valid and
    // sees the new values.
    return *currentSettings();
}

void FormatSettings::replace(const FormatSettings& settings)
{
    // Before the application object exists any thread passes the check; afterwards only the
    // application's own thread does. Q_ASSERT checks this in debug builds only.
    Q_ASSERT(
        !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    *currentSettings() = settings;
}

QString FormatSettings::floatToText(long double value, int precision) const
{
    // fromStdString() decodes UTF-8, which matters when the decimal separator is not ASCII.
    return QString::fromStdString(floatToUtf8(value, precision));
}

std::string FormatSettings::floatToUtf8(long double value, int precision) const
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Negative zero compares equal to zero as well, so it loses its sign here. The code below can
    // count on a first digit other than 0.
    if (value == 0)
        return "0";
    // With at most 18 digits the number fits digits[24], and its scientific form with sign, point
    // and exponent fits the buffer, which is why the result of to_chars is used without an error
    // check.
    precision = std::clamp(precision, 1, 18);
    char buffer[64];
    // Values that came from a double take the much faster double path, with the same digits.
    const double asDouble = double(value);
    const char* end = (precision <= 17 && (long double)asDouble == value)
        ? std::to_chars(
            buffer, buffer + sizeof buffer, asDouble, std::chars_format::scientific, precision - 1)
              .ptr
        : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision - 1)
              .ptr;
    // "-d.ddde+XX": the sign, the digits and the exponent of the first digit.
    const std::string_view sci(buffer, size_t(end - buffer));
    const size_t ePos = sci.find('e');
    const bool negative = sci.front() == '-';
    char digits[24];
    size_t count = 0;
    // Collects the bare digits without sign and point: "-1.250e+01" gives "1250", with the
    // position of the point kept in the exponent.
    for (size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits[count++] = sci[i];
    }
    int exponent = 0;
    // from_chars does not accept a leading "+", so it is skipped; a "-" is left in place for it to
    // read.
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    // Trailing zeros carry no value, so "1250" becomes "125". At least one digit stays.
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const std::string_view significant(digits, count);

    char separatorBytes[4];
    const std::string_view separator = utf8Of(decimalSeparator, separatorBytes);
    std::string text;
    text.reserve(32);
    if (negative)
        text += '-';
    // Scientific form is for numbers with more whole digits than the precision, or below 0.00001.
    // At precision 15, 1e15 needs 16 whole digits and gives "1E15"; 0.00001 has exponent -5 and is
    // still written out, while 0.000001 gives "1E-6".
    if (exponent + 1 > precision || exponent < -5) {
        text += significant.front();
        if (count > 1) {
            text += separator;
            text += significant.substr(1);
        }
        text += 'E';
        text += std::to_string(exponent);
    } else if (exponent >= 0) {
        const size_t whole = size_t(exponent) + 1;
        // The stripped zeros come back where they are whole digits: 1500 has the digits "15" and
        // whole = 4, so two zeros are added. 12.5 has "125" and whole = 2, so it is split after
        // "12".
        if (count <= whole) {
            text += significant;
            text.append(whole - count, '0');
        } else {
            text += significant.substr(0, whole);
            text += separator;
            text += significant.substr(whole);
        }
    } else {
        text += '0';
        text += separator;
        // For 0.00012 the exponent is -4, which puts three zeros between the separator and "12".
        text.append(size_t(-exponent - 1), '0');
        text += significant;
    }
    return text;
}

long double FormatSettings::textToFloat(QStringView text) const
{
    const QByteArray utf8 = text.toUtf8();
    return utf8ToFloat(std::string_view(utf8.constData(), size_t(utf8.size())));
}

long double FormatSettings::utf8ToFloat(std::string_view text) const
{
    // Quotes the text as the caller passed it, before blanks are trimmed. It only builds the
    // error; the callers throw it.
    const auto fail = [&]() -> ConversionError {
        return ConversionError("'" + std::string(text) + "' is not a valid floating point value");
    };
    // The decimal separator may be any character; compare it as its UTF-8 bytes.
    char separatorBytes[4];
    const std::string_view separator = utf8Of(decimalSeparator, separatorBytes);
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    const std::string_view t = text.substr(begin, end - begin);
    // The number is rebuilt in the fixed form from_chars reads, with "." as the point. With a
    // decimal comma, " +1,5E+3 " becomes "1.5e3". Thousand separators are not skipped.
    std::string ascii;
    ascii.reserve(t.size());
    const auto put = [&](char c) { ascii += c; };
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        // A leading "+" is dropped because from_chars would reject it.
        if (t[i] == '-')
            put('-');
        ++i;
    }
    int mantissaDigits = 0;
    bool separatorSeen = false;
    while (i < t.size()) {
        if (t[i] >= '0' && t[i] <= '9') {
            put(t[i++]);
            ++mantissaDigits;
        } else if (!separatorSeen && !separator.empty() && t.substr(i, separator.size()) == separator) {
            // Only the first separator is taken. A second one ends the mantissa and then fails the
            // check for leftover text.
            put('.');
            separatorSeen = true;
            i += separator.size();
        } else {
            break;
        }
    }
    // Rejects empty text, a lone sign and a lone separator, while digits on just one side of the
    // separator are enough.
    if (mantissaDigits == 0)
        throw fail();
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        put('e');
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            if (t[i] == '-')
                put('-');
            ++i;
        }
        int exponentDigits = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++exponentDigits)
            put(t[i]);
        // An "E" must be followed by at least one digit, so "2E" and "2E-" are errors.
        if (exponentDigits == 0)
            throw fail();
    }
    // Whatever the steps above did not consume, such as a unit or a blank inside the number, makes
    // the whole text invalid.
    if (i != t.size())
        throw fail();
    // Amounts live as doubles everywhere else (tables, datasets), so the nearest double is read;
    // only what a double cannot hold takes the slower extended reader.
    const char* const last = ascii.data() + ascii.size();
    // A value read this way converts back to double without loss, so floatToUtf8() can take its
    // fast path for it.
    double nearest = 0;
    auto result = std::from_chars(ascii.data(), last, nearest);
    long double value = nearest;
    // On this error from_chars leaves its target unchanged, so the text is read again from the
    // start. "1e400" succeeds here only where long double has a wider range than double; otherwise
    // the error stays and is thrown below.
    if (result.ec == std::errc::result_out_of_range)
        result = std::from_chars(ascii.data(), last, value);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
        throw fail();
    return value;
}

// Settings of a locale.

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
            // format() accepts both quote characters; the text between them is copied unchanged,
            // so letters and separators inside are not translated.
            out += QLatin1Char('"') + qtPattern.mid(i + 1, stop - i - 1) + QLatin1Char('"');
            // The loop's own ++i then steps over the closing quote.
            i = stop;
        } else if (c == QLatin1Char('M')) {
            out += QLatin1Char('m');
        } else if (c == QLatin1Char('m')) {
            // "m" means the month in these patterns, or minutes right after an hour. "n" is
            // minutes wherever it stands.
            out += QLatin1Char('n');
        } else if (c == QLatin1Char('H')) {
            out += QLatin1Char('h');
        } else if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
            // Qt writes the marker as "AP" or "A" in either case; both become one AMPM, for which
            // format() inserts the AM or PM text of the settings.
            if (i + 1 < qtPattern.size() && qtPattern[i + 1].toLower() == QLatin1Char('p'))
                ++i;
            out += u"AMPM"_s;
        } else if (c == QLatin1Char('t')) {
            continue; // no zones in the platform's patterns
        } else if (c == dateSep) {
            // The date separator is tested first. If a locale uses the same character for both,
            // time patterns get "/" too, and format() still writes that same character.
            // "dd.MM.yyyy" with "." becomes "dd/mm/yyyy".
            out += QLatin1Char('/');
        } else if (c == timeSep) {
            out += QLatin1Char(':');
        } else {
            out += c;
        }
    }
    // Removes the blank left behind by a dropped zone: "HH:mm:ss t" ends up as "hh:nn:ss".
    return out.trimmed();
}

QChar firstSeparator(const QString& pattern, QChar fallback)
{
    // Letters, quotes and blanks are passed over, so "d. MMM" yields "." and a pattern of letters
    // and blanks alone yields the fallback.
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
    // QLocale is asked to format a sample amount, and the placement of the symbol is read off the
    // result.
    const bool prefix = locale.toCurrencyString(1.0).startsWith(s.currencyString);
    const bool spaced = locale.toCurrencyString(1.0).contains(QLatin1Char(' '))
        || locale.toCurrencyString(1.0).contains(QChar(0xA0));
    // An index into the positive forms of moneyToText(): adding 1 puts the symbol behind the
    // number and adding 2 puts a blank between them, so a spaced suffix is 3, "# C".
    s.currencyFormat = quint8((prefix ? 0 : 1) + (spaced ? 2 : 0));
    // An index into the negative forms there: 9 is "-C #", 1 is "-C#", 8 is "-# C" and 5 is "-#C".
    // The minus comes first in all four.
    s.negCurrFormat = prefix ? (spaced ? 9 : 1) : (spaced ? 8 : 5);
    s.currencyDecimals = 2;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    // Both separators must be known before the patterns are translated, since platformPattern()
    // replaces them by "/" and ":".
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
        // Qt numbers Monday as 1 and Sunday as 7. The resulting order must match the dayOfWeek() %
        // 7 index in format().
        const int qtDay = d == 0 ? 7 : d; // the platform counts from Sunday
        s.shortDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.longDayNames[size_t(d)] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    // The field holds a single character, so only the first one of the locale's text is kept.
    s.decimalSeparator = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().front();
    s.thousandSeparator
        = locale.groupSeparator().isEmpty() ? QLatin1Char(',') : locale.groupSeparator().front();
    // The list separator must differ from a decimal comma, or a list of numbers could not be split
    // again.
    s.listSeparator = s.decimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    // Used by scanDate() to choose the century of a year typed with one or two digits.
    s.twoDigitYearCenturyWindow = 50;
    s.normalizedLocaleName = locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
    return s;
}

namespace {

// A rounded value that still has a digit other than 0 (no "-0,00").
bool nonZero(const QString& digits)
{
    return std::any_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
}

} // namespace

NumberPattern splitNumberPattern(const QString& pattern)
{
    // The core is the first unbroken run of these characters and everything after it is suffix,
    // even if it holds more of them: "#,##0.00 p.a." has the suffix " p.a.". A point or comma in
    // the leading text already starts the core. Without such characters the whole pattern is the
    // prefix.
    const auto isCore = [](QChar c) { return c == u'#' || c == u'0' || c == u',' || c == u'.'; };
    qsizetype begin = 0;
    while (begin < pattern.size() && !isCore(pattern[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < pattern.size() && isCore(pattern[end]))
        ++end;
    return { pattern.left(begin), pattern.mid(begin, end - begin), pattern.mid(end) };
}

QString FormatSettings::numberToText(double value, int decimals, bool grouped) const
{
    decimals = std::clamp(decimals, 0, 18);
    // Infinity and NaN have no digits to group or split, so they are returned as Qt writes them.
    if (!std::isfinite(value))
        return QString::number(value);
    // The sign is left out here and decided after rounding: -0.001 with two decimals gives the
    // digits "0.00" and therefore no minus.
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    const bool negative = value < 0 && nonZero(digits);
    // Cuts off the decimals and the point: "1234.50" has 7 characters, and 7 - 2 - 1 leaves
    // "1234".
    QString whole = decimals > 0 ? digits.left(digits.size() - decimals - 1) : digits;
    const QString fraction = decimals > 0 ? digits.right(decimals) : QString();
    if (grouped && !thousandSeparator.isNull()) {
        // Goes from right to left so that an insertion does not shift the places still to come:
        // "1234567" is split at 4 and then at 1. Stopping at 0 avoids a separator in front of the
        // first digit.
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, thousandSeparator);
    }
    QString out = negative ? u"-"_s + whole : whole;
    if (decimals > 0)
        out += decimalSeparator + fraction;
    return out;
}

QString FormatSettings::moneyToText(double value, int decimals) const
{
    // The platform's placements: C the currency string, # the number.
    static constexpr const char* positive[] = { "C#", "#C", "C #", "# C" };
    static constexpr const char* negative[] = { "(C#)", "-C#", "C-#", "C#-", "(#C)", "-#C", "#-C", "#C-",
        "-# C", "-C #", "# C-", "C #-", "C -#", "#- C", "(C #)", "(# C)" };
    // A negative count of decimals selects the one from the settings. The number is formatted
    // without its sign because the chosen form supplies the minus or the brackets.
    const QString number = numberToText(std::fabs(value), decimals < 0 ? currencyDecimals : decimals);
    const bool minus = value < 0 && nonZero(number);
    // The indexes are limited to the last entry, so a setting out of range still picks a valid
    // form. With form 8, -12.5 in a locale with a decimal comma gives "-12,50" followed by a blank
    // and the currency string.
    const char* const form
        = minus ? negative[std::min<int>(negCurrFormat, 15)] : positive[std::min<int>(currencyFormat, 3)];
    QString out;
    for (const char* c = form; *c; ++c)
        out += *c == 'C' ? currencyString : *c == '#' ? number : QString(QLatin1Char(*c));
    return out;
}

QString FormatSettings::numberByPattern(double value, const QString& pattern) const
{
    const NumberPattern parts = splitNumberPattern(pattern);
    // A view into parts.core, so parts has to stay alive while it is used.
    const QStringView core = parts.core;
    const qsizetype point = core.indexOf(u'.');
    int minDec = 0, maxDec = 0;
    if (point >= 0) {
        for (QChar c : core.mid(point + 1)) {
            // "0" is a decimal that is always shown and "#" one shown only when needed: "0.0#"
            // gives minDec = 1 and maxDec = 2.
            minDec += c == u'0' ? 1 : 0;
            maxDec += c == u'0' || c == u'#' ? 1 : 0;
        }
    }
    // A comma anywhere in the core turns grouping on; its position does not matter.
    const bool grouped = core.contains(u',');
    QString text = numberToText(value, maxDec, grouped);
    if (maxDec > minDec) {
        // Only the optional decimals may go: for "0.0#", 5 is first written with two decimals,
        // loses one zero and keeps the other. The limit also keeps zeros of the whole part from
        // being cut.
        qsizetype strip = 0;
        while (strip < maxDec - minDec && text.endsWith(u'0') && text.size() > 1) {
            text.chop(1);
            ++strip;
        }
        // If all decimals were stripped, the separator would be left dangling: "0.##" turns 5 into
        // "5" and not "5,".
        if (text.endsWith(decimalSeparator))
            text.chop(1);
    }
    // Zeros before the point are the whole part's least digits ("00000000" pads to eight).
    const qsizetype minInt = (point >= 0 ? core.left(point) : core).count(u'0');
    if (!grouped) {
        const bool negative = text.startsWith(u'-');
        // Gives -1 if the separator was just removed; the whole text then counts as the whole
        // part.
        const qsizetype decimalAt = maxDec > 0 ? text.indexOf(decimalSeparator) : -1;
        const qsizetype digits = (decimalAt >= 0 ? decimalAt : text.size()) - (negative ? 1 : 0);
        // The minus is not counted and stays in front: -42 with the pattern "0000" becomes
        // "-0042".
        if (digits < minInt)
            text.insert(negative ? 1 : 0, QString(minInt - digits, u'0'));
    }
    return parts.prefix + text + parts.suffix;
}

// Date-time to text by the platform's patterns.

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
    // Looked up for the whole pattern before the loop, because "h" is normally reached before the
    // marker that decides how it is shown.
    const bool twelveHour = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
        || pattern.contains(QLatin1String("a/p"), Qt::CaseInsensitive)
        || pattern.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    bool afterHour = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        const char16_t lower = c.toLower().unicode();
        // Only a run of "y" is taken whole; no other letter reads more than six, so counting
        // further would make long runs quadratic.
        const qsizetype longest = lower == u'y' ? pattern.size() - i : 6;
        qsizetype run = 1;
        while (run < longest && i + run < pattern.size() && pattern[i + run].toLower() == c.toLower())
            ++run;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // Without a closing quote the remaining pattern is literal text, and the loop ends
            // after it.
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (lower == u'a') {
            const bool pm = p.hour >= 12;
            // "AM/PM" and "a/p" answer in the case they are written in.
            if (startsWithNoCase(pattern, i, QLatin1String("am/pm"))) {
                // In "AM/PM" the second half starts three characters in; in the shorter "A/P"
                // below it is two.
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
        const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        switch (lower) {
        case u'y':
            // Up to two letters give the last two digits, so 2005 is "05"; longer runs give at
            // least four.
            out += run <= 2 ? padded(p.year % 100, 2) : padded(p.year, 4);
            break;
        case u'm':
            // The flag set by "h" makes a short "m" mean minutes. A long run still gives the
            // month's name.
            if (afterHour && run <= 2) {
                out += padded(p.minute, run);
            } else if (run <= 2) {
                out += padded(p.month, run);
            } else {
                out += (run == 3 ? fs.shortMonthNames : fs.longMonthNames)[size_t(p.month - 1)];
                run = std::min<qsizetype>(run, 4);
            }
            break;
        case u'd': {
            // Qt's Sunday is 7, and 7 % 7 = 0 is the index fromLocale() stores it under.
            const size_t weekday = size_t(value.date().dayOfWeek() % 7); // Sunday first
            if (run <= 2)
                out += padded(p.day, int(run));
            else if (run == 3)
                out += fs.shortDayNames[weekday];
            else if (run == 4)
                out += fs.longDayNames[weekday];
            else if (depth < 2)
                format(out, run == 5 ? fs.shortDateFormat : fs.longDateFormat, value, fs, depth + 1);
            // Done even when the depth limit suppressed the nested text, so the letters are
            // consumed either way and the loop moves on.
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
            out += padded(p.msec, run >= 3 ? 3 : 1);
            run = std::min<qsizetype>(run, 3);
            break;
        case u't':
            if (depth < 2)
                format(out, run == 1 ? fs.shortTimeFormat : fs.longTimeFormat, value, fs, depth + 1);
            run = std::min<qsizetype>(run, 2);
            break;
        case u'c':
            // From the outermost pattern at depth 0, two levels of nesting are expanded; at depth
            // 2 a further reference writes nothing.
            if (depth < 2) {
                format(out, fs.shortDateFormat, value, fs, depth + 1);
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
        // Separators and blanks leave the flag alone, so "h:m" and "h m" both read "m" as minutes,
        // while in "h:n m" the "n" clears it and "m" is the month.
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
    // The settings themselves supply the nested patterns, so "c" follows this object and not the
    // shared one.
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

// Text to date-time in the order of the short date format.

namespace {

// Reads numbers and separators, skipping blanks, as the platform's date and time scanners do.
class Scanner {
public:
    // Keeps only a view, so the text must outlive the scanner.
    explicit Scanner(QStringView text)
        : m_text(text)
    {
    }

    void blanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(' '))
            ++m_pos;
    }
    bool atEnd()
    {
        // Skips trailing blanks first, so they do not count as leftover text. It moves the
        // position and therefore cannot be const.
        blanks();
        return m_pos == m_text.size();
    }
    // Reads at most maxDigits ASCII digits and leaves further ones in place, where the caller's
    // next step fails on them. The callers ask for four at most, which also rules out an overflow.
    // The count tells "14" from "0014", which have the same value.
    std::optional<int> number(int maxDigits, int* digits = nullptr)
    {
        blanks();
        int value = 0;
        int count = 0;
        while (m_pos < m_text.size() && count < maxDigits && m_text[m_pos].isDigit()
            && m_text[m_pos].unicode() < 128) {
            value = value * 10 + (m_text[m_pos].unicode() - '0');
            ++m_pos;
            ++count;
        }
        if (digits)
            *digits = count;
        return count ? std::optional<int>(value) : std::nullopt;
    }
    bool separator(QChar c)
    {
        blanks();
        // A separator that is not there is no error; the caller decides whether the field may end
        // here.
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool word(const QString& w)
    {
        blanks();
        // An empty word would match anywhere, so a locale without AM/PM texts must not get a hit
        // here. Only the start is compared; letters right after the word remain unread.
        if (!w.isEmpty() && m_text.mid(m_pos).startsWith(w, Qt::CaseInsensitive)) {
            m_pos += w.size();
            return true;
        }
        return false;
    }

private:
    QStringView m_text;
    // Only moves forward and never passes the end of the text.
    qsizetype m_pos = 0;
};

enum class Order { DMY, MDY, YMD };

Order dateOrder(const QString& shortDateFormat)
{
    // The first of the three letters decides. After "y" the month is taken to come before the day,
    // whatever the pattern says.
    for (const QChar c : shortDateFormat) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('d'))
            return Order::DMY;
        if (l == QLatin1Char('m'))
            return Order::MDY;
        if (l == QLatin1Char('y'))
            return Order::YMD;
    }
    return Order::DMY;
}

std::optional<QDate> scanDate(Scanner& s, const FormatSettings& fs)
{
    int yearDigits = 0;
    int n[3] = {};
    int digits[3] = {};
    int count = 0;
    for (; count < 3; ++count) {
        // A missing separator ends the date without an error, so "1.2 10:30" leaves "10:30" for
        // scanTime().
        if (count > 0 && !s.separator(fs.dateSeparator))
            break;
        const auto v = s.number(4, &digits[count]);
        if (!v && count == 2)
            break; // "1.2." ends with its separator
        if (!v)
            return std::nullopt;
        n[count] = *v;
    }
    if (count == 3)
        s.separator(fs.dateSeparator); // "31.12.2014." too
    // A single number is not a date; day and month are the least that is accepted.
    if (count < 2)
        return std::nullopt;
    const int currentYear = QDate::currentDate().year();
    int day = 0, month = 0, year = currentYear;
    const Order order = dateOrder(fs.shortDateFormat);
    if (count == 2) {
        // Without a year the order of day and month still follows the format.
        const bool monthFirst = order != Order::DMY;
        month = monthFirst ? n[0] : n[1];
        day = monthFirst ? n[1] : n[0];
    } else {
        const int yearAt = order == Order::YMD ? 0 : 2;
        const int monthAt = order == Order::DMY ? 1 : order == Order::MDY ? 0 : 1;
        // The three positions are 0, 1 and 2 and add up to 3, so the day has the one that is left:
        // for MDY 3 - 2 - 0 = 1.
        const int dayAt = 3 - yearAt - monthAt;
        year = n[yearAt];
        month = n[monthAt];
        day = n[dayAt];
        yearDigits = digits[yearAt];
    }
    // Judged by the digits typed and not by the value, so "0014" stays the year 14.
    if (count == 3 && yearDigits <= 2) {
        // Puts the year into the hundred years from windowStart on. With the current year 2025 and
        // a window of 50 the start is 1975: 75 becomes 1975, while 74 first becomes 1974, lies
        // before the start and moves to 2074. A window of 0 keeps the current century.
        const int windowStart = currentYear - fs.twoDigitYearCenturyWindow;
        year += windowStart / 100 * 100;
        if (fs.twoDigitYearCenturyWindow > 0 && year < windowStart)
            year += 100;
    }
    // Also catches days the month does not have, such as 31 February, or 29 February when the year
    // filled in is no leap year.
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1 || year > 9999)
        return std::nullopt;
    return date;
}

std::optional<QTime> scanTime(Scanner& s, const FormatSettings& fs)
{
    const auto hour = s.number(2);
    if (!hour)
        return std::nullopt;
    // Parts that are not typed stay 0, so an hour alone is a complete time. After a separator,
    // though, a number must follow.
    int minute = 0, second = 0, msec = 0;
    if (s.separator(fs.timeSeparator)) {
        const auto m = s.number(2);
        if (!m)
            return std::nullopt;
        minute = *m;
        if (s.separator(fs.timeSeparator)) {
            const auto sec = s.number(2);
            if (!sec)
                return std::nullopt;
            second = *sec;
            if (s.separator(fs.decimalSeparator)) {
                const auto ms = s.number(3);
                if (!ms)
                    return std::nullopt;
                msec = *ms;
            }
        }
    }
    int h = *hour;
    // The settings' own texts are tried first, then the plain English ones, so "PM" is understood
    // in any locale.
    if (s.word(fs.timePMString) || s.word(u"PM"_s)) {
        // With a marker the hour must be 1 to 12; "13 PM" and "0 AM" are rejected.
        if (h == 0 || h > 12)
            return std::nullopt;
        // 12 PM stays 12 and 1 PM becomes 13; in the other branch 12 AM becomes 0.
        h = h % 12 + 12;
    } else if (s.word(fs.timeAMString) || s.word(u"AM"_s)) {
        if (h == 0 || h > 12)
            return std::nullopt;
        h = h % 12;
    }
    // Limits the hour to 23 and minutes and seconds to 59, so "24:00" is rejected.
    if (!QTime::isValid(h, minute, second, msec))
        return std::nullopt;
    return QTime(h, minute, second, msec);
}

ConversionError invalid(QStringView text, const char* what)
{
    // Only builds the error; the throw stays with the callers. The typed text is quoted as UTF-8.
    return ConversionError("'" + text.toString().toStdString() + "' is not a valid " + what);
}

} // namespace

DateTime FormatSettings::textToDate(QStringView text) const
{
    Scanner s(text);
    const auto date = scanDate(s, *this);
    // The whole text must be used up, so a date followed by a time is an error here.
    if (!date || !s.atEnd())
        throw invalid(text, "date");
    return DateTime::fromDate(*date);
}

DateTime FormatSettings::textToTime(QStringView text) const
{
    Scanner s(text);
    const auto time = scanTime(s, *this);
    if (!time || !s.atEnd())
        throw invalid(text, "time");
    // A time alone is placed on 30 December 1899; formatting the result with "c" would show that
    // date.
    return DateTime::fromDate(QDate(1899, 12, 30), *time);
}

DateTime FormatSettings::textToDateTime(QStringView text) const
{
    Scanner s(text);
    const auto date = scanDate(s, *this);
    if (!date)
        throw invalid(text, "date and time");
    // The time is optional, and a date alone means midnight.
    if (s.atEnd())
        return DateTime::fromDate(*date);
    // Continues with the same scanner, right behind the date.
    const auto time = scanTime(s, *this);
    if (!time || !s.atEnd())
        throw invalid(text, "date and time");
    return DateTime::fromDate(*date, *time);
}

} // namespace platform
