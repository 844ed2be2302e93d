/*
 * Builds the JSON objects sent to clients: typed records and column-major tables. Both rely on
 * ordered_json keeping members in the order they are assigned.
 */
#include "appserver/Records.h"

namespace appserver {

nlohmann::ordered_json recordObject(const char* type, nlohmann::ordered_json fields)
{
    nlohmann::ordered_json o;
    o["type"] = type;
    o["id"] = 1;
    o["fields"] = std::move(fields);
    return o;
}

nlohmann::ordered_json resultRecord(qint64 id, qint64 position)
{
    nlohmann::ordered_json f;
    f["ID"] = id;
    f["Position"] = position;
    return recordObject("u_globalRecord.TResultRecord", std::move(f));
}

nlohmann::ordered_json tableToJson(const platform::ResultTable& table)
{
    const nlohmann::json wire = table.toWire();
    nlohmann::ordered_json out;
    out["table"] = wire["table"];
    // The wire object is plain json, which sorts its keys; copying column by column restores the
    // table's own order.
    for (const auto& c : table.columns) {
        const std::string name = c.name.toStdString();
        out[name] = wire[name];
    }
    return out;
}

} // namespace appserver
