/*
 * Builds two answers in wire JSON: the id and position of a written record, and a result table.
 */
#include "appserver/store/Records.h"

#include "server/u_globalRecord.h"

namespace appserver {

wire::Json resultRecord(qint64 id, qint64 position)
{
    TResultRecord r;
    r.ID = id;
    r.Position = position;
    return TResultRecord::ToJSON(&r);
}

wire::Json tableToJson(const platform::ResultTable& table)
{
    const nlohmann::json wire = table.toWire();
    wire::Json out;
    out["table"] = wire["table"];
    // nlohmann::json sorts its keys by name, so the columns are copied one by one in the table's
    // order.
    for (const auto& c : table.columns) {
        const std::string name = c.name.toStdString();
        out[name] = wire[name];
    }
    return out;
}

} // namespace appserver
