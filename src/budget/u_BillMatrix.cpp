/*
 * Lays a pivot table out as a coloured, merged grid and supplies the number format for its export.
 * fill clears and sizes the sheet, writes the title row, then walks table.rows once and picks a
 * layout by kind and level, so the pivot's row order is the order on the sheet. The helper Matrix
 * turns matrix coordinates into sheet coordinates and remembers the last used row. A row below the
 * title has to be taken with appendRow or useRow before it is written, or a later row would land
 * on it.
 */
#include "budget/u_BillMatrix.h"

#include <algorithm>

namespace billmatrix {

namespace {

// Writes in matrix coordinates on the sheet, which keeps its row and column 0 empty.
class Matrix {
public:
    Matrix(platform::Sheet& sheet, int columns, int years)
        : m_sheet(sheet)
        , m_columns(columns)
        , m_years(years)
    {
    }

    // Takes the next matrix row and grows the sheet to hold it. Matrix row n is sheet row n + 1,
    // so the count has to be n + 2: taking row 5 sets 7 sheet rows, 0 to 6.
    int appendRow()
    {
        ++m_last;
        m_sheet.setRowCount(m_last + 2);
        return m_last;
    }
    // Marks an existing row as used without growing the sheet; the maximum keeps m_last from
    // moving back onto rows already written.
    void useRow(int row) { m_last = std::max(m_last, row); }
    int last() const { return m_last; }

    void text(int row, int column, const QString& text) { m_sheet.setText(row + 1, column + 1, text); }
    void merge(int row, int column, int columns) { m_sheet.merge(row + 1, column + 1, 1, columns); }
    void colour(int row, platform::SheetColour colour)
    {
        // The colour stops at the summary column, although the merged header labels run much
        // further right.
        for (int c = 0; c <= summaryColumn(m_years); ++c)
            m_sheet.setBrush(row + 1, c + 1, colour);
    }
    void bold(int row, int column) { m_sheet.setBold(row + 1, column + 1); }
    void italic(int row, int column) { m_sheet.setItalic(row + 1, column + 1); }
    void spacer()
    {
        const int row = appendRow();
        m_sheet.setRowHeight(row + 1, SpacerHeight);
        merge(row, 0, m_columns);
    }
    // The year cells and their summary, right-aligned, in the row's font.
    void amounts(int row, const pivot::Row& values, bool inBold, bool inItalic)
    {
        // The extra pass with y == m_years writes the summary, and the condition keeps it from
        // reading past the yearly values. Three years fill matrix columns 4, 5 and 6, and the
        // summary lands in 7.
        for (int y = 0; y <= m_years; ++y) {
            const int column = FirstYearColumn + y;
            m_sheet.setNumber(row + 1, column + 1, y < m_years ? values.years[size_t(y)] : values.summary);
            m_sheet.setAlign(row + 1, column + 1, platform::SheetStyle::Right);
            if (inBold)
                bold(row, column);
            if (inItalic)
                italic(row, column);
        }
    }
    int columns() const { return m_columns; }

private:
    platform::Sheet& m_sheet;
    const int m_columns;
    const int m_years;
    int m_last = 0;
};

} // namespace

void fill(platform::Sheet& sheet, const pivot::Table& table, const Texts& texts)
{
    const int years = table.yearCount;
    // Three years give 102 matrix columns. The header labels start at column 0, 1 or 2 and their
    // merges are shortened to match, so they end together at matrix column 100, while a spacer
    // covers all 102.
    const int columns = BaseColumnCount + std::max(0, years - 1);
    sheet.clear();
    // Sheet rows 0 to 2 are the unused one, the title and matrix row 1, which the first category
    // takes without appending.
    sheet.setRowCount(3);
    sheet.setColumnCount(columns + 1);
    for (int r = 1; r < sheet.rowCount(); ++r)
        sheet.setRowHeight(r, platform::Sheet::kDefaultRowHeight);
    Matrix m(sheet, columns, years);

    const int widths[] = { 22, 21, 22, 214 };
    for (int c = 0; c < FirstYearColumn; ++c)
        sheet.setColumnWidth(c + 1, widths[c]);
    m.merge(0, 0, FirstYearColumn);
    for (int y = 0; y <= years; ++y) {
        const int column = FirstYearColumn + y;
        m.text(0, column, y < years ? QString::number(table.year(y)) : texts.summary);
        sheet.setAlign(1, column + 1, platform::SheetStyle::Center);
        m.bold(0, column);
        sheet.setColumnWidth(column + 1, 100);
    }

    bool first = true;
    for (const pivot::Row& r : table.rows) {
        const QString prefixed = texts.summary + u" - "_s + r.name;
        if (r.kind == pivot::Row::Header && r.level == 0) {
            const int row = first ? 1 : m.appendRow();
            m.useRow(row);
            first = false;
            m.text(row, 0, r.name);
            m.merge(row, 0, columns - 1);
            m.bold(row, 0);
            m.colour(row, CategoryColour);
        } else if (r.kind == pivot::Row::Header && r.level == 1) {
            m.spacer();
            const int row = m.appendRow();
            m.text(row, 1, r.name);
            m.merge(row, 1, columns - 2);
            m.italic(row, 1);
            m.colour(row, CategoryColour);
        } else if (r.kind == pivot::Row::Header) {
            const int row = m.appendRow();
            m.text(row, 2, r.name);
            m.merge(row, 0, 2);
            m.merge(row, 2, columns - 3);
            m.colour(row, DonorColour);
        } else if (r.kind == pivot::Row::LineRow) {
            const int row = m.appendRow();
            m.text(row, 3, r.name);
            // The merge ends at column 2 and the name stands in column 3, because the amounts
            // start at column 4 and need cells of their own. The subtotal labels below stop before
            // column 4 for the same reason.
            m.merge(row, 0, 3);
            m.amounts(row, r, false, false);
        } else if (r.kind == pivot::Row::Subtotal && r.level == 2) {
            const int row = m.appendRow();
            m.text(row, 2, prefixed);
            m.merge(row, 0, 2);
            m.merge(row, 2, 2);
            m.amounts(row, r, false, false);
            m.colour(row, DonorColour);
        } else if (r.kind == pivot::Row::Subtotal && r.level == 1) {
            const int row = m.appendRow();
            m.text(row, 1, prefixed);
            m.italic(row, 1);
            m.merge(row, 1, 3);
            m.amounts(row, r, false, true);
            m.colour(row, CategoryColour);
        } else if (r.kind == pivot::Row::Subtotal) {
            m.spacer();
            const int row = m.appendRow();
            m.text(row, 0, prefixed);
            m.bold(row, 0);
            m.merge(row, 0, 4);
            m.amounts(row, r, true, false);
            m.colour(row, CategoryColour);
            // A blank row sets the closed category off from whatever follows it.
            const int empty = m.appendRow();
            m.merge(empty, 0, columns - 1);
        } else {
            // With first still set, m_last is 0 and appendRow would return 1; marking row 1 as
            // used puts the total into row 2.
            if (first)
                m.useRow(1); // an empty row 1 without source lines
            const int row = m.appendRow();
            m.text(row, 0, texts.projectSummary);
            m.bold(row, 0);
            m.merge(row, 0, 4);
            m.amounts(row, r, true, false);
            m.colour(row, TotalColour);
        }
    }
    // The count follows the last row taken. If table.rows is empty, last() is 0 and only the title
    // row stays.
    sheet.setRowCount(m.last() + 2);
    sheet.recalculate();
}

platform::SheetXlsxOptions exportOptions()
{
    platform::SheetXlsxOptions options;
    options.numberFormat = [](int row, int column) {
        // These are sheet coordinates: row 2 is the first below the titles and column 5 holds the
        // first year, each one more than in the matrix.
        return row >= 2 && column >= FirstYearColumn + 1 ? u"#,##0"_s : QString();
    };
    return options;
}

} // namespace billmatrix
