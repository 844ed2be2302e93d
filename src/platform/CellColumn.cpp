/*
 * Stores one column's cells in parallel vectors chosen by the column's kind and turns them into
 * QVariant on request. The append functions first try a direct path for values already of the
 * stored kind and otherwise convert through toStored. In use, the vectors of the active kind have
 * m_size elements each, and the others stay empty. Text characters are only ever added to the
 * shared buffer, so a slot's place and length decide what is current. Slots are not range-checked:
 * callers keep them below size().
 */
#include "platform/CellColumn.h"

#include "platform/DateTime.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace platform {

CellColumn::CellColumn(ColumnType type)
    : m_type(type)
{
    // Money is held as whole cents, dates as milliseconds and flags as 0 or 1, so five types share
    // one 64-bit vector.
    switch (type) {
    case ColumnType::Id:
    case ColumnType::Integer:
    case ColumnType::Money:
    case ColumnType::DateTime:
    case ColumnType::Boolean:
        m_kind = Kind::Whole;
        break;
    case ColumnType::Float:
        m_kind = Kind::Real;
        break;
    case ColumnType::Text:
        m_kind = Kind::Text;
        break;
    case ColumnType::Blob:
    default:
        m_kind = Kind::Other;
    }
}

// Makes room without adding cells. The characters of a text column are not reserved here, as their
// number is unknown; setText estimates it later.
void CellColumn::reserve(size_t cells)
{
    switch (m_kind) {
    case Kind::Whole:
        m_whole.reserve(cells);
        m_null.reserve(cells);
        break;
    case Kind::Real:
        m_real.reserve(cells);
        m_null.reserve(cells);
        break;
    case Kind::Text:
        m_textAt.reserve(cells);
        m_textLength.reserve(cells);
        break;
    case Kind::Other:
        m_other.reserve(cells);
    }
}

// Cells added by growing start as null: null flag 1, text length -1 or an invalid QVariant.
// Shrinking a text column leaves its characters in the buffer.
void CellColumn::resize(size_t cells)
{
    switch (m_kind) {
    case Kind::Whole:
        m_whole.resize(cells);
        m_null.resize(cells, 1);
        break;
    case Kind::Real:
        m_real.resize(cells);
        m_null.resize(cells, 1);
        break;
    case Kind::Text:
        m_textAt.resize(cells, 0);
        m_textLength.resize(cells, -1);
        break;
    case Kind::Other:
        m_other.resize(cells);
    }
    m_size = cells;
}

bool CellColumn::isNull(size_t slot) const
{
    switch (m_kind) {
    case Kind::Whole:
    case Kind::Real:
        return m_null[slot] != 0;
    case Kind::Text:
        return m_textLength[slot] < 0;
    case Kind::Other:
        break;
    }
    return !m_other[slot].isValid();
}

QVariant CellColumn::get(size_t slot) const
{
    switch (m_kind) {
    case Kind::Whole:
        if (m_null[slot])
            return {};
        // The same 64-bit number must go back to the type the column promises. Money stays in
        // cents here; fromStored makes the amount.
        if (m_type == ColumnType::DateTime)
            return QVariant::fromValue(DateTime::fromMsecs(m_whole[slot]));
        if (m_type == ColumnType::Boolean)
            return QVariant(m_whole[slot] != 0);
        return QVariant(qlonglong(m_whole[slot]));
    case Kind::Real:
        return m_null[slot] ? QVariant() : QVariant(m_real[slot]);
    case Kind::Text:
        if (m_textLength[slot] < 0)
            return {};
        // While the buffer is empty its data pointer may be null, and a view on it would become a
        // null QString.
        if (m_textLength[slot] == 0)
            return QVariant(QString(u""_s)); // empty, not null
        return QVariant(text(slot).toString());
    case Kind::Other:
        break;
    }
    return m_other[slot];
}

void CellColumn::set(size_t slot, const QVariant& stored)
{
    const bool null = !stored.isValid();
    switch (m_kind) {
    case Kind::Whole:
        m_null[slot] = null;
        // A null cell also gets the value 0, so no old number stays behind the flag.
        m_whole[slot] = null                 ? 0
            : m_type == ColumnType::DateTime ? stored.value<DateTime>().msecs()
            : m_type == ColumnType::Boolean  ? qint64(stored.toBool())
                                             : qint64(stored.toLongLong());
        return;
    case Kind::Real:
        m_null[slot] = null;
        m_real[slot] = null ? 0.0 : stored.toDouble();
        return;
    case Kind::Text:
        if (null)
            m_textLength[slot] = -1;
        else if (stored.typeId() == QMetaType::QString)
            setText(slot, *static_cast<const QString*>(stored.constData()));
        else
            setText(slot, stored.toString());
        return;
    case Kind::Other:
        m_other[slot] = stored;
    }
}

// Serves Id and Integer columns alone. Money must refuse, because a plain 5 means 500 cents and
// has to be scaled by toStored.
bool CellColumn::appendInteger(qint64 value)
{
    if (m_kind != Kind::Whole || m_type == ColumnType::Money || m_type == ColumnType::DateTime
        || m_type == ColumnType::Boolean)
        return false;
    appendWhole(value);
    return true;
}

bool CellColumn::appendAmount(double value)
{
    // For a Money column 12.34 is stored as 1234. An amount outside the range adds nothing and
    // returns false, which sends the caller on to toStored.
    if (m_type == ColumnType::Money) {
        const auto cents = moneyCents(value);
        if (cents)
            appendWhole(*cents);
        return cents.has_value();
    }
    if (m_kind != Kind::Real || !std::isfinite(value))
        return false;
    m_real.push_back(value);
    m_null.push_back(0);
    ++m_size;
    return true;
}

bool CellColumn::appendDateTime(qint64 msecs)
{
    if (m_type != ColumnType::DateTime)
        return false;
    appendWhole(msecs);
    return true;
}

bool CellColumn::appendText(QStringView text)
{
    if (m_kind != Kind::Text)
        return false;
    // The slot is added first, because setText writes into an existing slot.
    m_textAt.push_back(0);
    m_textLength.push_back(0);
    ++m_size;
    setText(m_size - 1, text);
    return true;
}

void CellColumn::appendWhole(qint64 value)
{
    m_whole.push_back(value);
    m_null.push_back(0);
    ++m_size;
}

void CellColumn::appendValue(const Column& column, const QVariant& value)
{
    // The values a server's table brings are mostly in the stored form already: taken as they
    // are, without a converted QVariant.
    if (!value.isValid()) {
        resize(m_size + 1);
        return;
    }
    const int t = value.typeId();
    const void* const data = value.constData();
    // Each attempt checks the column before it changes anything, so after a refusal the next one
    // and the conversion below start from an unchanged column.
    if ((t == QMetaType::LongLong && appendInteger(*static_cast<const qlonglong*>(data)))
        || (t == QMetaType::Double && appendAmount(*static_cast<const double*>(data)))
        || (value.metaType() == QMetaType::fromType<DateTime>()
            && appendDateTime(static_cast<const DateTime*>(data)->msecs()))
        || (t == QMetaType::QString && !static_cast<const QString*>(data)->isNull()
            && appendText(*static_cast<const QString*>(data))))
        return;
    // Converting comes before growing: if toStored throws, the column keeps its size and has no
    // stray null cell.
    const QVariant stored = toStored(column, value);
    resize(m_size + 1);
    set(m_size - 1, stored);
}

void CellColumn::appendCells(const Column& column, const ColumnCells& cells)
{
    using From = ColumnCells::Kind;
    const size_t n = cells.size();
    for (size_t r = 0; r < n; ++r) {
        if (cells.isNull(r)) {
            resize(m_size + 1);
            continue;
        }
        // The kind of the source picks one attempt per cell. A refused cell, such as a whole
        // number for a Money column, goes through appendValue and its conversion.
        const bool taken = cells.kind == From::Whole ? appendInteger(cells.whole[r])
            : cells.kind == From::Real               ? appendAmount(cells.real[r])
            : cells.kind == From::DateTime           ? appendDateTime(cells.whole[r])
            : cells.kind == From::Text               ? appendText(cells.text(r))
                                                     : false;
        if (!taken)
            appendValue(column, cells.value(r));
    }
}

// Both columns must be of the same kind, or the vectors would no longer match m_size. The other
// column is left empty and usable.
void CellColumn::append(CellColumn&& other)
{
    const auto move = [](auto& to, auto& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        from.clear();
    };
    move(m_whole, other.m_whole);
    move(m_real, other.m_real);
    move(m_null, other.m_null);
    // The base must be taken before the characters are joined. With 10 characters here, the other
    // column's text at place 3 moves to 13.
    const size_t base = m_chars.size();
    for (size_t& at : other.m_textAt)
        at += base;
    move(m_chars, other.m_chars);
    move(m_textAt, other.m_textAt);
    move(m_textLength, other.m_textLength);
    move(m_other, other.m_other);
    m_size += other.m_size;
    other.m_size = 0;
}

void CellColumn::setText(size_t slot, QStringView text)
{
    // After a few texts their mean length tells how much the reserved cells will need.
    constexpr size_t sample = 32;
    // As the 32nd text arrives, the buffer holds 31. With 640 characters and room for 1000 cells
    // this reserves 640 / 32 * 1000 * 5 / 4 = 25000, a quarter above the estimate, and avoids
    // repeated regrowth.
    if (m_textAt.size() == sample && m_textAt.capacity() > 2 * sample && m_chars.size() > 0)
        m_chars.reserve(m_chars.size() / sample * m_textAt.capacity() * 5 / 4);
    m_textAt[slot] = m_chars.size();
    m_textLength[slot] = qint32(text.size());
    // Adding may move the buffer, so the text must not be a view into this same column.
    m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
}

} // namespace platform
