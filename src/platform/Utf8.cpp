#include "platform/Utf8.h"

#include <cstdint>
#include <cstring>

namespace wire {

qsizetype decodeUtf8(std::string_view bytes, char16_t* out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* e = s + bytes.size();
    char16_t* o = out;
    while (s < e) {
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
        } else if (c >= 0xc2 && c <= 0xdf) {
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
