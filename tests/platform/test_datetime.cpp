#include "platform/DateTime.h"

#include <QDate>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using platform::DateTime;
using platform::WholeWireDateReader;

TEST(DateTime, DaysFormAgreesWithThePlatformEpoch)
{
    struct Case {
        double days;
        const char* wire;
    } cases[] = {
        { 0.0, "1899-12-30 00:00:00.000" },
        { 1.5, "1899-12-31 12:00:00.000" },
        { -1.25, "1899-12-29 06:00:00.000" },
        { 45000.0, "2023-03-15 00:00:00.000" },
        { 2.0 + 0.001 / 86400, "1900-01-01 00:00:00.001" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        const DateTime dt = DateTime::fromDays(c.days);
        EXPECT_EQ(dt.toWireText(), QString::fromLatin1(c.wire));
        EXPECT_NEAR(dt.toDays(), c.days, 1e-9);
        EXPECT_EQ(DateTime::fromWireText(QString::fromLatin1(c.wire)), dt);
    }
}

TEST(DateTime, NoDateIsTheEmptyZeroDate)
{
    EXPECT_EQ(DateTime::fromDate(QDate()).msecs(), 0);
    EXPECT_EQ(DateTime::fromDate(QDate(), QTime(8, 30)).msecs(), 0);
    EXPECT_EQ(DateTime::fromDate(QDate(1899, 12, 31)).msecs(), 24 * 3600 * 1000);
}

TEST(DateTime, MalformedWireTextIsRejected)
{
    for (const char* bad : { "", "2023-13-01", "2023-02-30 00:00:00.000", "2023-01-01 24:00", "abcd-01-01",
             "2023-01-01 10:00:00.00", "2023-01-01 10:00:00.0000", "2023-1-01",
             // the whole form, a wrong character at each kind of place
             "2023/01/01 10:00:00.000", "2023-01-01x10:00:00.000", "2023-01-01 10-00:00.000",
             "2023-01-01 10:00:00,000", "2023-01-01 10:0a:00.000", "2023-01-01 10:00:00.00a",
             "a023-01-01 10:00:00.000", "2023-01-01 24:00:00.000", "2023-01-01 10:60:00.000",
             "2023-01-01 10:00:60.000", "2023-00-01 10:00:00.000", "2023-01-00 10:00:00.000",
             "0000-01-01 10:00:00.000", "2023-01-01 10:00:\xc3\xa1.000" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DateTime::fromWireText(QString::fromLatin1(bad)).has_value());
        EXPECT_FALSE(DateTime::fromWireText(std::string_view(bad)).has_value());
    }
}

// The whole form with one place wrong, at every place: a letter, and where a digit stands, the
// separator of the place before it.
TEST(DateTime, WholeFormWithAnyPlaceWrongIsRejected)
{
    const std::string whole = "2024-02-29 23:58:59.007";
    ASSERT_TRUE(DateTime::fromWireText(std::string_view(whole)).has_value());
    for (size_t i = 0; i < whole.size(); ++i) {
        for (const char wrong :
            { 'x', i > 0 && (whole[i - 1] < '0' || whole[i - 1] > '9') ? whole[i - 1] : 'x' }) {
            std::string bad = whole;
            bad[i] = wrong;
            SCOPED_TRACE(bad);
            EXPECT_FALSE(DateTime::fromWireText(std::string_view(bad)).has_value());
            EXPECT_FALSE(DateTime::fromWireText(QString::fromLatin1(bad.c_str())).has_value());
        }
    }
}

TEST(DateTime, WholeFormReadsEveryField)
{
    const auto expected = DateTime::fromParts(2024, 2, 29, 23, 58, 59, 7);
    ASSERT_TRUE(expected.has_value());
    for (const char* wire : { "2024-02-29 23:58:59.007", "2024-02-29T23:58:59.007" }) {
        SCOPED_TRACE(wire);
        EXPECT_EQ(DateTime::fromWireText(QString::fromLatin1(wire)), expected);
        EXPECT_EQ(DateTime::fromWireText(std::string_view(wire)), expected);
    }
}

// One reader keeps the last month it read: each date of a column read after the others is read
// as the text form's own reader (from UTF-16, no month kept) reads it alone; a month's last days,
// a leap February after a common one and back, wrong dates between good ones of one month.
TEST(DateTime, ColumnOfWholeFormDatesReadsEachAsAlone)
{
    const char* column[] = { "2024-02-28 10:00:00.000", "2024-02-29 10:00:00.000", "2024-02-30 10:00:00.000",
        "2023-02-29 10:00:00.000", "2023-02-28 23:59:59.999", "2024-02-29T00:00:00.001",
        "2024-04-30 08:00:00.000", "2024-04-31 08:00:00.000", "2024-04-01 24:00:00.000",
        "2024-04-00 08:00:00.000", "2024-04-01 08:00:00.000", "2024-4--01 08:00:00.000",
        "0000-04-01 08:00:00.000", "2024-13-01 08:00:00.000", "2024-04-01 08:00:00.000",
        "1900-02-29 00:00:00.000", "2000-02-29 00:00:00.000", "0001-01-01 00:00:00.000",
        "9999-12-31 23:59:59.999", "2024-12-31 12:00:00.000", "2025-01-01 12:00:00.000" };
    WholeWireDateReader reader;
    for (const char* text : column) {
        SCOPED_TRACE(text);
        ASSERT_EQ(std::strlen(text), 23u);
        EXPECT_EQ(reader.read(text), DateTime::fromWireText(QString::fromLatin1(text)));
    }
    EXPECT_EQ(WholeWireDateReader().read(column[1]), DateTime::fromParts(2024, 2, 29, 10));
    EXPECT_FALSE(WholeWireDateReader().read(column[2]).has_value());
}

// The calendar's edges: leap years by the 4, 100 and 400 rules, month ends, the first and the
// last year; the day count comes from Qt's own calendar.
TEST(DateTime, PartsFollowTheGregorianCalendar)
{
    struct Case {
        int year, month, day;
        bool valid;
    } cases[] = {
        { 2024, 2, 29, true },
        { 2023, 2, 29, false },
        { 1900, 2, 29, false },
        { 2000, 2, 29, true },
        { 1899, 12, 30, true },
        { 1899, 12, 29, true },
        { 1, 1, 1, true },
        { 9999, 12, 31, true },
        { 2024, 4, 31, false },
        { 2024, 12, 31, true },
        { 2024, 1, 1, true },
        { 2024, 3, 1, true },
        { 2024, 0, 1, false },
        { 2024, 13, 1, false },
        { 2024, 1, 0, false },
        { 0, 1, 1, false },
        { 10000, 1, 1, false },
        { 1600, 2, 29, true },
        { 1700, 3, 1, true },
    };
    const QDate epoch(1899, 12, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
        const auto dt = DateTime::fromParts(c.year, c.month, c.day, 13, 14, 15, 16);
        ASSERT_EQ(dt.has_value(), c.valid);
        if (!c.valid)
            continue;
        const qint64 days = epoch.daysTo(QDate(c.year, c.month, c.day));
        EXPECT_EQ(dt->msecs(), days * 86'400'000 + ((13 * 60 + 14) * 60 + 15) * 1000 + 16);
    }
    for (const auto& [h, m, s, ms] : { std::array { 24, 0, 0, 0 }, std::array { 0, 60, 0, 0 },
             std::array { 0, 0, 60, 0 }, std::array { 0, 0, 0, 1000 }, std::array { -1, 0, 0, 0 } })
        EXPECT_FALSE(DateTime::fromParts(2024, 1, 1, h, m, s, ms).has_value()) << h << ":" << m << ":" << s;
}
