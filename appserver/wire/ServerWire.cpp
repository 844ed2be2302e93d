/*
 * Turns results and refusals into WireReply answers and takes request credentials and bodies
 * apart. An answer made by reply() passes through the session's filters when it has any;
 * refusedUnread() takes no session, so its body goes out as given. Both filter directions hold the
 * session's filterMutex for the whole chain, so overlapping calls of one session cannot mix their
 * filter state.
 */
#include "appserver/wire/ServerWire.h"

#include <mutex>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace appserver {

QString bodiesFullMessage()
{
    return u"Server: rozpracované požadavky zabírají příliš mnoho paměti, zkuste to prosím znovu."_s;
}

std::string errorBody(int code, const QString& message)
{
    nlohmann::ordered_json e;
    e["error"] = message.toStdString();
    e["code"] = code;
    return e.dump();
}

std::optional<QByteArray> basicCredentials(const std::string& authorization)
{
    const QByteArray auth = QByteArray::fromStdString(authorization).trimmed();
    const qsizetype space = auth.indexOf(' ');
    // "Basic" alone is trimmed, has no space left and gives nullopt; "BASIC eDp5" gives the bytes
    // "x:y".
    if (space < 0 || auth.left(space).toLower() != "basic")
        return std::nullopt;
    return QByteArray::fromBase64(auth.mid(space + 1).trimmed());
}

QByteArray filterIn(Session& s, QByteArray body)
{
    std::lock_guard lock(s.filterMutex);
    for (auto it = s.filters.rbegin(); it != s.filters.rend(); ++it)
        body = (*it)->ProcessOutput(body);
    return body;
}

QByteArray filterOut(Session& s, QByteArray body)
{
    std::lock_guard lock(s.filterMutex);
    for (auto it = s.filters.rbegin(); it != s.filters.rend(); ++it)
        body = (*it)->ProcessInput(body);
    return body;
}

WireReply reply(Session* s, int status, std::string body, const char* type)
{
    WireReply r;
    r.status = status;
    r.headers.emplace_back("Content-Type", type);
    // A null session means an unfiltered answer; the header below is set only when the filters
    // ran.
    if (s && !s->filters.empty()) {
        r.body = filterOut(*s, QByteArray::fromStdString(body)).toStdString();
        r.headers.emplace_back("X-DS-Filtered", "1");
    } else {
        r.body = std::move(body);
    }
    return r;
}

WireReply refusedUnread(int status, std::string body)
{
    WireReply r;
    r.status = status;
    r.headers.emplace_back("Content-Type", jsonType);
    r.body = std::move(body);
    r.close = true; // the body is not read, so the connection cannot carry another request
    return r;
}

} // namespace appserver
