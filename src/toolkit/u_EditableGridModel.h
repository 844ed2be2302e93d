#pragma once

#include "platform/DataSetModel.h"
#include "toolkit/u_LookupRows.h"

#include <QRegularExpression>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace registers {

// A column of an editable grid: how its cells are edited and checked. Undeclared columns are
// read-only.
struct GridColumn {
    enum class Kind { Text, Number, Money, Check, Lookup };
    QString column;
    Kind kind = Kind::Text;
    QString mask; // a pattern the whole text must match; empty: any text
    QString lookupTable; // Lookup: the code-list table (key ID, text NAME)
    // Lookup: the text of the id-0 entry, shown too for an id the list does not hold.
    QString emptyText = {};
    // Lookup: rows of the window's own (key ID, text NAME) in place of a code-list table.
    const platform::DataSet* lookupRows = nullptr;
    // Lookup: offers only the list's rows whose `matchColumn` holds the row's `matchRowColumn`.
    QString matchColumn = {};
    QString matchRowColumn = {};
    // Number: 0 shows as an empty cell.
    bool blankZero = false;
    // Editable only in the rows where this holds; in every row without.
    std::function<bool(const platform::DataSet& rows, int row)> editable = {};
    // After the cell took another value, inside the row's edit: further cells that follow it.
    std::function<void(platform::DataSet& row)> changed = {};
};

// An editable grid over a dataset: cells are written into the dataset row by row, a number or a
// masked text that does not fit is refused and the cell keeps its value, check boxes hold "A"/"N",
// lookups hold the id (0: none) and show the name. Rows are inserted and removed in the dataset.
class TEditableGridModel : public platform::DataSetModel {
    Q_OBJECT
public:
    struct Choice {
        qint64 id;
        QString name;
    };

    TEditableGridModel(
        std::vector<GridColumn> columns, platform::DataSet* dataSet, QObject* parent = nullptr);

    const GridColumn* gridColumn(int modelColumn) const;
    // Read-only: no cell takes a value, check boxes included (outside a table's edit mode).
    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }
    // A lookup cell's choices: the empty entry (id 0), the active rows and the cell's own value.
    std::vector<Choice> choices(const QModelIndex& index) const;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    // The value to store for what was typed; invalid when it is refused.
    std::optional<QVariant> parsed(const GridColumn& column, const QVariant& value) const;

    std::vector<GridColumn> m_gridColumns;
    std::map<QString, std::shared_ptr<TLookupRows>> m_lookups; // by column
    bool m_readOnly = false;
};

} // namespace registers
