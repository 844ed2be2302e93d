#include "platform/DataSet.h"

#include "platform/ResultTable.h"

using namespace Qt::StringLiterals;

namespace platform {

QVariant DataSet::RowRef::value(const QString& column) const
{
    const int c = table->columnIndex(column);
    return c < 0 ? QVariant() : fromStored(table->column(c), row->at(size_t(c)));
}

bool DataSet::RowRef::has(const QString& column) const
{
    return table->columnIndex(column) >= 0;
}

DataSet::DataSet(QObject* parent)
    : QObject(parent)
{
}

DataSet::DataSet(std::vector<Column> columns, QObject* parent)
    : QObject(parent)
{
    setColumns(std::move(columns));
}

DataSet::~DataSet() = default;

void DataSet::setColumns(std::vector<Column> columns)
{
    QHash<QString, int> byName;
    for (size_t i = 0; i < columns.size(); ++i) {
        const QString key = columns[i].name.toLower();
        if (key.isEmpty() || byName.contains(key))
            throw DataSetError(u"column \"%1\" is empty or twice"_s.arg(columns[i].name).toStdString());
        byName.insert(key, int(i));
    }
    resetViews([&] {
        m_state = State::Browse;
        m_buffer.clear();
        m_rows.clear();
        m_view.clear();
        m_cur = -1;
        m_eof = m_bof = true;
        m_columns = std::move(columns);
        m_byName = std::move(byName);
        touched();
    });
    emit columnsChanged();
}

void DataSet::setColumnsFrom(const ResultTable& table)
{
    std::vector<Column> columns;
    columns.reserve(table.columns.size());
    for (const ResultColumn& rc : table.columns)
        columns.push_back(Column::fromResult(rc));
    setColumns(std::move(columns));
}

int DataSet::columnIndex(const QString& name) const
{
    return m_byName.value(name.toLower(), -1);
}

int DataSet::existingColumn(const QString& name) const
{
    const int c = columnIndex(name);
    if (c < 0)
        throw DataSetError(u"column \"%1\" not found"_s.arg(name).toStdString());
    return c;
}

const Column& DataSet::column(const QString& name) const
{
    return m_columns[size_t(existingColumn(name))];
}

void DataSet::setColumnLabel(const QString& name, const QString& label)
{
    m_columns[size_t(existingColumn(name))].label = label;
    emit columnsChanged();
}

void DataSet::setColumnVisible(const QString& name, bool visible)
{
    m_columns[size_t(existingColumn(name))].visible = visible;
    emit columnsChanged();
}

void DataSet::setColumnFormat(const QString& name, const QString& displayFormat)
{
    m_columns[size_t(existingColumn(name))].displayFormat = displayFormat;
    emit columnsChanged();
}

void DataSet::setCurrent(int viewRow)
{
    m_cur = viewRow;
    m_bof = m_eof = viewRow < 0;
    emit afterScroll();
}

void DataSet::setRecNo(int recNo)
{
    if (recNo < 1 || recNo > recordCount())
        return;
    if (m_state != State::Browse)
        post();
    setCurrent(recNo - 1);
}

void DataSet::first()
{
    if (m_state != State::Browse)
        post();
    setCurrent(isEmpty() ? -1 : 0);
    m_bof = true;
}

void DataSet::last()
{
    if (m_state != State::Browse)
        post();
    setCurrent(recordCount() - 1);
    m_eof = true;
}

void DataSet::next()
{
    if (m_state != State::Browse)
        post();
    if (m_cur + 1 < recordCount())
        setCurrent(m_cur + 1);
    else
        m_eof = true;
}

void DataSet::prior()
{
    if (m_state != State::Browse)
        post();
    if (m_cur > 0)
        setCurrent(m_cur - 1);
    else
        m_bof = true;
}

QVariant DataSet::value(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= columnCount())
        return {};
    const Column& col = m_columns[size_t(column)];
    const Row& stored = m_rows[size_t(m_view[size_t(row)])];
    if (!col.lookup)
        return fromStored(col, stored[size_t(column)]);
    const Lookup& lk = *col.lookup;
    const int key = columnIndex(lk.keyColumn);
    if (!lk.table || key < 0)
        return {};
    const Row* found = lk.table->findStored(lk.table->columnIndex(lk.tableKey), stored[size_t(key)]);
    const int result = lk.table->columnIndex(lk.resultColumn);
    return found && result >= 0 ? fromStored(lk.table->column(result), found->at(size_t(result)))
                                : QVariant();
}

QVariant DataSet::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

QVariant DataSet::value(const QString& column) const
{
    const int c = columnIndex(column);
    if (m_state == State::Browse || c < 0 || m_columns[size_t(c)].lookup)
        return value(m_cur, c);
    return fromStored(m_columns[size_t(c)], m_buffer[size_t(c)]);
}

QString DataSet::displayText(int row, int column, const QLocale& locale) const
{
    if (column < 0 || column >= columnCount())
        return {};
    const Column& col = m_columns[size_t(column)];
    if (col.lookup)
        return value(row, column).toString();
    if (row < 0 || row >= recordCount())
        return {};
    return platform::displayText(col, m_rows[size_t(m_view[size_t(row)])][size_t(column)], locale);
}

void DataSet::disableControls()
{
    ++m_disabled;
}

void DataSet::enableControls()
{
    if (m_disabled == 0 || --m_disabled > 0 || !m_dirty)
        return;
    m_dirty = false;
    emit aboutToReset();
    emit reset();
}

void DataSet::touched()
{
    m_index.clear();
}

} // namespace platform
