/*
 * Runs small sets of canned answer rows through the capital report builder and checks the sheets
 * that come out: captions, merges, fills, formula texts and computed numbers. Most tests take the
 * same path: rows become an answer of the wanted report kind, the builder lays it out on a fresh
 * sheet, and cells are read by row and column, both counted from 1. Data starts at row 6 below a
 * three-row heading, and the order of the input rows decides where lines and subtotals fall. One
 * test also writes the sheet to a workbook and reads that back, and another checks the rounding
 * function directly.
 */
#include "CapitalReportRows.h"
#include "platform/SheetXlsx.h"
#include "support/XlsxReader.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numeric>

using namespace Qt::StringLiterals;
using platform::Sheet;
using B = TCapitalReportBuilder;

namespace {

// The report year from which the year columns follow. With 2015 the detail report has columns for
// up to 2013, for 2014, for 2015, for 2016 to 2018, and for later years.
constexpr int Y = 2015;

// Marks a text that the builder looked up by key, so a test can tell it from a caption written out
// in the builder and see which key was asked for.
QString keyText(const QString& key)
{
    return u"<"_s + key + u">"_s;
}

// The divisor goes into the canned answer and not to the builder, so amounts are already scaled
// when the builder gets them. Each call starts from a new sheet, and nothing carries over between
// tests.
Sheet build(TCapitalReportKind kind, const std::vector<CannedRow>& rows, qint64 divisor = 1)
{
    // Starting size only: 32 columns leave room for the 30 of the widest layout. The finished
    // sheet can be smaller, as the checks for 16 rows and 12 columns show.
    Sheet sheet(1000, 32);
    TCapitalReportBuilder(sheet, Y, keyText).build(kind, cannedAnswer(kind, rows, divisor));
    return sheet;
}

// True only if a merge starts exactly at this cell and has exactly this size. A cell that merely
// lies inside a merge does not pass, and a null result of mergeAt counts as not merged.
bool merged(const Sheet& s, int row, int column, int rows, int columns)
{
    const platform::SheetMerge* m = s.mergeAt(row, column);
    return m && m->row == row && m->column == column && m->rows == rows && m->columns == columns;
}

// Sum over the canned rows that a predicate picks, of the requested or transferred amount.
template <class Pick> double sumOf(const std::vector<CannedRow>& rows, Pick pick, bool transferred = false)
{
    // The start value 0.0 makes the accumulator a double. An integer 0 would make accumulate
    // convert the running sum back to int after each row, which cannot hold 3.2 billion.
    return std::accumulate(rows.begin(), rows.end(), 0.0, [&](double acc, const CannedRow& r) {
        return pick(r) ? acc + (transferred ? r.transferred : r.requested) : acc;
    });
}

// Two paragraphs; the first has four lines (one project under two budget units, one line of
// 3.2 billion, one of a category the report does not show), the second one line.
const std::vector<CannedRow> kDetail = {
    { u"2212"_s, u"0500"_s, 1, u"Rekonstrukce ulice Nádražní"_s, 2012, 1, 100000 },
    { u"2212"_s, u"0500"_s, 1, u"Rekonstrukce ulice Nádražní"_s, 2014, 2, 50000, 20000 },
    { u"2212"_s, u"0500"_s, 1, u"Rekonstrukce ulice Nádražní"_s, 2015, 1, 300000 },
    { u"2212"_s, u"0500"_s, 1, u"Rekonstrukce ulice Nádražní"_s, 2015, 3, 1200000 },
    { u"2212"_s, u"0500"_s, 1, u"Rekonstrukce ulice Nádražní"_s, 2016, 1, 400000 },
    { u"2212"_s, u"0500"_s, 1, u"Rekonstrukce ulice Nádražní"_s, 2019, 2, 70000 },
    { u"2212"_s, u"0500"_s, 2, u"Most přes Odru"_s, 2015, 2, 3200000000.0 },
    { u"2212"_s, u"0500"_s, 2, u"Most přes Odru"_s, 2017, 4, 10000 },
    { u"2212"_s, u"0600"_s, 3, u"Parkoviště U Nemocnice"_s, 2015, 5, 999 },
    { u"2212"_s, u"0600"_s, 3, u"Parkoviště U Nemocnice"_s, 2018, 1, 5000 },
    { u"2212"_s, u"0600"_s, 1, u"Rekonstrukce ulice Nádražní"_s, 2015, 4, 800 },
    { u"3113"_s, u"0700"_s, 4, u"  Základní škola Porubská  "_s, 2013, 1, 200 },
    { u"3113"_s, u"0700"_s, 4, u"  Základní škola Porubská  "_s, 2015, 1, 1000 },
};

} // namespace

TEST(CapitalReportAmount, RoundsEachRowHalfToEven)
{
    struct Case {
        qint64 cents;
        qint64 divisor;
        qint64 amount;
    };
    // Rounding happens twice, first to whole crowns and then after the division. 149999 cents are
    // 1499.99, rounded to 1500, and 1500 / 1000 = 1.5 goes to the even 2; dividing first would
    // give 1.49999 and so 1. Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. The
    // 3200000000 case does not fit a signed 32-bit integer.
    const Case cases[] = {
        { 149999, 1000, 2 },
        { 149949, 1000, 1 },
        { 250000, 1000, 2 },
        { 350000, 1000, 4 },
        { 149999, 1, 1500 },
        { 149949, 1, 1499 },
        { 250000, 1, 2500 },
        { 350000, 1, 3500 },
        { 50, 1, 0 },
        { 150, 1, 2 },
        { -150, 1, -2 },
        { 320000000000, 1, 3200000000 },
        { 999999999999999, 1000, 10000000000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        EXPECT_EQ(reportAmount(c.cents, c.divisor), c.amount);
    }
}

TEST(CapitalReportAmount, TotalsAddTheRoundedRows)
{
    // Three rows of 1 499,99 Kč in thousands: each counts 2, the total 6 (not 4.5 rounded).
    const std::vector<CannedRow> rows(3, { u"2212"_s, u"0500"_s, 1, u"P"_s, Y, 1, 1499.99 });
    const Sheet s = build(TCapitalReportKind::DlePar, rows, 1000);
    EXPECT_DOUBLE_EQ(s.value(6, 14), 6);
    EXPECT_DOUBLE_EQ(s.value(7, 14), 6);
}

TEST(CapitalDetailReport, CaptionsAndMergesOfTheParagraphReport)
{
    const Sheet s = build(TCapitalReportKind::DlePar, kDetail);
    struct Caption {
        int row, column;
        const char* text;
        int rows, columns;
    };
    // Expected position, text and merge size of each caption. The heading fills rows 3 to 5, so a
    // caption without subdivisions spans three rows, while a group such as the outlook spans its
    // columns in row 3 and is split up below.
    const Caption captions[] = {
        { 3, 1, "§", 3, 1 },
        { 3, 7, "Rok", 1, 2 },
        { 4, 7, "zahájení", 2, 1 },
        { 3, 9, "Celkové rozpočtové náklady", 3, 1 },
        { 3, 10, "Skutečné plnění do 2013", 3, 1 },
        { 3, 11, "Očekávané plnění v roce 2014", 3, 1 },
        { 3, 12, "Celková finanční potřeba na rok 2015", 3, 1 },
        { 3, 13, "Požadavek na rok 2015", 1, 5 },
        { 4, 13, "Předpokl. nedočerpané prostředky r.2014", 2, 1 },
        { 4, 17, "Jiné zdroje (vlastní zdroje ÚMOb., spol.)", 2, 1 },
        { 3, 18, "Kapitálový výhled na léta 2016 - 2018", 1, 12 },
        { 4, 22, "Rok 2017", 1, 4 },
        { 5, 26, "Statutární město Lubasko", 1, 1 },
        { 5, 29, "Jiné zdroje (vlastní zdroje, ÚMOb.)", 1, 1 },
        { 3, 30, "Plnění po roce 2018", 3, 1 },
    };
    for (const Caption& c : captions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.cell(c.row, c.column).text, QString::fromUtf8(c.text));
        // A caption of one cell has no merge to look for.
        if (c.rows > 1 || c.columns > 1)
            EXPECT_TRUE(merged(s, c.row, c.column, c.rows, c.columns));
    }
    EXPECT_TRUE(s.style(3, 1).bold);
    EXPECT_EQ(s.style(3, 1).align, platform::SheetStyle::Center);
    EXPECT_EQ(s.style(3, 12).brush, B::kOrange);
    EXPECT_EQ(s.style(3, 13).brush, B::kOrange);
    EXPECT_EQ(s.style(3, 18).brush, B::kGreen);
    // Each outlook year takes four columns, starting at 18, 22 and 26. Only the first of the four
    // is green, so column 23 must have no fill.
    EXPECT_EQ(s.style(5, 22).brush, B::kGreen);
    EXPECT_EQ(s.style(5, 23).brush, 0u);
    EXPECT_EQ(s.columnWidth(4), 200);
    EXPECT_EQ(s.columnWidth(9), 60);
    EXPECT_EQ(s.rowHeight(5), 2 * s.rowHeight(4));
}

TEST(CapitalDetailReport, LinesGroupsFormulasAndTotals)
{
    // A change of project or budget unit starts a new line, and a change of paragraph closes the
    // group with a subtotal and one empty row. Rows that differ only in year or category add to
    // different columns of the same line.
    const Sheet s = build(TCapitalReportKind::DlePar, kDetail);
    // Lines 6..9, subtotal 10, row 11 empty, the next group from row 12.
    EXPECT_EQ(s.cell(6, 4).text, u"Rekonstrukce ulice Nádražní"_s);
    EXPECT_EQ(s.cell(7, 4).text, u"Most přes Odru"_s);
    EXPECT_EQ(s.cell(8, 4).text, u"Parkoviště U Nemocnice"_s);
    EXPECT_EQ(s.cell(9, 2).text, u"0600"_s); // the same project under another budget unit
    EXPECT_EQ(s.cell(10, 4).text, u"Celkem za § 2212"_s);
    // The label covers columns 4 to 11, so the subtotal has no figures for the total cost and the
    // two earlier-year columns. Its sums begin at column 12, which is L.
    EXPECT_TRUE(merged(s, 10, 4, 1, 8));
    EXPECT_EQ(s.cell(10, 1).kind, platform::SheetCell::Empty);
    EXPECT_EQ(s.cell(10, 9).kind, platform::SheetCell::Empty);
    EXPECT_EQ(s.cell(10, 12).text, u"=SUM(L6:L9)"_s);
    EXPECT_EQ(s.cell(10, 30).text, u"=SUM(AD6:AD9)"_s);
    EXPECT_EQ(s.style(10, 30).brush, B::kGrey);
    for (int c = 1; c <= 30; ++c)
        EXPECT_EQ(s.cell(11, c).kind, platform::SheetCell::Empty) << c;
    EXPECT_EQ(s.cell(12, 4).text, u"Základní škola Porubská"_s); // trimmed
    EXPECT_EQ(s.cell(13, 4).text, u"Celkem za § 3113"_s);
    // A group of one line still gets a range formula, with both ends on the same row.
    EXPECT_EQ(s.cell(13, 12).text, u"=SUM(L12:L12)"_s);
    // The last subtotal is in row 13, so three more rows stay below it.
    EXPECT_EQ(s.rowCount(), 16);

    // Total cost adds the earlier years (J, K), the need of the report year (L) and everything
    // from R to AD. Columns M to Q are left out because L already sums them; including them would
    // count the year twice.
    EXPECT_EQ(s.cell(6, 9).text, u"=J6+K6+L6+SUM(R6:AD6)"_s);
    EXPECT_EQ(s.cell(6, 12).text, u"=M6+N6+O6+P6+Q6"_s);
    EXPECT_EQ(s.style(6, 12).brush, B::kOrange);
    EXPECT_EQ(s.style(6, 18).brush, B::kGreen);
    EXPECT_EQ(s.style(6, 26).brush, B::kGreen);
    EXPECT_EQ(s.style(6, 19).brush, 0u);
    EXPECT_EQ(s.style(6, 10).align, platform::SheetStyle::Right);

    // Line 6 by hand: before Y-1, Y-1, the need of Y and the outlook.
    EXPECT_DOUBLE_EQ(s.value(6, 10), 100000);
    EXPECT_DOUBLE_EQ(s.value(6, 11), 50000);
    // The 2014 row fills two columns: its requested 50000 goes to column 11, and its transferred
    // 20000 goes to column 13 as part of the need of 2015.
    EXPECT_DOUBLE_EQ(s.value(6, 13), 20000);
    EXPECT_DOUBLE_EQ(s.value(6, 12), 20000 + 300000 + 1200000);
    // Comes to 2140000, the number the workbook test expects in I6.
    EXPECT_DOUBLE_EQ(s.value(6, 9), 100000 + 50000 + 1520000 + 400000 + 70000);
    EXPECT_DOUBLE_EQ(s.value(7, 15), 3200000000.0);
    EXPECT_DOUBLE_EQ(s.value(8, 12), 0); // category 5 shows nowhere

    const auto inFirst = [](const CannedRow& r) { return r.paragraf == u"2212"_s; };
    // Recomputes the subtotal from the input rows instead of repeating a constant. For paragraph
    // 2212 it is 20000 transferred from 2014 plus 300000 + 1200000 + 3200000000 + 800 requested
    // for 2015, together 3201520800; the 999 of category 5 stays out.
    const double need
        = sumOf(
              kDetail, [&](const CannedRow& r) { return inFirst(r) && r.itemYear == Y - 1; }, true)
        + sumOf(kDetail, [&](const CannedRow& r) {
              return inFirst(r) && r.itemYear == Y && r.category >= 1 && r.category <= 4;
          });
    EXPECT_DOUBLE_EQ(s.value(10, 12), need);
    EXPECT_DOUBLE_EQ(s.value(10, 15), 3200000000.0);
    EXPECT_DOUBLE_EQ(s.value(10, 30),
        sumOf(kDetail, [&](const CannedRow& r) { return inFirst(r) && r.itemYear > Y + 3; }));
    EXPECT_DOUBLE_EQ(s.value(13, 14), 1000);
}

TEST(CapitalDetailReport, OrjReportTakesItsTextsAndGroupsByBudgetUnit)
{
    // Same rows as the paragraph report, but here the heading texts come through the key lookup,
    // with years and some wording added by the builder. The groups break on the budget unit, so
    // paragraph 2212 is split between 0500 and 0600.
    const Sheet s = build(TCapitalReportKind::DleOrj, kDetail);
    EXPECT_EQ(s.cell(3, 1).text, u"<repCapital\\Paragraph>"_s);
    EXPECT_EQ(s.cell(3, 6).text, u"<repCapital\\Sponsor>"_s);
    EXPECT_EQ(s.cell(3, 10).text, u"<repCapital\\SumBudgetRealy> plnění do 2013"_s);
    EXPECT_EQ(s.cell(3, 12).text, u"<repCapital\\Summary> finanční potřeba na rok 2015"_s);
    EXPECT_EQ(s.cell(3, 13).text, u"<repCapital\\YearRequest> 2015"_s);
    // 0500: rows 6-7, subtotal 8; 0600: rows 10-11, subtotal 12; 0700: row 14, subtotal 15.
    EXPECT_EQ(s.cell(8, 4).text, u"Celkem za ORJ 0500"_s);
    EXPECT_EQ(s.cell(12, 4).text, u"Celkem za ORJ 0600"_s);
    EXPECT_EQ(s.cell(12, 17).text, u"=SUM(Q10:Q11)"_s);
    EXPECT_DOUBLE_EQ(s.value(12, 17), 800);
    EXPECT_EQ(s.cell(15, 4).text, u"Celkem za ORJ 0700"_s);
}

TEST(CapitalDetailReport, EmptyAnswerAndEndRowInTheMiddle)
{
    // With no rows the builder still lays out one line with blank texts and zero amounts, followed
    // by its subtotal, so the formulas have a line to refer to.
    const Sheet empty = build(TCapitalReportKind::DlePar, {});
    EXPECT_EQ(empty.cell(6, 1).text, u" "_s);
    EXPECT_EQ(empty.cell(6, 4).text, u" "_s);
    EXPECT_DOUBLE_EQ(empty.value(6, 14), 0);
    EXPECT_EQ(empty.cell(6, 9).text, u"=J6+K6+L6+SUM(R6:AD6)"_s);
    EXPECT_EQ(empty.cell(7, 4).text, u"Celkem za § "_s);

    std::vector<CannedRow> rows = { kDetail[0], kDetail[2] };
    // The last field, set to 0 here, marks an end row. It still carries an amount of 5, which must
    // not get lost.
    rows.push_back({ u"2212"_s, u"0500"_s, 1, u"Rekonstrukce ulice Nádražní"_s, Y, 1, 5, 0, 0 });
    rows.push_back(kDetail[6]);
    const Sheet s = build(TCapitalReportKind::DlePar, rows);
    // The zero-year row closes line 6 and its group (subtotal 7), opens a line at 9 of its own.
    EXPECT_EQ(s.cell(7, 4).text, u"Celkem za § 2212"_s);
    EXPECT_DOUBLE_EQ(s.value(9, 14), 5);
    EXPECT_EQ(s.cell(10, 4).text, u"Most přes Odru"_s);
    // The second subtotal covers only rows 9 and 10. Paragraph 2212 therefore has two subtotals,
    // and the first is not counted again in the second.
    EXPECT_EQ(s.cell(11, 12).text, u"=SUM(L9:L10)"_s);
}

TEST(CapitalDetailReport, WrittenWorkbookReadsBack)
{
    // Declared before the reader, so it is destroyed after it; the directory and the workbook in
    // it are deleted at the end of the test.
    QTemporaryDir dir;
    const Sheet s = build(TCapitalReportKind::DlePar, kDetail);
    const QString path = dir.filePath(u"r.xlsx"_s);
    platform::writeSheetXlsx(s, path, dir.path());
    const XlsxReader x(path);
    EXPECT_EQ(x.text(u"M3"_s), u"Požadavek na rok 2015"_s);
    EXPECT_EQ(x.style(u"M3"_s).fill, u"FFFFBF3F"_s);
    // The file stores formulas without the leading equals sign that the sheet cells have. The
    // computed number is stored beside the formula and is checked separately.
    EXPECT_EQ(x.cells().value(u"I6"_s).formula, u"J6+K6+L6+SUM(R6:AD6)"_s);
    EXPECT_EQ(x.text(u"I6"_s), u"2140000"_s);
    EXPECT_EQ(x.cells().value(u"O10"_s).formula, u"SUM(O6:O9)"_s);
    EXPECT_EQ(x.text(u"O10"_s), u"3200000000"_s);
    EXPECT_EQ(x.style(u"O10"_s).fill, u"FFBFBFBF"_s);
    EXPECT_TRUE(x.merges().contains(u"A3:A5"_s));
    EXPECT_TRUE(x.merges().contains(u"R3:AC3"_s));
    EXPECT_TRUE(x.merges().contains(u"D10:K10"_s));
    EXPECT_TRUE(x.bordered(u"A6"_s));
    // The empty row between two groups must not leave even a blank cell in the file, whereas A6 in
    // a data line has a border.
    EXPECT_FALSE(x.has(u"A11"_s));
}

TEST(CapitalSumReport, RowsTotalAndAddition)
{
    const std::vector<CannedRow> rows = {
        { u"2212"_s, u"0500"_s, 1, u"A"_s, Y - 2, 1, 777 }, // not shown
        { u"2212"_s, u"0500"_s, 1, u"A"_s, Y - 1, 1, 888, 150 }, // only the transfer
        { u"2212"_s, u"0500"_s, 1, u"A"_s, Y, 1, 1000 },
        { u"3113"_s, u"0500"_s, 2, u"B"_s, Y, 1, 3200000000.0 },
        { u"3113"_s, u"0500"_s, 2, u"B"_s, Y + 1, 1, 40 }, { u"2212"_s, u"0600"_s, 3, u"C"_s, Y + 3, 4, 60 },
        { u"2212"_s, u"0600"_s, 3, u"C"_s, Y + 5, 2, 70 },
        { u"2212"_s, u"0500"_s, 4, u"D"_s, Y, 2, 5 }, // 0500 again, not next to the others
    };
    const Sheet s = build(TCapitalReportKind::DleOrjSum, rows);
    EXPECT_EQ(s.cell(3, 1).text, u"ODPA"_s);
    EXPECT_TRUE(merged(s, 3, 1, 3, 1));
    EXPECT_EQ(s.cell(3, 2).text, u"Požadavek na rok 2015"_s);
    EXPECT_TRUE(merged(s, 3, 7, 1, 12));
    EXPECT_EQ(s.cell(3, 19).text, u"Plnění po roce 2018"_s);
    EXPECT_EQ(s.columnWidth(1), 200);

    EXPECT_EQ(s.cell(6, 1).text, u"ORJ 0500"_s);
    EXPECT_EQ(s.cell(7, 1).text, u"ORJ 0600"_s);
    EXPECT_EQ(s.cell(8, 1).text, u"ORJ 0500"_s);
    // Only the transferred 150 of the 2014 row counts; the requested 888 has no column in this
    // report.
    EXPECT_DOUBLE_EQ(s.value(6, 2), 150);
    EXPECT_DOUBLE_EQ(s.value(6, 3), 1000 + 3200000000.0);
    EXPECT_DOUBLE_EQ(s.value(6, 7), 40);
    EXPECT_EQ(s.style(6, 7).brush, B::kGreen);
    // Outlook columns run from 7 to 18, four categories for each of three years. Year Y + 3 with
    // category 4 lands in 7 + 2 * 4 + 3 = 18, and later years go to column 19 whatever their
    // category.
    EXPECT_DOUBLE_EQ(s.value(7, 18), 60);
    EXPECT_DOUBLE_EQ(s.value(7, 19), 70);

    EXPECT_EQ(s.cell(9, 1).text, u"Celkem"_s);
    EXPECT_EQ(s.cell(9, 2).text, u"=SUM(B6:B8)"_s);
    EXPECT_EQ(s.style(9, 19).brush, B::kGrey);
    // The inner lambda copies p, so it stays valid after the outer call returns. It picks category
    // 1 only, because column 3 holds just that category; the 5 of project D belongs in column 4.
    const auto year
        = [](int p) { return [p](const CannedRow& r) { return r.itemYear == p && r.category == 1; }; };
    EXPECT_DOUBLE_EQ(s.value(9, 3), sumOf(rows, year(Y)));
    // The row below the totals joins the transfer and the category 1 request, 150 + 3200001000 =
    // 3200001150, in a cell merged over both columns.
    EXPECT_EQ(s.cell(10, 2).text, u"=B9+C9"_s);
    EXPECT_TRUE(merged(s, 10, 2, 1, 2));
    EXPECT_DOUBLE_EQ(s.value(10, 2), sumOf(rows, year(Y)) + 150);
    EXPECT_EQ(s.rowCount(), 13);
}

TEST(CapitalSumReport, ParagraphLabelsEmptyAnswerAndMiddleEndRow)
{
    const Sheet empty = build(TCapitalReportKind::DleParSum, {});
    EXPECT_EQ(empty.cell(6, 1).text, u"§"_s);
    EXPECT_EQ(empty.cell(7, 1).text, u"Celkem "_s);
    EXPECT_EQ(empty.cell(8, 2).text, u"=B7+C7"_s);
    EXPECT_DOUBLE_EQ(empty.value(8, 2), 0);

    const std::vector<CannedRow> rows = {
        { u"2212"_s, u"0500"_s, 1, u"A"_s, Y, 1, 10 },
        { u"2212"_s, u"0500"_s, 1, u"A"_s, Y, 1, 1, 0, 0 },
        { u"3113"_s, u"0500"_s, 2, u"B"_s, Y, 1, 20 },
    };
    const Sheet s = build(TCapitalReportKind::DleParSum, rows);
    EXPECT_EQ(s.cell(6, 1).text, u"§2212"_s);
    EXPECT_EQ(s.cell(7, 1).text, u"Celkem "_s);
    EXPECT_EQ(s.cell(10, 1).text, u"§2212"_s); // opened by the zero-year row, at r + 4
    EXPECT_EQ(s.cell(11, 1).text, u"§3113"_s);
    EXPECT_EQ(s.cell(12, 3).text, u"=SUM(C10:C11)"_s);
    EXPECT_DOUBLE_EQ(s.value(12, 3), 21);
}

TEST(CapitalBeznyReport, ProjectAndBudgetUnitSubtotals)
{
    const std::vector<CannedRow> rows = {
        { u"2212"_s, u"0500"_s, 1, u"Oprava chodníků"_s, Y, 1, 100 },
        { u"2219"_s, u"0500"_s, 1, u"Oprava chodníků"_s, Y, 3, 200 },
        { u"2219"_s, u"0500"_s, 1, u"Oprava chodníků"_s, Y + 1, 1, 999 }, // another year: nothing
        { u"3745"_s, u"0500"_s, 2, u"Údržba zeleně"_s, Y, 4, 3200000000.0 },
        { u"3745"_s, u"0600"_s, 2, u"Údržba zeleně"_s, Y, 2, 50 }, // the project moves to 0600
        { u"3745"_s, u"0600"_s, 2, u"Údržba zeleně"_s, Y, 7, 60 }, // category 7: nothing
    };
    // Here a change of paragraph also starts a new line, so one project can take several lines
    // under a single project subtotal. Only rows of the report year in categories 1 to 4 add
    // amounts, in columns 7 to 10; the others leave the sums unchanged.
    const Sheet s = build(TCapitalReportKind::BeznyDleProjekt, rows);
    EXPECT_EQ(s.columnCount(), 12);
    EXPECT_EQ(s.cell(3, 1).text, u"<repCapital\\Paragraph>"_s);
    EXPECT_EQ(s.cell(4, 6).text, u"Celkový ožadavek na rok 2015"_s);
    EXPECT_EQ(s.style(4, 6).brush, B::kOrange);
    EXPECT_TRUE(merged(s, 3, 6, 1, 5));

    // Lines 6 and 7, project subtotal 8 over them, the next project at 10.
    EXPECT_EQ(s.cell(6, 6).text, u"=G6+H6+I6+J6"_s);
    EXPECT_EQ(s.cell(8, 1).text, u"Celkem za Projekt Oprava chodníků"_s);
    EXPECT_TRUE(merged(s, 8, 1, 1, 5));
    EXPECT_EQ(s.cell(8, 6).text, u"=SUM(F6:F7)"_s);
    EXPECT_DOUBLE_EQ(s.value(8, 6), 300);
    EXPECT_EQ(s.style(6, 8).brush, 0u); // no outlook here, so nothing green
    EXPECT_EQ(s.cell(10, 4).text, u"Údržba zeleně"_s);
    // The project continues into 0600: the budget-unit subtotal at 11 without a project one.
    EXPECT_EQ(s.cell(11, 1).text, u"Celkem za ORJ 0500"_s);
    EXPECT_EQ(s.style(11, 1).brush, B::kOrange);
    // The budget-unit subtotal holds plain numbers in G to J and adds them across. A SUM over the
    // rows above would also take in the project subtotal in row 8 and count its 300 twice.
    EXPECT_EQ(s.cell(11, 6).text, u"=G11+H11+I11+J11"_s);
    EXPECT_EQ(s.cell(11, 7).kind, platform::SheetCell::Number);
    EXPECT_DOUBLE_EQ(s.value(11, 6), 100 + 200 + 3200000000.0);
    EXPECT_DOUBLE_EQ(s.value(11, 10), 3200000000.0);
    // Line 13 of 0600; its project subtotal sums only from there; then the unit's at 16.
    EXPECT_EQ(s.cell(13, 2).text, u"0600"_s);
    EXPECT_DOUBLE_EQ(s.value(13, 8), 50);
    // The range starts at row 13, after the change of budget unit, so the 3.2 billion that the
    // same project has under 0500 is not included.
    EXPECT_EQ(s.cell(14, 6).text, u"=SUM(F13:F13)"_s);
    EXPECT_EQ(s.cell(16, 1).text, u"Celkem za ORJ 0600"_s);
    EXPECT_DOUBLE_EQ(s.value(16, 6), 50);
}

TEST(CapitalBeznyReport, EmptyAnswer)
{
    // Even without rows both closing levels appear: the blank line in 6, the project subtotal in 7
    // and, after an empty row, the budget-unit subtotal in 9. Their labels end where the name
    // would follow.
    const Sheet s = build(TCapitalReportKind::BeznyDleProjekt, {});
    EXPECT_EQ(s.cell(6, 4).text, u" "_s);
    EXPECT_DOUBLE_EQ(s.value(6, 7), 0);
    EXPECT_EQ(s.cell(7, 1).text, u"Celkem za Projekt "_s);
    EXPECT_EQ(s.cell(9, 1).text, u"Celkem za ORJ "_s);
    EXPECT_DOUBLE_EQ(s.value(9, 6), 0);
}
