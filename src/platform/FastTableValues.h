#pragma once

#include "platform/DateTime.h"
#include "platform/DigitBytes.h"
#include "platform/FastTableScan.h"

#include <QtGlobal>
#include <cmath>
#include <cstdint>

namespace wire::tablescan {

// The quick page reader's values: numbers and dates as their columns take them, and any value
// passed over. A cell's reader is forced inline into its column's loop: the compiler, which
// inlines a function of one file's own once called, weighs these shared ones as any other.
class ValueScan : public JsonScan {
public:
    using JsonScan::JsonScan;

protected:
    // A number as the text writes it: a whole number within 64 bits as such, any other (with a
    // fraction or an exponent) as the nearest double.
    struct Number {
        enum Kind { Signed, Unsigned, Real };
        Kind kind = Signed;
        std::int64_t whole = 0;
        std::uint64_t unsignedWhole = 0;
        double real = 0;
    };

    // Powers of ten a double holds exactly.
    static constexpr double exactPowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
        1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

    static constexpr std::uint64_t powersOfTen[] = { 1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL,
        1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL,
        1000000000000ULL, 10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
        100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL };

    // The number of eight digit values, one a byte, the first in the lowest.
    static std::uint32_t eightDigits(std::uint64_t values)
    {
        values = values * 10 + (values >> 8); // pairs in the even bytes
        const std::uint64_t pairs = 0x000000FF000000FFULL;
        return std::uint32_t((((values & pairs) * (100 + (1000000ULL << 32)))
                                 + (((values >> 16) & pairs) * (1 + (10000ULL << 32))))
            >> 32);
    }

    platform::WholeWireDateReader m_dates;

    // The digits from p on and their value: at most 19 of them, which a 64-bit number holds,
    // are worth anything; more are counted. Eight bytes at a time where the text has them.
    std::uint64_t digitRun(size_t& count)
    {
        const char* from = p;
        std::uint64_t v = 0;
        while (m_end - p >= 8) {
            std::uint64_t x;
            std::memcpy(&x, p, 8);
            const std::uint64_t values = x ^ 0x3030303030303030ULL; // a digit's byte is its value
            const std::uint64_t notDigit = nonDigitBytes(values);
            const int n = notDigit ? __builtin_ctzll(notDigit) >> 3 : 8;
            if (n > 0) {
                v = v * powersOfTen[n] + eightDigits(values << (8 * (8 - n)));
                p += n;
            }
            if (n < 8) {
                count = size_t(p - from);
                return v;
            }
        }
        while (p < m_end && isDigit(*p))
            v = v * 10 + unsigned(*p++ - '0');
        count = size_t(p - from);
        return v;
    }

    // Any number, as the general reader takes it.
    Number number();

    // Any value, checked and passed over; `depth` is that of the container it stands in.
    void skipValue(int depth);

    // A number's value starting with `c` at p: p past its sign, and whether its digits begin
    // with 1 to 9 (the quick forms; a leading zero goes to the general number reader).
    bool signThenLeadingDigit(char c, bool& negative)
    {
        if (c != '-' && !isDigit(c))
            throw NotPlain {};
        negative = c == '-';
        p += negative;
        return p < m_end && *p >= '1' && *p <= '9';
    }

    // An integer column's value: a whole number within 64 bits, or a double that is one.
    [[gnu::always_inline]] qint64 wholeValue(char c)
    {
        // Up to 18 digits and nothing after them: what an id column holds.
        const char* start = p;
        bool negative = false;
        if (signThenLeadingDigit(c, negative)) {
            size_t count = 0;
            const std::uint64_t v = digitRun(count);
            if (count <= 18 && (p == m_end || (*p != '.' && *p != 'e' && *p != 'E')))
                return negative ? -qint64(v) : qint64(v);
        }
        p = start;
        const Number n = number();
        if (n.kind == Number::Unsigned)
            throw NotPlain {};
        if (n.kind == Number::Real) {
            // A whole number written as a double; beyond 64 bits it is no id.
            if (n.real != std::floor(n.real) || !(std::fabs(n.real) < 9.2e18))
                throw NotPlain {};
            return qint64(n.real);
        }
        return n.whole;
    }

    // A money or floating column's value as the nearest double.
    [[gnu::always_inline]] double realValue(char c)
    {
        // Amounts as the servers write them, a few digits and a short fraction: one division.
        const char* start = p;
        bool negative = false;
        if (signThenLeadingDigit(c, negative)) {
            size_t count = 0;
            const std::uint64_t whole = digitRun(count);
            if (count <= 15 && p < m_end && *p == '.') {
                ++p;
                size_t fractionDigits = 0;
                std::uint64_t fraction = 0;
                // Mostly one or two decimals: read as they stand.
                const auto digit = [this](int i) { return unsigned(p[i] - '0'); };
                if (m_end - p >= 3 && digit(0) <= 9 && (digit(1) > 9 || digit(2) > 9)) {
                    fractionDigits = digit(1) > 9 ? 1 : 2;
                    fraction = fractionDigits == 1 ? digit(0) : digit(0) * 10 + digit(1);
                    p += fractionDigits;
                } else {
                    fraction = digitRun(fractionDigits);
                }
                if (fractionDigits > 0 && count + fractionDigits <= 15
                    && (p == m_end || (*p != 'e' && *p != 'E'))) {
                    const double v = double(qint64(whole * powersOfTen[fractionDigits] + fraction))
                        / exactPowersOfTen[fractionDigits];
                    return negative ? -v : v;
                }
            } else if (count <= 15 && (p == m_end || (*p != '.' && *p != 'e' && *p != 'E'))) {
                return negative ? -double(qint64(whole)) : double(qint64(whole));
            }
        }
        p = start;
        const Number n = number();
        return n.kind == Number::Real  ? n.real
            : n.kind == Number::Signed ? double(n.whole)
                                       : double(n.unsignedWhole);
    }

    // A date column's value in milliseconds.
    [[gnu::always_inline]] qint64 dateValue(char c)
    {
        if (c != '"')
            throw NotPlain {};
        ++p;
        // The whole form, which the servers write, read in place; a text of any other length
        // that happens to leave a quote 23 bytes on is no such date and is read as any text.
        if (m_end - p > 23 && p[23] == '"') {
            if (const auto dt = m_dates.read(p)) {
                p += 24;
                return dt->msecs();
            }
        }
        const auto dt = platform::DateTime::fromWireText(stringBytes());
        if (!dt)
            throw NotPlain {};
        return dt->msecs();
    }

private:
    // A number with a fraction or an exponent from `start`; its whole part, `wholeDigits`
    // digits, read (worth `whole` when there are at most 19), p after it.
    Number real(const char* start, bool negative, std::uint64_t whole, size_t wholeDigits);
};

} // namespace wire::tablescan
