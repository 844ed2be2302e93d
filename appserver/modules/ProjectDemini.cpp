/*
 * Keeps the de minimis items of projects and lists those belonging to the projects a user's
 * project list shows. The write hooks run requireDeminiChange on the stored item, before the write
 * for rights alone and after it for the values as well when an item was added or updated. The
 * listing takes its projects and their order from the caller's saved list state, then fetches
 * their active items in one query.
 */
#include "appserver/access/ProjectRights.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"
#include "appserver/wire/Sessions.h"

#include <QSqlQuery>
#include <cmath>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The public support code of a de minimis project.
constexpr qint64 deMinimisSupport = 3;

// Who may change a project's de minimis items and what an item must hold: the project is de
// minimis, the caller has the edit right on its active version, the grant has a date and its
// three amounts are positive and fit.
void requireDeminiChange(QSqlDatabase& db, const UserIdentity& user, qint64 item, bool checkValues)
{
    // The left join keeps an item whose project is gone, and a null p.ID then gives the same
    // answer as a missing item. An empty ID_PUB becomes 0, which is not the de minimis code 3 and
    // is refused below.
    QSqlQuery q = run(db,
        u"SELECT d.ID_PROJ, COALESCE(p.ID_PUB, 0), d.DEM_GRANT_DATE, d.DEM_GRANT_CZK, d.DEM_GRANT_EU, "
        "d.DEM_GRANT_EXCH, p.ID FROM PP_PROJ_DEMINI d LEFT JOIN PP_PROJ p ON p.ID = d.ID_PROJ WHERE d.ID = ?"_s,
        { item });
    if (!q.next() || q.value(6).isNull())
        throw notFound(u"projekt položky De minimis neexistuje."_s);
    const qint64 project = q.value(0).toLongLong();
    if (q.value(1).toLongLong() != deMinimisSupport)
        throw badRequest(u"projekt nemá veřejnou podporu De minimis."_s);
    // Items belong to the project, not to a version, so the right is judged on the version that is
    // active now.
    requireProjectEdit(db, user, activeVersionOf(db, project));
    // Stopping here before a write lets an item with bad stored values still be corrected or
    // removed.
    if (!checkValues)
        return;
    // A null, a text that does not parse and a time of zero or less all count as no date.
    const auto dt = platform::DateTime::fromWireText(q.value(2).toString());
    if (q.value(2).isNull() || !dt || dt->msecs() <= 0)
        throw badRequest(u"položka De minimis musí mít datum přidělení podpory."_s);
    // Columns 3 to 5 are the CZK amount, the EU amount and the rate. Writing !(amount > 0) also
    // refuses NaN, which amount <= 0 would let through; AmountLimit itself is already too large.
    for (int column : { 3, 4, 5 }) {
        const double amount = q.value(column).toDouble();
        if (q.value(column).isNull() || !(amount > 0) || amount >= AmountLimit)
            throw badRequest(
                u"částky a kurz položky De minimis musí být kladné a nejvýše 13 míst před desetinnou čárkou."_s);
    }
}

void declareProjectDemini(Catalogue& c)
{
    Module m;
    m.name = u"TdsnProjectDemini"_s;
    m.table = u"PP_PROJ_DEMINI"_s;
    m.stores = { u"report_project_detail_store"_s }; // the project's detail report
    m.columns = { idColumn(), id(u"ID_PROJ"_s), fromField(date(u"DEM_GRANT_DATE"_s), u"GrantDate"_s),
        fromField(money(u"DEM_GRANT_CZK"_s), u"GrantCZK"_s),
        fromField(money(u"DEM_GRANT_EU"_s), u"GrantEU"_s),
        fromField(money(u"DEM_GRANT_EXCH"_s), u"GrantExch"_s), stateColumn() };
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.joined = auditNames();
    m.order = u"t.DEM_GRANT_DATE"_s;
    m.scopeFields = { u"ID_PROJ"_s };
    m.rightsByRow = true;
    // An add has no stored row yet. For an update that sends ID_PROJ, the query finds a row only
    // if the project differs: with 12 stored, sending 12 passes and sending 15 is refused.
    m.beforeWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind != WriteKind::Add)
            requireDeminiChange(db, w.user, w.id, false);
        // An item stays with its project.
        if (w.kind == WriteKind::Update && w.fields.has(u"ID_PROJ"_s)
            && scalar(db, u"SELECT 1 FROM PP_PROJ_DEMINI WHERE ID = ? AND ID_PROJ <> ?"_s,
                { w.id, qlonglong(w.fields.number(u"ID_PROJ"_s, 0)) })
                   .isValid())
            throw badRequest(u"položku De minimis nelze převést k jinému projektu."_s);
    };
    // The row is read again after each kind of write, so it must still be in the table then. For
    // an add this is the first and only check of rights.
    m.afterWrite = [](QSqlDatabase& db, const WriteRequest& w) {
        requireDeminiChange(db, w.user, w.id, w.kind == WriteKind::Add || w.kind == WriteKind::Update);
    };
    c.add(m);
}

// The de minimis items of the projects the project list shows on a store, in the list's order.
Answer projectListDemini(CallContext& ctx, const Params& p)
{
    // The project module must be in the catalogue, because the result of find is dereferenced
    // directly.
    const Module& list = *Catalogue::instance().find(u"TdsnProject"_s);
    // The state is looked up by user, module and store, so two stores of one user can give
    // different projects.
    const ListQuery projects(
        list, ctx.sessions.listState(ctx.user.authId, list.name, p.text("Store")), ctx.user);
    return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
        QStringList ids;
        for (const qint64 id : *projects.ids(db))
            ids << QString::number(id);
        // The ids travel as one JSON array in a single parameter. For [7,3] json_each gives keys 0
        // and 1, so ordering by j.key puts the items of project 7 before those of 3. An empty list
        // becomes [] and yields no rows, and a project without active items drops out through the
        // inner join.
        return queryTable(db,
            { { u"ID"_s, ColumnType::Id, 0 }, { u"PROJECT_ID"_s, ColumnType::Text, 112 },
                { u"NAME"_s, ColumnType::Text, 2000 }, { u"DEM_GRANT_DATE"_s, ColumnType::Date, 0 },
                { u"DEM_GRANT_CZK"_s, ColumnType::Number, 0 }, { u"DEM_GRANT_EU"_s, ColumnType::Number, 0 },
                { u"DEM_GRANT_EXCH"_s, ColumnType::Number, 0 } },
            u"SELECT d.ID, p.PROJECT_ID, p.NAME, d.DEM_GRANT_DATE, d.DEM_GRANT_CZK, d.DEM_GRANT_EU, "
            "d.DEM_GRANT_EXCH FROM json_each(?) j JOIN PP_PROJ p ON p.ID = j.value JOIN PP_PROJ_DEMINI d ON "
            "d.ID_PROJ = p.ID AND d.STATE = 'A' ORDER BY j.key, d.DEM_GRANT_DATE, d.ID"_s,
            { u"["_s + ids.join(QLatin1Char(',')) + u"]"_s });
    })));
}

void addDeminiMethods(MethodTable& t)
{
    // Registered under the project list's module, not TdsnProjectDemini, since its Store names a
    // store of that list.
    t.add(u"TdsnProject"_s, u"getProjectListDemini"_s, { { "Store", ParamType::Text } }, projectListDemini);
}

const AreaRegistration projectDeminiRegistration({ declareProjectDemini, addDeminiMethods });

} // namespace

} // namespace appserver
