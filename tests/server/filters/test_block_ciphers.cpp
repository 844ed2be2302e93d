#include "CipherTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

struct Vector {
    const char* cipher;
    const char* key;
    const char* plain;
    const char* encrypted;
};

// Published test vectors (Blowfish by its author, FIPS-197 appendix C, the DES and TDES
// examples of FIPS 46-3 / SP 800-67 / SP 800-17). An empty or all-zero key shows the
// zero filling: Blowfish's empty key XORs nothing in, AES's becomes 16 zero bytes.
const Vector vectors[] = {
    { "Blowfish", "0000000000000000", "0000000000000000", "4ef997456198dd78" },
    { "Blowfish", "", "0000000000000000", "4ef997456198dd78" },
    { "Blowfish", "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a" },
    { "Blowfish", "3000000000000000", "1000000000000001", "7d856f9a613063f2" },
    { "Blowfish", "fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d" },
    { "Blowfish", "f0", "fedcba9876543210", "f9ad597c49db005e" },
    { "Blowfish", "f0e1", "fedcba9876543210", "e91d21c1d961a6d6" },
    { "Blowfish", "f0e1d2", "fedcba9876543210", "e9c2b70a1bc65cf3" },
    { "Blowfish", "f0e1d2c3", "fedcba9876543210", "be1e639408640f05" },
    { "Blowfish", "f0e1d2c3b4", "fedcba9876543210", "b39e44481bdb1e6e" },
    { "Blowfish", "f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210",
        "05044b62fa52d080" },
    { "Rijndael", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
        "69c4e0d86a7b0430d8cdb78070b4c55a" },
    { "Rijndael", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
        "dda97ca4864cdfe06eaf70a0ec0d7191" },
    { "Rijndael", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
        "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089" },
    { "Rijndael", "", "00000000000000000000000000000000", "66e94bd4ef8a2c3b884cfa59ca342b2e" },
    { "1DES", "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405" },
    { "1DES", "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815" },
    { "1DES", "0101010101010101", "95f8a5e5dd31d900", "8000000000000000" },
    { "1DES", "", "95f8a5e5dd31d900", "8000000000000000" }, // parity bits are ignored
    { "3DES", "0123456789abcdef23456789abcdef01456789abcdef0123", "5468652071756663", "a826fd8ce53b855f" },
    { "3DES", "0123456789abcdef23456789abcdef01456789abcdef0123", "6b2062726f776e20", "cce21c8112256fe6" },
    { "3DES", "0123456789abcdef23456789abcdef01456789abcdef0123", "666f78206a756d70", "68d5c05dd9b6b900" },
    { "3DES", "", "95f8a5e5dd31d900", "8000000000000000" }, // EDE with one key is DES
};

std::unique_ptr<TDECCipher> make(const char* name)
{
    for (const CipherKind& kind : cipherKinds()) {
        if (std::strcmp(kind.name, name) == 0)
            return kind.make();
    }
    return nullptr;
}

} // namespace

TEST(BlockCiphers, PublishedVectorsHoldInBothDirections)
{
    for (const Vector& v : vectors) {
        SCOPED_TRACE(std::string(v.cipher) + " key " + v.key + " plain " + v.plain);
        const auto cipher = make(v.cipher);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(
            encipherOneBlock(*cipher, fromHex(v.key), fromHex(v.plain)).toHex(), QByteArray(v.encrypted));
        EXPECT_EQ(
            decipherOneBlock(*cipher, fromHex(v.key), fromHex(v.encrypted)).toHex(), QByteArray(v.plain));
    }
}

TEST(BlockCiphers, RijndaelRoundsFollowTheKeyLengthAndPadWithZeros)
{
    const struct {
        int keyLength;
        int rounds;
        int paddedTo;
    } cases[]
        = { { 0, 10, 16 }, { 16, 10, 16 }, { 17, 12, 24 }, { 24, 12, 24 }, { 25, 14, 32 }, { 32, 14, 32 } };
    const QByteArray plain = fromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyLength);
        QByteArray key;
        for (int i = 0; i < c.keyLength; ++i)
            key.append(char(0xA0 + i));
        TCipher_Rijndael cipher;
        const QByteArray encrypted = encipherOneBlock(cipher, key, plain);
        EXPECT_EQ(cipher.Rounds(), c.rounds);
        TCipher_Rijndael padded;
        EXPECT_EQ(
            encipherOneBlock(padded, key + QByteArray(c.paddedTo - c.keyLength, '\0'), plain), encrypted);
    }
}

TEST(BlockCiphers, TripleDesWithAShortKeyLeavesK2AndK3Zero)
{
    // K1 = the 6 key bytes and two zeros, K2 = K3 = 0: EDE gives E0(D0(E_K1(x))) = E_K1(x).
    const QByteArray key("GoLvar");
    const QByteArray plain = fromHex("0123456789abcdef");
    TCipher_1DES single;
    TCipher_3DES triple;
    EXPECT_EQ(encipherOneBlock(triple, key, plain), encipherOneBlock(single, key, plain));
}

TEST(BlockCiphers, ThreeLaneTripleDesExchangesWordsBetweenStages)
{
    // The three-lane construction has no published vector: these were worked out stage by stage
    // with another DES (openssl des-ecb): lanes encrypted under K1, words 1<->2 and 3<->4
    // exchanged, lanes decrypted under K2, the same exchange, lanes encrypted under K3.
    const struct {
        const char* key;
        const char* plain;
        const char* encrypted;
    } cases[] = {
        { "0123456789abcdef23456789abcdef01456789abcdef0123",
            "54686520717569636b2062726f776e20666f78206a756d70",
            "49d5a96a51c3311b0e0d50d2cc05d8856680b6bab1887d34" },
        { "0123456789abcdef0123456789abcdef0123456789abcdef",
            "54686520717569636b2062726f776e20666f78206a756d70",
            "e6b8da4784c645fb75630c4f4c0330bab0b46cf9178075f1" },
        // The filter's own key (none: K1 = K2 = K3 = 0) on the block of 0xFF that gives its
        // initial vector, and on zeros.
        { "", "ffffffffffffffffffffffffffffffffffffffffffffffff",
            "8f58071712d2f2d3417200d7798115beb7d499375b9d82f7" },
        { "", "000000000000000000000000000000000000000000000000",
            "c4d1a63cb05c15936c3fd8685ccf220f2f1f463442484c7f" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("key ") + c.key + " plain " + c.plain);
        TCipher_3TDES cipher;
        EXPECT_EQ(
            encipherOneBlock(cipher, fromHex(c.key), fromHex(c.plain)).toHex(), QByteArray(c.encrypted));
        EXPECT_EQ(
            decipherOneBlock(cipher, fromHex(c.key), fromHex(c.encrypted)).toHex(), QByteArray(c.plain));
    }

    const QByteArray key = fromHex("0123456789abcdef23456789abcdef01456789abcdef0123");
    const QByteArray plain("The quick brown fox jump");
    TCipher_3TDES cipher;
    // One key in all three stages does not fall back to DES on each lane.
    const QByteArray sameKey = key.left(8).repeated(3);
    TCipher_1DES single;
    QByteArray lanes;
    for (int lane = 0; lane < 3; ++lane)
        lanes += encipherOneBlock(single, sameKey.left(8), plain.mid(8 * lane, 8));
    EXPECT_NE(encipherOneBlock(cipher, sameKey, plain), lanes);
}
