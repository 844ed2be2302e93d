/*
 * Declares two catalogues of opinion kinds, the persons authorized for their entries, and the
 * opinions attached to a project version. Each module pairs a beforeWrite hook, which judges the
 * request against what is stored, with an afterWrite hook, which checks or completes the row just
 * written. A version's opinion starts from a PP_APPROACH entry, either added by hand through
 * requireAdd or inserted in bulk by attachAutomaticOpinions. It then stays unissued, with ID_AUTH
 * 0, until a person linked to that entry updates it. Rights and the current phase come from
 * versionRights, and a row of another phase can be neither issued, removed nor renewed.
 */
#include "appserver/modules/Opinions.h"

#include "appserver/access/ProjectRights.h"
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

// Uses the alias p of the RO_PERSON query in ofPerson, so it works only when embedded there.
const QString department = u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ o WHERE o.ID = p.ID_SUBJ_DEPT)"_s;

// The state of the contact is not filtered, so the names of a linked person still show after the
// contact is archived, although such a person no longer counts for issuing.
Joined ofPerson(const char* name, const QString& sql)
{
    return { QLatin1String(name), ColumnType::Text, 200,
        u"(SELECT %1 FROM RO_PERSON p WHERE p.ID_AUTH = t.ID_AUTH)"_s.arg(sql) };
}

// Audit columns and the state go after the module's own columns, so a caller passes only the ID
// and its own fields. Tables without a state, such as those of persons(), append the audit columns
// themselves.
std::vector<Column> audited(std::vector<Column> columns)
{
    const auto audit = auditColumns();
    columns.insert(columns.end(), audit.begin(), audit.end());
    columns.push_back(stateColumn());
    return columns;
}

std::vector<Joined> withNames(std::vector<Joined> joined)
{
    const auto names = auditNames();
    joined.insert(joined.end(), names.begin(), names.end());
    return joined;
}

// An archived entry is renewed, never changed.
void refuseArchivedChange(QSqlDatabase& db, const QString& table, const WriteRequest& w)
{
    // Only an update is stopped, so a renewal of an archived entry gets through. An ID with no row
    // finds nothing here and passes this check too.
    if (w.kind == WriteKind::Update
        && scalar(db, u"SELECT 1 FROM %1 WHERE ID = ? AND STATE = 'N'"_s.arg(table), { w.id }).isValid())
        throw badRequest(u"archivované stanovisko nelze měnit, nejprve je obnovte."_s);
}

// A catalogue of opinion kinds: named entries with a description, archived and renewed, written
// by the catalogue's rights ("<stem>_New", "_Edit", "_Delete"); an archived entry is not changed.
Module entries(const char* name, const char* table, const char* rightStem, std::vector<Column> own)
{
    Module m;
    m.name = QLatin1String(name);
    m.table = QLatin1String(table);
    std::vector<Column> columns = { idColumn(), text(u"NAME"_s, 200), memo(u"DESCRIPTION"_s, 2000) };
    columns.insert(columns.end(), own.begin(), own.end());
    m.columns = audited(std::move(columns));
    m.required = { u"NAME"_s };
    const QString stem = QLatin1String(rightStem);
    m.rightNew = { stem + u"_New"_s };
    m.rightEdit = { stem + u"_Edit"_s };
    m.rightDelete = { stem + u"_Delete"_s };
    // The table name is copied into the lambda because m is a local that is gone when the hook
    // runs.
    m.beforeWrite
        = [t = m.table](QSqlDatabase& db, const WriteRequest& w) { refuseArchivedChange(db, t, w); };
    return m;
}

// The persons authorized to issue the entries of a catalogue: existing contacts with a login,
// each once per entry, added to active entries only; a link is added or removed, never changed.
Module persons(
    const char* name, const char* table, const char* entryColumn, const char* entries, const char* right)
{
    Module m;
    m.name = QLatin1String(name);
    m.table = QLatin1String(table);
    // The entry column differs between the two person tables (ID_APPR and ID_OO_APPR), but both
    // are tied to the same field name, IDAppr.
    m.columns = { idColumn(), fromField(id(QLatin1String(entryColumn)), u"IDAppr"_s), id(u"ID_AUTH"_s) };
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = withNames({ ofPerson("FULL_NAME", personFullNameSql()),
        ofPerson("BUSSINESS_NAME_DEPT", u"COALESCE(%1, p.ORGANIZATION_UNIT)"_s.arg(department)),
        ofPerson("BUSSINESS_NAME_ORG", u"p.ORGANIZATION"_s) });
    m.order = personNameOfAuth(u"t.ID_AUTH"_s);
    m.rightNew = m.rightDelete = { QLatin1String(right) };
    m.undelete = false;
    m.lookupColumns = { QLatin1String(entryColumn) };
    // The persons page and the opinions tab read one entry's persons; without an entry none.
    m.scopeFields = { QLatin1String(entryColumn) };
    // With updates and renewals refused here, afterWrite has to validate additions only.
    m.beforeWrite = [](QSqlDatabase&, const WriteRequest& w) {
        if (w.kind == WriteKind::Update || w.kind == WriteKind::Renew)
            throw badRequest(u"oprávněnou osobu lze jen přidat nebo odebrat."_s);
    };
    // Runs after the insert because the query starts from the new link row and reaches the entry,
    // the contact and the other links from it. A refusal therefore relies on the exception undoing
    // the write.
    m.afterWrite = [t = m.table, column = QLatin1String(entryColumn), entries = QLatin1String(entries)](
                       QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add)
            return;
        // One pass of arg fills %1 with the link table, %2 with the entry column and %3 with the
        // entry table. For TdsnApproachPerson the first subquery becomes SELECT e.STATE FROM
        // PP_APPROACH e WHERE e.ID = t.ID_APPR. The last count leaves out the new row by its ID,
        // otherwise every addition would look like a duplicate.
        QSqlQuery q = run(db,
            u"SELECT (SELECT e.STATE FROM %3 e WHERE e.ID = t.%2), "
            "(SELECT COUNT(*) FROM RO_PERSON p WHERE p.ID_AUTH = t.ID_AUTH AND p.STATE = 'A'), "
            "(SELECT COUNT(*) FROM %1 o WHERE o.%2 = t.%2 AND o.ID_AUTH = t.ID_AUTH AND o.ID <> t.ID) "
            "FROM %1 t WHERE t.ID = ?"_s.arg(t, column, entries),
            { w.id });
        q.next();
        // An entry that does not exist yields NULL, which reads as an empty string and is refused
        // like an archived one.
        if (q.value(0).toString() != u"A"_s)
            throw badRequest(u"oprávněnou osobu lze přidat jen k platnému stanovisku."_s);
        // A missing ID_AUTH defaults to 0. Values of 0 or below are refused before the contact
        // count matters, so a contact stored without a login cannot match by a shared 0.
        if (w.fields.number(u"ID_AUTH"_s, 0) <= 0 || q.value(1).toLongLong() == 0)
            throw badRequest(u"oprávněná osoba musí být platný kontakt s přihlašovacím účtem."_s);
        if (q.value(2).toLongLong() > 0)
            throw badRequest(u"tato osoba už je u stanoviska oprávněná."_s);
    };
    return m;
}

// The opinion catalogue: a kind of opinion for one project phase, its type deciding who may pick it.
Module catalogue()
{
    // Type and phase are fixed once set because opinions attached to versions copy or compare the
    // entry's phase; moving an entry to another phase would leave them out of step.
    Module m = entries("TdsnApproach", "PP_APPROACH", "Role_Approach",
        { fromField(flag(u"REQUIRED_APPR"_s), u"Required"_s), fixedOnceSet(id(u"ID_TYPE"_s)),
            fromField(flag(u"GENERATED_APPR"_s), u"Generated"_s), fixedOnceSet(id(u"ID_STATE"_s)),
            serverKept(id(u"ID_OO"_s)) });
    m.joined = withNames({ { u"TYPE_NAME"_s, ColumnType::Text, 200,
                               u"(SELECT x.NAME FROM PP_APPROACH_TYPE x WHERE x.ID = t.ID_TYPE)"_s },
        { u"STATE_NAME"_s, ColumnType::Text, 200,
            u"(SELECT x.NAME FROM PP_PROJ_STATE x WHERE x.ID = t.ID_STATE)"_s } });
    m.order = u"t.ID_STATE, t.NAME"_s;
    m.lookupColumns = { u"ID_STATE"_s };
    // The checks read the stored row, so they also cover an update that leaves out the type or
    // phase. Archiving and renewing change neither and are skipped.
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add && w.kind != WriteKind::Update)
            return;
        // The type must be both 1, 2 or 3 and present in PP_APPROACH_TYPE. Type 3 is valid here,
        // but requireAdd accepts only 1 and 2, so such an entry cannot be added to a project by
        // hand.
        QSqlQuery q = run(db,
            u"SELECT (SELECT COUNT(*) FROM PP_APPROACH_TYPE x WHERE x.ID = t.ID_TYPE AND t.ID_TYPE IN (1, 2, "
            u"3)), "
            "(SELECT COUNT(*) FROM PP_PROJ_STATE x WHERE x.ID = t.ID_STATE) FROM PP_APPROACH t WHERE t.ID = ?"_s,
            { w.id });
        q.next();
        if (q.value(0).toLongLong() == 0)
            throw badRequest(u"stanovisko musí mít typ 1, 2 nebo 3 z číselníku typů."_s);
        if (q.value(1).toLongLong() == 0)
            throw badRequest(u"stanovisko musí mít stav projektu z číselníku stavů."_s);
        // The flags are "A" or "N"; nothing else reaches the rules that read them.
        run(db,
            u"UPDATE PP_APPROACH SET REQUIRED_APPR = CASE WHEN REQUIRED_APPR = 'A' THEN 'A' ELSE 'N' END, "
            "GENERATED_APPR = CASE WHEN GENERATED_APPR = 'A' THEN 'A' ELSE 'N' END, ID_OO = 0 WHERE ID = ?"_s,
            { w.id });
    };
    return m;
}

// The sectoral departments' catalogue: a kind of opinion of one department.
Module sectoralCatalogue()
{
    Module m = entries(
        "TdsnApproachOO", "PP_APPROACH_OO", "Role_Approach_OO", { fixedOnceSet(id(u"ID_SUBJ_OO"_s)) });
    m.joined = withNames({ { u"ID_SUBJ_ORG"_s, ColumnType::Id, 0,
                               u"(SELECT d.ID_ORG FROM RO_SUBJ_OO d WHERE d.ID = t.ID_SUBJ_OO)"_s },
        { u"BUSSINESS_NAME"_s, ColumnType::Text, 200,
            u"(SELECT d.BUSSINESS_NAME FROM RO_SUBJ_OO d WHERE d.ID = t.ID_SUBJ_OO)"_s },
        { u"BUSSINESS_NAME_ORG"_s, ColumnType::Text, 200,
            u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ_OO d JOIN RO_SUBJ o ON o.ID = d.ID_ORG WHERE d.ID = "
            "t.ID_SUBJ_OO)"_s } });
    m.order = u"t.NAME"_s;
    m.lookupColumns = { u"ID_SUBJ_OO"_s };
    // The inner join finds no row when the department is zero or unknown, so one query covers both
    // cases.
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if ((w.kind == WriteKind::Add || w.kind == WriteKind::Update)
            && !scalar(db,
                u"SELECT 1 FROM PP_APPROACH_OO t JOIN RO_SUBJ_OO d ON d.ID = t.ID_SUBJ_OO WHERE t.ID = ?"_s,
                { w.id })
                    .isValid())
            throw badRequest(u"stanovisko musí patřit odvětvovému odboru."_s);
    };
    return m;
}

// What the rights checks need from a stored opinion, read before the write. An issuer of 0 means
// not yet issued, and phase is the project state the row was attached for, which may lie behind
// the version's current one.
struct OpinionRow {
    qint64 version = 0, entry = 0, phase = 0, issuer = 0, creator = 0;
    bool active = false, generated = false;
};

OpinionRow opinionRow(QSqlDatabase& db, qint64 id)
{
    // A NULL issuer is read as 0, so it counts as unissued. The column order must match the field
    // order of OpinionRow, since the result is built by position.
    QSqlQuery q = run(db,
        u"SELECT ID_VER, ID_APPR, ID_STATE, COALESCE(ID_AUTH, 0), CREATE_ID_AUTH, STATE, GENERATED_APPR "
        "FROM PP_PROJ_APPR WHERE ID = ?"_s,
        { id });
    if (!q.next())
        throw notFound(u"stanovisko projektu %1 neexistuje."_s.arg(id));
    return { q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
        q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5).toString() == u"A"_s,
        q.value(6).toString() == u"A"_s };
}

// An active authorized person of the entry: a link to the caller, who is an active contact.
const QString inGroupSql = u"(SELECT COUNT(*) FROM PP_APPROACH_PERSON g JOIN RO_PERSON p ON p.ID_AUTH = "
                           "g.ID_AUTH AND p.STATE = 'A' WHERE g.ID_APPR = %1 AND g.ID_AUTH = %2)"_s;

// Decides who may issue. The project edit right and team membership play no part: an editor
// without a link to the entry is refused, and a linked person outside the team may issue. An
// opinion that already has an issuer passes the same checks, and the update then records the new
// caller.
void requireIssuer(QSqlDatabase& db, const UserIdentity& user, const OpinionRow& row, const VersionRights& r)
{
    if (!r.editable)
        throw badRequest(u"verze projektu není aktivní verzí platného projektu, stanovisko nelze vydat."_s);
    // A row attached in phase 10 can no longer be issued once the version is in phase 20.
    if (!row.active || row.phase != r.state)
        throw badRequest(u"vydat lze jen platné stanovisko aktuální fáze projektu."_s);
    if (scalar(db, u"SELECT "_s + inGroupSql.arg(u"?"_s, u"?"_s), { row.entry, user.authId }).toLongLong()
        == 0)
        throw noRight(u"vydání stanoviska (jen oprávněná osoba)"_s);
}

// Guards the writes that are neither an add nor an issue, that is removal and renewal. It works on
// values already loaded and makes no query of its own.
void requireChange(const OpinionRow& row, const VersionRights& r, const UserIdentity& user)
{
    if (!r.editable || r.state == 40)
        throw badRequest(u"stanoviska ukončeného nebo neaktivního projektu nelze měnit."_s);
    // A team member without the edit right may change only opinions they created. With creator 7,
    // caller 7 in the team passes, while caller 8 in the team needs canEdit.
    if (!r.canEdit && !(r.inTeam && row.creator == user.authId))
        throw noRight(u"editace stanovisek projektu"_s);
    if (row.phase != r.state)
        throw badRequest(u"stanovisko dřívější fáze projektu nelze měnit."_s);
    if (row.generated)
        throw badRequest(u"automaticky připojené stanovisko lze jen vydat."_s);
    // Issuing sets ID_AUTH, so from then on the row can be neither removed nor renewed.
    if (row.issuer > 0)
        throw badRequest(u"vydané stanovisko nelze odebrat ani obnovit."_s);
}

// Runs before the row exists, so version and entry come from the request, and the phase from the
// version's rights rather than from the client.
void requireAdd(QSqlDatabase& db, const WriteRequest& w)
{
    const qint64 version = w.fields.number(u"ID_VER"_s, 0);
    const qint64 entry = w.fields.number(u"ID_APPR"_s, 0);
    const VersionRights r = versionRights(db, w.user, version);
    if (!r.editable || r.state == 40)
        throw badRequest(u"k ukončenému nebo neaktivnímu projektu nelze stanovisko přidat."_s);
    // Any team member may add, a wider rule than in requireChange, where a member must also be the
    // row's creator.
    if (!r.canEdit && !r.inTeam)
        throw noRight(u"editace stanovisek projektu"_s);
    if (!scalar(db,
            u"SELECT 1 FROM PP_APPROACH WHERE ID = ? AND STATE = 'A' AND ID_STATE = ? AND ID_TYPE IN (1, 2)"_s,
            { entry, r.state })
             .isValid())
        throw badRequest(u"přidat lze jen platné stanovisko typu 1 nebo 2 pro aktuální fázi projektu."_s);
    // The state is deliberately not part of the condition: an archived row also blocks a second
    // one, and the way back is to renew it.
    if (scalar(db, u"SELECT 1 FROM PP_PROJ_APPR WHERE ID_VER = ? AND ID_APPR = ? AND ID_STATE = ?"_s,
            { version, entry, r.state })
            .isValid())
        throw badRequest(u"stanovisko už je k této fázi projektu připojené (archivované lze obnovit)."_s);
}

// The opinions of a project version. Added rows start unissued for the version's phase; an
// authorized person issues them, the server naming the issuer from the session.
Module versionOpinions()
{
    Module m;
    m.name = u"TdsnProjectAppr"_s;
    m.stores = { u"report_project_detail_store"_s };
    m.table = u"PP_PROJ_APPR"_s;
    // The server-kept columns are filled by afterWrite or attachAutomaticOpinions. Of the rest,
    // the version and entry stay fixed once set, which leaves the text and the verdict as what an
    // issuer fills in.
    m.columns = audited({ idColumn(), fixedOnceSet(parentColumn(id(u"ID_VER"_s))),
        fixedOnceSet(id(u"ID_APPR"_s)), serverKept(flag(u"REQUIRED_APPR"_s)), serverKept(id(u"ID_AUTH"_s)),
        memo(u"APPROACH"_s, 2000), id(u"ID_VERDICT"_s), serverKept(flag(u"GENERATED_APPR"_s)),
        serverKept(id(u"ID_STATE"_s)), serverKept(id(u"ID_NOTIF"_s)) });
    const QString version = u"(SELECT v.%1 FROM PP_PROJ_VER v WHERE v.ID = t.ID_VER)"_s;
    m.joined = withNames({ { u"PERSON_NAME"_s, ColumnType::Text, 120, personNameOfAuth(u"t.ID_AUTH"_s) },
        { u"APPR_NAME"_s, ColumnType::Text, 200,
            u"(SELECT a.NAME FROM PP_APPROACH a WHERE a.ID = t.ID_APPR)"_s },
        { u"APPR_STATE"_s, ColumnType::Flag, 1,
            u"(SELECT a.STATE FROM PP_APPROACH a WHERE a.ID = t.ID_APPR)"_s },
        { u"CON_IN_GROUP"_s, ColumnType::Integer, 0,
            inGroupSql.arg(u"t.ID_APPR"_s, QString::fromUtf16(callerToken)) },
        { u"ID_PROJ"_s, ColumnType::Id, 0, version.arg(u"ID_PROJ"_s) },
        { u"VERSION"_s, ColumnType::Integer, 0, version.arg(u"VERSION"_s) },
        { u"VER_ID_STATE"_s, ColumnType::Id, 0, version.arg(u"ID_STATE"_s) },
        { u"ACTIVE_VERSION"_s, ColumnType::Integer, 0,
            u"(SELECT p.ACTIVE_VERSION FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID = "
            "t.ID_VER)"_s } });
    m.otherFields = { u"Generated"_s };
    m.order = u"t.ID_STATE, t.ID"_s;
    m.scopeFields = { u"ID_VER"_s };
    m.auditVersion = u"t.ID_VER"_s;
    m.auditName = u"Stanovisko projektu"_s;
    // No rights are named for this module; the decision depends on the version, the row and the
    // caller, and is made in beforeWrite.
    m.rightsByRow = true;
    m.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add) {
            requireAdd(db, w);
            return;
        }
        const OpinionRow row = opinionRow(db, w.id);
        const VersionRights r = versionRights(db, w.user, row.version);
        // An update of an opinion means issuing it, so it goes by the authorized persons and not
        // by the project edit right.
        if (w.kind == WriteKind::Update)
            requireIssuer(db, w.user, row, r);
        else
            requireChange(row, r, w.user);
    };
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        // Overwrites whatever the insert stored in these columns. The required flag is copied from
        // the entry, so a later change in the catalogue leaves opinions already attached as they
        // are. A generated flag of N keeps the row removable under requireChange.
        if (w.kind == WriteKind::Add) {
            // What the client may not set: the phase, the flags from the entry, no issue yet.
            run(db,
                u"UPDATE PP_PROJ_APPR SET ID_STATE = (SELECT v.ID_STATE FROM PP_PROJ_VER v WHERE v.ID = "
                u"ID_VER), "
                "REQUIRED_APPR = (SELECT a.REQUIRED_APPR FROM PP_APPROACH a WHERE a.ID = ID_APPR), "
                "GENERATED_APPR = 'N', ID_AUTH = 0, ID_VERDICT = 0, APPROACH = NULL, ID_NOTIF = 0 WHERE ID = ?"_s,
                { w.id });
        } else if (w.kind == WriteKind::Update) {
            // The verdict must exist and be active. It is checked on the written row, before the
            // issuer is recorded, so an opinion without a verdict is not marked as issued.
            if (!scalar(db,
                    u"SELECT 1 FROM PP_PROJ_APPR t JOIN PP_APPR_VERDICT x ON x.ID = t.ID_VERDICT AND x.STATE "
                    u"= 'A' "
                    "WHERE t.ID = ?"_s,
                    { w.id })
                     .isValid())
                throw badRequest(u"stanovisko musí mít vybraný výrok."_s);
            run(db, u"UPDATE PP_PROJ_APPR SET ID_AUTH = ? WHERE ID = ?"_s, { w.user.authId, w.id });
        }
    };
    return m;
}

void declareOpinions(Catalogue& c)
{
    c.add(catalogue());
    Module approachPersons = persons(
        "TdsnApproachPerson", "PP_APPROACH_PERSON", "ID_APPR", "PP_APPROACH", "Role_Approach_Person_Edit");
    // The same module serves two stores, since the persons of an entry are read both on the
    // catalogue side and in a project's opinions.
    approachPersons.stores = { u"APPROACH"_s, u"PROJECT_APPR"_s };
    c.add(approachPersons);
    c.add(sectoralCatalogue());
    Module sectoralPersons = persons("TdsnApproachOOPerson", "PP_APPROACH_OO_PERSON", "ID_OO_APPR",
        "PP_APPROACH_OO", "Role_Approach_OO_Person_Edit");
    sectoralPersons.stores = { u"APPROACH_OO"_s };
    c.add(sectoralPersons);
    c.add(versionOpinions());
}

// The second slot takes a function that adds call methods, as for the operating costs; these
// modules have none of their own.
const AreaRegistration opinionsRegistration({ declareOpinions, nullptr });

} // namespace

// Attaches each active entry marked as generated for the given state, with its issuer and verdict
// at 0. Rows already present for the version and phase are skipped, archived ones included, so a
// repeated call adds nothing and does not bring back an archived opinion. Unlike requireAdd, it
// does not look at the entry type. The user is only recorded as creator; no rights are checked
// here, so that is left to the caller.
void attachAutomaticOpinions(QSqlDatabase& db, qint64 version, qint64 state, const UserIdentity& user)
{
    // Values bind by position, and version appears twice: first for the new rows, last for the
    // duplicate test. Entries are inserted by name because versionOpinions lists a phase by row
    // ID.
    run(db,
        u"INSERT INTO PP_PROJ_APPR (ID_VER, ID_APPR, ID_STATE, REQUIRED_APPR, GENERATED_APPR, ID_AUTH, "
        u"ID_VERDICT, "
        "ID_NOTIF, STATE, CREATE_ID_AUTH, CREATE_TIME) SELECT ?, a.ID, a.ID_STATE, a.REQUIRED_APPR, 'A', 0, "
        "0, 0, "
        "'A', ?, ? FROM PP_APPROACH a WHERE a.STATE = 'A' AND a.GENERATED_APPR = 'A' AND a.ID_STATE = ? AND "
        "NOT "
        "EXISTS (SELECT 1 FROM PP_PROJ_APPR x WHERE x.ID_VER = ? AND x.ID_APPR = a.ID AND x.ID_STATE = "
        "a.ID_STATE) "
        "ORDER BY a.NAME, a.ID"_s,
        { version, user.authId, serverNow().toWireText(), state, version });
}

} // namespace appserver
