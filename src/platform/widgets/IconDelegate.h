#pragma once

#include "platform/widgets/DataGrid.h"

#include <QStyledItemDelegate>

namespace platform {

// Draws a picture chosen from the cell's value, centred, in place of the text.
class IconDelegate : public QStyledItemDelegate {
public:
    IconDelegate(const DataGrid* grid, QObject* parent);
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const DataGrid* const m_grid;
};

} // namespace platform
