#pragma once

#include "platform/ResultTable.h"

#include <nlohmann/json.hpp>

#include <QString>

namespace appserver {

// The record object form: "type", "id", then "fields" in declaration order.
nlohmann::ordered_json recordObject(const char* type, nlohmann::ordered_json fields);

nlohmann::ordered_json resultRecord(qint64 id, qint64 position);

// A table in the wire's column-major form, descriptors first, columns in their order.
nlohmann::ordered_json tableToJson(const platform::ResultTable& table);

} // namespace appserver
