/*
 * Builds the demo content inside one storage.write call and takes one of two paths. A database
 * without a row in KM_PROFILE gets everything, in an order where later steps look up what earlier
 * ones wrote: rights before people, people and firms before the rows that refer to them, then the
 * configured accounts, and the audit stamps after those. A database that already has a profile
 * gets just the parts whose table is still empty, plus a one-time repair of
 * PP_PROJ.ACTIVE_VERSION. The day the demo is built around is settled before the write begins and
 * is shared by the fillers that need dates.
 */
#include "appserver/demo/DemoData.h"

#include "appserver/access/PasswordHash.h"
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Clock.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

qint64 rightId(QSqlDatabase& db, const QString& code)
{
    return scalar(db, u"SELECT ID FROM KM_RIGHT WHERE CODE = ?"_s, { code }).toLongLong();
}

void grant(QSqlDatabase& db, qint64 authId, const QStringList& codes)
{
    // OR IGNORE skips a pair that would break a uniqueness constraint instead of failing the
    // insert.
    for (const QString& code : codes)
        run(db, u"INSERT OR IGNORE INTO KM_AUTH_RIGHT (ID_AUTH, ID_RIGHT) VALUES (?, ?)"_s,
            { authId, rightId(db, code) });
}

// Has to run before any grant, because grant finds a right's ID by its code in the KM_RIGHT rows
// written here.
void fillRights(QSqlDatabase& db)
{
    for (const RightGroup& g : demoRightGroups()) {
        const qint64 group = run(db, u"INSERT INTO KM_RIGHT_GROUP (NAME) VALUES (?)"_s, { g.name })
                                 .lastInsertId()
                                 .toLongLong();
        for (const auto& [code, name] : g.rights)
            run(db, u"INSERT INTO KM_RIGHT (CODE, NAME, ID_GROUP) VALUES (?, ?, ?)"_s, { code, name, group });
    }
}

void fillPeople(QSqlDatabase& db, qint64 profile)
{
    // A person without a login still gets a KM_AUTH row, since RO_PERSON points to one, but with a
    // NULL login name and DISABLE 'A'. The department is found by its name in RO_SUBJ, so the
    // organisation rows must exist first; otherwise ID_SUBJ_DEPT stays NULL. No password is set
    // here, that is left to applyAccounts.
    for (const DemoPerson& p : demoPeople()) {
        const qint64 auth = run(db,
            u"INSERT INTO KM_AUTH (ID_PROFILE, LOGIN_NAME, LOCKED, DISABLE) VALUES (?, ?, 'N', ?)"_s,
            { profile, p.login.isEmpty() ? QVariant() : QVariant(p.login),
                p.login.isEmpty() ? u"A"_s : u"N"_s })
                                .lastInsertId()
                                .toLongLong();
        run(db,
            u"INSERT INTO RO_PERSON (DEGREE_BEFORE, NAME, SURNAME, DEGREE_AFTER, FUNC_POSITION, EMAIL, "
            u"PHONE, "
            "ID_SUBJ_DEPT, ID_AUTH, ORGANIZATION, ORGANIZATION_UNIT, STATE) VALUES (?, ?, ?, ?, ?, ?, ?, "
            "(SELECT ID FROM RO_SUBJ WHERE BUSSINESS_NAME = ?), ?, ?, ?, 'A')"_s,
            { p.degreeBefore, p.name, p.surname, p.degreeAfter, p.position, p.email, p.phone, p.department,
                auth, p.organization, p.organizationUnit });
        grant(db, auth, p.rights);
    }
}

void applyAccounts(QSqlDatabase& db, const ServerConfig& config, qint64 profile)
{
    for (const ConfigAccount& a : config.accounts) {
        // NOCASE folds ASCII letters, so a configured "Admin" takes over the existing "admin"
        // instead of creating a second account.
        QVariant auth
            = scalar(db, u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = ? COLLATE NOCASE"_s, { a.login });
        // A login the demo people do not have becomes a new account with two basic roles, and its
        // person carries the login as the surname. An account that was found keeps its rights and
        // changes its password hash only.
        if (!auth.isValid()) {
            auth = run(db,
                u"INSERT INTO KM_AUTH (ID_PROFILE, LOGIN_NAME, LOCKED, DISABLE) VALUES (?, ?, 'N', 'N')"_s,
                { profile, a.login })
                       .lastInsertId();
            run(db, u"INSERT INTO RO_PERSON (NAME, SURNAME, ID_AUTH, STATE) VALUES ('', ?, ?, 'A')"_s,
                { a.login, auth });
            grant(db, auth.toLongLong(), { u"Role_I_Am_Contact"_s, u"Role_I_Am_User"_s });
        }
        run(db, u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE ID = ?"_s,
            { hashPassword(a.password, config.passwordIterations), auth });
    }
}

// Demo rows no writer stamped (code lists, the organisation tree, sources) show the administrator
// who set the system up, on the day it went live.
void stampUnauditedRows(QSqlDatabase& db, const DemoCalendar& calendar)
{
    // Runs after applyAccounts, so an 'admin' that comes from the configuration is found too.
    // Without one the empty audit columns stay NULL.
    const QVariant admin = scalar(db, u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'admin'"_s);
    if (!admin.isValid())
        return;
    const QString live = calendar.at("2019-01-02 08:00:00.000");
    QSqlQuery tables
        = run(db, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s);
    QStringList names;
    while (tables.next())
        names << tables.value(0).toString();
    // The table name is put into the SQL text because SQLite cannot bind an identifier. It comes
    // from sqlite_master, not from input.
    for (const QString& table : names) {
        QSqlQuery info = run(db, u"PRAGMA table_info(%1)"_s.arg(table));
        QStringList columns;
        while (info.next())
            columns << info.value(1).toString();
        // The expression built below picks the creation time of the row's owner. A table with both
        // ID_VER and ID_PROJ follows the version. PP_PROJ_VER is kept out of the ID_PROJ case, and
        // so takes the go-live time like tables without an owner. The go-live time also steps in
        // when the owner is not found or has no creation time.
        const bool created = columns.contains(u"CREATE_ID_AUTH"_s) && columns.contains(u"CREATE_TIME"_s);
        // A project's rows were made with the project, not before it.
        const QString founded = columns.contains(u"ID_VER"_s)
            ? u"(SELECT v.CREATE_TIME FROM PP_PROJ_VER v WHERE v.ID = %1.ID_VER)"_s.arg(table)
            : columns.contains(u"ID_PROJ"_s) && table != u"PP_PROJ_VER"_s
            ? u"(SELECT p.CREATE_TIME FROM PP_PROJ p WHERE p.ID = %1.ID_PROJ)"_s.arg(table)
            : u"NULL"_s;
        // This update has to come before the one for the change columns, which copies the creation
        // values just written. Both touch a row only when its user and its time are both NULL, so
        // stamps set by the fillers survive. The change update has two placeholders in either
        // form, with or without COALESCE, so the same two bound values fit.
        if (created)
            run(db,
                u"UPDATE %1 SET CREATE_ID_AUTH = ?, CREATE_TIME = COALESCE(%2, ?) WHERE CREATE_ID_AUTH IS "
                u"NULL "
                "AND CREATE_TIME IS NULL"_s.arg(table, founded),
                { admin, live });
        // A row never changed shows its creation as its last change, never a change before it.
        if (columns.contains(u"CHANGE_ID_AUTH"_s) && columns.contains(u"CHANGE_TIME"_s))
            run(db,
                u"UPDATE %1 SET CHANGE_ID_AUTH = %2, CHANGE_TIME = %3 WHERE CHANGE_ID_AUTH IS NULL AND "
                "CHANGE_TIME IS NULL"_s.arg(table, created ? u"COALESCE(CREATE_ID_AUTH, ?)"_s : u"?"_s,
                    created ? u"COALESCE(CREATE_TIME, ?)"_s : u"?"_s),
                { admin, live });
    }
}

// ACTIVE_VERSION holds the active version's number. Databases written when it held the version
// row's id are mended once.
void mendActiveVersion(QSqlDatabase& db)
{
    // The marker row is what makes this happen once. After the repair a small version number could
    // equal the ID of another version row of the same project, and a second pass would replace it
    // again.
    if (scalar(db, u"SELECT 1 FROM SYS_PARAM WHERE NAME = 'ACTIVE_VERSION_IS_NUMBER'"_s).isValid())
        return;
    // A project 7 with ACTIVE_VERSION 41, where version row 41 belongs to project 7 and has
    // VERSION 2, ends up with 2. The EXISTS condition leaves a value that matches no version row
    // of its own project as it is, where the bare subquery would set it to NULL.
    run(db,
        u"UPDATE PP_PROJ SET ACTIVE_VERSION = (SELECT v.VERSION FROM PP_PROJ_VER v "
        "WHERE v.ID = PP_PROJ.ACTIVE_VERSION AND v.ID_PROJ = PP_PROJ.ID) "
        "WHERE EXISTS (SELECT 1 FROM PP_PROJ_VER v WHERE v.ID = PP_PROJ.ACTIVE_VERSION AND v.ID_PROJ = PP_PROJ.ID)"_s);
    run(db, u"INSERT INTO SYS_PARAM (NAME, VALUE) VALUES ('ACTIVE_VERSION_IS_NUMBER', 'A')"_s);
}

} // namespace

bool fillDemoData(Storage& storage, const ServerConfig& config)
{
    // A server held at a fixed time makes its demo around that time.
    const auto madeOn = parseClock(config.demoDay.isEmpty() ? config.clock : config.demoDay);
    // A day that is missing or cannot be parsed falls back to the server's current date.
    const QDate demoDay = madeOn ? madeOn->date() : serverNow().date();
    const DemoCalendar calendar = DemoCalendar::madeOn(demoDay);
    return storage.write([&](QSqlDatabase& db) {
        // A row in KM_PROFILE marks a database that was filled before. Below, each part is judged
        // by whether its own table is empty, so a part that found nothing to build on and wrote no
        // rows is tried again at the next call. The order follows the dependencies: projects come
        // first, and the external firms precede the contracts that copy them.
        if (scalar(db, u"SELECT COUNT(*) FROM KM_PROFILE"_s).toLongLong() > 0) {
            // A database from before the projects and the strategic plan gets them now.
            if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ"_s).toLongLong() == 0)
                fillDemoProjects(db, calendar);
            else if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_TEAM"_s).toLongLong() == 0)
                fillDemoTeam(db);
            if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_TEAM_SHEET"_s).toLongLong() == 0)
                fillDemoTeamSheets(db, calendar);
            if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_TSH"_s).toLongLong() == 0)
                fillDemoTimeSheets(db);
            if (scalar(db, u"SELECT COUNT(*) FROM MSP_PROJECT"_s).toLongLong() == 0)
                fillDemoExternalProjects(db, demoDay);
            if (scalar(db, u"SELECT COUNT(*) FROM SP_PLAIN"_s).toLongLong() == 0)
                fillDemoStrategicPlan(db, calendar);
            if (scalar(db, u"SELECT COUNT(*) FROM RO_EXT_SUBJ"_s).toLongLong() == 0)
                fillDemoExternalOrganizations(db);
            if (scalar(db, u"SELECT COUNT(*) FROM PS_EMPLOYEE"_s).toLongLong() == 0)
                fillDemoEmployees(db);
            if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_ECO_CON"_s).toLongLong() == 0)
                fillDemoEconomy(db, calendar);
            if (scalar(db, u"SELECT COUNT(*) FROM PP_CALC"_s).toLongLong() == 0)
                fillDemoCapital(db, calendar);
            if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_DEMINI"_s).toLongLong() == 0)
                fillDemoDemini(db, demoDay);
            // One test guards both calls: the measures are added together with the plan history,
            // not by a check of their own.
            if (scalar(db, u"SELECT COUNT(*) FROM SP_PLAIN WHERE STATE = 'N'"_s).toLongLong() == 0) {
                fillDemoPlanHistory(db, calendar);
                fillDemoMeasures(db);
            }
            if (scalar(db, u"SELECT COUNT(*) FROM PP_APPROACH"_s).toLongLong() == 0)
                fillDemoProjectOpinions(db, calendar);
            if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_TASK"_s).toLongLong() == 0)
                fillDemoTasks(db, demoDay);
            if (scalar(db, u"SELECT COUNT(*) FROM DMS_DOC"_s).toLongLong() == 0)
                fillDemoProjectRegisters(db, demoDay);
            if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_SUBJ"_s).toLongLong() == 0)
                fillDemoContracts(db, demoDay);
            if (scalar(db, u"SELECT COUNT(*) FROM PP_PROJ_BOND"_s).toLongLong() == 0)
                fillDemoBonds(db, demoDay);
            mendActiveVersion(db);
            // This path leaves by here, before applyAccounts and stampUnauditedRows, so accounts
            // and passwords changed in the configuration later do not reach an existing database.
            return false;
        }
        const qint64 profile = run(db,
            u"INSERT INTO KM_PROFILE (NAME, TYPE, STATE, DEFAULT_VALUE) VALUES (?, 'DB', 'A', 'A')"_s,
            { config.accountProfile })
                                   .lastInsertId()
                                   .toLongLong();
        run(db,
            u"INSERT INTO KM_PROFILE (NAME, TYPE, STATE, DEFAULT_VALUE) VALUES ('externi', 'DB', 'A', 'N')"_s);
        // Rights come first because fillPeople grants them by code. People precede the economy
        // rows, which look up an accountant by login, and the external organisations precede the
        // contracts.
        fillRights(db);
        fillDemoTables(db, calendar);
        fillDemoExternalOrganizations(db);
        fillPeople(db, profile);
        fillDemoEmployees(db);
        fillDemoProjects(db, calendar);
        fillDemoTimeSheets(db);
        fillDemoExternalProjects(db, demoDay);
        fillDemoEconomy(db, calendar);
        fillDemoCapital(db, calendar);
        fillDemoDemini(db, demoDay);
        fillDemoPlanHistory(db, calendar);
        fillDemoMeasures(db);
        fillDemoProjectOpinions(db, calendar);
        fillDemoTasks(db, demoDay);
        fillDemoProjectRegisters(db, demoDay);
        fillDemoContracts(db, demoDay);
        fillDemoBonds(db, demoDay);
        // The projects just written already hold version numbers, so the marker is set at once and
        // mendActiveVersion will leave them alone.
        run(db, u"INSERT INTO SYS_PARAM (NAME, VALUE) VALUES ('ACTIVE_VERSION_IS_NUMBER', 'A')"_s);
        applyAccounts(db, config, profile);
        stampUnauditedRows(db, calendar);
        // The parameter holds the department's ID as text, looked up by name; it is NULL if there
        // is no such department.
        run(db,
            u"INSERT INTO SYS_PARAM (NAME, VALUE) VALUES ('ID_SUBJ_KLV', "
            "(SELECT CAST(ID AS TEXT) FROM RO_SUBJ WHERE BUSSINESS_NAME = 'Odbor investic'))"_s);
        QSqlQuery tables
            = run(db, u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s);
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        // Comes after the last insert and covers every table apart from SQLite's own, whether or
        // not it received rows.
        for (const QString& t : names)
            Storage::touch(db, t);
        return true;
    });
}

} // namespace appserver
