// The budget summary matrix on its sheet: titles, group rows, amounts equal to sums taken
// straight from the items, looks, and the export's number format.
#include "budget/u_BillMatrix.h"
#include "platform/SheetXlsx.h"
#include "support/XlsxReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Sheet;

namespace {

// The first text is expected as the title of the summary column and at the start of the groups'
// total labels, the second as the label of the row that closes the matrix.
const billmatrix::Texts texts { u"Celkem"_s, u"Celkem za projekt"_s };

// One line of the matrix in short form; the three groups above it, outermost first, are cat, type
// and don.
struct LineSpec {
    qint64 id;
    int cat;
    QString type;
    int don;
    qint64 source;
};

pivot::Line matrixLine(const LineSpec& s)
{
    return { s.id,
        { { double(s.cat), u"Kategorie "_s + QString::number(s.cat) },
            { s.type, s.type == u"A"_s ? u"Externí"_s : u"Interní"_s },
            { double(s.don), u"Donátor "_s + QString::number(s.don) } },
        double(s.source), u"Zdroj "_s + QString::number(s.id) };
}

// Matrix cell helpers: (row, column) of the matrix is sheet cell (row + 1, column + 1).
QString text(const Sheet& s, int row, int column)
{
    return s.cell(row + 1, column + 1).text;
}
double number(const Sheet& s, int row, int column)
{
    return s.value(row + 1, column + 1);
}
// Gives the matrix row of the first match from the top, or -1. Matrix row r is sheet row r + 1, so
// the search ends at rowCount() - 2, the last row that text() can read. A label repeated under
// several categories is found in the uppermost one.
int findRow(const Sheet& s, int column, const QString& label)
{
    for (int r = 0; r + 1 < s.rowCount(); ++r)
        if (text(s, r, column) == label)
            return r;
    return -1;
}

} // namespace

TEST(BillMatrix, AmountsEqualTheSumsOfTheItems)
{
    const std::vector<LineSpec> specs { { 1, 1, u"A"_s, 5, 70 }, { 2, 1, u"A"_s, 5, 70 },
        { 3, 1, u"A"_s, 6, 71 }, { 4, 1, u"N"_s, 8, 80 }, { 5, 2, u"A"_s, 5, 70 } };
    std::vector<pivot::Line> lines;
    for (const LineSpec& s : specs)
        lines.push_back(matrixLine(s));
    std::vector<pivot::Amount> amounts;
    for (const LineSpec& s : specs)
        for (int year = 2025; year <= 2027; ++year)
            amounts.push_back({ s.id, year, double(s.id * 100 + year - 2000) });
    Sheet sheet;
    billmatrix::fill(sheet, pivot::build(lines, amounts), texts);

    // Titles: the label cells merged, the years, the summary.
    ASSERT_NE(sheet.mergeAt(1, 1), nullptr);
    // The four label columns share one title cell, so the years start at matrix column 4, which is
    // sheet column 5.
    EXPECT_EQ(sheet.mergeAt(1, 1)->columns, 4);
    EXPECT_EQ(text(sheet, 0, 4), u"2025"_s);
    EXPECT_EQ(text(sheet, 0, 6), u"2027"_s);
    EXPECT_EQ(text(sheet, 0, 7), u"Celkem"_s);
    EXPECT_EQ(sheet.style(1, 5).align, platform::SheetStyle::Center);
    // 100 columns plus one per year after the first.
    EXPECT_EQ(sheet.columnCount(), 1 + 102);
    EXPECT_EQ(text(sheet, 1, 0), u"Kategorie 1"_s);

    // Sums the amounts without going through the pivot. A line's spec is looked up at index id -
    // 1, so the ids in specs must run from 1 without gaps and in order.
    const auto sumOf = [&](int year, auto&& pick) {
        double s = 0;
        for (const pivot::Amount& a : amounts)
            if (a.year == year && pick(specs[size_t(a.line - 1)]))
                s += a.amount;
        return s;
    };
    struct Case {
        int column;
        QString label;
        std::function<bool(const LineSpec&)> pick;
    };
    const std::vector<Case> cases {
        { 3, u"Zdroj 1"_s, [](const LineSpec& s) { return s.id == 1; } },
        { 3, u"Zdroj 2"_s, [](const LineSpec& s) { return s.id == 2; } },
        { 2, u"Celkem - Donátor 5"_s, [](const LineSpec& s) { return s.cat == 1 && s.don == 5; } },
        { 2, u"Celkem - Donátor 6"_s, [](const LineSpec& s) { return s.don == 6; } },
        { 1, u"Celkem - Externí"_s, [](const LineSpec& s) { return s.cat == 1 && s.type == u"A"_s; } },
        { 1, u"Celkem - Interní"_s, [](const LineSpec& s) { return s.type == u"N"_s; } },
        { 0, u"Celkem - Kategorie 1"_s, [](const LineSpec& s) { return s.cat == 1; } },
        { 0, u"Celkem - Kategorie 2"_s, [](const LineSpec& s) { return s.cat == 2; } },
        { 0, u"Celkem za projekt"_s, [](const LineSpec&) { return true; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const int row = findRow(sheet, c.column, c.label);
        // Refuses both a label that was not found (-1) and a match in the title row (0), before
        // the row is used to read cells.
        ASSERT_GT(row, 0);
        double total = 0;
        for (int y = 0; y < 3; ++y) {
            const double expected = sumOf(2025 + y, c.pick);
            EXPECT_DOUBLE_EQ(number(sheet, row, 4 + y), expected);
            EXPECT_EQ(sheet.style(row + 1, 5 + y).align, platform::SheetStyle::Right);
            total += expected;
        }
        // The summary column must equal the three years together: for Donátor 5 in category 1, 350
        // + 352 + 354 = 1056.
        EXPECT_DOUBLE_EQ(number(sheet, row, 7), total);
    }
}

TEST(BillMatrix, GroupRowsHaveTheirColoursAndFonts)
{
    Sheet sheet;
    billmatrix::fill(
        sheet, pivot::build({ matrixLine({ 1, 1, u"A"_s, 5, 70 }) }, { { 1, 2025, 10 } }), texts);
    struct Case {
        int column;
        QString label;
        platform::SheetColour brush;
        bool bold;
        bool italic;
    };
    // A group's heading and its total stand in the same column and share their look. One line is
    // enough to produce a row of each kind.
    const Case cases[] = {
        { 0, u"Kategorie 1"_s, platform::sheetRgb(166, 202, 240), true, false },
        { 1, u"Externí"_s, platform::sheetRgb(166, 202, 240), false, true },
        { 2, u"Donátor 5"_s, platform::sheetRgb(192, 192, 192), false, false },
        { 3, u"Zdroj 1"_s, 0, false, false },
        { 2, u"Celkem - Donátor 5"_s, platform::sheetRgb(192, 192, 192), false, false },
        { 1, u"Celkem - Externí"_s, platform::sheetRgb(166, 202, 240), false, true },
        { 0, u"Celkem - Kategorie 1"_s, platform::sheetRgb(166, 202, 240), true, false },
        { 0, u"Celkem za projekt"_s, platform::sheetRgb(148, 189, 94), true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const int row = findRow(sheet, c.column, c.label);
        ASSERT_GT(row, 0);
        const platform::SheetStyle& label = sheet.style(row + 1, c.column + 1);
        EXPECT_EQ(label.brush, c.brush);
        EXPECT_EQ(label.bold, c.bold);
        EXPECT_EQ(label.italic, c.italic);
    }
    // The category's subtotal comes after a thin spacer and before an empty row.
    const int subtotal = findRow(sheet, 0, u"Celkem - Kategorie 1"_s);
    // rowHeight takes a sheet row while subtotal is a matrix row, so the same number means the row
    // just above the subtotal. Here the subtotal is matrix row 9, and sheet row 9 is matrix row 8,
    // the spacer.
    EXPECT_EQ(sheet.rowHeight(subtotal), billmatrix::SpacerHeight);
    EXPECT_TRUE(text(sheet, subtotal + 1, 0).isEmpty());
    EXPECT_EQ(findRow(sheet, 0, u"Celkem za projekt"_s), subtotal + 2);
}

TEST(BillMatrix, EdgeShapes)
{
    struct Case {
        const char* what;
        std::vector<LineSpec> lines;
        std::vector<pivot::Amount> amounts;
        QStringList titles; // columns 4 on
        int totalRow;
    };
    const std::vector<Case> cases {
        // Category, spacer, type, donor, line, donor sum, type sum, spacer, category sum, empty.
        { "no items", { { 1, 1, u"A"_s, 5, 70 } }, {}, { u"Celkem"_s }, 11 },
        { "years between", { { 1, 1, u"A"_s, 5, 70 } }, { { 1, 2024, 1 }, { 1, 2027, 2 } },
            { u"2024"_s, u"2025"_s, u"2026"_s, u"2027"_s, u"Celkem"_s }, 11 },
        { "no lines", {}, {}, { u"Celkem"_s }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<pivot::Line> lines;
        for (const LineSpec& s : c.lines)
            lines.push_back(matrixLine(s));
        Sheet sheet;
        const pivot::Table table = pivot::build(lines, c.amounts);
        billmatrix::fill(sheet, table, texts);
        for (int i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(text(sheet, 0, 4 + i), c.titles[i]);
        // The cell after the last title must be empty, which catches a year column too many.
        EXPECT_TRUE(text(sheet, 0, 4 + int(c.titles.size())).isEmpty());
        // With one line, the ten rows listed above fill matrix rows 1 to 10 below the titles, so
        // the total lands on 11. With no lines, a single empty row separates it from the titles.
        EXPECT_EQ(findRow(sheet, 0, u"Celkem za projekt"_s), c.totalRow);
        // The total is the last row: matrix rows 0 to totalRow, plus sheet row 0, which the matrix
        // leaves unused.
        EXPECT_EQ(sheet.rowCount(), c.totalRow + 2);
        const int summary = billmatrix::summaryColumn(table.yearCount);
        double total = 0;
        for (const pivot::Amount& a : c.amounts)
            total += a.amount;
        EXPECT_DOUBLE_EQ(number(sheet, c.totalRow, summary), total);
        if (!c.lines.empty()) {
            const int row = findRow(sheet, 3, u"Zdroj 1"_s);
            // Even without amounts the summary cell must hold a number, a zero, and not be left
            // empty.
            EXPECT_EQ(sheet.cell(row + 1, summary + 1).kind, platform::SheetCell::Number);
            EXPECT_DOUBLE_EQ(number(sheet, row, summary), total);
            // Amounts for 2024 and 2027 alone give four year columns, 4 to 7. Columns 5 and 6 are
            // 2025 and 2026, which have no amount and must read 0.
            if (table.yearCount == 4) {
                EXPECT_DOUBLE_EQ(number(sheet, row, 5), 0);
                EXPECT_DOUBLE_EQ(number(sheet, row, 6), 0);
            }
        } else {
            EXPECT_TRUE(text(sheet, 1, 0).isEmpty());
        }
    }
}

TEST(BillMatrix, ExportShowsWholeNumbersInTheAmountCells)
{
    // Declared before the reader, so the folder is removed after the reader is gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Sheet sheet;
    billmatrix::fill(
        sheet, pivot::build({ matrixLine({ 1, 1, u"A"_s, 5, 70 }) }, { { 1, 2025, 1234567.5 } }), texts);
    const QString path = dir.filePath(u"matice.xlsx"_s);
    platform::writeSheetXlsx(sheet, path, dir.path(), billmatrix::exportOptions());
    const XlsxReader x(path);
    const int row = findRow(sheet, 3, u"Zdroj 1"_s) + 1; // the file's 1-based row
    // The file keeps the half in the stored value; the number format alone makes it show as a
    // whole number. E is matrix column 4, the single year, and F is the summary beside it.
    EXPECT_EQ(x.text(u"E"_s + QString::number(row)), u"1234567.5"_s);
    EXPECT_EQ(x.style(u"E"_s + QString::number(row)).numberFormat, u"#,##0"_s);
    EXPECT_EQ(x.style(u"F"_s + QString::number(row)).numberFormat, u"#,##0"_s);
    EXPECT_EQ(x.text(u"E1"_s), u"2025"_s);
    EXPECT_EQ(x.text(u"D"_s + QString::number(row)), u"Zdroj 1"_s);
    // The merged title of the label columns must reach the file too, as the range over their four
    // cells.
    EXPECT_TRUE(x.merges().contains(u"A1:D1"_s));
}
