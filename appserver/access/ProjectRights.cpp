/*
 * Works out what a user may do with a project version in one query over the version, its project,
 * editors, team and manager. versionRights collects the flags and the two require functions throw
 * on them, one testing the right alone, the other also that the version is open to changes. The
 * SQL builders return conditions with ? marks, so a caller's bind list must follow the order of
 * those marks.
 */
#include "appserver/access/ProjectRights.h"

#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

const QString projectAdmin = u"Role_Project_Admin"_s;

// The right on the version v (joined with its project p) for the user bound three times. An
// editor or a team member is looked up by the version, a few rows, never by the account, which sits
// on thousands of versions: the unary + keeps SQLite, which knows neither count, off the account's
// index.
const QString editRightSql
    = u"(v.CREATE_ID_AUTH = ? OR p.CREATE_ID_AUTH = ? OR EXISTS (SELECT 1 FROM "
      "PP_PROJ_EDITOR e WHERE e.ID_VER = v.ID AND +e.ID_AUTH = ? AND e.STATE = 'A'))"_s;

} // namespace

QString inTeamSql(const QString& versionSql)
{
    return u"EXISTS (SELECT 1 FROM PP_PROJ_TEAM m WHERE m.ID_VER = %1 AND +m.ID_AUTH = ? AND m.STATE = 'A')"_s
        .arg(versionSql);
}

VersionRights versionRights(QSqlDatabase& db, const UserIdentity& user, qint64 versionId)
{
    // The binds follow the marks from left to right: three for the edit right, one for the
    // manager, one for the team, then the version. A condition that comes out NULL reads as 0, so
    // its flag stays false.
    QSqlQuery q = run(db,
        u"SELECT p.ID, %1, EXISTS (SELECT 1 FROM RO_PERSON pe WHERE pe.ID = v.ID_MANAGER AND pe.ID_AUTH = "
        u"?), %2, p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND "
        "v.STATE = 'A', v.ID_STATE, p.ID_PUB = 3 FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ "
        "WHERE v.ID = ?"_s.arg(editRightSql, inTeamSql(u"v.ID"_s)),
        { user.authId, user.authId, user.authId, user.authId, user.authId, versionId });
    if (!q.next())
        throw notFound(u"verze projektu %1 neexistuje."_s.arg(versionId));
    VersionRights r;
    r.project = q.value(0).toLongLong();
    r.canEdit = q.value(1).toInt() == 1 || user.hasRight(projectAdmin);
    r.managesTeam = q.value(2).toInt() == 1;
    r.inTeam = q.value(3).toInt() == 1;
    r.editable = q.value(4).toInt() == 1;
    r.state = q.value(5).toInt();
    r.deMinimis = q.value(6).toInt() == 1;
    return r;
}

void requireProjectRight(QSqlDatabase& db, const UserIdentity& user, qint64 versionId)
{
    if (!versionRights(db, user, versionId).canEdit)
        throw noRight(u"editace projektu"_s);
}

VersionRights requireProjectEdit(QSqlDatabase& db, const UserIdentity& user, qint64 versionId)
{
    const VersionRights r = versionRights(db, user, versionId);
    // The right is tested before the state, so a user without it gets the same error on an active
    // and an archived version.
    if (!r.canEdit)
        throw noRight(u"editace projektu"_s);
    if (!r.editable)
        throw badRequest(
            u"verze projektu %1 není aktivní verzí platného projektu, nelze ji měnit."_s.arg(versionId));
    return r;
}

qint64 activeVersionOf(QSqlDatabase& db, qint64 projectId)
{
    // The left join keeps a project whose ACTIVE_VERSION matches no version as a row with a NULL
    // id, while a project that does not exist gives no row.
    const QVariant v = scalar(db,
        u"SELECT v.ID FROM PP_PROJ p LEFT JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
        "p.ACTIVE_VERSION WHERE p.ID = ?"_s,
        { projectId });
    if (!v.isValid())
        throw notFound(u"projekt %1 neexistuje."_s.arg(projectId));
    return v.toLongLong();
}

// The text lands inside a subquery with its own aliases p and v, so projectSql must not use those
// names for outer tables. An administrator gets the constant 1 and no binds.
QString projectRightOfProjectSql(const QString& projectSql, const UserIdentity& user, QVariantList& binds)
{
    if (user.hasRight(projectAdmin))
        return u"1"_s;
    binds << user.authId << user.authId << user.authId;
    return u"EXISTS (SELECT 1 FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID WHERE p.ID = (%1) AND %2)"_s
        .arg(projectSql, editRightSql);
}

} // namespace appserver
