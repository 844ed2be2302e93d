/*
 * Checks the sheet deminiSheet() makes from a table of grants, and the order
 * compareProjectNumbers() gives project numbers. Grants pass through items() into a ResultTable
 * and deminiSheet() turns that into a Sheet. written() then saves the Sheet as xlsx and reads it
 * back, so those tests see the texts, formulas and styles that reached the file. The test with no
 * items looks at the Sheet itself instead.
 */
#include "platform/DateTime.h"
#include "platform/SheetXlsx.h"
#include "projectinfo/u_DeminiSheet.h"
#include "support/XlsxReader.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::FieldType;
using platform::ResultColumn;
using platform::ResultTable;

namespace {

struct Grant {
    QString project;
    QDate date;
    double czk;
    double eur;
    // The tests here leave the rate at 25 and do not always match it: 10 CZK goes with 1 EUR
    // below. The expected EUR subtotals add up the given EUR amounts, so a sheet that recomputed
    // them from the rate would fail.
    double rate = 25;
};

ResultTable items(const std::vector<Grant>& grants)
{
    ResultTable t;
    t.columns = { { u"ID"_s, FieldType::Double }, { u"PROJECT_ID"_s, FieldType::WideString },
        { u"NAME"_s, FieldType::WideString }, { u"DEM_GRANT_DATE"_s, FieldType::DateTime },
        { u"DEM_GRANT_CZK"_s, FieldType::Double }, { u"DEM_GRANT_EU"_s, FieldType::Double },
        { u"DEM_GRANT_EXCH"_s, FieldType::Double } };
    std::vector<std::vector<QVariant>> rows;
    int id = 1;
    // Values go in the order of the columns above. IDs count from 1 in the order of the grants,
    // and an invalid date becomes a null QVariant.
    for (const Grant& g : grants)
        rows.push_back({ double(id++), g.project, u"Projekt "_s + g.project,
            g.date.isValid() ? QVariant::fromValue(platform::DateTime::fromDate(g.date)) : QVariant(), g.czk,
            g.eur, g.rate });
    t.rows = std::move(rows);
    return t;
}

// The sheet written and read back, as the user gets it.
XlsxReader written(const platform::Sheet& sheet, QTemporaryDir& dir)
{
    const QString path = dir.filePath(u"demini.xlsx"_s);
    platform::writeSheetXlsx(sheet, path, dir.path());
    return XlsxReader(path);
}

TEST(DeminiSheet, OneProjectWithTwoItems)
{
    // The later grant comes first, so the dates in C3 and C4 show that the sheet sorts the items.
    const platform::Sheet sheet = deminiSheet(
        items({ { u"P-1"_s, QDate(2024, 5, 2), 200, 8 }, { u"P-1"_s, QDate(2024, 1, 10), 100, 4 } }));
    QTemporaryDir dir;
    const XlsxReader x = written(sheet, dir);
    EXPECT_EQ(x.text(u"A1"_s), u"ID projektu"_s);
    EXPECT_EQ(x.text(u"F1"_s), u"EUR"_s);
    EXPECT_EQ(x.style(u"A1"_s).fill, u"FFC0C0C0"_s);
    EXPECT_EQ(x.text(u"A2"_s), u".P-1"_s);
    EXPECT_EQ(x.text(u"B2"_s), u"Projekt P-1"_s);
    // Items by date.
    EXPECT_EQ(x.text(u"C3"_s), u"10.01.2024"_s);
    EXPECT_EQ(x.text(u"C4"_s), u"02.05.2024"_s);
    EXPECT_EQ(x.text(u"B5"_s), u"Celkem za projekt:"_s);
    // The range starts at the heading's row 2 as well as the items in rows 3 and 4; the total
    // stays 100 + 200 = 300.
    EXPECT_EQ(x.cells().value(u"D5"_s).formula, u"SUM(D2:D4)"_s);
    EXPECT_EQ(x.cells().value(u"F5"_s).formula, u"SUM(F2:F4)"_s);
    EXPECT_DOUBLE_EQ(x.text(u"D5"_s).toDouble(), 300);
    EXPECT_DOUBLE_EQ(x.text(u"F5"_s).toDouble(), 12);
    EXPECT_EQ(x.lastRow(), 5);
}

TEST(DeminiSheet, NoItemsGiveTheHeaderAndOneEmptyRow)
{
    const platform::Sheet sheet = deminiSheet(items({}));
    EXPECT_EQ(sheet.rowCount(), 3); // the fixed row 0, the header and one empty row
    EXPECT_EQ(sheet.cell(1, 1).text, u"ID projektu"_s);
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(sheet.cell(2, c).kind, platform::SheetCell::Empty);
}

// Numbers differing only in case stay two projects even when their items interleave by date,
// and numbers that look like the old start and end markers are projects like any other.
TEST(DeminiSheet, EveryProjectGetsOneHeadingAndItsOwnSubtotal)
{
    // Each CZK amount fills its own decimal place, so a wrong subtotal shows which item strayed:
    // abc gives 40, ABC 60020, end 700400 and begin 5000.
    const std::vector<Grant> grants = { { u"abc"_s, QDate(2024, 1, 1), 10, 1 },
        { u"ABC"_s, QDate(2024, 1, 2), 20, 2 }, { u"abc"_s, QDate(2024, 1, 3), 30, 3 },
        { u"end"_s, QDate(2024, 2, 1), 400, 40 }, { u"begin"_s, QDate(2024, 3, 1), 5000, 500 },
        { u"ABC"_s, QDate(2024, 1, 4), 60000, 6000 }, { u"end"_s, QDate(2023, 2, 1), 700000, 70000 } };
    const platform::Sheet sheet = deminiSheet(items(grants));
    QTemporaryDir dir;
    const XlsxReader x = written(sheet, dir);
    // Expected from the grants above, per project number as written.
    std::map<QString, std::pair<double, double>> expected;
    // QString keys compare with regard to case, so abc and ABC gather separate sums.
    for (const Grant& g : grants) {
        expected[g.project].first += g.czk;
        expected[g.project].second += g.eur;
    }
    std::map<QString, int> headings;
    QString current;
    QStringList order;
    // Row 1 is the header. A leading dot in column A marks a heading, and its project stays
    // current until the next one, so a subtotal is compared with the heading above it.
    for (int row = 2; row <= x.lastRow(); ++row) {
        const QString a = x.text(u"A%1"_s.arg(row));
        if (a.startsWith(u'.')) {
            current = a.mid(1);
            ++headings[current];
            order << current;
        } else if (x.text(u"B%1"_s.arg(row)) == u"Celkem za projekt:"_s) {
            SCOPED_TRACE(current.toStdString());
            EXPECT_DOUBLE_EQ(x.text(u"D%1"_s.arg(row)).toDouble(), expected[current].first);
            EXPECT_DOUBLE_EQ(x.text(u"F%1"_s.arg(row)).toDouble(), expected[current].second);
        }
    }
    EXPECT_EQ(headings.size(), 4u);
    for (const auto& [project, count] : headings)
        EXPECT_EQ(count, 1) << project.toStdString();
    // Ordered by number without regard to case.
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order.indexOf(u"begin"_s), 2);
    EXPECT_EQ(order.indexOf(u"end"_s), 3);
    EXPECT_EQ(QStringList({ order[0], order[1] }).size(), 2);
    // Either spelling may come first, so both are compared in lower case.
    EXPECT_EQ(order[0].toLower(), u"abc"_s);
    EXPECT_EQ(order[1].toLower(), u"abc"_s);
    // Seven items, four headings and four subtotals under the header.
    EXPECT_EQ(x.lastRow(), 1 + 7 + 4 + 4);
}

TEST(DeminiSheet, CzechOrderOfProjectNumbers)
{
    // In Czech č sorts between c and d, and ch is a letter of its own after h; a plain comparison
    // by character code would fail both checks.
    EXPECT_LT(compareProjectNumbers(u"P-č"_s, u"P-d"_s), 0);
    EXPECT_LT(compareProjectNumbers(u"P-h"_s, u"P-ch"_s), 0);
    EXPECT_NE(compareProjectNumbers(u"p-1"_s, u"P-1"_s), 0);
    EXPECT_EQ(compareProjectNumbers(u"P-1"_s, u"P-1"_s), 0);
    EXPECT_EQ(compareProjectNumbers(u"a"_s, u"B"_s), -compareProjectNumbers(u"B"_s, u"a"_s));
}

} // namespace
