/*
 * Streams a table into a one-sheet workbook from top to bottom: column widths, title row, data
 * rows, optional footer, then close. TXLSCellFormats picks the columns and turns each table cell
 * into a kind, value and format, and the loop only chooses the matching write call.
 */
#include "lists/u_XLSGridWriter.h"

#include "lists/u_XLSCellFormats.h"
#include "platform/XlsxBook.h"
#include "platform/XlsxFunctions.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kColumnPixels = 150;
} // namespace

void writeGridSheet(
    const platform::DataSet& table, const QString& path, const TXLSFooter& footer, const QString& workDir)
{
    platform::XlsxBook out(path, workDir, true);
    const XlsxFunctions& lxw = platform::xlsxFunctions();
    const TXLSCellFormats formats(out.book(), table);
    const std::vector<int>& columns = formats.columns();
    const int n = table.recordCount();
    // With no visible columns, size() - 1 would wrap round to a huge index.
    if (!columns.empty())
        out.check(lxw.worksheet_set_column_pixels(
            out.sheet(), 0, lxw_col_t(columns.size() - 1), kColumnPixels, nullptr));

    for (size_t c = 0; c < columns.size(); ++c)
        out.text(0, int(c), table.column(columns[c]).displayLabel(), formats.title());
    // Rows must go downwards: in constant memory mode a row is flushed once a later one starts.
    for (int r = 0; r < n; ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const TXLSCellFormats::Cell cell = formats.cell(r, int(c));
            const lxw_row_t row = lxw_row_t(r + 1);
            const lxw_col_t col = lxw_col_t(c);
            switch (cell.kind) {
            case TXLSCellFormats::Cell::Blank:
                // An empty cell is written too, since only a written cell can carry the border.
                out.check(lxw.worksheet_write_blank(out.sheet(), row, col, cell.format));
                break;
            case TXLSCellFormats::Cell::Number:
                out.check(lxw.worksheet_write_number(out.sheet(), row, col, cell.number, cell.format));
                break;
            case TXLSCellFormats::Cell::Text:
                out.text(r + 1, int(c), cell.text, cell.format);
                break;
            }
        }
    }
    // Sheet rows N + 3 and N + 4, only for a project.
    if (!footer.projectID.trimmed().isEmpty()) {
        // With 10 records the data ends at index 10, so n + 2 = 12 leaves row 11 empty.
        out.text(n + 2, 0, footer.idLabel, nullptr);
        out.text(n + 2, 1, u"_"_s + footer.projectID, nullptr);
        out.text(n + 3, 0, footer.nameLabel, nullptr);
        out.text(n + 3, 1, footer.projectName, nullptr);
    }
    out.close();
}
