#include "server/filters/Cipher_Blowfish.h"

#include "server/filters/DECUtil.h"

#include <array>

TCipher_Blowfish::TCipher_Blowfish()
    : TPublishedCipher(context)
{
}

void TCipher_Blowfish::SetupKey(QByteArrayView key)
{
    // The schedule XORs the key into the P-array cyclically, four bytes to a word. The library
    // wants at least four bytes, so a shorter key is repeated four times (the same cycle), and
    // the empty key becomes four zero bytes, which XOR nothing in.
    std::array<std::uint8_t, 12> shortKey {};
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
    std::size_t length = static_cast<std::size_t>(key.size());
    if (length < 4) {
        for (std::size_t i = 0; i < 4 * length; ++i)
            shortKey[i] = bytes[i % length];
        bytes = shortKey.data();
        length = length == 0 ? 4 : 4 * length;
    }
    setSchedules(bytes, length);
    WipeBuffer(shortKey.data(), shortKey.size());
}
