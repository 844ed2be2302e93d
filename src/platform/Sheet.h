#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// A brush colour as 0xAARRGGBB (QRgb without the GUI library); 0 is no brush.
using SheetColour = std::uint32_t;
constexpr SheetColour sheetRgb(int red, int green, int blue)
{
    return 0xFF000000u | (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | std::uint32_t(blue);
}

// How a cell is drawn; the sheet keeps each distinct look once.
struct SheetStyle {
    enum Align : std::uint8_t { Default, Left, Center, Right };
    bool bold = false;
    bool italic = false;
    Align align = Default;
    SheetColour brush = 0;
    bool operator==(const SheetStyle&) const = default;
};

struct SheetCell {
    enum Kind : std::uint8_t { Empty, Text, Number, Formula };
    Kind kind = Empty;
    std::uint16_t style = 0;
    double number = 0;
    QString text; // the text, or the formula with its leading "="
};

struct SheetMerge {
    int row = 0;
    int column = 0;
    int rows = 1;
    int columns = 1;
    bool contains(int r, int c) const
    {
        return r >= row && r < row + rows && c >= column && c < column + columns;
    }
};

// A spreadsheet without widgets: cells addressed as the formulas name them (row 1, column 1 is
// A1; row 0 and column 0 are the grid's fixed titles and stay empty), with styles, merges,
// column widths and row heights in pixels. Formulas are "=" followed by cell references, "+",
// "-", parentheses, numbers and SUM over cells and ranges; `recalculate` evaluates them all.
class Sheet {
public:
    static constexpr int kDefaultColumnWidth = 64;
    static constexpr int kDefaultRowHeight = 20;

    Sheet(int rows = 0, int columns = 0);

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    void setRowCount(int rows); // cells beyond it are dropped
    void setColumnCount(int columns);
    // Room for the cells of `rows` rows at once, for a writer that knows how many it will write.
    void reserveRows(int rows);
    void clear(); // every cell, style and merge; sizes stay

    // Writing outside the sheet grows it.
    void setText(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);
    void setFormula(int row, int column, const QString& formula);
    const SheetCell& cell(int row, int column) const;

    void setBold(int row, int column, bool bold = true);
    void setItalic(int row, int column, bool italic = true);
    void setAlign(int row, int column, SheetStyle::Align align);
    void setBrush(int row, int column, SheetColour colour);
    const SheetStyle& style(int row, int column) const { return m_styles[cell(row, column).style]; }
    const std::vector<SheetStyle>& styles() const { return m_styles; }

    void merge(int row, int column, int rows, int columns);
    const std::vector<SheetMerge>& merges() const { return m_merges; }
    const SheetMerge* mergeAt(int row, int column) const; // the merge covering the cell

    void setColumnWidth(int column, int pixels);
    int columnWidth(int column) const;
    void setRowHeight(int row, int pixels);
    int rowHeight(int row) const;

    // Evaluates every formula once; a formula that cannot be evaluated (bad text, a cycle, a
    // reference to an erroneous cell) is an error. Text and blank cells count 0.
    void recalculate();
    double value(int row, int column) const; // numbers and evaluated formulas; 0 otherwise
    bool isError(int row, int column) const;
    // What the grid shows: the text, a number with two decimals, or "Error".
    QString displayText(int row, int column, QChar decimalPoint = u',') const;

    static QString columnName(int column); // 1 -> "A", 30 -> "AD"
    static QString cellName(int row, int column); // (6, 12) -> "L6"
    static QString rangeName(int row1, int column1, int row2, int column2); // "L6:L9"

private:
    SheetCell& place(int row, int column);
    int storedRows() const { return m_columns > 0 ? int(m_cells.size() / size_t(m_columns)) : 0; }
    void restyle(int row, int column, const SheetStyle& style);
    void dropResults();
    void index(int merge);
    void dropMerges(const std::function<bool(const SheetMerge&)>& drop);
    void forMergesNear(int firstRow, int lastRow, const std::function<void(const SheetMerge&)>& visit) const;

    int m_rows = 0;
    int m_columns = 0;
    std::vector<SheetCell> m_cells; // row by row, up to the last row written
    std::vector<SheetStyle> m_styles { SheetStyle {} };
    std::vector<SheetMerge> m_merges;
    std::vector<std::vector<int>> m_mergesByRow; // by top row, so a cell's merge is found nearby
    int m_tallestMerge = 1;
    std::vector<int> m_widths;
    std::vector<int> m_heights;
    std::vector<double> m_values; // per cell after recalculate; empty before
    std::vector<std::uint8_t> m_errors;
};

} // namespace platform
