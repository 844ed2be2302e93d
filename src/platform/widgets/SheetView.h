#pragma once

#include "platform/Sheet.h"

#include <QAbstractTableModel>
#include <QTableView>

namespace platform {

// The sheet as an item model: model row r and column c show sheet cell (r + 1, c + 1); the
// sheet's fixed row 0 and column 0 are the view's empty headers.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SheetModel(const Sheet& sheet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After the sheet was rebuilt.
    void reload();
    // Numbers in the money form of the format settings in place of plain two decimals.
    void setMoney(bool money) { m_money = money; }

private:
    const Sheet& m_sheet;
    bool m_money = false;
};

// The spreadsheet grid: shows the sheet's evaluated cells with their styles, merges, widths
// and heights, a thin black frame around every cell that is not empty; not editable, rows
// and columns resizable by the user.
class SheetView : public QTableView {
    Q_OBJECT
public:
    explicit SheetView(const Sheet& sheet, QWidget* parent = nullptr);

    // Shows the sheet as it now is.
    void refresh();
    // Numbers with two decimals in the money form of the format settings in force.
    void setMoney(bool money);

private:
    const Sheet& m_sheet;
    SheetModel* const m_model;
};

} // namespace platform
