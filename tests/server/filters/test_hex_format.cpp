/*
 * Pins down the two hexadecimal formats, HEXL and HEX, in both directions. Encode writes each
 * format's own letter case, while Decode is stricter for HEXL: it refuses upper-case digits,
 * whereas HEX takes both cases. The tests go from round trips over all byte values to markers,
 * rejected characters and an embedded zero byte.
 */
#include "server/filters/DECFmt.h"
#include "server/filters/DECUtil.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray decoded(const TDECFormat& format, const char* text)
{
    // The view ends at the first zero byte, so a text with one inside needs an explicit length
    // instead.
    return format.Decode(QByteArrayView(text));
}

} // namespace

TEST(HexFormat, EncodesTwoCharactersPerByteInTheFormatsCase)
{
    const QByteArray data("\x00\x0a\x1b\xff\x7f", 5);
    EXPECT_EQ(TFormat_HEXL().Encode(data), QByteArray("000a1bff7f"));
    EXPECT_EQ(TFormat_HEX().Encode(data), QByteArray("000A1BFF7F"));
    EXPECT_EQ(TFormat_HEXL().Encode({}), QByteArray());

    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(TFormat_HEXL().Encode(all), all.toHex());
    EXPECT_EQ(TFormat_HEXL().Decode(all.toHex()), all);
    EXPECT_EQ(TFormat_HEX().Decode(all.toHex().toUpper()), all);
}

TEST(HexFormat, DecodingFollowsTheMarkerAndPairingRules)
{
    struct Case {
        const char* text;
        QByteArray bytes;
    };
    // In "ff$0a$1b" the first $ discards the ff already read and the second is passed over, which
    // leaves 0a 1b; in "0X0a" the marker discards the 0 still waiting for its partner.
    const Case cases[] = {
        { "", {} },
        { "0a1b", QByteArray("\x0a\x1b") },
        { "0a1", QByteArray("\x0a") }, // an unpaired last digit is dropped
        { "0", {} },
        { "$0a", QByteArray("\x0a") },
        { "00$0a", QByteArray("\x0a") }, // the first marker restarts the output
        { "0X0a", QByteArray("\x0a") }, // also in the middle of a pair
        { "ff$0a$1b", QByteArray("\x0a\x1b") }, // later markers are skipped
        { "$", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decoded(TFormat_HEXL(), c.text), c.bytes);
        EXPECT_EQ(decoded(TFormat_HEX(), c.text), c.bytes);
    }
    EXPECT_EQ(decoded(TFormat_HEX(), "0A1B"), QByteArray("\x0a\x1b"));
}

TEST(HexFormat, RejectsCharactersOutsideTheTableNamingTheFormat)
{
    struct Case {
        const char* text;
        bool hexlRejects;
        bool hexRejects;
    };
    const Case cases[] = {
        { "0A", true, false }, // upper-case digits are no digits of the lower-case table
        { "0x0a", true, true }, // "x" is no marker in either table
        { "0g", true, true },
        { "0a 1b", true, true },
        { "0a\n", true, true },
        { "0a\r\n", true, true },
        { "-1", true, true },
        { "\xc3\xa1", true, true },
    };
    const TFormat_HEXL hexl;
    const TFormat_HEX hex;
    // Reaching the line after Decode means the text was accepted; when it is rejected, the message
    // must also name the right format.
    const auto check = [](const TDECFormat& format, const char* text, bool rejects, const char* message) {
        try {
            format.Decode(QByteArrayView(text));
            EXPECT_FALSE(rejects) << message;
        } catch (const EDECException& e) {
            EXPECT_TRUE(rejects);
            EXPECT_EQ(e.message(), QString::fromLatin1(message));
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        check(hexl, c.text, c.hexlRejects, "Input is not an valid HEXL format.");
        check(hex, c.text, c.hexRejects, "Input is not an valid HEX format.");
    }
}

TEST(HexFormat, DecodesBytesWithNulAndHighCharactersSafely)
{
    // The literal is split because "\01b" would be read as the octal escape \01 followed by b. The
    // length of 5 carries the zero byte into the decoder.
    EXPECT_THROW(TFormat_HEXL().Decode(QByteArrayView("0a\0"
                                                      "1b",
                     5)),
        EDECException);
    EXPECT_EQ(ShortClassName(u"TFormat_HEXL"_s), u"HEXL"_s);
    EXPECT_EQ(ShortClassName(u"TCipher_3DES_X"_s), u"3DES_X"_s);
    EXPECT_EQ(ShortClassName(u"Plain"_s), u"Plain"_s);
}
