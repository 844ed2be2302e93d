/*
 * Writes the capital budget reports onto a sheet by a control break: neighbouring rows of one line
 * are added up, and the line is written when a row of another line follows. The base layout drives
 * that walk and offers the writing helpers, while a derived layout supplies the captions, the line
 * test and the output. The builder picks the layout for the report kind, runs it and then
 * recalculates the sheet. A closing row with budget year 0 has to follow the data, since the last
 * line is written only when it arrives.
 */
#include "budget/u_CapitalReportLayout.h"

using namespace Qt::StringLiterals;
using platform::SheetStyle;

TCapitalReportLayout::TCapitalReportLayout(platform::Sheet& sheet, int year, Texts texts, bool byOrj)
    : m_sheet(sheet)
    , m_year(year)
    , m_texts(std::move(texts))
    , m_byOrj(byOrj)
{
}

void TCapitalReportLayout::build(const std::vector<Row>& rows)
{
    m_sheet.setColumnCount(columnCount());
    // Rows 0 to 5 lie above the first line, which lands on row 6 (m_next); three input rows give
    // nine sheet rows to begin with.
    m_sheet.setRowCount(int(rows.size()) + 6);
    writeCaptions();
    if (rows.empty())
        return;
    const Row* current = &rows.front();
    for (const Row& row : rows) {
        // On the first pass the row is compared with itself. Rows of one line must be adjacent: a
        // key that comes back after another one opens a second line.
        if (!sameLine(*current, row) || ends(row)) {
            // The line is closed before the new row is added, so the sums it writes hold the old
            // line's rows alone; lineEnded has to zero them.
            lineEnded(*current, row);
            current = &row;
        }
        accumulate(row);
    }
}

void TCapitalReportLayout::caption(int row, int column, const QString& text, int rows, int columns,
    bool centredBold, platform::SheetColour brush)
{
    m_sheet.setText(row, column, text);
    if (rows > 1 || columns > 1)
        m_sheet.merge(row, column, rows, columns);
    if (centredBold) {
        m_sheet.setAlign(row, column, SheetStyle::Center);
        m_sheet.setBold(row, column);
    }
    if (brush)
        m_sheet.setBrush(row, column, brush);
}

void TCapitalReportLayout::lineText(int row, int column, const QString& value)
{
    const QString trimmed = value.trimmed();
    m_sheet.setText(row, column, trimmed.isEmpty() ? u" "_s : trimmed);
}

void TCapitalReportLayout::amount(int row, int column, qint64 value, platform::SheetColour brush)
{
    m_sheet.setNumber(row, column, double(value));
    m_sheet.setAlign(row, column, SheetStyle::Right);
    if (brush)
        m_sheet.setBrush(row, column, brush);
}

void TCapitalReportLayout::formula(int row, int column, const QString& text, platform::SheetColour brush)
{
    m_sheet.setFormula(row, column, text);
    m_sheet.setAlign(row, column, SheetStyle::Right);
    if (brush)
        m_sheet.setBrush(row, column, brush);
}

void TCapitalReportLayout::label(
    int row, int column, int columns, const QString& text, platform::SheetColour brush)
{
    m_sheet.setText(row, column, text);
    if (columns > 1)
        m_sheet.merge(row, column, 1, columns);
    m_sheet.setAlign(row, column, SheetStyle::Right);
    m_sheet.setBold(row, column);
    if (brush)
        m_sheet.setBrush(row, column, brush);
}

void TCapitalReportLayout::columnSums(int row, int firstColumn, int lastColumn, int firstRow, int lastRow)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        formula(row, c, u"=SUM("_s + platform::Sheet::rangeName(firstRow, c, lastRow, c) + u')',
            TCapitalReportBuilder::kGrey);
}

// Picks the column from the item's year against the report year; a column of 0 drops the amount.
// With yearFirst 3 and three outlook years, category 2 of the year after the report year goes to 3
// + 4 * 1 + 2 - 1 = 8. `sums` must reach past the highest column in the map.
void TCapitalReportLayout::addAmounts(
    const Row& row, const TCapitalAmountColumns& map, std::vector<qint64>& sums) const
{
    const qint64 p = row.itemYear;
    const auto add = [&sums](int column, qint64 value) {
        if (column > 0)
            sums[size_t(column)] += value;
    };
    if (p < m_year - 1) {
        add(map.before, row.requested);
    } else if (p == m_year - 1) {
        add(map.lastYear, row.requested);
        add(map.transfer, row.transferred);
    } else if (p <= m_year + map.outlookYears) {
        // A category outside 1 to 4 would land in another year's columns, so its amount is left
        // out here; the other branches take a row whatever its category.
        if (row.category >= 1 && row.category <= 4 && map.yearFirst > 0)
            add(map.yearFirst + 4 * int(p - m_year) + int(row.category) - 1, row.requested);
    } else {
        add(map.after, row.requested);
    }
}

void TCapitalReportLayout::writeAmounts(
    int row, int first, int last, const std::vector<qint64>& sums, const TCapitalAmountColumns& map)
{
    // The report year's own four columns come first and stay uncoloured. With yearFirst 3 and
    // three outlook years the outlook is columns 7 to 18, and 7, 11 and 15 turn green.
    const int outlookFirst = map.yearFirst + 4;
    const int outlookEnd = outlookFirst + 4 * map.outlookYears;
    for (int c = first; c <= last; ++c) {
        const bool cityOutlook = c >= outlookFirst && c < outlookEnd && (c - outlookFirst) % 4 == 0;
        amount(row, c, sums[size_t(c)], cityOutlook ? TCapitalReportBuilder::kGreen : 0);
    }
}

void TCapitalReportLayout::sourceCaptions(int row, int first)
{
    caption(row, first, u"krytí rozpočtem KLV"_s, 2, 1, false);
    caption(row, first + 1, u"krytí z rámcového úvěru EIB"_s, 2, 1, false);
    caption(row, first + 2, u"Veřejné rozpočty (stát, EU)"_s, 2, 1, false);
    caption(row, first + 3, u"Jiné zdroje (vlastní zdroje ÚMOb., spol.)"_s, 2, 1, false);
}

// Fills caption rows 3 to 5 across 18 columns: from column 2, the transfer is 2, the year's
// sources 3 to 6, the outlook 7 to 18 and the later years 19. A layout's amount columns must match
// this order.
void TCapitalReportLayout::requestCaptions(int first, const QString& requestCaption)
{
    using B = TCapitalReportBuilder;
    caption(3, first, requestCaption, 1, 5, true, B::kOrange);
    caption(4, first, u"Předpokl. nedočerpané prostředky r."_s + year(-1), 2, 1, false);
    sourceCaptions(4, first + 1);
    const int outlook = first + 5;
    caption(
        3, outlook, u"Kapitálový výhled na léta "_s + year(1) + u" - "_s + year(3), 1, 12, true, B::kGreen);
    for (int k = 0; k < 3; ++k) {
        const int c = outlook + 4 * k;
        caption(4, c, u"Rok "_s + year(k + 1), 1, 4, true, B::kGreen);
        caption(5, c, u"Statutární město Lubasko"_s, 1, 1, false, B::kGreen);
        caption(5, c + 1, u"EIB"_s, 1, 1, false);
        caption(5, c + 2, u"Veřejné rozpočty (stát/EU)"_s, 1, 1, false);
        caption(5, c + 3, u"Jiné zdroje (vlastní zdroje, ÚMOb.)"_s, 1, 1, false);
    }
    caption(3, outlook + 12, u"Plnění po roce "_s + year(3), 3, 1, true);
    m_sheet.setRowHeight(5, 2 * m_sheet.rowHeight(4));
}

// Each pair's width holds until the next pair's first column: { 1, 200 }, { 2, 60 } gives column 1
// 200 and the rest 60. The list must not be empty and its columns must rise, as the walk moves on
// by at most one pair per column.
void TCapitalReportLayout::widths(std::initializer_list<std::pair<int, int>> firstAndWidth, int last)
{
    const auto* it = firstAndWidth.begin();
    for (int c = 1; c <= last; ++c) {
        if (it + 1 != firstAndWidth.end() && c >= (it + 1)->first)
            ++it;
        m_sheet.setColumnWidth(c, it->second);
    }
}

TCapitalReportBuilder::TCapitalReportBuilder(platform::Sheet& sheet, int year, Texts texts)
    : m_sheet(sheet)
    , m_year(year)
    , m_texts(std::move(texts))
{
}

TCapitalReportTable TCapitalReportBuilder::tableOf(TCapitalReportKind kind)
{
    switch (kind) {
    case TCapitalReportKind::DleOrj:
    case TCapitalReportKind::DleOrjSum:
        return TCapitalReportTable::Orj;
    case TCapitalReportKind::DlePar:
    case TCapitalReportKind::DleParSum:
        return TCapitalReportTable::Par;
    case TCapitalReportKind::BeznyDleProjekt:
        break;
    }
    return TCapitalReportTable::Bezny;
}

void TCapitalReportBuilder::build(TCapitalReportKind kind, const std::vector<TCapitalReportRow>& rows)
{
    std::unique_ptr<TCapitalReportLayout> layout;
    switch (kind) {
    case TCapitalReportKind::DlePar:
    case TCapitalReportKind::DleOrj:
        layout = makeDetailLayout(m_sheet, m_year, m_texts, kind == TCapitalReportKind::DleOrj);
        break;
    case TCapitalReportKind::DleParSum:
    case TCapitalReportKind::DleOrjSum:
        layout = makeSumLayout(m_sheet, m_year, m_texts, kind == TCapitalReportKind::DleOrjSum);
        break;
    case TCapitalReportKind::BeznyDleProjekt:
        layout = makeBeznyLayout(m_sheet, m_year, m_texts);
        break;
    }
    layout->build(rows);
    m_sheet.recalculate();
}
