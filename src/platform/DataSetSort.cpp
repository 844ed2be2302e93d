/*
 * Reorders a data set's stored rows by one or more columns and keeps the current row current.
 * Cells are first turned into comparable keys, then a permutation of row numbers is sorted by
 * those keys, and only after that are the rows themselves moved. The keys refer to the rows and
 * columns in place, so neither may change until the sort has finished.
 */
#include "platform/DataSet.h"
#include "platform/DataSetCollation.h"
#include "platform/DateTime.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <numeric>
#include <optional>

namespace platform {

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
        // Blob columns get no keys: the three vectors stay empty and compare() falls through to
        // the stored cells.
        const bool whole = !text && !real && column.type != ColumnType::Blob;
        for (const DataSet::Row& row : rows) {
            const QVariant& v = row[m_index];
            if (text)
                m_text.push_back(
                    v.isValid() ? std::optional(collation().sortKey(v.toString())) : std::nullopt);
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
            return ordered(
                m_real[a], m_real[b], [](double x, double y) { return x < y ? -1 : (y < x ? 1 : 0); });
        if (!m_whole.empty())
            return ordered(
                m_whole[a], m_whole[b], [](qint64 x, qint64 y) { return x < y ? -1 : (y < x ? 1 : 0); });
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
    template <class T, class Cmp>
    static int ordered(const std::optional<T>& x, const std::optional<T>& y, Cmp cmp)
    {
        // A null against a value gives 0 - 1 = -1, and two nulls give 0.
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
    // Posting can change the rows, so it comes before keys and row numbers are taken from them.
    if (m_state != State::Browse)
        post();
    std::vector<SortKey> keys;
    keys.reserve(list.size());
    for (int c : list)
        keys.emplace_back(m_columns[size_t(c)], c, m_rows);
    std::vector<int> perm(m_rows.size());
    std::iota(perm.begin(), perm.end(), 0);
    const int sign = order == Qt::AscendingOrder ? 1 : -1;
    // The first column that differs decides. Rows equal in all columns keep their earlier order,
    // in descending sorts too.
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        for (const SortKey& key : keys) {
            // The sign also turns the null rule round, so nulls come last when descending.
            if (const int r = key.compare(size_t(a), size_t(b)); r != 0)
                return sign * r < 0;
        }
        return false;
    });
    // Read before the rows move, while stored positions still match perm. With perm {2, 0, 1} and
    // keep 0, newKeep becomes 1; without a match it stays -1.
    const int keep = currentStored();
    int newKeep = -1;
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (size_t i = 0; i < perm.size(); ++i) {
        if (perm[i] == keep)
            newKeep = int(i);
        // Each row number occurs once in perm, so no row is moved from twice.
        sorted.push_back(std::move(m_rows[size_t(perm[i])]));
    }
    m_rows = std::move(sorted);
    touched();
    rebuildView(newKeep);
}

} // namespace platform
