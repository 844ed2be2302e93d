/*
 * Parses JSON numbers in full and steps over values nobody keeps. number() reads the sign and
 * whole digits, then hands over to real() when a fraction or exponent follows, with p still on
 * that character. skipValue() recurses through containers using the same string and number
 * readers, so what it passes over must still be well formed. Both refuse by throwing NotPlain.
 */
#include "platform/FastTableValues.h"

#include "platform/JsonDepth.h"

#include <charconv>
#include <limits>

namespace wire::tablescan {

ValueScan::Number ValueScan::number()
{
    const char* start = p;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (p == m_end || !isDigit(*p))
        throw NotPlain {};
    const char* digits = p;
    std::uint64_t v = 0;
    size_t count = 1;
    if (*p == '0')
        ++p; // a leading zero stands alone: what follows it is no part of the number
    else
        v = digitRun(count);
    if (p < m_end && (*p == '.' || *p == 'e' || *p == 'E'))
        return real(start, negative, v, count);

    Number n;
    // digitRun's value wraps unnoticed beyond 19 digits, so long numbers are summed again with
    // overflow checks: 18446744073709551615 has 20 digits and fits, one more does not.
    if (count >= 19) {
        if (count > 20)
            throw NotPlain {};
        v = 0;
        for (const char* d = digits; d < p; ++d) {
            if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, unsigned(*d - '0'), &v))
                throw NotPlain {};
        }
    }
    constexpr std::uint64_t signedMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (!negative && v > signedMax) {
        n.kind = Number::Unsigned;
        n.unsignedWhole = v;
    } else if (negative && v > signedMax + 1) {
        throw NotPlain {};
    } else {
        // Negating as unsigned lets 9223372036854775808 become the lowest signed value without
        // signed overflow.
        n.whole = negative ? std::int64_t(0 - v) : std::int64_t(v);
    }
    return n;
}

// digits, read (worth `whole` when there are at most 19), p after it.
ValueScan::Number ValueScan::real(const char* start, bool negative, std::uint64_t whole, size_t wholeDigits)
{
    std::uint64_t fraction = 0;
    size_t fractionDigits = 0;
    if (*p == '.') {
        ++p;
        fraction = digitRun(fractionDigits);
        if (fractionDigits == 0)
            throw NotPlain {};
    }
    int exponent = 0;
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < m_end && (*p == '+' || *p == '-'))
            negativeExponent = *p++ == '-';
        const char* from = p;
        while (p < m_end && isDigit(*p)) {
            // The cap keeps a long exponent from overflowing the int. It alters no result, since a
            // scale that large leaves nonzero values to from_chars, which reads the text again.
            exponent = std::min(exponent * 10 + (*p - '0'), 100000);
            ++p;
        }
        if (p == from)
            throw NotPlain {};
        if (negativeExponent)
            exponent = -exponent;
    }

    Number n;
    n.kind = Number::Real;
    // A significand a double holds exactly times an exact power of ten is one rounding, the
    // nearest double; anything else goes to the library's exact conversion.
    if (wholeDigits + fractionDigits <= 19) {
        // 12.5e1 gives whole 12, fraction 5 and one fraction digit: significand 125, scale 0. The
        // limit of 19 digits keeps the sum within 64 bits.
        const std::uint64_t significand = whole * powersOfTen[fractionDigits] + fraction;
        const int scale = exponent - int(fractionDigits);
        // Zero is settled here whatever its exponent, keeping the sign of -0.0.
        if (significand == 0) {
            n.real = negative ? -0.0 : 0.0;
            return n;
        }
        if (significand <= (std::uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
            const double v = double(significand);
            n.real = scale < 0 ? v / exactPowersOfTen[-scale] : v * exactPowersOfTen[scale];
            if (negative)
                n.real = -n.real;
            return n;
        }
    }
    // The text from start includes the minus sign, so no negation follows. A number beyond a
    // double's range, such as 1e400, is refused.
    const auto [end, error] = std::from_chars(start, p, n.real);
    if (error != std::errc() || end != p || !std::isfinite(n.real))
        throw NotPlain {};
    return n;
}

void ValueScan::skipValue(int depth)
{
    const char c = peek();
    if (c == '{' || c == '[') {
        // Checked before going deeper, which also bounds the recursion.
        if (depth + 1 > MaxJsonDepth)
            throw NotPlain {};
        ++p;
        const char close = c == '{' ? '}' : ']';
        if (peek() == close) {
            ++p;
            return;
        }
        do {
            if (c == '{') {
                expect('"');
                string();
                expect(':');
            }
            // After a comma a value must come: in [1,] the bracket reaches number(), which throws.
            skipValue(depth + 1);
        } while (more(close));
    } else if (c == '"') {
        ++p;
        string();
    } else if (c == 't' || c == 'f' || c == 'n') {
        bool null = false;
        flagOrNull(null);
    } else {
        number();
    }
}

} // namespace wire::tablescan
