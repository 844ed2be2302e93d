/*
 * Adds one row to a project's audit table over the caller's connection, then reports that table to
 * Storage as touched.
 */
#include "appserver/store/Audit.h"

#include "appserver/store/Storage.h"
#include "platform/DateTime.h"

using namespace Qt::StringLiterals;

namespace appserver {

void writeAudit(QSqlDatabase& db, qint64 projectId, qint64 versionId, WriteKind kind, const QString& what,
    const UserIdentity& user)
{
    // Both arrays are indexed by the number of the WriteKind, so their order must follow the
    // enum's: Archive is 2 and gives "D" and "Archivace".
    static const char* const actions[] = { "I", "U", "D", "R" };
    static const char* const verbs[] = { "Nový záznam", "Změna", "Archivace", "Obnova" };
    // A caller that knows only the version may pass 0 for the project.
    if (projectId <= 0 && versionId > 0)
        projectId = scalar(db, u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { versionId }).toLongLong();
    run(db,
        u"INSERT INTO PP_PROJ_AUDIT (ID_PROJ, ID_VER, CREATE_ID_AUTH, CREATE_TIME, DESCRIPTION, LAST_ACTION) "
        "VALUES (?, ?, ?, ?, ?, ?)"_s,
        { projectId, versionId > 0 ? QVariant(versionId) : QVariant(), user.authId,
            platform::DateTime::currentDateTime().toWireText(),
            u"%1: %2"_s.arg(QString::fromUtf8(verbs[int(kind)]), what), QLatin1String(actions[int(kind)]) });
    Storage::touch(db, u"PP_PROJ_AUDIT"_s);
}

} // namespace appserver
