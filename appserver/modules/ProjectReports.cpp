#include "appserver/modules/BudgetRules.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Clock.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The budget of a project version as its summary prints it: one row per financing source line
// of the current budget version, in cost-phase order, with the requested amounts summed in the
// year groups of the current year by the server's clock (before it, the year and the three after
// it, after those, the whole), whatever year the budget was drawn up for. A line's request state is
// its phase, as the project list shows a version's first external source.
Answer billReport(CallContext& ctx, const Params& p)
{
    const qint64 version = p.int64("IdVer");
    return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
        const QString year = QString::number(serverNow().date().year());
        const QString sum = u"COALESCE(SUM(CASE WHEN %1 THEN i.COST_REQ ELSE 0 END), 0)"_s;
        QStringList sums;
        for (const QString& when : { u"i.POL_YEAR < %1"_s, u"i.POL_YEAR = %1"_s, u"i.POL_YEAR = %1 + 1"_s,
                 u"i.POL_YEAR = %1 + 2"_s, u"i.POL_YEAR = %1 + 3"_s, u"i.POL_YEAR > %1 + 3"_s, u"1"_s })
            sums << sum.arg(when.contains(u"%1"_s) ? when.arg(year) : when);
        std::vector<TableColumn> columns = { { u"AKT_ROK"_s, ColumnType::Integer, 0 },
            { u"ID_VER"_s, ColumnType::Id, 0 }, { u"FAZE_NAKLADU"_s, ColumnType::Text, 200 },
            { u"TYP_ZDROJE"_s, ColumnType::Text, 20 }, { u"NAZEV_FIN_ZDROJE"_s, ColumnType::Text, 200 },
            { u"STAV_ZADOSTI"_s, ColumnType::Text, 200 } };
        for (const char* name : { "ROKY_PRED", "ROK0", "ROK1", "ROK2", "ROK3", "ROKY_PO", "VSE" })
            columns.push_back({ u"SUMA_POZADAVEK_"_s + QLatin1String(name), ColumnType::Money, 0 });
        return queryTable(db, columns,
            u"SELECT %1, b.ID_VER, ph.NAME, CASE f.EXTERNAL_SRC WHEN 'A' THEN 'Externí' ELSE 'Interní' END, "
            u"f.NAME, "
            "ph.NAME, %2 FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID AND s.STATE = 'A' "
            "JOIN FS_SRC f ON f.ID = s.ID_SRC LEFT JOIN PP_BILL_PHA ph ON ph.ID = s.ID_PHASE "
            "LEFT JOIN PP_BILL_POL i ON i.ID_SRC = s.ID "
            "WHERE b.ID_VER = ? AND %3 GROUP BY s.ID ORDER BY s.ID_PHASE, s.ID"_s.arg(
                year, sums.join(u", "_s), currentBudget(u"b"_s)),
            { version });
    })));
}

void addReportMethods(MethodTable& t)
{
    t.add(u"TdsnProjectBillReport"_s, u"getResult"_s, { { "IdVer", ParamType::Int64 } }, billReport);
}

const AreaRegistration projectReportsRegistration({ nullptr, addReportMethods });

} // namespace

} // namespace appserver
