#pragma once

#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

namespace platform {

// Column type codes of the wire's table form.
enum class FieldType : int {
    AnsiString = 1,
    Date = 2,
    Blob = 3,
    Boolean = 4,
    Int16 = 5,
    Int32 = 6,
    Double = 7,
    BCD = 8,
    Time = 10,
    DateTime = 11,
    Int64 = 18,
    TimeStamp = 24,
    Currency = 25,
    WideString = 26,
    Single = 27,
    BinaryBlob = 33,
    JsonValue = 37,
};

// The families of column types, by how a cell holds the value.
constexpr bool isIntegerType(FieldType t)
{
    return t == FieldType::Int16 || t == FieldType::Int32 || t == FieldType::Int64;
}
constexpr bool isFloatingType(FieldType t)
{
    return t == FieldType::Double || t == FieldType::Single || t == FieldType::BCD
        || t == FieldType::Currency;
}
constexpr bool isDateType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime
        || t == FieldType::TimeStamp;
}
constexpr bool isBlobType(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::BinaryBlob;
}

enum class FieldSubType : int { None = 0, Money = 21, Memo = 22, Fixed = 31, WideMemo = 32 };

struct ResultColumn {
    QString name;
    FieldType type = FieldType::WideString;
    FieldSubType subType = FieldSubType::None;
    int size = 0;
    int scale = 0;
    int precision = 0;
    bool nullable = true;

    bool operator==(const ResultColumn&) const = default;
};

class ResultTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An allocator whose vectors leave the elements they grow by unset, for a buffer written right
// after it grows: a column's texts are widened straight into it.
template <class T> struct UnsetOnGrowth : std::allocator<T> {
    template <class U> struct rebind {
        using other = UnsetOnGrowth<U>;
    };
    UnsetOnGrowth() = default;
    template <class U> UnsetOnGrowth(const UnsetOnGrowth<U>&) noexcept { }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The cells of one column of a server's table as the quick reader leaves them, unboxed by the
// column's type: numbers, flags and dates as plain values, texts one after another in one UTF-16
// buffer, only blobs as QVariant. A page is then a few buffers a column, not a QVariant (and a
// string) a cell.
struct ColumnCells {
    enum class Kind { Whole, Real, Boolean, DateTime, Text, Other };

    // How a column of the type keeps its cells; a JSON value is kept as ResultTable holds it.
    static Kind kindFor(FieldType t);

    Kind kind = Kind::Other;
    std::vector<qint64> whole; // Whole: the number; Boolean: 0 or 1; DateTime: milliseconds
    std::vector<double> real;
    std::vector<quint8> null; // Whole, Real, Boolean, DateTime; empty while no cell is null
    std::vector<char16_t, UnsetOnGrowth<char16_t>> chars; // Text: the texts one after another
    std::vector<quint32> textAt;
    std::vector<qint32> textLength; // -1: null
    std::vector<QVariant> other; // Other: the cell as ResultTable holds it

    size_t size() const;
    bool isNull(size_t row) const;
    QStringView text(size_t row) const
    {
        return QStringView(chars.data() + textAt[row], qsizetype(textLength[row]));
    }
    // The cell as ResultTable holds it (see there).
    QVariant value(size_t row) const;
};

// The rows of a table: a vector of rows of cells, which may instead have come column by column
// (fromColumns); then the rows are made when first asked for, once, and the columns stay
// readable for whoever can take them as they are. Any change of the rows drops the columns.
class ResultRows {
public:
    using Row = std::vector<QVariant>;
    using Container = std::vector<Row>;
    using value_type = Row;
    using size_type = Container::size_type;
    using iterator = Container::iterator;
    using const_iterator = Container::const_iterator;

    ResultRows() = default;
    ResultRows(Container rows)
        : m_rows(std::move(rows))
    {
    }
    ResultRows(std::initializer_list<Row> rows)
        : m_rows(rows)
    {
    }
    ResultRows(const ResultRows& other);
    ResultRows(ResultRows&& other) noexcept;
    ResultRows& operator=(const ResultRows& other);
    ResultRows& operator=(ResultRows&& other) noexcept;
    ResultRows& operator=(Container rows);
    ResultRows& operator=(std::initializer_list<Row> rows);
    ~ResultRows();

    // `cells` all hold `rowCount` cells.
    static ResultRows fromColumns(std::vector<ColumnCells> cells, size_t rowCount);
    // The columns the rows came in, in the table's column order; null when they did not come so
    // or were changed since.
    const std::vector<ColumnCells>* columnCells() const { return m_columns ? &m_columns->cells : nullptr; }

    size_type size() const { return m_columns ? m_columns->rowCount : m_rows.size(); }
    bool empty() const { return size() == 0; }
    const Container& rows() const;

    const Row& operator[](size_type r) const { return rows()[r]; }
    const Row& at(size_type r) const { return rows().at(r); }
    Row& operator[](size_type r) { return changeable()[r]; }
    const_iterator begin() const { return rows().begin(); }
    const_iterator end() const { return rows().end(); }
    iterator begin() { return changeable().begin(); }
    iterator end() { return changeable().end(); }

    void push_back(const Row& row) { changeable().push_back(row); }
    void push_back(Row&& row) { changeable().push_back(std::move(row)); }
    void pop_back() { changeable().pop_back(); }
    void reserve(size_type n) { changeable().reserve(n); }
    void assign(size_type n, const Row& row) { changeable().assign(n, row); }
    void clear();

    friend bool operator==(const ResultRows& a, const ResultRows& b);

private:
    struct Columns {
        std::vector<ColumnCells> cells;
        size_t rowCount = 0;
        std::once_flag made; // the rows from the cells
    };
    Container& changeable();

    mutable Container m_rows;
    std::unique_ptr<Columns> m_columns;
};

// A table as a server method returns it. Cell values by column type: integers qlonglong,
// texts QString, Boolean bool, floating and money double, dates platform::DateTime,
// blobs QByteArray, JSON values their JSON text; SQL NULL is an invalid QVariant.
class ResultTable {
public:
    std::vector<ResultColumn> columns;
    ResultRows rows;

    int columnIndex(const QString& name) const; // case-insensitive; -1 when missing
    int rowCount() const { return int(rows.size()); }
    const QVariant& value(int row, int column) const { return rows.at(size_t(row)).at(size_t(column)); }
    QVariant value(int row, const QString& column) const;

    // The wire's column-major form: {"table":[[descriptor]…], "COL":[values…], …}.
    // fromWire throws ResultTableError naming what is wrong.
    static ResultTable fromWire(const nlohmann::json& json);
    static ResultTable fromWire(const nlohmann::ordered_json& json);
    nlohmann::json toWire() const;

    bool operator==(const ResultTable&) const = default;
};

} // namespace platform
