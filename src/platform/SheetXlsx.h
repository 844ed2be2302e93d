#pragma once

#include "platform/Sheet.h"

#include <QString>
#include <functional>

namespace platform {

// Export choices of a report beyond what the sheet holds.
struct SheetXlsxOptions {
    // The number format of a numeric cell; empty keeps "0.00", the grid's two decimals.
    std::function<QString(int row, int column)> numberFormat;
    // Cells written as text whatever they hold (ids with leading zeros).
    std::function<bool(int row, int column)> asText;
};

// Writes the recalculated sheet as an .xlsx file: cell A1 of the sheet lands on A1 of the
// file, so formulas keep their text and are written with their computed values. Texts,
// numbers, bold, alignment, brushes, the thin black frame of every non-empty cell, merges,
// column widths and row heights go with them. Throws XlsxWriteError.
void writeSheetXlsx(
    const Sheet& sheet, const QString& path, const QString& workDir, const SheetXlsxOptions& options = {});

} // namespace platform
