#include "platform/FastTableTexts.h"

namespace wire::tablescan {

#ifdef __SSE2__
namespace {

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

} // namespace

const bool TextScan::canShuffle = [] {
    __builtin_cpu_init(); // this library's initialisers may run before the processor is read
    return bool(__builtin_cpu_supports("ssse3"));
}();

__attribute__((target("ssse3"))) int TextScan::widenTwoByteBlock(const char* p, char16_t* o, int& units)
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

} // namespace wire::tablescan
