#pragma once

#include "platform/DataColumn.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace platform {

// The cells of one dataset column in their stored form, unboxed by kind: numbers, dates and
// flags as plain 64-bit values, texts as QString (shared with the table they came from), only
// blobs as QVariant. A fill then writes one small value per cell instead of a QVariant through
// its type dispatch, and a sort key reads the value in place.
class CellColumn {
public:
    explicit CellColumn(ColumnType type = ColumnType::Text);

    size_t size() const { return m_size; }
    void reserve(size_t cells);
    void resize(size_t cells);

    // `stored` is already in the column's stored form (see toStored); invalid is null.
    QVariant get(size_t slot) const;
    void set(size_t slot, const QVariant& stored);
    // Converts a value of any kind to the stored form (toStored) and appends it.
    void appendValue(const Column& column, const QVariant& value);
    // Moves the other column's cells after these.
    void append(CellColumn&& other);
    // Empties the columns, releasing a row's texts together: they were read together, so they
    // lie together in memory, and a long table is released in one pass over it, not one per column.
    static void releaseRows(std::vector<CellColumn>& columns);

    bool isNull(size_t slot) const;
    // Typed reads of a non-null cell: whole numbers, cents, milliseconds and flags; reals; texts.
    bool holdsWhole() const { return m_kind == Kind::Whole; }
    bool holdsReal() const { return m_kind == Kind::Real; }
    bool holdsText() const { return m_kind == Kind::Text; }
    qint64 whole(size_t slot) const { return m_whole[slot]; }
    double real(size_t slot) const { return m_real[slot]; }
    const QString& text(size_t slot) const { return m_text[slot]; }

private:
    enum class Kind { Whole, Real, Text, Other };

    ColumnType m_type;
    Kind m_kind;
    size_t m_size = 0;
    std::vector<qint64> m_whole;
    std::vector<double> m_real;
    std::vector<quint8> m_null; // for whole and real cells
    std::vector<QString> m_text; // a null QString is a null cell
    std::vector<QVariant> m_other;
};

} // namespace platform
