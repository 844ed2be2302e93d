#pragma once

#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace appserver {

// What a user may do with one project version, from the session's identity and the stored rows;
// the one decision behind every read and write of a project, a version and the rows of a version.
struct VersionRights {
    qint64 project = 0;
    // The project's active version, neither of the two archived.
    bool editable = false;
    // The project's or the version's creator, an active editor of the version, or
    // "Role_Project_Admin".
    bool canEdit = false;
    bool managesTeam = false; // the version's manager (the contact of the user's identity)
    bool inTeam = false; // an active member of the version's team
    int state = 0; // the version's state (10, 20, 30, 40)
    bool deMinimis = false;
};

// Throws when the version does not exist.
VersionRights versionRights(QSqlDatabase& db, const UserIdentity& user, qint64 versionId);

// Throws unless the user may edit the version.
void requireProjectRight(QSqlDatabase& db, const UserIdentity& user, qint64 versionId);
// The right, and the version open to changes; the rights found. Throws otherwise.
VersionRights requireProjectEdit(QSqlDatabase& db, const UserIdentity& user, qint64 versionId);
// The project's active version; throws when the project does not exist.
qint64 activeVersionOf(QSqlDatabase& db, qint64 projectId);

// An SQL condition: the user bound once is an active member of the team of the version that
// `versionSql` names.
QString inTeamSql(const QString& versionSql);

// The same right as an SQL condition for lists: the user may edit a version of the project that
// `projectSql` names (the project's rows are read on the card of any of its versions). Binds what
// it needs.
QString projectRightOfProjectSql(const QString& projectSql, const UserIdentity& user, QVariantList& binds);

} // namespace appserver
