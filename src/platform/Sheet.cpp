/*
 * Keeps a grid of cells in one row-by-row vector, with styles, merges and sizes in vectors beside
 * it. Writes go through place, which grows the sheet and discards calculated results, so
 * recalculate must run after the last write before formula values can be read. It compiles the
 * formulas and evaluates each after the ones it depends on; value, isError and displayText then
 * read what it left. Merges are also indexed by top row, so a lookup visits only nearby ones.
 */
#include "platform/Sheet.h"

#include "platform/SheetFormula.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const SheetCell kEmpty;

// State of a cell during recalculate. OnPath is a formula still on the search stack, and meeting
// it again means a cycle.
enum Mark : std::uint8_t { Unseen, OnPath, Done };

} // namespace

Sheet::Sheet(int rows, int columns)
{
    setColumnCount(columns);
    setRowCount(rows);
}

void Sheet::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    const bool shrinks = rows < m_rows;
    m_rows = rows;
    // Storage grows only with what is written; a large row count costs nothing until then.
    if (storedRows() > rows)
        m_cells.resize(size_t(rows) * size_t(m_columns));
    m_heights.resize(size_t(rows), kDefaultRowHeight);
    if (shrinks)
        dropMerges([rows](const SheetMerge& m) { return m.row >= rows; });
    dropResults();
}

// A cell's index depends on the column count, so a change moves the stored cells: going from 3
// columns to 5, row 2 column 1 moves from index 7 to 11. Setting the width before writing avoids
// this copying.
void Sheet::setColumnCount(int columns)
{
    columns = std::max(columns, 0);
    if (columns == m_columns)
        return;
    const int stored = storedRows();
    std::vector<SheetCell> cells(size_t(stored) * size_t(columns));
    const int keep = std::min(columns, m_columns);
    for (int r = 0; r < stored; ++r)
        for (int c = 0; c < keep; ++c)
            cells[size_t(r) * size_t(columns) + size_t(c)]
                = std::move(m_cells[size_t(r) * size_t(m_columns) + size_t(c)]);
    m_cells = std::move(cells);
    m_columns = columns;
    m_widths.resize(size_t(columns), kDefaultColumnWidth);
    dropMerges([columns](const SheetMerge& m) { return m.column >= columns; });
    dropResults();
}

void Sheet::reserveRows(int rows)
{
    // Uses the current column count, so that must be set first; with no columns nothing is
    // reserved.
    if (rows > 0 && m_columns > 0)
        m_cells.reserve(size_t(rows) * size_t(m_columns));
}

void Sheet::clear()
{
    m_cells.clear(); // the row count stays; storage grows again as cells are written
    // Entry 0 must stay the default style, because new cells and kEmpty carry style 0.
    m_styles.assign(1, SheetStyle {});
    m_merges.clear();
    m_mergesByRow.clear();
    m_tallestMerge = 1;
    dropResults();
}

// Gives the writers their cell, growing the sheet first. m_cells is resized last because its size
// needs the final column count: place(5, 2) on an empty sheet sets 3 columns, then 6 rows, then 18
// cells. The reference holds only until m_cells is next resized.
SheetCell& Sheet::place(int row, int column)
{
    if (row < 0 || column < 0)
        throw std::out_of_range("sheet cell before A1");
    if (column >= m_columns)
        setColumnCount(column + 1);
    if (row >= m_rows)
        setRowCount(row + 1);
    if (row >= storedRows())
        m_cells.resize(size_t(row + 1) * size_t(m_columns));
    // Style setters and merge pass here too, so a setBold after recalculate also discards the
    // values, and formulas show blank until the next run.
    dropResults();
    return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
}

void Sheet::setText(int row, int column, const QString& text)
{
    SheetCell& c = place(row, column);
    c.kind = text.isEmpty() ? SheetCell::Empty : SheetCell::Text;
    c.text = text;
    c.number = 0;
}

void Sheet::setNumber(int row, int column, double value)
{
    SheetCell& c = place(row, column);
    c.kind = SheetCell::Number;
    c.text.clear();
    c.number = value;
}

void Sheet::setFormula(int row, int column, const QString& formula)
{
    SheetCell& c = place(row, column);
    c.kind = SheetCell::Formula;
    c.text = formula;
    c.number = 0;
}

const SheetCell& Sheet::cell(int row, int column) const
{
    if (row < 0 || column < 0 || row >= storedRows() || column >= m_columns)
        return kEmpty;
    return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
}

// Reuses an equal style where there is one, so cells share entries of m_styles by index. Entries
// that no cell uses any more stay until clear().
void Sheet::restyle(int row, int column, const SheetStyle& style)
{
    SheetCell& c = place(row, column);
    auto known = std::find(m_styles.begin(), m_styles.end(), style);
    if (known == m_styles.end()) {
        m_styles.push_back(style);
        known = m_styles.end() - 1;
    }
    c.style = std::uint16_t(known - m_styles.begin());
}

void Sheet::setBold(int row, int column, bool bold)
{
    // A copy, because styles are shared: changing the entry in place would restyle every cell that
    // uses it.
    SheetStyle s = style(row, column);
    s.bold = bold;
    restyle(row, column, s);
}

void Sheet::setItalic(int row, int column, bool italic)
{
    SheetStyle s = style(row, column);
    s.italic = italic;
    restyle(row, column, s);
}

void Sheet::setAlign(int row, int column, SheetStyle::Align align)
{
    SheetStyle s = style(row, column);
    s.align = align;
    restyle(row, column, s);
}

void Sheet::setBrush(int row, int column, SheetColour colour)
{
    SheetStyle s = style(row, column);
    s.brush = colour;
    restyle(row, column, s);
}

void Sheet::merge(int row, int column, int rows, int columns)
{
    place(row + rows - 1, column + columns - 1);
    const SheetMerge m { row, column, rows, columns };
    // A new merge replaces the ones it overlaps, as in the grid.
    const auto overlapping = [&m](const SheetMerge& o) {
        // Touching is not overlapping: a merge of rows 1 and 2 and one starting at row 3 give 3 <
        // 1 + 2, which is false.
        return o.row < m.row + m.rows && m.row < o.row + o.rows && o.column < m.column + m.columns
            && m.column < o.column + o.columns;
    };
    bool overlaps = false;
    // The drop waits until this walk is over, because it rebuilds the lists being walked.
    forMergesNear(row, row + rows - 1, [&](const SheetMerge& o) { overlaps = overlaps || overlapping(o); });
    if (overlaps)
        dropMerges(overlapping);
    m_merges.push_back(m);
    index(int(m_merges.size()) - 1);
}

void Sheet::index(int merge)
{
    const SheetMerge& m = m_merges[size_t(merge)];
    if (size_t(m.row) >= m_mergesByRow.size())
        m_mergesByRow.resize(size_t(m.row) + 1);
    m_mergesByRow[size_t(m.row)].push_back(merge);
    m_tallestMerge = std::max(m_tallestMerge, m.rows);
}

void Sheet::dropMerges(const std::function<bool(const SheetMerge&)>& drop)
{
    if (std::erase_if(m_merges, drop) == 0)
        return;
    // Removing a merge shifts the positions of those behind it, and the row index holds positions,
    // so it is rebuilt from nothing.
    m_mergesByRow.clear();
    m_tallestMerge = 1;
    for (size_t i = 0; i < m_merges.size(); ++i)
        index(int(i));
}

// With a tallest merge of 3 rows, a lookup for rows 10 to 12 begins at row 8, since a merge
// starting there can cover 8 to 10. Visited merges may still miss the rows, and columns are not
// considered, so callers test each one.
void Sheet::forMergesNear(
    int firstRow, int lastRow, const std::function<void(const SheetMerge&)>& visit) const
{
    // Only merges starting at most the tallest merge's height above can reach these rows.
    const int from = std::max(firstRow - m_tallestMerge + 1, 0);
    const int to = std::min(lastRow, int(m_mergesByRow.size()) - 1);
    for (int r = from; r <= to; ++r)
        for (int i : m_mergesByRow[size_t(r)])
            visit(m_merges[size_t(i)]);
}

const SheetMerge* Sheet::mergeAt(int row, int column) const
{
    const SheetMerge* found = nullptr;
    forMergesNear(row, row, [&](const SheetMerge& m) {
        if (m.contains(row, column))
            found = &m;
    });
    // Points into m_merges, so adding or dropping merges can invalidate it; null when no merge
    // covers the cell.
    return found;
}

void Sheet::setColumnWidth(int column, int pixels)
{
    if (column >= m_columns)
        setColumnCount(column + 1);
    m_widths[size_t(column)] = pixels;
}

int Sheet::columnWidth(int column) const
{
    return column >= 0 && column < m_columns ? m_widths[size_t(column)] : kDefaultColumnWidth;
}

void Sheet::setRowHeight(int row, int pixels)
{
    if (row >= m_rows)
        setRowCount(row + 1);
    m_heights[size_t(row)] = pixels;
}

int Sheet::rowHeight(int row) const
{
    return row >= 0 && row < m_rows ? m_heights[size_t(row)] : kDefaultRowHeight;
}

// Empty vectors mean "not calculated": value then knows only plain numbers.
void Sheet::dropResults()
{
    m_values.clear();
    m_errors.clear();
}

void Sheet::recalculate()
{
    using sheetformula::Instr;
    const size_t n = m_cells.size();
    m_values.assign(n, 0.0);
    m_errors.assign(n, 0);
    std::vector<std::uint8_t> mark(n, Unseen);
    // Compiled formulas in cell order; a cell's place among them, -1 for other cells.
    std::vector<sheetformula::Code> compiled;
    std::vector<std::int32_t> codeOf(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const SheetCell& c = m_cells[i];
        if (c.kind == SheetCell::Number) {
            m_values[i] = c.number;
        } else if (c.kind == SheetCell::Formula) {
            if (auto code = sheetformula::compile(c.text)) {
                codeOf[i] = std::int32_t(compiled.size());
                compiled.push_back(std::move(*code));
            } else {
                m_errors[i] = 1;
            }
        }
        // Whatever needs no evaluation is Done at once, formulas that failed to compile included.
        // The search below therefore stops only at compiled formulas, for which codeOf is valid.
        if (c.kind != SheetCell::Formula || m_errors[i])
            mark[i] = Done;
    }
    const auto at = [this](int r, int c) { return size_t(r) * size_t(m_columns) + size_t(c); };
    const int rows = storedRows();
    // No lower bound is needed, as parsed cell names start at row 1, column 1.
    const auto inside = [this, rows](int r, int c) { return r < rows && c < m_columns; };

    // Depth-first over the references with an explicit stack, so long chains cannot exhaust the
    // call stack; each formula is evaluated once, after the formulas it reads.
    struct Frame {
        size_t cell;
        // Where the walk over the cell's references stopped: the instruction and, within it, the
        // next row and column to look at. Row -1 means this reference has not been started.
        size_t instr = 0;
        int row = -1;
        int column = -1;
    };
    std::vector<Frame> stack;
    std::vector<double> operands;
    // Runs the postfix code on the operand stack. For =A1-SUM(B1,2) with A1 = 10 and B1 = 3 it
    // pushes 10, 3 and 2, Sum turns 3 and 2 into 5, and Sub leaves 5. An error already set by
    // nextDependency for a cycle is kept.
    const auto evaluate = [&](size_t cell) {
        const sheetformula::Code& code = compiled[size_t(codeOf[cell])];
        operands.clear();
        bool error = m_errors[cell] != 0;
        const auto read = [&](int r, int c) {
            if (!inside(r, c))
                return 0.0;
            error = error || m_errors[at(r, c)];
            return m_values[at(r, c)];
        };
        for (const Instr& in : code) {
            switch (in.op) {
            case Instr::Number:
                operands.push_back(in.number);
                break;
            case Instr::Ref:
                operands.push_back(read(in.row1, in.column1));
                break;
            case Instr::Range: {
                double sum = 0;
                // Cells beyond the stored ones count 0, so cutting the range here keeps the sum
                // and spares a range like A1:A1000000 its empty rows.
                for (int r = in.row1; r <= std::min(in.row2, rows - 1); ++r)
                    for (int c = in.column1; c <= std::min(in.column2, m_columns - 1); ++c)
                        sum += read(r, c);
                operands.push_back(sum);
                break;
            }
            case Instr::Neg:
                operands.back() = -operands.back();
                break;
            case Instr::Add:
            case Instr::Sub: {
                const double b = operands.back();
                operands.pop_back();
                operands.back() = in.op == Instr::Add ? operands.back() + b : operands.back() - b;
                break;
            }
            case Instr::Sum: {
                // Sum carries its argument count in number; its arguments are the top entries of
                // the stack, and their total replaces them.
                const size_t args = size_t(in.number);
                double sum = 0;
                for (size_t k = operands.size() - args; k < operands.size(); ++k)
                    sum += operands[k];
                operands.resize(operands.size() - args);
                operands.push_back(sum);
                break;
            }
            }
        }
        m_errors[cell] = error ? 1 : 0;
        m_values[cell] = error ? 0 : operands.back();
    };
    // The next formula cell that the frame's references reach and that is not yet evaluated;
    // false when the frame has none left.
    const auto nextDependency = [&](Frame& f, size_t& dep) {
        const sheetformula::Code& code = compiled[size_t(codeOf[f.cell])];
        for (; f.instr < code.size(); ++f.instr) {
            const Instr& in = code[f.instr];
            if (in.op != Instr::Ref && in.op != Instr::Range)
                continue;
            // A Ref has no second corner, so it is walked as a range of one cell.
            const int lastRow = std::min(in.row2 > 0 ? in.row2 : in.row1, rows - 1);
            const int lastColumn = std::min(in.column2 > 0 ? in.column2 : in.column1, m_columns - 1);
            if (f.row < 0) {
                f.row = in.row1;
                f.column = in.column1;
            }
            for (; f.row <= lastRow; ++f.row, f.column = in.column1) {
                for (; f.column <= lastColumn; ++f.column) {
                    const size_t i = at(f.row, f.column);
                    if (mark[i] == Done)
                        continue;
                    // Only the cell that closes the cycle is marked here; the others get the error
                    // by reading it. With A1 "=B1" and B1 "=A1", B1 is marked and evaluated first,
                    // then A1 reads an erroneous cell.
                    if (mark[i] == OnPath) {
                        m_errors[f.cell] = 1; // a cycle
                        continue;
                    }
                    dep = i;
                    // Returning skips the loop's own step, so this makes the next call resume
                    // behind dep.
                    ++f.column;
                    return true;
                }
            }
            f.row = -1;
        }
        return false;
    };
    for (size_t start = 0; start < n; ++start) {
        if (mark[start] == Done)
            continue;
        mark[start] = OnPath;
        stack.push_back({ start });
        while (!stack.empty()) {
            size_t dep = 0;
            if (nextDependency(stack.back(), dep)) {
                mark[dep] = OnPath;
                stack.push_back({ dep });
                continue;
            }
            const size_t cell = stack.back().cell;
            stack.pop_back();
            evaluate(cell);
            mark[cell] = Done;
        }
    }
}

double Sheet::value(int row, int column) const
{
    if (row < 0 || column < 0 || row >= storedRows() || column >= m_columns)
        return 0;
    const size_t i = size_t(row) * size_t(m_columns) + size_t(column);
    // Without results, plain numbers still answer from the cell and formulas give 0.
    if (i < m_values.size())
        return m_values[i];
    const SheetCell& c = m_cells[i];
    return c.kind == SheetCell::Number ? c.number : 0;
}

bool Sheet::isError(int row, int column) const
{
    if (row < 0 || column < 0 || row >= storedRows() || column >= m_columns)
        return false;
    const size_t i = size_t(row) * size_t(m_columns) + size_t(column);
    return i < m_errors.size() && m_errors[i];
}

QString Sheet::displayText(int row, int column, QChar decimalPoint) const
{
    const SheetCell& c = cell(row, column);
    switch (c.kind) {
    case SheetCell::Empty:
        return {};
    case SheetCell::Text:
        return c.text;
    case SheetCell::Formula:
        if (m_values.empty())
            return {};
        if (isError(row, column))
            return u"Error"_s;
        [[fallthrough]];
    case SheetCell::Number:
        break;
    }
    QString out = QString::number(value(row, column), 'f', 2);
    // A value such as -0.004 rounds to "-0.00" and loses its sign here. The test expects ".", so
    // the decimal point is replaced afterwards.
    if (out == u"-0.00"_s)
        out = u"0.00"_s;
    out.replace(u'.', decimalPoint);
    return out;
}

// Base 26 without a zero digit, hence the c - 1: for 30, 29 % 26 = 3 gives D, then 29 / 26 = 1
// gives A, so "AD". Column 0 gives an empty name.
QString Sheet::columnName(int column)
{
    QString name;
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

QString Sheet::cellName(int row, int column)
{
    return columnName(column) + QString::number(row);
}

QString Sheet::rangeName(int row1, int column1, int row2, int column2)
{
    return cellName(row1, column1) + u':' + cellName(row2, column2);
}

} // namespace platform
