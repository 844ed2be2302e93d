#include "platform/Utf8.h"

#include <cstdint>
#include <cstring>
#include <simdjson.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wire {

qsizetype decodeUtf8(std::string_view bytes, char16_t* out)
{
    // Only the check: the library's vectorised one (a server writes every text of a large answer
    // after it) holds the bytes to the same rules.
    if (!out)
        return simdjson::validate_utf8(bytes.data(), bytes.size()) ? 0 : -1;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* e = s + bytes.size();
    char16_t* o = out;
    while (s < e) {
#ifdef __SSE2__
        // Sixteen ASCII bytes a step, widened in two stores; at other bytes, the ASCII before them.
        // The stores may run past what is kept: never past room for as many units as bytes, as
        // no byte makes more than one unit.
        if (e - s >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const unsigned mask = unsigned(_mm_movemask_epi8(x));
            const int ascii = mask ? __builtin_ctz(mask) : 16;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(x, zero));
            o += ascii;
            s += ascii;
            if (ascii == 16)
                continue;
        }
#endif
        if (e - s >= 8) {
            std::uint64_t x;
            std::memcpy(&x, s, 8);
            if ((x & 0x8080808080808080ULL) == 0) {
                for (int i = 0; i < 8; ++i)
                    o[i] = s[i];
                o += 8;
                s += 8;
                continue;
            }
        }
        if (*s < 0x80) {
            *o++ = *s++;
            continue;
        }
        const int n = decodeUtf8Char(s, e, o);
        if (n == 0)
            return -1;
        s += n;
    }
    return qsizetype(o - out);
}

} // namespace wire
