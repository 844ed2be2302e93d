#include "appserver/access/ProjectRights.h"
#include "appserver/modules/BudgetRules.h"
#include "appserver/modules/Opinions.h"
#include "appserver/modules/ProjectTimeSheet.h"
#include "appserver/modules/VersionRows.h"
#include "appserver/store/Audit.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/PersonName.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/RecordWriter.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

using Json = nlohmann::json;
using Names = std::initializer_list<const char*>;

// What the project dialog edits of the project and of its version; everything else of the
// record it sends is display data or left unfilled, and would wipe stored values.
constexpr Names projectFields = { "Name", "Description", "Goal", "ContractNum", "IdSubj", "IdPub" };
constexpr Names versionFields
    = { "IdType", "Place", "IdPlace", "IdRatio", "IdTenab", "ActionDescription", "StateDescription",
          "BudgetDescription", "IdIntf", "EcoUcsYes", "EcoUcs", "IdOwner", "IdCarrier", "IdManager" };
constexpr Names keyDates = { "StartDatePrepare", "StartDateRun", "StopDate", "BillDate" };

QString now()
{
    return platform::DateTime::currentDateTime().toWireText();
}

const Module& module(const char* name)
{
    return *Catalogue::instance().find(QLatin1String(name));
}

const Json& fieldsOf(const Json& record)
{
    if (!record.is_object() || !record.contains("fields") || !record["fields"].is_object())
        throw badRequest(u"projekt nemá tvar objektu se členem fields."_s);
    return record["fields"];
}

qint64 number(const Json& fields, const char* name)
{
    if (!fields.contains(name))
        return 0;
    if (!fields[name].is_number_integer())
        throw badRequest(u"pole %1 není celé číslo."_s.arg(QLatin1String(name)));
    return fields[name].get<std::int64_t>();
}

// A record of one table: its row id and the listed fields of the project record.
Json part(const Json& fields, qint64 id, Names names, Json more = Json::object())
{
    Json out = { { "fields", std::move(more) } };
    out["fields"]["ID"] = id;
    for (const char* name : names) {
        if (fields.contains(name))
            out["fields"][name] = fields[name];
    }
    return out;
}

// The state a new project or version starts in: one of the project states.
Json startState(QSqlDatabase& db, const Json& fields)
{
    const qint64 state = number(fields, "IdState");
    if (!scalar(db, u"SELECT 1 FROM PP_PROJ_STATE WHERE ID = ?"_s, { state }).isValid())
        throw badRequest(u"neznámý stav projektu %1."_s.arg(state));
    return state;
}

// A version's state moves: to preparation only from a new version, to realisation from below
// it (back from finished only for the administrator), to finished from any state below.
void requireStateMove(const UserIdentity& user, qint64 from, qint64 to)
{
    const bool allowed = (to == 20 && from == 10) || (to == 30 && from < 30)
        || (to == 30 && from > 30 && user.hasRight(u"Role_Project_Admin"_s)) || (to == 40 && from < 40);
    if (!allowed)
        throw badRequest(u"stav projektu nelze změnit z %1 na %2."_s.arg(from).arg(to));
}

// What the project dialog requires before it saves, re-checked on the rows as written: a
// contract its investor, owner, manager and name; a project besides its support, sustainability,
// share, place, type and description.
void requireDialogFields(QSqlDatabase& db, qint64 version)
{
    QSqlQuery q = run(db,
        u"SELECT p.ID_CAT, TRIM(COALESCE(p.NAME, '')) <> '', TRIM(COALESCE(p.DESCRIPTION, '')) <> '', "
        "COALESCE(p.ID_SUBJ, 0), COALESCE(p.ID_PUB, 0), COALESCE(v.ID_TENAB, 0), COALESCE(v.ID_RATIO, 0), "
        "COALESCE(v.ID_PLACE, 0), COALESCE(v.ID_TYPE, 0), COALESCE(v.ID_OWNER, 0), COALESCE(v.ID_MANAGER, 0) "
        "FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID = ?"_s,
        { version });
    if (!q.next())
        return;
    const bool contract = q.value(0).toInt() == 2;
    auto need = [&](bool filled, const QString& what) {
        if (!filled)
            throw badRequest(u"%1 musí být vyplněno."_s.arg(what));
    };
    need(q.value(1).toInt() == 1, u"Název"_s);
    need(q.value(3).toLongLong() > 0, u"Investor"_s);
    need(q.value(9).toLongLong() > 0, u"Vlastník"_s);
    if (contract) {
        need(q.value(10).toLongLong() > 0, u"Manažer"_s);
        return;
    }
    need(q.value(2).toInt() == 1, u"Popis"_s);
    need(q.value(4).toLongLong() > 0, u"Veřejná podpora"_s);
    need(q.value(5).toLongLong() > 0, u"Udržitelnost"_s);
    need(q.value(6).toLongLong() > 0, u"Podíl"_s);
    need(q.value(7).toLongLong() > 0, u"Místo realizace"_s);
    need(q.value(8).toLongLong() > 0, u"Typ projektu"_s);
}

struct Written {
    qint64 project = 0;
    qint64 version = 0;
};

using Write = std::function<Written(QSqlDatabase&, const Json& fields, const UserIdentity&)>;

// A write method of the project module: the record, then its project's row in the store's list.
// The answer's ID is the version written, or the project for a new one.
Handler projectWrite(Write write, bool answersProject = false)
{
    return [write = std::move(write), answersProject](CallContext& ctx, const Params& p) {
        const Json& fields = fieldsOf(p.value("Projects"));
        const QString store = p.text("Store");
        const bool getPosition = p.boolean("GetPosition");
        const Module& list = module("TdsnProject");
        const Written w = ctx.storage.write([&](QSqlDatabase& db) { return write(db, fields, ctx.user); });
        const ListQuery q(list, ctx.sessions.listState(ctx.user.authId, list.name, store), ctx.user);
        return answer(resultRecord(
            answersProject ? w.project : w.version, getPosition ? q.position(ctx.storage, w.project) : 0));
    };
}

// The project's id of a version that must belong to it when the record names one.
qint64 projectOf(QSqlDatabase& db, const Json& fields, qint64 version)
{
    const qint64 project
        = scalar(db, u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { version }).toLongLong();
    const qint64 named = number(fields, "Id");
    if (project == 0 || (named > 0 && named != project))
        throw notFound(u"verze %1 projektu %2 neexistuje."_s.arg(version).arg(named));
    return project;
}

Written updateVersion(QSqlDatabase& db, const Json& fields, const UserIdentity& user)
{
    const qint64 version = number(fields, "IdVersion");
    const qint64 project = projectOf(db, fields, version);
    requireProjectEdit(db, user, version);
    // The public support is chosen while the version is new.
    if (fields.contains("IdPub")
        && scalar(db,
            u"SELECT 1 FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID WHERE v.ID = ? "
            "AND p.ID_CAT = 1 AND v.ID_STATE <> 10 AND COALESCE(p.ID_PUB, 0) <> ?"_s,
            { version, number(fields, "IdPub") })
               .isValid())
        throw badRequest(u"veřejnou podporu lze změnit jen u nového projektu."_s);
    writeRecord(db, module("PP_PROJ"), WriteKind::Update, part(fields, project, projectFields), user);
    writeRecord(db, module("PP_PROJ_VER"), WriteKind::Update, part(fields, version, versionFields), user);
    requireDialogFields(db, version);
    writeAudit(db, project, version, WriteKind::Update, u"projekt"_s, user);
    return { project, version };
}

// A new project or contract with its first version, or a new version of a project made from
// its active version, which stays as it was.
Written addVersion(QSqlDatabase& db, const Json& fields, const UserIdentity& user)
{
    const Module& versions = module("PP_PROJ_VER");
    qint64 project = number(fields, "Id");
    if (project > 0) {
        const qint64 active = activeVersionOf(db, project);
        requireProjectEdit(db, user, active);
        writeRecord(db, module("PP_PROJ"), WriteKind::Update, part(fields, project, projectFields), user);
        const qint64 next = scalar(
            db, u"SELECT COALESCE(MAX(VERSION), 0) + 1 FROM PP_PROJ_VER WHERE ID_PROJ = ?"_s, { project })
                                .toLongLong();
        // The new version starts new; the key dates and what the dialog does not edit come
        // from the version it was made from. Its document folder is its own.
        Json more = { { "ID_PROJ", project }, { "VERSION", next }, { "ID_STATE", 10 } };
        const qint64 version
            = writeRecord(db, versions, WriteKind::Add, part(fields, 0, versionFields, more), user);
        run(db,
            u"UPDATE PP_PROJ_VER SET (START_DATE, START_DATE_RUN, STOP_DATE, BILL_DATE, ID_IPR, COSTS) = "
            "(SELECT START_DATE, START_DATE_RUN, STOP_DATE, BILL_DATE, ID_IPR, COSTS FROM "
            "PP_PROJ_VER "
            "WHERE ID = ?) WHERE ID = ?"_s,
            { active, version });
        // Editors are people of the project: they keep their right in the new version.
        run(db,
            u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE, CREATE_ID_AUTH, CREATE_TIME, "
            u"CHANGE_ID_AUTH, "
            "CHANGE_TIME) SELECT ?, ID_AUTH, 'A', ?, ?, ?, ? FROM PP_PROJ_EDITOR WHERE ID_VER = ? AND STATE = 'A'"_s,
            { version, user.authId, now(), user.authId, now(), active });
        run(db, u"UPDATE PP_PROJ SET ACTIVE_VERSION = ? WHERE ID = ?"_s, { next, project });
        requireDialogFields(db, version);
        addFirstBudget(db, version, user);
        addScheduleHead(db, version, user);
        writeAudit(db, project, version, WriteKind::Add, u"verze projektu"_s, user);
        return { project, version };
    }
    const bool contract = number(fields, "IdCat") == 2;
    if (!user.hasRight(u"Role_Project_Admin"_s)
        && !user.hasRight(contract ? u"Role_Contract_New"_s : u"Role_Project_Init_New"_s))
        throw noRight(contract ? u"Role_Contract_New"_s : u"Role_Project_Init_New"_s);
    project = writeRecord(db, module("PP_PROJ"), WriteKind::Add,
        part(fields, 0, projectFields, { { "IdCat", contract ? 2 : 1 } }), user);
    run(db, u"UPDATE PP_PROJ SET PROJECT_ID = ?, ACTIVE_VERSION = 1 WHERE ID = ?"_s,
        { u"%1%2-%3"_s.arg(contract ? u"S"_s : u"P"_s)
                .arg(now().left(4))
                .arg(project, 3, 10, QLatin1Char('0')),
            project });
    Json more = { { "ID_PROJ", project }, { "VERSION", 1 }, { "ID_STATE", startState(db, fields) } };
    if (fields.contains("StartDatePrepare"))
        more["StartDatePrepare"] = fields["StartDatePrepare"];
    const qint64 version
        = writeRecord(db, versions, WriteKind::Add, part(fields, 0, versionFields, more), user);
    requireDialogFields(db, version);
    addFirstBudget(db, version, user);
    addScheduleHead(db, version, user);
    writeAudit(db, project, version, WriteKind::Add, u"projekt"_s, user);
    return { project, version };
}

Written changeState(QSqlDatabase& db, const Json& fields, const UserIdentity& user)
{
    const qint64 version = number(fields, "IdVersion");
    const qint64 project = projectOf(db, fields, version);
    requireProjectEdit(db, user, version);
    const qint64 to = number(fields, "IdState");
    requireStateMove(
        user, scalar(db, u"SELECT ID_STATE FROM PP_PROJ_VER WHERE ID = ?"_s, { version }).toLongLong(), to);
    writeRecord(db, module("PP_PROJ_VER"), WriteKind::Update, part(fields, version, { "IdState" }), user);
    writeAudit(db, project, version, WriteKind::Update, u"stav projektu %1"_s.arg(to), user);
    attachAutomaticOpinions(db, version, to, user);
    return { project, version };
}

// The key dates as the version stores them: a date at or before the zero date is one the client
// left empty (or never read), stored as none rather than as 30.12.1899.
Json keyDatesOf(const Json& fields, qint64 version)
{
    Json out = part(fields, version, keyDates);
    for (const char* name : keyDates) {
        if (!out["fields"].contains(name))
            continue;
        Json& value = out["fields"][name];
        if (!value.is_array() || value.size() != 1 || !value[0].is_string())
            continue;
        const auto date = linesToDateTime(QString::fromStdString(value[0].get<std::string>()));
        if (date && date->msecs() <= 0)
            value = nullptr;
    }
    return out;
}

void addProjectWrites(MethodTable& t)
{
    const QString project = u"TdsnProject"_s;
    const Signature write = { { "Projects", ParamType::Json }, { "Store", ParamType::Text },
        { "GetPosition", ParamType::Boolean, true } };
    t.add(project, u"addRecordInit"_s, write,
        [add = projectWrite(addVersion), addProject = projectWrite(addVersion, true)](
            CallContext& ctx, const Params& p) {
            // A new project answers with its position, a new version with its id.
            return number(fieldsOf(p.value("Projects")), "Id") > 0 ? add(ctx, p) : addProject(ctx, p);
        });
    t.add(project, u"updRecordInit"_s, write, projectWrite(updateVersion));
    t.add(project, u"changeState"_s, write, projectWrite(changeState));
    t.add(project, u"setProjectDates"_s, { { "Projects", ParamType::Json } },
        [](CallContext& ctx, const Params& p) {
            const Json& fields = fieldsOf(p.value("Projects"));
            ctx.storage.write([&](QSqlDatabase& db) {
                const qint64 version = number(fields, "IdVersion");
                const qint64 project = projectOf(db, fields, version);
                requireProjectEdit(db, ctx.user, version);
                writeRecord(
                    db, module("PP_PROJ_VER"), WriteKind::Update, keyDatesOf(fields, version), ctx.user);
                moveScheduleHead(db, version, ctx.user);
                writeAudit(db, project, version, WriteKind::Update, u"termíny projektu"_s, ctx.user);
                return 0;
            });
            return noAnswer();
        });
}

Joined personOfAuth(const char* name, const QString& sql)
{
    return { QLatin1String(name), ColumnType::Text, 200,
        u"(SELECT %1 FROM RO_PERSON p WHERE p.ID_AUTH = t.ID_AUTH)"_s.arg(sql) };
}

// The people who may edit a project version besides its creators; removing one archives the row.
void declareEditors(Catalogue& c)
{
    Module editor;
    editor.name = u"TdsnProjectEditor"_s;
    editor.table = u"PP_PROJ_EDITOR"_s;
    editor.columns = { idColumn(), parentColumn(fromField(id(u"ID_VER"_s), u"IDVer"_s)),
        fromField(id(u"ID_AUTH"_s), u"IDAuth"_s), stateColumn() };
    editor.joined = { personOfAuth("FULL_NAME", personFullNameSql()),
        personOfAuth(
            "BUSSINESS_NAME_DEPT", u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = p.ID_SUBJ_DEPT)"_s),
        personOfAuth("BUSSINESS_NAME_ORG", personOrganizationSql(u"p"_s)) };
    editor.order = u"t.ID"_s;
    // The card asks whether the user is an editor: a removed (archived) editor is none.
    editor.storeConditions[u"PROJECT_EDITOR"_s] = { { u"STATE"_s, FilterOp::Equal, u"A"_s } };
    // Only who edits the version names its editors.
    auto access = [](const VersionRights& r, const WriteRequest&, bool) {
        if (!r.canEdit)
            throw noRight(u"editace projektu"_s);
    };
    versionRows(editor, u"Editor projektu"_s, access, [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Update)
            throw badRequest(u"editora nelze měnit, jen přidat nebo odebrat."_s);
        // The version's editors found by the version: + keeps SQLite off the account's index.
        if (w.kind == WriteKind::Add
            && scalar(db,
                u"SELECT 1 FROM PP_PROJ_EDITOR e WHERE e.ID = ? AND (NOT EXISTS (SELECT 1 FROM RO_PERSON p "
                "WHERE p.ID_AUTH = e.ID_AUTH) OR EXISTS (SELECT 1 FROM PP_PROJ_EDITOR o WHERE o.ID <> e.ID "
                "AND o.ID_VER = e.ID_VER AND +o.ID_AUTH = e.ID_AUTH AND o.STATE = 'A'))"_s,
                { w.id })
                   .isValid())
            throw badRequest(u"editor musí být kontakt, který ještě není editorem verze."_s);
    });
    c.add(editor);
}

// The investment actions of a project version. They are archived, never renewed, and a
// finished version takes no changes of them.
void declareActions(Catalogue& c)
{
    Module action;
    action.name = u"TdsnProjectAction"_s;
    action.table = u"PP_PROJ_ACTION"_s;
    action.stores = { u"PROJECT_LIST_ACTIONS_STORE"_s };
    action.columns = { idColumn(), parentColumn(fromField(id(u"ID_VER"_s), u"IDVer"_s)), text(u"NAME"_s, 200),
        date(u"START_DATE"_s), date(u"STOP_DATE"_s), id(u"ID_SUBJ"_s), id(u"ID_PLACE"_s), stateColumn() };
    action.joined = { { u"BUSSINESS_NAME"_s, ColumnType::Text, 200,
                          u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ)"_s },
        { u"PLACE_NAME"_s, ColumnType::Text, 200,
            u"(SELECT c.NAME FROM PP_PROJ_PLACE c WHERE c.ID = t.ID_PLACE)"_s } };
    action.order = u"t.START_DATE, t.NAME"_s;
    action.editsActiveOnly = true;
    action.required = { u"NAME"_s };
    // Who edits the version writes every action; a member of its team adds actions and changes
    // the ones he created.
    auto access = [](const VersionRights& r, const WriteRequest& w, bool own) {
        if (r.state == 40)
            throw badRequest(u"akce ukončeného projektu nelze měnit."_s);
        if (!r.canEdit && !(r.inTeam && (w.kind == WriteKind::Add || own)))
            throw noRight(u"editace akce projektu"_s);
    };
    versionRows(action, u"Akce projektu"_s, access, [](QSqlDatabase&, const WriteRequest&) {});
    c.add(action);
}

void declareProjectWrites(Catalogue& c)
{
    declareEditors(c);
    declareActions(c);
}

const AreaRegistration projectWritesRegistration({ declareProjectWrites, addProjectWrites });

} // namespace

// Rows of a project version (editors, actions): stamped and audited on their version, archived and
// never renewed. The right is asked before anything is written, on the version the record names
// for an add and on the row's own version otherwise, which the row keeps. `rules` are the
// module's own, asked after the write.
void versionRows(Module& m, const QString& what, RowAccess access,
    std::function<void(QSqlDatabase&, const WriteRequest&)> rules)
{
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    const auto names = auditNames();
    m.joined.insert(m.joined.end(), names.begin(), names.end());
    m.auditVersion = u"t.ID_VER"_s;
    m.auditName = what;
    m.undelete = false;
    m.rightsByRow = true;
    m.beforeWrite = [table = m.table, access = std::move(access)](QSqlDatabase& db, const WriteRequest& w) {
        qint64 version = w.fields.number(u"ID_VER"_s, 0);
        bool own = false;
        if (w.kind != WriteKind::Add) {
            QSqlQuery q
                = run(db, u"SELECT ID_VER, CREATE_ID_AUTH FROM %1 WHERE ID = ?"_s.arg(table), { w.id });
            q.next();
            // A delete names the row by its id alone.
            if (w.kind == WriteKind::Update && w.fields.has(u"ID_VER"_s)
                && version != q.value(0).toLongLong())
                throw badRequest(u"řádek nelze přesunout do jiné verze projektu."_s);
            version = q.value(0).toLongLong();
            own = q.value(1).toLongLong() == w.user.authId;
        }
        const VersionRights r = versionRights(db, w.user, version);
        if (!r.editable)
            throw badRequest(
                u"verze projektu %1 není aktivní verzí platného projektu, nelze ji měnit."_s.arg(version));
        access(r, w, own);
    };
    m.afterWrite = std::move(rules);
}

} // namespace appserver
