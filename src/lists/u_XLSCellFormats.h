#pragma once

#include "platform/DataSet.h"

#include <QHash>
#include <vector>

struct lxw_format;
struct lxw_workbook;

// How each visible column of a list lands in the sheet: numbers and dates as values with the
// grid's format, everything else as the text the grid shows; all with the thin black border.
class TXLSCellFormats {
public:
    struct Cell {
        enum Kind { Blank, Number, Text } kind = Blank;
        double number = 0;
        QString text;
        lxw_format* format = nullptr;
    };

    TXLSCellFormats(lxw_workbook* book, const platform::DataSet& table);

    const std::vector<int>& columns() const { return m_visible; }
    lxw_format* title() const { return m_title; }
    Cell cell(int row, int column) const; // column: place among the visible ones

private:
    enum class Kind { Text, PlainText, Number, Money, Date };
    struct Column {
        Kind kind;
        lxw_format* format;
    };
    lxw_format* bordered(const QString& numberFormat) const;

    lxw_workbook* const m_book;
    // One format per look: libxlsxwriter hashes a duplicate format again on every cell.
    mutable QHash<QString, lxw_format*> m_bordered;
    const platform::DataSet& m_table;
    std::vector<int> m_visible;
    std::vector<Column> m_columns;
    lxw_format* m_title = nullptr;
    lxw_format* m_dateTime = nullptr;
};

// The grid's number pattern ("#,##0.00 Kč") as a spreadsheet number format.
QString excelNumberFormat(const QString& pattern);
