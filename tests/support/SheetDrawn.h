#pragma once

// What a spreadsheet grid shows in its cells, read through its own painting.
#include "platform/widgets/SheetView.h"
#include "support/DrawnTexts.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>
#include <map>
#include <utility>

// The text drawn in each cell, by sheet row and column, page by page as a user scrolls through
// the view; a cell that is never within the view whole is left out.
inline std::map<std::pair<int, int>, QString> drawnCells(platform::SheetView& view)
{
    std::map<std::pair<int, int>, QString> cells;
    QScrollBar* const across = view.horizontalScrollBar();
    QScrollBar* const down = view.verticalScrollBar();
    const QAbstractItemModel* const model = view.model();
    for (int y = down->minimum();; y = std::min(y + std::max(down->pageStep(), 1), down->maximum())) {
        down->setValue(y);
        for (int x = across->minimum();; x = std::min(x + std::max(across->pageStep(), 1), across->maximum())) {
            across->setValue(x);
            const std::vector<DrawnText> drawn = drawnTexts(*view.viewport());
            const QRect shown = view.viewport()->rect();
            const int lastRow = view.rowAt(shown.bottom()) < 0 ? model->rowCount() - 1 : view.rowAt(shown.bottom());
            const int lastColumn
                = view.columnAt(shown.right()) < 0 ? model->columnCount() - 1 : view.columnAt(shown.right());
            for (int r = std::max(view.rowAt(0), 0); r <= lastRow; ++r)
                for (int c = std::max(view.columnAt(0), 0); c <= lastColumn; ++c) {
                    const QRect cell = view.visualRect(model->index(r, c));
                    if (!cell.isEmpty() && shown.contains(cell))
                        cells.try_emplace({ r + 1, c + 1 }, textIn(drawn, cell));
                }
            if (x >= across->maximum())
                break;
        }
        if (y >= down->maximum())
            break;
    }
    down->setValue(down->minimum());
    across->setValue(across->minimum());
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
