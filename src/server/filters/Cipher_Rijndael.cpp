/*
 * Keys AES by padding the key to the next valid length and keeps the matching round count for
 * Rounds().
 */
#include "server/filters/Cipher_Rijndael.h"

#include "server/filters/DECUtil.h"

#include <array>
#include <cstring>

TCipher_Rijndael::TCipher_Rijndael()
    : TPublishedCipher(context)
{
}

void TCipher_Rijndael::SetupKey(QByteArrayView key)
{
    const auto size = static_cast<std::size_t>(key.size());
    // A 20-byte key is padded with four zeros to 24 bytes and gives 12 rounds. Init has refused
    // keys above 32 bytes, so the last case fits the array.
    const std::size_t padded = size <= 16 ? 16 : size <= 24 ? 24 : 32;
    m_rounds = padded == 16 ? 10 : padded == 24 ? 12 : 14;
    std::array<std::uint8_t, 32> bytes {};
    if (size > 0)
        std::memcpy(bytes.data(), key.data(), size);
    setSchedules(bytes.data(), padded);
    WipeBuffer(bytes.data(), bytes.size());
}

void TCipher_Rijndael::WipeKey()
{
    m_rounds = 0;
    TPublishedCipher::WipeKey();
}
