#pragma once

#include "platform/DataSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

namespace platform {

// Shows the visible columns of a dataset to Qt views. The dataset is referred to, not owned;
// the model reports only what the dataset announced, so a view never reads a row it was not told of.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        RawValueRole = Qt::UserRole + 1, // the value as read from the dataset (money as double)
        ColumnNameRole, // header: the dataset column's name
    };

    explicit DataSetModel(DataSet* dataSet = nullptr, QObject* parent = nullptr);

    DataSet* dataSet() const { return m_dataSet; }
    void setDataSet(DataSet* dataSet);

    int dataSetColumn(int modelColumn) const; // -1 when out of range
    int modelColumn(const QString& name) const;
    QString columnName(int modelColumn) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rebuildColumns();
    void connectDataSet();
    void resetAll();

    QPointer<DataSet> m_dataSet;
    std::vector<int> m_columns; // dataset columns shown, in order
    int m_rows = 0; // rows announced to the views
    int m_pending = 0; // rows of an announced insertion or removal
};

} // namespace platform
