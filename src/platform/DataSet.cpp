/*
 * Keeps a table in memory as typed cell columns and serves a filtered, ordered view of it with one
 * current row and at most one row being edited. A view row leads through m_view to a stored row,
 * and that through m_slot to a slot in the cell columns, so sorting and inserting move numbers,
 * not cells. m_view must stay ascending because rows are found in it by binary search. Edits
 * gather in m_buffer until post() stores them, and moving to another row posts them first. Key
 * indexes are built on demand and must be dropped whenever stored rows change.
 */
#include "platform/DataSet.h"

#include "platform/DateTime.h"
#include "platform/ResultTable.h"
#include "platform/TextCollator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Never returns, so callers can use it as a guard without a return after it.
[[noreturn]] void refuse(const char* what)
{
    throw DataSetError(what);
}

// One sort column's cells turned once into whole numbers that order as the cells do (equal
// cells equal numbers), nulls flagged apart: the sort itself then only moves numbers.
struct OrderKeys {
    std::vector<quint64> value; // by stored row
    std::vector<quint8> null;
};

// A text's collation key in a shared buffer.
struct TextKey {
    quint32 at = 0;
    quint32 length = 0;
};

// Bytes decide first, then length: a key that is the beginning of the other comes first, so 41 42
// precedes 41 42 43. Two keys give 0 only when they are identical.
int compareKeys(const std::string& keys, const TextKey& x, const TextKey& y)
{
    const int r = std::memcmp(keys.data() + x.at, keys.data() + y.at, std::min(x.length, y.length));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return x.length < y.length ? -1 : (y.length < x.length ? 1 : 0);
}

// Texts: the collation key is the costly part, so one per distinct text, the texts read in the
// order of their slots (the order they were read into memory, so a long list's strings are read
// one after another instead of all over the heap). The distinct keys are sorted once and each
// row gets its text's rank.
void textOrder(const CellColumn& cells, const std::vector<int>& order, OrderKeys& out)
{
    // The reverse of `order`, from slot to stored row. Slots that no stored row uses any more,
    // left behind by deleted rows, keep -1 and are passed over.
    std::vector<int> rowOfSlot(cells.size(), -1);
    for (size_t row = 0; row < order.size(); ++row)
        rowOfSlot[size_t(order[row])] = int(row);
    // Keys are remembered by offset and not by pointer, since the buffer may move in memory as it
    // grows.
    std::string keys;
    std::vector<TextKey> distinct;
    QHash<QStringView, quint32> known;
    for (size_t slot = 0; slot < cells.size(); ++slot) {
        const int row = rowOfSlot[slot];
        if (row < 0 || cells.isNull(slot))
            continue;
        const QStringView text = cells.text(slot);
        auto it = known.find(text);
        if (it == known.end()) {
            const size_t at = keys.size();
            const size_t length = TextCollator::instance().appendKey(text, keys);
            distinct.push_back({ quint32(at), quint32(length) });
            it = known.insert(text, quint32(distinct.size() - 1));
        }
        // For now the value is the text's number in `distinct`; the last loop replaces it by the
        // rank, once all the ranks are known.
        out.value[size_t(row)] = *it;
        out.null[size_t(row)] = 0;
    }
    std::vector<quint32> byKey(distinct.size());
    std::iota(byKey.begin(), byKey.end(), 0u);
    std::sort(byKey.begin(), byKey.end(),
        [&](quint32 a, quint32 b) { return compareKeys(keys, distinct[a], distinct[b]) < 0; });
    // Texts the collation holds equal (case) share a rank.
    std::vector<quint64> rank(distinct.size());
    // With the texts b, a, A numbered 0, 1, 2, byKey puts 1 and 2 ahead of 0. The first two
    // compare equal and get rank 0, then b gets rank 1, so the rows of a and A stay in their
    // earlier order.
    quint64 next = 0;
    for (size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && compareKeys(keys, distinct[byKey[i - 1]], distinct[byKey[i]]) != 0)
            ++next;
        rank[byKey[i]] = next;
    }
    for (size_t row = 0; row < order.size(); ++row) {
        if (!out.null[row])
            out.value[row] = rank[size_t(out.value[row])];
    }
}

// `order` gives the slot of each stored row, and the result is indexed by stored row. Every row
// starts as null with value 0 and loses the flag only when a cell is found, so null rows are equal
// among themselves and a stable sort leaves their order alone.
OrderKeys orderKeys(const Column& column, const CellColumn& cells, const std::vector<int>& order)
{
    OrderKeys out;
    out.value.assign(order.size(), 0);
    out.null.assign(order.size(), 1);
    if (cells.holdsText()) {
        textOrder(cells, order, out);
        return out;
    }
    // Flipping the sign bit makes signed order agree with unsigned order: -1 becomes 7FFF FFFF
    // FFFF FFFF and 0 becomes 8000 0000 0000 0000, one higher.
    constexpr quint64 signBit = quint64(1) << 63;
    std::vector<int> others; // rows of a kind without a number of its own
    for (size_t row = 0; row < order.size(); ++row) {
        const auto slot = size_t(order[row]);
        if (cells.isNull(slot))
            continue;
        out.null[row] = 0;
        if (cells.holdsWhole()) {
            out.value[row] = quint64(cells.whole(slot)) ^ signBit;
        } else if (cells.holdsReal()) {
            // Negative numbers with all bits flipped, the rest with the sign bit set; 0 and -0 alike.
            const double d = cells.real(slot) == 0 ? 0.0 : cells.real(slot);
            const auto bits = std::bit_cast<quint64>(d);
            // The larger a negative number's magnitude, the larger its bits, so flipping them all
            // reverses that order. For example -1.0 (BFF0...) becomes 400F..., 0 becomes 8000...
            // and 1.0 (3FF0...) becomes BFF0..., which ascend as the numbers do.
            out.value[row] = bits & signBit ? ~bits : bits | signBit;
        } else {
            others.push_back(int(row));
        }
    }
    // Kinds that are neither text, whole nor real are sorted by compareStored and then numbered,
    // equal neighbours alike, so that sortByKeys needs no case of its own for them.
    if (!others.empty()) {
        const auto cell = [&](int row) { return cells.get(size_t(order[size_t(row)])); };
        std::stable_sort(others.begin(), others.end(),
            [&](int a, int b) { return compareStored(column, cell(a), cell(b)) < 0; });
        quint64 next = 0;
        for (size_t i = 0; i < others.size(); ++i) {
            if (i > 0 && compareStored(column, cell(others[i - 1]), cell(others[i])) != 0)
                ++next;
            out.value[size_t(others[i])] = next;
        }
    }
    return out;
}

// Stable: orders `rows` by one byte of their keys.
template <class Key> void radixPass(std::vector<int>& rows, std::vector<int>& scratch, Key byteOf)
{
    // Counts are kept one place up, so that the running sum leaves in start[b] the first position
    // for byte b. For the bytes 2, 0, 2 the sums give position 0 to byte 0 and position 1 to byte
    // 2, whose two rows land in 1 and 2 in their old order.
    std::array<size_t, 257> start {};
    for (const int r : rows)
        ++start[size_t(byteOf(r)) + 1];
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    for (const int r : rows)
        scratch[start[byteOf(r)]++] = r;
    // `scratch` must be as long as `rows`: the two change places after each pass, and the next
    // pass overwrites the old order.
    rows.swap(scratch);
}

// Stable: orders `rows` by the keys, last byte first (least significant digit radix sort), so
// the time grows with the rows, not with n log n; bytes every row shares are skipped.
void sortByKeys(std::vector<int>& rows, const OrderKeys& keys, bool descending)
{
    if (rows.empty())
        return;
    std::vector<int> scratch(rows.size());
    // A descending order inverts the key bits instead of reversing the result, so rows with equal
    // keys still keep their earlier order. A sort by several columns depends on this.
    const quint64 flip = descending ? ~quint64(0) : 0;
    quint64 differ = 0;
    bool someNull = false;
    bool someValue = false;
    const quint64 first = keys.value[size_t(rows[0])];
    for (const int r : rows) {
        // Collects the bits in which some key differs from the first. Keys running from 0 to 200
        // differ in the lowest byte alone, so one pass is made instead of eight.
        differ |= keys.value[size_t(r)] ^ first;
        someNull = someNull || keys.null[size_t(r)];
        someValue = someValue || !keys.null[size_t(r)];
    }
    for (int shift = 0; shift < 64; shift += 8) {
        if ((differ >> shift) & 0xFF)
            radixPass(rows, scratch,
                [&](int r) { return quint8(((keys.value[size_t(r)] ^ flip) >> shift) & 0xFF); });
    }
    // Nulls first, or last in a descending order; the flag is the most significant digit.
    if (someNull && someValue)
        radixPass(rows, scratch, [&](int r) { return quint8(!keys.null[size_t(r)]) ^ quint8(descending); });
}

} // namespace

// Reads the row's own stored cell, without following a lookup. The row is named by its stored
// number, so a filter can judge a row that is not in the view. An unknown column gives null.
QVariant DataSet::RowRef::value(const QString& column) const
{
    const int c = table->columnIndex(column);
    return c < 0 ? QVariant() : fromStored(table->column(c), table->cell(stored, c));
}

QVariant DataSet::RowRef::value(int column) const
{
    return column < 0 || column >= table->columnCount()
        ? QVariant()
        : fromStored(table->column(column), table->cell(stored, column));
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

// All names are checked before anything changes, so a refused list leaves the old columns and rows
// in place. Names are compared in lower case: "Id" and "ID" count as twice. On success all rows
// and any open edit are dropped.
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
        m_slots = 0;
        m_slot.clear();
        m_view.clear();
        m_cur = -1;
        m_eof = m_bof = true;
        m_columns = std::move(columns);
        m_byName = std::move(byName);
        // Must follow the assignment of m_columns, from which emptyColumns() takes the types.
        m_data = emptyColumns();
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

// The throwing counterpart of columnIndex(), for callers that would otherwise use -1 as an index.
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

// Moves to a view row without posting or checking the range; callers do both. With -1, meaning no
// row, both end flags are raised, otherwise both are lowered, so a caller that wants one raised
// sets it afterwards. Listeners are told even when the row stays the same.
void DataSet::setCurrent(int viewRow)
{
    m_cur = viewRow;
    m_bof = m_eof = viewRow < 0;
    emit afterScroll();
}

void DataSet::setRecNo(int recNo)
{
    // Record numbers count from 1 and view rows from 0. A number out of range is ignored before
    // the post, so an open edit stays open.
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
    // In an empty view this gives -1, the same "no row" that first() sets.
    setCurrent(recordCount() - 1);
    m_eof = true;
}

void DataSet::next()
{
    if (m_state != State::Browse)
        post();
    // On the last row the position stays and only m_eof is raised, without afterScroll. With 3
    // records, next() from view row 2 ends a loop that runs until the end flag, after the last row
    // has been visited.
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

// Reads what is stored, never the edit buffer. A row or column out of range gives null, which the
// overloads by name rely on when columnIndex() returns -1.
QVariant DataSet::value(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= columnCount())
        return {};
    const Column& col = m_columns[size_t(column)];
    const int stored = m_view[size_t(row)];
    if (!col.lookup)
        return fromStored(col, cell(stored, column));
    const Lookup& lk = *col.lookup;
    const int key = columnIndex(lk.keyColumn);
    // The pointer to the other table turns null when that table is destroyed; the looked up values
    // then read as null.
    if (!lk.table || key < 0)
        return {};
    // When several rows of the other table hold the key, the first in its stored order supplies
    // the value.
    const int found = lk.table->findStored(lk.table->columnIndex(lk.tableKey), cell(stored, key));
    const int result = lk.table->columnIndex(lk.resultColumn);
    return found >= 0 && result >= 0 ? fromStored(lk.table->column(result), lk.table->cell(found, result))
                                     : QVariant();
}

QVariant DataSet::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

// While a row is being edited, plain columns are read from the buffer, so callers see values they
// have set but not yet posted.
QVariant DataSet::value(const QString& column) const
{
    const int c = columnIndex(column);
    if (m_state == State::Browse || c < 0 || m_columns[size_t(c)].lookup)
        return value(m_cur, c);
    return fromStored(m_columns[size_t(c)], m_buffer[size_t(c)]);
}

QString DataSet::displayText(int row, int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    const Column& col = m_columns[size_t(column)];
    // A looked up value is shown as plain text; the display format of this column is not applied
    // to it.
    if (col.lookup)
        return value(row, column).toString();
    if (row < 0 || row >= recordCount())
        return {};
    return platform::displayText(col, cell(m_view[size_t(row)], column));
}

void DataSet::disableControls()
{
    ++m_disabled;
}

void DataSet::enableControls()
{
    // Calls nest: after two disables the first enable only lowers the count from 2 to 1. One
    // enable too many is ignored and does not take the count below zero. However many changes were
    // held back, listeners get a single reset, and none if nothing changed.
    if (m_disabled == 0 || --m_disabled > 0 || !m_dirty)
        return;
    m_dirty = false;
    emit aboutToReset();
    emit reset();
}

// To be called after any change of stored rows or their order: the indexes hold stored row
// numbers, and an old one would lead to the wrong row or miss a new key.
void DataSet::touched()
{
    m_index.clear();
}

void DataSet::append()
{
    if (m_state != State::Browse)
        post();
    m_buffer.assign(m_columns.size(), QVariant());
    // -1 tells post() to store the row at the end. Until then the row exists only in the buffer,
    // and the view and the current row stay as they are.
    m_insertAt = -1;
    m_state = State::Insert;
}

void DataSet::insert()
{
    if (m_state != State::Browse)
        post();
    m_buffer.assign(m_columns.size(), QVariant());
    // The new row will take the stored place of the current one, which moves down by one.
    m_insertAt = currentStored();
    m_state = State::Insert;
}

// Does nothing if a row is already being edited or inserted, so values already set are not lost.
// With no current row it starts an insert instead.
void DataSet::edit()
{
    if (m_state != State::Browse)
        return;
    if (m_cur < 0) {
        insert();
        return;
    }
    const int stored = currentStored();
    m_buffer.resize(m_columns.size());
    // The buffer holds stored forms, not the values callers read, so an untouched cell goes back
    // exactly as it was.
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_buffer[c] = cell(stored, int(c));
    m_state = State::Edit;
}

void DataSet::setValue(const QString& column, const QVariant& value)
{
    setValue(existingColumn(column), value);
}

void DataSet::setValue(int column, const QVariant& value)
{
    if (m_state == State::Browse)
        refuse("the table is not being edited");
    const Column& col = m_columns.at(size_t(column));
    if (col.lookup)
        throw DataSetError(u"column \"%1\" is looked up"_s.arg(col.name).toStdString());
    // The value is converted before it is assigned, so one that does not fit throws and leaves the
    // buffer's earlier value in place.
    m_buffer[size_t(column)] = toStored(col, value);
}

void DataSet::post()
{
    if (m_state == State::Browse)
        refuse("the table is not being edited");
    // The buffer is emptied and the state set back before anything is stored. Listeners woken by
    // the signals that follow then read the stored row through value(), and can move to another
    // row without posting a second time.
    Row row = std::move(m_buffer);
    m_buffer.clear();
    const State was = m_state;
    m_state = State::Browse;
    if (was == State::Insert) {
        insertStored(m_insertAt < 0 ? storedCount() : m_insertAt, std::move(row));
        return;
    }
    const int stored = currentStored();
    for (size_t c = 0; c < m_columns.size(); ++c)
        setCell(stored, int(c), row[c]);
    touched();
    // Asked only after the cells are written, because the filter reads the stored row.
    if (admits(stored)) {
        if (m_disabled > 0)
            m_dirty = true;
        else
            emit rowChanged(m_cur);
        return;
    }
    // An edited row that the filter no longer admits leaves the view, as on the platform.
    removeCurrent(false);
}

// Takes the current row out of the view and, if `eraseStored`, out of the table as well. There
// must be a current row; deleteRow() checks this.
void DataSet::removeCurrent(bool eraseStored)
{
    const int at = m_cur;
    const int stored = m_view[size_t(at)];
    if (m_disabled == 0)
        emit rowsAboutToBeRemoved(at, at);
    m_view.erase(m_view.begin() + at);
    if (eraseStored) {
        // Erasing stored row 2 turns a view of 0, 3, 4 into 0, 2, 3, matching the shift that
        // m_slot makes below.
        for (int& v : m_view) {
            if (v > stored)
                --v;
        }
        // The slot itself is not reused, so its cells are emptied. This has to come before the
        // erase from m_slot, after which the same stored number names the next row.
        for (int c = 0; c < columnCount(); ++c)
            setCell(stored, c, QVariant());
        m_slot.erase(m_slot.begin() + stored);
        touched();
    }
    if (m_disabled == 0)
        emit rowsRemoved();
    else
        m_dirty = true;
    // The row that followed moves up into the current place. Removing view row 4 of 5 gives min(4,
    // 3), the new last row, and removing the only row gives -1.
    setCurrent(std::min(at, recordCount() - 1));
}

// Writes one cell straight into the table, without edit() and post(). The filter is not asked
// again, so the row stays in the view until the view is next rebuilt.
void DataSet::putValue(int row, int column, const QVariant& value)
{
    if (row < 0 || row >= recordCount())
        refuse("no such row");
    const Column& col = m_columns.at(size_t(column));
    if (col.lookup)
        throw DataSetError(u"column \"%1\" is looked up"_s.arg(col.name).toStdString());
    setCell(m_view[size_t(row)], column, toStored(col, value));
    // Only this column's keys changed and no row moved, so the other indexes remain valid.
    m_index.remove(column);
    if (m_disabled > 0)
        m_dirty = true;
    else
        emit rowChanged(row);
}

void DataSet::cancel()
{
    m_buffer.clear();
    m_state = State::Browse;
}

// `storedAt` may equal the stored row count, which puts the row at the end. The cells always go
// into a new last slot; the place in the table is made by m_slot alone.
void DataSet::insertStored(int storedAt, Row row)
{
    // Stored first, so the filter reads the row where it stays; the view is shifted to match
    // before anyone is told.
    const int slot = addSlots(1);
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_data[c].set(size_t(slot), row[c]);
    m_slot.insert(m_slot.begin() + storedAt, slot);
    touched();
    // The view is ascending: only its tail moves, and an appended row moves nothing.
    for (auto v = std::lower_bound(m_view.begin(), m_view.end(), storedAt); v != m_view.end(); ++v)
        ++*v;
    // A row the filter refuses is stored but not shown. The view keeps its length, so m_cur still
    // names the same row.
    if (!admits(storedAt))
        return;
    // For a view of 1, 3, 4 and a row stored at 3, the shift above gives 1, 4, 5. The search then
    // finds place 1, and the view becomes 1, 3, 4, 5.
    const int viewAt = int(std::lower_bound(m_view.begin(), m_view.end(), storedAt) - m_view.begin());
    if (m_disabled == 0)
        emit rowsAboutToBeInserted(viewAt, viewAt);
    m_view.insert(m_view.begin() + viewAt, storedAt);
    Q_ASSERT(viewAt + 1 == int(m_view.size()) || m_view[size_t(viewAt) + 1] > storedAt);
    if (m_disabled == 0)
        emit rowsInserted();
    else
        m_dirty = true;
    setCurrent(viewAt);
}

// During an insert this only gives up the new row and deletes nothing. During an edit the changes
// are dropped and the current row is deleted.
void DataSet::deleteRow()
{
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (m_cur < 0)
        refuse("the table is empty");
    removeCurrent(true);
}

// The columns stay. With m_slots at 0 the next appendColumns() can take over whole columns instead
// of copying cells.
void DataSet::clear()
{
    cancel();
    resetViews([&] {
        m_data = emptyColumns();
        m_slots = 0;
        m_slot.clear();
        m_view.clear();
        touched();
    });
    setCurrent(-1);
}

void DataSet::appendRecord(std::initializer_list<std::pair<QString, QVariant>> values)
{
    append();
    try {
        for (const auto& [name, value] : values)
            setValue(name, value);
    } catch (...) {
        // Without this a half filled row would stay open, and the next move to another row would
        // post it.
        cancel();
        throw;
    }
    post();
}

// Names are separated by semicolons and may have spaces around them: "name; state" gives two
// columns. An unknown name or an empty list throws, so callers can use the first entry unchecked.
std::vector<int> DataSet::columnList(const QString& names) const
{
    std::vector<int> list;
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts))
        list.push_back(existingColumn(name.trimmed()));
    if (list.empty())
        throw DataSetError("no column given");
    return list;
}

bool DataSet::admits(int stored) const
{
    // The filter must be both set and switched on; otherwise every row passes.
    return !m_filtered || !m_filter || m_filter(RowRef { this, stored });
}

// Runs the filter over all stored rows; going upwards keeps m_view ascending. The current row
// stays on `keepStored` if it is admitted, else it becomes the first row, or -1 in an empty view.
// An open edit is dropped, so callers that want it kept post first.
void DataSet::rebuildView(int keepStored)
{
    cancel();
    int cur = -1;
    resetViews([&] {
        m_view.clear();
        for (int s = 0; s < storedCount(); ++s) {
            if (!admits(s))
                continue;
            if (s == keepStored)
                cur = int(m_view.size());
            m_view.push_back(s);
        }
    });
    setCurrent(cur < 0 && !isEmpty() ? 0 : cur);
}

void DataSet::setFilter(Filter filter)
{
    // While filtering is off the filter is only remembered; setFiltered(true) applies it later.
    m_filter = std::move(filter);
    if (m_filtered)
        rebuildView(currentStored());
}

// The column name is copied into the filter, which outlives this call.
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

// Returns the view row of the first match, or -1. Only rows in the view are found. The current row
// and an open edit are not touched.
int DataSet::findRow(const QString& columns, const QVariantList& values, int options) const
{
    const std::vector<int> cols = columnList(columns);
    if (values.size() != qsizetype(cols.size()))
        throw DataSetError("locate: one value per column is needed");
    std::vector<QVariant> wanted;
    for (size_t i = 0; i < cols.size(); ++i) {
        const Column& col = m_columns[size_t(cols[i])];
        try {
            // Converted once to the stored form, so that like is compared with like: an amount of
            // 12.5 is sought as 1250.
            wanted.push_back(col.lookup ? values[qsizetype(i)] : toStored(col, values[qsizetype(i)]));
        } catch (const DataSetError&) {
            return -1; // a value of another kind matches no row
        }
    }
    const Qt::CaseSensitivity cs = options & CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QStringList wantedText;
    for (const QVariant& w : wanted)
        wantedText << w.toString();
    const auto textMatches = [&](QStringView text, size_t i) {
        const QString& want = wantedText[qsizetype(i)];
        return options & PartialKey ? text.startsWith(want, cs) : text.compare(want, cs) == 0;
    };
    const auto matches = [&](int r) {
        bool match = true;
        for (size_t i = 0; i < cols.size() && match; ++i) {
            const Column& col = m_columns[size_t(cols[i])];
            const CellColumn& cells = m_data[size_t(cols[i])];
            if (!col.lookup && cells.holdsText() && wanted[i].isValid()) {
                // Read in place: a search over a long list makes no string per row.
                const auto slot = size_t(m_slot[size_t(m_view[size_t(r)])]);
                match = !cells.isNull(slot) && textMatches(cells.text(slot), i);
                continue;
            }
            const QVariant cell = col.lookup ? value(r, cols[i]) : stored(r, cols[i]);
            // Null matches null and nothing else.
            if (!cell.isValid() || !wanted[i].isValid())
                match = cell.isValid() == wanted[i].isValid();
            else if (col.lookup)
                match = textMatches(cell.toString(), i);
            else
                match = compareStored(col, cell, wanted[i]) == 0;
        }
        return match;
    };
    // Where the first value means plain equality, its key index gives the candidate rows.
    const Column& first = m_columns[size_t(cols[0])];
    // The index finds texts only when they are exactly equal, so a search that ignores case or
    // seeks a beginning has to read the rows.
    const bool exactText
        = first.type == ColumnType::Text && !(options & PartialKey) && cs == Qt::CaseSensitive;
    const bool indexed = !first.lookup && wanted[0].isValid() && first.type != ColumnType::Blob
        && (first.type != ColumnType::Text || exactText);
    if (indexed) {
        const KeyIndex& index = keyIndex(cols[0]);
        // The chain holds stored rows, hidden ones too. With the chain 2, 5, 9 and a view of 0, 5,
        // 9, row 2 is not in the view and is skipped, and row 5 is returned as view row 1.
        // matches() still has to test the remaining columns.
        for (int s = index.first.value(keyText(wanted[0]), -1); s >= 0; s = index.next[size_t(s)]) {
            const auto at = std::lower_bound(m_view.begin(), m_view.end(), s);
            if (at != m_view.end() && *at == s && matches(int(at - m_view.begin())))
                return int(at - m_view.begin());
        }
        // No scan is needed: the index covers every stored cell of this column that is not null.
        return -1;
    }
    for (int r = 0; r < recordCount(); ++r) {
        if (matches(r))
            return r;
    }
    return -1;
}

bool DataSet::locate(const QString& columns, const QVariantList& values, int options)
{
    // Posted before the search, so that the edited values can be found and the view no longer
    // changes under the result.
    if (m_state != State::Browse)
        post();
    const int r = findRow(columns, values, options);
    if (r >= 0)
        setCurrent(r);
    return r >= 0;
}

// Searches the view, so a filter hides rows from it, unlike the looked up columns, which go
// through findStored(). The current row does not move.
QVariant DataSet::lookup(
    const QString& columns, const QVariantList& values, const QString& resultColumn) const
{
    const int r = findRow(columns, values);
    return r < 0 ? QVariant() : value(r, resultColumn);
}

// Built at the first search on a column and kept until the rows change. The reference must not be
// held across anything that adds to or removes from m_index.
const DataSet::KeyIndex& DataSet::keyIndex(int column) const
{
    auto it = m_index.find(column);
    if (it != m_index.end())
        return *it;
    KeyIndex index;
    index.first.reserve(storedCount());
    index.next.assign(size_t(storedCount()), -1);
    // Backwards, so that each key's chain runs in the stored order.
    for (int s = storedCount(); s-- > 0;) {
        const QVariant v = cell(s, column);
        // Nulls are left out, so a search for null cannot use the index.
        if (!v.isValid())
            continue;
        const QString key = keyText(v);
        const auto head = index.first.find(key);
        if (head == index.first.end()) {
            index.first.insert(key, s);
        } else {
            // With the keys A, B, A in rows 0, 1, 2, row 2 is entered first as the head of A. Row
            // 0 then points to it and becomes the head, giving the chain 0, 2, -1.
            index.next[size_t(s)] = *head;
            *head = s;
        }
    }
    return *m_index.insert(column, std::move(index));
}

// Searches all stored rows, whatever the filter, and returns a stored row, not a view row. The
// first one with the key wins; a null key finds nothing.
int DataSet::findStored(int column, const QVariant& key) const
{
    if (column < 0 || column >= columnCount() || !key.isValid())
        return -1;
    return keyIndex(column).first.value(keyText(key), -1);
}

// For each column here, the index of its namesake in the source, or -1. Looked up columns always
// get -1, as their values are computed and not stored.
std::vector<int> DataSet::sourcesIn(const std::function<int(const QString&)>& indexOf) const
{
    std::vector<int> sources(m_columns.size(), -1);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (!m_columns[c].lookup)
            sources[c] = indexOf(m_columns[c].name);
    }
    return sources;
}

// A table without columns takes them from the result; otherwise columns are matched by name and
// those the result lacks stay null. Everything is converted into separate columns first, so an
// exception on the way leaves the existing rows as they were.
void DataSet::appendFrom(const ResultTable& table)
{
    if (m_columns.empty())
        setColumnsFrom(table);
    const std::vector<int> sources
        = sourcesIn([&table](const QString& name) { return table.columnIndex(name); });
    const size_t rows = table.rows.size();
    const std::vector<ColumnCells>* const cells = table.rows.columnCells();
    if (!cells) {
        // Checked before any value is read, since the loops below index each row by the column
        // numbers of the table.
        for (const auto& values : table.rows) {
            if (values.size() != table.columns.size())
                throw DataSetError("a row of the server's table has another column count");
        }
    }
    // Each new column is one allocation per kind; the server's rows are read once each, in order.
    std::vector<CellColumn> columns = emptyColumns();
    for (auto& column : columns)
        column.reserve(rows);
    if (cells) {
        // Rows that came column by column are taken column by column, without their QVariants.
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (sources[c] >= 0)
                columns[c].appendCells(m_columns[c], (*cells)[size_t(sources[c])]);
            else
                columns[c].resize(rows);
        }
    } else {
        static const QVariant null;
        for (const std::vector<QVariant>& values : table.rows) {
            for (size_t c = 0; c < m_columns.size(); ++c)
                columns[c].appendValue(m_columns[c], sources[c] >= 0 ? values[size_t(sources[c])] : null);
        }
    }
    appendColumns(std::move(columns), int(rows));
}

// Takes the rows the other table shows, in its view order, with looked up values resolved. Each
// value is stored by the type of the column here, so the two tables may differ in types.
std::vector<CellColumn> DataSet::columnsFrom(const DataSet& other) const
{
    const std::vector<int> sources
        = sourcesIn([&other](const QString& name) { return other.columnIndex(name); });
    const int rows = other.recordCount();
    std::vector<CellColumn> columns = emptyColumns();
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (sources[c] < 0) {
            // A column without a source still gets its rows, because appendColumns() expects all
            // columns to be equally long.
            columns[c].resize(size_t(rows));
            continue;
        }
        columns[c].reserve(size_t(rows));
        for (int r = 0; r < rows; ++r)
            columns[c].appendValue(m_columns[c], other.value(r, sources[c]));
    }
    return columns;
}

void DataSet::appendFrom(const DataSet& other)
{
    appendColumns(columnsFrom(other), other.recordCount());
}

void DataSet::replaceFrom(const DataSet& other)
{
    // Copied before the old rows are cleared, so a value that cannot be converted throws while
    // they are still there.
    std::vector<CellColumn> columns = columnsFrom(other);
    clear();
    appendColumns(std::move(columns), other.recordCount());
}

std::vector<CellColumn> DataSet::emptyColumns() const
{
    std::vector<CellColumn> columns;
    columns.reserve(m_columns.size());
    for (const Column& c : m_columns)
        columns.emplace_back(c.type);
    return columns;
}

// Takes over columns already in stored form, one for each of m_columns and each `rows` long.
void DataSet::appendColumns(std::vector<CellColumn> columns, int rows)
{
    Q_ASSERT(columns.size() == m_columns.size());
    Q_ASSERT(std::all_of(
        columns.begin(), columns.end(), [&](const CellColumn& c) { return c.size() == size_t(rows); }));
    // An open insert must be stored first, because it changes the row and slot counts read below.
    if (m_state != State::Browse)
        post();
    const int firstStored = storedCount();
    // This can exceed the stored row count, as deleted rows leave their slots behind. With 10
    // slots and 8 rows, 3 new rows become stored rows 8 to 10 in slots 10 to 12.
    const int firstSlot = m_slots;
    if (firstSlot == 0) {
        m_data = std::move(columns);
        m_slots = rows;
    } else {
        m_slots += rows;
        for (size_t c = 0; c < m_columns.size(); ++c)
            m_data[c].append(std::move(columns[c]));
    }
    m_slot.resize(size_t(firstStored + rows));
    std::iota(m_slot.begin() + firstStored, m_slot.end(), firstSlot);
    touched();
    // The new rows are stored but not yet shown: the filter reads them in place.
    std::vector<int> shown;
    for (int s = firstStored; s < storedCount(); ++s) {
        if (admits(s))
            shown.push_back(s);
    }
    const int first = recordCount();
    const int last = first + int(shown.size()) - 1;
    // When the filter admits none of the new rows, `last` would lie before `first`, so nothing is
    // announced.
    const bool tell = m_disabled == 0 && !shown.empty();
    if (tell)
        emit rowsAboutToBeInserted(first, last);
    Q_ASSERT(shown.empty() || m_view.empty() || m_view.back() < shown.front());
    // New stored numbers are higher than all earlier ones, so adding them at the end keeps the
    // view ascending.
    m_view.insert(m_view.end(), shown.begin(), shown.end());
    if (tell)
        emit rowsInserted();
    else if (!shown.empty())
        m_dirty = true;
    // Only a table that had no current row moves to its first row; otherwise the current row stays
    // where it was.
    if (m_cur < 0 && !isEmpty())
        setCurrent(0);
}

// Lengthens all columns together and returns the first new slot. The caller still has to enter the
// slots in m_slot, without which no stored row leads to them.
int DataSet::addSlots(int rows)
{
    const int first = m_slots;
    m_slots += rows;
    for (auto& cells : m_data)
        cells.resize(size_t(m_slots));
    return first;
}

// Reorders the stored rows themselves, hidden ones included, so the order holds when the filter
// changes. The column names are resolved before the post, so an unknown one throws with the edit
// still open. One direction applies to all the columns.
void DataSet::sort(const QString& columns, Qt::SortOrder order)
{
    const std::vector<int> list = columnList(columns);
    if (m_state != State::Browse)
        post();
    // perm[i] is the old stored row that comes to place i. The keys are indexed by old stored row,
    // so m_slot must not change until all the passes are done.
    std::vector<int> perm(static_cast<size_t>(storedCount()));
    std::iota(perm.begin(), perm.end(), 0);
    // The last column first: each stable pass keeps the order of the columns after it.
    for (auto c = list.rbegin(); c != list.rend(); ++c)
        sortByKeys(
            perm, orderKeys(m_columns[size_t(*c)], m_data[size_t(*c)], m_slot), order == Qt::DescendingOrder);
    const int keep = currentStored();
    const auto kept = std::find(perm.begin(), perm.end(), keep);
    // If the rows b, a, c sort to perm 1, 0, 2, a current row on b (old 0) is found at place 1,
    // and its new stored number is 1. Without a current row the search fails and gives -1.
    const int newKeep = kept == perm.end() ? -1 : int(kept - perm.begin());
    std::vector<int> sorted(perm.size());
    for (size_t i = 0; i < perm.size(); ++i)
        sorted[i] = m_slot[size_t(perm[i])];
    m_slot = std::move(sorted);
    touched();
    // The view still holds the old stored numbers, which now name other rows, so it is built anew.
    rebuildView(newKeep);
}

} // namespace platform
