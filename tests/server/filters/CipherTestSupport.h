#pragma once

#include "server/filters/Cipher_Blowfish.h"
#include "server/filters/Cipher_DES.h"
#include "server/filters/Cipher_Rijndael.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cryptopp/cryptlib.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

inline QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

inline const std::uint8_t* bytes(QByteArrayView data)
{
    return reinterpret_cast<const std::uint8_t*>(data.data());
}

inline std::uint8_t* bytes(QByteArray& data)
{
    return reinterpret_cast<std::uint8_t*>(data.data());
}

using BlockFunction = std::function<void(const std::uint8_t* in, std::uint8_t* out)>;

inline BlockFunction blockOf(const CryptoPP::BlockTransformation& cipher)
{
    return [&cipher](const std::uint8_t* in, std::uint8_t* out) { cipher.ProcessBlock(in, out); };
}

// The chaining of the transport ciphers written out plainly from the published block
// functions: full blocks C = E(P ^ F), F = C ^ F; each byte of the tail is XORed with the
// first byte of the keystream block of F, which then shifts in the cipher byte.
inline QByteArray referenceEncode(
    QByteArrayView plain, QByteArray feedback, const BlockFunction& block, const BlockFunction& keystream)
{
    const qsizetype n = feedback.size();
    QByteArray out(plain.size(), '\0');
    qsizetype i = 0;
    for (; i + n <= plain.size(); i += n) {
        QByteArray x(n, '\0');
        for (qsizetype k = 0; k < n; ++k)
            x[k] = char(plain[i + k] ^ feedback[k]);
        block(bytes(x), bytes(x));
        for (qsizetype k = 0; k < n; ++k) {
            out[i + k] = x[k];
            feedback[k] = char(x[k] ^ feedback[k]);
        }
    }
    for (; i < plain.size(); ++i) {
        QByteArray w(n, '\0');
        keystream(bytes(feedback), bytes(w));
        out[i] = char(plain[i] ^ w[0]);
        feedback = feedback.mid(1) + QByteArray(1, char(feedback[n - 1] ^ out[i]));
    }
    return out;
}

struct CipherKind {
    const char* name;
    std::function<std::unique_ptr<TDECCipher>()> make;
    int keySize;
    int blockSize;
};

template <typename Cipher> CipherKind cipherKind(const char* name)
{
    return { name, [] { return std::make_unique<Cipher>(); }, Cipher::context.KeySize,
        Cipher::context.BlockSize };
}

inline std::vector<CipherKind> cipherKinds()
{
    return { cipherKind<TCipher_Blowfish>("Blowfish"), cipherKind<TCipher_Rijndael>("Rijndael"),
        cipherKind<TCipher_1DES>("1DES"), cipherKind<TCipher_3DES>("3DES"),
        cipherKind<TCipher_3TDES>("3TDES") };
}

// The cipher's block function alone: one block through the chain from an all-zero vector.
inline QByteArray encipherOneBlock(TDECCipher& cipher, QByteArrayView key, QByteArray block)
{
    cipher.Init(key, QByteArray(cipher.Context().BufferSize, '\0'), 0);
    cipher.Encode(bytes(block), bytes(block), block.size());
    return block;
}

inline QByteArray decipherOneBlock(TDECCipher& cipher, QByteArrayView key, QByteArray block)
{
    cipher.Init(key, QByteArray(cipher.Context().BufferSize, '\0'), 0);
    cipher.Decode(bytes(block), bytes(block), block.size());
    return block;
}
