#pragma once

// A benchmark's calls of the server checked: one refused, unanswered or answered without its
// result ends the benchmark with status 2 naming the call (bench::callFailed), so no verdict is
// printed on a call that failed.

#include "Interleaved.h"
#include "appserver/store/Errors.h"
#include "appserver/wire/AppServer.h"

#include <QString>
#include <cstdlib>
#include <httplib.h>
#include <string>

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
