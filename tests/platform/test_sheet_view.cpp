/*
 * Checks what a sheet looks like in its table view, first through the model's roles and then
 * through the text really drawn in each cell. The view goes on reading the sheet it was given, so
 * after a rebuild the order is fill, recalculate(), refresh(). Number texts depend on the
 * process-wide format settings, which each test swaps for Czech ones and puts back at the end.
 * Model and view calls count rows and columns from 0, while the helpers for drawn cells and
 * tooltips take the sheet's own numbers from 1.
 */
#include "platform/FormatSettings.h"
#include "platform/widgets/SheetView.h"
#include "support/SheetDrawn.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Sheet;

TEST(SheetView, ShowsTheEvaluatedSheet)
{
    // Row 0 and column 0 are not shown, so a size of 8 by 6 becomes a model of 7 rows and 5
    // columns.
    Sheet sheet(8, 6);
    sheet.setText(3, 1, u"Projekt"_s);
    sheet.setBold(3, 1);
    sheet.setAlign(3, 1, platform::SheetStyle::Center);
    // Covers A3:B5, which the view must report as a span of 3 rows and 2 columns at model cell (2,
    // 0).
    sheet.merge(3, 1, 3, 2);
    sheet.setNumber(6, 2, 1234567);
    sheet.setItalic(6, 2);
    sheet.setFormula(6, 3, u"=B6+1"_s);
    // The missing bracket makes this an error cell, for the "Error" text below.
    sheet.setFormula(6, 4, u"=SUM(B6:"_s);
    sheet.setBrush(6, 3, platform::sheetRgb(191, 191, 191));
    sheet.setAlign(6, 3, platform::SheetStyle::Right);
    sheet.setColumnWidth(2, 200);
    sheet.setRowHeight(5, 40);
    sheet.setRowHeight(7, 4);
    sheet.recalculate();

    // The server's settings after login decide the decimal separator.
    const platform::FormatSettings saved = platform::FormatSettings::current();
    // Starting from a copy keeps every setting other than the separator as it was.
    platform::FormatSettings czech = saved;
    czech.decimalSeparator = u',';
    platform::FormatSettings::replace(czech);

    platform::SheetView view(sheet);
    // Watches the model for broken rules of Qt's model interface as long as the test runs. In this
    // mode a breach is logged as a warning and does not fail the test.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModel* const model = view.model();
    // Model (r, c) is sheet cell (r + 1, c + 1).
    EXPECT_EQ(model->rowCount(), 7);
    EXPECT_EQ(model->columnCount(), 5);
    EXPECT_EQ(model->index(2, 0).data().toString(), u"Projekt"_s);
    EXPECT_TRUE(model->index(2, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(view.rowSpan(2, 0), 3);
    EXPECT_EQ(view.columnSpan(2, 0), 2);
    EXPECT_EQ(model->index(5, 1).data().toString(), u"1234567,00"_s);
    EXPECT_TRUE(model->index(5, 1).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(model->index(5, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model->index(2, 0).data(Qt::FontRole).value<QFont>().italic());
    // C6 is B6 + 1, so the view shows the computed 1234568 and not the formula's text.
    EXPECT_EQ(model->index(5, 2).data().toString(), u"1234568,00"_s);
    EXPECT_EQ(model->index(5, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(191, 191, 191));
    EXPECT_EQ(model->index(5, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model->index(5, 3).data().toString(), u"Error"_s);
    EXPECT_EQ(view.columnWidth(1), 200);
    EXPECT_EQ(view.rowHeight(4), 40);
    EXPECT_EQ(view.rowHeight(6), 4) << "a spacer row stays thin";

    // A rebuilt sheet shows after refresh.
    sheet.clear();
    sheet.setText(2, 2, u"nový"_s);
    sheet.recalculate();
    view.refresh();
    EXPECT_EQ(model->index(1, 1).data().toString(), u"nový"_s);
    // Clearing dropped the merge, and refresh() must also undo the span the view had set for it,
    // or the old block would go on covering its neighbours.
    EXPECT_EQ(view.rowSpan(2, 0), 1);
    platform::FormatSettings::replace(saved);
}

TEST(SheetView, AMoneySheetShowsAmountsInTheServersMoneyForm)
{
    Sheet sheet(4, 4);
    sheet.setText(1, 1, u"Zdroj"_s);
    sheet.setNumber(2, 1, 141000);
    // Gives -141000, to show the negative money form next to the positive one.
    sheet.setFormula(2, 2, u"=0-A2"_s);
    sheet.setFormula(2, 3, u"=SUM(A2:"_s);
    sheet.recalculate();

    const platform::FormatSettings saved = platform::FormatSettings::current();
    platform::FormatSettings czech = saved;
    czech.decimalSeparator = u',';
    czech.thousandSeparator = u' ';
    czech.currencyString = u"Kč"_s;
    czech.currencyFormat = 3;
    czech.negCurrFormat = 8;
    platform::FormatSettings::replace(czech);

    platform::SheetView view(sheet);
    QAbstractItemModel* const model = view.model();
    // The money settings are already in force here, yet the amount stays plain until setMoney() is
    // called on the view.
    EXPECT_EQ(model->index(1, 0).data().toString(), u"141000,00"_s) << "plain two decimals by default";
    view.setMoney(true);
    // The money form applies to numbers only: texts and errors must come through unchanged.
    EXPECT_EQ(model->index(0, 0).data().toString(), u"Zdroj"_s);
    EXPECT_EQ(model->index(1, 0).data().toString(), u"141 000,00 Kč"_s);
    EXPECT_EQ(model->index(1, 1).data().toString(), u"-141 000,00 Kč"_s);
    EXPECT_EQ(model->index(1, 2).data().toString(), u"Error"_s);
    // The money form's blanks do not break an amount over lines.
    view.resize(600, 300);
    view.show();
    const auto drawn = drawnCells(view);
    // Key (2, 1) is the sheet's A2, the same cell as model index (1, 0) above.
    EXPECT_EQ(drawn.at({ 2, 1 }).toStdString(), "141 000,00 Kč");
    EXPECT_EQ(drawn.at({ 2, 2 }).toStdString(), "-141 000,00 Kč");
    platform::FormatSettings::replace(saved);
}

namespace {

// A report's heading over its first rows, numbers, a project's number and a name below it, in
// columns narrower than they need, and a hidden column.
struct NarrowReport : testing::Test {
    NarrowReport()
    {
        czech.decimalSeparator = u',';
        platform::FormatSettings::replace(czech);
        sheet.setText(3, 1, u"Lokalita"_s);
        sheet.setBold(3, 1);
        sheet.merge(3, 1, 2, 1);
        sheet.setText(3, 2, u"Celkové rozpočtové náklady"_s);
        sheet.setBold(3, 2);
        sheet.setAlign(3, 2, platform::SheetStyle::Center);
        sheet.merge(3, 2, 2, 1);
        sheet.setText(3, 3, u"Náklady v roce 2027"_s);
        // A heading across C3:D3, one row high and two columns wide.
        sheet.merge(3, 3, 1, 2);
        sheet.setText(3, 5, u"Externí zdroje"_s);
        sheet.setText(5, 1, u"P2026-040"_s);
        sheet.setNumber(5, 2, 5187000);
        sheet.setNumber(5, 3, -1234567.5);
        sheet.setText(5, 4, u"Rekonstrukce ulice Na Výsluní"_s);
        sheet.setText(5, 5, u"Krajský dotační program"_s);
        // A text of nothing but a blank, in the same column as the words that have to be measured.
        sheet.setText(6, 1, u" "_s);
        sheet.setNumber(6, 2, 12);
        sheet.setText(7, 1, u"Celkem"_s);
        sheet.merge(7, 1, 1, 2);
        // 5187000 + 12 - 1234567.5 = 3952444.5, drawn in bold, which takes more room than plain
        // digits.
        sheet.setFormula(7, 3, u"=B5+B6+C5"_s);
        sheet.setBold(7, 3);
        sheet.setNumber(8, 4, 9876543210987.25);
        // The merge D8:E8 ends in column E, hidden below. The long number must still be drawn
        // whole while E keeps its width of 0, so the room has to come from D.
        sheet.merge(8, 4, 1, 2);
        for (int c = 1; c <= 4; ++c)
            sheet.setColumnWidth(c, c == 1 ? 40 : 60);
        // A width of 0 hides the column.
        sheet.setColumnWidth(5, 0);
        sheet.recalculate();
        // The view was built as a member while the sheet was still empty, so it has to take up the
        // contents now.
        view.refresh();
        view.resize(900, 400);
        view.show();
    }
    // Runs even when an assertion ends a test early, so the Czech settings do not leak into later
    // tests.
    ~NarrowReport() override { platform::FormatSettings::replace(saved); }

    // The order of these members matters: the settings are saved before the constructor's body
    // replaces them, the Czech copy is made from the saved ones, and the view needs a sheet that
    // already exists and outlives it.
    const platform::FormatSettings saved = platform::FormatSettings::current();
    platform::FormatSettings czech = saved;
    Sheet sheet { 10, 7 };
    platform::SheetView view { sheet };
};

bool overflowMark(const QString& drawn)
{
    // True for "###", false for "#1" and for an empty text, so a cell that draws nothing does not
    // pass as marked.
    return !drawn.isEmpty() && drawn.count(u'#') == drawn.size();
}

} // namespace

// Every number and every word is drawn whole: its column widens past the sheet's width, a merged
// cell's last column widens, and a heading wraps at its blanks, its rows growing to hold it.
TEST_F(NarrowReport, NumbersWordsAndHeadingsAreDrawnWhole)
{
    const auto drawn = drawnCells(view);
    const std::pair<std::pair<int, int>, QString> whole[] = {
        { { 3, 1 }, u"Lokalita"_s },
        { { 3, 2 }, u"Celkové rozpočtové náklady"_s },
        { { 3, 3 }, u"Náklady v roce 2027"_s },
        { { 5, 1 }, u"P2026-040"_s },
        { { 5, 2 }, u"5187000,00"_s },
        { { 5, 3 }, u"-1234567,50"_s },
        { { 6, 2 }, u"12,00"_s },
        { { 7, 3 }, u"3952444,50"_s },
        { { 8, 4 }, u"9876543210987,25"_s },
    };
    for (const auto& [cell, text] : whole) {
        SCOPED_TRACE(testing::Message() << cell.first << "," << cell.second);
        // Stops here if the cell was not drawn at all, before its text is looked up.
        ASSERT_TRUE(drawn.contains(cell));
        EXPECT_EQ(drawn.at(cell).toStdString(), text.toStdString());
        EXPECT_EQ(tooltipOver(view, cell.first, cell.second).toStdString(), "")
            << "a whole cell needs no tooltip";
    }
    EXPECT_GE(view.columnWidth(1), 60) << "the sheet's width is the least";
    EXPECT_EQ(view.columnWidth(4), 0) << "a hidden column stays hidden";
    EXPECT_FALSE(drawn.contains({ 5, 5 }));
    // A name keeps a narrow column: the reader sees its start, and the whole in its tooltip.
    EXPECT_LT(view.columnWidth(3), 150);
    EXPECT_NE(drawn.at({ 5, 4 }).toStdString(), "Rekonstrukce ulice Na Výsluní");
    EXPECT_EQ(tooltipOver(view, 5, 4).toStdString(), "Rekonstrukce ulice Na Výsluní");
}

// Where the user narrows a column, a number or a word shows as the spreadsheet's overflow mark
// and its whole text as the cell's tooltip; a rebuilt sheet widens the column again.
TEST_F(NarrowReport, ANarrowedColumnShowsTheOverflowMarkAndTheWholeInItsTooltip)
{
    // View columns 0 and 1 are the sheet's A and B, cells (5, 1), (5, 2) and (6, 2) below. At 30
    // pixels even "12,00" no longer fits.
    view.setColumnWidth(0, 30);
    view.setColumnWidth(1, 30);
    const auto drawn = drawnCells(view);
    for (const auto& [cell, text] :
        { std::pair { std::pair { 5, 1 }, u"P2026-040"_s }, std::pair { std::pair { 5, 2 }, u"5187000,00"_s },
            std::pair { std::pair { 6, 2 }, u"12,00"_s } }) {
        SCOPED_TRACE(testing::Message() << cell.first << "," << cell.second);
        EXPECT_TRUE(overflowMark(drawn.at(cell))) << drawn.at(cell).toStdString();
        EXPECT_EQ(tooltipOver(view, cell.first, cell.second).toStdString(), text.toStdString());
    }
    // Refreshing measures the columns anew, so the narrow width set by hand gives way and the
    // number is whole again.
    view.refresh();
    EXPECT_EQ(drawnCells(view).at({ 5, 2 }).toStdString(), "5187000,00");
}
