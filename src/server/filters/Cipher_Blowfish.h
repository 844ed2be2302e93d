#pragma once

#include "server/filters/DECCipher.h"

#include <cryptopp/blowfish.h>

#include <optional>

// Blowfish with keys of 0 to 56 bytes; the empty key leaves the published tables unmixed.
class TCipher_Blowfish : public TDECCipher {
public:
    static constexpr TCipherContext context { 56, 8, 8, 4168, false };

    TCipher_Blowfish();
    TCipherContext Context() const override { return context; }

protected:
    void SetupKey(QByteArrayView key) override;
    void WipeKey() override;
    void EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;
    void DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;

private:
    std::optional<CryptoPP::Blowfish::Encryption> m_encryption;
    std::optional<CryptoPP::Blowfish::Decryption> m_decryption;
};
