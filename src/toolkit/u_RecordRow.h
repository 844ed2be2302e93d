#pragma once

#include "platform/DataSet.h"
#include "platform/ResultTable.h"
#include "server/JsonCodec.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

class TdmAppSession;
class TLogSource;
namespace platform {
class ServerChannel;
}

namespace registers {

// Reads one record into a dialog's row inside a connection bracket; an answer of another number of
// rows is malformed. A failure goes through the error rule under the operation's name ("LoadRecord"
// when none) and leaves the row as it was: false then.
bool loadRecordRow(TdmAppSession& app, const TLogSource& source, platform::DataSet& target, qint64 id,
    const std::function<platform::ResultTable(platform::ServerChannel& channel)>& read,
    const QString& operation = {});

// Copies text columns of the current row into a record's members (a picker's result).
template <class Rec>
void copyTexts(Rec& record, const platform::DataSet& row,
    std::initializer_list<std::pair<QString Rec::*, const char*>> map)
{
    for (const auto& [member, column] : map)
        record.*member = row.value(QLatin1String(column)).toString();
}

} // namespace registers
