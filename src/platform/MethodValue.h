#pragma once

#include "platform/DateTime.h"
#include "platform/ResultTable.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <variant>

namespace platform {

// "No value": a nil store or a nil record as a parameter, a nil record object as a result.
struct NoValue {
    bool operator==(const NoValue&) const = default;
};

// One typed value of a server-method call. A stream travels as its bytes.
using MethodValue = std::variant<NoValue, qint32, qint64, QString, bool, nlohmann::ordered_json, QByteArray,
    ResultTable, DateTime>;

// What the caller expects back; the answer is read into this type or the call fails.
enum class ResultKind { None, Table, Json, Stream, Int64, Text, Boolean, DateTime, Object };

} // namespace platform
