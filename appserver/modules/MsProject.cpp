/*
 * Copies a project version's schedule to and from a simulated external project server, whose data
 * lives in the MSP_ tables. Each remote call passes requireExternalServer first, and the calls
 * that change data then work inside one storage write. Both directions replace the target's rows
 * instead of merging them, and carry assignments and links over through a map from old row IDs to
 * new ones. MSP_VER_LINK ties a version to one external project: projectFor refuses any other
 * until removeMSProject drops the link, while an import or a first export stores it.
 */
#include "appserver/modules/MsProject.h"

#include "appserver/modules/ProjectTimeSheet.h"
#include "appserver/store/Audit.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"
#include "platform/DateTime.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The external project server as the substitute keeps it: its projects, their tasks in outline
// order, the tasks' resources and links; and which project each version's schedule is linked to.
const QString scheduleModule = u"TdsnProjectTimeSheet"_s;
const QString linkRight = u"Role_Project_TimeSheet_Msp"_s;

// Tasks name their project by ID_PROJECT; assignments and links name only tasks. Whoever deletes a
// project's tasks must therefore clear those two tables first.
void declareExternalProjects(Catalogue& c)
{
    c.add(keptTable(
        u"MSP_PROJECT"_s, { text(u"PROJ_GUID"_s, 64), text(u"NAME"_s, 2000), date(u"START_DATE"_s) }));
    c.add(keptTable(u"MSP_TASK"_s,
        { id(u"ID_PROJECT"_s), integer(u"TASK_ORDER"_s), integer(u"OUTLINE_LEVEL"_s), text(u"NAME"_s, 255),
            date(u"START_DATE"_s), date(u"FINISH_DATE"_s), text(u"TASK_GUID"_s, 64) }));
    // UNITS is a fraction: 1.0 stands for a SNIP of 100 in the version's schedule.
    c.add(keptTable(u"MSP_ASSIGN"_s, { id(u"ID_TASK"_s), text(u"RES_NAME"_s, 255), number(u"UNITS"_s) }));
    c.add(keptTable(u"MSP_TASK_LINK"_s, { id(u"ID_TASK"_s), id(u"ID_PREV_TASK"_s) }));
    // The link keeps the external GUID, not the MSP_PROJECT row ID; a version without a row here
    // is unlinked.
    c.add(keptTable(u"MSP_VER_LINK"_s, { id(u"ID_VER"_s), text(u"PROJ_GUID"_s, 64) }));
}

// Gives no day for a null, for text that does not parse and for a value below 86,400,000 ms, the
// length of one day, so callers test for a missing date in one way only.
std::optional<QDate> dayOf(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    const auto d = platform::DateTime::fromWireText(v.toString());
    if (!d || d->msecs() < 86'400'000)
        return std::nullopt;
    return d->date();
}

QString wireDay(const QDate& d)
{
    return platform::DateTime::fromDate(d).toWireText();
}

// Names compared as people type them: case and runs of blanks do not count.
QString nameKey(const QString& name)
{
    // For example, "  Jan   NOVAK " and "jan novak" give the same key. An all-blank name gives an
    // empty key, which the import leaves out of its member map.
    return name.simplified().toCaseFolded();
}

// Returns an empty string for an unlinked version; callers use that as the test for having no
// link.
QString linkOf(QSqlDatabase& db, qint64 version)
{
    return scalar(db, u"SELECT PROJ_GUID FROM MSP_VER_LINK WHERE ID_VER = ?"_s, { version }).toString();
}

// Deleting before inserting keeps at most one link per version. An empty guid stops after the
// delete, which is how removeMSProject unlinks.
void storeLink(QSqlDatabase& db, qint64 version, const QString& guid)
{
    run(db, u"DELETE FROM MSP_VER_LINK WHERE ID_VER = ?"_s, { version });
    if (!guid.isEmpty())
        run(db, u"INSERT INTO MSP_VER_LINK (ID_VER, PROJ_GUID) VALUES (?, ?)"_s, { version, guid });
    Storage::touch(db, u"MSP_VER_LINK"_s);
}

// The guid is the spelling stored in MSP_PROJECT, not the one the caller sent, so links are
// written in the server's form.
struct ExternalProject {
    qint64 id = 0;
    QString guid;
    QString name;
    std::optional<QDate> start;
};

// The project a read or write means: the version's own link when it has one, and no other;
// the one asked for while it has none.
ExternalProject projectFor(QSqlDatabase& db, qint64 version, const QString& asked)
{
    const QString linked = linkOf(db, version);
    // A blank request falls back to the link, so a linked version can be read or written without
    // naming its project.
    const QString guid = asked.trimmed().isEmpty() ? linked : asked.trimmed();
    if (guid.isEmpty())
        throw badRequest(u"harmonogram není propojen s žádným projektem MS Project Serveru a žádný projekt "
                         "nebyl vybrán."_s);
    // Asking for the linked project by name is allowed in any letter case: linked to "AB1", the
    // request "ab1" passes and "CD2" is refused.
    if (!linked.isEmpty() && guid.compare(linked, Qt::CaseInsensitive) != 0)
        throw badRequest(
            u"harmonogram je propojen s projektem %1 MS Project Serveru, s projektem %2 jej nelze "
            "načíst ani do něj zapsat."_s.arg(linked, guid.left(64)));
    QSqlQuery q = run(db,
        u"SELECT ID, PROJ_GUID, NAME, START_DATE FROM MSP_PROJECT WHERE PROJ_GUID = ? COLLATE NOCASE"_s,
        { guid });
    if (!q.next())
        throw notFound(u"projekt %1 na MS Project Serveru neexistuje."_s.arg(guid.left(64)));
    return { q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), dayOf(q.value(3)) };
}

// The gate of every call of the link: the interface on, the caller holding its role, the
// external server answering.
void requireExternalServer(const CallContext& ctx)
{
    // The order decides which error is seen: a switched-off interface is reported before the role
    // is checked, and an outage only to callers who hold the role.
    if (!ctx.config.msProjectInterface)
        throw ServerError(CodeGeneral, u"MS Project Server: Rozhraní MS Project Serveru není zapnuto."_s);
    ctx.require(linkRight);
    if (ctx.config.msProjectUnavailable)
        throw ServerError(
            CodeGeneral, u"MS Project Server: MS Project Server je nedostupný, zkuste to později."_s);
}

// An external task held in memory while the import moves it. Its id is the MSP_TASK row, level is
// the external outline level, and both dates are set, since tasks without a start are not loaded.
struct Task {
    qint64 id = 0;
    int level = 0;
    QString name;
    QDate start, stop;
};

// Touched together at the end of an import. The deletion there has its own list, because it needs
// the dependent tables first; a further schedule table belongs in both.
const QStringList scheduleTables = { u"PP_PROJ_TSH"_s, u"PP_PROJ_TSH_SRC"_s, u"PP_PROJ_TSH_REL"_s };

// Writes the version's schedule to the external project, replacing its tasks, resources and
// links; the version is then linked to it.
void scheduleToExternal(QSqlDatabase& db, qint64 version, const QString& guid, const UserIdentity& user)
{
    requireScheduleEdit(db, user, version);
    const ExternalProject p = projectFor(db, version, guid);
    struct Step {
        qint64 id;
        QString name, guid;
        std::optional<QDate> start, stop;
        int level;
    };
    // The steps are read into memory in row order, so steps[0] is the project's own row and the
    // tasks begin at index 1.
    std::vector<Step> steps;
    {
        QSqlQuery q = run(db,
            u"SELECT ID, NAME, START_DATE, STOP_DATE, STEP_LEVEL, STEP_GUID FROM PP_PROJ_TSH WHERE ID_VER = "
            u"? "
            "ORDER BY STEP_NUMBER, ID"_s,
            { version });
        while (q.next())
            steps.push_back({ q.value(0).toLongLong(), q.value(1).toString(), q.value(5).toString().trimmed(),
                dayOf(q.value(2)), dayOf(q.value(3)), q.value(4).toInt() });
    }
    // With only the project's row there is nothing to export, and steps[1] below would not exist.
    if (steps.size() < 2)
        throw badRequest(u"harmonogram nemá žádný úkol, který by šlo zapsat na MS Project Server."_s);
    // All dates are checked before anything is deleted. The project's row may lack them. The
    // message counts rows from one, so index 1 is reported as row 2.
    for (size_t i = 1; i < steps.size(); ++i) {
        if (!steps[i].start || !steps[i].stop)
            throw badRequest(u"úkol na řádku %1 nemá vyplněný začátek a konec."_s.arg(i + 1));
    }

    // Assignments and links go before the tasks, because the subqueries find them through
    // MSP_TASK; once the tasks were gone, these rows could no longer be matched.
    run(db, u"DELETE FROM MSP_ASSIGN WHERE ID_TASK IN (SELECT ID FROM MSP_TASK WHERE ID_PROJECT = ?)"_s,
        { p.id });
    run(db, u"DELETE FROM MSP_TASK_LINK WHERE ID_TASK IN (SELECT ID FROM MSP_TASK WHERE ID_PROJECT = ?)"_s,
        { p.id });
    run(db, u"DELETE FROM MSP_TASK WHERE ID_PROJECT = ?"_s, { p.id });
    // The fallback is sure to hold a date, as the loop above has checked every row from index 1
    // on.
    const std::optional<QDate> first = steps[0].start ? steps[0].start : steps[1].start;
    run(db, u"UPDATE MSP_PROJECT SET START_DATE = ? WHERE ID = ?"_s, { wireDay(*first), p.id });

    // A task keeps the key its step came with; the others get new ones.
    QHash<qint64, qint64> taskOf;
    // Holds the keys already used, in lower case. When two steps share a GUID, the first in row
    // order keeps it and the later one gets a new key.
    QSet<QString> keys;
    for (size_t i = 1; i < steps.size(); ++i) {
        const Step& s = steps[i];
        QString key = s.guid;
        if (key.isEmpty() || keys.contains(key.toLower()))
            key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        keys.insert(key.toLower());
        // The project's row has no external task, so levels move up by one: step level 2 becomes
        // outline level 1, and level 3 becomes 2. The import adds the one back. TASK_ORDER takes
        // the row index, so the outline order survives.
        taskOf.insert(s.id,
            run(db,
                u"INSERT INTO MSP_TASK (ID_PROJECT, TASK_ORDER, OUTLINE_LEVEL, NAME, START_DATE, "
                u"FINISH_DATE, "
                "TASK_GUID) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                { p.id, qint64(i), std::max(s.level - 1, 1), s.name.left(255), wireDay(*s.start),
                    wireDay(*s.stop), key.left(64) })
                .lastInsertId()
                .toLongLong());
    }
    // SNIP is a percentage and UNITS a fraction: 50 is written as 0.5.
    QSqlQuery sources = run(db,
        u"SELECT s.ID_TSH, m.FULL_NAME, s.SNIP FROM PP_PROJ_TSH_SRC s JOIN PP_PROJ_TEAM m ON m.ID = s.ID_MEM "
        "WHERE s.ID_VER = ? ORDER BY s.ID"_s,
        { version });
    while (sources.next()) {
        // A resource assigned to the project's own row finds no entry in taskOf, gets 0 and is
        // left out.
        const qint64 task = taskOf.value(sources.value(0).toLongLong(), 0);
        if (task > 0)
            run(db, u"INSERT INTO MSP_ASSIGN (ID_TASK, RES_NAME, UNITS) VALUES (?, ?, ?)"_s,
                { task, sources.value(1).toString().left(255), sources.value(2).toDouble() / 100.0 });
    }
    QSqlQuery relations = run(
        db, u"SELECT ID_TSH, ID_PREV_TSH FROM PP_PROJ_TSH_REL WHERE ID_VER = ? ORDER BY ID"_s, { version });
    while (relations.next()) {
        const qint64 task = taskOf.value(relations.value(0).toLongLong(), 0);
        const qint64 previous = taskOf.value(relations.value(1).toLongLong(), 0);
        // A link needs a task at both ends, so a relation from or to the project's row is dropped.
        if (task > 0 && previous > 0)
            run(db, u"INSERT INTO MSP_TASK_LINK (ID_TASK, ID_PREV_TASK) VALUES (?, ?)"_s, { task, previous });
    }
    for (const QString& table : { u"MSP_PROJECT"_s, u"MSP_TASK"_s, u"MSP_ASSIGN"_s, u"MSP_TASK_LINK"_s })
        Storage::touch(db, table);
    // When a link exists, projectFor has already made sure that it names this project, so only a
    // first export stores one.
    if (linkOf(db, version).isEmpty())
        storeLink(db, version, p.guid);
}

void addExternalMethods(MethodTable& t)
{
    t.add(scheduleModule, u"loadMSProjectList"_s, {}, [](CallContext& ctx, const Params&) {
        requireExternalServer(ctx);
        // The list serves the choice of a project, before any version is involved, so no schedule
        // right is checked beyond the common gate.
        return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
            return queryTable(db,
                { { u"PROJ_GUID"_s, ColumnType::Text, 200 }, { u"NAME"_s, ColumnType::Text, 2000 } },
                u"SELECT PROJ_GUID, NAME FROM MSP_PROJECT ORDER BY NAME, ID"_s);
        })));
    });
    t.add(scheduleModule, u"updateFromMSProject"_s,
        { { "IDVer", ParamType::Int64 }, { "GUID", ParamType::Text },
            { "StartPrepare", ParamType::Boolean } },
        [](CallContext& ctx, const Params& p) {
            requireExternalServer(ctx);
            ctx.storage.write([&](QSqlDatabase& db) {
                scheduleFromExternal(
                    db, p.int64("IDVer"), p.text("GUID"), p.boolean("StartPrepare"), ctx.user);
                // The limit is checked inside the same write and after the import, when the
                // version already holds its new rows.
                requireScheduleWithin(db, p.int64("IDVer"), ctx.config.maxScheduleRows);
            });
            return noAnswer();
        });
    t.add(scheduleModule, u"updateToMSProject"_s,
        { { "IDVer", ParamType::Int64 }, { "GUID", ParamType::Text } },
        [](CallContext& ctx, const Params& p) {
            requireExternalServer(ctx);
            ctx.storage.write([&](QSqlDatabase& db) {
                scheduleToExternal(db, p.int64("IDVer"), p.text("GUID"), ctx.user);
            });
            return noAnswer();
        });
    // Unlinking leaves the version's steps and the external tasks as they are; afterwards the
    // version may be linked to another project.
    t.add(scheduleModule, u"removeMSProject"_s, { { "IDVer", ParamType::Int64 } },
        [](CallContext& ctx, const Params& p) {
            requireExternalServer(ctx);
            const qint64 version = p.int64("IDVer");
            ctx.storage.write([&](QSqlDatabase& db) {
                const VersionRights r = requireScheduleEdit(db, ctx.user, version);
                // Without a link the call succeeds quietly and leaves no audit entry.
                if (linkOf(db, version).isEmpty())
                    return;
                storeLink(db, version, {});
                writeAudit(db, r.project, version, WriteKind::Update,
                    u"harmonogram: zrušena vazba na MS Project Server"_s, ctx.user);
            });
            return noAnswer();
        });
}

const AreaRegistration msProjectRegistration({ declareExternalProjects, addExternalMethods });

} // namespace

// Replaces the version's schedule with the external project's tasks: loads the dated ones, moves
// them to the key date, repairs their levels and spans, then writes steps, resources and links. It
// does not pass requireExternalServer itself; updateFromMSProject does so before calling. It
// expects to run inside a storage write.
void scheduleFromExternal(
    QSqlDatabase& db, qint64 version, const QString& guid, bool startPrepare, const UserIdentity& user)
{
    const VersionRights rights = requireScheduleEdit(db, user, version);
    const ExternalProject p = projectFor(db, version, guid);
    QSqlQuery v = run(db, u"SELECT START_DATE, START_DATE_RUN FROM PP_PROJ_VER WHERE ID = ?"_s, { version });
    v.next();
    // startPrepare picks START_DATE, otherwise START_DATE_RUN is the key date; the chosen one must
    // be filled in, even when the other is.
    const std::optional<QDate> key = dayOf(v.value(startPrepare ? 0 : 1));
    if (!key)
        throw badRequest(startPrepare ? u"verze projektu nemá vyplněný začátek přípravy projektu."_s
                                      : u"verze projektu nemá vyplněný začátek realizace projektu."_s);

    std::vector<Task> tasks;
    {
        QSqlQuery q = run(db,
            u"SELECT ID, OUTLINE_LEVEL, NAME, START_DATE, FINISH_DATE FROM MSP_TASK WHERE ID_PROJECT = ? "
            "ORDER BY TASK_ORDER, ID"_s,
            { p.id });
        while (q.next()) {
            const auto start = dayOf(q.value(3));
            const auto stop = dayOf(q.value(4));
            if (!start)
                continue; // a task without dates is no step
            QString name = q.value(2).toString().simplified().left(200);
            // The number counts the tasks kept so far, not the external order: a nameless task
            // after two kept ones becomes number 3, even if undated tasks were skipped between
            // them.
            if (name.isEmpty())
                name = u"Úkol %1"_s.arg(tasks.size() + 1);
            // A finish that is missing or earlier than the start is replaced by the start, giving
            // a one-day step and never a negative duration.
            tasks.push_back({ q.value(0).toLongLong(), q.value(1).toInt(), name, *start,
                stop && *stop >= *start ? *stop : *start });
        }
    }
    if (tasks.empty())
        throw badRequest(
            u"projekt %1 na MS Project Serveru nemá žádný úkol s termíny."_s.arg(p.name.left(200)));

    // The project starts on the chosen key date; every task moves with it.
    QDate from = p.start.value_or(tasks.front().start);
    // A task may begin before its project's own start date. Taking the earliest of all keeps every
    // shifted task on or after the key date.
    for (const Task& t : tasks)
        from = std::min(from, t.start);
    // With an earliest day of 8 March and a key date of 1 April the shift is 24 days, so a task of
    // 10 March starts on 3 April. Gaps between tasks stay the same in calendar days.
    const qint64 shift = from.daysTo(*key);
    // Grows to the latest shifted finish and becomes the end of the project's row.
    QDate last = *key;
    // Outline levels one deeper than the project's row, never more than one below the row before,
    // so that every task has its parent; a parent covers the tasks under it.
    std::vector<int> levels(tasks.size());
    for (size_t i = 0; i < tasks.size(); ++i) {
        Task& t = tasks[i];
        t.start = t.start.addDays(shift);
        t.stop = t.stop.addDays(shift);
        last = std::max(last, t.stop);
        const int above = i == 0 ? 1 : levels[i - 1];
        Q_ASSERT(above >= 1); // std::clamp needs its bounds in order
        // External levels 1, 3, 2 become 2, 3, 3: the second wants 4 but may be only one below the
        // 2 before it, and the third wants 3 and gets it.
        levels[i] = std::clamp(t.level + 1, 2, above + 1);
    }
    for (size_t i = tasks.size(); i-- > 0;) {
        // The rows under a task are those that follow it with a deeper level, up to the first that
        // is not deeper: with levels 2, 3, 4, 3, 2 the first row covers the next three. Widening
        // uses only dates already counted, so last stays right.
        for (size_t j = i + 1; j < tasks.size() && levels[j] > levels[i]; ++j) {
            tasks[i].start = std::min(tasks[i].start, tasks[j].start);
            tasks[i].stop = std::max(tasks[i].stop, tasks[j].stop);
        }
    }

    // The old schedule is deleted only after the key date and the tasks have been checked;
    // resources and relations go before the steps they refer to.
    for (const QString& table : { u"PP_PROJ_TSH_SRC"_s, u"PP_PROJ_TSH_REL"_s, u"PP_PROJ_TSH"_s })
        run(db, u"DELETE FROM %1 WHERE ID_VER = ?"_s.arg(table), { version });
    const QString now = platform::DateTime::currentDateTime().toWireText();
    const QString insert
        = u"INSERT INTO PP_PROJ_TSH (ID_VER, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_DURATION, "
          "STEP_LEVEL, STEP_TYPE, STEP_CODE, STATE, NOTIF, STEP_GUID, CREATE_ID_AUTH, CREATE_TIME, "
          "CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'A', 'N', ?, ?, ?, ?, ?)"_s;
    // Inserts one row and returns its new ID. Both end days count, so 1 to 3 April lasts 3 days.
    // Row number 1 alone gets type MAIN, and STEP_CODE is 1 for a row with others under it.
    const auto addStep = [&](qint64 number, const QString& name, const QDate& start, const QDate& stop,
                             int level, bool parent, const QString& key) {
        return run(db, insert,
            { version, number, name, wireDay(start), wireDay(stop), start.daysTo(stop) + 1, level,
                number == 1 ? u"MAIN"_s : u"STEP"_s, parent ? 1 : 0, key, user.authId, now, user.authId,
                now })
            .lastInsertId()
            .toLongLong();
    };
    const QString projectName = scalar(db,
        u"SELECT p.NAME FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID WHERE v.ID = ?"_s, { version })
                                    .toString();
    // The top row carries this system's project name with the external project's GUID, and spans
    // from the key date to the latest finish.
    addStep(1, projectName.left(200), *key, last, 1, true, p.guid.left(64));
    QHash<qint64, qint64> stepOf;
    for (size_t i = 0; i < tasks.size(); ++i) {
        // In outline order a row is a parent exactly when the next one is deeper.
        const bool parent = i + 1 < tasks.size() && levels[i + 1] > levels[i];
        // Every step gets a fresh GUID, not the external task's. A later export hands these GUIDs
        // back as the task keys.
        const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Row 1 is the project's, so the task at index 0 becomes row 2. stepOf keeps the new step
        // ID for the resources and links below.
        stepOf.insert(tasks[i].id,
            addStep(qint64(i + 2), tasks[i].name, tasks[i].start, tasks[i].stop, levels[i], parent, key));
    }

    // Resources are the version's active team members of the same full name; others stay out.
    QHash<QString, qint64> members;
    {
        QSqlQuery q = run(db,
            u"SELECT ID, FULL_NAME FROM PP_PROJ_TEAM WHERE ID_VER = ? AND STATE = 'A' ORDER BY ID"_s,
            { version });
        while (q.next()) {
            const QString name = nameKey(q.value(1).toString());
            // If two active members share a name, the one with the lower ID gets the assignments.
            if (!name.isEmpty() && !members.contains(name))
                members.insert(name, q.value(0).toLongLong());
        }
    }
    QSet<QPair<qint64, qint64>> assigned;
    QSqlQuery a = run(db,
        u"SELECT a.ID_TASK, a.RES_NAME, a.UNITS FROM MSP_ASSIGN a JOIN MSP_TASK t ON t.ID = a.ID_TASK WHERE "
        "t.ID_PROJECT = ? ORDER BY a.ID"_s,
        { p.id });
    while (a.next()) {
        const qint64 step = stepOf.value(a.value(0).toLongLong(), 0);
        const qint64 member = members.value(nameKey(a.value(1).toString()), 0);
        // Skips tasks that were not loaded, names not found in the team, and a repeated pair: two
        // external resources whose names differ only in case or blanks map to one member, and the
        // first assignment counts.
        if (step == 0 || member == 0 || assigned.contains({ step, member }))
            continue;
        assigned.insert({ step, member });
        // Units of 0.5 give 50, while 2.5 would give 250 and is held at 200; negative units become
        // 0.
        const double share = std::clamp(std::round(a.value(2).toDouble() * 100.0), 0.0, 200.0);
        run(db,
            u"INSERT INTO PP_PROJ_TSH_SRC (ID_VER, ID_TSH, ID_MEM, SNIP, STATE, CREATE_ID_AUTH, CREATE_TIME, "
            "CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, ?, 'A', ?, ?, ?, ?)"_s,
            { version, step, member, share, user.authId, now, user.authId, now });
    }
    QSet<QPair<qint64, qint64>> linked;
    QSqlQuery l = run(db,
        u"SELECT l.ID_TASK, l.ID_PREV_TASK FROM MSP_TASK_LINK l JOIN MSP_TASK t ON t.ID = l.ID_TASK WHERE "
        "t.ID_PROJECT = ? ORDER BY l.ID"_s,
        { p.id });
    while (l.next()) {
        const qint64 step = stepOf.value(l.value(0).toLongLong(), 0);
        const qint64 previous = stepOf.value(l.value(1).toLongLong(), 0);
        // A link is kept only if both its tasks became steps; links of a task to itself and
        // repeated pairs are dropped.
        if (step == 0 || previous == 0 || step == previous || linked.contains({ step, previous }))
            continue;
        linked.insert({ step, previous });
        run(db,
            u"INSERT INTO PP_PROJ_TSH_REL (ID_VER, ID_TSH, ID_PREV_TSH, STATE, CREATE_ID_AUTH, CREATE_TIME, "
            "CHANGE_ID_AUTH, CHANGE_TIME) VALUES (?, ?, ?, 'A', ?, ?, ?, ?)"_s,
            { version, step, previous, user.authId, now, user.authId, now });
    }
    for (const QString& table : scheduleTables)
        Storage::touch(db, table);
    // Unlike the export, this writes the link each time, so an existing one is renewed in the
    // stored spelling of the GUID.
    storeLink(db, version, p.guid);
    writeAudit(db, rights.project, version, WriteKind::Update, u"harmonogram z MS Project Serveru"_s, user);
}

} // namespace appserver
