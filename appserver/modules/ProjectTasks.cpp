// A version's tasks, monitoring indicators and incidents.
#include "appserver/access/ProjectRights.h"
#include "appserver/modules/ContractBonds.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Clock.h"
#include "appserver/store/Errors.h"
#include "appserver/store/PersonName.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Compared with the state that VersionRights reports. A version in this state refuses task and
// incident writes even while it still counts as editable.
constexpr int finishedState = 40;
// The ID_SOLVE value that makes a task's afterWrite fill SOLVED_DATE; any other value clears it.
// The date is filled only when empty, so a task solved on the 3rd and saved again on the 5th keeps
// the 3rd, while one reopened and solved once more gets the new day.
constexpr qint64 solvedState = 3;
// Inclusive: a period of 999 is accepted and 1000 is refused.
constexpr int maxPeriod = 999;

// A table name can't be bound as a parameter, so it is put into the SQL text; pass only the
// constants of this code, never client text. The id is bound. An id without a row ends in the
// not-found error, so callers need no check of their own.
qint64 versionOfRow(QSqlDatabase& db, const QString& table, qint64 id)
{
    const QVariant v = scalar(db, u"SELECT ID_VER FROM %1 WHERE ID = ?"_s.arg(table), { id });
    if (!v.isValid())
        throw notFound(u"záznam %1 neexistuje."_s.arg(id));
    return v.toLongLong();
}

// The version open to changes and not finished.
void requireOpenVersion(const VersionRights& r, qint64 version)
{
    // Tested before the finished state, so a version that is both closed to changes and finished
    // is reported with this message.
    if (!r.editable)
        throw badRequest(
            u"verze projektu %1 není aktivní verzí platného projektu, nelze ji měnit."_s.arg(version));
    if (r.state == finishedState)
        throw badRequest(u"verze projektu %1 je ukončená, nelze ji měnit."_s.arg(version));
}

// The project, version and active version of the row's version, shown with every row.
std::vector<Joined> versionShown()
{
    // Subqueries on the row's own t.ID_VER, not joins, so they can neither drop nor multiply the
    // rows of the list. The alias t has to be the module's table.
    return { { u"ID_PROJ"_s, ColumnType::Id, 0,
                 u"(SELECT v.ID_PROJ FROM PP_PROJ_VER v WHERE v.ID = t.ID_VER)"_s },
        { u"VERSION"_s, ColumnType::Integer, 0,
            u"(SELECT v.VERSION FROM PP_PROJ_VER v WHERE v.ID = t.ID_VER)"_s },
        { u"ACTIVE_VERSION"_s, ColumnType::Integer, 0,
            u"(SELECT p.ACTIVE_VERSION FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID = "
            "t.ID_VER)"_s } };
}

// Rows of a version with state and audit, rights decided by the row in the module's hooks.
Module versionRows(const QString& name, const QString& table, std::vector<Column> columns)
{
    Module m;
    m.name = name;
    m.table = table;
    // The parent version can't be changed once stored. The hooks rely on this: the version whose
    // rights beforeWrite checked is still the row's version after the write.
    m.columns = { idColumn(), parentColumn(fixedOnceSet(id(u"ID_VER"_s))) };
    m.columns.insert(m.columns.end(), columns.begin(), columns.end());
    m.columns.push_back(stateColumn());
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = versionShown();
    const auto names = auditNames();
    m.joined.insert(m.joined.end(), names.begin(), names.end());
    m.order = u"t.ID"_s;
    m.scopeFields = { u"ID_VER"_s };
    // The modules built on this therefore fill both hooks: an existing row is checked in
    // beforeWrite, an added one in afterWrite, when its ID_VER can first be read from the table.
    m.rightsByRow = true;
    m.auditVersion = u"t.ID_VER"_s;
    return m;
}

// --- tasks

const QString taskTable = u"PP_PROJ_TASK"_s;

// Two values of one column the same, a missing date and the zero date alike.
bool sameValue(const Column& c, const QVariant& sent, const QVariant& stored)
{
    // Only dates have a second form of empty. A number 0 or an empty text that isn't null is a
    // real value here and differs from null.
    const auto empty = [&](const QVariant& v) {
        if (v.isNull() || !v.isValid())
            return true;
        if (c.type == ColumnType::Date)
            return v.toString().startsWith(QLatin1String("1899-12-30 00:00:00"));
        return false;
    };
    // From here on both values are filled; one empty and one filled is a change.
    if (empty(sent) || empty(stored))
        return empty(sent) && empty(stored);
    // The sent value and the stored one may arrive as different variant types, so both are
    // converted to the column's kind first: text "5" and number 5 are the same id.
    switch (c.type) {
    case ColumnType::Id:
    case ColumnType::Integer:
        return sent.toLongLong() == stored.toLongLong();
    case ColumnType::Money:
    case ColumnType::Number:
        return sent.toDouble() == stored.toDouble();
    // Text, flags and filled dates must match to the character, so an added trailing space counts
    // as a change.
    default:
        return sent.toString() == stored.toString();
    }
}

// A task's solver without the right to edit it changes its solution state and nothing else.
void requireSolveStateOnly(QSqlDatabase& db, const Module& m, const WriteRequest& w)
{
    // Must run before the update, while the table still holds the old values to compare with. All
    // columns are read because each sent field is then looked up by its name.
    QSqlQuery q = run(db, u"SELECT * FROM %1 WHERE ID = ?"_s.arg(taskTable), { w.id });
    q.next();
    for (const auto& [name, sent] : w.fields.values()) {
        const Column* c = m.column(name);
        if (name == QLatin1String("ID") || name == QLatin1String("ID_SOLVE") || c == nullptr
            || c->source != ColumnSource::Record)
            continue;
        // Sending an unchanged field is allowed, so a card can send the whole record: NAME as
        // stored with a new ID_SOLVE passes, a different NAME is refused and named in the error.
        if (!sameValue(*c, sent, q.value(name)))
            throw noRight(u"řešitel úkolu mění jen stav řešení (%1)"_s.arg(name));
    }
}

// Members typed in by hand are stored with the identity -1, so ids of zero and below are refused
// before the team is asked; otherwise -1 could stand for a person who has no account.
void requireActiveSolver(QSqlDatabase& db, qint64 version, qint64 solver)
{
    if (solver <= 0 || scalar(db, u"SELECT "_s + inTeamSql(u"?"_s), { version, solver }).toInt() != 1)
        throw badRequest(
            u"řešitelem úkolu může být jen aktivní člen projektového týmu převzatý z adresáře."_s);
}

// The server sends no notifications of tasks and incidents: their notification id is none.
Joined noNotification()
{
    return { u"ID_NOTIF"_s, ColumnType::Id, 0, u"0"_s };
}

// The rights to an existing task are settled in beforeWrite, against the old row. The values are
// checked in afterWrite on the stored row, so fields the client left out are judged too. A rule
// that fails there throws when the row is already written and depends on the caller undoing that
// write.
Module projectTask()
{
    Module m = versionRows(u"TdsnProjectTask"_s, taskTable,
        { text(u"NAME"_s, 200), memo(u"DESCRIPTION"_s, 2000),
            fromField(id(u"SOLVER_ID_AUTH"_s), u"IDSolver"_s),
            fromField(date(u"DATE_SUBMISSION"_s), u"SubmissionDate"_s),
            fromField(date(u"DATE_SOLUTION"_s), u"SolutionDate"_s), serverKept(date(u"SOLVED_DATE"_s)),
            fromField(id(u"ID_SOLVE"_s), u"IDSolveState"_s), fromField(flag(u"NOTIF"_s), u"Notification"_s),
            fromField(date(u"NOTIF_DATE"_s), u"NotificationDate"_s),
            fromField(integer(u"ID_TYPE"_s), u"IdType"_s), integer(u"PERIOD"_s),
            fromField(integer(u"PERIOD_TYPE"_s), u"PeriodType"_s) });
    m.joined.push_back(
        { u"SOLVER_PERSON_NAME"_s, ColumnType::Text, 120, personNameOfAuth(u"t.SOLVER_ID_AUTH"_s) });
    // The obligation the task was made for, which its card sends back on a save.
    m.joined.push_back({ u"ID_BOND"_s, ColumnType::Id, 0,
        u"(SELECT MIN(b.ID_BOND) FROM PP_PROJ_BOND_TASK b WHERE b.ID_TASK = t.ID AND b.TASK_TYPE = 'TASK')"_s });
    m.joined.push_back(noNotification());
    m.joined.push_back({ u"SOLVE_NAME"_s, ColumnType::Text, 200,
        u"(SELECT s.NAME FROM PP_TASK_SOLVE s WHERE s.ID = t.ID_SOLVE)"_s });
    // The solver's name is the server's; the obligation is only where the task is linked.
    m.otherFields = { u"SolverName"_s, u"IDBond"_s };
    m.required = { u"NAME"_s };
    m.editsActiveOnly = true;
    m.auditName = u"Úkol projektu"_s;
    m.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            return;
        // Looked up at the time of the call, because the local m of projectTask no longer exists
        // when the hook runs.
        const Module& self = *Catalogue::instance().find(u"TdsnProjectTask"_s);
        const qint64 version = versionOfRow(db, taskTable, w.id);
        const VersionRights r = versionRights(db, w.user, version);
        // Comes before the question of who is asking, so a closed or finished version stops
        // editors, authors and solvers alike.
        requireOpenVersion(r, version);
        QSqlQuery q = run(db,
            u"SELECT COALESCE(CREATE_ID_AUTH, 0), COALESCE(SOLVER_ID_AUTH, 0) FROM %1 WHERE ID = ?"_s.arg(
                taskTable),
            { w.id });
        q.next();
        const bool own = q.value(0).toLongLong() == w.user.authId;
        // Full changes are for those with the edit right and for the task's author while he is in
        // the team. A solver is checked only when he differs from the stored one: with 12 stored,
        // sending 12 passes even if 12 has since left the team, but sending 15 requires 15 to be
        // an active member.
        if (r.canEdit || (r.inTeam && own)) {
            if (w.kind == WriteKind::Update && w.fields.has(u"SOLVER_ID_AUTH"_s)
                && w.fields.number(u"SOLVER_ID_AUTH"_s, 0) != q.value(1).toLongLong())
                requireActiveSolver(db, version, w.fields.number(u"SOLVER_ID_AUTH"_s, 0));
            return;
        }
        // The solver's narrower right covers updates only; his archiving or renewing falls through
        // to the refusal below.
        if (w.kind == WriteKind::Update && q.value(1).toLongLong() == w.user.authId) {
            requireSolveStateOnly(db, self, w);
            return;
        }
        throw noRight(u"editace úkolu projektu"_s);
    };
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        const qint64 version = versionOfRow(db, taskTable, w.id);
        // Adding needs less than editing: being in the team is enough, without the edit right.
        if (w.kind == WriteKind::Add) {
            const VersionRights r = versionRights(db, w.user, version);
            requireOpenVersion(r, version);
            if (!r.canEdit && !r.inTeam)
                throw noRight(u"nový úkol projektu"_s);
        }
        // These two change no values, so an old task that breaks a later rule can still be
        // archived or renewed.
        if (w.kind == WriteKind::Archive || w.kind == WriteKind::Renew)
            return;
        // The defaults decide what a missing value means: no type becomes 0 and is refused, no
        // period becomes 0 and passes, no notification becomes N.
        QSqlQuery q = run(db,
            u"SELECT COALESCE(SOLVER_ID_AUTH, 0), DATE_SUBMISSION, DATE_SOLUTION, COALESCE(ID_SOLVE, 0), "
            "COALESCE(ID_TYPE, 0), COALESCE(PERIOD, 0), COALESCE(PERIOD_TYPE, 0), COALESCE(NOTIF, 'N') FROM "
            "%1 "
            "WHERE ID = ?"_s.arg(taskTable),
            { w.id });
        q.next();
        // Only for a new task. For an update beforeWrite has done this, since the old solver could
        // be compared only there.
        if (w.kind == WriteKind::Add)
            requireActiveSolver(db, version, q.value(0).toLongLong());
        if (q.value(1).isNull() || q.value(2).isNull())
            throw badRequest(u"úkol musí mít datum zadání i datum splnění."_s);
        const qint64 solve = q.value(3).toLongLong();
        if (!scalar(db, u"SELECT 1 FROM PP_TASK_SOLVE WHERE ID = ?"_s, { solve }).isValid())
            throw badRequest(u"stav řešení úkolu %1 neexistuje."_s.arg(solve));
        const int type = q.value(4).toInt();
        if (type != 1 && type != 2)
            throw badRequest(u"úkol je jednorázový (1) nebo opakovaný (2)."_s);
        // Checked for one-off tasks as well, although only repeated ones need a valid period type
        // below.
        const int period = q.value(5).toInt();
        if (period < 0 || period > maxPeriod)
            throw badRequest(u"perioda opakování musí ležet mezi 0 a %1."_s.arg(maxPeriod));
        // A one-off task may carry any period type. For a repeated one a missing type was read as
        // 0, which passes only if the table has a row 0.
        if (type == 2
            && !scalar(db, u"SELECT 1 FROM PP_PERIOD_TYPE WHERE ID = ?"_s, { q.value(6) }).isValid())
            throw badRequest(u"typ periody %1 neexistuje."_s.arg(q.value(6).toLongLong()));
        const QString notif = q.value(7).toString();
        if (notif != QLatin1String("A") && notif != QLatin1String("N"))
            throw badRequest(u"notifikace je A nebo N."_s);
        // The solved date is the server's: the day the task reached the solved state.
        if (solve == solvedState)
            run(db, u"UPDATE %1 SET SOLVED_DATE = ? WHERE ID = ? AND SOLVED_DATE IS NULL"_s.arg(taskTable),
                { platform::DateTime::fromDate(serverNow().date()).toWireText(), w.id });
        else
            run(db, u"UPDATE %1 SET SOLVED_DATE = NULL WHERE ID = ?"_s.arg(taskTable), { w.id });
        // A task of an obligation is linked to it; an update without the obligation keeps the link.
        const qint64 bond = w.fields.otherNumber(u"IDBond"_s, 0);
        // Zero or a missing obligation means nothing to link. An existing link is looked for
        // first, so saving the same card again doesn't link the task twice.
        if (bond > 0
            && !scalar(db,
                u"SELECT 1 FROM PP_PROJ_BOND_TASK WHERE ID_BOND = ? AND ID_TASK = ? AND TASK_TYPE = 'TASK'"_s,
                { bond, w.id })
                    .isValid())
            linkToBond(db, bond, u"TASK"_s, w.id, w.user);
    };
    return m;
}

// --- monitoring indicators

Module projectIndicator()
{
    Module m = versionRows(u"TdsnProjectIndicator"_s, u"PP_PROJ_INDICATOR"_s,
        { text(u"NAME"_s, 200), text(u"CODE"_s, 100),
            // Kept as typed: values with units or words are no numbers.
            fromField(text(u"VALUE_REQ"_s, 100), u"ValueRquired"_s),
            fromField(text(u"VALUE_FILL"_s, 100), u"ValueFilled"_s),
            fromField(date(u"DEADLINE_TIME"_s), u"DeadLine"_s) });
    m.stores = { u"report_project_detail_store"_s };
    m.required = { u"NAME"_s, u"VALUE_REQ"_s, u"VALUE_FILL"_s };
    m.editsActiveOnly = true;
    m.auditName = u"Monitorovací indikátor"_s;
    // Unlike tasks, indicators give authors and team members no right of their own:
    // requireProjectEdit decides for every kind of write.
    m.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add)
            requireProjectEdit(db, w.user, versionOfRow(db, u"PP_PROJ_INDICATOR"_s, w.id));
    };
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            requireProjectEdit(db, w.user, versionOfRow(db, u"PP_PROJ_INDICATOR"_s, w.id));
        // A hit here means failure: the query finds the row only when its deadline is empty. It
        // reads the stored row, so an update that doesn't send the deadline passes on the one
        // already there.
        if ((w.kind == WriteKind::Add || w.kind == WriteKind::Update)
            && scalar(
                db, u"SELECT 1 FROM PP_PROJ_INDICATOR WHERE ID = ? AND DEADLINE_TIME IS NULL"_s, { w.id })
                   .isValid())
            throw badRequest(u"indikátor musí mít termín plnění."_s);
    };
    return m;
}

// --- incidents

const QString inciTable = u"PP_PROJ_INCI"_s;

// Rights follow authorship, not roles: anyone the version lets in may add an incident, and later
// only that author changes it, with no exception for the project's editors.
Module projectInci()
{
    Module m = versionRows(u"TdsnProjectInci"_s, inciTable,
        { text(u"NAME"_s, 200), memo(u"DESCRIPTION"_s, 2000), memo(u"ACTION"_s, 2000),
            serverKept(id(u"ID_AUTH"_s)), fromField(date(u"INCI_DATE"_s), u"IncidentDate"_s),
            fromField(date(u"SOLVE_DATE"_s), u"SolveDate"_s), fromField(id(u"ID_COGE"_s), u"IDCoge"_s) });
    m.joined.push_back({ u"AUTH_PERSON_NAME"_s, ColumnType::Text, 120, personNameOfAuth(u"t.ID_AUTH"_s) });
    m.joined.push_back(noNotification());
    m.joined.push_back({ u"COGE_NAME"_s, ColumnType::Text, 200,
        u"(SELECT c.NAME FROM PP_INCI_COGE c WHERE c.ID = t.ID_COGE)"_s });
    m.required = { u"NAME"_s };
    m.editsActiveOnly = true;
    m.auditName = u"Incident projektu"_s;
    m.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            return;
        const qint64 version = versionOfRow(db, inciTable, w.id);
        // The author too is stopped once the version is finished or no longer active.
        requireOpenVersion(versionRights(db, w.user, version), version);
        // Only who entered an incident changes, archives or renews it.
        if (scalar(db, u"SELECT COALESCE(CREATE_ID_AUTH, 0) FROM %1 WHERE ID = ?"_s.arg(inciTable), { w.id })
                .toLongLong()
            != w.user.authId)
            throw noRight(u"incident mění jen jeho autor"_s);
    };
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add) {
            const qint64 version = versionOfRow(db, inciTable, w.id);
            // Anyone who sees the card reports an incident, while the version is open.
            requireOpenVersion(versionRights(db, w.user, version), version);
            // ID_AUTH is kept by the server and can't come from the client, so it is copied from
            // the audit column, which must already be filled when this hook runs.
            run(db, u"UPDATE %1 SET ID_AUTH = CREATE_ID_AUTH WHERE ID = ?"_s.arg(inciTable), { w.id });
        }
        if (w.kind != WriteKind::Add && w.kind != WriteKind::Update)
            return;
        // A missing ID_COGE is read as 0 and then has to exist in PP_INCI_COGE like any other
        // value.
        QSqlQuery q = run(
            db, u"SELECT INCI_DATE, COALESCE(ID_COGE, 0) FROM %1 WHERE ID = ?"_s.arg(inciTable), { w.id });
        q.next();
        if (q.value(0).isNull())
            throw badRequest(u"incident musí mít datum vzniku."_s);
        if (!scalar(db, u"SELECT 1 FROM PP_INCI_COGE WHERE ID = ?"_s, { q.value(1) }).isValid())
            throw badRequest(u"závažnost incidentu %1 neexistuje."_s.arg(q.value(1).toLongLong()));
    };
    return m;
}

// The task module must be added under the name its own beforeWrite looks up in the catalogue.
void declareProjectTasks(Catalogue& c)
{
    c.add(projectTask());
    c.add(projectIndicator());
    c.add(projectInci());
}

// Built during static initialisation, after the table name constants above it, which the modules
// use. The null second argument means this area adds no methods of its own.
const AreaRegistration projectTasksRegistration({ declareProjectTasks, nullptr });

} // namespace

} // namespace appserver
