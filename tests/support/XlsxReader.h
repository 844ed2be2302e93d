#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// Reads back a written .xlsx (first sheet): cell values by reference and each cell's look. It is
// as strict as a spreadsheet program: a part that is not well-formed XML, or a number of the format
// (a numeric cell's value, a width, a height, a margin, ...) written other than with a decimal point,
// throws, naming each fault.
class XlsxReader {
public:
    struct Style {
        QString fill; // fill colour "FFC0C0C0" of a solid fill; empty when none
        QString borders[4]; // left, right, top, bottom: "thin" or empty
        QString borderColour;
        QString numberFormat; // the custom format code, empty for built-ins
        bool bold = false;
        bool italic = false;
    };
    struct Cell {
        QString value; // a formula's cached result
        QString formula; // without the leading "="
        bool isNumber = false;
        int style = 0;
    };

    explicit XlsxReader(const QString& path); // throws std::runtime_error

    const QMap<QString, Cell>& cells() const { return m_cells; }
    QString text(const QString& ref) const { return m_cells.value(ref).value; }
    bool has(const QString& ref) const { return m_cells.contains(ref); }
    Style style(const QString& ref) const;
    bool bordered(const QString& ref) const;
    int lastRow() const; // 1-based; 0 when the sheet is empty
    QString columnWidthsXml() const { return m_cols; }
    const QStringList& merges() const { return m_merges; } // "A3:A5"

private:
    QMap<QString, Cell> m_cells;
    std::vector<Style> m_styles;
    QString m_cols;
    QStringList m_merges;
};
