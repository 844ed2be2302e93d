#include "platform/JsonDepth.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wire {

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;

// Whether any of the eight bytes of x is b.
constexpr std::uint64_t hasByte(std::uint64_t x, unsigned char b)
{
    const std::uint64_t v = x ^ (Ones * b);
    return (v - Ones) & ~v & Highs;
}

// The first place from i on (n when none) of a quote or a backslash (in a string), or of a
// quote or a bracket (outside one: '[' and ']' are '{' and '}' without the 0x20 bit).
size_t nextOfInterest(const char* p, size_t i, size_t n, bool inString)
{
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i bit20 = _mm_set1_epi8(0x20);
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i hit = _mm_cmpeq_epi8(x, quote);
        if (inString) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, backslash));
        } else {
            const __m128i folded = _mm_or_si128(x, bit20);
            hit = _mm_or_si128(
                hit, _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
        }
        if (const int mask = _mm_movemask_epi8(hit))
            return i + size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + i, 8);
        const std::uint64_t folded = x | (Ones * 0x20);
        if (inString ? (hasByte(x, '"') | hasByte(x, '\\'))
                     : (hasByte(x, '"') | hasByte(folded, '{') | hasByte(folded, '}')))
            break;
    }
    return i;
}

} // namespace

bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    // Every answer passes here before it is read: runs without a byte of interest are skipped
    // many bytes a step.
    const char* p = text.data();
    const size_t n = text.size();
    int depth = 0;
    bool inString = false;
    size_t i = 0;
    while (i < n) {
        i = nextOfInterest(p, i, n, inString);
        if (i >= n)
            break;
        const char c = p[i++];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            --depth; // a surplus closer is the parser's to refuse
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace wire
