#pragma once

#include "budget/u_YearPivot.h"
#include "platform/Sheet.h"
#include "platform/SheetXlsx.h"

#include <QString>

// The operating-cost pivot laid out on a sheet: a title row, then per source type and donor a
// label row, the donor's cost sources with their yearly amounts, a donor subtotal and a thin
// spacer, a type subtotal; the project total last. Pivot cell (row, column) is sheet cell
// (row + 1, column + 1): column 0 the types, 1 the donors, 2 the sources, then one column per
// year and the summary column.
namespace costpivot {

constexpr int FirstYearColumn = 3;
constexpr int BaseColumnCount = 100;
constexpr int SpacerHeight = 4;
constexpr platform::SheetColour TypeColour = platform::sheetRgb(166, 202, 240);
constexpr platform::SheetColour DonorColour = platform::sheetRgb(192, 192, 192);

struct Texts {
    QString summary; // the summary column's title and the subtotals' prefix
    QString projectSummary; // the project total's label
};

// Clears the sheet and lays the pivot out on it.
void fill(platform::Sheet& sheet, const pivot::Table& table, const Texts& texts);

// The export keeps the two decimals the grid shows.
platform::SheetXlsxOptions exportOptions();

} // namespace costpivot
