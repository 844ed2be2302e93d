/*
 * Checks the transport ciphers through the filter registry: names, wire form, key handling and
 * failure on bad text. ProcessInput turns a plain message into lower-case hex and ProcessOutput
 * turns hex back into the message. The registry and the 3DES key are shared process state, so the
 * fixture registers the filters before each test and unregisters them after it, which also clears
 * the key. A key must be set before its filter is created, because a built filter keeps the key it
 * started with.
 */
#include "CipherTestSupport.h"
#include "server/filters/CipherFilters.h"
#include "server/filters/DECUtil.h"

#include <cryptopp/des.h>
#include <gtest/gtest.h>
#include <map>

using namespace Qt::StringLiterals;

namespace {

using platform::TransportFilter;
using platform::TransportFilterRegistry;

// blockSize sets how far the round-trip test counts: 8 gives lengths 0 to 31 and 24 gives 0 to 95,
// so empty messages, lone tails and full blocks with and without a tail all occur.
const struct {
    const char* name;
    int blockSize;
} filterKinds[] = { { "Blowfish", 8 }, { "Rijndael", 16 }, { "3TDES", 24 }, { "3DES", 8 } };

std::unique_ptr<TransportFilter> create(const char* name)
{
    return TransportFilterRegistry::instance().create(QString::fromLatin1(name));
}

QByteArray message(int length)
{
    QByteArray m;
    // The step of 13 is odd, so no byte value repeats within 256 bytes; the values start at 0xC3
    // and wrap past 0xFF to 0x04 at i = 5.
    for (int i = 0; i < length; ++i)
        m.append(char(0xC3 + 13 * i));
    return m;
}

bool isLowerHex(const QByteArray& text)
{
    return std::all_of(
        text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

class CipherFilters : public ::testing::Test {
protected:
    void SetUp() override { registerCipherFilters(); }
    // Also runs after a test that has unregistered the filters itself, so a second call must be
    // harmless.
    void TearDown() override { unregisterCipherFilters(); }
};

} // namespace

TEST_F(CipherFilters, RegistryBuildsEachFilterByItsName)
{
    for (const auto& kind : filterKinds) {
        SCOPED_TRACE(kind.name);
        const auto filter = create(kind.name);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->Id(), QString::fromLatin1(kind.name));
        EXPECT_FALSE(filter->SetParameterValue(u"key"_s, u"value"_s));
    }
    EXPECT_FALSE(create("ZLibCompression"));
    unregisterCipherFilters();
    for (const auto& kind : filterKinds)
        EXPECT_FALSE(TransportFilterRegistry::instance().contains(QString::fromLatin1(kind.name)));
}

TEST_F(CipherFilters, EveryMessageLengthTravelsBothWaysAsLowerCaseHex)
{
    setT3DESFilterKey(QByteArray(DefaultT3DESTransportKey));
    for (const auto& kind : filterKinds) {
        const auto client = create(kind.name);
        const auto server = create(kind.name);
        for (int length = 0; length <= 4 * kind.blockSize - 1; ++length) {
            SCOPED_TRACE(std::string(kind.name) + " length " + std::to_string(length));
            const QByteArray plain = message(length);
            const QByteArray wire = client->ProcessInput(plain);
            EXPECT_EQ(wire.size(), 2 * length);
            EXPECT_TRUE(isLowerHex(wire));
            EXPECT_EQ(client->ProcessInput(plain), wire); // every message starts from the vector
            EXPECT_EQ(server->ProcessOutput(wire), plain);
            // The answer goes back on the same objects, whatever state the request left.
            EXPECT_EQ(client->ProcessOutput(server->ProcessInput(plain)), plain);
        }
    }
}

TEST_F(CipherFilters, WireBytesFollowTheKeyAndTheChain)
{
    // 3DES with the transport key: K1 = key and two zeros, K2 = K3 = 0; full blocks are EDE,
    // the tail's keystream single DES under K3.
    setT3DESFilterKey(QByteArray(DefaultT3DESTransportKey));
    const QByteArray key = QByteArray(DefaultT3DESTransportKey) + QByteArray(18, '\0');
    const CryptoPP::DES_EDE3::Encryption ede3(bytes(key), 24);
    const CryptoPP::DES::Encryption desK3(bytes(key) + 16, 8);
    // The start vector is eight 0xFF bytes enciphered in place under the full key, so it changes
    // with the key.
    QByteArray vector(8, '\xff');
    ede3.ProcessBlock(bytes(vector));
    const auto filter = create("3DES");
    // 3 bytes are a tail alone, 16 are two full blocks, and 17 are two blocks with a one-byte
    // tail, so both ciphers and the step between them are exercised.
    for (const int length : { 3, 16, 17 }) {
        SCOPED_TRACE(length);
        const QByteArray plain = message(length);
        EXPECT_EQ(filter->ProcessInput(plain),
            referenceEncode(plain, vector, blockOf(ede3), blockOf(desK3)).toHex());
    }
}

TEST_F(CipherFilters, TheKeyIsTakenWhenTheFilterIsBuilt)
{
    const QByteArray plain = message(20);
    std::map<std::string, QByteArray> unkeyed;
    for (const auto& kind : filterKinds)
        unkeyed[kind.name] = create(kind.name)->ProcessInput(plain);
    EXPECT_NE(unkeyed["3DES"], plain.toHex()); // the all-zero key still enciphers
    const auto before = create("3DES");

    setT3DESFilterKey(QByteArray(DefaultT3DESTransportKey));
    EXPECT_EQ(before->ProcessInput(plain), unkeyed["3DES"]);
    for (const auto& kind : filterKinds) {
        SCOPED_TRACE(kind.name);
        // Only the cipher that the key belongs to may change its output; the others must still
        // give the text recorded before the key was set.
        const bool keyed = QLatin1String(kind.name) == T3DESFilter::Name();
        EXPECT_EQ(create(kind.name)->ProcessInput(plain) == unkeyed[kind.name], !keyed);
    }

    unregisterCipherFilters();
    registerCipherFilters();
    EXPECT_EQ(create("3DES")->ProcessInput(plain), unkeyed["3DES"]); // unregistering cleared the key
}

TEST_F(CipherFilters, AKeyLongerThanTheCipherTakesFailsTheFilter)
{
    setT3DESFilterKey(QByteArray(24, 'k'));
    EXPECT_TRUE(create("3DES"));
    // Setting the long key is expected to succeed; the failure comes from create, so only that
    // call stands in the try block.
    setT3DESFilterKey(QByteArray(25, 'k'));
    try {
        create("3DES");
        ADD_FAILURE() << "a 25-byte key was accepted";
    } catch (const EDECException& e) {
        EXPECT_EQ(e.message(), u"Keymaterial is too large for use (Security Issue)"_s);
    }
}

TEST_F(CipherFilters, MalformedIncomingTextFailsThatMessageOnly)
{
    for (const auto& kind : filterKinds) {
        SCOPED_TRACE(kind.name);
        const auto sender = create(kind.name);
        const auto receiver = create(kind.name);
        const QByteArray wire = sender->ProcessInput(QByteArray("{\"result\":[1]}"));
        // The upper-case variant is malformed only if the wire text holds a digit from a to f, so
        // the message must yield one under each cipher.
        for (const QByteArray& bad :
            { wire.toUpper(), wire + ' ', wire + "\r\n", QByteArray("0x12"), QByteArray("zz") }) {
            try {
                receiver->ProcessOutput(bad);
                ADD_FAILURE() << bad.constData();
            } catch (const EDECException& e) {
                EXPECT_EQ(e.message(), u"Input is not an valid HEXL format."_s);
            }
            // The same receiver must still read the good text after each failure, so a failed
            // decode may leave no state behind.
            EXPECT_EQ(receiver->ProcessOutput(wire), QByteArray("{\"result\":[1]}"));
        }
        EXPECT_EQ(receiver->ProcessOutput({}), QByteArray());
        EXPECT_EQ(receiver->ProcessOutput(wire + '7'), QByteArray("{\"result\":[1]}"));
    }
}
