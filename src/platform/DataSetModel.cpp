/*
 * Presents the visible columns of a DataSet as a Qt table model. m_columns maps model columns to
 * dataset columns, and m_rows holds the row count last announced to the views. The dataset's
 * signals come in before and after pairs, which are passed on as Qt's begin and end calls;
 * m_pending carries the number of rows from the first to the second. Cell reads go straight to the
 * dataset.
 */
#include "platform/DataSetModel.h"

namespace platform {

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent)
{
    setDataSet(dataSet);
}

void DataSetModel::setDataSet(DataSet* dataSet)
{
    beginResetModel();
    // Cuts every connection from the old dataset to this model, so its later signals cannot
    // disturb the new mapping.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    connectDataSet();
    rebuildColumns();
    m_rows = m_dataSet ? m_dataSet->recordCount() : 0;
    endResetModel();
}

void DataSetModel::connectDataSet()
{
    if (!m_dataSet)
        return;
    DataSet* ds = m_dataSet;
    connect(ds, &DataSet::aboutToReset, this, &DataSetModel::beginResetModel);
    connect(ds, &DataSet::reset, this, [this] {
        rebuildColumns();
        m_rows = m_dataSet->recordCount();
        endResetModel();
    });
    // This signal has no "about to" partner, so resetAll makes both the begin and the end call
    // itself.
    connect(ds, &DataSet::columnsChanged, this, &DataSetModel::resetAll);
    connect(ds, &DataSet::rowsAboutToBeInserted, this, [this](int first, int last) {
        m_pending = last - first + 1;
        beginInsertRows(QModelIndex(), first, last);
    });
    connect(ds, &DataSet::rowsInserted, this, [this] {
        // The count has to be right before endInsertRows, because views ask for rowCount while
        // handling it. Three rows announced as 4 to 6 give m_pending 3. Removal works the same
        // way.
        m_rows += m_pending;
        endInsertRows();
    });
    connect(ds, &DataSet::rowsAboutToBeRemoved, this, [this](int first, int last) {
        m_pending = last - first + 1;
        beginRemoveRows(QModelIndex(), first, last);
    });
    connect(ds, &DataSet::rowsRemoved, this, [this] {
        m_rows -= m_pending;
        endRemoveRows();
    });
    connect(ds, &DataSet::rowChanged, this, [this](int row) {
        // Without a visible column the right-hand index would be column -1, so nothing is sent.
        if (row >= 0 && row < m_rows && !m_columns.empty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    // QPointer is already null when destroyed is emitted, so the handler clears the model without
    // touching the dataset.
    connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_columns.clear();
        m_rows = 0;
        endResetModel();
    });
}

void DataSetModel::resetAll()
{
    beginResetModel();
    rebuildColumns();
    m_rows = m_dataSet ? m_dataSet->recordCount() : 0;
    endResetModel();
}

// With dataset columns 0 to 3 and column 1 hidden, m_columns is 0, 2, 3, so model column 1 reads
// dataset column 2. Call it only inside a model reset, since it changes the column count.
void DataSetModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_dataSet)
        return;
    for (int c = 0; c < m_dataSet->columnCount(); ++c) {
        if (m_dataSet->column(c).visible)
            m_columns.push_back(c);
    }
}

int DataSetModel::dataSetColumn(int modelColumn) const
{
    return modelColumn < 0 || modelColumn >= int(m_columns.size()) ? -1 : m_columns[size_t(modelColumn)];
}

int DataSetModel::modelColumn(const QString& name) const
{
    // An unknown name gives -1, which no entry of m_columns equals, so unknown and hidden columns
    // both end in -1.
    const int c = m_dataSet ? m_dataSet->columnIndex(name) : -1;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i] == c)
            return int(i);
    }
    return -1;
}

QString DataSetModel::columnName(int modelColumn) const
{
    const int c = dataSetColumn(modelColumn);
    return c < 0 || !m_dataSet ? QString() : m_dataSet->column(c).name;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // Returns the announced count, not recordCount(): Qt needs it to change only between begin and
    // end calls, while the dataset may change silently with its controls disabled. A valid parent
    // is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has column -1 and is turned away by the c < 0 test below.
    const int c = dataSetColumn(index.column());
    // While its views are disabled the dataset may hold fewer rows than announced.
    if (!m_dataSet || c < 0 || index.row() >= m_dataSet->recordCount() || index.row() >= m_rows)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet->displayText(index.row(), c);
    case Qt::EditRole:
    case RawValueRole:
        return m_dataSet->value(index.row(), c);
    case Qt::TextAlignmentRole:
        return m_dataSet->column(c).isNumeric() ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers are left to Qt, which numbers the rows from 1.
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    const int c = dataSetColumn(section);
    if (c < 0 || !m_dataSet)
        return {};
    if (role == Qt::DisplayRole)
        return m_dataSet->column(c).displayLabel();
    if (role == ColumnNameRole)
        return m_dataSet->column(c).name;
    return {};
}

} // namespace platform
