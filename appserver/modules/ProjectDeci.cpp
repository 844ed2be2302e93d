/*
 * Keeps the resolutions of project versions in PP_PROJ_DECI and copies new ones in from the
 * SSL_DECISION register. Ordinary record writes pass through the module's beforeWrite and
 * afterWrite hooks, while importDecisions inserts with its own SQL. Both ways call
 * requireDeciChange, which judges the caller by his rights on the version. A row added by hand is
 * marked GENERATED 'N'; an imported one gets 'A' and the register's id in ID_SSL, by which a later
 * import knows it again.
 */
#include "appserver/access/ProjectRights.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

// The resolutions of a project version, and the city's register of resolutions they can be
// imported from (simulated: its rows by project number in SSL_DECISION).

namespace appserver {

namespace {

// Both the catalogue module and its import method are registered under this one name, so the two
// must stay the same.
const QString deciModule = u"TdsnProjectDeci"_s;

// What requireDeciChange needs of a stored row: whose version it belongs to, the phase it was made
// in and who made it.
struct Resolution {
    qint64 version = 0;
    int phase = 0;
    qint64 creator = 0;
};

// A missing phase or author is read as 0. An author of 0 means the row is nobody's own, so only
// callers with the edit right can change it.
Resolution resolution(QSqlDatabase& db, qint64 id)
{
    QSqlQuery q = run(db,
        u"SELECT ID_VER, COALESCE(ID_STATE, 0), COALESCE(CREATE_ID_AUTH, 0) FROM PP_PROJ_DECI WHERE ID = ?"_s,
        { id });
    if (!q.next())
        throw notFound(u"usnesení %1 neexistuje."_s.arg(id));
    return { q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toLongLong() };
}

// Resolutions are added by the project's editors and its team, on a version open to changes; a
// member changes only his own, and nobody one of a phase the version has left.
VersionRights requireDeciChange(
    QSqlDatabase& db, const UserIdentity& user, qint64 version, const Resolution* row)
{
    // The right is checked first, then the version, then the phase, so a caller without rights
    // learns nothing more than that.
    const VersionRights r = versionRights(db, user, version);
    // Without the test for a positive creator, a row with no author would count as own for a user
    // whose authId is 0.
    const bool own = row && row->creator > 0 && row->creator == user.authId;
    // A team member without canEdit passes when adding (row is null) or when creator and authId
    // are both 7; with creator 7 and authId 8 he is refused.
    if (!r.canEdit && !(r.inTeam && (!row || own)))
        throw noRight(row ? u"změna cizího usnesení projektu"_s : u"usnesení projektu"_s);
    if (!r.editable)
        throw badRequest(u"verze projektu není aktivní verzí platného projektu, usnesení nelze měnit."_s);
    // This binds editors too: a row of phase 2 is closed once the version stands in phase 3.
    if (row && row->phase != r.state)
        throw badRequest(u"usnesení jiné než aktuální fáze projektu nelze měnit."_s);
    return r;
}

void declareProjectDeci(Catalogue& c)
{
    Module m;
    m.name = deciModule;
    m.table = u"PP_PROJ_DECI"_s;
    // The serverKept columns get their values from the SQL below: GENERATED and ID_STATE after an
    // add, and those two with ID_SSL on import.
    m.columns = { idColumn(), parentColumn(fixedOnceSet(id(u"ID_VER"_s))),
        fromField(text(u"DECI_NUM"_s, 120), u"DecisionNumber"_s),
        fromField(date(u"DECI_DATE"_s), u"DecisionDate"_s), id(u"ID_AGENCY"_s), id(u"ID_TYPE"_s),
        fromField(memo(u"DECI_BODY"_s, 4000), u"Body"_s), serverKept(flag(u"GENERATED"_s)),
        serverKept(id(u"ID_STATE"_s)), serverKept(id(u"ID_SSL"_s)), stateColumn() };
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    // A row holds only ID_VER, so the version number, the project and its active version are
    // looked up through PP_PROJ_VER.
    m.joined.insert(m.joined.end(),
        { codeName("AGENCY_NAME", "PP_DECI_AGENCY", "ID_AGENCY"),
            codeName("TYPE_NAME", "PP_DECI_TYPE", "ID_TYPE"),
            codeName("STATE_NAME", "PP_PROJ_STATE", "ID_STATE"),
            { u"VERSION"_s, ColumnType::Integer, 0,
                u"(SELECT v.VERSION FROM PP_PROJ_VER v WHERE v.ID = t.ID_VER)"_s },
            { u"ID_PROJ"_s, ColumnType::Id, 0,
                u"(SELECT v.ID_PROJ FROM PP_PROJ_VER v WHERE v.ID = t.ID_VER)"_s },
            { u"ACTIVE_VERSION"_s, ColumnType::Integer, 0,
                u"(SELECT p.ACTIVE_VERSION FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID "
                u"= "
                "t.ID_VER)"_s } });
    m.order = u"t.DECI_DATE, t.ID"_s;
    m.scopeFields = { u"ID_VER"_s };
    m.required = { u"DECI_NUM"_s };
    m.stores = { u"report_project_detail_store"_s };
    m.rightsByRow = true;
    m.editsActiveOnly = true;
    // An add has no stored row to judge yet, so its check waits for afterWrite. For other writes
    // the version and author come from the row as stored, before the request can alter them.
    m.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add)
            return;
        const Resolution row = resolution(db, w.id);
        requireDeciChange(db, w.user, row.version, &row);
    };
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add) {
            const VersionRights r = requireDeciChange(db, w.user, resolution(db, w.id).version, nullptr);
            // The phase is taken from the version, not from the client; later changes are allowed
            // only while the two still agree.
            run(db, u"UPDATE PP_PROJ_DECI SET ID_STATE = ?, GENERATED = 'N' WHERE ID = ?"_s,
                { r.state, w.id });
        }
        if (w.kind != WriteKind::Add && w.kind != WriteKind::Update)
            return;
        // The row is read back instead of the request's fields, so an update that sends only some
        // of them is still judged whole. Each subselect is null both for an empty id and for one
        // its catalogue does not hold.
        QSqlQuery q = run(db,
            u"SELECT DECI_DATE, (SELECT 1 FROM PP_DECI_AGENCY a WHERE a.ID = t.ID_AGENCY), "
            "(SELECT 1 FROM PP_DECI_TYPE k WHERE k.ID = t.ID_TYPE) FROM PP_PROJ_DECI t WHERE t.ID = ?"_s,
            { w.id });
        q.next();
        if (q.value(0).isNull() || q.value(0).toString().isEmpty())
            throw badRequest(u"usnesení musí mít datum."_s);
        if (q.value(1).isNull())
            throw badRequest(u"usnesení musí mít rozhodující orgán z číselníku."_s);
        if (q.value(2).isNull())
            throw badRequest(u"usnesení musí mít druh rozhodnutí z číselníku."_s);
    };
    m.auditVersion = u"t.ID_VER"_s;
    m.auditName = u"Usnesení"_s;
    c.add(m);

    // The register's resolutions, by the textual number of the project they concern.
    c.add(keptTable(u"SSL_DECISION"_s,
        { text(u"PROJECT_ID"_s, 64), text(u"DECI_NUM"_s, 120), date(u"DECI_DATE"_s), id(u"ID_AGENCY"_s),
            id(u"ID_TYPE"_s), memo(u"DECI_BODY"_s, 4000) }));
}

// The register's resolutions of the version's own project that the version does not hold yet,
// in the version's current phase; Position is how many came.
Answer importDecisions(CallContext& ctx, const Params& p)
{
    if (!ctx.config.sslInterface)
        throw ServerError(CodeGeneral, u"Usnesení: Rozhraní registru usnesení není zapnuto."_s);
    if (ctx.config.resolutionsUnavailable)
        throw ServerError(CodeGeneral, u"Usnesení: Registr usnesení je nedostupný, zkuste to později."_s);
    const qint64 version = p.int64("IdVer");
    const QString number = p.text("ProjectId").trimmed();
    return answer(ctx.storage.write([&](QSqlDatabase& db) {
        // An import only adds rows, so no existing row is passed and a team member may run it.
        const VersionRights r = requireDeciChange(db, ctx.user, version, nullptr);
        const QString own = scalar(db, u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = ?"_s, { r.project })
                                .toString()
                                .trimmed();
        // The empty test matters because a project without a number would otherwise match an empty
        // request.
        if (number.isEmpty() || number != own)
            throw badRequest(u"číslo projektu %1 nepatří této verzi projektu."_s.arg(number.left(64)));
        const QString stamp = platform::DateTime::currentDateTime().toWireText();
        // This insert does not pass through the hooks, so it sets phase, flag, state and audit
        // columns itself. Version is bound twice, for the new rows and for the NOT EXISTS test. If
        // the register has three matching rows and the version already holds one of them by
        // ID_SSL, two are inserted; a second run inserts none. A row typed in by hand gets no
        // ID_SSL here, so it does not hold back its twin.
        QSqlQuery q = run(db,
            u"INSERT INTO PP_PROJ_DECI (ID_VER, DECI_NUM, DECI_DATE, ID_AGENCY, ID_TYPE, DECI_BODY, "
            u"GENERATED, "
            "ID_STATE, ID_SSL, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) SELECT ?, "
            "s.DECI_NUM, s.DECI_DATE, s.ID_AGENCY, s.ID_TYPE, s.DECI_BODY, 'A', ?, s.ID, 'A', ?, ?, ?, ? "
            "FROM "
            "SSL_DECISION s WHERE s.PROJECT_ID = ? AND NOT EXISTS (SELECT 1 FROM PP_PROJ_DECI d WHERE "
            "d.ID_VER = "
            "? AND d.ID_SSL = s.ID) ORDER BY s.DECI_DATE, s.ID"_s,
            { version, r.state, ctx.user.authId, stamp, ctx.user.authId, stamp, own, version });
        const qint64 count = q.numRowsAffected();
        if (count > 0)
            Storage::touch(db, u"PP_PROJ_DECI"_s);
        return resultRecord(0, count);
    }));
}

void addDeciMethods(MethodTable& t)
{
    t.add(deciModule, u"importDecisions"_s,
        { { "IdVer", ParamType::Int64 }, { "ProjectId", ParamType::Text }, { "Store", ParamType::Text } },
        importDecisions);
}

// Built at static initialisation; deciModule stands earlier in the file and is therefore already
// set.
const AreaRegistration projectDeciRegistration({ declareProjectDeci, addDeciMethods });

} // namespace

} // namespace appserver
