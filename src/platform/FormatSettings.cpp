#include "platform/FormatSettings.h"

#include "platform/ConversionError.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

namespace platform {

namespace {

// A separator's UTF-8 bytes without a heap allocation (BMP characters only, as QChar is).
std::string_view utf8Of(QChar c, char (&bytes)[4])
{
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
    static std::unique_ptr<FormatSettings> settings
        = std::make_unique<FormatSettings>(FormatSettings::fromLocale(QLocale::system()));
    return settings;
}

} // namespace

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
    return QString::fromStdString(floatToUtf8(value, precision));
}

std::string FormatSettings::floatToUtf8(long double value, int precision) const
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";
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
    for (size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits[count++] = sci[i];
    }
    int exponent = 0;
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const std::string_view significant(digits, count);

    char separatorBytes[4];
    const std::string_view separator = utf8Of(decimalSeparator, separatorBytes);
    std::string text;
    text.reserve(32);
    if (negative)
        text += '-';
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
    std::string ascii;
    ascii.reserve(t.size());
    const auto put = [&](char c) { ascii += c; };
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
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
            put('.');
            separatorSeen = true;
            i += separator.size();
        } else {
            break;
        }
    }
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
        if (exponentDigits == 0)
            throw fail();
    }
    if (i != t.size())
        throw fail();
    // Amounts live as doubles everywhere else (tables, datasets), so the nearest double is read;
    // only what a double cannot hold takes the slower extended reader.
    const char* const last = ascii.data() + ascii.size();
    double nearest = 0;
    auto result = std::from_chars(ascii.data(), last, nearest);
    long double value = nearest;
    if (result.ec == std::errc::result_out_of_range)
        result = std::from_chars(ascii.data(), last, value);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
        throw fail();
    return value;
}

} // namespace platform
