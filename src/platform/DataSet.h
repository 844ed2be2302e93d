#pragma once

#include "platform/CellColumn.h"
#include "platform/DataColumn.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace platform {

class ResultTable;

// The in-memory table every list fills and every view shows. Rows are read by their place in
// what the table shows (0-based `row`: admitted by the filter, in the current order) or through
// the current row (`recNo`, 1-based, as the pager and the windows count).
class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };
    using Row = std::vector<QVariant>;
    // A filter sees one stored row; `value` reads a column of it by name.
    struct RowRef {
        const DataSet* table;
        int stored; // the row's place in the stored order
        QVariant value(const QString& column) const; // invalid when the column is missing
        QVariant value(int column) const; // by index, for filters run over many rows
        bool has(const QString& column) const;
    };
    using Filter = std::function<bool(const RowRef&)>;

    explicit DataSet(QObject* parent = nullptr);
    explicit DataSet(std::vector<Column> columns, QObject* parent = nullptr);
    ~DataSet() override;

    // Structure. Changing the columns drops the rows.
    void setColumns(std::vector<Column> columns);
    void setColumnsFrom(const ResultTable& table);
    const std::vector<Column>& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    int columnIndex(const QString& name) const; // case-insensitive; -1 when missing
    const Column& column(int column) const { return m_columns.at(size_t(column)); }
    const Column& column(const QString& name) const;
    void setColumnLabel(const QString& name, const QString& label);
    void setColumnVisible(const QString& name, bool visible);
    void setColumnFormat(const QString& name, const QString& displayFormat);

    // Rows and the current row.
    int recordCount() const { return int(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const { return m_cur + 1; } // 0 when empty
    void setRecNo(int recNo); // a number outside 1..recordCount is ignored
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const;
    QVariant value(const QString& column) const; // the current row, or the edited values
    QString displayText(int row, int column) const; // in the format settings in force
    // The stored form of a cell that is not looked up (money in hundredths); for bulk readers.
    QVariant stored(int row, int column) const { return cell(m_view[size_t(row)], column); }

    // Editing, as the component platform does it: edit or append/insert, set values, post.
    State state() const { return m_state; }
    void append(); // a new row after the last
    void insert(); // a new row before the current one
    void edit();
    void setValue(const QString& column, const QVariant& value);
    void setValue(int column, const QVariant& value);
    void post();
    void cancel();
    void deleteRow(); // the current row
    void clear(); // drops every row, filtered ones too
    void appendRecord(std::initializer_list<std::pair<QString, QVariant>> values);
    // Sets one cell of a shown row in place, without the edit buffer and without filtering the
    // row again; for bulk writers over thousands of rows (keys, dates rolled up).
    void putValue(int row, int column, const QVariant& value);

    // Copying by column name: unknown columns are dropped, missing ones stay empty. All or
    // nothing: a value that does not fit throws before a row is added.
    void appendFrom(const ResultTable& table);
    void appendFrom(const DataSet& other); // the rows the other one shows
    // The other's shown rows in place of every row, all or nothing: a value that does not fit
    // throws while the rows are as they were.
    void replaceFrom(const DataSet& other);

    // Finding. `columns` is "A;B"; `values` one per column.
    int findRow(const QString& columns, const QVariantList& values, int options = 0) const; // -1
    bool locate(const QString& columns, const QVariantList& values, int options = 0);
    QVariant lookup(const QString& columns, const QVariantList& values, const QString& resultColumn) const;
    // The stored row (its place in the stored order) whose column holds the key, over every
    // stored row; -1 when none. For lookup columns.
    int findStored(int column, const QVariant& key) const;

    // Order and filter. The sort orders the stored rows ("A;B", names case-insensitive, texts
    // in the Czech order case-insensitive, nulls first); rows added later go where they are put.
    void sort(const QString& columns, Qt::SortOrder order = Qt::AscendingOrder);
    void setFilter(Filter filter);
    void setActiveRowsFilter(const QString& stateColumn = u"STATE"_s);
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    // Views are not told of changes between these; enabling tells them once (nesting counts).
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

signals:
    void afterScroll();
    void columnsChanged();
    void aboutToReset();
    void reset();
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted();
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved();
    void rowChanged(int row);

private:
    // Per key column: the first stored row of each key text, and from each row the next one
    // with the same key (-1 at the end).
    struct KeyIndex {
        QHash<QString, int> first;
        std::vector<int> next;
    };

    std::vector<int> columnList(const QString& names) const;
    int existingColumn(const QString& name) const; // throws when missing
    bool admits(int stored) const;
    void rebuildView(int keepStored);
    void insertStored(int storedAt, Row row);
    QVariant cell(int stored, int column) const
    {
        return m_data[size_t(column)].get(size_t(m_slot[size_t(stored)]));
    }
    void setCell(int stored, int column, const QVariant& value)
    {
        m_data[size_t(column)].set(size_t(m_slot[size_t(stored)]), value);
    }
    int storedCount() const { return int(m_slot.size()); }
    int addSlots(int rows); // the first of `rows` new cells at the end of every column
    void removeCurrent(bool eraseStored);
    void setCurrent(int viewRow);
    int currentStored() const
    {
        Q_ASSERT(m_cur < int(m_view.size()));
        return m_cur < 0 ? -1 : m_view[size_t(m_cur)];
    }
    void touched();
    template <class F> void resetViews(F&& change);
    // Appends stored columns of equal length, one per column.
    void appendColumns(std::vector<CellColumn> columns, int rows);
    std::vector<CellColumn> emptyColumns() const;
    std::vector<CellColumn> columnsFrom(const DataSet& other) const;
    std::vector<int> sourcesIn(const std::function<int(const QString&)>& indexOf) const;
    const KeyIndex& keyIndex(int column) const;

    std::vector<Column> m_columns;
    QHash<QString, int> m_byName; // lower-case name to index
    // The cells column by column (m_data[column], by slot): a fill and a sort key run down one
    // column of unboxed values instead of one allocation per row. The stored order is a list of
    // slots, so a sort moves indexes, not cells; a deleted row's slot is emptied and left unused.
    std::vector<CellColumn> m_data;
    int m_slots = 0; // cells in every column
    std::vector<int> m_slot; // slot of each stored row; stored order = shown order
    std::vector<int> m_view; // stored indexes of the shown rows, ascending
    int m_cur = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Browse;
    Row m_buffer;
    int m_insertAt = -1; // stored place of an inserted row; -1 appends
    Filter m_filter;
    bool m_filtered = false;
    int m_disabled = 0;
    bool m_dirty = false;
    mutable QHash<int, KeyIndex> m_index;
};

template <class F> void DataSet::resetViews(F&& change)
{
    if (m_disabled > 0) {
        change();
        m_dirty = true;
        return;
    }
    emit aboutToReset();
    change();
    emit reset();
}

} // namespace platform
