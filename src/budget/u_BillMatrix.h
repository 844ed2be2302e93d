#pragma once

#include "budget/u_YearPivot.h"
#include "platform/Sheet.h"
#include "platform/SheetXlsx.h"

#include <QString>

using namespace Qt::StringLiterals;

// The budget summary matrix laid out on a sheet: a title row, then per budget category, source
// type and donor a label row, the donor's source lines with their yearly amounts, and subtotal
// rows closing each group; the project total last. Matrix cell (row, column) is sheet cell
// (row + 1, column + 1): column 0 the categories, 1 the types, 2 the donors, 3 the lines, then one
// column per year and the summary column.
namespace billmatrix {

constexpr int FirstYearColumn = 4;
constexpr int BaseColumnCount = 100;
constexpr int SpacerHeight = 4;
constexpr platform::SheetColour CategoryColour = platform::sheetRgb(166, 202, 240);
constexpr platform::SheetColour DonorColour = platform::sheetRgb(192, 192, 192);
constexpr platform::SheetColour TotalColour = platform::sheetRgb(148, 189, 94);

struct Texts {
    QString summary; // "Celkem": the summary column's title and the subtotals' prefix
    QString projectSummary; // the project total's label
};

// Clears the sheet and lays the pivot out on it.
void fill(platform::Sheet& sheet, const pivot::Table& table, const Texts& texts);

// The matrix column of the summary for a pivot of that many years.
inline int summaryColumn(int yearCount)
{
    return FirstYearColumn + yearCount;
}

// The export's choice: whole numbers with thousands separators in the amount cells.
platform::SheetXlsxOptions exportOptions();

} // namespace billmatrix
