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

    // The sheet's first row holding a number; the rows above it are its headings.
    int firstNumberRow() const { return m_firstNumberRow; }
    // Sheet cells shown on one line and never cut: numbers, and below the headings the texts of
    // one word (a project's number, an organisation's code), which a reader takes for whole.
    bool keptWhole(int row, int column) const;

private:
    const Sheet& m_sheet;
    bool m_money = false;
    int m_firstNumberRow = 0;
};

// The spreadsheet grid: shows the sheet's evaluated cells with their styles, merges, widths
// and heights, a thin black frame around every cell that is not empty; not editable, rows
// and columns resizable by the user. A column is at least as wide as the sheet says and wide
// enough for its widest number and its widest word; heading rows grow to hold their wrapped
// texts. Where the user narrowed a column, a number or a word kept whole shows as "####", as a
// spreadsheet program shows it; a cell not shown whole has its whole text as its tooltip.
class SheetView : public QTableView {
    Q_OBJECT
public:
    explicit SheetView(const Sheet& sheet, QWidget* parent = nullptr);

    // Shows the sheet as it now is.
    void refresh();
    // Numbers with two decimals in the money form of the format settings in force.
    void setMoney(bool money);

private:
    // The widths and heights the cells' texts need, at least the sheet's own.
    void fitToTexts();

    const Sheet& m_sheet;
    SheetModel* const m_model;
};

} // namespace platform
