#pragma once

#include "server/filters/PublishedCipher.h"

#include <cryptopp/aes.h>

// AES (Rijndael with a 16-byte block); the key is zero-padded to 16, 24 or 32 bytes.
class TCipher_Rijndael : public TPublishedCipher<CryptoPP::AES> {
public:
    static constexpr TCipherContext context { 32, 16, 16, 480, false };

    TCipher_Rijndael();
    TCipherContext Context() const override { return context; }
    int Rounds() const { return m_rounds; }

protected:
    void SetupKey(QByteArrayView key) override;
    void WipeKey() override;

private:
    int m_rounds = 0;
};
