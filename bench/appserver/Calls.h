#pragma once

// A benchmark's calls of the server checked: one refused, unanswered or answered without its
// result ends the benchmark with status 2 naming the call (bench::callFailed), so no verdict is
// printed on a call that failed.

#include "Interleaved.h"
#include "appserver/store/Errors.h"
#include "appserver/wire/AppServer.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bench {

// The answer's body when the call went through: status 200 and, unless it is a stream, the
// result's object. Not parsed: a grid's answer of megabytes parsed here would count in the time and
// the memory the benchmark judges.
inline std::string checkedAnswer(const std::string& call, int status, std::string body, bool stream = false)
{
    if (status == 0)
        callFailed(call, "no answer");
    if (status != 200)
        callFailed(call, "status " + std::to_string(status) + ": " + body);
    const size_t start = body.find_first_not_of(" \t\r\n");
    if (!stream && (start == std::string::npos || body.compare(start, 10, "{\"result\":") != 0))
        callFailed(call, "an answer without its result: " + body.substr(0, 200));
    return body;
}

inline std::string checkedAnswer(const std::string& call, const httplib::Result& r, bool stream = false)
{
    if (!r)
        callFailed(call, "no answer: " + httplib::to_string(r.error()));
    return checkedAnswer(call, r->status, r->body, stream);
}

// The ids of a server's table answer (its column `column`; 0 for an empty one, as SQLite reads
// it); none where the answer holds no such column. Only the column's values are parsed (a grid's
// answer is tens of megabytes), outside the times judged.
inline std::vector<long long> tableIds(const std::string& answer, const char* column = "ID")
{
    std::vector<long long> out;
    const std::string head = std::string(",\"") + column + "\":[";
    const size_t start = answer.find(head);
    const size_t end = start == std::string::npos ? start : answer.find(']', start + head.size());
    if (end == std::string::npos)
        return out;
    const size_t from = start + head.size() - 1;
    const nlohmann::json ids = nlohmann::json::parse(answer.substr(from, end + 1 - from), nullptr, false);
    for (const nlohmann::json& id : ids.is_array() ? ids : nlohmann::json::array())
        out.push_back(id.is_number_integer() ? id.get<long long>() : 0);
    return out;
}

// A comparison with a reference that reads other rows judges nothing: unless the server and the
// reference give the same count and the same first page (the ids of its `pageSize` rows), the
// benchmark stops with status 2, naming what it compared.
inline void sameRows(const std::string& what, size_t serverCount, std::vector<long long> serverIds,
    size_t referenceCount, std::vector<long long> referenceIds, size_t pageSize = 25)
{
    const size_t page = std::min(serverCount, pageSize);
    serverIds.resize(std::min(serverIds.size(), page));
    referenceIds.resize(std::min(referenceIds.size(), page));
    if (serverCount == referenceCount && serverIds.size() == page && serverIds == referenceIds)
        return;
    callFailed(what,
        "the server and the reference give other rows: " + std::to_string(serverCount) + " rows, "
            + std::to_string(serverIds.size()) + " on the first page, against "
            + std::to_string(referenceCount) + " and " + std::to_string(referenceIds.size()));
}

// KORMID_BENCH_REFUSE=Module.method: the benchmark's server refuses that method as it refuses a call
// it judges wrong, so that a script sees the benchmark stop at it with status 2. Before bind().
inline void refuseNamedMethod(appserver::AppServer& server)
{
    const QString named = qEnvironmentVariable("KORMID_BENCH_REFUSE");
    const qsizetype dot = named.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return;
    server.addMethod(named.left(dot), named.mid(dot + 1), {},
        [](appserver::CallContext&, const appserver::Params&) -> appserver::Answer {
            throw appserver::ServerError(appserver::CodeGeneral, u"Server: volání odmítnuto."_s);
        });
}

} // namespace bench
