#pragma once

#include "platform/DataColumn.h"
#include "platform/ResultTable.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <vector>

namespace platform {

// The cells of one dataset column in their stored form, unboxed by kind: numbers, dates and
// flags as plain 64-bit values, texts one after another in one UTF-16 buffer, only blobs as
// QVariant. A fill then writes small values and copies characters instead of making a QVariant
// (and sharing a string) per cell, and a table is freed as a few buffers, not cell by cell.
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
    // Appends a server column's cells as appendValue would, the plain ones without a QVariant.
    void appendCells(const Column& column, const ColumnCells& cells);
    // Moves the other column's cells after these.
    void append(CellColumn&& other);

    bool isNull(size_t slot) const;
    // Typed reads of a non-null cell: whole numbers, cents, milliseconds and flags; reals; texts
    // (valid until the column changes).
    bool holdsWhole() const { return m_kind == Kind::Whole; }
    bool holdsReal() const { return m_kind == Kind::Real; }
    bool holdsText() const { return m_kind == Kind::Text; }
    qint64 whole(size_t slot) const { return m_whole[slot]; }
    double real(size_t slot) const { return m_real[slot]; }
    QStringView text(size_t slot) const
    {
        return QStringView(m_chars.data() + m_textAt[slot], qsizetype(m_textLength[slot]));
    }

private:
    enum class Kind { Whole, Real, Text, Other };

    void setText(size_t slot, QStringView text);
    // Appends a value already of the column's stored kind; false when the column stores it
    // otherwise (then it takes the way through toStored).
    bool appendInteger(qint64 value);
    bool appendAmount(double value);
    bool appendDateTime(qint64 msecs);
    bool appendText(QStringView text);
    void appendWhole(qint64 value);

    ColumnType m_type;
    Kind m_kind;
    size_t m_size = 0;
    std::vector<qint64> m_whole;
    std::vector<double> m_real;
    std::vector<quint8> m_null; // for whole and real cells
    // A text cell is a place and a length in m_chars; length -1 is null. An edited text is
    // written anew at the end.
    std::vector<char16_t> m_chars;
    std::vector<size_t> m_textAt;
    std::vector<qint32> m_textLength;
    std::vector<QVariant> m_other;
};

} // namespace platform
