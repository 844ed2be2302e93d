/*
 * Converts dates, amounts, flags, identifiers and server messages between their values and their
 * text forms. Dates use seven plain integer lines and do not depend on locale, while amounts
 * follow the current format settings. The QString date functions wrap the UTF-8 ones, so both
 * forms share one writer and one parser. Malformed date text ends in a ConversionError that names
 * the bad part.
 */
#include "server/u_globalFunctions.h"

#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"

#include <QUuid>
#include <algorithm>
#include <charconv>

using namespace Qt::StringLiterals;

using platform::ConversionError;

bool isInteger(const QString& text)
{
    bool ok = false;
    // The number itself is discarded. Text beyond the int range fails as letters do: 2147483647
    // passes, 2147483648 does not.
    text.toInt(&ok, 10);
    return ok;
}

QString dateTimeToLines(const platform::DateTime& value)
{
    // The text holds only digits, a possible minus sign and line ends, so Latin-1 decoding loses
    // nothing.
    return QString::fromLatin1(dateTimeToLinesUtf8(value));
}

std::string dateTimeToLinesUtf8(const platform::DateTime& value)
{
    const auto p = value.parts();
    std::string text;
    text.reserve(32);
    // A 32-bit int needs at most 11 characters (-2147483648), so to_chars cannot run out of room
    // and its error code needs no check.
    char digits[16];
    for (const int n : { p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec }) {
        text.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
        text += "\r\n";
    }
    return text;
}

namespace {

// One line as the platform's integer reader takes it: optional blanks and sign, decimal digits.
int lineNumber(std::string_view line, const char* what)
{
    std::string_view digits = line;
    while (!digits.empty() && digits.front() == ' ')
        digits.remove_prefix(1);
    // from_chars takes a minus sign but no plus, so the plus is removed first.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole line must be consumed: "12x" stops at the x and throws, as do a trailing blank and
    // a number too large for int.
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        throw ConversionError("'" + std::string(line) + "' is not a valid integer value (" + what + ")");
    return value;
}

} // namespace

platform::DateTime linesToDateTime(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return linesToDateTime(std::string_view(utf8.constData(), size_t(utf8.size())));
}

platform::DateTime linesToDateTime(std::string_view text)
{
    // A line ends at CR, LF or CR LF; a last line end adds no empty line.
    std::string_view lines[7];
    size_t count = 0;
    size_t pos = 0;
    while (count < 7 && pos < text.size()) {
        // Without a further line end find_first_of gives npos, which min turns into the text
        // length, so the last line may be unterminated.
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        lines[count++] = text.substr(pos, end - pos);
        pos = end;
        // In "2024\r\n3" pos goes from 4 to 5 past the CR and to 6 past the LF. A lone CR or LF
        // moves it by one.
        if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    // Empty text always throws here, reported as a bad year instead of a line count.
    if (count == 0)
        lineNumber({}, "year");
    static const char* const names[7] = { "year", "month", "day", "hour", "minute", "second", "millisecond" };
    int n[7] = {};
    for (size_t i = 0; i < 7; ++i) {
        // Checked inside the loop, so a bad early line is reported before a missing later one.
        if (i >= count)
            throw ConversionError("the date text has " + std::to_string(count) + " lines, seven expected");
        n[i] = lineNumber(lines[i], names[i]);
    }
    // The date is tried alone first, so that a failure of the full call below can be reported as a
    // time error.
    if (!platform::DateTime::fromParts(n[0], n[1], n[2]))
        throw ConversionError("invalid argument to date encode: " + std::to_string(n[0]) + "-"
            + std::to_string(n[1]) + "-" + std::to_string(n[2]));
    const auto value = platform::DateTime::fromParts(n[0], n[1], n[2], n[3], n[4], n[5], n[6]);
    if (!value)
        throw ConversionError("invalid argument to time encode: " + std::to_string(n[3]) + ":"
            + std::to_string(n[4]) + ":" + std::to_string(n[5]) + "." + std::to_string(n[6]));
    return *value;
}

QString amountToText(Extended value)
{
    return platform::FormatSettings::current().floatToText(value, 15);
}

Extended textToAmount(const QString& text)
{
    return platform::FormatSettings::current().textToFloat(text);
}

std::string amountToTextUtf8(Extended value)
{
    return platform::FormatSettings::current().floatToUtf8(value, 15);
}

Extended textToAmount(std::string_view text)
{
    return platform::FormatSettings::current().utf8ToFloat(text);
}

QString stripErrorPrefix(const QString& message)
{
    const qsizetype colon = message.indexOf(QLatin1Char(':'));
    // Only the first colon splits: "E: a: b" gives " a: b".
    return colon < 0 ? message : message.mid(colon + 1);
}

QString shownServerError(const QString& message)
{
    QString text = stripErrorPrefix(message);
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks).isSpace())
        ++blanks;
    text.remove(0, blanks);
    // "E: " leaves nothing after the blanks are cut, and an empty string has no first character to
    // change.
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QString newGuidString()
{
    const QUuid id = QUuid::createUuid();
    // QUuid writes its hex digits in lower case, hence toUpper; a null id becomes an empty string.
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

QString trimOrDefault(const QString& text, const QString& defaultText)
{
    // Blanks and control characters are everything up to the space character.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    // Stopping at begin keeps an all-blank text from being scanned past its start; both ends then
    // meet and the default is returned.
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return begin == end ? defaultText : text.mid(begin, end - begin);
}

QString boolToAN(bool value)
{
    return value ? u"A"_s : u"N"_s;
}
