/*
 * Serves reads of a project and its versions, and switches a project's state between archived and
 * renewed. Each read pairs a catalogue module, which gives the columns, with a table or view and a
 * bound condition, and runs them through one shared select. The two state changes share one
 * handler factory: it checks the record and the caller's right, updates the row and writes the
 * audit entry in one storage write, then answers with the project's id and its position in the
 * caller's stored list.
 */
#include "appserver/access/ProjectRights.h"
#include "appserver/store/Audit.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The name must be that of a declared module, because the pointer found is dereferenced as it is.
const Module& catalogueModule(const char* name)
{
    return *Catalogue::instance().find(QLatin1String(name));
}

// Rows of a module's columns from another table or view of the same columns.
Answer rows(
    CallContext& ctx, const Module& m, const QString& from, const QString& where, const QVariantList& binds)
{
    return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
        // The condition is the tail of the statement, so a caller may append an ORDER BY to it.
        // Columns are reached through the alias t, and values go through binds, one for each
        // question mark in order.
        QSqlQuery q = run(db, u"SELECT %1 FROM %2 t WHERE %3"_s.arg(selectList(m), from, where), binds);
        return readTable(m, q);
    })));
}

// Builds the handler for one target state: "N" archives and "A" renews. The row stays in PP_PROJ
// either way.
Handler archive(const char* state, WriteKind kind)
{
    // The pointer is captured, not the text, so the state must outlive the handler, as a string
    // literal does.
    return [state, kind](CallContext& ctx, const Params& p) {
        const nlohmann::json& record = p.value("Projects");
        // The order matters: each level is known to exist before the next is indexed. An Id sent
        // as the text "7" or as 7.5 is refused too.
        if (!record.is_object() || !record.contains("fields") || !record["fields"].contains("Id")
            || !record["fields"]["Id"].is_number_integer())
            throw badRequest(u"projekt nemá Id."_s);
        const qint64 id = record["fields"]["Id"].get<std::int64_t>();
        const QString store = p.text("Store");
        const bool getPosition = p.boolean("GetPosition");
        const Module& list = catalogueModule("TdsnProject");
        ctx.storage.write([&](QSqlDatabase& db) {
            // Existence and the right are checked before the update, so a refused call changes no
            // row.
            if (!scalar(db, u"SELECT 1 FROM PP_PROJ WHERE ID = ?"_s, { id }).isValid())
                throw notFound(u"projekt %1 neexistuje."_s.arg(id));
            // Archiving is a change of the active version; an archived project is renewed on the right alone.
            if (QLatin1String(state) == QLatin1String("N"))
                requireProjectEdit(db, ctx.user, activeVersionOf(db, id));
            else
                requireProjectRight(db, ctx.user, activeVersionOf(db, id));
            run(db, u"UPDATE PP_PROJ SET STATE = ?, CHANGE_ID_AUTH = ?, CHANGE_TIME = ? WHERE ID = ?"_s,
                { QLatin1String(state), ctx.user.authId, platform::DateTime::currentDateTime().toWireText(),
                    id });
            Storage::touch(db, u"PP_PROJ"_s);
            // The version is looked up after the state change; if PP_PROJ_LIST has no row for the
            // project, the entry gets version 0.
            writeAudit(db, id,
                scalar(db, u"SELECT ID_VER FROM PP_PROJ_LIST WHERE ID = ?"_s, { id }).toLongLong(), kind,
                u"projekt"_s, ctx.user);
        });
        const ListQuery q(list, ctx.sessions.listState(ctx.user.authId, list.name, store), ctx.user);
        // The position is computed after the write, so it reflects the new state; when it isn't
        // asked for, 0 is sent.
        return answer(resultRecord(id, getPosition ? q.position(ctx.storage, id) : 0));
    };
}

// The project module's reads by project and version, and its archive and renew.
void addProjectMethods(MethodTable& t)
{
    const QString project = u"TdsnProject"_s;
    const Signature byId = { { "ID", ParamType::Int64 } };
    t.add(project, u"getRecordInit"_s, { { "ID", ParamType::Int64 }, { "IDVer", ParamType::Int64 } },
        [](CallContext& ctx, const Params& p) {
            // Both ids must match, so a version of another project gives no rows.
            return rows(ctx, catalogueModule("PP_PROJ_INIT"), u"PP_PROJ_ALL_VER"_s,
                u"t.ID = ? AND t.ID_VER = ?"_s, { p.int64("ID"), p.int64("IDVer") });
        });
    t.add(project, u"getResultVer"_s, byId, [](CallContext& ctx, const Params& p) {
        // Highest VERSION first, with equal ones in order of ID_VER; rows without a version are
        // left out.
        return rows(ctx, catalogueModule("TdsnProject"), u"PP_PROJ_ALL_VER"_s,
            u"t.ID = ? AND t.ID_VER IS NOT NULL ORDER BY t.VERSION DESC, t.ID_VER"_s, { p.int64("ID") });
    });
    t.add(project, u"getRecordMain"_s, byId, [](CallContext& ctx, const Params& p) {
        return rows(ctx, catalogueModule("PP_PROJ"), u"PP_PROJ"_s, u"t.ID = ?"_s, { p.int64("ID") });
    });
    t.add(project, u"getRecordVer"_s, byId, [](CallContext& ctx, const Params& p) {
        // Here ID is the version row's own id, not its project's.
        return rows(ctx, catalogueModule("PP_PROJ_VER"), u"PP_PROJ_VER"_s, u"t.ID = ?"_s, { p.int64("ID") });
    });
    const Signature archiveSignature = { { "Projects", ParamType::Json }, { "Store", ParamType::Text },
        { "GetPosition", ParamType::Boolean, true } };
    t.add(project, u"delRecord"_s, archiveSignature, archive("N", WriteKind::Archive));
    t.add(project, u"undelRecord"_s, archiveSignature, archive("A", WriteKind::Renew));
}

// Only methods are registered, with nullptr in place of a declaring function; the handlers look
// their modules up when called.
const AreaRegistration projectMethodsRegistration({ nullptr, addProjectMethods });

} // namespace

} // namespace appserver
