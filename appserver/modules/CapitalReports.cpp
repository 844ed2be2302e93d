#include "appserver/modules/BudgetRules.h"
#include "appserver/modules/ProjectFilters.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

enum class Layout { Orj, Par, Bezny };

// The coverage lines of the current budgets offered to the year's proposals, one report row each: the
// city's proposals, and with the departments' opinions also the sectoral departments' ones.
// Lines of items of class 6 are capital expenditure, the others current expenditure.
QString reportSql(Layout layout, bool includeOO, const QString& filter)
{
    // The budgets offered to the year's proposals, found from those proposals: the report reads
    // its own budgets, whatever the number of budgets in the database.
    QString offered
        = u"b.CALC_YES = 'A' AND b.ID_CALC IN (SELECT k.ID FROM PP_CALC k WHERE k.CALC_YEAR = :year "
          "AND k.STATE = 'A')"_s;
    if (includeOO)
        offered = u"((%1) OR (b.CALC_OO_YES = 'A' AND b.ID_OO_CALC IN (SELECT k.ID FROM PP_OO_CALC k WHERE "
                  "k.CALC_YEAR = :year AND k.STATE = 'A')))"_s.arg(offered);
    const QString kind = layout == Layout::Bezny ? u"NOT LIKE '6%'"_s : u"LIKE '6%'"_s;
    // Lines of one report line and of one group lie next to each other (their keys lead).
    QString order;
    switch (layout) {
    case Layout::Orj:
        order = u"c.COVER_ORJ, c.COVER_PAR, t.ID, t.NAME"_s;
        break;
    case Layout::Par:
        order = u"c.COVER_PAR, c.COVER_ORJ, t.ID, t.NAME"_s;
        break;
    case Layout::Bezny:
        order = u"c.COVER_ORJ, t.ID, t.NAME, c.COVER_PAR"_s;
        break;
    }
    return uR"(SELECT :year, b.VERSION, t.ID, t.NAME,
        (SELECT o.CODE FROM RO_SUBJ o WHERE o.ID = t.ID_SUBJ),
        (SELECT l.CODE FROM PP_PROJ_PLACE l WHERE l.ID = t.ID_PLACE),
        t.PROJECT_ID, SUBSTR(t.START_DATE, 1, 4), SUBSTR(t.STOP_DATE, 1, 4),
        c.COVER_PAR, c.COVER_ORJ, i.POL_YEAR, s.ID_PHASE, s.ID_CAT,
        (SELECT n.NAME FROM PP_BILL_CAT n WHERE n.ID = s.ID_CAT),
        c.COST_REQ, c.COST_ACC, c.COST_PUMP, c.COST_CARE
    FROM PP_BILL b
    JOIN PP_PROJ_ALL_VER t ON t.ID_VER = b.ID_VER
    JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID
    JOIN PP_BILL_POL i ON i.ID_SRC = s.ID
    JOIN PP_BILL_COV c ON c.ID_POL = i.ID
    WHERE %5 AND s.STATE = 'A' AND c.STATE = 'A' AND c.CALC_YES = 'A'
        AND COALESCE(c.COVER_POL, '') %1 AND t.STATE = 'A' AND %2 AND (%3)
    ORDER BY %4, i.POL_YEAR, s.ID_CAT, c.ID)"_s.arg(kind, offered, filter, order, currentBudget(u"b"_s));
}

// The report filter of the store: the submitter's and the carrier's organisation (with the units
// below it) and the project number, all of them.
QString reportFilter(const std::vector<FilterCondition>& conditions, QVariantList& binds)
{
    QStringList parts;
    for (const FilterCondition& c : conditions) {
        const QString field = c.field.toUpper();
        if (field == u"ID_SUBJ_OWNER"_s || field == u"ID_SUBJ_CARRIER"_s) {
            parts << u"t.%1 IN (SELECT p.ID FROM RO_PERSON p WHERE p.ID_SUBJ_DEPT IN (%2))"_s.arg(
                field == u"ID_SUBJ_OWNER"_s ? u"ID_OWNER"_s : u"ID_CARRIER"_s,
                organisationSubtree(c.value, binds));
        } else if (field == u"PROJECT_ID"_s) {
            parts << u"t.PROJECT_ID = ?"_s;
            binds << c.value.trimmed();
        }
    }
    return parts.isEmpty() ? u"1"_s : parts.join(u" AND "_s);
}

Handler capitalReport(Layout layout)
{
    return [layout](CallContext& ctx, const Params& p) {
        ctx.requireAny({ u"Role_I_Am_Contact"_s });
        const qint64 year = p.int64("_iBudgYear");
        const bool includeOO = layout != Layout::Bezny && p.boolean("_bIncludeOO");
        const ListState state = ctx.sessions.listState(ctx.user.authId, u"TdsnCapital"_s, p.text("Store"));
        return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
            QVariantList binds;
            const QString filter = reportFilter(state.filter, binds);
            QString sql = reportSql(layout, includeOO, filter);
            // Positional binds only: the year goes in as a number wherever it stands.
            sql.replace(u":year"_s, QString::number(year));
            return queryTable(db,
                { { u"ROK_ROZPOCTU"_s, ColumnType::Number }, { u"VERZE_ROZPOCTU"_s, ColumnType::Number },
                    { u"ID_PROJEKTU"_s, ColumnType::Number }, { u"JMENO_PROJEKTU"_s, ColumnType::Text, 2000 },
                    { u"INVESTOR_ZKRATKA"_s, ColumnType::Text, 20 },
                    { u"LOKALITA_ZKRATKA"_s, ColumnType::Text, 6 }, { u"ORG"_s, ColumnType::Text, 400 },
                    { u"ROK_ZAHAJENI"_s, ColumnType::Text, 10 }, { u"ROK_UKONCENI"_s, ColumnType::Text, 10 },
                    { u"PARAGRAF"_s, ColumnType::Text, 20 }, { u"ORJ"_s, ColumnType::Text, 20 },
                    { u"ROK_POLOZKY"_s, ColumnType::Number }, { u"FAZE_PROJEKTU"_s, ColumnType::Number },
                    { u"ID_KATEGORIE_ZDROJE"_s, ColumnType::Number },
                    { u"JMENO_KATEGORIE_ZDROJE"_s, ColumnType::Text, 200 },
                    { u"POZADAVEK"_s, ColumnType::Money }, { u"ZISKANO"_s, ColumnType::Money },
                    { u"CERPANO"_s, ColumnType::Money }, { u"PREVOD"_s, ColumnType::Money } },
                sql, binds);
        })));
    };
}

void addCapitalReportMethods(MethodTable& t)
{
    const QString capital = u"TdsnCapital"_s;
    const Signature withOO = { { "_iBudgYear", ParamType::Int64 }, { "_bIncludeOO", ParamType::Boolean },
        { "Store", ParamType::Text } };
    t.add(capital, u"getAllRepDataOrj"_s, withOO, capitalReport(Layout::Orj));
    t.add(capital, u"getAllRepDataPar"_s, withOO, capitalReport(Layout::Par));
    t.add(capital, u"getAllRepDataBezny"_s,
        { { "_iBudgYear", ParamType::Int64 }, { "Store", ParamType::Text } }, capitalReport(Layout::Bezny));
}

const AreaRegistration capitalReportsRegistration({ nullptr, addCapitalReportMethods });

} // namespace

} // namespace appserver
