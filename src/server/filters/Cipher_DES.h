#pragma once

#include "server/filters/DECCipher.h"

#include <array>
#include <cryptopp/des.h>
#include <optional>

// DES; the key is zero-padded to 8 bytes and its parity bits are ignored.
class TCipher_1DES : public TDECCipher {
public:
    static constexpr TCipherContext context { 8, 8, 8, 256, false };

    TCipher_1DES();
    TCipherContext Context() const override { return context; }

protected:
    // keyParts 8-byte parts of the key (K1, K2, K3) each get a schedule of their own.
    TCipher_1DES(const TCipherContext& context, int keyParts);

    void SetupKey(QByteArrayView key) override;
    void WipeKey() override;
    void EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;
    void DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;

    // One DES pass under key part 0 (K1), 1 (K2) or 2 (K3); source and dest may coincide.
    void encryptPass(int part, const std::uint8_t* source, std::uint8_t* dest) const;
    void decryptPass(int part, const std::uint8_t* source, std::uint8_t* dest) const;

private:
    const int m_keyParts;
    std::array<std::optional<CryptoPP::DES::Encryption>, 3> m_encryption;
    std::array<std::optional<CryptoPP::DES::Decryption>, 3> m_decryption;
};

// Triple DES, encrypt-decrypt-encrypt, with the key zero-padded to 24 bytes. Every pass reads
// the source and writes the destination: in place the passes chain to full triple DES, into
// a separate destination only the last pass remains (E under K3, or D under K1).
class TCipher_3DES : public TCipher_1DES {
public:
    static constexpr TCipherContext context { 24, 8, 8, 768, false };

    TCipher_3DES();
    TCipherContext Context() const override { return context; }

protected:
    explicit TCipher_3DES(const TCipherContext& context);

    void EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;
    void DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;
};

// Triple DES over a 24-byte block of three 8-byte lanes, exchanging 32-bit words between the
// stages; only the first stage reads the source.
class TCipher_3TDES : public TCipher_3DES {
public:
    static constexpr TCipherContext context { 24, 24, 24, 768, false };

    TCipher_3TDES();
    TCipherContext Context() const override { return context; }

protected:
    void EncipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;
    void DecipherBlock(const std::uint8_t* source, std::uint8_t* dest) const override;

private:
    using Pass = void (TCipher_1DES::*)(int, const std::uint8_t*, std::uint8_t*) const;
    // One DES pass on each of the three lanes.
    void lanePasses(Pass pass, int part, const std::uint8_t* source, std::uint8_t* dest) const;
};
