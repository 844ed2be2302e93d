#pragma once

#include <QStyledItemDelegate>

class QMenu;
class QTableView;
namespace platform {
class DataSet;
}

// The editors of an editable grid's cells: a combo for a lookup (with its empty entry), a line
// with the column's mask for the rest. Check boxes are the view's own.
class TEditableGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

namespace registers {

// The dataset's current row follows the view's, and the view's follows the dataset's moves; a
// right click first makes the clicked row current and then shows `popup`, so a command of the
// popup acts on the row the user clicked.
void followCurrentRow(QTableView& view, platform::DataSet& rows, QMenu* popup = nullptr);

} // namespace registers
