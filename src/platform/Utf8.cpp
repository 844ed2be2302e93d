#include "platform/Utf8.h"

#include <QChar>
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

void appendJsonAscii(std::string& out, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\b':
        out += "\\b";
        break;
    case '\f':
        out += "\\f";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendJsonString(std::string& out, QStringView text)
{
    out += '"';
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            appendJsonAscii(out, static_cast<unsigned char>(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone half of a pair is no character
        }
        appendUtf8(out, c);
    }
    out += '"';
}

} // namespace wire
