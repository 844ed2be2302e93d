#pragma once

// The pieces of the server's wire that its judging, its login, its calls and its transport share:
// the shape of its answers and the credentials a header brings.

#include "appserver/wire/AppServer.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>

namespace appserver {

inline constexpr const char* jsonType = "application/json";
inline constexpr const char* sessionExpired
    = R"({"SessionExpired":"Relace: Relace vypršela nebo neexistuje."})";

// A call whose body is this large (a document's upload) spends most of its processor time on its
// bytes: it runs on the two bulk workers, apart from the others and a long call from its start, so
// that under load the page turns and saves of everybody else do not wait behind it for a processor.
inline constexpr std::size_t BulkBodyBytes = 1024 * 1024;

std::string errorBody(int code, const QString& message);
// The refusal of a call whose body, as announced or as its tree, finds no room.
QString bodiesFullMessage();
// The credentials of a Basic header; the scheme name is case-insensitive. Empty when none.
std::optional<QByteArray> basicCredentials(const std::string& authorization);
QByteArray filterIn(Session& s, QByteArray body);
QByteArray filterOut(Session& s, QByteArray body);
// An answer through the session's filters when it has any; moved, not copied, when it has none, so
// a large answer is in memory once.
WireReply reply(Session* s, int status, std::string body, const char* type);
// A refusal sent before the body is read: the connection ends after it.
WireReply refusedUnread(int status, std::string body);

} // namespace appserver
