/*
 * Checks the helpers that turn dates and amounts into text and back, shorten server error
 * messages, and settle small questions such as whether a text is an integer. The date lines are
 * tested without touching the settings, whereas amounts follow the decimal separator in force for
 * the process, so their tests run in a fixture that saves the settings before each test and
 * restores them after it. Malformed dates and amounts must raise ConversionError with an exact
 * message, not yield a default.
 */
#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"
#include "server/u_globalFunctions.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using platform::ConversionError;
using platform::DateTime;
using platform::FormatSettings;

namespace {

QString lines(const char* text)
{
    return QString::fromLatin1(text);
}

TEST(DateLines, WriteAndReadTheSevenLines)
{
    // The lines are year, month, day, hour, minute, second and millisecond, without leading zeros
    // and each ended by CR LF, the last one too. A default DateTime is the epoch, midnight of 30
    // December 1899.
    struct Case {
        DateTime value;
        const char* text;
    } cases[] = {
        { *DateTime::fromParts(2014, 5, 31), "2014\r\n5\r\n31\r\n0\r\n0\r\n0\r\n0\r\n" },
        { DateTime(), "1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n" },
        { *DateTime::fromParts(2015, 1, 2, 3, 4, 5, 678), "2015\r\n1\r\n2\r\n3\r\n4\r\n5\r\n678\r\n" },
        { *DateTime::fromParts(9999, 12, 31, 23, 59, 59, 999),
            "9999\r\n12\r\n31\r\n23\r\n59\r\n59\r\n999\r\n" },
        // Before the epoch with a time of day: read back to the same moment.
        { *DateTime::fromParts(1899, 12, 29, 6), "1899\r\n12\r\n29\r\n6\r\n0\r\n0\r\n0\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dateTimeToLines(c.value), lines(c.text));
        EXPECT_EQ(linesToDateTime(lines(c.text)), c.value);
    }
}

TEST(DateLines, ReaderAcceptsOtherLineEnds)
{
    const DateTime expected = *DateTime::fromParts(2015, 1, 2, 3, 4, 5, 678);
    // LF, CR and CR LF all end a line, the last line may go without an end, and text after the
    // seventh line is ignored.
    for (const char* text : { "2015\n1\n2\n3\n4\n5\n678", "2015\r1\r2\r3\r4\r5\r678\r",
             "2015\r\n1\r\n2\r\n3\r\n4\r\n5\r\n678", "2015\r\n1\r\n2\r\n3\r\n4\r\n5\r\n678\r\nrest\r\n" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(linesToDateTime(lines(text)), expected);
    }
}

TEST(DateLines, MalformedTextsAreConversionErrors)
{
    // An empty text is reported as a bad year, not as too few lines. Numbers must fit an integer,
    // which 99999999999 does not; date and time are then checked for range, each with its own
    // message that shows the values without padding, as in 24:0:0.0.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        { "2015\r\n1\r\n2\r\n3\r\n4\r\n5\r\n", "the date text has 6 lines, seven expected" },
        { "", "'' is not a valid integer value (year)" },
        { "2015\r\nx\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", "'x' is not a valid integer value (month)" },
        { "2015\r\n2\r\n30\r\n0\r\n0\r\n0\r\n0\r\n", "invalid argument to date encode: 2015-2-30" },
        { "0\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n", "invalid argument to date encode: 0-1-1" },
        { "2015\r\n1\r\n1\r\n24\r\n0\r\n0\r\n0\r\n", "invalid argument to time encode: 24:0:0.0" },
        { "2015\r\n1\r\n1\r\n0\r\n0\r\n0\r\n1000\r\n", "invalid argument to time encode: 0:0:0.1000" },
        { "2015\r\n1\r\n1\r\n0\r\n0\r\n0\r\n99999999999\r\n",
            "'99999999999' is not a valid integer value (millisecond)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            linesToDateTime(lines(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

class AmountText : public testing::Test {
protected:
    void SetUp() override { m_saved = FormatSettings::current(); }
    void TearDown() override { FormatSettings::replace(m_saved); }
    static void useDecimalSeparator(QChar separator)
    {
        // Changes a copy and replaces the whole, so other settings stay as they were. The no-break
        // space as thousand separator lets the refusal test show that textToAmount takes no
        // grouping.
        FormatSettings settings = FormatSettings::current();
        settings.decimalSeparator = separator;
        settings.thousandSeparator = QChar(0xA0);
        FormatSettings::replace(settings);
    }

private:
    FormatSettings m_saved;
};

TEST_F(AmountText, GeneralFormatWithTheSettingsInForce)
{
    // Fifteen significant digits are kept and trailing zeros dropped. The sixteen digits of
    // 1234567890123456 therefore go to exponent form as 1,23456789012346E15, while the fifteen of
    // 123456789012345 stay plain; 999999999999999.9 rounds up to 1E15. Among the small values
    // 0,00001 is still plain and 1E-6 is not.
    struct Case {
        Extended value;
        const char* comma;
        const char* point;
    } cases[] = {
        { 1234.5L, "1234,5", "1234.5" },
        { 0.1L, "0,1", "0.1" },
        { 1000000.0L, "1000000", "1000000" },
        { 0.0L, "0", "0" },
        { -2.25L, "-2,25", "-2.25" },
        { 1e20L, "1E20", "1E20" },
        { 1e-6L, "1E-6", "1E-6" },
        { 0.00001L, "0,00001", "0.00001" },
        { 1.5e-7L, "1,5E-7", "1.5E-7" },
        { 123456789012345.0L, "123456789012345", "123456789012345" },
        { 1234567890123456.0L, "1,23456789012346E15", "1.23456789012346E15" },
        { 2.0L / 3.0L, "0,666666666666667", "0.666666666666667" },
        { 999999999999999.9L, "1E15", "1E15" },
        { -12345678.9L, "-12345678,9", "-12345678.9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        useDecimalSeparator(QLatin1Char(','));
        EXPECT_EQ(amountToText(c.value), QString::fromLatin1(c.comma));
        // The text holds fifteen digits, so the value read back may differ slightly; the allowance
        // scales with the value and is zero for 0, which must come back exact.
        EXPECT_NEAR(double(textToAmount(QString::fromLatin1(c.comma))), double(c.value),
            std::fabs(double(c.value)) * 1e-14);
        useDecimalSeparator(QLatin1Char('.'));
        EXPECT_EQ(amountToText(c.value), QString::fromLatin1(c.point));
        EXPECT_NEAR(double(textToAmount(QString::fromLatin1(c.point))), double(c.value),
            std::fabs(double(c.value)) * 1e-14);
    }
}

TEST_F(AmountText, ReaderTakesSignsExponentsAndBlanks)
{
    useDecimalSeparator(QLatin1Char(','));
    struct Case {
        const char* text;
        double value;
    } cases[] = { { " 12,5 ", 12.5 }, { "+3", 3 }, { "-0,5e2", -50 }, { "1E+3", 1000 }, { ",5", 0.5 },
        { "5,", 5 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(double(textToAmount(QString::fromLatin1(c.text))), c.value);
    }
}

TEST_F(AmountText, TextThatIsNoNumberInTheSettingsIsRefused)
{
    useDecimalSeparator(QLatin1Char(','));
    // The literal is split after the A0 escape because the escape would otherwise take the zeros
    // as further hex digits. That text is refused although the no-break space is the thousand
    // separator in force, and 12.5 is refused because the decimal separator is a comma.
    for (const char* bad : { "", " ", "12.5", "1 000",
             "1\xA0"
             "000",
             "abc", "1E", "1e+", "--1", ",", "1,2,3", "1E99999", "INF", "NAN" }) {
        SCOPED_TRACE(bad);
        try {
            textToAmount(QString::fromLatin1(bad));
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.what(),
                "'" + QString::fromLatin1(bad).toStdString() + "' is not a valid floating point value");
        }
    }
}

TEST(GlobalHelpers, StripErrorPrefix)
{
    // Everything up to the first colon goes, with the colon itself; later colons and the blank
    // after it stay, so "A: b: c" becomes " b: c".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "EDatabaseError: Záznam je zamčen.", " Záznam je zamčen." },
        { "no colon here", "no colon here" },
        { "A: b: c", " b: c" },
        { "ends with:", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(stripErrorPrefix(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

// A message box shows the server's sentence as a sentence: no blank before it, a capital first.
TEST(GlobalHelpers, ShownServerErrorIsASentence)
{
    EXPECT_EQ(shownServerError(u"Chybný požadavek: nový subjekt patří pod existující uzel."_s),
        u"Nový subjekt patří pod existující uzel."_s);
    EXPECT_EQ(shownServerError(u"EDatabaseError: Záznam je zamčen."_s), u"Záznam je zamčen."_s);
    EXPECT_EQ(shownServerError(u"A:   čas: 10:00"_s), u"Čas: 10:00"_s);
    EXPECT_EQ(shownServerError(u"bez dvojtečky"_s), u"Bez dvojtečky"_s);
    EXPECT_EQ(shownServerError(u"končí:"_s), QString());
    EXPECT_EQ(shownServerError(u"X: "_s), QString());
}

TEST(GlobalHelpers, TrimOrDefaultBoolToANAndIsInteger)
{
    // The default is returned as given, blanks included; trimming also takes control characters
    // such as U+0001.
    EXPECT_EQ(trimOrDefault(u"   "_s, u" x "_s), u" x "_s);
    EXPECT_EQ(trimOrDefault(u" word "_s, u"d"_s), u"word"_s);
    EXPECT_EQ(trimOrDefault(u"\t\r\na b\x01"_s, u"d"_s), u"a b"_s);
    EXPECT_EQ(trimOrDefault(QString(), u"d"_s), u"d"_s);
    EXPECT_EQ(boolToAN(true), u"A"_s);
    EXPECT_EQ(boolToAN(false), u"N"_s);
    // The limits are those of a signed 32-bit integer: 2147483647 passes and 2147483648 does not.
    for (const char* yes : { "0", "-5", "2147483647", "-2147483648", "+7" })
        EXPECT_TRUE(isInteger(QString::fromLatin1(yes))) << yes;
    for (const char* no : { "", "2147483648", "1.5", "abc", "12a" })
        EXPECT_FALSE(isInteger(QString::fromLatin1(no))) << no;
}

TEST(GlobalHelpers, NewGuidStringIsBracedUpperCaseAndNew)
{
    static const QRegularExpression form(
        u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"_s);
    const QString a = newGuidString();
    // 32 hex digits, four hyphens and two braces make 38.
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, newGuidString());
}

} // namespace
