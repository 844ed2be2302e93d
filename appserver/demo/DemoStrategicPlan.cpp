#include "appserver/demo/DemoRows.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

qint64 insert(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    return run(db, sql, values).lastInsertId().toLongLong();
}

} // namespace

void fillDemoPlanHistory(QSqlDatabase& db, const DemoCalendar& calendar)
{
    // The plan before the current one, archived with everything under it still active.
    const int from = calendar.year(2014);
    const int to = calendar.year(2020);
    const qint64 plan = insert(db,
        u"INSERT INTO SP_PLAIN (NAME, YEAR_FROM, YEAR_TO, DESCRIPTION, STATE) VALUES (?, ?, ?, ?, 'N')"_s,
        { s("Strategický plán rozvoje města Kormidova %1–%2").arg(from).arg(to), from, to,
            s("Nahrazen novým plánem.") });
    const qint64 domain = insert(
        db, u"INSERT INTO SP_DOMAIN (ID_PLAIN, NAME, STATE) VALUES (?, ?, 'A')"_s, { plan, s("Doprava") });
    const qint64 goal = insert(db, u"INSERT INTO SP_GOAL (ID_DOMAIN, NAME, STATE) VALUES (?, ?, 'A')"_s,
        { domain, s("Obchvat centra") });
    run(db, u"INSERT INTO SP_ACTION (ID_GOAL, NAME, STATE) VALUES (?, ?, 'A')"_s,
        { goal, s("Studie obchvatu") });

    // In the current plan: an archived goal with an action that is still active, and an archived action.
    const QVariant office = scalar(db,
        u"SELECT d.ID FROM SP_DOMAIN d JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE p.STATE = 'A' AND d.NAME = ?"_s,
        { s("Veřejná správa") });
    if (office.isValid()) {
        const qint64 old = insert(db, u"INSERT INTO SP_GOAL (ID_DOMAIN, NAME, STATE) VALUES (?, ?, 'N')"_s,
            { office, s("Papírová agenda na přepážkách") });
        run(db, u"INSERT INTO SP_ACTION (ID_GOAL, NAME, STATE) VALUES (?, ?, 'A')"_s,
            { old, s("Rozšíření podatelny") });
        const QVariant goalId
            = scalar(db, u"SELECT ID FROM SP_GOAL WHERE ID_DOMAIN = ? AND STATE = 'A'"_s, { office });
        run(db, u"INSERT INTO SP_ACTION (ID_GOAL, NAME, STATE) VALUES (?, ?, 'N')"_s,
            { goalId, s("Tisk formulářů pro občany") });
    }
}

void fillDemoMeasures(QSqlDatabase& db)
{
    // The measures the projects were made with are active, some with a note and an IPR item.
    run(db, u"UPDATE PP_PROJ_PLAN SET STATE = 'A' WHERE STATE IS NULL"_s);
    run(db,
        u"UPDATE PP_PROJ_PLAN SET ID_IPR = CASE WHEN ID % 3 = 0 THEN "
        "(SELECT MIN(ID) FROM PP_PROJ_IPR WHERE STATE = 'A') ELSE 0 END WHERE ID_IPR IS NULL"_s);
    run(db, u"UPDATE PP_PROJ_PLAN SET DESCRIPTION = ? WHERE ID % 2 = 0 AND DESCRIPTION IS NULL"_s,
        { s("Projekt naplňuje opatření v plném rozsahu.") });
    // An older version of a project kept its own measures, one of them since dropped.
    QSqlQuery older = run(db,
        u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.VERSION < "
        u"p.ACTIVE_VERSION "
        "AND NOT EXISTS (SELECT 1 FROM PP_PROJ_PLAN m WHERE m.ID_VER = v.ID) ORDER BY v.ID LIMIT 3"_s);
    std::vector<qint64> versions;
    while (older.next())
        versions.push_back(older.value(0).toLongLong());
    qint64 action = 1;
    for (const qint64 version : versions) {
        run(db,
            u"INSERT INTO PP_PROJ_PLAN (ID_VER, ID_ACTION, ID_IPR, DESCRIPTION, STATE) VALUES (?, ?, 0, ?, 'A')"_s,
            { version, action, s("Převzato z předchozí verze.") });
        run(db, u"INSERT INTO PP_PROJ_PLAN (ID_VER, ID_ACTION, ID_IPR, STATE) VALUES (?, ?, 0, 'N')"_s,
            { version, action + 1 });
        action += 3;
    }
}

} // namespace appserver
