#include "budget/u_YearPivot.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using platform::SheetStyle;

TYearPivot::TYearPivot(
    platform::Sheet& sheet, int labelColumns, int firstYear, int lastYear, const QString& summaryTitle)
    : m_sheet(sheet)
    , m_labels(labelColumns)
    , m_firstYear(firstYear)
    , m_lastYear(lastYear)
{
    m_sheet.clear();
    // Two rows at the start: the titles and the first data row.
    m_sheet.setRowCount(1 + 2);
    m_sheet.setColumnCount(1 + BaseColumns + std::max(0, years() - 1));
    merge(0, 0, m_labels);
    for (int year = m_firstYear; year <= m_lastYear; ++year) {
        label(0, yearColumn(year), QString::number(year), 1, true);
        m_sheet.setAlign(1, yearColumn(year) + 1, SheetStyle::Center);
        m_sheet.setColumnWidth(yearColumn(year) + 1, YearWidth);
    }
    label(0, summaryColumn(), summaryTitle, 1, true);
    m_sheet.setAlign(1, summaryColumn() + 1, SheetStyle::Center);
    m_sheet.setColumnWidth(summaryColumn() + 1, YearWidth);
}

int TYearPivot::nextRow()
{
    if (!m_firstRowUsed) {
        m_firstRowUsed = true;
        return 1;
    }
    return appendRow();
}

int TYearPivot::appendRow()
{
    m_firstRowUsed = true;
    m_sheet.setRowCount(m_sheet.rowCount() + 1);
    return rowCount() - 1;
}

void TYearPivot::label(int row, int column, const QString& text, int span, bool bold)
{
    m_sheet.setText(row + 1, column + 1, text);
    if (bold)
        m_sheet.setBold(row + 1, column + 1);
    merge(row, column, span);
}

void TYearPivot::merge(int row, int column, int span)
{
    if (span > 1)
        m_sheet.merge(row + 1, column + 1, 1, span);
}

void TYearPivot::amounts(int row, const std::function<double(int year)>& amount, bool bold)
{
    double total = 0;
    for (int year = m_firstYear; year <= m_lastYear; ++year) {
        const int column = yearColumn(year) + 1;
        m_sheet.setNumber(row + 1, column, amount(year));
        m_sheet.setAlign(row + 1, column, SheetStyle::Right);
        m_sheet.setBold(row + 1, column, bold);
        total += m_sheet.cell(row + 1, column).number;
    }
    const int summary = summaryColumn() + 1;
    m_sheet.setNumber(row + 1, summary, total);
    m_sheet.setAlign(row + 1, summary, SheetStyle::Right);
    m_sheet.setBold(row + 1, summary, bold);
}

void TYearPivot::brush(int row, platform::SheetColour colour)
{
    for (int column = 1; column < m_sheet.columnCount(); ++column)
        m_sheet.setBrush(row + 1, column, colour);
}

int TYearPivot::spacer()
{
    const int row = appendRow();
    m_sheet.setRowHeight(row + 1, SpacerHeight);
    merge(row, 0, columnCount());
    return row;
}

QString TYearPivot::text(int row, int column) const
{
    return m_sheet.displayText(row + 1, column + 1);
}
