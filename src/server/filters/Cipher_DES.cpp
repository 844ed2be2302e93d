/*
 * Implements single and triple DES as passes of one DES block operation, each under its own 8-byte
 * key part. SetupKey makes an encryption and a decryption schedule for each part in use, and the
 * block functions combine the passes. TCipher_3DES and TCipher_3TDES inherit the keying and differ
 * in how passes are chained and how large a block is.
 */
#include "server/filters/Cipher_DES.h"

#include "server/filters/DECUtil.h"

#include <cstring>

namespace {

constexpr int Lanes = 3;
constexpr std::size_t Lane = 8;

// Words 1 and 2, and 3 and 4, of the six 32-bit words of a 24-byte block.
void exchangeWords(std::uint8_t* block)
{
    for (const std::size_t first : { std::size_t(4), std::size_t(12) }) {
        std::uint8_t word[4];
        std::memcpy(word, block + first, 4);
        std::memcpy(block + first, block + first + 4, 4);
        std::memcpy(block + first + 4, word, 4);
    }
}

} // namespace

TCipher_1DES::TCipher_1DES()
    : TCipher_1DES(context, 1)
{
}

// The context comes in as a parameter because the virtual Context() would not yet reach the
// derived class during construction.
TCipher_1DES::TCipher_1DES(const TCipherContext& context, int keyParts)
    : TDECCipher(context)
    , m_keyParts(keyParts)
{
}

void TCipher_1DES::SetupKey(QByteArrayView key)
{
    // Init has already limited the key to the context's KeySize, so the copy fits. A 10-byte key
    // for three parts gives K1 bytes 0 to 7, K2 bytes 8 and 9 followed by six zeros, and K3 zeros
    // only.
    std::array<std::uint8_t, Lanes * Lane> bytes {};
    if (!key.isEmpty())
        std::memcpy(bytes.data(), key.data(), static_cast<std::size_t>(key.size()));
    for (int part = 0; part < m_keyParts; ++part) {
        const std::uint8_t* partKey = bytes.data() + Lane * static_cast<std::size_t>(part);
        m_encryption[static_cast<std::size_t>(part)].emplace(partKey, Lane);
        m_decryption[static_cast<std::size_t>(part)].emplace(partKey, Lane);
    }
    WipeBuffer(bytes.data(), bytes.size());
}

// Resetting an empty schedule does nothing, so this also works before the first key, when Init
// calls it through Protect.
void TCipher_1DES::WipeKey()
{
    for (auto& schedule : m_encryption)
        schedule.reset();
    for (auto& schedule : m_decryption)
        schedule.reset();
}

void TCipher_1DES::encryptPass(int part, const std::uint8_t* source, std::uint8_t* dest) const
{
    // The schedule must exist: `part` has to be below m_keyParts and the cipher keyed, since the
    // optional is dereferenced unchecked.
    m_encryption[static_cast<std::size_t>(part)]->ProcessBlock(source, dest);
}

void TCipher_1DES::decryptPass(int part, const std::uint8_t* source, std::uint8_t* dest) const
{
    m_decryption[static_cast<std::size_t>(part)]->ProcessBlock(source, dest);
}

void TCipher_1DES::EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const
{
    encryptPass(0, source, dest);
}

void TCipher_1DES::DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const
{
    decryptPass(0, source, dest);
}

TCipher_3DES::TCipher_3DES()
    : TCipher_3DES(context)
{
}

TCipher_3DES::TCipher_3DES(const TCipherContext& context)
    : TCipher_1DES(context, Lanes)
{
}

// Encode calls this in place, but tailByte gives it separate buffers. Making the later passes read
// `dest` would therefore change the leftover bytes of messages whose length is no multiple of 8.
void TCipher_3DES::EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const
{
    encryptPass(0, source, dest);
    decryptPass(1, source, dest);
    encryptPass(2, source, dest);
}

void TCipher_3DES::DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const
{
    decryptPass(2, source, dest);
    encryptPass(1, source, dest);
    decryptPass(0, source, dest);
}

TCipher_3TDES::TCipher_3TDES()
    : TCipher_3DES(context)
{
}

// The Pass arguments are written as &TCipher_3TDES::..., because C++ lets a derived class take the
// address of a protected base member only through its own name.
void TCipher_3TDES::lanePasses(Pass pass, int part, const std::uint8_t* source, std::uint8_t* dest) const
{
    for (std::size_t lane = 0; lane < Lanes * Lane; lane += Lane)
        (this->*pass)(part, source + lane, dest + lane);
}

void TCipher_3TDES::EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const
{
    lanePasses(&TCipher_3TDES::encryptPass, 0, source, dest);
    // Swaps bytes 4 to 7 with 8 to 11, and 12 to 15 with 16 to 19, so each lane of the next stage
    // mixes output of different lanes.
    exchangeWords(dest);
    lanePasses(&TCipher_3TDES::decryptPass, 1, dest, dest);
    exchangeWords(dest);
    lanePasses(&TCipher_3TDES::encryptPass, 2, dest, dest);
}

void TCipher_3TDES::DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const
{
    // Runs the stages backwards under K3, K2, K1. exchangeWords is its own inverse, so the same
    // call undoes each exchange.
    lanePasses(&TCipher_3TDES::decryptPass, 2, source, dest);
    exchangeWords(dest);
    lanePasses(&TCipher_3TDES::encryptPass, 1, dest, dest);
    exchangeWords(dest);
    lanePasses(&TCipher_3TDES::decryptPass, 0, dest, dest);
}
