/*
 * Turns doubles, Extended amounts and QString text into the forms the wire carries. Doubles are
 * rounded but stay JSON numbers, while an amount travels as text in a one-element array. Text is
 * re-encoded from UTF-16 to UTF-8. Numbers that are not finite throw ConversionError.
 */
#include "server/ValueCodec.h"

#include <charconv>
#include <cmath>

namespace wire {

Json ValueCodec<double>::write(double value, Writer&)
{
    if (!std::isfinite(value))
        throw ConversionError("a number that is not finite cannot be written");
    // The general format keeps 15 significant digits; the number carries no more.
    char buffer[64];
    // Precision 14 means one digit before the point and 14 after it, so 0.1 + 0.2 is written as
    // 0.3.
    const auto end
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    double rounded = value;
    std::from_chars(buffer, end, rounded);
    return Json(rounded);
}

Json ValueCodec<Extended>::write(Extended value, Writer&)
{
    if (!std::isfinite(value))
        throw ConversionError("an amount that is not a finite number cannot be written");
    Json array = Json::array();
    array.push_back(amountToTextUtf8(value));
    return array;
}

std::string toUtf8(const QString& text)
{
    std::string out;
    out.reserve(size_t(text.size()));
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    while (p < end) {
        char32_t c = (p++)->unicode();
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && p < end && p->isLowSurrogate())
            c = 0x10000 + ((c - 0xD800) << 10) + ((p++)->unicode() - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD; // a lone surrogate is no character
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
        }
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace wire
