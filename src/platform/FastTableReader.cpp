#include "platform/FastTableReader.h"

#include "platform/DigitBytes.h"
#include "platform/JsonDepth.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace wire {

using namespace platform;

namespace {

// Thrown inside the reader when the text leaves the plain form; never leaves this file.
struct NotPlain { };

// Descriptors a thread keeps from one page to the next: a few hundred columns.
constexpr size_t KeptDescriptorBytes = 64 * 1024;

// How deep the table's object stands: in "result", in the answer's object.
constexpr int TableDepth = 3;

ColumnCells::Kind kindOf(FieldType t)
{
    if (isIntegerType(t))
        return ColumnCells::Kind::Whole;
    if (isFloatingType(t))
        return ColumnCells::Kind::Real;
    if (t == FieldType::Boolean)
        return ColumnCells::Kind::Boolean;
    if (isDateType(t))
        return ColumnCells::Kind::DateTime;
    if (isBlobType(t))
        return ColumnCells::Kind::Other;
    if (t == FieldType::JsonValue)
        throw NotPlain {}; // kept as JSON text, which only the general reader writes
    return ColumnCells::Kind::Text;
}

bool isDigit(char c)
{
    return unsigned(c - '0') <= 9;
}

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
constexpr double exactPowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
    1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

constexpr std::uint64_t powersOfTen[] = { 1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
    10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
    10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL,
    1000000000000000000ULL, 10000000000000000000ULL };

// The number of eight digit values, one a byte, the first in the lowest.
inline std::uint32_t eightDigits(std::uint64_t values)
{
    values = values * 10 + (values >> 8); // pairs in the even bytes
    const std::uint64_t pairs = 0x000000FF000000FFULL;
    return std::uint32_t((((values & pairs) * (100 + (1000000ULL << 32)))
                             + (((values >> 16) & pairs) * (1 + (10000ULL << 32))))
        >> 32);
}

#ifdef __SSE2__
// The shuffles that keep some of eight 16-bit lanes, in order, packed at the start: one for
// each set of lanes kept, with its count.
struct Compaction {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char count[256];
};

constexpr Compaction makeCompaction()
{
    Compaction t {};
    for (int kept = 0; kept < 256; ++kept) {
        int j = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if (kept & (1 << lane)) {
                t.shuffle[kept][2 * j] = static_cast<unsigned char>(2 * lane);
                t.shuffle[kept][2 * j + 1] = static_cast<unsigned char>(2 * lane + 1);
                ++j;
            }
        }
        t.count[kept] = static_cast<unsigned char>(j);
        for (; j < 8; ++j)
            t.shuffle[kept][2 * j] = t.shuffle[kept][2 * j + 1] = 0x80;
    }
    return t;
}

constexpr Compaction compaction = makeCompaction();

const bool canShuffle = [] {
    __builtin_cpu_init(); // this library's initialisers may run before the processor is read
    return bool(__builtin_cpu_supports("ssse3"));
}();

// Where in sixteen bytes of a text it stops being plain text: a quote, a backslash or a control
// byte.
inline __m128i stringStops(__m128i x)
{
    const __m128i lastControl = _mm_set1_epi8(0x1f);
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
        _mm_cmpeq_epi8(_mm_max_epu8(x, lastControl), lastControl));
}

// Sixteen bytes of a text at p, up to the first quote, backslash or control byte, when they
// are ASCII and whole two-byte characters (every Czech letter): widened to UTF-16 at o, which
// has room for sixteen units. Returns the bytes taken (a two-byte character cut by the block's
// end is left for the next) and sets `units`; returns 0 for anything else, which is read a
// character at a time.
__attribute__((target("ssse3"))) int widenTwoByteBlock(const char* p, char16_t* o, int& units)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned specialMask = unsigned(_mm_movemask_epi8(stringStops(x)));
    int n = specialMask ? __builtin_ctz(specialMask) : 16;
    // Bytes 0x80 to 0xff as 0 to 127: leads 0xc2 to 0xdf, continuations 0x80 to 0xbf.
    const __m128i y = _mm_xor_si128(x, _mm_set1_epi8(char(0x80)));
    const __m128i lead
        = _mm_and_si128(_mm_cmpgt_epi8(y, _mm_set1_epi8(0x41)), _mm_cmplt_epi8(y, _mm_set1_epi8(0x60)));
    const __m128i cont
        = _mm_and_si128(_mm_cmpgt_epi8(y, _mm_set1_epi8(-1)), _mm_cmplt_epi8(y, _mm_set1_epi8(0x40)));
    unsigned leadMask = unsigned(_mm_movemask_epi8(lead));
    unsigned contMask = unsigned(_mm_movemask_epi8(cont));
    if (n == 16 && (leadMask & 0x8000))
        n = 15;
    const unsigned window = (1u << n) - 1;
    leadMask &= window;
    contMask &= window;
    const unsigned high = unsigned(_mm_movemask_epi8(x)) & window;
    // Every byte past ASCII a lead followed by its continuation, or a continuation after it.
    if ((leadMask | contMask) != high || (leadMask << 1) != contMask)
        return 0;

    const __m128i zero = _mm_setzero_si128();
    const __m128i next = _mm_srli_si128(x, 1);
    const __m128i low5 = _mm_set1_epi16(0x1f);
    const __m128i low6 = _mm_set1_epi16(0x3f);
    const auto unitsOf = [&](__m128i bytes, __m128i following, __m128i leads) {
        const __m128i two
            = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(bytes, low5), 6), _mm_and_si128(following, low6));
        return _mm_or_si128(_mm_and_si128(leads, two), _mm_andnot_si128(leads, bytes));
    };
    const __m128i low
        = unitsOf(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(next, zero), _mm_unpacklo_epi8(lead, lead));
    const __m128i highHalf
        = unitsOf(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(next, zero), _mm_unpackhi_epi8(lead, lead));
    // The continuations and whatever lies past the text go.
    const unsigned kept = window & ~contMask;
    const unsigned keptLow = kept & 0xff;
    const unsigned keptHigh = kept >> 8;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
        _mm_shuffle_epi8(low, _mm_load_si128(reinterpret_cast<const __m128i*>(compaction.shuffle[keptLow]))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + compaction.count[keptLow]),
        _mm_shuffle_epi8(
            highHalf, _mm_load_si128(reinterpret_cast<const __m128i*>(compaction.shuffle[keptHigh]))));
    units = compaction.count[keptLow] + compaction.count[keptHigh];
    return n;
}
#endif

// Reads the one JSON form the servers write a page in, {"result":[table]}, in one pass straight
// into the table's columns. Anything it does not take as the general reader would is NotPlain.
class PlainReader {
public:
    explicit PlainReader(std::string_view text)
        : p(text.data())
        , m_end(text.data() + text.size())
    {
    }

    ResultTable answer()
    {
        expect('{');
        if (key() != "result")
            throw NotPlain {};
        expect(':');
        expect('[');
        ResultTable table = tableObject();
        expect(']');
        expect('}');
        skipSpace();
        if (p != m_end)
            throw NotPlain {};
        return table;
    }

private:
    const char* p;
    const char* m_end;
    std::string m_unescaped;
    WholeWireDateReader m_dates;

    void skipSpace()
    {
        while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    char peek()
    {
        // Anything past a space is no white space: the common case, one test.
        if (p != m_end && static_cast<unsigned char>(*p) > 0x20)
            return *p;
        skipSpace();
        if (p == m_end)
            throw NotPlain {};
        return *p;
    }
    void expect(char c)
    {
        if (peek() != c)
            throw NotPlain {};
        ++p;
    }
    // After a value: true when another follows, false at the container's end.
    [[gnu::always_inline]] bool more(char close)
    {
        if (p < m_end && *p == ',') {
            ++p;
            return true;
        }
        return moreAfterSpace(close);
    }
    bool moreAfterSpace(char close)
    {
        const char c = peek();
        ++p;
        if (c == ',')
            return true;
        if (c != close)
            throw NotPlain {};
        return false;
    }
    void literal(std::string_view word)
    {
        if (size_t(m_end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
            throw NotPlain {};
        p += word.size();
    }
    // true, false or null at p: whether it is true, and whether null.
    bool flagOrNull(bool& null)
    {
        null = *p == 'n';
        if (null) {
            literal("null");
            return false;
        }
        if (*p == 't') {
            literal("true");
            return true;
        }
        literal("false");
        return false;
    }

    // From just past an opening quote: the bytes up to the first quote, backslash or control
    // byte, on which p is left.
    std::string_view run()
    {
        const char* s = p;
#ifdef __SSE2__
        while (m_end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (const unsigned mask = unsigned(_mm_movemask_epi8(stringStops(x)))) {
                p += __builtin_ctz(mask);
                return { s, size_t(p - s) };
            }
            p += 16;
        }
#endif
        while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
            ++p;
        if (p == m_end)
            throw NotPlain {};
        return { s, size_t(p - s) };
    }

    unsigned hex4()
    {
        if (m_end - p < 4)
            throw NotPlain {};
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p++;
            const unsigned d = isDigit(c)                ? unsigned(c - '0')
                : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? unsigned((c | 0x20) - 'a' + 10)
                                                         : 16;
            if (d > 15)
                throw NotPlain {};
            v = v * 16 + d;
        }
        return v;
    }

    // A string from just past its opening quote to past its closing one: its bytes, unescaped,
    // not yet checked as UTF-8. Without escapes they are the text's own; with them they are
    // valid only until the next string.
    std::string_view stringBytes()
    {
        std::string_view bytes = run();
        if (*p == '"') {
            ++p;
            return bytes;
        }
        m_unescaped.assign(bytes);
        for (;;) {
            if (*p == '"') {
                ++p;
                return m_unescaped;
            }
            if (*p != '\\' || ++p == m_end)
                throw NotPlain {}; // a control byte, or the text ends
            switch (*p++) {
            case '"':
                m_unescaped += '"';
                break;
            case '\\':
                m_unescaped += '\\';
                break;
            case '/':
                m_unescaped += '/';
                break;
            case 'b':
                m_unescaped += '\b';
                break;
            case 'f':
                m_unescaped += '\f';
                break;
            case 'n':
                m_unescaped += '\n';
                break;
            case 'r':
                m_unescaped += '\r';
                break;
            case 't':
                m_unescaped += '\t';
                break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xdc00 && cp <= 0xdfff)
                    throw NotPlain {}; // a low surrogate alone
                if (cp >= 0xd800 && cp <= 0xdbff) {
                    if (m_end - p < 2 || p[0] != '\\' || p[1] != 'u')
                        throw NotPlain {};
                    p += 2;
                    const unsigned low = hex4();
                    if (low < 0xdc00 || low > 0xdfff)
                        throw NotPlain {};
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                }
                appendUtf8(m_unescaped, cp);
                break;
            }
            default:
                throw NotPlain {};
            }
            m_unescaped.append(run());
        }
    }
    static void checkUtf8(std::string_view bytes)
    {
        unsigned char any = 0;
        for (const char c : bytes)
            any |= static_cast<unsigned char>(c);
        if (any >= 0x80 && decodeUtf8(bytes) < 0)
            throw NotPlain {};
    }
    std::string_view string()
    {
        const std::string_view bytes = stringBytes();
        checkUtf8(bytes);
        return bytes;
    }
    using Units = decltype(ColumnCells::chars);

    // Room in `chars` for `units` more from `at` on.
    static void room(Units& chars, size_t at, size_t units)
    {
        if (chars.size() < at + units)
            chars.resize(std::max(chars.size() * 2, at + units + 1024));
    }

    // The most units one turn of a text's loop writes: the plain bytes before a two-byte
    // character (15), its sixteen-byte step (16) and one more character (2).
    static constexpr size_t StepsRoom = 48;

    // Room in `chars` for a turn of a text's loop at `o`: where `o` is then.
    [[gnu::noinline]] static char16_t* roomForSteps(Units& chars, char16_t* o)
    {
        const size_t written = size_t(o - chars.data());
        room(chars, written, StepsRoom);
        return chars.data() + written;
    }

    // A text from just past its opening quote to past its closing one, as UTF-16 into `chars`
    // from `at` on, which it moves past the text; `chars` holds at least StepsRoom units. Read and
    // widened in one pass, sixteen bytes at a time where the text has them; a text with escapes
    // is unescaped first.
    void text(Units& chars, size_t& at)
    {
        const char* q = p;
        const char* const end = m_end;
        char16_t* o = chars.data() + at;
        // Past this, less room is left than one turn of the loop below may take.
        const char16_t* roomEnd = chars.data() + chars.size() - StepsRoom;
        for (;;) {
            if (o > roomEnd) {
                o = roomForSteps(chars, o);
                roomEnd = chars.data() + chars.size() - StepsRoom;
            }
#ifdef __SSE2__
            if (end - q >= 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(x, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(x, zero));
                const unsigned stop = unsigned(_mm_movemask_epi8(stringStops(x)) | _mm_movemask_epi8(x));
                if (!stop) {
                    o += 16;
                    q += 16;
                    continue;
                }
                const int ascii = __builtin_ctz(stop);
                o += ascii;
                q += ascii;
                if (canShuffle && static_cast<unsigned char>(*q) >= 0x80 && end - q >= 16) {
                    int units = 0;
                    if (const int taken = widenTwoByteBlock(q, o, units)) {
                        q += taken;
                        o += units;
                        // Ended by a quote, a backslash or a control byte, which is read here.
                        if (taken == 16 || static_cast<unsigned char>(*q) >= 0x80)
                            continue;
                    }
                }
            }
#endif
            if (q == end)
                throw NotPlain {};
            const auto c = static_cast<unsigned char>(*q);
            if (c == '"') {
                p = q + 1;
                at = size_t(o - chars.data());
                return;
            }
            if (c >= 0x80) {
                const int n = decodeUtf8Char(reinterpret_cast<const unsigned char*>(q),
                    reinterpret_cast<const unsigned char*>(end), o);
                if (n == 0)
                    throw NotPlain {};
                q += n;
            } else if (c >= 0x20 && c != '\\') {
                *o++ = c;
                ++q;
            } else {
                break; // an escape, or a control byte, which stringBytes refuses
            }
        }
        const std::string_view bytes = stringBytes();
        room(chars, at, bytes.size());
        const qsizetype units = decodeUtf8(bytes, chars.data() + at);
        if (units < 0)
            throw NotPlain {};
        at += size_t(units);
    }

    // A member's name: only the plain ones, without escapes.
    std::string_view key()
    {
        expect('"');
        const std::string_view name = run();
        if (*p != '"')
            throw NotPlain {};
        checkUtf8(name);
        ++p;
        return name;
    }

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

    Number number()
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
            n.whole = negative ? std::int64_t(0 - v) : std::int64_t(v);
        }
        return n;
    }

    // A number with a fraction or an exponent from `start`; its whole part, `wholeDigits`
    // digits, read (worth `whole` when there are at most 19), p after it.
    Number real(const char* start, bool negative, std::uint64_t whole, size_t wholeDigits)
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
            const std::uint64_t significand = whole * powersOfTen[fractionDigits] + fraction;
            const int scale = exponent - int(fractionDigits);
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
        const auto [end, error] = std::from_chars(start, p, n.real);
        if (error != std::errc() || end != p || !std::isfinite(n.real))
            throw NotPlain {};
        return n;
    }

    // Any value, checked and passed over; `depth` is that of the container it stands in.
    void skipValue(int depth)
    {
        const char c = peek();
        if (c == '{' || c == '[') {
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

    // One descriptor: [name, type, ordinal, subType, scale, size, precision, childPosition,
    // nullable, ...]; only scalars, whole numbers within int.
    ResultColumn descriptor(std::string_view& name)
    {
        expect('[');
        ResultColumn col;
        int index = 0;
        if (peek() != ']') {
            do {
                const char c = peek();
                if (c == '"') {
                    ++p;
                    const char* from = p;
                    const std::string_view text = string();
                    if (index == 0) {
                        // A column's name with escapes is no plain name.
                        if (text.data() != from)
                            throw NotPlain {};
                        name = text;
                    } else if (index == 1) {
                        throw NotPlain {};
                    }
                } else if (c == 't' || c == 'f' || c == 'n') {
                    bool null = false;
                    const bool flag = flagOrNull(null);
                    if (index <= 1)
                        throw NotPlain {};
                    if (index == 8 && !null)
                        col.nullable = flag;
                } else {
                    const Number n = number();
                    if (n.kind != Number::Signed || index == 0 || n.whole < std::numeric_limits<int>::min()
                        || n.whole > std::numeric_limits<int>::max())
                        throw NotPlain {};
                    const int i = int(n.whole);
                    if (index == 1)
                        col.type = FieldType(i);
                    else if (index == 3)
                        col.subType = FieldSubType(i);
                    else if (index == 4)
                        col.scale = i;
                    else if (index == 5)
                        col.size = i;
                    else if (index == 6)
                        col.precision = i;
                }
                ++index;
            } while (more(']'));
        } else {
            ++p;
        }
        if (index < 6)
            throw NotPlain {};
        return col;
    }

    // The values of one column, read as the general reader reads them; anything it would read
    // otherwise or refuse is not plain, into `cells`, which are empty. `rows`: how many the
    // columns before it had, or 0.
    void values(ColumnCells& cells, FieldType type, size_t rows)
    {
        using Kind = ColumnCells::Kind;
        cells.kind = kindOf(type);
        const size_t expected = rows ? rows : 32;
        // Numbers, flags and dates: a value each, and a null mark each from the first null on.
        const auto plain = [&](auto& into, auto read) {
            into.reserve(expected);
            eachValue([&](char c) {
                if (c == 'n') {
                    literal("null");
                    if (cells.null.empty()) {
                        cells.null.reserve(std::max(expected, into.size() + 1));
                        cells.null.assign(into.size(), 0);
                    }
                    into.push_back(0);
                    cells.null.push_back(1);
                } else {
                    into.push_back(read(c));
                    if (!cells.null.empty())
                        cells.null.push_back(0);
                }
            });
        };
        switch (cells.kind) {
        case Kind::Whole:
            plain(cells.whole, [this](char c) { return wholeValue(c); });
            break;
        case Kind::Real:
            plain(cells.real, [this](char c) { return realValue(c); });
            break;
        case Kind::Boolean:
            plain(cells.whole, [this](char c) -> qint64 {
                if (c != 't' && c != 'f')
                    throw NotPlain {};
                bool null = false;
                return flagOrNull(null) ? 1 : 0;
            });
            break;
        case Kind::DateTime:
            plain(cells.whole, [this](char c) { return dateValue(c); });
            break;
        case Kind::Text: {
            cells.textAt.reserve(expected);
            cells.textLength.reserve(expected);
            room(cells.chars, 0, StepsRoom);
            size_t at = 0; // the units written
            eachValue([&](char c) {
                const size_t from = at;
                if (c == 'n') {
                    literal("null");
                    cells.textAt.push_back(quint32(from));
                    cells.textLength.push_back(-1);
                    return;
                }
                if (c != '"')
                    throw NotPlain {};
                ++p;
                text(cells.chars, at);
                if (at > std::numeric_limits<quint32>::max())
                    throw NotPlain {};
                cells.textAt.push_back(quint32(from));
                cells.textLength.push_back(qint32(at - from));
            });
            cells.chars.resize(at);
            break;
        }
        case Kind::Other: // blobs: bytes 0 to 255, or a text's UTF-8
            cells.other.reserve(expected);
            eachValue([&](char c) {
                if (c == 'n') {
                    literal("null");
                    cells.other.emplace_back();
                } else if (c == '"') {
                    ++p;
                    const std::string_view s = string();
                    cells.other.emplace_back(QByteArray(s.data(), qsizetype(s.size())));
                } else if (c == '[') {
                    QByteArray bytes;
                    eachValue([&](char b) {
                        if (b != '-' && !isDigit(b))
                            throw NotPlain {};
                        const Number n = number();
                        if (n.kind != Number::Signed || n.whole < 0 || n.whole > 255)
                            throw NotPlain {};
                        bytes.append(char(n.whole));
                    });
                    cells.other.emplace_back(std::move(bytes));
                } else {
                    throw NotPlain {};
                }
            });
            break;
        }
    }

    // Each value of the array at p: `cell` reads one, given its first character.
    template <class Cell> void eachValue(Cell cell)
    {
        expect('[');
        if (peek() == ']') {
            ++p;
            return;
        }
        do
            cell(peek());
        while (more(']'));
    }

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
    qint64 wholeValue(char c)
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
    double realValue(char c)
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
    qint64 dateValue(char c)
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
        const auto dt = DateTime::fromWireText(stringBytes());
        if (!dt)
            throw NotPlain {};
        return dt->msecs();
    }

    // The table's object: "table" with the descriptors, a member of values for each column, and
    // any other members, which are checked and passed over.
    ResultTable tableObject()
    {
        expect('{');
        ResultTable table;
        std::vector<std::string_view> names;
        std::vector<ColumnCells> cells;
        std::vector<bool> taken;
        // Members before "table": their values are read once the columns are known.
        struct Early {
            std::string_view key;
            const char* value;
        };
        std::vector<Early> early;
        std::vector<std::string_view> others;
        bool haveTable = false;
        size_t next = 0; // the columns mostly follow their descriptors

        // A member of values, its name known: a column's values, or another member. A name
        // twice is not plain: the general reader would keep only one of them.
        const auto member = [&](std::string_view key) {
            size_t c = next < names.size() && names[next] == key ? next : names.size();
            for (size_t i = 0; c == names.size() && i < names.size(); ++i) {
                if (names[i] == key)
                    c = i;
            }
            if (c == names.size()) {
                if (std::find(others.begin(), others.end(), key) != others.end())
                    throw NotPlain {};
                others.push_back(key);
                skipValue(TableDepth);
                return;
            }
            if (taken[c])
                throw NotPlain {};
            taken[c] = true;
            next = c + 1;
            const size_t rows = c > 0 && taken[0] ? cells[0].size() : 0;
            values(cells[c], table.columns[c].type, rows);
        };

        do {
            const std::string_view name = key();
            expect(':');
            if (name != "table") {
                if (haveTable) {
                    member(name);
                } else {
                    early.push_back({ name, p });
                    skipValue(TableDepth);
                }
                continue;
            }
            if (haveTable)
                throw NotPlain {};
            haveTable = true;
            descriptors(table, names);
            cells.resize(names.size());
            taken.assign(names.size(), false);
            const char* after = p;
            for (const Early& e : early) {
                p = e.value;
                member(e.key);
            }
            p = after;
        } while (more('}'));
        if (!haveTable)
            throw NotPlain {};

        // Every column needs its own values, all of one length.
        size_t rows = 0;
        for (size_t c = 0; c < cells.size(); ++c) {
            if (!taken[c] || (c > 0 && cells[c].size() != rows))
                throw NotPlain {};
            rows = cells[c].size();
        }
        table.rows = ResultRows::fromColumns(std::move(cells), rows);
        return table;
    }

    void descriptors(ResultTable& table, std::vector<std::string_view>& names)
    {
        // The pages of one list describe their columns in the same bytes page after page: the
        // last descriptors a thread read are kept with the columns read from them, and the same
        // bytes again are the same columns, their names shared rather than made again.
        struct Read {
            std::string text;
            std::vector<ResultColumn> columns;
            std::vector<std::pair<quint32, quint32>> names; // where in the text
        };
        thread_local Read last;
        skipSpace();
        const char* start = p;
        if (!last.text.empty() && size_t(m_end - p) >= last.text.size()
            && std::memcmp(p, last.text.data(), last.text.size()) == 0) {
            table.columns = last.columns;
            names.reserve(last.names.size());
            for (const auto& [at, size] : last.names)
                names.emplace_back(start + at, size);
            p += last.text.size();
            return;
        }
        expect('[');
        if (peek() == ']') {
            ++p;
            return;
        }
        do {
            std::string_view name;
            table.columns.push_back(descriptor(name));
            table.columns.back().name = QString::fromUtf8(name.data(), qsizetype(name.size()));
            names.push_back(name);
        } while (more(']'));
        if (size_t(p - start) <= KeptDescriptorBytes) {
            last.text.assign(start, p);
            last.columns = table.columns;
            last.names.clear();
            for (const std::string_view name : names)
                last.names.emplace_back(quint32(name.data() - start), quint32(name.size()));
        }
    }
};

} // namespace

std::optional<ResultTable> readTableAnswer(std::string_view body)
{
    try {
        return PlainReader(body).answer();
    } catch (const NotPlain&) {
        return std::nullopt;
    }
}

} // namespace wire
