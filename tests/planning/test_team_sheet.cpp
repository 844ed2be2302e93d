// Day sums, calendar marks and the printable month sheet of a member's work report.
#include "planning/u_TeamSheet.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace teamsheet;

namespace {

const QStringList Labels = { u"Číslo projektu"_s, u"Název projektu"_s, u"Jméno"_s, u"Role"_s, u"Měsíc"_s,
    u"Rok"_s, u"Den"_s, u"Hodin"_s, u"Činnost"_s };

platform::FormatSettings czech()
{
    platform::FormatSettings f;
    f.decimalSeparator = u',';
    f.thousandSeparator = u' ';
    return f;
}

} // namespace

// Two items on one day: the calendar, the day's row and the total all count both.
TEST(TeamSheet, TwoItemsOfOneDayShareItsRowAndItsSum)
{
    const std::vector<DayItem> items = { { 3, 2.5, u"Kontrolní den"_s }, { 3, 4, u"Zápis"_s }, { 4, 0, {} },
        { 10, 7.25, u"Předávací řízení"_s } };
    EXPECT_DOUBLE_EQ(daySum(items, 3), 6.5);
    EXPECT_DOUBLE_EQ(daySum(items, 5), 0);
    const std::map<int, double> marked = markedDays(items, 2026, 11);
    EXPECT_EQ(marked, (std::map<int, double> { { 3, 6.5 }, { 10, 7.25 } }))
        << "a day of 0 hours is not marked";

    const Heading heading { u"P-2026-014"_s, u"Oprava mostku"_s, u"Ing. Jana Svobodová"_s,
        u"Technický dozor"_s, 11, 2026 };
    const Cells cells = sheet(Labels, &heading, items, czech());
    EXPECT_EQ(cells[0][0], u"Číslo projektu"_s);
    EXPECT_EQ(cells[0][2], u"P-2026-014"_s);
    EXPECT_EQ(cells[3][2], u"Technický dozor"_s);
    EXPECT_EQ(cells[4][2], u"11"_s);
    EXPECT_EQ(cells[5][2], u"2026"_s);
    EXPECT_EQ(cells[6][1], u"Hodin"_s);
    EXPECT_EQ(cells[9][0], u"3"_s);
    EXPECT_EQ(cells[9][1], u"6,50"_s);
    EXPECT_EQ(cells[9][2], u"Kontrolní den; Zápis"_s);
    EXPECT_EQ(cells[10][1], u"0,00"_s) << "an item of 0 hours shows 0";
    EXPECT_TRUE(cells[11][1].isEmpty()) << "a day without items stays empty";
    EXPECT_EQ(cells[16][1], u"7,25"_s);
    EXPECT_EQ(cells[38][0], u"Celkem"_s);
    EXPECT_EQ(cells[38][1], u"13,75"_s);
}

// February of a leap year: the calendar considers 29 days; an item on a day the month lacks, or
// outside 1..31, has no mark and no row but counts in the total.
TEST(TeamSheet, DaysTheMonthLacksCountOnlyInTheTotal)
{
    const std::vector<DayItem> items = { { 29, 1, u"a"_s }, { 30, 2, u"b"_s }, { 40, 3, u"c"_s } };
    const std::map<int, double> marked = markedDays(items, 2028, 2);
    EXPECT_EQ(marked, (std::map<int, double> { { 29, 1.0 } }));
    EXPECT_TRUE(markedDays(items, 2027, 2).empty()) << "no 29th in 2027";
    const Heading heading { u"P"_s, u"N"_s, u"M"_s, u"R"_s, 2, 2028 };
    const Cells cells = sheet(Labels, &heading, items, czech());
    EXPECT_EQ(cells[36][1], u"2,00"_s) << "the sheet has rows up to 31";
    EXPECT_EQ(cells[38][1], u"6,00"_s);
}

// Before a month is opened the sheet holds its labels only.
TEST(TeamSheet, WithoutAMonthOnlyTheLabels)
{
    const Cells cells = sheet(Labels, nullptr, { { 1, 8, u"x"_s } }, czech());
    EXPECT_EQ(cells[5][0], u"Rok"_s);
    EXPECT_TRUE(cells[5][2].isEmpty());
    EXPECT_EQ(cells[7][0], u"1"_s);
    EXPECT_EQ(cells[37][0], u"31"_s);
    EXPECT_TRUE(cells[7][1].isEmpty());
    EXPECT_EQ(cells[38][0], u"Celkem"_s);
    EXPECT_TRUE(cells[38][1].isEmpty());
}
