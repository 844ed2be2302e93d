/*
 * Turns the reader's references, merged ranges and column XML into calls on a sheet that counts
 * rows and columns from 1, with numbers put in as text just as the file holds them.
 */
#pragma once

#include "platform/Sheet.h"
#include "support/XlsxReader.h"

#include <QRegularExpression>
#include <utility>

using namespace Qt::StringLiterals;

// The written file as a sheet again (texts, bold, merges, widths), to be pictured in the grid.
inline platform::Sheet sheetOfFile(const XlsxReader& x)
{
    platform::Sheet sheet;
    static const QRegularExpression ref(u"^([A-Z]+)([0-9]+)$"_s);
    // Reads the letters as a number in base 26 with A as 1: for "AB12", A gives 1, B gives 1 * 26
    // + 2 = 28, so the result is row 12, column 28.
    const auto place = [](const QString& name) {
        const auto m = ref.match(name);
        int column = 0;
        for (const QChar letter : m.captured(1))
            column = column * 26 + (letter.unicode() - 'A' + 1);
        return std::pair { m.captured(2).toInt(), column };
    };
    for (const QString& name : x.cells().keys()) {
        const auto [row, column] = place(name);
        sheet.setText(row, column, x.text(name));
        sheet.setBold(row, column, x.style(name).bold);
    }
    for (const QString& range : x.merges()) {
        const auto [r1, c1] = place(range.section(u':', 0, 0));
        const auto [r2, c2] = place(range.section(u':', 1, 1));
        // The sheet takes a size, not an end, and both ends belong to the range: "A3:A5" gives 3
        // rows and 1 column.
        sheet.merge(r1, c1, r2 - r1 + 1, c2 - c1 + 1);
    }
    static const QRegularExpression col(u"min=\"([0-9]+)\" max=\"([0-9]+)\" width=\"([0-9.]+)\""_s);
    for (auto it = col.globalMatch(x.columnWidthsXml()); it.hasNext();) {
        const auto m = it.next();
        // One element may cover several columns: min 2, max 4 and width 10.5 set columns 2, 3 and
        // 4 to 74, from 73.5 rounded.
        for (int c = m.captured(1).toInt(); c <= m.captured(2).toInt(); ++c)
            sheet.setColumnWidth(c, qRound(m.captured(3).toDouble() * 7));
    }
    sheet.recalculate();
    return sheet;
}
