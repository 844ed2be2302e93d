// The obligations of a contract version, the tasks and schedule steps linked to them and the
// contract's parties they bind. Every write needs the edit right on the obligation's version.
#include "appserver/modules/ContractBonds.h"

#include "appserver/access/ProjectRights.h"
#include "appserver/modules/VersionRows.h"
#include "appserver/store/Audit.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"
#include "platform/DateTime.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Three catalogue modules and two callable methods are declared here and hooked in by one
// registration object; linkToBond is the only function offered outside. Obligations and obliged
// subjects are written through their modules, whose hooks check the right and then test the row.
// Links take another path: attachTask and detachTask run their own SQL inside a storage write and
// make the audit entry themselves. Whatever is written, the right is decided by the ID_VER stored
// with the obligation, which requireBondEdit looks up for links and subjects.
const QString bondModule = u"TdsnProjectBond"_s;
const QString linkModule = u"TdsnProjectBondTask"_s;
const QString linkTable = u"PP_PROJ_BOND_TASK"_s;
const QString taskLink = u"TASK"_s;
const QString stepLink = u"TSH"_s;
// The date a client sends for "no date"; a term must lie after it.
const QString zeroDate = u"1899-12-30 00:00:00.000"_s;

// The version comes from the stored obligation and not from the request, so a caller cannot name
// the version his right is measured against.
qint64 versionOfBond(QSqlDatabase& db, qint64 bond)
{
    const QVariant v = scalar(db, u"SELECT ID_VER FROM PP_PROJ_BOND WHERE ID = ?"_s, { bond });
    if (!v.isValid())
        throw notFound(u"závazek %1 neexistuje."_s.arg(bond));
    return v.toLongLong();
}

// Who edits the obligation's version writes the obligation's links; the version found.
qint64 requireBondEdit(QSqlDatabase& db, const UserIdentity& user, qint64 bond)
{
    // The lookup runs first, so an unknown obligation is reported as not found and not as a
    // missing right. Callers reuse the version returned: linkToBond for matching the task and
    // filling ID_VER, unlink for the audit entry.
    const qint64 version = versionOfBond(db, bond);
    requireProjectEdit(db, user, version);
    return version;
}

// A link is made once and removed, never changed: who made it and when.
std::vector<Column> created()
{
    // Relies on auditColumns() listing the creator and the creation time first; linkToBond fills
    // these two itself as CREATE_ID_AUTH and CREATE_TIME.
    const auto audit = auditColumns();
    return { audit[0], audit[1] };
}

// A text of blanks only is no text.
QString filled(const QString& column)
{
    // SQLite's TRIM strips only spaces unless given a set, hence the added tab, line feed and
    // carriage return. A space followed by a line feed gives '' and counts as empty, as does NULL.
    // The column is pasted into the SQL, so pass fixed column names only.
    return u"TRIM(COALESCE(%1, ''), ' ' || char(9, 10, 13)) <> ''"_s.arg(column);
}

// Content, a state of the code list and a term; the notification on a new one.
void bondRules(QSqlDatabase& db, const WriteRequest& w)
{
    if (w.kind != WriteKind::Add && w.kind != WriteKind::Update)
        return;
    // Reads the row back by its id, so on an add it must already be inserted, and on an update the
    // fields the record left out are tested with their stored values. Dates are compared as text,
    // which works because year, month and day stand in that order: '2024-05-01 00:00:00.000' is
    // above zeroDate, while zeroDate itself and the '' made of NULL are not. One date or one
    // filled text is enough.
    QSqlQuery q = run(db,
        u"SELECT COALESCE(t.ID_STATE, 0), EXISTS (SELECT 1 FROM PP_BOND_STATE s WHERE s.ID = t.ID_STATE), "
        "COALESCE(t.NOTIF, ''), COALESCE(t.DATE_FULFILLMENT, '') > ? OR COALESCE(t.DATE_DURATION, '') > ? "
        "OR %1 OR %2 FROM PP_PROJ_BOND t WHERE t.ID = ?"_s.arg(
            filled(u"t.TEXT_FULFILLMENT"_s), filled(u"t.TEXT_DURATION"_s)),
        { zeroDate, zeroDate, w.id });
    q.next();
    // An obligation without a state fails here too: NULL matches no row of the code list and is
    // reported as state 0.
    if (!q.value(1).toBool())
        throw badRequest(u"stav závazku %1 neexistuje."_s.arg(q.value(0).toLongLong()));
    if (!q.value(3).toBool())
        throw badRequest(u"závazek musí mít termín plnění nebo trvání (datum nebo text)."_s);
    const QString notif = q.value(2).toString();
    // A stored obligation keeps the flag it has; only a new one must be notified.
    if (w.kind == WriteKind::Add && notif != QLatin1String("A"))
        throw badRequest(u"nový závazek musí mít zapnutou notifikaci."_s);
    // Only an update can fail here, because an add with anything but A was refused just above. A
    // NULL flag was read as '' and is refused.
    if (notif != QLatin1String("A") && notif != QLatin1String("N"))
        throw badRequest(u"notifikace je A nebo N."_s);
}

// The obligations: archived, never renewed. The card sends no description: an empty one keeps
// what is stored.
void declareBonds(Catalogue& c)
{
    Module bond;
    bond.name = bondModule;
    bond.table = u"PP_PROJ_BOND"_s;
    // fromField gives the name a column has in the client's record. Mind the spelling: the record
    // says TextFulfilment where the column is TEXT_FULFILLMENT.
    bond.columns = { idColumn(), parentColumn(fixedOnceSet(id(u"ID_VER"_s))), id(u"ID_STATE"_s),
        text(u"NAME"_s, 2000), keptWhenBlank(memo(u"DESCRIPTION"_s, 4000)), date(u"DATE_FULFILLMENT"_s),
        date(u"DATE_DURATION"_s), fromField(text(u"TEXT_FULFILLMENT"_s, 100), u"TextFulfilment"_s),
        text(u"TEXT_DURATION"_s, 100), fromField(flag(u"NOTIF"_s), u"Notification"_s),
        fromField(date(u"NOTIF_DATE"_s), u"NotificationDate"_s), stateColumn() };
    bond.joined = { codeName("NAME_STATE", "PP_BOND_STATE", "ID_STATE") };
    bond.order = u"t.ID"_s;
    bond.required = { u"NAME"_s };
    bond.scopeFields = { u"ID_VER"_s };
    // The contract overview reads them without disturbing the open tab's filter.
    bond.stores = { u"REPORT_CONTRACT_STORE"_s };
    bond.editsActiveOnly = true;
    // The edit right alone decides, for every kind of write. Unlike the addenda of a contract,
    // neither team membership nor having created the row helps.
    auto access = [](const VersionRights& r, const WriteRequest&, bool) {
        if (!r.canEdit)
            throw noRight(u"editace projektu"_s);
    };
    versionRows(bond, u"Závazek smlouvy"_s, access, bondRules);
    c.add(bond);
}

// The task or step a link names, shown with the link.
Joined linked(const char* name, ColumnType type, int size, const char* task, const char* step)
{
    // ID_TASK points into one of two tables, and TASK_TYPE tells which, so the id alone is
    // ambiguous. In the pattern %1 is the task's column and %2 the step's, although %2 comes
    // first: for START_DATE a step gives START_DATE and a task gives DATE_SUBMISSION. If the task
    // is gone, the value is NULL.
    return { QLatin1String(name), type, size,
        u"CASE t.TASK_TYPE WHEN 'TSH' THEN (SELECT s.%2 FROM PP_PROJ_TSH s WHERE s.ID = t.ID_TASK) "
        "ELSE (SELECT k.%1 FROM PP_PROJ_TASK k WHERE k.ID = t.ID_TASK) END"_s.arg(
            QLatin1String(task), QLatin1String(step)) };
}

// The links of an obligation to tasks and steps: written only by attaching and detaching. A step
// the schedule's save removes takes its links with it.
void declareLinks(Catalogue& c)
{
    Module link;
    link.name = linkModule;
    link.table = linkTable;
    // attachTask and detachTask read their record through these columns too, so the field IdBond
    // reaches them as ID_BOND. ID_VER is kept by the server: linkToBond writes the obligation's
    // version there.
    link.columns
        = { idColumn(), fromField(id(u"ID_BOND"_s), u"IdBond"_s), fromField(id(u"ID_TASK"_s), u"IdTask"_s),
              serverKept(id(u"ID_VER"_s)), fromField(text(u"TASK_TYPE"_s, 4), u"TaskType"_s) };
    for (const Column& a : created())
        link.columns.push_back(a);
    link.joined = { linked("NAME", ColumnType::Text, 200, "NAME", "NAME"),
        linked("START_DATE", ColumnType::Date, 0, "DATE_SUBMISSION", "START_DATE"),
        linked("STOP_DATE", ColumnType::Date, 0, "DATE_SOLUTION", "STOP_DATE"), auditNames()[0] };
    link.order = u"t.ID"_s;
    link.scopeFields = { u"ID_BOND"_s };
    link.writable = false;
    // unlink deletes the row outright, so there is nothing left to renew.
    link.undelete = false;
    // The test of TASK_TYPE matters because tasks and steps may share id numbers: deleting step 7
    // removes the links TSH/7 and must leave TASK/7 alone.
    link.schemaSql
        = { u"CREATE TRIGGER IF NOT EXISTS PP_PROJ_BOND_TASK_STEP_GONE AFTER DELETE ON PP_PROJ_TSH "
            "BEGIN DELETE FROM PP_PROJ_BOND_TASK WHERE TASK_TYPE = 'TSH' AND ID_TASK = OLD.ID; END"_s };
    c.add(link);
}

// An obliged subject is an active party of the obligation's version, once.
void requireParty(QSqlDatabase& db, qint64 link)
{
    // Works on the row just inserted, so it belongs in afterWrite. The join to the obligation
    // compares the party's version with the obligation's. In the second test o.ID <> t.ID leaves
    // out the new row itself; without it the row would be its own duplicate and each add would be
    // refused.
    QSqlQuery q = run(db,
        u"SELECT EXISTS (SELECT 1 FROM PP_PROJ_SUBJ s JOIN PP_PROJ_BOND b ON b.ID = t.ID_BOND WHERE s.ID = "
        "t.ID_PROJECT_SUBJ AND s.ID_VER = b.ID_VER AND s.STATE = 'A'), EXISTS (SELECT 1 FROM "
        "PP_PROJ_BOND_SUBJ o WHERE o.ID_BOND = t.ID_BOND AND o.ID_PROJECT_SUBJ = t.ID_PROJECT_SUBJ AND o.ID "
        "<> t.ID) FROM PP_PROJ_BOND_SUBJ t WHERE t.ID = ?"_s,
        { link });
    q.next();
    if (!q.value(0).toBool())
        throw badRequest(u"povinný subjekt musí být aktivní smluvní stranou verze závazku."_s);
    if (q.value(1).toBool())
        throw badRequest(u"smluvní strana už je povinným subjektem závazku."_s);
}

// The parties an obligation binds: added and removed, never changed.
void declareSubjects(Catalogue& c)
{
    Module subject;
    subject.name = u"TdsnProjectBondSubj"_s;
    subject.table = u"PP_PROJ_BOND_SUBJ"_s;
    subject.columns = { idColumn(), parentColumn(fromField(id(u"ID_BOND"_s), u"IdBond"_s)),
        fromField(id(u"ID_PROJECT_SUBJ"_s), u"IdProjectSubj"_s) };
    for (const Column& a : created())
        subject.columns.push_back(a);
    // The same name serves as the shown column and as the column of PP_PROJ_SUBJ, so it must exist
    // there exactly as spelled, BUSSINESS_NAME included. Values are read at listing time, not
    // copied when the subject is added. STATE is among them since a party may be archived after it
    // became obliged; requireParty looks only at the moment of adding.
    const auto party = [](const char* name, ColumnType type, int size) {
        return Joined { QLatin1String(name), type, size,
            u"(SELECT s.%1 FROM PP_PROJ_SUBJ s WHERE s.ID = t.ID_PROJECT_SUBJ)"_s.arg(QLatin1String(name)) };
    };
    subject.joined = { party("ID_SUBJ", ColumnType::Id, 0), party("ID_FORM", ColumnType::Id, 0),
        party("SUBJ_TYPE", ColumnType::Text, 4), party("BUSSINESS_NAME", ColumnType::Text, 120),
        party("ICO", ColumnType::Text, 10), party("DIC", ColumnType::Text, 16),
        party("PHONE", ColumnType::Text, 16), party("GSM", ColumnType::Text, 16),
        party("FAX", ColumnType::Text, 16), party("EMAIL", ColumnType::Text, 100),
        party("WEB", ColumnType::Text, 100), party("STATE", ColumnType::Flag, 1),
        party("EXTERNAL_FLAG", ColumnType::Text, 20), party("ADDRESS", ColumnType::Text, 200),
        auditNames()[0] };
    subject.order = u"t.ID"_s;
    subject.scopeFields = { u"ID_BOND"_s };
    subject.stores = { u"REPORT_CONTRACT_STORE"_s };
    subject.undelete = false;
    subject.rightsByRow = true;
    // The table has no version of its own, so the audit finds it through the obligation.
    subject.auditVersion = u"(SELECT b.ID_VER FROM PP_PROJ_BOND b WHERE b.ID = t.ID_BOND)"_s;
    subject.auditName = u"Povinný subjekt závazku"_s;
    subject.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Update)
            throw badRequest(u"povinný subjekt lze jen přidat nebo odebrat."_s);
        qint64 bond = w.fields.number(u"ID_BOND"_s, 0);
        // For an existing row the stored obligation decides the right, not the one sent. With a
        // row of obligation 5, a record naming 9 is refused, while one naming 5, 0 or nothing goes
        // on with 5.
        if (w.kind != WriteKind::Add) {
            const qint64 stored
                = scalar(db, u"SELECT ID_BOND FROM PP_PROJ_BOND_SUBJ WHERE ID = ?"_s, { w.id }).toLongLong();
            if (w.fields.has(u"ID_BOND"_s) && bond > 0 && bond != stored)
                throw badRequest(u"povinný subjekt nepatří k danému závazku."_s);
            bond = stored;
        }
        requireBondEdit(db, w.user, bond);
    };
    subject.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            requireParty(db, w.id);
    };
    c.add(subject);
}

void declareContractBonds(Catalogue& c)
{
    declareBonds(c);
    declareLinks(c);
    declareSubjects(c);
}

// Usable only after declareLinks has added the module, since the result of find is dereferenced
// directly. The methods call it while serving a request, not while being registered.
const Module& links()
{
    return *Catalogue::instance().find(linkModule);
}

// The link's place in the caller's list of the store, once written.
qint64 positionOf(CallContext& ctx, const QString& store, qint64 id)
{
    // The list state is looked up by user, module and store, so the position is counted in the
    // list as this caller has it. The link must be written first, which is why attachTask asks
    // after its write has returned.
    const Module& m = links();
    return ListQuery(m, ctx.sessions.listState(ctx.user.authId, m.name, store), ctx.user)
        .position(ctx.storage, id);
}

// Removes a link; what the record names besides its id must be the link's.
qint64 unlink(QSqlDatabase& db, const RecordFields& fields, const UserIdentity& user)
{
    const qint64 id = fields.recordId();
    QSqlQuery q = run(db, u"SELECT ID_BOND, TASK_TYPE FROM PP_PROJ_BOND_TASK WHERE ID = ?"_s, { id });
    if (!q.next())
        throw notFound(u"odkaz %1 na úkol závazku neexistuje."_s.arg(id));
    const qint64 bond = q.value(0).toLongLong();
    const QString type = q.value(1).toString();
    // Both values are copied out by now; finishing the select releases it before the delete on the
    // same connection.
    q.finish();
    // Obligation and type are optional in the record and compared only when sent. For a stored
    // link 5/TASK, a record with 5 and no type passes, and one with 5 and TSH is refused.
    const qint64 sentBond = fields.number(u"ID_BOND"_s, 0);
    const QString sentType = fields.text(u"TASK_TYPE"_s, {}).trimmed();
    if ((sentBond > 0 && sentBond != bond) || (!sentType.isEmpty() && sentType != type))
        throw badRequest(u"odkaz %1 nepatří k danému závazku a typu úkolu."_s.arg(id));
    const qint64 version = requireBondEdit(db, user, bond);
    run(db, u"DELETE FROM PP_PROJ_BOND_TASK WHERE ID = ?"_s, { id });
    // The delete is plain SQL and not a module write, so the audit entry and the touch of the
    // table are made here. The entry is of kind Archive although the row is really gone.
    writeAudit(db, 0, version, WriteKind::Archive, u"Úkol závazku"_s, user);
    Storage::touch(db, linkTable);
    return id;
}

void addLinkMethods(MethodTable& t)
{
    // Both methods share this signature, but detachTask reads neither Store nor GetPosition.
    const Signature write = { { "ProjectBondTask", ParamType::Json }, { "Store", ParamType::Text },
        { "GetPosition", ParamType::Boolean, true } };
    t.add(linkModule, u"attachTask"_s, write, [](CallContext& ctx, const Params& p) {
        const RecordFields fields(links(), p.value("ProjectBondTask"));
        const qint64 id = ctx.storage.write([&](QSqlDatabase& db) {
            return linkToBond(db, fields.number(u"ID_BOND"_s, 0), fields.text(u"TASK_TYPE"_s, {}).trimmed(),
                fields.number(u"ID_TASK"_s, 0), ctx.user);
        });
        return answer(resultRecord(id, p.boolean("GetPosition") ? positionOf(ctx, p.text("Store"), id) : 0));
    });
    t.add(linkModule, u"detachTask"_s, write, [](CallContext& ctx, const Params& p) {
        const RecordFields fields(links(), p.value("ProjectBondTask"));
        // The link is gone: it has no place in the list.
        return answer(ctx.storage.write(
            [&](QSqlDatabase& db) { return resultRecord(unlink(db, fields, ctx.user), 0); }));
    });
}

// Constructing this object is what makes the modules and methods known; nothing else here calls
// the two functions.
const AreaRegistration contractBondsRegistration({ declareContractBonds, addLinkMethods });

} // namespace

qint64 linkToBond(QSqlDatabase& db, qint64 bond, const QString& type, qint64 task, const UserIdentity& user)
{
    // The right is checked before anything else, so only someone who may edit the version gets
    // answers about the task or an existing link.
    const qint64 version = requireBondEdit(db, user, bond);
    // The comparison is exact, in case and blanks. attachTask trims the type beforehand; another
    // caller must pass it ready. From here on, whatever is not a step is a task.
    if (type != taskLink && type != stepLink)
        throw badRequest(u"typ odkazu musí být TASK (úkol) nebo TSH (krok harmonogramu)."_s);
    const bool step = type == stepLink;
    // The table name is one of two constants and the values are bound. Matching ID_VER as well as
    // ID means that for an obligation of version 12, a task of version 11 is refused just like one
    // that does not exist.
    if (!scalar(db,
            u"SELECT 1 FROM %1 WHERE ID = ? AND ID_VER = ?"_s.arg(
                step ? u"PP_PROJ_TSH"_s : u"PP_PROJ_TASK"_s),
            { task, version })
             .isValid())
        throw badRequest(
            (step ? u"krok harmonogramu %1 nepatří verzi závazku."_s : u"úkol %1 nepatří verzi závazku."_s)
                .arg(task));
    // The type is part of the key: task 7 and step 7 can both be linked to one obligation, but
    // neither of them twice.
    if (scalar(db, u"SELECT 1 FROM PP_PROJ_BOND_TASK WHERE ID_BOND = ? AND TASK_TYPE = ? AND ID_TASK = ?"_s,
            { bond, type, task })
            .isValid())
        throw badRequest(u"úkol je k závazku už připojený."_s);
    // The id is taken from the insert's own query, before the audit entry is written.
    const qint64 id = run(db,
        u"INSERT INTO PP_PROJ_BOND_TASK (ID_BOND, ID_TASK, ID_VER, TASK_TYPE, CREATE_ID_AUTH, CREATE_TIME) "
        "VALUES (?, ?, ?, ?, ?, ?)"_s,
        { bond, task, version, type, user.authId, platform::DateTime::currentDateTime().toWireText() })
                          .lastInsertId()
                          .toLongLong();
    writeAudit(db, 0, version, WriteKind::Add, u"Úkol závazku"_s, user);
    Storage::touch(db, linkTable);
    return id;
}

} // namespace appserver
