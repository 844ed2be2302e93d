#pragma once

#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>

namespace appserver {

// Row 1 of a version's schedule: the whole project ("MAIN", level 1) over the version's key
// dates. Nothing when the version has steps already.
void addScheduleHead(QSqlDatabase& db, qint64 versionId, const UserIdentity& user);

} // namespace appserver
