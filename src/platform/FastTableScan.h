#pragma once

#include "platform/Utf8.h"

#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace wire::tablescan {

// The quick page reader's (FastTableReader.cpp) way through the answer's text: a cursor over the
// one JSON form the servers write, its white space, punctuation, literals, strings and names.
// Anything it does not take as the general reader would is NotPlain.
class JsonScan {
public:
    // Thrown inside the reader when the text leaves the plain form; never leaves the reader.
    struct NotPlain { };

    explicit JsonScan(std::string_view text)
        : p(text.data())
        , m_end(text.data() + text.size())
    {
    }

protected:
    const char* p;
    const char* m_end;
    std::string m_unescaped;

    static bool isDigit(char c) { return unsigned(c - '0') <= 9; }

#ifdef __SSE2__
    // Where in sixteen bytes of a text it stops being plain text: a quote, a backslash or a control
    // byte.
    static __m128i stringStops(__m128i x)
    {
        const __m128i lastControl = _mm_set1_epi8(0x1f);
        return _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
            _mm_cmpeq_epi8(_mm_max_epu8(x, lastControl), lastControl));
    }
#endif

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
    [[gnu::always_inline]] bool moreAfterSpace(char close)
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

    // A string from just past its opening quote to past its closing one: its bytes, unescaped,
    // not yet checked as UTF-8. Without escapes they are the text's own; with them they are
    // valid only until the next string.
    std::string_view stringBytes();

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

private:
    unsigned hex4();
};

} // namespace wire::tablescan
