/*
 * Fills the MSP tables with three fixed building plans whose dates move with the demo day, then
 * lets one internal project version take its schedule from the first plan. Each plan is a tree of
 * tasks; addTasks flattens it depth first into dated rows, and fillDemoExternalProjects stores
 * these rows with their resources and the links between successive leaves. The order of the plans
 * matters, because the takeover uses the key of the first one. Projects, versions, teams and users
 * must be in the database beforehand: the takeover searches them and is left out when no version
 * fits.
 */
#include "appserver/demo/DemoRows.h"
#include "appserver/modules/MsProject.h"
#include "appserver/store/Storage.h"

#include <QDate>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// A task of an external project: a leaf lasts `days`, a summary task spans the tasks under it.
struct ExternalTask {
    QString name;
    int days = 0;
    std::vector<ExternalTask> under = {};
    QStringList resources = {};
};

// The tasks are the roots of the tree. They get outline level 1, and the first leaf begins on the
// start day itself.
struct Project {
    QString name;
    QDate start;
    std::vector<ExternalTask> tasks;
};

// People of the demo teams by their full names, and one resource no team knows.
const QString novak = u"Ing. Jan Novák"_s;
const QString vesely = u"Ing. arch. Pavel Veselý"_s;
const QString horak = u"Ing. Tomáš Horák"_s;
const QString maresova = u"Bc. Lenka Marešová"_s;
const QString kolar = u"Jiří Kolář"_s;
const QString svobodova = u"Mgr. Petra Svobodová"_s;
// Not among the names bound in the team count of fillDemoExternalProjects, so it adds nothing to a
// version's score there.
const QString site = u"Stavbyvedoucí zhotovitele"_s;

// The Monday of the week `months` away from the demo day: the external plans move with the demo.
QDate mondayAround(const QDate& today, int months)
{
    // A day the target month doesn't have becomes its last day: 2025-12-31 less 10 months is
    // 2025-02-28. That is a Friday, day 5 of the week, so the next line adds 1 - 5 = -4 days and
    // gives Monday 2025-02-24.
    const QDate day = today.addMonths(months);
    return day.addDays(1 - day.dayOfWeek());
}

std::vector<Project> projects(const QDate& today)
{
    // Summary tasks carry 0 days because addTasks ignores the value where there are subtasks.
    // Project names and the positions of tasks feed keyOf, so renaming a project or inserting a
    // task in the middle changes stored GUIDs.
    return {
        { u"Rekonstrukce ZŠ Komenského – stavba"_s, mondayAround(today, -10),
            {
                { u"Příprava stavby"_s, 0,
                    { { u"Předání staveniště"_s, 3, {}, { novak } },
                        { u"Zařízení staveniště"_s, 7, {}, { site } } } },
                { u"Stavební práce"_s, 0,
                    { { u"Bourací práce"_s, 0,
                          { { u"Vyklizení objektu"_s, 5, {}, { kolar } },
                              { u"Demolice příček"_s, 10, {}, { site, kolar } } } },
                        { u"Nové konstrukce"_s, 0,
                            { { u"Statické zajištění"_s, 14, {}, { horak } },
                                { u"Výměna oken"_s, 21, {}, { site } },
                                { u"Zateplení fasády"_s, 30, {}, { maresova } } } } } },
                { u"Dokončení"_s, 0,
                    { { u"Kolaudace"_s, 10, {}, { novak, vesely } },
                        { u"Předání škole"_s, 2, {}, { svobodova } } } },
            } },
        { u"Revitalizace parku Na Výsluní"_s, mondayAround(today, -8),
            {
                { u"Projekt"_s, 0,
                    { { u"Dendrologický průzkum"_s, 10, {}, { maresova } },
                        { u"Projekt sadových úprav"_s, 20, {}, { horak } } } },
                { u"Realizace"_s, 0,
                    { { u"Cesty a mobiliář"_s, 0,
                          { { u"Mlatové cesty"_s, 15, {}, { site } },
                              { u"Lavičky a koše"_s, 5, {}, { kolar } } } },
                        { u"Výsadba stromů"_s, 10, {}, { maresova } } } },
                { u"Převzetí díla"_s, 2, {}, { vesely } },
            } },
        { u"Cyklostezka podél řeky – II. etapa"_s, mondayAround(today, -9),
            {
                { u"Přípravné práce"_s, 0,
                    { { u"Geodetické zaměření"_s, 5, {}, { horak } },
                        { u"Majetkoprávní vypořádání"_s, 0,
                            { { u"Smlouvy o smlouvách budoucích"_s, 30, {}, { svobodova } },
                                { u"Vklad do katastru"_s, 20, {}, { svobodova } } } },
                        { u"Stavební povolení"_s, 45, {}, { novak } } } },
                { u"Úsek A – most u jezu"_s, 0,
                    { { u"Zemní práce"_s, 12, {}, { site } }, { u"Spodní stavba mostu"_s, 20, {}, { site } },
                        { u"Ocelová lávka"_s, 15, {}, { horak, site } } } },
                { u"Úsek B – podél náspu"_s, 0,
                    { { u"Podkladní vrstvy"_s, 0,
                          { { u"Štěrkové lože"_s, 10, {}, { kolar } },
                              { u"Obrubníky"_s, 8, {}, { kolar } } } },
                        { u"Asfaltový povrch"_s, 6, {}, { site } },
                        { u"Dopravní značení"_s, 4, {}, { maresova } } } },
                { u"Kolaudace a předání"_s, 0,
                    { { u"Kolaudační souhlas"_s, 15, {}, { novak } },
                        { u"Předání správci"_s, 3, {}, { vesely } } } },
            } },
    };
}

// One line of the flattened plan. A summary task comes directly before the rows under it, one
// level higher; stop is the last day of the task, not the day after it.
struct OutlineRow {
    QString name;
    int level = 0;
    QDate start, stop;
    QStringList resources;
    bool leaf = true;
};

// The leaves one after another from `day`, each summary task over its own; returns the day after.
QDate addTasks(std::vector<OutlineRow>& rows, const std::vector<ExternalTask>& tasks, int level, QDate day)
{
    for (const ExternalTask& t : tasks) {
        // An index, not a reference: the recursive call appends to the same vector, which may move
        // its elements.
        const size_t at = rows.size();
        rows.push_back({ t.name, level, day, day, t.resources, t.under.empty() });
        if (t.under.empty()) {
            // Both ends count, so 3 days from the 1st stop on the 3rd and the next leaf starts on
            // the 4th. A leaf of 0 days still takes one day.
            rows[at].stop = day.addDays(std::max(t.days, 1) - 1);
            day = rows[at].stop.addDays(1);
        } else {
            // The summary's stop is known only once its subtasks are placed. Leaves of 3 and 7
            // days from day 0 cover days 0 to 2 and 3 to 9; the call returns day 10, so the
            // summary spans 0 to 9 and the next sibling starts on day 10.
            day = addTasks(rows, t.under, level + 1, day);
            rows[at].stop = day.addDays(-1);
        }
    }
    return day;
}

// Keys that stay the same in every demo database.
QString keyOf(const QString& name)
{
    // A version 5 UUID is a hash of this namespace and the name, so equal names give equal keys.
    // Changing the namespace changes every key.
    static const QUuid space(u"6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b"_s);
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

void fillDemoExternalProjects(QSqlDatabase& db, const QDate& today)
{
    // In the order of projects(), so front() below is the school's plan.
    std::vector<QString> keys;
    for (const Project& p : projects(today)) {
        const QString key = keyOf(p.name);
        keys.push_back(key);
        const qint64 project
            = run(db, u"INSERT INTO MSP_PROJECT (PROJ_GUID, NAME, START_DATE) VALUES (?, ?, ?)"_s,
                { key, p.name, demoStamp(p.start) })
                  .lastInsertId()
                  .toLongLong();
        std::vector<OutlineRow> rows;
        addTasks(rows, p.tasks, 1, p.start);
        // Starts anew for each project, so no link crosses from one plan to another.
        qint64 previousLeaf = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const OutlineRow& r = rows[i];
            // The order counts from 1 over the whole flattened plan, summaries included. The key
            // is built from the project name and this position, for example the name followed by
            // /3, so tasks of the same name would still get different keys.
            const qint64 task = run(db,
                u"INSERT INTO MSP_TASK (ID_PROJECT, TASK_ORDER, OUTLINE_LEVEL, NAME, START_DATE, "
                u"FINISH_DATE, "
                "TASK_GUID) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                { project, qint64(i + 1), r.level, r.name, demoStamp(r.start), demoStamp(r.stop),
                    keyOf(p.name + u'/' + QString::number(i + 1)) })
                                    .lastInsertId()
                                    .toLongLong();
            // A person working alone gets 1.0 units; where a task lists more than one, each gets
            // 0.5.
            for (const QString& resource : r.resources)
                run(db, u"INSERT INTO MSP_ASSIGN (ID_TASK, RES_NAME, UNITS) VALUES (?, ?, ?)"_s,
                    { task, resource, r.resources.size() > 1 ? 0.5 : 1.0 });
            // The work tasks follow one another.
            if (!r.leaf)
                continue;
            // The first leaf has no predecessor. Summaries are skipped but don't break the chain:
            // the last leaf under one summary precedes the first leaf under the next.
            if (previousLeaf > 0)
                run(db, u"INSERT INTO MSP_TASK_LINK (ID_TASK, ID_PREV_TASK) VALUES (?, ?)"_s,
                    { task, previousLeaf });
            previousLeaf = task;
        }
    }
    for (const QString& table : { u"MSP_PROJECT"_s, u"MSP_TASK"_s, u"MSP_ASSIGN"_s, u"MSP_TASK_LINK"_s })
        Storage::touch(db, table);

    // One version in realisation that novak edits already takes its schedule from the school's project:
    // the one whose team knows most of that project's people.
    QSqlQuery q = run(db,
        u"SELECT v.ID, (SELECT COUNT(*) FROM PP_PROJ_TEAM m WHERE m.ID_VER = v.ID AND m.STATE = 'A' AND "
        "m.FULL_NAME IN (?, ?, ?, ?, ?, ?)) FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ JOIN "
        "KM_AUTH a "
        "ON a.LOGIN_NAME = 'novak' WHERE p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' "
        "AND v.ID_STATE = 30 AND v.START_DATE_RUN IS NOT NULL AND v.STOP_DATE IS NOT NULL AND "
        "(p.CREATE_ID_AUTH = a.ID OR v.CREATE_ID_AUTH = a.ID OR EXISTS (SELECT 1 FROM PP_PROJ_EDITOR e "
        "WHERE e.ID_VER = v.ID AND e.ID_AUTH = a.ID AND e.STATE = 'A')) ORDER BY 2 DESC, v.ID LIMIT 1"_s,
        { novak, vesely, horak, maresova, kolar, svobodova });
    // Without a fitting version the external plans stay in place and nothing is taken over. A
    // version whose team knows none of the six people can still be chosen, as the count only
    // sorts; equal counts go to the lowest ID.
    if (!q.next())
        return;
    UserIdentity founder;
    founder.authId = scalar(db, u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak'"_s).toLongLong();
    const qint64 version = q.value(0).toLongLong();
    // Read before the takeover, so that the audit rows it adds can be told from older ones by
    // their higher IDs. An empty audit table gives 0, which lets all new rows match.
    const qint64 audited = scalar(db, u"SELECT COALESCE(MAX(ID), 0) FROM PP_PROJ_AUDIT"_s).toLongLong();
    scheduleFromExternal(db, version, keys.front(), false, founder);
    // Taken over the day before the demo day; the server stamped it with its own clock.
    const QString taken = demoStamp(today.addDays(-1), "11:00:00.000");
    // A table name can't be bound as a parameter, so it is put into the text; the values stay
    // bound. The update covers all rows of the version in these tables.
    for (const QString& table : { u"PP_PROJ_TSH"_s, u"PP_PROJ_TSH_SRC"_s, u"PP_PROJ_TSH_REL"_s })
        run(db, u"UPDATE %1 SET CREATE_TIME = ?, CHANGE_TIME = ? WHERE ID_VER = ?"_s.arg(table),
            { taken, taken, version });
    run(db, u"UPDATE PP_PROJ_AUDIT SET CREATE_TIME = ? WHERE ID > ?"_s, { taken, audited });
    // Only moves the time back. A version last changed before the takeover stamp keeps its own
    // time, and one with no change time stays without it.
    run(db, u"UPDATE PP_PROJ_VER SET CHANGE_TIME = ? WHERE ID = ? AND CHANGE_TIME > ?"_s,
        { taken, version, taken });
}

} // namespace appserver
