#pragma once

#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>

namespace appserver {

// The one decision behind every write of a project, a version and the rows of a version.
// The right: the project's or the version's creator, an editor of the version whose row is not
// archived, or "Role_Project_Admin". Throws unless the user has it.
void requireProjectRight(QSqlDatabase& db, const UserIdentity& user, qint64 versionId);
// The right, and the version open to changes: the project's active version, neither of the two
// archived. Throws otherwise.
void requireProjectEdit(QSqlDatabase& db, const UserIdentity& user, qint64 versionId);
// The project's active version; throws when the project does not exist.
qint64 activeVersionOf(QSqlDatabase& db, qint64 projectId);

} // namespace appserver
