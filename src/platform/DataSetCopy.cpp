/*
 * Fills a table by column name from a server result or from another DataSet. Both appendFrom
 * overloads map each target column to a source index, convert every row with convertRow, and only
 * then hand the finished batch to appendRows, so a failed conversion leaves the rows alone.
 */
#include "platform/DataSet.h"
#include "platform/ResultTable.h"

namespace platform {

// A source of -1 leaves the cell an invalid QVariant, which is how missing and looked-up columns
// stay empty.
DataSet::Row DataSet::convertRow(const std::vector<int>& sources, const std::vector<QVariant>& values) const
{
    Row row(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (sources[c] >= 0)
            row[c] = toStored(m_columns[c], values[size_t(sources[c])]);
    }
    return row;
}

void DataSet::appendFrom(const ResultTable& table)
{
    if (m_columns.empty())
        setColumnsFrom(table);
    std::vector<int> sources(m_columns.size(), -1);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!m_columns[c].lookup)
            sources[c] = table.columnIndex(m_columns[c].name);
    }
    std::vector<Row> rows;
    rows.reserve(table.rows.size());
    for (const auto& values : table.rows) {
        if (values.size() != table.columns.size())
            throw DataSetError("a row of the server's table has another column count");
        rows.push_back(convertRow(sources, values));
    }
    appendRows(std::move(rows));
}

void DataSet::appendFrom(const DataSet& other)
{
    std::vector<int> sources(m_columns.size(), -1);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!m_columns[c].lookup)
            sources[c] = other.columnIndex(m_columns[c].name);
    }
    std::vector<Row> rows;
    rows.reserve(size_t(other.recordCount()));
    std::vector<QVariant> values(size_t(other.columnCount()));
    for (int r = 0; r < other.recordCount(); ++r) {
        for (int c = 0; c < other.columnCount(); ++c)
            values[size_t(c)] = other.value(r, c);
        rows.push_back(convertRow(sources, values));
    }
    appendRows(std::move(rows));
}

void DataSet::appendRows(std::vector<Row> rows)
{
    // Must come first: posting can add a stored row, and the indexes below count from
    // m_rows.size().
    if (m_state != State::Browse)
        post();
    std::vector<int> shown;
    // With 5 rows stored and 3 new ones of which the filter refuses the second, shown becomes 5
    // and 7; if 4 rows were visible, views hear of 4 to 5.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (admits(rows[i]))
            shown.push_back(int(m_rows.size() + i));
    }
    const int first = recordCount();
    const int last = first + int(shown.size()) - 1;
    const bool tell = m_disabled == 0 && !shown.empty();
    if (tell)
        emit rowsAboutToBeInserted(first, last);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    m_view.insert(m_view.end(), shown.begin(), shown.end());
    touched();
    if (tell)
        emit rowsInserted();
    else if (!shown.empty())
        m_dirty = true;
    // Only a table without a current row gets one; otherwise the position stays.
    if (m_cur < 0 && !isEmpty())
        setCurrent(0);
}

} // namespace platform
