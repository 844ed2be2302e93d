/*
 * Paints a cell in two layers: the style draws the background and selection with the text removed,
 * then the picture chosen by DataGrid::iconAt() goes on top. A number outside the grid's images
 * leaves the background alone.
 */
#include "platform/widgets/IconDelegate.h"

#include <QApplication>
#include <QPainter>

namespace platform {

IconDelegate::IconDelegate(const DataGrid* grid, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_grid(grid)
{
}

void IconDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    const int i = m_grid->iconAt(index);
    if (i < 0 || i >= m_grid->images().size())
        return;
    // Leaves a pixel above and below in low rows: a height of 14 gives 12, while 20 stops at 16.
    const int side = std::min(option.rect.height() - 2, 16);
    const QRect target(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
    m_grid->images().at(i).paint(painter, target);
}

} // namespace platform
