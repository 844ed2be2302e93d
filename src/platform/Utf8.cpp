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
            if (out) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(x, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(x, zero));
                o += ascii;
            }
            s += ascii;
            if (ascii == 16)
                continue;
        }
#endif
        if (e - s >= 8) {
            std::uint64_t x;
            std::memcpy(&x, s, 8);
            if ((x & 0x8080808080808080ULL) == 0) {
                if (out) {
                    for (int i = 0; i < 8; ++i)
                        o[i] = s[i];
                    o += 8;
                }
                s += 8;
                continue;
            }
        }
        const unsigned char c = *s;
        int n = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            if (out)
                *o++ = c;
            ++s;
            continue;
        }
        // Two bytes, as every Czech letter: the common case first, checked in full.
        if (c >= 0xc2 && c <= 0xdf && e - s >= 2 && (s[1] & 0xc0) == 0x80) {
            if (out)
                *o++ = char16_t(((c & 0x1f) << 6) | (s[1] & 0x3f));
            s += 2;
            continue;
        }
        if (c >= 0xc2 && c <= 0xdf) {
            n = 1, cp = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            n = 2, cp = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            n = 3, cp = c & 0x07;
        } else {
            return -1;
        }
        if (e - s <= n)
            return -1;
        for (int i = 1; i <= n; ++i) {
            if ((s[i] & 0xc0) != 0x80)
                return -1;
            cp = (cp << 6) | (s[i] & 0x3f);
        }
        if ((n == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff)))
            || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)))
            return -1;
        s += n + 1;
        if (!out)
            continue;
        if (cp >= 0x10000) {
            *o++ = char16_t(0xd800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xdc00 + ((cp - 0x10000) & 0x3ff));
        } else {
            *o++ = char16_t(cp);
        }
    }
    return qsizetype(o - out);
}

} // namespace wire
