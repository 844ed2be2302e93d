#pragma once

#include "server/filters/DECCipher.h"

#include <cryptopp/aes.h>

#include <optional>

// AES (Rijndael with a 16-byte block); the key is zero-padded to 16, 24 or 32 bytes.
class TCipher_Rijndael : public TDECCipher {
public:
    static constexpr TCipherContext context { 32, 16, 16, 480, false };

    TCipher_Rijndael();
    TCipherContext Context() const override { return context; }
    int Rounds() const { return m_rounds; }

protected:
    void SetupKey(QByteArrayView key) override;
    void WipeKey() override;
    void EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;
    void DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;

private:
    int m_rounds = 0;
    std::optional<CryptoPP::AES::Encryption> m_encryption;
    std::optional<CryptoPP::AES::Decryption> m_decryption;
};
