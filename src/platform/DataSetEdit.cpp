/*
 * Edits one row at a time through m_buffer: append, insert or edit fills it, setValue changes it,
 * and post writes it to m_rows or cancel drops it. Rows enter through insertStored and leave
 * through removeCurrent, which keep the stored indexes in m_view in step with m_rows. Views are
 * told before and after each such change, or m_dirty is set while controls are disabled.
 */
#include "platform/DataSet.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

[[noreturn]] void refuse(const char* what)
{
    throw DataSetError(what);
}

} // namespace

void DataSet::append()
{
    if (m_state != State::Browse)
        post();
    m_buffer.assign(m_columns.size(), QVariant());
    m_insertAt = -1;
    m_state = State::Insert;
}

void DataSet::insert()
{
    if (m_state != State::Browse)
        post();
    m_buffer.assign(m_columns.size(), QVariant());
    // With no current row this is -1, so post puts the new row at the end.
    m_insertAt = currentStored();
    m_state = State::Insert;
}

void DataSet::edit()
{
    // A second call keeps the values already set in the buffer.
    if (m_state != State::Browse)
        return;
    if (m_cur < 0) {
        insert();
        return;
    }
    m_buffer = m_rows[size_t(currentStored())];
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
    // toStored runs before the assignment, so a value it refuses by throwing leaves the old one in
    // the buffer.
    m_buffer[size_t(column)] = toStored(col, value);
}

void DataSet::post()
{
    if (m_state == State::Browse)
        refuse("the table is not being edited");
    Row row = std::move(m_buffer);
    m_buffer.clear();
    const State was = m_state;
    // Back to Browse before any signal goes out, so listeners find the edit finished.
    m_state = State::Browse;
    if (was == State::Insert) {
        insertStored(m_insertAt < 0 ? int(m_rows.size()) : m_insertAt, std::move(row));
        return;
    }
    const int stored = currentStored();
    m_rows[size_t(stored)] = std::move(row);
    touched();
    if (admits(m_rows[size_t(stored)])) {
        if (m_disabled > 0)
            m_dirty = true;
        else
            emit rowChanged(m_cur);
        return;
    }
    // An edited row that the filter no longer admits leaves the view, as on the platform.
    removeCurrent(false);
}

void DataSet::removeCurrent(bool eraseStored)
{
    const int at = m_cur;
    const int stored = m_view[size_t(at)];
    if (m_disabled == 0)
        emit rowsAboutToBeRemoved(at, at);
    m_view.erase(m_view.begin() + at);
    // Stored indexes above the erased row move down by one: a view of 0, 2, 5 that loses stored
    // row 2 becomes 0, 4. When the filter merely hides the row, m_rows and the indexes stay.
    if (eraseStored) {
        for (int& v : m_view) {
            if (v > stored)
                --v;
        }
        m_rows.erase(m_rows.begin() + stored);
        touched();
    }
    if (m_disabled == 0)
        emit rowsRemoved();
    else
        m_dirty = true;
    // The row that followed becomes current, or the new last one; an emptied view gives -1.
    setCurrent(std::min(at, recordCount() - 1));
}

void DataSet::cancel()
{
    m_buffer.clear();
    m_state = State::Browse;
}

void DataSet::insertStored(int storedAt, Row row)
{
    const bool shown = admits(row);
    // m_view is ascending, so a binary search finds the place. Inserting at stored 2 into a view
    // of 0, 2, 3 gives place 1; the shift makes it 0, 3, 4 and the insertion 0, 2, 3, 4.
    const int viewAt = int(std::lower_bound(m_view.begin(), m_view.end(), storedAt) - m_view.begin());
    if (shown && m_disabled == 0)
        emit rowsAboutToBeInserted(viewAt, viewAt);
    for (int& v : m_view) {
        if (v >= storedAt)
            ++v;
    }
    m_rows.insert(m_rows.begin() + storedAt, std::move(row));
    touched();
    if (!shown)
        return;
    m_view.insert(m_view.begin() + viewAt, storedAt);
    if (m_disabled == 0)
        emit rowsInserted();
    else
        m_dirty = true;
    setCurrent(viewAt);
}

void DataSet::deleteRow()
{
    // The new row exists only in the buffer, so dropping that is enough and the current row is not
    // deleted.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (m_cur < 0)
        refuse("the table is empty");
    removeCurrent(true);
}

void DataSet::clear()
{
    cancel();
    resetViews([&] {
        m_rows.clear();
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
        // Without this a refused value would leave the table in Insert state, and the next append
        // would post the half-filled row.
        cancel();
        throw;
    }
    post();
}

} // namespace platform
