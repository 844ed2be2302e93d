/*
 * Converts bytes to hexadecimal text and back through two lookup tables, which the constructor
 * fills once from a string of sixteen digits followed by two markers. Encode copies a ready pair
 * of characters for each byte; Decode looks up what each character means and joins two digits into
 * a byte. Both only read the tables, so calls do not affect one another. The lower-case format
 * differs only in the string it hands to the constructor.
 */
#include "server/filters/DECFmt.h"

#include "server/filters/DECUtil.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Marker sits just above the largest digit value, 15, and Invalid has all bits set, so the OR of
// two looked-up values is below 16 exactly when both are digits. Decode's fast path relies on
// this.
constexpr std::uint8_t Marker = 16;
constexpr std::uint8_t Invalid = 0xFF;
constexpr int DigitCount = 16;
constexpr int TableSize = 18;

// The length bounds the search: 18 stops before the string's terminator, so a zero character
// counts as unknown, and 16 leaves out the markers.
int tableIndex(const char* table, int length, char c)
{
    const void* hit = std::memchr(table, c, static_cast<std::size_t>(length));
    return hit ? static_cast<int>(static_cast<const char*>(hit) - table) : -1;
}

} // namespace

TFormat_HEX::TFormat_HEX()
    : TFormat_HEX("0123456789ABCDEFX$")
{
}

// Only the pointer is kept, so the table must outlive the object, as the string literals passed
// here do.
TFormat_HEX::TFormat_HEX(const char* table)
    : m_table(table)
{
    for (int c = 0; c < 256; ++c) {
        // With the upper-case table 'a' is not found at first, then matches 'A' and gets 10. 'x'
        // stays Invalid, because the second search covers the digits only. With the lower-case
        // table 'A' stays Invalid, since upper case is not folded down.
        int index = tableIndex(m_table, TableSize, static_cast<char>(c));
        // A lower-case letter that is no table character may still be a digit in upper case.
        if (index < 0 && c >= 'a' && c <= 'z')
            index = tableIndex(m_table, DigitCount, static_cast<char>(c - 'a' + 'A'));
        m_decode[static_cast<std::size_t>(c)] = index < 0 ? Invalid
            : index < DigitCount                          ? static_cast<std::uint8_t>(index)
                                                          : Marker;
    }
    for (std::size_t b = 0; b < 256; ++b) {
        // Byte 0x3A, or 58, fills entries 116 and 117 with '3' and 'A'.
        m_encode[2 * b] = m_table[b >> 4];
        m_encode[2 * b + 1] = m_table[b & 0x0F];
    }
}

QByteArray TFormat_HEX::Encode(QByteArrayView data) const
{
    QByteArray text(data.size() * 2, Qt::Uninitialized);
    char* out = text.data();
    for (const char c : data) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        std::memcpy(out, &m_encode[2 * static_cast<std::uint8_t>(c)], 2);
        out += 2;
    }
    return text;
}

QByteArray TFormat_HEX::Decode(QByteArrayView text) const
{
    if (text.isEmpty())
        return {};
    // The extra byte gives an unpaired last digit somewhere to go: "ABC" needs two bytes while
    // decoding, 0xAB and 0xC0, and truncate then keeps only the first.
    QByteArray bytes(text.size() / 2 + 1, Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    qsizetype pos = 0;
    bool highHalf = true;
    bool markerSeen = false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // Fast path: a whole pair of digits.
        if (highHalf && end - p >= 2) {
            const std::uint8_t high = m_decode[p[0]];
            const std::uint8_t low = m_decode[p[1]];
            // A marker or an unknown character in either place fails this test and leaves p
            // unmoved, so the code below takes the pair one character at a time.
            if ((high | low) < Marker) {
                out[pos++] = static_cast<std::uint8_t>(high << 4 | low);
                p += 2;
                continue;
            }
        }
        const std::uint8_t value = m_decode[*p++];
        // ClassName is virtual, so the message names the format in use, such as HEXL for
        // TFormat_HEXL.
        if (value == Invalid)
            throw EDECException(u"Input is not an valid %1 format."_s.arg(ShortClassName(ClassName())));
        if (value == Marker) {
            // The first marker discards what came before it, even half a byte: "4X41" gives the
            // single byte 0x41. Later markers are skipped and leave the half-byte state alone, so
            // "X4$1" gives 0x41 too.
            if (!markerSeen) {
                markerSeen = true;
                pos = 0;
                highHalf = true;
            }
            continue;
        }
        // The high half is assigned, not ORed, because the buffer starts uninitialized; the low
        // half can then be ORed in.
        if (highHalf) {
            out[pos] = static_cast<std::uint8_t>(value << 4);
        } else {
            out[pos] |= value;
            ++pos;
        }
        highHalf = !highHalf;
    }
    bytes.truncate(pos);
    return bytes;
}

TFormat_HEXL::TFormat_HEXL()
    : TFormat_HEX("0123456789abcdefX$")
{
}
