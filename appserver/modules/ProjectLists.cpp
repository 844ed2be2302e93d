#include "appserver/modules/BudgetRules.h"
#include "appserver/modules/ProjectFilters.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/PersonName.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/TableJson.h"
#include "appserver/wire/Methods.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The audit trail of the versions (the tables behind the list's plan columns are declared in their
// own areas).
void declareProjectLists(Catalogue& c)
{
    const auto audit = auditColumns();
    Module trail;
    trail.name = u"TdsnProjectAudit"_s;
    trail.table = u"PP_PROJ_AUDIT"_s;
    trail.columns = { idColumn(), id(u"ID_PROJ"_s), id(u"ID_VER"_s), audit[0], audit[1],
        text(u"DESCRIPTION"_s, 2000), flag(u"LAST_ACTION"_s) };
    trail.joined
        = { { u"CREATE_PERSON_NAME"_s, ColumnType::Text, 120, personNameOfAuth(u"t.CREATE_ID_AUTH"_s) } };
    trail.order = u"t.ID DESC"_s;
    trail.writable = false;
    c.add(trail);
}

const Module& listModule()
{
    return *Catalogue::instance().find(u"TdsnProject"_s);
}

// Sums of an amount in the seven year groups of a base year (the whole, before it, the year and
// the three after it, after those), each as total, external and internal by the source f.
QStringList groupSums(const QString& amount, const QString& year, qint64 base, QVariantList& binds)
{
    const std::vector<std::pair<QString, QVariantList>> groups
        = { { u"1"_s, {} }, { year + u" < ?"_s, { base } }, { year + u" = ?"_s, { base } },
              { year + u" = ?"_s, { base + 1 } }, { year + u" = ?"_s, { base + 2 } },
              { year + u" = ?"_s, { base + 3 } }, { year + u" > ?"_s, { base + 3 } } };
    QStringList sums;
    for (const auto& [condition, values] : groups) {
        for (const char* kind : { "1", "f.EXTERNAL_SRC = 'A'", "f.EXTERNAL_SRC = 'N'" }) {
            sums << u"SUM(CASE WHEN %1 AND %2 THEN %3 ELSE 0 END)"_s.arg(
                condition, QLatin1String(kind), amount);
            binds += values;
        }
    }
    return sums;
}

QStringList sumNames(const char* stem, const char* all)
{
    QStringList out;
    for (const char* g : { all, "ROKY_PRED", "ROK0", "ROK1", "ROK2", "ROK3", "ROKY_PO" }) {
        const QString name = QLatin1String(stem) + QLatin1String(g);
        out << name << name + u"_EXT"_s << name + u"_INT"_s;
    }
    return out;
}

// A report's columns besides the list's: texts before the sums, the sums, texts after the list's
// columns.
struct Report {
    QStringList leading;
    QStringList sums;
    QStringList trailing;
};

// One row per listed project, in the list's order: its version's id, the report's columns from
// `values` (a query of ID_VER and the columns C0, C1, ... in the report's order; a version it
// lacks gets empty texts and zero sums), and the list's columns with its ID_VER as ID_VER_1.
// Written straight from the query into the answer's text: no table of cells in between, whose
// many small allocations would keep the server's memory after the answer.
std::string report(QSqlDatabase& db, const std::vector<qint64>& ids, const Report& spec,
    const QString& values, const QVariantList& binds)
{
    const Module& list = listModule();
    std::vector<TableColumn> columns = { { u"ID_VER"_s, ColumnType::Id, 0 } };
    QStringList select = { u"t.ID_VER"_s };
    int n = 0;
    auto add = [&](const QStringList& names, ColumnType type, const QString& empty) {
        for (const QString& name : names) {
            columns.push_back({ name, type, type == ColumnType::Text ? 2000 : 0 });
            select << u"COALESCE(v.C%1, %2)"_s.arg(n++).arg(empty);
        }
    };
    add(spec.leading, ColumnType::Text, u"''"_s);
    add(spec.sums, ColumnType::Number, u"0"_s);
    for (TableColumn c : tableColumns(list)) {
        if (c.name == QLatin1String("ID_VER"))
            c.name = u"ID_VER_1"_s;
        columns.push_back(c);
    }
    select << selectList(list);
    add(spec.trailing, ColumnType::Text, u"''"_s);
    QStringList idTexts;
    for (const qint64 id : ids)
        idTexts << QString::number(id);
    QSqlQuery q = run(db,
        u"SELECT %1 FROM json_each(?) j CROSS JOIN %2 t ON t.ID = j.value LEFT JOIN (%3) v ON v.ID_VER = "
        u"t.ID_VER "
        "ORDER BY j.key"_s.arg(select.join(u", "_s), list.table, values),
        QVariantList { u"["_s + idTexts.join(QLatin1Char(',')) + u"]"_s } + binds);
    return tableJson(columns, q, ids.size());
}

ListQuery storeList(CallContext& ctx, const QString& store)
{
    return ListQuery(
        listModule(), ctx.sessions.listState(ctx.user.authId, listModule().name, store), ctx.user);
}

// The projects of a store's list, in its order.
std::vector<qint64> listIds(QSqlDatabase& db, const ListQuery& q)
{
    return *q.ids(db);
}

// The column names C0, C1, ... of a report's value query.
QString numbered(const QStringList& expressions, int first = 0)
{
    QStringList out;
    for (const QString& e : expressions)
        out << u"%1 AS C%2"_s.arg(e).arg(first++);
    return out.join(u", "_s);
}

const char* const externalNames = "(SELECT GROUP_CONCAT(n.NAME, '; ') FROM (SELECT DISTINCT f2.NAME FROM %1 "
                                  "WHERE %2 AND f2.EXTERNAL_SRC = 'A' ORDER BY f2.NAME) n)";

Answer projectListBudg(CallContext& ctx, const Params& p)
{
    const qint64 year = p.int64("iRok");
    const QString sub = p.text("StoreSub").trimmed();
    const ListQuery main = storeList(ctx, p.text("Store"));
    const ListState subState
        = sub.isEmpty() ? ListState() : ctx.sessions.listState(ctx.user.authId, listModule().name, sub);
    return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
        std::vector<qint64> ids = listIds(db, main);
        if (!sub.isEmpty()) {
            // A section's report: the projects of both lists, with the sums of the section's lines.
            const std::vector<qint64> inSection = listIds(db, storeList(ctx, sub));
            const QSet<qint64> keep(inSection.begin(), inSection.end());
            std::erase_if(ids, [&](qint64 id) { return !keep.contains(id); });
        }
        QVariantList binds;
        const QStringList sums = groupSums(u"i.COST_REQ"_s, u"i.POL_YEAR"_s, year, binds);
        const QString lines = sub.isEmpty() ? u"1"_s : sectionLines(subState.filter, binds);
        const QString names
            = QString::fromLatin1(externalNames)
                  .arg(
                      u"PP_BILL b2 JOIN PP_BILL_SRC s2 ON s2.ID_BUDG = b2.ID JOIN FS_SRC f2 ON f2.ID = s2.ID_SRC"_s,
                      u"b2.ID_VER = b.ID_VER AND s2.STATE = 'A' AND "_s + currentBudget(u"b2"_s));
        QStringList expressions = { u"SUM(i.COST_REQ)"_s, u"SUM(i.COST_ACC)"_s, u"SUM(i.COST_PUMP)"_s };
        expressions += sums;
        expressions << names;
        Report spec;
        spec.sums
            = QStringList { u"SUMA_ODHAD_POZADAVEK"_s, u"SUMA_ODHAD_ZISKANO"_s, u"SUMA_ODHAD_CERPANO"_s }
            + sumNames("SUMA_NAKLADY_", "VSE");
        spec.trailing = { u"NAZEV_FIN_ZDROJE_EXT"_s };
        return report(db, ids, spec,
            u"SELECT b.ID_VER, %1 FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID JOIN FS_SRC f ON "
            "f.ID = s.ID_SRC JOIN PP_BILL_POL i ON i.ID_SRC = s.ID WHERE %3 AND s.STATE = 'A' AND "
            "(%2) "
            "GROUP BY b.ID_VER"_s.arg(numbered(expressions), lines, currentBudget(u"b"_s)),
            binds);
    }));
}

Answer projectListCost(CallContext& ctx, const Params& p)
{
    const qint64 year = p.int64("iRok");
    const ListQuery main = storeList(ctx, p.text("Store"));
    return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
        QVariantList binds;
        const QStringList sums = groupSums(u"i.COST"_s, u"i.COST_YEAR"_s, year, binds);
        const QString names = QString::fromLatin1(externalNames)
                                  .arg(u"PP_COST_SRC c2 JOIN FS_SRC f2 ON f2.ID = c2.ID_SRC"_s,
                                      u"c2.ID_VER = c.ID_VER AND c2.STATE = 'A'"_s);
        Report spec;
        spec.leading = { u"NAZEV_ZDROJE_EXT"_s };
        spec.sums = sumNames("SUMA_COST_", "ALL");
        return report(db, listIds(db, main), spec,
            u"SELECT c.ID_VER, %1 FROM PP_COST_SRC c JOIN FS_SRC f ON f.ID = c.ID_SRC "
            "JOIN PP_COST_POL i ON i.ID_SRC = c.ID WHERE c.STATE = 'A' AND i.STATE = 'A' GROUP BY c.ID_VER"_s
                .arg(numbered(QStringList { names } + sums)),
            binds);
    }));
}

void addProjectListMethods(MethodTable& t)
{
    const QString project = u"TdsnProject"_s;
    t.add(project, u"getProjectListBudg"_s,
        { { "iRok", ParamType::Int64 }, { "Store", ParamType::Text }, { "StoreSub", ParamType::Text } },
        projectListBudg);
    t.add(project, u"getProjectListCost"_s, { { "iRok", ParamType::Int64 }, { "Store", ParamType::Text } },
        projectListCost);
    t.add(project, u"getProjectSources"_s, { { "ID", ParamType::Int64 } },
        [](CallContext& ctx, const Params& p) {
            const qint64 id = p.int64("ID");
            return answer(tableToJson(ctx.storage.read([&](QSqlDatabase& db) {
                return queryTable(db,
                    { { u"SOURCE_NAME"_s, ColumnType::Text, 200 },
                        { u"EXTERNAL_SRC"_s, ColumnType::Flag, 1 } },
                    u"SELECT f.NAME, f.EXTERNAL_SRC FROM PP_PROJ_LIST p JOIN PP_BILL b ON b.ID_VER = "
                    u"p.ID_VER "
                    "JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID JOIN FS_SRC f ON f.ID = s.ID_SRC "
                    "WHERE p.ID = ? AND s.STATE = 'A' AND %1 GROUP BY f.ID ORDER BY MIN(s.ID)"_s.arg(
                        currentBudget(u"b"_s)),
                    { id });
            })));
        });
}

const AreaRegistration registration({ declareProjectLists, addProjectListMethods });

} // namespace

} // namespace appserver
