#pragma once

#include "appserver/store/Catalogue.h"
#include "platform/DateTime.h"
#include "platform/ResultTable.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

namespace appserver {

// Every amount a write takes, by any path, is below this: its cents stay exact in a double.
constexpr double AmountLimit = 1e13;

// The seven-line date text of the records and filters (year ... millisecond, CR LF after each).
std::optional<platform::DateTime> linesToDateTime(const QString& text);

// A filter value as text, converted to what the column stores; throws ServerError when it does not fit.
QVariant filterValue(ColumnType type, const QString& text, const QString& field);
// The filter values of a list as one JSON array, each converted as filterValue() converts it (a
// number, a text or null), to bind for "IN (SELECT value FROM json_each(?))".
QString jsonValueList(ColumnType type, const QStringList& items, const QString& field);

// The control characters a text takes: none; tabs and line breaks (a memo); all of them (a raw
// name its module cleans).
enum class Controls { Refused, LineBreaks, Cleaned };
// A record field's JSON value converted to what the column stores; throws ServerError, also for
// a text longer than the column's size (when it has one) or holding NUL or a control character
// it does not take, a number out of range (whole numbers of an Integer column: 32 bits), and a
// value of another JSON type than the column's (text for a number).
QVariant recordValue(ColumnType type, const nlohmann::json& value, const QString& field, int size = 0,
    Controls controls = Controls::Refused);

// A stored value as a result table cell.
QVariant cellValue(ColumnType type, const QVariant& stored);

platform::ResultColumn wireColumn(const QString& name, ColumnType type, int size);

} // namespace appserver
