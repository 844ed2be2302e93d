#pragma once

#include <QStringView>
#include <QtGlobal>
#include <string>
#include <string_view>

namespace wire {

// Checks UTF-8 as strictly as the JSON readers do (no overlong forms, surrogates or code points
// past U+10FFFF, nothing cut short) and, given room for as many UTF-16 units as there are bytes,
// writes it there. Returns the units written (0 when only checked), or -1 when the bytes are not
// UTF-8.
qsizetype decodeUtf8(std::string_view bytes, char16_t* out = nullptr);

// Appends one code point (no surrogate) as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// Appends text as a JSON string (quotes included) in UTF-8, escaped as the JSON writer escapes it;
// a lone half of a surrogate pair is no character and goes as U+FFFD.
void appendJsonString(std::string& out, QStringView text);
// A character below 128 as the JSON writer writes it inside a string.
void appendJsonAscii(std::string& out, unsigned char c);

// One character past ASCII at s, before e, checked by the same rules: writes its one or two
// UTF-16 units at o, moving o past them, and returns the bytes it took, or 0 when they are not
// UTF-8.
inline int decodeUtf8Char(const unsigned char* s, const unsigned char* e, char16_t*& o)
{
    const unsigned char c = *s;
    // Two bytes, as every Czech letter: the common case first, checked in full.
    if (c >= 0xc2 && c <= 0xdf) {
        if (e - s < 2 || (s[1] & 0xc0) != 0x80)
            return 0;
        *o++ = char16_t(((c & 0x1f) << 6) | (s[1] & 0x3f));
        return 2;
    }
    int n = 0;
    unsigned cp = 0;
    if (c >= 0xe0 && c <= 0xef)
        n = 2, cp = c & 0x0f;
    else if (c >= 0xf0 && c <= 0xf4)
        n = 3, cp = c & 0x07;
    else
        return 0;
    if (e - s <= n)
        return 0;
    for (int i = 1; i <= n; ++i) {
        if ((s[i] & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    if ((n == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff)))
        || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)))
        return 0;
    if (cp >= 0x10000) {
        *o++ = char16_t(0xd800 + ((cp - 0x10000) >> 10));
        *o++ = char16_t(0xdc00 + ((cp - 0x10000) & 0x3ff));
    } else {
        *o++ = char16_t(cp);
    }
    return n + 1;
}

} // namespace wire
