/*
 * Turns a computed pivot table into a formatted sheet, one pivot row after another in the order
 * the table gives them. Layout keeps the shift between pivot and sheet cells in one place and
 * hands out the next free row, while fill chooses labels, colours and merges by the kind and level
 * of each row. The sheet must be cleared and given its three starting rows before the first row is
 * taken.
 */
#include "budget/u_ProjectCostPivot.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace costpivot {

namespace {

// The layout's rows as they are appended; sheet row and column 0 stay empty.
class Layout {
public:
    // One year or none gives 100 columns, three years give 102.
    Layout(platform::Sheet& sheet, const pivot::Table& table)
        : m_sheet(sheet)
        , m_years(table.yearCount)
        , m_columns(BaseColumnCount + std::max(0, table.yearCount - 1))
    {
    }

    int columns() const { return m_columns; }
    bool started() const { return m_started; }
    int summary() const { return FirstYearColumn + m_years; }
    // The first data row is there from the start; every later one is appended.
    int row()
    {
        if (!m_started) {
            m_started = true;
            return 1;
        }
        // With three sheet rows, appending makes four and returns pivot row 2, which is sheet row
        // 3, the new last one.
        m_sheet.setRowCount(m_sheet.rowCount() + 1);
        return m_sheet.rowCount() - 2;
    }
    void label(int row, int column, const QString& text, int span)
    {
        m_sheet.setText(row + 1, column + 1, text);
        if (span > 1)
            m_sheet.merge(row + 1, column + 1, 1, span);
    }
    void paint(int row, platform::SheetColour colour)
    {
        for (int c = 0; c <= summary(); ++c)
            m_sheet.setBrush(row + 1, c + 1, colour);
    }
    void values(int row, const pivot::Row& r)
    {
        // The pass with y equal to m_years writes the summary. `r.years` must hold an entry per
        // year, which is why header rows, whose list is empty, are not sent here.
        for (int y = 0; y <= m_years; ++y) {
            const int cell = FirstYearColumn + y + 1;
            m_sheet.setNumber(row + 1, cell, y < m_years ? r.years[size_t(y)] : r.summary);
            m_sheet.setAlign(row + 1, cell, platform::SheetStyle::Right);
        }
    }
    void spacer()
    {
        const int at = row();
        m_sheet.setRowHeight(at + 1, SpacerHeight);
        m_sheet.merge(at + 1, 1, 1, m_columns);
    }

private:
    platform::Sheet& m_sheet;
    const int m_years;
    const int m_columns;
    bool m_started = false;
};

} // namespace

void fill(platform::Sheet& sheet, const pivot::Table& table, const Texts& texts)
{
    Layout out(sheet, table);
    sheet.clear();
    // Sheet row 0, the title row and the first data row, which row() hands out without growing the
    // sheet.
    sheet.setRowCount(3);
    sheet.setColumnCount(out.columns() + 1);
    sheet.setColumnWidth(3, 300);
    sheet.merge(1, 1, 1, FirstYearColumn);
    for (int y = 0; y <= table.yearCount; ++y) {
        const int cell = FirstYearColumn + y + 1;
        sheet.setText(1, cell, y < table.yearCount ? QString::number(table.year(y)) : texts.summary);
        sheet.setAlign(1, cell, platform::SheetStyle::Center);
        sheet.setBold(1, cell);
        sheet.setColumnWidth(cell, 100);
    }
    for (const pivot::Row& r : table.rows) {
        const QString prefixed = texts.summary + u" - "_s + r.name;
        switch (r.kind) {
        case pivot::Row::Header: {
            const int row = out.row();
            // Level 0 labels start in the first column and inner labels one further in, with a
            // span one shorter, so that both end in the same column.
            if (r.level == 0) {
                out.label(row, 0, r.name, out.columns() - 1);
                out.paint(row, TypeColour);
            } else {
                out.label(row, 1, r.name, out.columns() - 2);
                out.paint(row, DonorColour);
            }
            break;
        }
        case pivot::Row::LineRow: {
            const int row = out.row();
            sheet.merge(row + 1, 1, 1, 2);
            out.label(row, 2, r.name, 1);
            out.values(row, r);
            break;
        }
        case pivot::Row::Subtotal: {
            const int row = out.row();
            if (r.level == 0) {
                out.label(row, 0, prefixed, 3);
                out.paint(row, TypeColour);
            } else {
                out.label(row, 1, prefixed, 2);
                out.paint(row, DonorColour);
            }
            out.values(row, r);
            if (r.level == 1)
                out.spacer();
            break;
        }
        case pivot::Row::Total: {
            if (!out.started())
                out.row(); // an empty first row when there are no sources
            const int row = out.row();
            out.label(row, 0, texts.projectSummary, 3);
            out.values(row, r);
            out.paint(row, TypeColour);
            break;
        }
        }
    }
    sheet.recalculate();
}

platform::SheetXlsxOptions exportOptions()
{
    platform::SheetXlsxOptions options;
    // Rows and columns are counted as on the sheet: data starts at row 2 and the first year in
    // column 4, so titles and labels get an empty format.
    options.numberFormat = [](int row, int column) {
        return row >= 2 && column >= FirstYearColumn + 1 ? u"#,##0.00"_s : QString();
    };
    return options;
}

} // namespace costpivot
