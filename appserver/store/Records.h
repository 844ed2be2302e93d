#pragma once

#include "platform/ResultTable.h"
#include "server/RecordClass.h"

#include <QtGlobal>

namespace appserver {

// TResultRecord in its record object form.
wire::Json resultRecord(qint64 id, qint64 position);

// A table in the wire's column-major form, descriptors first, columns in their order.
wire::Json tableToJson(const platform::ResultTable& table);

} // namespace appserver
