#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

// Every failure of the cipher library: key or vector too large, a cipher used in the wrong
// state, text that is not in the expected format.
class EDECException : public std::runtime_error {
public:
    explicit EDECException(const QString& message);

    QString message() const { return QString::fromUtf8(what()); }
};

// Fills the buffer with 0x55, 0xAA, 0xFF and finally 0x00, so key material does not linger.
void WipeBuffer(void* buffer, std::size_t size);

// dest = a XOR b over count bytes; dest may be a or b. Inline: the chaining runs it twice a block.
inline void XorBlocks(const std::uint8_t* a, const std::uint8_t* b, std::size_t count, std::uint8_t* dest)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(dest + i, &x, 8);
    }
    for (; i < count; ++i)
        dest[i] = a[i] ^ b[i];
}

// The class name without everything up to and including its first underscore.
QString ShortClassName(const QString& className);
