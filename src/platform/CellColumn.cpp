#include "platform/CellColumn.h"

#include "platform/DateTime.h"

#include <algorithm>
#include <cmath>

namespace platform {

CellColumn::CellColumn(ColumnType type)
    : m_type(type)
{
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
        m_text.reserve(cells);
        break;
    case Kind::Other:
        m_other.reserve(cells);
    }
}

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
        m_text.resize(cells);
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
        return m_text[slot].isNull();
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
        if (m_type == ColumnType::DateTime)
            return QVariant::fromValue(DateTime::fromMsecs(m_whole[slot]));
        if (m_type == ColumnType::Boolean)
            return QVariant(m_whole[slot] != 0);
        return QVariant(qlonglong(m_whole[slot]));
    case Kind::Real:
        return m_null[slot] ? QVariant() : QVariant(m_real[slot]);
    case Kind::Text:
        return m_text[slot].isNull() ? QVariant() : QVariant(m_text[slot]);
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
        m_text[slot] = null ? QString() : stored.toString();
        return;
    case Kind::Other:
        m_other[slot] = stored;
    }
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
    switch (m_kind) {
    case Kind::Whole:
        if (t == QMetaType::LongLong && m_type != ColumnType::Money && m_type != ColumnType::DateTime
            && m_type != ColumnType::Boolean) {
            m_whole.push_back(*static_cast<const qlonglong*>(value.constData()));
            m_null.push_back(0);
            ++m_size;
            return;
        }
        if (m_type == ColumnType::DateTime && value.metaType() == QMetaType::fromType<DateTime>()) {
            m_whole.push_back(static_cast<const DateTime*>(value.constData())->msecs());
            m_null.push_back(0);
            ++m_size;
            return;
        }
        break;
    case Kind::Real:
        if (t == QMetaType::Double && std::isfinite(*static_cast<const double*>(value.constData()))) {
            m_real.push_back(*static_cast<const double*>(value.constData()));
            m_null.push_back(0);
            ++m_size;
            return;
        }
        break;
    case Kind::Text:
        if (t == QMetaType::QString && !static_cast<const QString*>(value.constData())->isNull()) {
            m_text.push_back(*static_cast<const QString*>(value.constData()));
            ++m_size;
            return;
        }
        break;
    case Kind::Other:
        break;
    }
    const QVariant stored = toStored(column, value);
    resize(m_size + 1);
    set(m_size - 1, stored);
}

void CellColumn::append(CellColumn&& other)
{
    const auto move = [](auto& to, auto& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        from.clear();
    };
    move(m_whole, other.m_whole);
    move(m_real, other.m_real);
    move(m_null, other.m_null);
    move(m_text, other.m_text);
    move(m_other, other.m_other);
    m_size += other.m_size;
    other.m_size = 0;
}

void CellColumn::releaseRows(std::vector<CellColumn>& columns)
{
    std::vector<std::vector<QString>*> texts;
    size_t rows = 0;
    for (CellColumn& c : columns) {
        if (c.m_kind == Kind::Text) {
            texts.push_back(&c.m_text);
            rows = std::max(rows, c.m_text.size());
        }
    }
    if (texts.size() > 1) {
        for (size_t r = 0; r < rows; ++r) {
            for (std::vector<QString>* t : texts) {
                if (r < t->size())
                    (*t)[r] = QString();
            }
        }
    }
    for (CellColumn& c : columns)
        c = CellColumn(c.m_type);
}

} // namespace platform
