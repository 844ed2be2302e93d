/*
 * Checks how the ciphers behave as message streams: which key and vector lengths Init takes, which
 * calls a state allows, and which bytes come out for whole blocks and tails. The state tests drive
 * each kind from cipherKinds() and read refusals as text through errorOf. The fixture tests
 * compare output with referenceEncode, fed by library primitives or, for the three-lane cipher, by
 * a second instance. In nearly all of them Init sets key and vector once, and Done must come
 * between messages, since it ends the padded state and the chain starts again from the vector.
 */
#include "CipherTestSupport.h"
#include "server/filters/DECUtil.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString TooLargeKey = u"Keymaterial is too large for use (Security Issue)"_s;
const QString TooLargeVector = u"Initvector is too large for use (Security Issue)"_s;
const QString Padded = u"Cipher has already been padded, cannot process message"_s;
const QString InvalidState = u"Cipher is not in valid state for this action"_s;

// Turns the outcome of a call into a value that can be compared: the exception's message, or an
// empty string when nothing was thrown. Exceptions of other types pass through and fail the test.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDECException& e) {
        return e.message();
    }
    return {};
}

// Steps of 7 keep the bytes distinct and non-zero at the lengths used here, so a dropped byte
// cannot pass for zero filling. keyOf(3) is 31 38 3F in hex.
QByteArray keyOf(int length)
{
    QByteArray key;
    for (int i = 0; i < length; ++i)
        key.append(char(0x31 + 7 * i));
    return key;
}

} // namespace

TEST(CipherChain, KeyAndVectorLengthLimits)
{
    for (const CipherKind& kind : cipherKinds()) {
        SCOPED_TRACE(kind.name);
        const auto cipher = kind.make();
        // A key of exactly the maximum size must still be accepted; the limit is broken only by
        // the next byte.
        cipher->Init(keyOf(kind.keySize), {}, 0);
        EXPECT_EQ(cipher->State(), TCipherState::csInitialized);

        // The cipher was ready a moment ago, so this shows that a refused Init also drops the
        // earlier key: the state falls back to csNew, the vector is zeroed and Encode is refused.
        EXPECT_EQ(errorOf([&] { cipher->Init(keyOf(kind.keySize + 1), {}, 0); }), TooLargeKey);
        EXPECT_EQ(cipher->State(), TCipherState::csNew);
        EXPECT_EQ(cipher->InitVector(), QByteArray(kind.blockSize, '\0'));
        QByteArray data(kind.blockSize, 'x');
        EXPECT_EQ(errorOf([&] { cipher->Encode(bytes(data), bytes(data), data.size()); }), InvalidState);

        EXPECT_EQ(errorOf([&] { cipher->Init({}, QByteArray(kind.blockSize + 1, 'v'), 0); }), TooLargeVector);
        EXPECT_EQ(cipher->State(), TCipherState::csNew);

        // A short vector is filled up with the third argument. For an 8-byte block the result is
        // two 'v' bytes and six of 0x5A, and the feedback starts out equal to it.
        cipher->Init({}, QByteArray(2, 'v'), 0x5A);
        EXPECT_EQ(cipher->InitVector(), QByteArray("vv") + QByteArray(kind.blockSize - 2, 0x5A));
        EXPECT_EQ(cipher->Feedback(), cipher->InitVector());
    }
}

TEST(CipherChain, StatesAllowAndRefuseAsMessagesGo)
{
    // E/D: a whole block encoded/decoded, e/d: a block and one byte more, 0: nothing encoded,
    // N: Done. The expected text is the final state or the error of the last step.
    const struct {
        // One letter is one call, run from left to right on a freshly keyed cipher. "eND" goes
        // csPadded, csDone, csDecode: Done lifts both the padding and the direction, while "ED"
        // without it is refused.
        const char* steps;
        TCipherState state;
        QString error;
    } cases[] = {
        { "0", TCipherState::csEncode, {} },
        { "EE", TCipherState::csEncode, {} },
        { "DD", TCipherState::csDecode, {} },
        { "e", TCipherState::csPadded, {} },
        { "d", TCipherState::csPadded, {} },
        { "eE", TCipherState::csPadded, Padded },
        { "ed", TCipherState::csPadded, Padded },
        { "dD", TCipherState::csPadded, Padded },
        { "ED", TCipherState::csEncode, InvalidState },
        { "DE", TCipherState::csDecode, InvalidState },
        { "EN", TCipherState::csDone, {} },
        { "eNN", TCipherState::csDone, {} },
        { "eND", TCipherState::csDecode, {} },
        { "dNe", TCipherState::csPadded, {} },
    };
    for (const CipherKind& kind : cipherKinds()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.steps);
            const auto cipher = kind.make();
            cipher->Init(QByteArray("key"), {}, 0xFF);
            QString error;
            // The run stops at the first error, so the state checked afterwards is the one the
            // refused call left behind. In "eE" it must still be csPadded.
            for (const char* step = c.steps; *step && error.isEmpty(); ++step) {
                const bool tail = *step == 'e' || *step == 'd';
                // With an 8-byte block, '0' gives 0 bytes, 'E' gives 8 and 'e' gives 9. The ninth
                // byte is the tail that moves the cipher to csPadded.
                QByteArray data(*step == '0' ? 0 : kind.blockSize + (tail ? 1 : 0), 'm');
                error = errorOf([&] {
                    if (*step == 'N')
                        cipher->Done();
                    else if (*step == 'D' || *step == 'd')
                        cipher->Decode(bytes(data), bytes(data), data.size());
                    else
                        cipher->Encode(bytes(data), bytes(data), data.size());
                });
            }
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(cipher->State(), c.state);
        }
    }
}

TEST(CipherChain, RefusesToWorkWithoutAKey)
{
    for (const CipherKind& kind : cipherKinds()) {
        SCOPED_TRACE(kind.name);
        const auto cipher = kind.make();
        QByteArray data(3, 'm');
        EXPECT_EQ(errorOf([&] { cipher->Encode(bytes(data), bytes(data), 3); }), InvalidState);
        // Done succeeds without a key and even reports csDone, yet Decode is still refused.
        // Permission to work therefore depends on a key having been set, not on the state alone.
        cipher->Done();
        EXPECT_EQ(cipher->State(), TCipherState::csDone);
        EXPECT_EQ(errorOf([&] { cipher->Decode(bytes(data), bytes(data), 3); }), InvalidState);
        cipher->Init(QByteArray("k"), {}, 0xFF);
        // Protect discards the key and zeroes the vector. The Done that follows must not make the
        // cipher usable again.
        cipher->Protect();
        EXPECT_EQ(cipher->State(), TCipherState::csNew);
        EXPECT_EQ(cipher->InitVector(), QByteArray(kind.blockSize, '\0'));
        cipher->Done();
        EXPECT_EQ(errorOf([&] { cipher->Encode(bytes(data), bytes(data), 3); }), InvalidState);
    }
}

// Each cipher next to the published primitive that the chain must be built on.
class CipherChainReference : public ::testing::Test {
protected:
    // The block functions made by blockOf and threeLane refer to members of the fixture, so a Case
    // must not outlive it.
    struct Case {
        std::unique_ptr<TDECCipher> cipher;
        QByteArray key;
        BlockFunction block;
        BlockFunction keystream; // the tail's block function: single DES under K3 for 3DES
    };

    std::vector<Case> cases()
    {
        std::vector<Case> all;
        all.push_back({ std::make_unique<TCipher_Blowfish>(), key8, blockOf(blowfish), blockOf(blowfish) });
        all.push_back({ std::make_unique<TCipher_Rijndael>(), key16, blockOf(aes), blockOf(aes) });
        all.push_back({ std::make_unique<TCipher_1DES>(), key8, blockOf(des), blockOf(des) });
        all.push_back({ std::make_unique<TCipher_3DES>(), key24, blockOf(ede3), blockOf(desK3) });
        // The three-lane block has no library twin; its block function is checked on its own.
        all.push_back({ std::make_unique<TCipher_3TDES>(), key24, threeLane(), threeLane() });
        return all;
    }

    // encipherOneBlock calls Init with a zero vector each time, so no chaining carries over
    // between blocks and the result is the bare block function. The input is copied before the
    // output is written, which lets referenceEncode pass the same buffer for both. A separate
    // instance is used so that the cipher under test keeps its own state.
    BlockFunction threeLane()
    {
        return [this](const std::uint8_t* in, std::uint8_t* out) {
            const QByteArray block
                = encipherOneBlock(m_threeLane, key24, QByteArray(reinterpret_cast<const char*>(in), 24));
            std::memcpy(out, block.constData(), 24);
        };
    }

    // The keys must stay declared above the library ciphers, because members are initialised in
    // declaration order and the ciphers read the key bytes in their constructors.
    const QByteArray key8 = fromHex("0123456789abcdef");
    const QByteArray key16 = fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray key24 = fromHex("0123456789abcdef23456789abcdef01456789abcdef0123");
    const CryptoPP::Blowfish::Encryption blowfish { bytes(key8), 8 };
    const CryptoPP::AES::Encryption aes { bytes(key16), 16 };
    const CryptoPP::DES::Encryption des { bytes(key8), 8 };
    const CryptoPP::DES_EDE3::Encryption ede3 { bytes(key24), 24 };
    // Bytes 16 to 23 of key24, 456789abcdef0123, are K3.
    const CryptoPP::DES::Encryption desK3 { bytes(key24) + 16, 8 };
    TCipher_3TDES m_threeLane;
};

TEST_F(CipherChainReference, EveryLengthEnciphersAsPublishedAndRoundTrips)
{
    for (Case& c : cases()) {
        const int n = c.cipher->Context().BufferSize;
        // With no vector given, the cipher derives one by enciphering a block of the filler byte,
        // here 0xFF. The lines below compute the same value with the reference block function.
        c.cipher->Init(c.key, {}, 0xFF);
        QByteArray vector(n, '\xff');
        c.block(bytes(vector), bytes(vector));
        ASSERT_EQ(c.cipher->InitVector().toHex(), vector.toHex());
        // Runs from the empty message to three blocks plus the longest tail, which is 0 to 31 for
        // an 8-byte block.
        for (int length = 0; length <= 3 * n + n - 1; ++length) {
            SCOPED_TRACE(std::to_string(n) + "-byte block, length " + std::to_string(length));
            QByteArray message;
            for (int i = 0; i < length; ++i)
                message.append(char(i * 37 + 11));
            QByteArray data = message;
            // Without this the previous message's tail would leave the cipher padded and refuse
            // the call, and the feedback would not match the reference, which starts from the
            // vector each time.
            c.cipher->Done();
            c.cipher->Encode(bytes(data), bytes(data), data.size());
            EXPECT_EQ(data.toHex(), referenceEncode(message, vector, c.block, c.keystream).toHex());
            EXPECT_EQ(c.cipher->State(), length % n ? TCipherState::csPadded : TCipherState::csEncode);
            c.cipher->Done();
            c.cipher->Decode(bytes(data), bytes(data), data.size());
            EXPECT_EQ(data, message);
        }
    }
}

TEST_F(CipherChainReference, LongMessagesDecodeInPlaceAndIntoOtherMemory)
{
    // Long enough to cross the batches a cipher may decipher at once (a few KB), with and
    // without a tail.
    const int lengths[] = { 4095, 4096, 4097, 3 * 4096 + 24 + 5, 65536 + 16 };
    for (Case& c : cases()) {
        const TDECCipher& cipher = *c.cipher;
        if (typeid(cipher) == typeid(TCipher_3DES))
            continue; // decodes fully only in place, checked on its own
        c.cipher->Init(c.key, {}, 0xFF);
        const QByteArray vector = c.cipher->InitVector();
        // For 24-byte blocks each of these lengths leaves a tail, for example 4096 = 170 * 24 +
        // 16. The cases without a tail come from the 8- and 16-byte blocks.
        for (const int length : lengths) {
            SCOPED_TRACE(std::to_string(c.cipher->Context().BufferSize) + "-byte block, length "
                + std::to_string(length));
            QByteArray message;
            // i * 131 alone repeats every 256 bytes. Mixing in i >> 7 makes neighbouring 4 KB
            // stretches differ, so a batch written to the wrong place shows up.
            for (int i = 0; i < length; ++i)
                message.append(char((i * 131) ^ (i >> 7)));
            QByteArray encrypted = message;
            c.cipher->Done();
            c.cipher->Encode(bytes(encrypted), bytes(encrypted), encrypted.size());
            ASSERT_EQ(encrypted.toHex(), referenceEncode(message, vector, c.block, c.keystream).toHex());

            // The separate destination has to come first, because the in-place decode overwrites
            // the ciphertext.
            QByteArray separate(length, '\0');
            c.cipher->Done();
            c.cipher->Decode(bytes(encrypted), bytes(separate), length);
            EXPECT_EQ(separate, message);
            c.cipher->Done();
            c.cipher->Decode(bytes(encrypted), bytes(encrypted), length);
            EXPECT_EQ(encrypted, message);
        }
    }
}

TEST_F(CipherChainReference, TripleDesDecodesFullyOnlyInPlace)
{
    TCipher_3DES cipher;
    cipher.Init(key24, {}, 0xFF);
    const QByteArray plain("8 bytes!");
    QByteArray encrypted = plain;
    cipher.Encode(bytes(encrypted), bytes(encrypted), 8);

    cipher.Done();
    QByteArray separate(8, '\0');
    cipher.Decode(bytes(encrypted), bytes(separate), 8);
    // Only the last pass lands in a separate destination: DES decryption under K1.
    QByteArray expected = encrypted;
    const CryptoPP::DES::Decryption desK1(bytes(key24), 8);
    desK1.ProcessBlock(bytes(expected));
    // Undoes the chaining for the first block, whose feedback is the vector itself.
    XorBlocks(bytes(expected), bytes(cipher.InitVector()), 8, bytes(expected));
    EXPECT_EQ(separate.toHex(), expected.toHex());
    EXPECT_NE(separate, plain);

    // The call above must have left the ciphertext in the source untouched, as the same bytes are
    // now decoded in place.
    cipher.Done();
    cipher.Decode(bytes(encrypted), bytes(encrypted), 8);
    EXPECT_EQ(encrypted, plain);
}

TEST(CipherChain, TripleDesTransportKeyTailIsSingleDesUnderTheZeroK3)
{
    // The 6-byte key: K1 = key and two zero bytes, K2 = K3 = 0, so the vector is E_K1(FF..FF)
    // and a one-byte message is XORed with the first byte of E_0(vector).
    const QByteArray key("GoLvar");
    TCipher_3DES cipher;
    cipher.Init(key, {}, 0xFF);
    QByteArray vector(8, '\xff');
    const QByteArray k1 = key + QByteArray(2, '\0');
    CryptoPP::DES::Encryption(bytes(k1), 8).ProcessBlock(bytes(vector));
    EXPECT_EQ(cipher.InitVector().toHex(), vector.toHex());

    // The message is shorter than a block, so it goes straight to the tail and only the first byte
    // of this keystream is used.
    QByteArray keystream(8, '\0');
    CryptoPP::DES::Encryption(bytes(QByteArray(8, '\0')), 8).ProcessBlock(bytes(vector), bytes(keystream));
    QByteArray data("p");
    cipher.Encode(bytes(data), bytes(data), 1);
    EXPECT_EQ(std::uint8_t(data[0]), std::uint8_t('p' ^ keystream[0]));
}

TEST(CipherChain, BinaryFormsCarryTheCipherTextAsHex)
{
    TCipher_Rijndael cipher;
    cipher.Init({}, {}, 0xFF);
    const TFormat_HEXL hexl;
    EXPECT_EQ(cipher.EncodeBinary({}, hexl), QByteArray());
    EXPECT_EQ(cipher.State(), TCipherState::csEncode);
    cipher.Done();
    const QByteArray text = cipher.EncodeBinary(QByteArrayView("seventeen bytes!!"), hexl);
    // 17 bytes are one 16-byte block and a one-byte tail, and the ciphertext is not lengthened, so
    // the hex text has 34 digits.
    EXPECT_EQ(text.size(), 34);
    cipher.Done();
    EXPECT_EQ(cipher.DecodeBinary(text, hexl), QByteArray("seventeen bytes!!"));
    cipher.Done();
    // The format takes lowercase digits only. The check relies on the text holding at least one
    // letter, since toUpper leaves the digits 0 to 9 as they are.
    EXPECT_THROW(cipher.DecodeBinary(text.toUpper(), hexl), EDECException);
}
