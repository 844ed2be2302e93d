#pragma once

#include "server/filters/PublishedCipher.h"

#include <cryptopp/blowfish.h>

// Blowfish with keys of 0 to 56 bytes; the empty key leaves the published tables unmixed.
class TCipher_Blowfish : public TPublishedCipher<CryptoPP::Blowfish> {
public:
    static constexpr TCipherContext context { 56, 8, 8, 4168, false };

    TCipher_Blowfish();
    TCipherContext Context() const override { return context; }

protected:
    void SetupKey(QByteArrayView key) override;
};
