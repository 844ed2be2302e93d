#pragma once

// What a spreadsheet grid shows in its cells, read through its own painting.
#include "platform/widgets/SheetView.h"
#include "support/DrawnTexts.h"

#include <QApplication>
#include <QHelpEvent>
#include <QStringList>
#include <QToolTip>
#include <map>
#include <set>
#include <utility>

using namespace Qt::StringLiterals;

// The text drawn in each cell, by sheet row and column, page by page as a user scrolls through
// the view; a cell that is never within the view whole is left out.
inline std::map<std::pair<int, int>, QString> drawnCells(platform::SheetView& view)
{
    std::map<std::pair<int, int>, QString> cells;
    const QAbstractItemModel* const model = view.model();
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    const QRect shown = view.viewport()->rect();
    const auto whole = [&](int r, int c) {
        const QRect cell = view.visualRect(model->index(r, c));
        return !cell.isEmpty() && shown.contains(cell);
    };
    // The first row (column) from `from` on that is not within the view whole.
    const auto nextRow = [&](int from, int column) {
        int r = from;
        while (r < rows && (view.rowHeight(r) == 0 || whole(r, column)))
            ++r;
        return std::max(r, from + 1);
    };
    const auto nextColumn = [&](int row, int from) {
        int c = from;
        while (c < columns && (view.columnWidth(c) == 0 || whole(row, c)))
            ++c;
        return std::max(c, from + 1);
    };
    for (int row = 0; row < rows;) {
        int next = rows;
        for (int column = 0; column < columns;) {
            // The row at the top and the column at the left, as far as the view scrolls: coming
            // from the right, the view shows a column it scrolls to at its left edge.
            view.scrollTo(model->index(row, columns - 1), QAbstractItemView::PositionAtTop);
            view.scrollTo(model->index(row, column));
            const std::vector<DrawnText> drawn = drawnTexts(*view.viewport());
            const int bottom = view.rowAt(shown.bottom());
            for (int r = std::max(view.rowAt(0), 0); r <= (bottom < 0 ? rows - 1 : bottom); ++r)
                for (int c = std::max(view.columnAt(0), 0); c < columns; ++c)
                    if (whole(r, c))
                        cells.try_emplace(
                            { r + 1, c + 1 }, textIn(drawn, view.visualRect(model->index(r, c))));
            next = std::min(next, nextRow(row, column));
            column = nextColumn(row, column);
        }
        row = next;
    }
    if (rows > 0 && columns > 0)
        view.scrollTo(model->index(0, 0));
    return cells;
}

// The tooltip the view shows over the cell (sheet row and column) once it is in the view; empty
// when it shows none.
inline QString tooltipOver(platform::SheetView& view, int row, int column)
{
    const QModelIndex index = view.model()->index(row - 1, column - 1);
    view.scrollTo(index);
    const QPoint at = view.visualRect(index).center();
    QHelpEvent ask(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &ask);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
}

// The cells of a report that a reader must see whole, against what the grid drew in them.
struct WholeCells {
    int checked = 0; // how many were looked at
    QStringList cut; // "row,column: drawn instead of whole"
};

// From the first data row down: every number, which reads as its value with two decimals and the
// separator given, and every text of the columns naming a row (a project's number, a code).
inline WholeCells wholeCells(const platform::Sheet& sheet,
    const std::map<std::pair<int, int>, QString>& drawn, int firstRow, const std::set<int>& idColumns,
    QChar decimalSeparator)
{
    WholeCells seen;
    for (int r = firstRow; r < sheet.rowCount(); ++r)
        for (int c = 1; c < sheet.columnCount(); ++c) {
            const platform::SheetCell& cell = sheet.cell(r, c);
            QString whole;
            if (cell.kind == platform::SheetCell::Number || cell.kind == platform::SheetCell::Formula)
                whole = QString::number(sheet.value(r, c), 'f', 2).replace(u'.', decimalSeparator);
            else if (cell.kind == platform::SheetCell::Text && idColumns.contains(c)
                && !cell.text.trimmed().isEmpty())
                whole = cell.text;
            else
                continue;
            ++seen.checked;
            const auto shown = drawn.find({ r, c });
            const QString got = shown == drawn.end() ? u"(never within the view)"_s : shown->second;
            if (got != whole)
                seen.cut << u"%1,%2: %3 instead of %4"_s.arg(r).arg(c).arg(got, whole);
        }
    return seen;
}
