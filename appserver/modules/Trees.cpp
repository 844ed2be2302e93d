#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The columns of the cache's tree tables: a composite text key, the record's id and the level.
const std::vector<TableColumn>& treeColumns()
{
    static const std::vector<TableColumn> columns = {
        { u"ID"_s, ColumnType::Text, 20 },
        { u"NAME"_s, ColumnType::Text, 200 },
        { u"STATE"_s, ColumnType::Flag, 1 },
        { u"ID_FIELD"_s, ColumnType::Id },
        { u"ID_PARENT"_s, ColumnType::Text, 26 },
        { u"TREE_LEVEL"_s, ColumnType::Integer },
    };
    return columns;
}

// Plans under the client's root "root", then domains, goals and actions, each under its parent.
const char* const strategicPlanTree
    = "SELECT 'P' || ID, NAME, STATE, ID, 'root', 1 FROM SP_PLAIN "
      "UNION ALL SELECT 'D' || ID, NAME, STATE, ID, 'P' || ID_PLAIN, 2 FROM SP_DOMAIN "
      "UNION ALL SELECT 'G' || ID, NAME, STATE, ID, 'D' || ID_DOMAIN, 3 FROM SP_GOAL "
      "UNION ALL SELECT 'A' || ID, NAME, STATE, ID, 'G' || ID_GOAL, 4 FROM SP_ACTION "
      "ORDER BY 6, 2, 4";

// Donors under the client's roots "roote" (external sources) and "rooti" (internal ones), each
// donor once per kind of source it gives, with its sources below.
const char* const donorTree
    = "SELECT k.P || 'd' || d.ID, d.NAME, d.STATE, d.ID, 'root' || k.P, 1 FROM FS_DON d "
      "JOIN (SELECT DISTINCT ID_DON, CASE WHEN EXTERNAL_SRC = 'A' THEN 'e' ELSE 'i' END AS P FROM FS_SRC) k "
      "ON k.ID_DON = d.ID "
      "UNION ALL SELECT CASE WHEN s.EXTERNAL_SRC = 'A' THEN 'e' ELSE 'i' END || 's' || s.ID, s.NAME, "
      "s.STATE, s.ID, "
      "CASE WHEN s.EXTERNAL_SRC = 'A' THEN 'e' ELSE 'i' END || 'd' || s.ID_DON, 2 FROM FS_SRC s "
      "ORDER BY 6, 2, 4";

const Signature noParameters;

Handler treeOf(const char* sql)
{
    return [sql](CallContext& ctx, const Params&) {
        return answer(tableToJson(ctx.storage.read(
            [sql](QSqlDatabase& db) { return queryTable(db, treeColumns(), QLatin1String(sql)); })));
    };
}

void addTreeMethods(MethodTable& t)
{
    t.add(u"TdsnStrategicPlanTree"_s, u"getResult"_s, noParameters, treeOf(strategicPlanTree));
    t.add(u"TdsnFinancialDonator"_s, u"getTree"_s, noParameters, treeOf(donorTree));

    // The sectoral departments the user may act for: the one of the user's own department; all for an
    // administrator.
    const Module* oo = Catalogue::instance().find(u"TdsnOrganizationOO"_s);
    t.add(oo->name, u"getAuthList"_s, noParameters, [oo](CallContext& ctx, const Params&) {
        const bool all = ctx.user.rights.contains(u"Role_Admin"_s);
        return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
            QSqlQuery q = run(db,
                u"SELECT %1 FROM RO_SUBJ_OO t WHERE ? OR t.ID IN (SELECT s.ID_SUBJ_OO FROM RO_PERSON p "
                "JOIN RO_SUBJ s ON s.ID = p.ID_SUBJ_DEPT WHERE p.ID_AUTH = ?) ORDER BY %2, t.ID"_s.arg(
                    selectList(*oo), orderSql(*oo)),
                { all, ctx.user.authId });
            return readTable(*oo, q);
        })));
    });

    // The node of the given type above a node (the organization a department belongs to).
    t.add(u"TdsnOrganization"_s, u"getParentTypeRecord"_s,
        { { "ID", ParamType::Int64 }, { "OrgType", ParamType::Int32 } },
        [](CallContext& ctx, const Params& p) {
            const qint64 id = p.int64("ID");
            const int type = p.int32("OrgType");
            const Module* org = Catalogue::instance().find(u"TdsnOrganization"_s);
            return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
                QSqlQuery q = run(db,
                    u"WITH RECURSIVE up(ID, DEPTH) AS (SELECT ?, 0 UNION ALL SELECT s.ID_PARENT, up.DEPTH + "
                    u"1 "
                    "FROM RO_SUBJ s JOIN up ON s.ID = up.ID WHERE up.DEPTH < 50) "
                    "SELECT %1 FROM RO_SUBJ t JOIN up ON t.ID = up.ID WHERE t.ID_TYPE = ? "
                    "ORDER BY up.DEPTH LIMIT 1"_s.arg(selectList(*org)),
                    { id, type });
                return readTable(*org, q);
            })));
        });
}

const AreaRegistration treesRegistration({ nullptr, addTreeMethods });

} // namespace

} // namespace appserver
