#pragma once

#include "appserver/access/ProjectRights.h"
#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>

namespace appserver {

// Row 1 of a version's schedule: the whole project ("MAIN", level 1) over the version's key
// dates. Nothing when the version has steps already.
void addScheduleHead(QSqlDatabase& db, qint64 versionId, const UserIdentity& user);
// Moves row 1 to the version's key dates as they are stored now, as the client moves it after
// their edit without counting it as a change of the schedule.
void moveScheduleHead(QSqlDatabase& db, qint64 versionId, const UserIdentity& user);

// A version's schedule is changed by who edits the version, while it is open to changes and not
// finished; the rights found. Throws otherwise.
VersionRights requireScheduleEdit(QSqlDatabase& db, const UserIdentity& user, qint64 version);

// Refuses a version's schedule of more rows (steps, assignments and dependencies together) than
// one save may send, so that every schedule the server holds can be saved again.
void requireScheduleWithin(QSqlDatabase& db, qint64 version, int maxRows);

// The system parameter a client reads that bound.
inline constexpr const char* MaxScheduleRowsParam = "MAX_SCHEDULE_ROWS";

} // namespace appserver
