#include "platform/ConversionError.h"
#include "platform/FormatSettings.h"

#include <QDate>

#include <gtest/gtest.h>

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
    s.shortDateFormat = QStringLiteral("d.m.yyyy");
    s.longDateFormat = QStringLiteral("d. mmmm yyyy");
    s.shortTimeFormat = QStringLiteral("h:nn");
    s.longTimeFormat = QStringLiteral("h:nn:ss");
    s.timeAMString = QStringLiteral("dop.");
    s.timePMString = QStringLiteral("odp.");
    s.shortMonthNames = { QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"), QStringLiteral("IV"),
                          QStringLiteral("V"),  QStringLiteral("VI"), QStringLiteral("VII"), QStringLiteral("VIII"),
                          QStringLiteral("IX"), QStringLiteral("X"),  QStringLiteral("XI"),  QStringLiteral("XII") };
    s.longMonthNames = { QStringLiteral("leden"),    QStringLiteral("únor"),  QStringLiteral("březen"),
                         QStringLiteral("duben"),    QStringLiteral("květen"), QStringLiteral("červen"),
                         QStringLiteral("červenec"), QStringLiteral("srpen"), QStringLiteral("září"),
                         QStringLiteral("říjen"),    QStringLiteral("listopad"), QStringLiteral("prosinec") };
    s.shortDayNames = { QStringLiteral("ne"), QStringLiteral("po"), QStringLiteral("út"), QStringLiteral("st"),
                        QStringLiteral("čt"), QStringLiteral("pá"), QStringLiteral("so") };
    s.longDayNames = { QStringLiteral("neděle"), QStringLiteral("pondělí"), QStringLiteral("úterý"),
                       QStringLiteral("středa"), QStringLiteral("čtvrtek"), QStringLiteral("pátek"),
                       QStringLiteral("sobota") };
    s.twoDigitYearCenturyWindow = 50;
    return s;
}

TEST(FormatSettings, DatePatterns)
{
    const FormatSettings s = czech();
    const DateTime friday = *DateTime::fromParts(2015, 1, 2, 15, 4, 5, 78);
    const DateTime midnight = *DateTime::fromParts(2014, 5, 31);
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
    EXPECT_EQ(s.dateToText(friday), QStringLiteral("2.1.2015"));
    EXPECT_EQ(s.timeToText(friday), QStringLiteral("15:04:05"));
    EXPECT_EQ(s.dateTimeToText(midnight), QStringLiteral("31.5.2014"));
}

TEST(FormatSettings, ReadsDatesAndTimesInTheOrderOfTheShortDateFormat)
{
    const FormatSettings dmy = czech();
    FormatSettings mdy = czech();
    mdy.shortDateFormat = QStringLiteral("m/d/yyyy");
    mdy.dateSeparator = QLatin1Char('/');
    FormatSettings ymd = czech();
    ymd.shortDateFormat = QStringLiteral("yyyy-mm-dd");
    ymd.dateSeparator = QLatin1Char('-');
    const int thisYear = QDate::currentDate().year();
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
    EXPECT_EQ(dmy.textToTime(u"13:45"), *DateTime::fromParts(1899, 12, 30, 13, 45));
    EXPECT_EQ(dmy.textToTime(u"1:05:07,250"), *DateTime::fromParts(1899, 12, 30, 1, 5, 7, 250));
    EXPECT_EQ(dmy.textToTime(u"1:05 odp."), *DateTime::fromParts(1899, 12, 30, 13, 5));
    EXPECT_EQ(dmy.textToTime(u"12:05 AM"), *DateTime::fromParts(1899, 12, 30, 0, 5));
    EXPECT_EQ(dmy.textToDateTime(u"2.1.2015 3:04:05"), *DateTime::fromParts(2015, 1, 2, 3, 4, 5));
    EXPECT_EQ(dmy.textToDateTime(u"2.1.2015"), *DateTime::fromParts(2015, 1, 2));
}

TEST(FormatSettings, BadDateAndTimeTextsAreConversionErrors)
{
    const FormatSettings s = czech();
    for (const char* bad : { "", "32.1.2014", "29.2.2015", "abc", "1.2.2014 x", "1", "0.0.0", "1.13.2014", "1.2.20145" })
        EXPECT_THROW(s.textToDate(QString::fromLatin1(bad)), ConversionError) << bad;
    for (const char* bad : { "", "24:00", "12:60", "13:00 odp.", "1:2:3:4", "x" })
        EXPECT_THROW(s.textToTime(QString::fromLatin1(bad)), ConversionError) << bad;
    try {
        s.textToDateTime(u"2.1.2015 25:00");
        ADD_FAILURE() << "accepted";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'2.1.2015 25:00' is not a valid date and time");
    }
}

TEST(FormatSettings, LoginReplacesTheSettingsInForce)
{
    const FormatSettings saved = FormatSettings::current();
    FormatSettings::replace(czech());
    EXPECT_EQ(FormatSettings::current().decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(FormatSettings::current().floatToText(1234.5L), QStringLiteral("1234,5"));
    FormatSettings::replace(saved);
    EXPECT_EQ(FormatSettings::current(), saved);
}

TEST(FormatSettings, FromLocaleTakesThePlatformsLetters)
{
    const FormatSettings s = FormatSettings::fromLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    EXPECT_EQ(s.decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(s.dateSeparator, QLatin1Char('.'));
    EXPECT_EQ(s.normalizedLocaleName, QStringLiteral("cs-CZ"));
    EXPECT_FALSE(s.shortDateFormat.contains(QLatin1Char('M')));
    const DateTime value = *DateTime::fromParts(2015, 1, 2, 3, 4, 5);
    EXPECT_EQ(s.textToDate(s.dateToText(value)), *DateTime::fromParts(2015, 1, 2));
    EXPECT_EQ(s.floatToText(0.5L), QStringLiteral("0,5"));
}

} // namespace
