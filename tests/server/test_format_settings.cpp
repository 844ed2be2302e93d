/*
 * Checks writing and reading of dates, times, numbers and money by a settings object instead of by
 * the machine's locale. Most tests start from one Czech set of settings, adjust what they need and
 * compare exact texts; the readers are given both good texts and bad ones, which must end in a
 * ConversionError. Very long inputs go through the same calls to show that nothing is cut off. The
 * settings in force are shared by the whole process, so the test that replaces them puts the
 * earlier ones back.
 */
#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using platform::ConversionError;
using platform::DateTime;
using platform::FormatSettings;

namespace {

// Czech settings as a server sends them.
FormatSettings czech()
{
    FormatSettings s;
    s.dateSeparator = QLatin1Char('.');
    s.timeSeparator = QLatin1Char(':');
    s.decimalSeparator = QLatin1Char(',');
    s.shortDateFormat = u"d.m.yyyy"_s;
    s.longDateFormat = u"d. mmmm yyyy"_s;
    s.shortTimeFormat = u"h:nn"_s;
    s.longTimeFormat = u"h:nn:ss"_s;
    s.timeAMString = u"dop."_s;
    s.timePMString = u"odp."_s;
    s.shortMonthNames = { u"I"_s, u"II"_s, u"III"_s, u"IV"_s, u"V"_s, u"VI"_s, u"VII"_s, u"VIII"_s, u"IX"_s,
        u"X"_s, u"XI"_s, u"XII"_s };
    s.longMonthNames = { u"leden"_s, u"únor"_s, u"březen"_s, u"duben"_s, u"květen"_s, u"červen"_s,
        u"červenec"_s, u"srpen"_s, u"září"_s, u"říjen"_s, u"listopad"_s, u"prosinec"_s };
    s.shortDayNames = { u"ne"_s, u"po"_s, u"út"_s, u"st"_s, u"čt"_s, u"pá"_s, u"so"_s };
    s.longDayNames
        = { u"neděle"_s, u"pondělí"_s, u"úterý"_s, u"středa"_s, u"čtvrtek"_s, u"pátek"_s, u"sobota"_s };
    s.twoDigitYearCenturyWindow = 50;
    return s;
}

TEST(FormatSettings, DatePatterns)
{
    const FormatSettings s = czech();
    // The 78 milliseconds tell the two forms apart: zzz pads to 078 while z gives 78.
    const DateTime friday = *DateTime::fromParts(2015, 1, 2, 15, 4, 5, 78);
    const DateTime midnight = *DateTime::fromParts(2014, 5, 31);
    // A slash stands for the date separator, so d/m/yy gives 2.1.15. The letter m means the month
    // except after an hour, where h:mm gives 15:04. The am/pm and A/P forms write their own
    // letters, while ampm takes the strings of the settings, and each of them turns the hour into
    // twelve-hour form, so midnight is 12. Pattern c leaves the time out at midnight.
    struct Case {
        const char* pattern;
        DateTime value;
        const char* text;
    } cases[] = {
        { "dd.mm.yyyy hh:nn:ss.zzz", friday, "02.01.2015 15:04:05.078" },
        { "d/m/yy", friday, "2.1.15" },
        { "dddd d. mmmm yyyy", friday, "pátek 2. leden 2015" },
        { "ddd mmm", friday, "pá I" },
        { "ddddd", friday, "2.1.2015" },
        { "dddddd", friday, "2. leden 2015" },
        { "c", friday, "2.1.2015 15:04:05" },
        { "c", midnight, "31.5.2014" },
        { "h:mm", friday, "15:04" },
        { "hh:nn am/pm", friday, "03:04 pm" },
        { "h AM/PM", midnight, "12 AM" },
        { "h A/P", friday, "3 P" },
        { "h:nn ampm", midnight, "12:00 dop." },
        { "t", friday, "15:04" },
        { "tt", friday, "15:04:05" },
        { "'den' d \"v\" m", friday, "den 2 v 1" },
        { "z", friday, "78" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(s.formatDateTime(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(s.dateToText(friday), u"2.1.2015"_s);
    EXPECT_EQ(s.timeToText(friday), u"15:04:05"_s);
    EXPECT_EQ(s.dateTimeToText(midnight), u"31.5.2014"_s);
}

TEST(FormatSettings, ReadsDatesAndTimesInTheOrderOfTheShortDateFormat)
{
    const FormatSettings dmy = czech();
    FormatSettings mdy = czech();
    mdy.shortDateFormat = u"m/d/yyyy"_s;
    mdy.dateSeparator = QLatin1Char('/');
    FormatSettings ymd = czech();
    ymd.shortDateFormat = u"yyyy-mm-dd"_s;
    ymd.dateSeparator = QLatin1Char('-');
    const int thisYear = QDate::currentDate().year();
    // The order of day, month and year comes from the short date format. Blanks around the parts
    // are ignored and a missing year means the current one. A two-digit year falls in the hundred
    // years that start fifty years back: in 2030 that is 1980 to 2079, so 14 is 2014, and once the
    // current year passes 2064 it becomes 2114.
    struct Case {
        const FormatSettings* settings;
        const char* text;
        DateTime value;
    } cases[] = {
        { &dmy, "31.12.2014", *DateTime::fromParts(2014, 12, 31) },
        { &dmy, " 31. 12. 2014 ", *DateTime::fromParts(2014, 12, 31) },
        { &dmy, "1.2.", *DateTime::fromParts(thisYear, 2, 1) },
        { &dmy, "31.12.14", *DateTime::fromParts(thisYear - 50 > 2014 ? 2114 : 2014, 12, 31) },
        { &mdy, "12/31/2014", *DateTime::fromParts(2014, 12, 31) },
        { &ymd, "2014-12-31", *DateTime::fromParts(2014, 12, 31) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.settings->textToDate(QString::fromLatin1(c.text)), c.value);
    }
    // A time without a date falls on 30 December 1899, so the whole DateTime can be compared.
    EXPECT_EQ(dmy.textToTime(u"13:45"), *DateTime::fromParts(1899, 12, 30, 13, 45));
    EXPECT_EQ(dmy.textToTime(u"1:05:07,250"), *DateTime::fromParts(1899, 12, 30, 1, 5, 7, 250));
    // The settings' own afternoon string moves 1:05 to 13:05, and the plain AM is understood
    // beside it, with 12:05 AM five minutes past midnight.
    EXPECT_EQ(dmy.textToTime(u"1:05 odp."), *DateTime::fromParts(1899, 12, 30, 13, 5));
    EXPECT_EQ(dmy.textToTime(u"12:05 AM"), *DateTime::fromParts(1899, 12, 30, 0, 5));
    EXPECT_EQ(dmy.textToDateTime(u"2.1.2015 3:04:05"), *DateTime::fromParts(2015, 1, 2, 3, 4, 5));
    EXPECT_EQ(dmy.textToDateTime(u"2.1.2015"), *DateTime::fromParts(2015, 1, 2));
}

TEST(FormatSettings, BadDateAndTimeTextsAreConversionErrors)
{
    const FormatSettings s = czech();
    // 2015 is no leap year, so 29 February is refused; a lone day lacks its month, and a year may
    // not have five digits.
    for (const char* bad :
        { "", "32.1.2014", "29.2.2015", "abc", "1.2.2014 x", "1", "0.0.0", "1.13.2014", "1.2.20145" })
        EXPECT_THROW(s.textToDate(QString::fromLatin1(bad)), ConversionError) << bad;
    // With an afternoon string the hour must fit the twelve-hour clock, so 13:00 odp. is refused
    // although 13 is a good hour without one.
    for (const char* bad : { "", "24:00", "12:60", "13:00 odp.", "1:2:3:4", "x" })
        EXPECT_THROW(s.textToTime(QString::fromLatin1(bad)), ConversionError) << bad;
    try {
        s.textToDateTime(u"2.1.2015 25:00");
        ADD_FAILURE() << "accepted";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'2.1.2015 25:00' is not a valid date and time");
    }
}

TEST(FormatSettings, LongPatternsAreWrittenWhole)
{
    const FormatSettings s = czech();
    const DateTime friday = *DateTime::fromParts(2015, 1, 2, 15, 4, 5, 78);
    // Runs of h, m and z are split into their longest fields: hh gives 15 a hundred thousand
    // times, mmmm gives leden fifty thousand times. 200000 is 66666 threes and two left over, so
    // the z run ends in 78 rather than 078. A run of y is a single year however long, letters a
    // that form no am/pm mark are copied as they stand, and paired quotes enclose nothing and
    // write nothing.
    const qsizetype n = 200'000;
    struct Case {
        QString pattern;
        QString text;
    } cases[] = {
        { QString(n, QLatin1Char('x')), QString(n, QLatin1Char('x')) },
        { QString(n, QLatin1Char('1')), QString(n, QLatin1Char('1')) },
        { QString(n, QLatin1Char('a')), QString(n, QLatin1Char('a')) },
        { QString(n, QLatin1Char('"')), QString() },
        { QString(n, QLatin1Char('h')), u"15"_s.repeated(n / 2) },
        { QString(n, QLatin1Char('z')), u"078"_s.repeated(n / 3) + u"78"_s },
        { QString(n, QLatin1Char('m')), u"leden"_s.repeated(n / 4) },
        { QString(n, QLatin1Char('y')), u"2015"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.left(1).toStdString());
        EXPECT_EQ(s.formatDateTime(c.pattern, friday), c.text);
    }
}

TEST(FormatSettings, LongMalformedTextsAreConversionErrors)
{
    const FormatSettings s = czech();
    const QString blanks(200'000, QLatin1Char(' '));
    const QString digits(200'000, QLatin1Char('1'));
    struct Case {
        // A pointer to member lets one loop drive the three readers, which share a signature.
        DateTime (FormatSettings::*read)(QStringView) const;
        QString text;
        const char* what;
    } cases[] = {
        { &FormatSettings::textToDate, u"2.1.2015"_s + blanks + u"x"_s, "date" },
        { &FormatSettings::textToDate, digits, "date" },
        { &FormatSettings::textToTime, u"15:04"_s + blanks + u"x"_s, "time" },
        { &FormatSettings::textToTime, digits, "time" },
        { &FormatSettings::textToDateTime, u"2.1.2015 15:04"_s + blanks + u"x"_s, "date and time" },
        { &FormatSettings::textToDateTime, u"2.1.2015"_s + blanks + digits, "date and time" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (s.*c.read)(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + c.text.toStdString() + "' is not a valid " + c.what);
        }
    }
    // Three ways to fail late: a letter after the digits, a second decimal separator, and a minus
    // with no digit.
    for (const QString& amount : { digits + u"x"_s, u"1,"_s + digits + u",5"_s, blanks + u"-"_s + blanks }) {
        try {
            s.textToFloat(amount);
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& e) {
            EXPECT_EQ(
                std::string(e.what()), "'" + amount.toStdString() + "' is not a valid floating point value");
        }
    }
}

TEST(FormatSettings, LoginReplacesTheSettingsInForce)
{
    // The old settings are kept as a copy and put back at the end; the checks between are EXPECT,
    // which lets the test run on to that line after a failure.
    const FormatSettings saved = FormatSettings::current();
    FormatSettings::replace(czech());
    EXPECT_EQ(FormatSettings::current().decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(FormatSettings::current().floatToText(1234.5L), u"1234,5"_s);
    FormatSettings::replace(saved);
    EXPECT_EQ(FormatSettings::current(), saved);
}

TEST(FormatSettings, MoneyAndGroupedNumbersFollowTheSettingsNotTheMachine)
{
    FormatSettings s = czech();
    s.thousandSeparator = QChar(0xA0);
    s.currencyString = u"Kč"_s;
    s.currencyFormat = 3; // "1 Kč"
    s.negCurrFormat = 8; // "-1 Kč"
    s.currencyDecimals = 2;
    const QString nb(QChar(0xA0));
    EXPECT_EQ(s.moneyToText(141000), u"141"_s + nb + u"000,00 Kč"_s);
    EXPECT_EQ(s.moneyToText(-1234.5), u"-1"_s + nb + u"234,50 Kč"_s);
    EXPECT_EQ(s.moneyToText(999.995), u"1"_s + nb + u"000,00 Kč"_s); // rounded up to the next thousand
    EXPECT_EQ(s.moneyToText(-0.001), u"0,00 Kč"_s); // no minus before a zero
    EXPECT_EQ(s.numberToText(1234567.891, 2), u"1"_s + nb + u"234"_s + nb + u"567,89"_s);
    // Zero decimals round 1234567.891 up to 1234568, and false leaves the groups unseparated.
    EXPECT_EQ(s.numberToText(1234567.891, 0, false), u"1234568"_s);
    // A # in the pattern writes a digit only where one is needed, so 1000 has no decimals and no
    // decimal separator, while 0 pads, as in 002,5.
    EXPECT_EQ(s.numberByPattern(1000, u"#,##0.## Kč"_s), u"1"_s + nb + u"000 Kč"_s);
    EXPECT_EQ(s.numberByPattern(2.5, u"0.##"_s), u"2,5"_s);
    EXPECT_EQ(s.numberByPattern(-2.5, u"000.0"_s), u"-002,5"_s);
    EXPECT_EQ(s.numberByPattern(7, u"00000000"_s), u"00000007"_s);

    // The currency string before the amount and a negative in brackets, as other settings ask.
    s.currencyFormat = 2; // "Kč 1"
    s.negCurrFormat = 14; // "(Kč 1)"
    s.thousandSeparator = QLatin1Char('.');
    EXPECT_EQ(s.moneyToText(1500), u"Kč 1.500,00"_s);
    EXPECT_EQ(s.moneyToText(-1500), u"(Kč 1.500,00)"_s);
}

TEST(FormatSettings, FromLocaleTakesThePlatformsLetters)
{
    const FormatSettings s = FormatSettings::fromLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    EXPECT_EQ(s.decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(s.dateSeparator, QLatin1Char('.'));
    EXPECT_EQ(s.normalizedLocaleName, u"cs-CZ"_s);
    // Qt writes the month as M, but these patterns use a small m, so the locale's format must have
    // been translated.
    EXPECT_FALSE(s.shortDateFormat.contains(QLatin1Char('M')));
    const DateTime value = *DateTime::fromParts(2015, 1, 2, 3, 4, 5);
    EXPECT_EQ(s.textToDate(s.dateToText(value)), *DateTime::fromParts(2015, 1, 2));
    EXPECT_EQ(s.floatToText(0.5L), u"0,5"_s);
}

} // namespace
