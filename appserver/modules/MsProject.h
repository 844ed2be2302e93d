#pragma once

#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>
#include <QString>

namespace appserver {

// The schedule of a version taken from the external project `guid` (empty: the one it is linked
// to), starting on the version's preparation start (`startPrepare`) or realisation start; the
// version is then linked to that project. Refuses a project other than the linked one.
void scheduleFromExternal(
    QSqlDatabase& db, qint64 version, const QString& guid, bool startPrepare, const UserIdentity& user);

} // namespace appserver
