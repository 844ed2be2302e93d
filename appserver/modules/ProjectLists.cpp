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
#include <algorithm>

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
        memo(u"DESCRIPTION"_s, 2000), flag(u"LAST_ACTION"_s) };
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

// A report's own columns: its sums (C0, C1, ... of its value query) and the names of a version's
// external sources, first or last.
struct Report {
    QStringList sums;
    QString names;
    bool namesFirst = false;
};

// The person whose login identity is the expression: the first of the people who carry it.
const char* const firstPersonOfAuth
    = "LEFT JOIN people %1a ON %1a.ID_AUTH = %2 LEFT JOIN RO_PERSON %1 ON %1.ID = %1a.ID";

// The list's display columns read for many projects at once: a looked-up row is joined, and a
// count or a latest row comes from a table grouped once over the listed projects' rows (the CTEs
// `listed`, `versions`, `budgets` (their current ones) and `people` of the report). A subquery run for each
// of tens of thousands of projects costs more than all the rest of a grid. Each form gives the same value as
// the list's own column; a column not named here is read by the list's own SQL.
struct BulkColumn {
    QString name;
    QString value;
    QStringList joins;
};

std::vector<BulkColumn> bulkColumns()
{
    const auto person = [](const char* alias) {
        return personFullNameSql().replace(u"p."_s, QLatin1String(alias) + u"."_s);
    };
    const auto byId = [](const char* table, const char* alias, const char* column) {
        return u"LEFT JOIN %1 %2 ON %2.ID = t.%3"_s.arg(
            QLatin1String(table), QLatin1String(alias), QLatin1String(column));
    };
    const QString sources
        = u"LEFT JOIN (SELECT b.ID_VER, "
          "COUNT(DISTINCT CASE WHEN f.EXTERNAL_SRC = 'A' THEN s.ID_SRC END) AS EXT, "
          "COUNT(DISTINCT CASE WHEN f.EXTERNAL_SRC = 'N' THEN s.ID_SRC END) AS INT, "
          "MIN(CASE WHEN f.EXTERNAL_SRC = 'A' THEN s.ID END) AS FIRST_EXT "
          "FROM budgets b CROSS JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID JOIN FS_SRC f ON f.ID = s.ID_SRC "
          "WHERE s.STATE = 'A' GROUP BY b.ID_VER) ss ON ss.ID_VER = t.ID_VER"_s;
    const QString firstExternal = u"LEFT JOIN PP_BILL_SRC se ON se.ID = ss.FIRST_EXT"_s;
    const QString lastAudit = u"LEFT JOIN (SELECT ID_PROJ, MAX(ID) AS ID FROM PP_PROJ_AUDIT WHERE ID_PROJ IN "
                              "(SELECT ID FROM listed) GROUP BY ID_PROJ) la ON la.ID_PROJ = t.ID "
                              "LEFT JOIN PP_PROJ_AUDIT au ON au.ID = la.ID"_s;
    // The latest entry whose author is a person.
    const QString lastPersonAudit
        = u"LEFT JOIN (SELECT a.ID_PROJ, MAX(a.ID) AS ID FROM PP_PROJ_AUDIT a JOIN people x "
          "ON x.ID_AUTH = a.CREATE_ID_AUTH WHERE a.ID_PROJ IN (SELECT ID FROM listed) "
          "GROUP BY a.ID_PROJ) lp ON lp.ID_PROJ = t.ID LEFT JOIN PP_PROJ_AUDIT ap ON ap.ID = lp.ID"_s;
    std::vector<BulkColumn> out = {
        { u"CREATE_PERSON_NAME"_s, person("pcr"),
            { QString::fromLatin1(firstPersonOfAuth).arg(u"pcr"_s, u"t.CREATE_ID_AUTH"_s) } },
        { u"CHANGE_PERSON_NAME"_s, person("pch"),
            { QString::fromLatin1(firstPersonOfAuth).arg(u"pch"_s, u"t.CHANGE_ID_AUTH"_s) } },
        { u"VER_CREATE_PERSON_NAME"_s, person("pvc"),
            { QString::fromLatin1(firstPersonOfAuth).arg(u"pvc"_s, u"t.VER_CREATE_ID_AUTH"_s) } },
        { u"VER_CHANGE_PERSON_NAME"_s, person("pvh"),
            { QString::fromLatin1(firstPersonOfAuth).arg(u"pvh"_s, u"t.VER_CHANGE_ID_AUTH"_s) } },
        { u"STATE_NAME"_s, u"cs.NAME"_s, { byId("PP_PROJ_STATE", "cs", "ID_STATE") } },
        { u"TYPE_NAME"_s, u"ct.NAME"_s, { byId("PP_PROJ_TYPE", "ct", "ID_TYPE") } },
        { u"PLACE_NAME"_s, u"cp.NAME"_s, { byId("PP_PROJ_PLACE", "cp", "ID_PLACE") } },
        { u"PUB_NAME"_s, u"cpu.NAME"_s, { byId("PP_PROJ_PUB", "cpu", "ID_PUB") } },
        { u"TENAB_NAME"_s, u"cte.NAME"_s, { byId("PP_PROJ_TENAB", "cte", "ID_TENAB") } },
        { u"RATIO_NAME"_s, u"cra.NAME"_s, { byId("PP_PROJ_RATIO", "cra", "ID_RATIO") } },
        { u"BUSSINESS_NAME"_s, u"os.BUSSINESS_NAME"_s, { byId("RO_SUBJ", "os", "ID_SUBJ") } },
        { u"VERSION_COUNT"_s, u"COALESCE(vc.N, 0)"_s,
            { u"LEFT JOIN (SELECT ID_PROJ, COUNT(*) AS N FROM PP_PROJ_VER "
              "WHERE ID_PROJ IN (SELECT ID FROM listed) GROUP BY ID_PROJ) vc ON vc.ID_PROJ = t.ID"_s } },
        { u"EXTERNAL_SOURCE_COUNT"_s, u"COALESCE(ss.EXT, 0)"_s, { sources } },
        { u"INTERNAL_SOURCE_COUNT"_s, u"COALESCE(ss.INT, 0)"_s, { sources } },
        { u"EXTERNAL_SOURCE_NAME"_s, u"fe.NAME"_s,
            { sources, firstExternal, u"LEFT JOIN FS_SRC fe ON fe.ID = se.ID_SRC"_s } },
        { u"EXTERNAL_SOURCE_PHASE"_s, u"he.NAME"_s,
            { sources, firstExternal, u"LEFT JOIN PP_BILL_PHA he ON he.ID = se.ID_PHASE"_s } },
        { u"NUM_ACTIONS"_s, u"COALESCE(na.N, 0)"_s,
            { u"LEFT JOIN (SELECT ID_VER, COUNT(*) AS N FROM PP_PROJ_ACTION WHERE STATE = 'A' AND ID_VER IN "
              "(SELECT ID FROM versions) GROUP BY ID_VER) na ON na.ID_VER = t.ID_VER"_s } },
        { u"AUDIT_PERSON_NAME"_s, person("pau"),
            { lastPersonAudit,
                QString::fromLatin1(firstPersonOfAuth).arg(u"pau"_s, u"ap.CREATE_ID_AUTH"_s) } },
        { u"AUDIT_TIME"_s, u"au.CREATE_TIME"_s, { lastAudit } },
        { u"AUDIT_DESCRIPTION"_s, u"au.DESCRIPTION"_s, { lastAudit } },
    };
    for (const char* role : { "OWNER", "CARRIER", "MANAGER" }) {
        const QString p = u"p"_s + QString::fromLatin1(role).left(3).toLower();
        const QString joins
            = u"LEFT JOIN RO_PERSON %1 ON %1.ID = t.ID_%2 LEFT JOIN RO_SUBJ %1d ON %1d.ID = %1.ID_SUBJ_DEPT"_s
                  .arg(p, QLatin1String(role));
        out.push_back({ u"FULL_NAME_"_s + QLatin1String(role),
            personFullNameSql().replace(u"p."_s, p + u"."_s), { joins } });
        out.push_back({ u"BUSSINESS_NAME_ORG_"_s + QLatin1String(role),
            u"COALESCE(CASE WHEN %1d.ID_TYPE = 3 THEN %1o.BUSSINESS_NAME ELSE %1d.BUSSINESS_NAME END, %1.ORGANIZATION)"_s
                .arg(p),
            { joins, u"LEFT JOIN RO_SUBJ %1o ON %1o.ID = %1d.ID_PARENT"_s.arg(p) } });
        out.push_back({ u"BUSSINESS_NAME_DEPT_"_s + QLatin1String(role),
            u"COALESCE(%1d.BUSSINESS_NAME, %1.ORGANIZATION_UNIT)"_s.arg(p), { joins } });
    }
    return out;
}

// The list's columns as the grid selects them, and the joins they need, each once.
std::pair<QStringList, QStringList> bulkListColumns(const Module& list)
{
    static const std::vector<BulkColumn> bulk = bulkColumns();
    QStringList select;
    QStringList joins;
    for (const Column& c : list.columns)
        select << u"t."_s + c.name;
    for (const Joined& j : list.joined) {
        const auto found
            = std::find_if(bulk.begin(), bulk.end(), [&](const BulkColumn& b) { return j.name == b.name; });
        if (found == bulk.end()) {
            select << QString(j.sql).replace(QString::fromUtf16(callerToken), u"0"_s);
            continue;
        }
        select << found->value;
        for (const QString& join : found->joins) {
            if (!joins.contains(join))
                joins << join;
        }
    }
    return { select, joins };
}

// Connections beside the caller's that compute a grid's rows.
constexpr size_t gridHelpers = 3;

// One row per listed project, in the list's order: its version's id, the report's columns (a
// version the value query lacks gets zero sums and no names), and the list's columns with its
// ID_VER as ID_VER_1. `values` reads ID_VER and the sums C0, C1, ... of the versions in
// `versions`, `names` ID_VER and NAMES. The database computes the grid in one statement, written
// straight from the query into blocks of text, which a large grid spills to files and sends from
// them: no table of cells and no copy of a large answer in memory.
TableAnswer report(QSqlDatabase& db, Storage::Together& together, const std::vector<qint64>& ids,
    const Report& spec, const QString& values, const QString& names, const QVariantList& binds)
{
    const Module& list = listModule();
    std::vector<TableColumn> columns = { { u"ID_VER"_s, ColumnType::Id, 0 } };
    QStringList select = { u"t.ID_VER"_s };
    const auto addNames = [&] {
        columns.push_back({ spec.names, ColumnType::Text, 2000 });
        // As the value query holds them: none for a version without sums.
        select << u"COALESCE(CASE WHEN v.ID_VER IS NOT NULL THEN n.NAMES END, '')"_s;
    };
    if (spec.namesFirst)
        addNames();
    for (int i = 0; i < spec.sums.size(); ++i) {
        columns.push_back({ spec.sums[i], ColumnType::Number, 0 });
        select << u"COALESCE(v.C%1, 0)"_s.arg(i);
    }
    for (TableColumn c : tableColumns(list)) {
        if (c.name == QLatin1String("ID_VER"))
            c.name = u"ID_VER_1"_s;
        columns.push_back(c);
    }
    const auto [listed, joins] = bulkListColumns(list);
    select << listed;
    if (!spec.namesFirst)
        addNames();
    // The id list is the outer loop, so rows come in its order without a sort of the whole grid.
    const QString sql
        = u"WITH listed(ID) AS (SELECT value FROM json_each(?)), "
          "versions(ID) AS (SELECT t.ID_VER FROM listed l JOIN %2 t ON t.ID = l.ID), "
          "budgets(ID, ID_VER) AS (SELECT b.ID, b.ID_VER FROM PP_BILL b "
          "WHERE b.ID_VER IN (SELECT ID FROM versions) AND %6), "
          "people(ID_AUTH, ID) AS (SELECT ID_AUTH, MIN(ID) FROM RO_PERSON GROUP BY ID_AUTH) "
          "SELECT %1 FROM listed j CROSS JOIN %2 t ON t.ID = j.ID LEFT JOIN (%3) v ON v.ID_VER = "
          "t.ID_VER LEFT JOIN (%4) n ON n.ID_VER = t.ID_VER %5"_s.arg(
              select.join(u", "_s), list.table, values, names, joins.join(u" "_s), currentBudget(u"b"_s));
    // Ranges of the ids computed side by side, each on a connection of its own reading the same
    // data, their rows joined in the list's order.
    const size_t parts = std::clamp<size_t>(ids.size(), 1, together.size() + 1);
    std::vector<TableJsonPart> written(parts);
    // Together the parts hold no more than one answer written whole.
    TableAnswerSizes sizes;
    sizes.whole /= parts;
    const auto range = [&](QSqlDatabase& on, size_t k) {
        QStringList idTexts;
        for (size_t i = ids.size() * k / parts; i < ids.size() * (k + 1) / parts; ++i)
            idTexts << QString::number(ids[i]);
        QSqlQuery q = run(on, sql, QVariantList { u"["_s + idTexts.join(QLatin1Char(',')) + u"]"_s } + binds);
        written[k] = tableJsonPart(columns, q, sizes);
    };
    for (size_t k = 1; k < parts; ++k)
        together.run(k - 1, [&range, k](QSqlDatabase& on) { range(on, k); });
    try {
        range(db, 0);
    } catch (...) {
        together.wait(); // the helpers write into this call's parts: they end before it does
        throw;
    }
    together.wait();
    return tableAnswer(columns, std::move(written));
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
QString numbered(const QStringList& expressions)
{
    QStringList out;
    int n = 0;
    for (const QString& e : expressions)
        out << u"%1 AS C%2"_s.arg(e).arg(n++);
    return out.join(u", "_s);
}

// The names of the external sources of each version's lines, in order, once each: `lines` joins
// the lines (their source f2) of the versions the report reads. A window orders the names.
QString externalNames(const QString& lines, const QString& version)
{
    return u"SELECT ID_VER, MAX(NAMES) AS NAMES FROM (SELECT ID_VER, GROUP_CONCAT(NAME, '; ') "
           "OVER (PARTITION BY ID_VER ORDER BY NAME "
           "ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) AS NAMES "
           "FROM (SELECT DISTINCT %2 AS ID_VER, f2.NAME AS NAME FROM %1 AND f2.EXTERNAL_SRC = 'A')) "
           "GROUP BY ID_VER"_s.arg(lines, version);
}

Answer projectListBudg(CallContext& ctx, const Params& p)
{
    const qint64 year = p.int64("iRok");
    const QString sub = p.text("StoreSub").trimmed();
    const ListQuery main = storeList(ctx, p.text("Store"));
    const ListState subState
        = sub.isEmpty() ? ListState() : ctx.sessions.listState(ctx.user.authId, listModule().name, sub);
    return writtenAnswer(
        ctx.storage.readTogether(gridHelpers, [&](QSqlDatabase& db, Storage::Together& together) {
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
            QStringList expressions = { u"SUM(i.COST_REQ)"_s, u"SUM(i.COST_ACC)"_s, u"SUM(i.COST_PUMP)"_s };
            expressions += sums;
            Report spec;
            spec.sums
                = QStringList { u"SUMA_ODHAD_POZADAVEK"_s, u"SUMA_ODHAD_ZISKANO"_s, u"SUMA_ODHAD_CERPANO"_s }
                + sumNames("SUMA_NAKLADY_", "VSE");
            spec.names = u"NAZEV_FIN_ZDROJE_EXT"_s;
            return report(db, together, ids, spec,
                u"SELECT b.ID_VER, %1 FROM budgets b CROSS JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID "
                "JOIN FS_SRC f ON f.ID = s.ID_SRC JOIN PP_BILL_POL i ON i.ID_SRC = s.ID "
                "WHERE s.STATE = 'A' AND (%2) GROUP BY b.ID_VER"_s.arg(numbered(expressions), lines),
                externalNames(
                    u"budgets b2 CROSS JOIN PP_BILL_SRC s2 ON s2.ID_BUDG = b2.ID JOIN FS_SRC f2 ON f2.ID = "
                    "s2.ID_SRC WHERE s2.STATE = 'A'"_s,
                    u"b2.ID_VER"_s),
                binds);
        }));
}

Answer projectListCost(CallContext& ctx, const Params& p)
{
    const qint64 year = p.int64("iRok");
    const ListQuery main = storeList(ctx, p.text("Store"));
    return writtenAnswer(
        ctx.storage.readTogether(gridHelpers, [&](QSqlDatabase& db, Storage::Together& together) {
            QVariantList binds;
            const QStringList sums = groupSums(u"i.COST"_s, u"i.COST_YEAR"_s, year, binds);
            Report spec;
            spec.names = u"NAZEV_ZDROJE_EXT"_s;
            spec.namesFirst = true;
            spec.sums = sumNames("SUMA_COST_", "ALL");
            return report(db, together, listIds(db, main), spec,
                u"SELECT c.ID_VER, %1 FROM PP_COST_SRC c JOIN FS_SRC f ON f.ID = c.ID_SRC "
                "JOIN PP_COST_POL i ON i.ID_SRC = c.ID "
                "WHERE c.ID_VER IN (SELECT ID FROM versions) AND c.STATE = 'A' AND i.STATE = 'A' "
                "GROUP BY c.ID_VER"_s.arg(numbered(sums)),
                externalNames(
                    u"PP_COST_SRC c2 JOIN FS_SRC f2 ON f2.ID = c2.ID_SRC WHERE c2.ID_VER IN (SELECT ID FROM "
                    "versions) AND c2.STATE = 'A'"_s,
                    u"c2.ID_VER"_s),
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

const AreaRegistration projectListsRegistration({ declareProjectLists, addProjectListMethods });

} // namespace

} // namespace appserver
