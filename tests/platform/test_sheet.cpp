/*
 * Drives a sheet through its public calls: cells are written by row and column, both counted from
 * 1, then recalculate() works out the formulas, and only after that are values, errors and display
 * texts read. The evaluator tests start from one small sheet, or from a long chain, and compare
 * results worked out by hand. The model test covers names, growth, styles and merges without any
 * formula. The export tests write a sheet to a temporary folder and read the file back with a
 * separate reader, so they check what landed in the file and not what the sheet holds.
 */
#include "platform/Sheet.h"
#include "platform/SheetXlsx.h"
#include "platform/XlsxBook.h"
#include "support/XlsxReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Sheet;

namespace {

// A small sheet: B2 = 10, C2 = 2.5, D2 text, B3 = 4, B4 = -1, E2 blank.
Sheet sample()
{
    // The sizes count an unused row and column 0, so this sheet reaches row 9 and column 7 (G).
    Sheet s(10, 8);
    s.setNumber(2, 2, 10);
    s.setNumber(2, 3, 2.5);
    s.setText(2, 4, u"Praha"_s);
    s.setNumber(3, 2, 4);
    s.setNumber(4, 2, -1);
    return s;
}

struct FormulaCase {
    const char* formula;
    double value;
    bool error = false;
};

} // namespace

TEST(SheetEvaluator, FormulasGiveTheirValues)
{
    const FormulaCase cases[] = {
        { "=B2+C2", 12.5 }, { "=b2 - c2", 7.5 }, { "=B2+D2", 10 }, // text counts 0
        { "=B2+E2", 10 }, // blank counts 0
        { "=SUM(B2:B4)", 13 }, { "=SUM(B4:B2)", 13 }, // reversed range
        { "=SUM(D2:B2)", 12.5 }, // reversed columns, with a text cell
        { "=SUM(B2:C3)", 16.5 }, { "=SUM(B2,C2,7)", 19.5 }, { "=B2+SUM(B3:B4)-C2", 10.5 },
        { "=-B4+(B2-B3)", 7 }, { "=SUM(Z100:Z200)", 0 }, // outside the sheet
        { "=B2+", 0, true }, { "=SUM(B2:B4", 0, true }, { "=AVERAGE(B2:B4)", 0, true }, { "=B0", 0, true },
        { "B2+C2", 0, true }, // no "="
    };
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(c.formula);
        Sheet s = sample();
        // The formula sits in F6, which no case reads, so a case cannot become a cycle by
        // accident.
        s.setFormula(6, 6, QString::fromUtf8(c.formula));
        s.recalculate();
        EXPECT_EQ(s.isError(6, 6), c.error);
        // A failed formula must also leave the value at 0, which is why the error cases carry 0.
        EXPECT_DOUBLE_EQ(s.value(6, 6), c.value);
        // The expected text has two decimals and a comma: 12.5 is to show as "12,50".
        EXPECT_EQ(
            s.displayText(6, 6), c.error ? u"Error"_s : QString::number(c.value, 'f', 2).replace(u'.', u','));
    }
}

TEST(SheetEvaluator, FormulasOverFormulasInAnyOrder)
{
    Sheet s = sample();
    // F5 reads F4 which reads F3: written bottom-up so the order of writing cannot help.
    s.setFormula(5, 6, u"=F4+1"_s);
    s.setFormula(4, 6, u"=F3*2"_s); // unsupported operator: an error that spreads
    s.setFormula(3, 6, u"=SUM(B2:B4)"_s);
    // A one-cell range and a direct reference must both see the computed F3: 13 + 13 = 26.
    s.setFormula(7, 6, u"=SUM(F3:F3)+F3"_s);
    s.recalculate();
    // B2 + B3 + B4 is 10 + 4 - 1 = 13.
    EXPECT_DOUBLE_EQ(s.value(3, 6), 13);
    EXPECT_TRUE(s.isError(4, 6));
    EXPECT_TRUE(s.isError(5, 6));
    EXPECT_DOUBLE_EQ(s.value(7, 6), 26);
}

TEST(SheetEvaluator, LongChainIsEvaluatedWithoutDeepRecursion)
{
    // Each row adds 1 to the row above, so row r holds r and the last one 200000. An evaluator
    // that recursed once per reference would need a call depth of that size.
    const int n = 200'000;
    Sheet s(n + 2, 3);
    s.setNumber(1, 1, 1);
    for (int r = 2; r <= n; ++r)
        s.setFormula(r, 1, u"=A%1+1"_s.arg(r - 1));
    s.setFormula(1, 2, u"=A%1"_s.arg(n)); // the chain's top is read from its start
    s.recalculate();
    EXPECT_DOUBLE_EQ(s.value(n, 1), n);
    EXPECT_DOUBLE_EQ(s.value(1, 2), n);
}

TEST(SheetEvaluator, CyclesAreReportedAsErrors)
{
    Sheet s = sample();
    s.setFormula(6, 1, u"=A6+1"_s); // itself
    s.setFormula(7, 1, u"=A8"_s); // A7 -> A8 -> A9 -> A7
    s.setFormula(8, 1, u"=A9"_s);
    // This sum closes the ring through A7 and also takes in A6, itself an error, so A9 is wrong on
    // both counts.
    s.setFormula(9, 1, u"=SUM(A6:A7)"_s);
    s.setFormula(9, 2, u"=B2"_s); // untouched by the cycle
    s.setFormula(9, 3, u"=A7+B2"_s); // reads the cycle
    s.recalculate();
    for (int r : { 6, 7, 8, 9 })
        EXPECT_TRUE(s.isError(r, 1)) << r;
    EXPECT_FALSE(s.isError(9, 2));
    EXPECT_DOUBLE_EQ(s.value(9, 2), 10);
    EXPECT_TRUE(s.isError(9, 3));
    EXPECT_EQ(s.displayText(9, 3), u"Error"_s);
}

TEST(SheetModel, NamesAndEdits)
{
    EXPECT_EQ(Sheet::columnName(1), u"A"_s);
    EXPECT_EQ(Sheet::columnName(10), u"J"_s);
    EXPECT_EQ(Sheet::columnName(18), u"R"_s);
    EXPECT_EQ(Sheet::columnName(26), u"Z"_s);
    EXPECT_EQ(Sheet::columnName(27), u"AA"_s);
    EXPECT_EQ(Sheet::columnName(30), u"AD"_s);
    // The arguments are first row, first column, last row, last column; column 12 is L.
    EXPECT_EQ(Sheet::rangeName(6, 12, 9, 12), u"L6:L9"_s);

    Sheet s(3, 3);
    s.setNumber(2, 2, 1234567);
    EXPECT_EQ(s.displayText(2, 2), u"1234567,00"_s);
    s.setText(5, 4, u"x"_s); // grows the sheet
    // The counts are one more than the highest index written: row 5 gives 6 and column 4 gives 5.
    EXPECT_EQ(s.rowCount(), 6);
    EXPECT_EQ(s.columnCount(), 5);
    s.setBrush(2, 2, platform::sheetRgb(191, 191, 191));
    s.setBold(2, 2);
    EXPECT_TRUE(s.style(2, 2).bold);
    EXPECT_EQ(s.style(2, 2).brush, platform::sheetRgb(191, 191, 191));
    EXPECT_FALSE(s.style(2, 3).bold);
    s.setItalic(2, 3);
    EXPECT_TRUE(s.style(2, 3).italic);
    EXPECT_FALSE(s.style(2, 3).bold);
    EXPECT_FALSE(s.style(2, 2).italic);
    // The arguments are row, column, number of rows, number of columns, so this covers A3:A5.
    s.merge(3, 1, 3, 1);
    ASSERT_NE(s.mergeAt(5, 1), nullptr);
    EXPECT_EQ(s.mergeAt(5, 1)->row, 3);
    s.merge(2, 2, 1, 2); // apart: both stay
    s.merge(4, 1, 1, 3); // overlaps the first: replaces it
    // B2:C2 and A4:C4 are left. The latter met A3:A5 only in A4, yet the older merge goes as a
    // whole, so A5 below belongs to none.
    EXPECT_EQ(s.merges().size(), 2u);
    EXPECT_EQ(s.mergeAt(5, 1), nullptr);
    ASSERT_NE(s.mergeAt(4, 3), nullptr);
    EXPECT_EQ(s.mergeAt(4, 3)->columns, 3);
    EXPECT_EQ(s.mergeAt(2, 3)->row, 2);
    // Clearing must take contents, merges and styles together, or a rebuilt sheet would inherit
    // old formatting.
    s.clear();
    EXPECT_EQ(s.cell(2, 2).kind, platform::SheetCell::Empty);
    EXPECT_TRUE(s.merges().empty());
    EXPECT_FALSE(s.style(2, 2).bold);
}

TEST(SheetXlsx, CellsLandOnTheirNamesWithComputedValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Sheet s = sample();
    s.setText(3, 1, u"Čeština"_s);
    s.setBold(3, 1);
    s.setAlign(3, 1, platform::SheetStyle::Center);
    s.setItalic(2, 4);
    s.merge(3, 1, 3, 1);
    s.setFormula(5, 2, u"=SUM(B2:B4)"_s);
    s.setBrush(5, 2, platform::sheetRgb(191, 191, 191));
    // An unfinished formula goes through the export too: an error cell must not stop the rest from
    // being written.
    s.setFormula(5, 3, u"=B5+"_s);
    s.setColumnWidth(2, 200);
    // The export is expected to carry computed values, so B5 needs its 13 before the file is
    // written.
    s.recalculate();
    const QString path = dir.filePath(u"s.xlsx"_s);
    platform::writeSheetXlsx(s, path, dir.path());

    const XlsxReader x(path);
    EXPECT_EQ(x.text(u"B2"_s), u"10"_s);
    EXPECT_EQ(x.text(u"D2"_s), u"Praha"_s);
    EXPECT_EQ(x.text(u"A3"_s), u"Čeština"_s);
    EXPECT_TRUE(x.style(u"A3"_s).bold);
    EXPECT_FALSE(x.style(u"A3"_s).italic);
    EXPECT_TRUE(x.style(u"D2"_s).italic);
    EXPECT_FALSE(x.style(u"D2"_s).bold);
    // The file keeps the formula without its leading "=".
    EXPECT_EQ(x.cells().value(u"B5"_s).formula, u"SUM(B2:B4)"_s);
    EXPECT_EQ(x.text(u"B5"_s), u"13"_s);
    // 191 is BF in hexadecimal, and the leading FF is the opaque alpha part.
    EXPECT_EQ(x.style(u"B5"_s).fill, u"FFBFBFBF"_s);
    EXPECT_TRUE(x.bordered(u"B5"_s));
    EXPECT_EQ(x.style(u"B5"_s).numberFormat, u"0.00"_s);
    EXPECT_FALSE(x.bordered(u"E2"_s));
    EXPECT_EQ(x.merges(), QStringList { u"A3:A5"_s });
    EXPECT_TRUE(x.columnWidthsXml().contains(u"min=\"2\" max=\"2\""_s));
}

TEST(SheetXlsx, ExportChoicesOverrideFormats)
{
    QTemporaryDir dir;
    Sheet s(4, 4);
    // Leading zeros would be lost if the cell were written as the number 123.
    s.setText(2, 1, u"00123"_s);
    s.setNumber(2, 2, 1500.4);
    s.recalculate();
    const QString path = dir.filePath(u"o.xlsx"_s);
    platform::SheetXlsxOptions o;
    // Column 1 gets an empty format; from column 2 on the given one replaces the default "0.00".
    o.numberFormat = [](int, int c) { return c >= 2 ? u"#,##0"_s : QString(); };
    o.asText = [](int, int c) { return c == 1; };
    platform::writeSheetXlsx(s, path, dir.path(), o);
    const XlsxReader x(path);
    EXPECT_EQ(x.text(u"A2"_s), u"00123"_s);
    EXPECT_FALSE(x.cells().value(u"A2"_s).isNumber);
    EXPECT_EQ(x.style(u"B2"_s).numberFormat, u"#,##0"_s);
}

TEST(SheetXlsx, UnwritablePathIsAnError)
{
    Sheet s(2, 2);
    // The target folder does not exist, so the failure has to surface as an exception instead of a
    // silently absent file.
    EXPECT_THROW(
        platform::writeSheetXlsx(s, u"/nonexistent-dir/x.xlsx"_s, QString()), platform::XlsxWriteError);
}
