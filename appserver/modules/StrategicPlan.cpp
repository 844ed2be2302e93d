/*
 * Declares the strategic plan as four nested levels (plan, domain, goal, action) and the table
 * that ties project versions to actions. The levels share one recipe, level(), which lays the
 * common columns, order and rights around each level's own columns, and declareStrategicPlan then
 * adds parent scope and checks. The checks are hooks stored in the Module: they query the written
 * row by its id and throw to refuse the write. The three lower levels and the project measures
 * both judge states through chainOf, so a change to its queries affects both.
 */
#include "appserver/access/ProjectRights.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Columns come out as ID, the level's own, NAME, DESCRIPTION, state, audit; for the plan that is
// ID, YEAR_FROM, YEAR_TO, NAME and so on. The stem Strategic_Plan_Goal gives the rights
// Role_Strategic_Plan_Goal_New, _Edit and _Delete. Scope and hooks are left for the caller to set.
Module level(const QString& module, const QString& table, const QString& rightStem, std::vector<Column> own)
{
    Module m;
    m.name = module;
    m.table = table;
    m.columns = { idColumn() };
    m.columns.insert(m.columns.end(), own.begin(), own.end());
    m.columns.insert(m.columns.end(), { text(u"NAME"_s, 200), memo(u"DESCRIPTION"_s, 2000), stateColumn() });
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    m.order = u"t.NAME COLLATE NOCASE"_s;
    m.rightNew = { u"Role_%1_New"_s.arg(rightStem) };
    m.rightEdit = { u"Role_%1_Edit"_s.arg(rightStem) };
    m.rightDelete = { u"Role_%1_Delete"_s.arg(rightStem) };
    return m;
}

// Takes the column and the record field apart because their spellings differ, as in ID_PLAIN and
// IDPlan.
Column parent(const char* column, const char* field)
{
    return fromField(id(QLatin1String(column)), QLatin1String(field));
}

// The SQL must be a bracketed subselect on the row alias t; its width of 200 matches the NAME
// column that level() declares.
Joined nameOf(const char* name, const char* sql)
{
    return { QLatin1String(name), ColumnType::Text, 200, QLatin1String(sql) };
}

// The states of a row and of each level above it, from the row's own level up to the plan; a
// missing parent reads as an empty state.
struct Chain {
    // Levels below the row's own are filled with 'A', so a domain in an active plan reads as A,
    // its own state, A, A.
    QString plan, domain, goal, action;
};

// SQL reading the chain of a row of `table`, bound to its id.
Chain chainOf(QSqlDatabase& db, const QString& table, qint64 id)
{
    // LEFT JOIN keeps the row when a parent is missing, and COALESCE turns the gap into an empty
    // text. A gap also empties all levels above it: an action whose goal is missing yields empty
    // goal, domain and plan. Only these four table names are keys; with another one, at() throws
    // std::out_of_range.
    static const std::map<QString, QString> sql = {
        { u"SP_PLAIN"_s, u"SELECT p.STATE, 'A', 'A', 'A' FROM SP_PLAIN p WHERE p.ID = ?"_s },
        { u"SP_DOMAIN"_s,
            u"SELECT COALESCE(p.STATE, ''), d.STATE, 'A', 'A' FROM SP_DOMAIN d "
            "LEFT JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE d.ID = ?"_s },
        { u"SP_GOAL"_s,
            u"SELECT COALESCE(p.STATE, ''), COALESCE(d.STATE, ''), g.STATE, 'A' FROM SP_GOAL g "
            "LEFT JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN LEFT JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN "
            "WHERE g.ID = ?"_s },
        { u"SP_ACTION"_s,
            u"SELECT COALESCE(p.STATE, ''), COALESCE(d.STATE, ''), COALESCE(g.STATE, ''), a.STATE "
            "FROM SP_ACTION a LEFT JOIN SP_GOAL g ON g.ID = a.ID_GOAL LEFT JOIN SP_DOMAIN d ON "
            "d.ID = g.ID_DOMAIN LEFT JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE a.ID = ?"_s },
    };
    QSqlQuery q = run(db, sql.at(table), { id });
    // An unknown id gives four empty states, which the callers read as missing.
    if (!q.next())
        return {};
    return { q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString() };
}

// A level is written only under active parents: an archived plan, domain or goal takes no
// change of anything below it, and a row never hangs under a parent that does not exist.
void requireActiveParents(QSqlDatabase& db, const QString& table, qint64 id)
{
    // The row's own state is fetched but not judged, so a goal can itself be archived while its
    // domain and plan are active. Levels are tested from the plan down, and the highest one that
    // fails gives the message.
    const Chain c = chainOf(db, table, id);
    // Empty is tested before the comparison with 'A', otherwise a missing parent would be reported
    // as archived.
    const auto check = [](const QString& state, const QString& what) {
        if (state.isEmpty())
            throw badRequest(u"%1 neexistuje."_s.arg(what));
        if (state != u"A"_s)
            throw badRequest(u"%1 je v archivu; pod touto úrovní plánu nelze nic měnit."_s.arg(what));
    };
    if (table != u"SP_PLAIN"_s)
        check(c.plan, u"strategický plán"_s);
    if (table == u"SP_GOAL"_s || table == u"SP_ACTION"_s)
        check(c.domain, u"oblast plánu"_s);
    if (table == u"SP_ACTION"_s)
        check(c.goal, u"cíl oblasti"_s);
}

// Needs m.table already set, and replaces an afterWrite hook set earlier. The hook does not look
// at the kind of write.
void guardLevel(Module& m)
{
    // The name is copied and captured by value because the hook outlives this call and must not
    // refer back to m.
    const QString table = m.table;
    m.afterWrite
        = [table](QSqlDatabase& db, const WriteRequest& w) { requireActiveParents(db, table, w.id); };
}

// A plan's period: both years given, the first not after the last.
void requirePlanYears(QSqlDatabase& db, qint64 id)
{
    // COALESCE makes an unfilled year 0, which the range test below then refuses.
    QSqlQuery q = run(
        db, u"SELECT COALESCE(YEAR_FROM, 0), COALESCE(YEAR_TO, 0) FROM SP_PLAIN WHERE ID = ?"_s, { id });
    if (!q.next())
        throw notFound(u"strategický plán neexistuje."_s);
    const qint64 from = q.value(0).toLongLong();
    const qint64 to = q.value(1).toLongLong();
    // Accepted years run from 1 to 9999.
    if (from <= 0 || to <= 0 || from > 9999 || to > 9999)
        throw badRequest(u"strategický plán musí mít vyplněno období od a do."_s);
    // Equal years pass, so a plan for 2021 to 2021 is valid, while 2027 to 2021 is refused.
    if (from > to)
        throw badRequest(u"období strategického plánu nemůže začínat po svém konci."_s);
}

// The action a measure names, with its goal, domain and plan, all active.
void requireActiveAction(QSqlDatabase& db, qint64 action)
{
    // Unlike requireActiveParents, this judges the action's own state too. An action that exists
    // but has lost its goal gets the second message, since an empty state is not 'A'.
    const Chain c = chainOf(db, u"SP_ACTION"_s, action);
    if (c.action.isEmpty())
        throw badRequest(u"opatření strategického plánu neexistuje."_s);
    if (c.action != u"A"_s || c.goal != u"A"_s || c.domain != u"A"_s || c.plan != u"A"_s)
        throw badRequest(
            u"opatření strategického plánu nebo některá jeho nadřízená úroveň je archivována."_s);
}

qint64 versionOfMeasure(QSqlDatabase& db, qint64 measure)
{
    // Project rights depend on the version, but a write carries only the measure's id, so the
    // version is looked up from the stored row.
    const QVariant v = scalar(db, u"SELECT ID_VER FROM PP_PROJ_PLAN WHERE ID = ?"_s, { measure });
    if (!v.isValid())
        throw notFound(u"opatření projektu neexistuje."_s);
    return v.toLongLong();
}

// Only text columns carry a length; ids and integers get 0.
Joined planJoined(const char* name, ColumnType type, const char* sql)
{
    return { QLatin1String(name), type, type == ColumnType::Text ? 200 : 0, QLatin1String(sql) };
}

// The strategic plan actions a project version serves, each with a note and its item of the
// integrated development plan.
Module projectPlan()
{
    Module m;
    m.name = u"TdsnProjectPlan"_s;
    m.table = u"PP_PROJ_PLAN"_s;
    m.stores = { u"report_project_detail_store"_s };
    // ID_VER and ID_ACTION are declared fixed once set, which is why the hook after the write
    // tests the action only on Add.
    m.columns = { idColumn(), parentColumn(fixedOnceSet(id(u"ID_VER"_s))), fixedOnceSet(id(u"ID_ACTION"_s)),
        id(u"ID_IPR"_s), memo(u"DESCRIPTION"_s, 2000), stateColumn() };
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    // Each value is a subselect of its own, so a broken link leaves that value NULL and the
    // measure stays in the list. States are not filtered, so names of archived levels still show.
    m.joined = { planJoined("ID_PROJ", ColumnType::Id,
                     "(SELECT v.ID_PROJ FROM PP_PROJ_VER v WHERE v.ID = t.ID_VER)"),
        planJoined(
            "VERSION", ColumnType::Integer, "(SELECT v.VERSION FROM PP_PROJ_VER v WHERE v.ID = t.ID_VER)"),
        planJoined("ACTIVE_VERSION", ColumnType::Integer,
            "(SELECT p.ACTIVE_VERSION FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID = "
            "t.ID_VER)"),
        planJoined(
            "NAME_ACTION", ColumnType::Text, "(SELECT a.NAME FROM SP_ACTION a WHERE a.ID = t.ID_ACTION)"),
        planJoined("NAME_GOAL", ColumnType::Text,
            "(SELECT g.NAME FROM SP_ACTION a JOIN SP_GOAL g ON g.ID = a.ID_GOAL WHERE a.ID = t.ID_ACTION)"),
        planJoined("NAME_DOMAIN", ColumnType::Text,
            "(SELECT d.NAME FROM SP_ACTION a JOIN SP_GOAL g ON g.ID = a.ID_GOAL JOIN SP_DOMAIN d ON "
            "d.ID = g.ID_DOMAIN WHERE a.ID = t.ID_ACTION)"),
        planJoined("NAME_PLAIN", ColumnType::Text,
            "(SELECT p.NAME FROM SP_ACTION a JOIN SP_GOAL g ON g.ID = a.ID_GOAL JOIN SP_DOMAIN d ON "
            "d.ID = g.ID_DOMAIN JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE a.ID = t.ID_ACTION)") };
    const auto names = auditNames();
    m.joined.insert(m.joined.end(), names.begin(), names.end());
    // The record carries the names and ids above the action for display only.
    m.otherFields = { u"NameAction"_s, u"IdPlan"_s, u"NamePlan"_s, u"IdDomain"_s, u"NameDomain"_s,
        u"IdGoal"_s, u"NameGoal"_s };
    m.order = u"t.ID"_s;
    m.scopeFields = { u"ID_VER"_s };
    m.rightsByRow = true;
    m.editsActiveOnly = true;
    m.auditVersion = u"t.ID_VER"_s;
    m.auditName = u"Opatření strategického plánu"_s;
    m.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        // A new measure has no stored row to read a version from, so Add is checked after the
        // write instead. Other kinds are checked here, against the version the row belongs to
        // before the change.
        if (w.kind != WriteKind::Add)
            requireProjectEdit(db, w.user, versionOfMeasure(db, w.id));
    };
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        // Other kinds had their right checked before the write, and they set no reference that
        // needs testing.
        if (w.kind != WriteKind::Add && w.kind != WriteKind::Update)
            return;
        requireProjectEdit(db, w.user, versionOfMeasure(db, w.id));
        // An update skips this test, so the note of an existing measure can still be changed after
        // its action has been archived.
        if (w.kind == WriteKind::Add)
            requireActiveAction(
                db, scalar(db, u"SELECT ID_ACTION FROM PP_PROJ_PLAN WHERE ID = ?"_s, { w.id }).toLongLong());
        // The plan item is optional: NULL and 0 both count as none, and only another value must
        // exist in PP_PROJ_IPR.
        const qint64 ipr
            = scalar(db, u"SELECT COALESCE(ID_IPR, 0) FROM PP_PROJ_PLAN WHERE ID = ?"_s, { w.id })
                  .toLongLong();
        if (ipr != 0 && !scalar(db, u"SELECT 1 FROM PP_PROJ_IPR WHERE ID = ?"_s, { ipr }).isValid())
            throw badRequest(u"položka IPR neexistuje."_s);
    };
    return m;
}

// The strategic plan: plans, their domains, goals and actions, each level scoped to its parent.
void declareStrategicPlan(Catalogue& c)
{
    Module plan = level(u"TdsnStrategicPlan"_s, u"SP_PLAIN"_s, u"Strategic_Plan"_s,
        { integer(u"YEAR_FROM"_s), integer(u"YEAR_TO"_s) });
    // The plan has no parent, so it gets the check of its years in place of guardLevel.
    plan.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add || w.kind == WriteKind::Update)
            requirePlanYears(db, w.id);
    };
    c.add(plan);

    Module domain = level(u"TdsnStrategicPlanDomain"_s, u"SP_DOMAIN"_s, u"Strategic_Plan_Domain"_s,
        { parent("ID_PLAIN", "IDPlan") });
    domain.scopeFields = { u"ID_PLAIN"_s };
    guardLevel(domain);
    c.add(domain);

    Module goal = level(u"TdsnStrategicPlanGoal"_s, u"SP_GOAL"_s, u"Strategic_Plan_Goal"_s,
        { parent("ID_DOMAIN", "IDDomain") });
    goal.scopeFields = { u"ID_DOMAIN"_s };
    guardLevel(goal);
    c.add(goal);

    Module action = level(u"TdsnStrategicPlanAction"_s, u"SP_ACTION"_s, u"Strategic_Plan_Action"_s,
        { parent("ID_GOAL", "IDGoal") });
    action.scopeFields = { u"ID_GOAL"_s };
    guardLevel(action);
    // level() has already put the audit names here; the assignment below would drop them, so they
    // are kept aside and appended again.
    const auto audit = action.joined;
    action.joined = { nameOf("NAME_GOAL", "(SELECT g.NAME FROM SP_GOAL g WHERE g.ID = t.ID_GOAL)"),
        nameOf("NAME_DOMAIN",
            "(SELECT d.NAME FROM SP_GOAL g JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN "
            "WHERE g.ID = t.ID_GOAL)"),
        nameOf("NAME_PLAN",
            "(SELECT p.NAME FROM SP_GOAL g JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN "
            "JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE g.ID = t.ID_GOAL)") };
    action.joined.insert(action.joined.end(), audit.begin(), audit.end());
    c.add(action);

    c.add(projectPlan());
}

// The first entry declares modules; the second, for wire methods, is empty because this area has
// none of its own.
const AreaRegistration strategicPlanRegistration({ declareStrategicPlan, nullptr });

} // namespace

} // namespace appserver
