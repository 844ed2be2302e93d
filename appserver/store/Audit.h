#pragma once

#include "appserver/store/Catalogue.h"
#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>

namespace appserver {

// One entry of a project's audit trail, stamped with the server's clock and the session's user.
// versionId 0 marks a change of the project itself; the project is looked up from the version.
void writeAudit(QSqlDatabase& db, qint64 projectId, qint64 versionId, WriteKind kind, const QString& what,
    const UserIdentity& user);

} // namespace appserver
