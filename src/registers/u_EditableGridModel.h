#pragma once

#include "platform/DataSetModel.h"
#include "registers/u_LookupRows.h"

#include <QRegularExpression>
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
};

} // namespace registers
