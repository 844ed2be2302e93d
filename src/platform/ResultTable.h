#pragma once

#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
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

// A table as a server method returns it. Cell values by column type: integers qlonglong,
// texts QString, Boolean bool, floating and money double, dates platform::DateTime,
// blobs QByteArray, JSON values their JSON text; SQL NULL is an invalid QVariant.
class ResultTable {
public:
    std::vector<ResultColumn> columns;
    std::vector<std::vector<QVariant>> rows;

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
