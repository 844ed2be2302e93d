#pragma once

#include "platform/FastTableValues.h"
#include "platform/ResultTable.h"

#include <algorithm>

#ifdef __SSE2__
#include <tmmintrin.h>
#endif

namespace wire::tablescan {

// The quick page reader's texts, read into a column's UTF-16 units as they are scanned; a text is
// forced inline into its column's loop as a number is (FastTableValues.h).
class TextScan : public ValueScan {
public:
    using ValueScan::ValueScan;

protected:
    using Units = decltype(platform::ColumnCells::chars);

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
    [[gnu::always_inline]] void text(Units& chars, size_t& at)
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

#ifdef __SSE2__
private:
    // Whether the processor has SSSE3, which widenTwoByteBlock needs. Hidden, so that a text
    // reads it in place rather than through the library's table of exported names.
    [[gnu::visibility("hidden")]] static const bool canShuffle;

    // Sixteen bytes of a text at p, up to the first quote, backslash or control byte, when they
    // are ASCII and whole two-byte characters (every Czech letter): widened to UTF-16 at o, which
    // has room for sixteen units. Returns the bytes taken (a two-byte character cut by the block's
    // end is left for the next) and sets `units`; returns 0 for anything else, which is read a
    // character at a time.
    __attribute__((target("ssse3"))) static int widenTwoByteBlock(const char* p, char16_t* o, int& units);
#endif
};

} // namespace wire::tablescan
