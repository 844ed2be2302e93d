#pragma once

#include "platform/Sheet.h"

#include <QString>
#include <functional>

// A grid of amounts by year, built row by row: label columns first, then one column for every
// year from the earliest to the latest (those without amounts too), then a summary column
// holding the sum of the row's year cells as they stand in the grid. Row 0 holds the titles.
// Grid cell (r, c) is sheet cell (r + 1, c + 1), so the sheet's view and its spreadsheet file
// start at the grid's first cell. Layouts walk their own groups and call these.
class TYearPivot {
public:
    // The grid starts with this many columns and one more for every year after the first.
    static constexpr int BaseColumns = 100;
    static constexpr int YearWidth = 100;
    static constexpr int SpacerHeight = 4;

    // Clears the sheet and writes the title row. Without years (`firstYear` > `lastYear`) the
    // summary column follows the label columns at once.
    TYearPivot(platform::Sheet& sheet, int labelColumns, int firstYear, int lastYear, const QString& summaryTitle);

    int years() const { return m_lastYear >= m_firstYear ? m_lastYear - m_firstYear + 1 : 0; }
    int firstYear() const { return m_firstYear; }
    int yearColumn(int year) const { return m_labels + year - m_firstYear; }
    int summaryColumn() const { return m_labels + years(); }
    int rowCount() const { return m_sheet.rowCount() - 1; }
    int columnCount() const { return m_sheet.columnCount() - 1; }

    // The grid's first data row the first time, a new last row after that.
    int nextRow();
    // A new last row.
    int appendRow();
    // A text in one cell, merged over `span` columns from it.
    void label(int row, int column, const QString& text, int span = 1, bool bold = false);
    // Merges cells of a row without writing.
    void merge(int row, int column, int span);
    // Every year cell from `amount`, the summary their sum; right-aligned.
    void amounts(int row, const std::function<double(int year)>& amount, bool bold = false);
    // The whole row's background.
    void brush(int row, platform::SheetColour colour);
    // A thin row merged across the grid, holding nothing.
    int spacer();

    double value(int row, int column) const { return m_sheet.value(row + 1, column + 1); }
    QString text(int row, int column) const;

private:
    platform::Sheet& m_sheet;
    const int m_labels;
    const int m_firstYear;
    const int m_lastYear;
    bool m_firstRowUsed = false;
};
