#include "platform/DataSet.h"

#include "platform/DataSetCollation.h"
#include "platform/DateTime.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>
#include <optional>

namespace platform {

std::vector<int> DataSet::columnList(const QString& names) const
{
    std::vector<int> list;
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts)) {
        const int c = columnIndex(name.trimmed());
        if (c < 0)
            throw DataSetError(QStringLiteral("column \"%1\" not found").arg(name.trimmed()).toStdString());
        list.push_back(c);
    }
    if (list.empty())
        throw DataSetError("no column given");
    return list;
}

bool DataSet::admits(const Row& row) const
{
    return !m_filtered || !m_filter || m_filter(RowRef{ this, &row });
}

void DataSet::rebuildView(int keepStored)
{
    cancel();
    int cur = -1;
    resetViews([&] {
        m_view.clear();
        for (size_t s = 0; s < m_rows.size(); ++s) {
            if (!admits(m_rows[s]))
                continue;
            if (int(s) == keepStored)
                cur = int(m_view.size());
            m_view.push_back(int(s));
        }
    });
    setCurrent(cur < 0 && !isEmpty() ? 0 : cur);
}

void DataSet::setFilter(Filter filter)
{
    m_filter = std::move(filter);
    if (m_filtered)
        rebuildView(currentStored());
}

void DataSet::setActiveRowsFilter(const QString& stateColumn)
{
    // A row without a readable state is let through.
    setFilter([stateColumn](const RowRef& row) {
        return !row.has(stateColumn) || row.value(stateColumn).toString() == u"A";
    });
}

void DataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    rebuildView(currentStored());
}

namespace {

// One sort column with its cells turned into cheap keys once, instead of at every comparison.
class SortKey {
public:
    SortKey(const Column& column, int index, const std::vector<DataSet::Row>& rows)
        : m_column(column)
        , m_index(size_t(index))
        , m_rows(rows)
    {
        const bool text = column.type == ColumnType::Text;
        const bool real = column.type == ColumnType::Float;
        const bool whole = !text && !real && column.type != ColumnType::Blob;
        for (const DataSet::Row& row : rows) {
            const QVariant& v = row[m_index];
            if (text)
                m_text.push_back(v.isValid() ? std::optional(collation().sortKey(v.toString())) : std::nullopt);
            else if (real)
                m_real.push_back(v.isValid() ? std::optional(v.toDouble()) : std::nullopt);
            else if (whole)
                m_whole.push_back(v.isValid() ? std::optional(wholeKey(v)) : std::nullopt);
        }
    }

    int compare(size_t a, size_t b) const
    {
        if (!m_text.empty())
            return ordered(m_text[a], m_text[b], [](const auto& x, const auto& y) { return x.compare(y); });
        if (!m_real.empty())
            return ordered(m_real[a], m_real[b], [](double x, double y) { return x < y ? -1 : (y < x ? 1 : 0); });
        if (!m_whole.empty())
            return ordered(m_whole[a], m_whole[b], [](qint64 x, qint64 y) { return x < y ? -1 : (y < x ? 1 : 0); });
        return compareStored(m_column, m_rows[a][m_index], m_rows[b][m_index]);
    }

private:
    qint64 wholeKey(const QVariant& v) const
    {
        if (m_column.type == ColumnType::DateTime)
            return v.value<DateTime>().msecs();
        return m_column.type == ColumnType::Boolean ? qint64(v.toBool()) : v.toLongLong();
    }
    // Nulls first.
    template<class T, class Cmp> static int ordered(const std::optional<T>& x, const std::optional<T>& y, Cmp cmp)
    {
        return x && y ? cmp(*x, *y) : int(bool(x)) - int(bool(y));
    }

    const Column& m_column;
    const size_t m_index;
    const std::vector<DataSet::Row>& m_rows;
    std::vector<std::optional<QCollatorSortKey>> m_text;
    std::vector<std::optional<double>> m_real;
    std::vector<std::optional<qint64>> m_whole;
};

} // namespace

void DataSet::sort(const QString& columns, Qt::SortOrder order)
{
    const std::vector<int> list = columnList(columns);
    if (m_state != State::Browse)
        post();
    std::vector<SortKey> keys;
    keys.reserve(list.size());
    for (int c : list)
        keys.emplace_back(m_columns[size_t(c)], c, m_rows);
    std::vector<int> perm(m_rows.size());
    std::iota(perm.begin(), perm.end(), 0);
    const int sign = order == Qt::AscendingOrder ? 1 : -1;
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        for (const SortKey& key : keys) {
            if (const int r = key.compare(size_t(a), size_t(b)); r != 0)
                return sign * r < 0;
        }
        return false;
    });
    const int keep = currentStored();
    int newKeep = -1;
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < perm.size(); ++i) {
        if (perm[i] == keep)
            newKeep = int(i);
        sorted.push_back(std::move(m_rows[size_t(perm[i])]));
    }
    m_rows = std::move(sorted);
    touched();
    rebuildView(newKeep);
}

int DataSet::findRow(const QString& columns, const QVariantList& values, int options) const
{
    const std::vector<int> cols = columnList(columns);
    if (values.size() != qsizetype(cols.size()))
        throw DataSetError("locate: one value per column is needed");
    std::vector<QVariant> wanted;
    for (size_t i = 0; i < cols.size(); ++i) {
        const Column& col = m_columns[size_t(cols[i])];
        try {
            wanted.push_back(col.lookup ? values[qsizetype(i)] : toStored(col, values[qsizetype(i)]));
        } catch (const DataSetError&) {
            return -1; // a value of another kind matches no row
        }
    }
    const Qt::CaseSensitivity cs = options & CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < recordCount(); ++r) {
        bool match = true;
        for (size_t i = 0; i < cols.size() && match; ++i) {
            const Column& col = m_columns[size_t(cols[i])];
            const QVariant cell = col.lookup ? value(r, cols[i]) : m_rows[size_t(m_view[size_t(r)])][size_t(cols[i])];
            if (!cell.isValid() || !wanted[i].isValid())
                match = cell.isValid() == wanted[i].isValid();
            else if (col.type == ColumnType::Text || col.lookup)
                match = options & PartialKey ? cell.toString().startsWith(wanted[i].toString(), cs)
                                             : cell.toString().compare(wanted[i].toString(), cs) == 0;
            else
                match = compareStored(col, cell, wanted[i]) == 0;
        }
        if (match)
            return r;
    }
    return -1;
}

bool DataSet::locate(const QString& columns, const QVariantList& values, int options)
{
    if (m_state != State::Browse)
        post();
    const int r = findRow(columns, values, options);
    if (r >= 0)
        setCurrent(r);
    return r >= 0;
}

QVariant DataSet::lookup(const QString& columns, const QVariantList& values, const QString& resultColumn) const
{
    const int r = findRow(columns, values);
    return r < 0 ? QVariant() : value(r, resultColumn);
}

const DataSet::Row* DataSet::findStored(int column, const QVariant& key) const
{
    if (column < 0 || column >= columnCount() || !key.isValid())
        return nullptr;
    auto it = m_index.find(column);
    if (it == m_index.end()) {
        QHash<QString, int> index;
        index.reserve(qsizetype(m_rows.size()));
        // Backwards, so that of equal keys the first row wins.
        for (size_t s = m_rows.size(); s-- > 0;) {
            const QVariant& v = m_rows[s][size_t(column)];
            if (v.isValid())
                index.insert(keyText(v), int(s));
        }
        it = m_index.insert(column, index);
    }
    const auto found = it->constFind(keyText(key));
    return found == it->constEnd() ? nullptr : &m_rows[size_t(*found)];
}

} // namespace platform
