#pragma once

#include <QStyledItemDelegate>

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
