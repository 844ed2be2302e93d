/*
 * Keeps the team of a project version, the monthly timesheets of its members and the daily items
 * of each sheet. The three tables form a chain from item to sheet to member to version, and each
 * write climbs it to find whose rights apply. Hooks check existing rows before the write and new
 * ones after it, when their parent can be read. A new sheet creates its own daily items, which
 * clients then only update. Members linked to a person hold a copy of the contact's data,
 * refreshed on save or on request.
 */
#include "appserver/modules/ProjectTeam.h"

#include "appserver/access/ProjectRights.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"

#include <QDate>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// These names serve both for declaring the modules and for finding them again in the handlers, so
// the two must stay the same.
const QString teamModule = u"TdsnProjectTeam"_s;
const QString sheetModule = u"TdsnProjectTeamSheet"_s;
const QString itemModule = u"TdsnProjectTeamSheetPol"_s;
// Inclusive: exactly 24 hours pass.
constexpr double maxDayHours = 24.0;

// The part of a team row that the rights depend on. An identity above zero is a person from the
// address book; a member typed in by hand has -1.
struct Member {
    qint64 version = 0;
    qint64 identity = 0;
    bool active = false;
};

// Reads the row as it stands at the call: the old values in beforeWrite, the new ones in
// afterWrite. A null identity becomes -1, so one test for above zero separates the two kinds of
// member.
Member member(QSqlDatabase& db, qint64 memberId)
{
    QSqlQuery q = run(
        db, u"SELECT ID_VER, COALESCE(ID_AUTH, -1), STATE FROM PP_PROJ_TEAM WHERE ID = ?"_s, { memberId });
    if (!q.next())
        throw notFound(u"člen projektového týmu %1 neexistuje."_s.arg(memberId));
    return { q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString() == QLatin1String("A") };
}

// The team is the project's editors' and the version manager's to change, on a version open to
// changes; `ownRow` lets a member act on his own row too.
void requireTeamChange(QSqlDatabase& db, const UserIdentity& user, const Member& m, bool ownRow)
{
    const VersionRights r = versionRights(db, user, m.version);
    // The test for above zero keeps a hand-typed member's -1 from matching any user.
    const bool own = ownRow && m.identity > 0 && m.identity == user.authId;
    if (!r.canEdit && !r.managesTeam && !own)
        throw noRight(u"editace projektového týmu"_s);
    // Applies to a member's own row as well: owning it replaces the team right, not the open
    // version.
    if (!r.editable)
        throw badRequest(
            u"verze projektu %1 není aktivní verzí platného projektu, tým nelze měnit."_s.arg(m.version));
}

// A member's months: his own, or anyone's with the team rights; only an active member taken
// from the address book keeps them.
void requireSheetChange(QSqlDatabase& db, const UserIdentity& user, qint64 memberId)
{
    // The order decides which error is seen: a user without rights is refused before he learns
    // whether the member is archived or typed in by hand.
    const Member m = member(db, memberId);
    requireTeamChange(db, user, m, true);
    if (!m.active)
        throw badRequest(u"člen projektového týmu je archivován, jeho výkazy nelze měnit."_s);
    if (m.identity <= 0)
        throw badRequest(u"výkazy vede jen člen týmu převzatý z adresáře."_s);
}

// Climbs one step from a sheet to its member. Items pass activeOnly as true, because the days of a
// removed month are closed; writes to the sheet itself pass false, so the sheet's state doesn't
// stop them here.
qint64 memberOfSheet(QSqlDatabase& db, qint64 sheetId, bool activeOnly)
{
    QSqlQuery q = run(db, u"SELECT ID_CON, STATE FROM PP_PROJ_TEAM_SHEET WHERE ID = ?"_s, { sheetId });
    if (!q.next())
        throw notFound(u"výkaz %1 neexistuje."_s.arg(sheetId));
    if (activeOnly && q.value(1).toString() != QLatin1String("A"))
        throw badRequest(u"výkaz je odebrán, nelze jej měnit."_s);
    return q.value(0).toLongLong();
}

// The rows of a team, its months or their items: their columns with state and audit, rights
// decided by the row in the module's hooks.
Module teamRows(const QString& name, const QString& table, std::vector<Column> columns, const QString& scope)
{
    Module m;
    m.name = name;
    m.table = table;
    m.columns = std::move(columns);
    m.columns.push_back(stateColumn());
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    // The column holding the parent's id: the version for members, the member for sheets, the
    // sheet for items.
    m.scopeFields = { scope };
    m.rightsByRow = true;
    return m;
}

void declareProjectTeam(Catalogue& c)
{
    Module team = teamRows(teamModule, u"PP_PROJ_TEAM"_s,
        { idColumn(), parentColumn(fixedOnceSet(id(u"ID_VER"_s))), id(u"ID_AUTH"_s),
            text(u"FULL_NAME"_s, 120), text(u"PHONE"_s, 16), text(u"GSM"_s, 16), text(u"EMAIL"_s, 100),
            serverKept(text(u"BUSSINESS_NAME_ORG"_s, 200)), serverKept(text(u"BUSSINESS_NAME_DEPT"_s, 200)),
            text(u"FUNC_POSITION"_s, 100), text(u"NAME"_s, 200), serverKept(text(u"CON_GUID"_s, 64)) },
        u"ID_VER"_s);
    // A member taken from the address book, or one typed in by hand.
    team.joined.push_back(
        { u"CON_TYPE"_s, ColumnType::Text, 4, u"CASE WHEN t.ID_AUTH > 0 THEN 'MEMB' ELSE 'UNKN' END"_s });
    team.order = u"t.ID"_s;
    // The client fills the member type in nothing it sends; the server decides it.
    team.otherFields = { u"SourceType"_s };
    // A member who left the team is none.
    team.storeConditions[u"PROJECT_TEAM"_s] = { { u"STATE"_s, FilterOp::Equal, u"A"_s } };
    team.stores = { u"TIMESHEET"_s, u"report_project_detail_store"_s };
    team.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            return;
        // The identity before the update decides. A hand-typed member may become a person, from -1
        // to 42, but 42 can't turn into 43 or back into -1.
        const Member m = member(db, w.id);
        // The member himself isn't let in here; he can only ask for his contact data through
        // actualContact.
        requireTeamChange(db, w.user, m, false);
        // A member taken from the address book stays that person.
        if (w.kind == WriteKind::Update && m.identity > 0 && w.fields.has(u"ID_AUTH"_s)
            && w.fields.number(u"ID_AUTH"_s, m.identity) != m.identity)
            throw badRequest(u"člena převzatého z adresáře nelze zaměnit za jinou osobu."_s);
    };
    team.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        // Read again, because an update may just have given the member an identity.
        const Member m = member(db, w.id);
        if (w.kind == WriteKind::Add)
            requireTeamChange(db, w.user, m, false);
        // Renewing does go on to the checks: if the same person was added again while this row was
        // archived, the renewal is refused as a duplicate.
        if (w.kind == WriteKind::Archive)
            return;
        if (m.identity > 0) {
            if (!scalar(db, u"SELECT 1 FROM RO_PERSON WHERE ID_AUTH = ?"_s, { m.identity }).isValid())
                throw badRequest(u"kontakt %1 v adresáři neexistuje."_s.arg(m.identity));
            // Only active rows of the same version count, so one person may be in several versions
            // or have archived rows. The unary plus doesn't change the value; in SQLite it keeps
            // an index on ID_AUTH from being used.
            if (scalar(db,
                    u"SELECT 1 FROM PP_PROJ_TEAM WHERE ID_VER = ? AND +ID_AUTH = ? AND STATE = 'A' AND ID <> ?"_s,
                    { m.version, m.identity, w.id })
                    .isValid())
                throw badRequest(u"tato osoba už je aktivním členem týmu této verze projektu."_s);
            // Runs last and overwrites the name, phones and e-mail the client sent with those of
            // the address book.
            copyContactToMembers(db, w.id);
        } else {
            // Turns null, zero and other negative identities into the single value -1.
            run(db, u"UPDATE PP_PROJ_TEAM SET ID_AUTH = -1 WHERE ID = ?"_s, { w.id });
            // A hit means the name is missing or only spaces. A person from the address book needs
            // no such check, as his name is copied.
            if (scalar(db,
                    u"SELECT 1 FROM PP_PROJ_TEAM WHERE ID = ? AND TRIM(COALESCE(FULL_NAME, '')) = ''"_s,
                    { w.id })
                    .isValid())
                throw badRequest(u"jméno člena týmu nesmí být prázdné."_s);
        }
    };
    team.auditVersion = u"t.ID_VER"_s;
    team.auditName = u"Člen projektového týmu"_s;
    c.add(team);

    Module sheet = teamRows(sheetModule, u"PP_PROJ_TEAM_SHEET"_s,
        { idColumn(), parentColumn(fixedOnceSet(fromField(id(u"ID_CON"_s), u"IDSource"_s))),
            fixedOnceSet(integer(u"SHEET_YEAR"_s)), fixedOnceSet(integer(u"SHEET_MONTH"_s)) },
        u"ID_CON"_s);
    sheet.order = u"t.SHEET_YEAR, t.SHEET_MONTH"_s;
    // A removed month can't be brought back, but it can be entered anew: the duplicate check below
    // counts active sheets only.
    sheet.undelete = false;
    sheet.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            return;
        // Its member, year and month are fixed once set: an update changes nothing but the audit.
        requireSheetChange(db, w.user, memberOfSheet(db, w.id, false));
    };
    sheet.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add)
            return;
        // The author and time of creation are read along with the month so that the daily items
        // can carry the same ones.
        QSqlQuery q = run(db,
            u"SELECT ID_CON, COALESCE(SHEET_YEAR, 0), COALESCE(SHEET_MONTH, 0), CREATE_ID_AUTH, CREATE_TIME "
            "FROM PP_PROJ_TEAM_SHEET WHERE ID = ?"_s,
            { w.id });
        q.next();
        requireSheetChange(db, w.user, q.value(0).toLongLong());
        const int year = q.value(1).toInt();
        const int month = q.value(2).toInt();
        // Must come before the days are counted: for an invalid date Qt gives 0 days and the sheet
        // would be left without items.
        if (year < 1 || year > 3000 || month < 1 || month > 12)
            throw badRequest(u"výkaz musí mít rok 1 až 3000 a měsíc 1 až 12."_s);
        if (scalar(db,
                u"SELECT 1 FROM PP_PROJ_TEAM_SHEET WHERE ID_CON = ? AND SHEET_YEAR = ? AND SHEET_MONTH = ? "
                "AND STATE = 'A' AND ID <> ?"_s,
                { q.value(0), year, month, w.id })
                .isValid())
            throw badRequest(u"člen týmu už má výkaz za %1/%2."_s.arg(month).arg(year));
        // The month comes with one empty item per day; the client only fills them in.
        const int days = QDate(year, month, 1).daysInMonth();
        // February 2024 gets 29 items and February 2023 gets 28, each with zero hours.
        for (int day = 1; day <= days; ++day)
            run(db,
                u"INSERT INTO PP_PROJ_TEAM_SHEET_POL (ID_SHEET, SHEET_DAY, WORK_HOUR, DESCRIPTION, STATE, "
                "CREATE_ID_AUTH, CREATE_TIME) VALUES (?, ?, 0, '', 'A', ?, ?)"_s,
                { w.id, day, q.value(3), q.value(4) });
    };
    // A sheet doesn't store its version, so it is found through the member; an item needs one join
    // more.
    sheet.auditVersion = u"(SELECT m.ID_VER FROM PP_PROJ_TEAM m WHERE m.ID = t.ID_CON)"_s;
    sheet.auditName = u"Výkaz člena týmu"_s;
    c.add(sheet);

    Module item = teamRows(itemModule, u"PP_PROJ_TEAM_SHEET_POL"_s,
        { idColumn(), parentColumn(fixedOnceSet(fromField(id(u"ID_SHEET"_s), u"IDSheet"_s))),
            fixedOnceSet(fromField(integer(u"SHEET_DAY"_s), u"SheetDay"_s)),
            fromField(number(u"WORK_HOUR"_s), u"SheetHour"_s), memo(u"DESCRIPTION"_s, 2000) },
        u"ID_SHEET"_s);
    item.order = u"t.SHEET_DAY"_s;
    // The items of a new sheet are inserted by direct SQL in the sheet's afterWrite, so this
    // refusal doesn't touch them; adding, archiving and renewing through the module all end here.
    item.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Update)
            throw badRequest(u"položky výkazu zakládá a ruší server s měsícem výkazu."_s);
        const QVariant sheetId
            = scalar(db, u"SELECT ID_SHEET FROM PP_PROJ_TEAM_SHEET_POL WHERE ID = ?"_s, { w.id });
        if (!sheetId.isValid())
            throw notFound(u"položka výkazu %1 neexistuje."_s.arg(w.id));
        // Climbs the rest of the chain: an active sheet, an active member from the address book,
        // and a version open to changes.
        requireSheetChange(db, w.user, memberOfSheet(db, sheetId.toLongLong(), true));
    };
    item.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        // Checks the stored value, so an update that sends only a description is judged by the
        // hours already there. Parts of hours are allowed: 7.5 passes, while null, -1 and 24.5 are
        // refused.
        const QVariant hours
            = scalar(db, u"SELECT WORK_HOUR FROM PP_PROJ_TEAM_SHEET_POL WHERE ID = ?"_s, { w.id });
        if (hours.isNull() || hours.toDouble() < 0 || hours.toDouble() > maxDayHours)
            throw badRequest(u"počet hodin za den musí ležet mezi 0 a 24."_s);
    };
    item.auditVersion = u"(SELECT m.ID_VER FROM PP_PROJ_TEAM_SHEET s JOIN PP_PROJ_TEAM m ON m.ID = s.ID_CON "
                        "WHERE s.ID = t.ID_SHEET)"_s;
    item.auditName = u"Položka výkazu člena týmu"_s;
    c.add(item);
}

// The rows of one parent, in the module's order, archived ones included.
Handler rowsOf(const QString& module, const char* key, const QString& parentColumn)
{
    // Captured by value because the handler outlives this call. For key only the pointer is
    // copied, so it must be a string literal or live as long.
    return [module, key, parentColumn](CallContext& ctx, const Params& p) {
        return wholeList(ctx, module, { { parentColumn, FilterOp::Equal, QString::number(p.int64(key)) } });
    };
}

// The member's copy of his contact's data brought up to date; the member himself may ask too.
Answer actualContact(CallContext& ctx, const Params& p)
{
    const Module& team = *Catalogue::instance().find(teamModule);
    // Only the id is taken from the sent record; its other fields are not written.
    const RecordFields fields(team, p.value("Record"));
    const qint64 id = fields.recordId();
    const QString store = p.text("Store");
    const bool getPosition = p.boolean("GetPosition");
    ctx.storage.write([&](QSqlDatabase& db) {
        const Member m = member(db, id);
        // Here the member's own row is enough, unlike in an ordinary save.
        requireTeamChange(db, ctx.user, m, true);
        if (!m.active)
            throw badRequest(u"člen projektového týmu je archivován."_s);
        if (m.identity <= 0)
            throw badRequest(u"člen týmu nebyl převzat z adresáře, není odkud aktualizovat."_s);
        copyContactToMembers(db, id);
        // copyContactToMembers leaves the audit columns alone, so the change is signed here with
        // the user who asked for it.
        run(db, u"UPDATE PP_PROJ_TEAM SET CHANGE_ID_AUTH = ?, CHANGE_TIME = ? WHERE ID = ?"_s,
            { ctx.user.authId, platform::DateTime::currentDateTime().toWireText(), id });
        // Both updates are direct SQL, so the change of the table is reported by hand.
        Storage::touch(db, team.table);
    });
    qint64 position = 0;
    // Worked out after the write, because a new name can move the row within a sorted or filtered
    // list. It stays 0 when not asked for.
    if (getPosition) {
        // The store's fixed conditions are added to the user's own filter so that the position is
        // counted over the rows that store shows: for PROJECT_TEAM, active members only.
        ListState state = ctx.sessions.listState(ctx.user.authId, team.name, store);
        if (const auto fixed = team.storeConditions.find(store); fixed != team.storeConditions.end())
            state.filter.insert(state.filter.end(), fixed->second.begin(), fixed->second.end());
        position = ListQuery(team, state, ctx.user).position(ctx.storage, id);
    }
    return answer(resultRecord(id, position));
}

void addTeamMethods(MethodTable& t)
{
    t.add(teamModule, u"actualContact"_s,
        { { "Record", ParamType::Json }, { "Store", ParamType::Text },
            { "GetPosition", ParamType::Boolean, true } },
        actualContact);
    // Sheets and items are both read by their parent's id, so one handler builder serves the two.
    t.add(sheetModule, u"getResult"_s, { { "IDCon", ParamType::Int64 } },
        rowsOf(sheetModule, "IDCon", u"ID_CON"_s));
    t.add(itemModule, u"getResult"_s, { { "IDSheet", ParamType::Int64 } },
        rowsOf(itemModule, "IDSheet", u"ID_SHEET"_s));
}

const AreaRegistration projectTeamRegistration({ declareProjectTeam, addTeamMethods });

} // namespace

// With memberId 0 it refreshes all members linked to a person, in every version and archived ones
// too; otherwise just that one. Members typed in by hand, or whose person isn't in RO_PERSON, are
// left as they are.
void copyContactToMembers(QSqlDatabase& db, qint64 memberId)
{
    // The SQL of the contact module's shown columns is reused, so names are put together the same
    // way as in the address book. Those expressions refer to the alias t, which is why RO_PERSON
    // has to be t here and the team m.
    const Module& contact = *Catalogue::instance().find(u"TdsnContact"_s);
    const auto shown = [&](const char* name) { return contact.joinedColumn(QLatin1String(name))->sql; };
    // The id is bound twice: 0 makes the first half true for each row, while 7 leaves only the row
    // with ID 7.
    QSqlQuery q = run(db,
        u"SELECT m.ID, %1, t.PHONE, t.GSM, t.EMAIL, %2, %3 FROM PP_PROJ_TEAM m JOIN RO_PERSON t ON "
        "t.ID_AUTH = m.ID_AUTH WHERE m.ID_AUTH > 0 AND (? = 0 OR m.ID = ?)"_s.arg(
            shown("FULL_NAME"), shown("BUSSINESS_NAME_ORG"), shown("BUSSINESS_NAME_DEPT")),
        { memberId, memberId });
    while (q.next()) {
        const QString name = q.value(1).toString();
        // Each value is cut to the length of its team column, so a 20-character phone keeps its
        // first 16. NAME is filled with the person's name only while blank; a text already there
        // is kept.
        run(db,
            u"UPDATE PP_PROJ_TEAM SET FULL_NAME = ?, PHONE = ?, GSM = ?, EMAIL = ?, BUSSINESS_NAME_ORG = ?, "
            "BUSSINESS_NAME_DEPT = ?, NAME = CASE WHEN TRIM(COALESCE(NAME, '')) = '' THEN ? ELSE NAME END "
            "WHERE ID = ?"_s,
            { name.left(120), q.value(2).toString().left(16), q.value(3).toString().left(16),
                q.value(4).toString().left(100), q.value(5).toString().left(200),
                q.value(6).toString().left(200), name.left(200), q.value(0) });
    }
}

} // namespace appserver
