/*
 * Decides which stored rows are shown and finds rows by value. A filter change runs rebuildView,
 * which walks m_rows through admits and lists the admitted indexes in m_view. findRow scans just
 * those shown rows and serves locate and lookup, whereas findStored ignores the filter and uses a
 * hash built per column on first use.
 */
#include "platform/DataSet.h"
#include "platform/DataSetCollation.h"

namespace platform {

std::vector<int> DataSet::columnList(const QString& names) const
{
    std::vector<int> list;
    // "A; B" gives two columns, as names are trimmed and empty parts skipped; "" or ";" gives none
    // and throws.
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts))
        list.push_back(existingColumn(name.trimmed()));
    if (list.empty())
        throw DataSetError("no column given");
    return list;
}

// Takes the row itself, so insertStored and appendRows can ask about a row before it is in m_rows.
bool DataSet::admits(const Row& row) const
{
    return !m_filtered || !m_filter || m_filter(RowRef { this, &row });
}

void DataSet::rebuildView(int keepStored)
{
    // An edit in progress is discarded, not posted, when the filter changes.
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
    // If stored rows 1, 3 and 4 are admitted and 3 was current, it stays current at view place 1.
    // If it is filtered out the first row takes over, and an empty view gets -1.
    setCurrent(cur < 0 && !isEmpty() ? 0 : cur);
}

void DataSet::setFilter(Filter filter)
{
    m_filter = std::move(filter);
    if (m_filtered)
        rebuildView(currentStored());
}

// Sets the condition only; rows are hidden while setFiltered(true) is in force. The comparison is
// case-sensitive, so "a" is not admitted.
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
    // m_view is still the old one when currentStored() is evaluated, so the same stored row can be
    // found again in the new view.
    rebuildView(currentStored());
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
            // Wanted values are brought to stored form once, to compare with raw cells. Looked-up
            // columns have no stored cell, so theirs stay as given and are compared as text with
            // value().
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
            const QVariant cell
                = col.lookup ? value(r, cols[i]) : m_rows[size_t(m_view[size_t(r)])][size_t(cols[i])];
            // An empty cell matches only an empty wanted value, even with PartialKey.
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
    // Posting may add, hide or move to a row, so it precedes the search. When nothing matches, the
    // current row is left as it is.
    if (m_state != State::Browse)
        post();
    const int r = findRow(columns, values, options);
    if (r >= 0)
        setCurrent(r);
    return r >= 0;
}

QVariant DataSet::lookup(
    const QString& columns, const QVariantList& values, const QString& resultColumn) const
{
    const int r = findRow(columns, values);
    return r < 0 ? QVariant() : value(r, resultColumn);
}

// The result points into m_rows, so use it before rows are added or removed. The cached index
// holds stored positions and must not outlive a change to m_rows.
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
