/*
 * Puts editors into the cells of an editable grid and keeps the grid's current row and the
 * dataset's record in step. The view asks for an editor, has it loaded from the model's edit role
 * and finally handed back through setData, where the model decides whether the value is taken. A
 * lookup's combo carries ids as item data, so loading and storing go by id and the names are only
 * for display. followCurrentRow does not need the delegate and works through signals in both
 * directions.
 */
#include "toolkit/u_EditableGridDelegate.h"

#include "platform/DataSet.h"
#include "toolkit/u_EditableGridModel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <algorithm>

using namespace Qt::StringLiterals;

using registers::GridColumn;
using registers::TEditableGridModel;

namespace {

// Null when the index comes from another kind of model, such as a proxy, or from an undeclared
// column; createEditor then falls back to Qt's default editor.
const GridColumn* columnOf(const QModelIndex& index, const TEditableGridModel** model = nullptr)
{
    const auto* grid = qobject_cast<const TEditableGridModel*>(index.model());
    if (model)
        *model = grid;
    return grid ? grid->gridColumn(index.column()) : nullptr;
}

} // namespace

QWidget* TEditableGridDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TEditableGridModel* model = nullptr;
    const GridColumn* c = columnOf(index, &model);
    if (!c)
        return QStyledItemDelegate::createEditor(parent, option, index);
    if (c->kind == GridColumn::Kind::Lookup) {
        auto* const combo = new QComboBox(parent);
        combo->setObjectName(u"cbb"_s + c->column);
        for (const TEditableGridModel::Choice& choice : model->choices(index))
            combo->addItem(choice.name, qlonglong(choice.id));
        return combo;
    }
    auto* const edit = new QLineEdit(parent);
    edit->setObjectName(u"edt"_s + c->column);
    if (!c->mask.isEmpty())
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(c->mask), edit));
    if (c->kind == GridColumn::Kind::Number || c->kind == GridColumn::Kind::Money)
        edit->setAlignment(Qt::AlignRight);
    return edit;
}

void TEditableGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // findData gives -1 for an id that is not offered, and max turns that into entry 0, the
        // empty one.
        combo->setCurrentIndex(std::max(0, combo->findData(index.data(Qt::EditRole).toLongLong())));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TEditableGridDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // A refused value leaves the cell as it was.
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// The view must already have its model, since its selection model is taken here and setModel would
// replace it. Records count from 1 and view rows from 0: selecting row 4 sets recNo 5, and
// showCurrent then finds row 4 already current and stops there.
void registers::followCurrentRow(QTableView& view, platform::DataSet& rows, QMenu* popup)
{
    QTableView* const grid = &view;
    platform::DataSet* const data = &rows;
    QObject::connect(view.selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
        [data](const QModelIndex& current) {
            if (current.isValid() && current.row() + 1 != data->recNo())
                data->setRecNo(current.row() + 1);
        });
    const auto showCurrent = [grid, data] {
        const int row = data->recNo() - 1;
        if (data->controlsDisabled() || row < 0 || row >= grid->model()->rowCount()
            || grid->currentIndex().row() == row)
            return;
        grid->setCurrentIndex(grid->model()->index(row, std::max(grid->currentIndex().column(), 0)));
    };
    QObject::connect(data, &platform::DataSet::afterScroll, grid, showCurrent);
    // A reload ends with the rows enabled again: the view shows the row the dataset is on.
    QObject::connect(data, &platform::DataSet::reset, grid, showCurrent);
    if (!popup)
        return;
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in viewport coordinates, as indexAt expects; a click below the last row
    // keeps the current row and still opens the popup.
    QObject::connect(&view, &QWidget::customContextMenuRequested, grid, [grid, popup](const QPoint& at) {
        const QModelIndex clicked = grid->indexAt(at);
        if (clicked.isValid())
            grid->setCurrentIndex(clicked);
        popup->popup(grid->viewport()->mapToGlobal(at));
    });
}
