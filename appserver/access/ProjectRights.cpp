#include "appserver/access/ProjectRights.h"

#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

const QString projectAdmin = u"Role_Project_Admin"_s;

} // namespace

void requireProjectRight(QSqlDatabase& db, const UserIdentity& user, qint64 versionId)
{
    QSqlQuery q = run(db,
        u"SELECT v.CREATE_ID_AUTH, p.CREATE_ID_AUTH, EXISTS (SELECT 1 FROM PP_PROJ_EDITOR e WHERE "
        "e.ID_VER = v.ID AND e.ID_AUTH = ? AND e.STATE = 'A') FROM PP_PROJ_VER v "
        "JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID = ?"_s,
        { user.authId, versionId });
    if (!q.next())
        throw notFound(u"verze projektu %1 neexistuje."_s.arg(versionId));
    const bool right = q.value(0).toLongLong() == user.authId || q.value(1).toLongLong() == user.authId
        || q.value(2).toInt() == 1 || user.hasRight(projectAdmin);
    if (!right)
        throw noRight(u"editace projektu"_s);
}

void requireProjectEdit(QSqlDatabase& db, const UserIdentity& user, qint64 versionId)
{
    requireProjectRight(db, user, versionId);
    if (!scalar(db,
            u"SELECT 1 FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID = ? "
            "AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A'"_s,
            { versionId })
             .isValid())
        throw badRequest(
            u"verze projektu %1 není aktivní verzí platného projektu, nelze ji měnit."_s.arg(versionId));
}

qint64 activeVersionOf(QSqlDatabase& db, qint64 projectId)
{
    const QVariant v = scalar(db,
        u"SELECT v.ID FROM PP_PROJ p LEFT JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
        "p.ACTIVE_VERSION WHERE p.ID = ?"_s,
        { projectId });
    if (!v.isValid())
        throw notFound(u"projekt %1 neexistuje."_s.arg(projectId));
    return v.toLongLong();
}

} // namespace appserver
