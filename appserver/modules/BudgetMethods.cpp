#include "appserver/Audit.h"
#include "appserver/Clock.h"
#include "appserver/ListQuery.h"
#include "appserver/Methods.h"
#include "appserver/Records.h"
#include "appserver/Storage.h"
#include "appserver/modules/BudgetRules.h"
#include "appserver/modules/ProjectRights.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

BudgetState budgetState(QSqlDatabase& db, qint64 budget)
{
    QSqlQuery q = run(db,
        u"SELECT b.ID_VER, b.VERSION, (SELECT MAX(b2.VERSION) FROM PP_BILL b2 WHERE b2.ID_VER = b.ID_VER "
        "AND b2.STATE = 'A'), b.BUDG_YEAR, COALESCE(b.CALC_YES, 'N'), COALESCE(b.BUDG_LOCK, 'N'), "
        "COALESCE(b.CALC_OO_YES, 'N'), COALESCE(b.BUDG_OO_LOCK, 'N'), COALESCE(b.OO_DISABLE, 'N'), "
        "COALESCE(b.ID_CALC, 0), COALESCE(b.ID_OO_CALC, 0) FROM PP_BILL b WHERE b.ID = ? AND b.STATE = 'A'"_s,
        { budget });
    if (!q.next())
        throw notFound(u"rozpočet %1 neexistuje."_s.arg(budget));
    BudgetState s;
    s.id = budget;
    s.versionId = q.value(0).toLongLong();
    s.version = q.value(1).toInt();
    s.current = q.value(2).toInt();
    s.year = q.value(3).toInt();
    s.calcYes = q.value(4).toString();
    s.lock = q.value(5).toString();
    s.departmentYes = q.value(6).toString();
    s.departmentLock = q.value(7).toString();
    s.disabled = q.value(8).toString();
    s.proposal = q.value(9).toLongLong();
    s.departmentProposal = q.value(10).toLongLong();
    return s;
}

qint64 budgetOfSource(QSqlDatabase& db, qint64 sourceLine)
{
    return scalar(db, u"SELECT ID_BUDG FROM PP_BILL_SRC WHERE ID = ?"_s, { sourceLine }).toLongLong();
}

qint64 budgetOfItem(QSqlDatabase& db, qint64 item)
{
    return scalar(db, u"SELECT s.ID_BUDG FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE i.ID = ?"_s,
        { item })
        .toLongLong();
}

qint64 budgetOfCoverage(QSqlDatabase& db, qint64 coverageLine)
{
    return scalar(db,
        u"SELECT s.ID_BUDG FROM PP_BILL_COV c JOIN PP_BILL_POL i ON i.ID = c.ID_POL "
        "JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE c.ID = ?"_s,
        { coverageLine })
        .toLongLong();
}

void requireBudgetOpen(QSqlDatabase& db, const UserIdentity& user, qint64 budget)
{
    if (budget <= 0)
        throw notFound(u"rozpočet neexistuje."_s);
    const BudgetState s = budgetState(db, budget);
    requireProjectEdit(db, user, s.versionId);
    if (s.version != s.current)
        throw badRequest(u"Verze %1 rozpočtu není jeho aktuální verzí, nelze ji měnit."_s.arg(s.version));
    if (s.lock != QLatin1String("N") || s.departmentLock != QLatin1String("N"))
        throw badRequest(u"Rozpočet je uzamčen, nelze jej měnit."_s);
}

void sumItem(QSqlDatabase& db, qint64 item)
{
    run(db,
        u"UPDATE PP_BILL_POL SET COST_REQ = s.R, COST_ACC = s.A, COST_PUMP = s.P, COST_CARE = s.C FROM "
        "(SELECT COALESCE(SUM(COST_REQ), 0) R, COALESCE(SUM(COST_ACC), 0) A, COALESCE(SUM(COST_PUMP), 0) P, "
        "COALESCE(SUM(COST_CARE), 0) C FROM PP_BILL_COV WHERE ID_POL = ?) s WHERE PP_BILL_POL.ID = ?"_s,
        { item, item });
}

void sumSource(QSqlDatabase& db, qint64 sourceLine)
{
    run(db,
        u"UPDATE PP_BILL_SRC SET COST_REQ = s.R, COST_ACC = s.A, COST_PUMP = s.P, COST_CARE = s.C FROM "
        "(SELECT COALESCE(SUM(COST_REQ), 0) R, COALESCE(SUM(COST_ACC), 0) A, COALESCE(SUM(COST_PUMP), 0) P, "
        "COALESCE(SUM(COST_CARE), 0) C FROM PP_BILL_POL WHERE ID_SRC = ?) s WHERE PP_BILL_SRC.ID = ?"_s,
        { sourceLine, sourceLine });
}

void deleteCoverage(QSqlDatabase& db, qint64 coverageLine)
{
    run(db, u"DELETE FROM PP_BILL_COV WHERE ID = ?"_s, { coverageLine });
}

void deleteItem(QSqlDatabase& db, qint64 item)
{
    run(db, u"DELETE FROM PP_BILL_COV WHERE ID_POL = ?"_s, { item });
    run(db, u"DELETE FROM PP_BILL_POL WHERE ID = ?"_s, { item });
}

void deleteSource(QSqlDatabase& db, qint64 sourceLine)
{
    run(db, u"DELETE FROM PP_BILL_COV WHERE ID_POL IN (SELECT ID FROM PP_BILL_POL WHERE ID_SRC = ?)"_s,
        { sourceLine });
    run(db, u"DELETE FROM PP_BILL_POL WHERE ID_SRC = ?"_s, { sourceLine });
    run(db, u"DELETE FROM PP_BILL_SRC WHERE ID = ?"_s, { sourceLine });
}

QString currentBudget(const QString& alias)
{
    return u"%1.STATE = 'A' AND %1.VERSION = (SELECT MAX(cb.VERSION) FROM PP_BILL cb WHERE cb.ID_VER = %1.ID_VER "
           "AND cb.STATE = 'A')"_s.arg(alias);
}

namespace {

const Module& moduleNamed(const char* name)
{
    return *Catalogue::instance().find(QLatin1String(name));
}

void touchBudget(QSqlDatabase& db)
{
    for (const char* table : { "PP_BILL", "PP_BILL_SRC", "PP_BILL_POL", "PP_BILL_COV", "PP_BILL_APPR_OO" })
        Storage::touch(db, QLatin1String(table));
}

qint64 recordIdOf(const nlohmann::json& record)
{
    if (record.is_object() && record.contains("fields") && record["fields"].is_object()) {
        for (auto it = record["fields"].begin(); it != record["fields"].end(); ++it) {
            if (QString::fromStdString(it.key()).compare(u"Id"_s, Qt::CaseInsensitive) == 0
                && it.value().is_number_integer())
                return it.value().get<std::int64_t>();
        }
    }
    throw badRequest(u"záznam nemá ID."_s);
}

// The lines of one budget version, in the module's order.
Handler linesOfBudget(const char* module, const char* where)
{
    return [module, where](CallContext& ctx, const Params& p) {
        const Module& m = moduleNamed(module);
        const qint64 budget = p.int64("IDBill");
        return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
            QSqlQuery q = run(db,
                u"SELECT %1 FROM %2 t WHERE %3 ORDER BY %4"_s.arg(
                    selectList(m), m.table, QLatin1String(where), orderSql(m)),
                { budget });
            return tableJson(tableColumns(m), q);
        }));
    };
}

// Deleting a line takes everything below it; the amounts above follow.
Handler deleteLine(const char* what, qint64 (*budgetOf)(QSqlDatabase&, qint64),
    void (*remove)(QSqlDatabase&, qint64, qint64& item, qint64& source))
{
    return [what, budgetOf, remove](CallContext& ctx, const Params& p) {
        const qint64 id = recordIdOf(p.value("Record"));
        ctx.storage.write([&](QSqlDatabase& db) {
            const qint64 budget = budgetOf(db, id);
            if (budget <= 0)
                throw notFound(u"záznam %1 neexistuje."_s.arg(id));
            requireBudgetOpen(db, ctx.user, budget);
            qint64 item = 0;
            qint64 source = 0;
            remove(db, id, item, source);
            if (item > 0)
                sumItem(db, item);
            if (source > 0)
                sumSource(db, source);
            writeAudit(db, 0, budgetState(db, budget).versionId, WriteKind::Archive, QString::fromUtf8(what),
                ctx.user);
            touchBudget(db);
            return 0;
        });
        return answer(resultRecord(id, 0));
    };
}

QSqlQuery opinionRows(QSqlDatabase& db, const Module& m, const QString& where, QVariantList binds, qint64 me)
{
    binds.prepend(me);
    return run(db,
        u"SELECT %1, (SELECT COUNT(*) FROM PP_APPROACH_OO_PERSON g WHERE g.ID_OO_APPR = t.ID_APPR AND "
        "g.ID_AUTH = ?) AS CON_IN_GROUP FROM %2 t %3"_s.arg(selectList(m), m.table, where),
        binds);
}

std::vector<TableColumn> opinionColumns(const Module& m)
{
    auto columns = tableColumns(m);
    columns.push_back({ u"CON_IN_GROUP"_s, ColumnType::Integer, 0 });
    return columns;
}

// The opinions as their list pages them, each with whether the caller belongs to its group.
std::string opinionPage(QSqlDatabase& db, const Module& m, const ListQuery& q, qint64 from, qint64 count, qint64 me)
{
    const Storage::IdList all = q.ids(db);
    const qsizetype first = qBound<qint64>(0, from - 1, qint64(all->size()));
    const qsizetype last = qMin<qint64>(qint64(all->size()), first + qMax<qint64>(count, 0));
    QStringList ids;
    for (qsizetype i = first; i < last; ++i)
        ids << QString::number((*all)[size_t(i)]);
    QSqlQuery rows = opinionRows(db, m,
        u"JOIN json_each(?) j ON j.value = t.ID ORDER BY j.key"_s, { u"["_s + ids.join(QLatin1Char(',')) + u"]"_s },
        me);
    return tableJson(opinionColumns(m), rows);
}

void addOpinionReads(MethodTable& t)
{
    const QString name = u"TdsnProjectBillApprOO"_s;
    auto listOf = [](CallContext& ctx, const Module& m, const QString& store) {
        return ListQuery(m, ctx.sessions.listState(ctx.user.authId, m.name, store), ctx.user.authId);
    };
    t.add(name, u"getResultLimit"_s,
        { { "From", ParamType::Int32 }, { "Count", ParamType::Int32 }, { "Store", ParamType::Text } },
        [listOf](CallContext& ctx, const Params& p) {
            const Module& m = moduleNamed("TdsnProjectBillApprOO");
            const ListQuery q = listOf(ctx, m, p.text("Store"));
            return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
                return opinionPage(db, m, q, p.int32("From"), p.int32("Count"), ctx.user.authId);
            }));
        });
    t.add(name, u"getResult"_s, { { "Store", ParamType::Text } }, [listOf](CallContext& ctx, const Params& p) {
        const Module& m = moduleNamed("TdsnProjectBillApprOO");
        const ListQuery q = listOf(ctx, m, p.text("Store"));
        return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
            return opinionPage(db, m, q, 1, std::numeric_limits<int>::max(), ctx.user.authId);
        }));
    });
    t.add(name, u"getRecord"_s, { { "ID", ParamType::Int64 } }, [](CallContext& ctx, const Params& p) {
        const Module& m = moduleNamed("TdsnProjectBillApprOO");
        const qint64 id = p.int64("ID");
        return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
            QSqlQuery rows = opinionRows(db, m, u"WHERE t.ID = ?"_s, { id }, ctx.user.authId);
            return tableJson(opinionColumns(m), rows);
        }));
    });
}

} // namespace

void addBudgetMethods(MethodTable& t)
{
    t.add(u"TdsnProjectBillSrc"_s, u"getResult"_s, { { "IDBill", ParamType::Int64 } },
        linesOfBudget("TdsnProjectBillSrc", "t.ID_BUDG = ? AND t.STATE = 'A'"));
    t.add(u"TdsnProjectBillPol"_s, u"getResult"_s, { { "IDBill", ParamType::Int64 } },
        linesOfBudget("TdsnProjectBillPol",
            "t.ID_SRC IN (SELECT s.ID FROM PP_BILL_SRC s WHERE s.ID_BUDG = ? AND s.STATE = 'A') AND t.STATE = 'A'"));
    t.add(u"TdsnProjectBillCov"_s, u"getResult"_s, { { "IDBill", ParamType::Int64 } },
        linesOfBudget("TdsnProjectBillCov",
            "t.ID_POL IN (SELECT i.ID FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC "
            "WHERE s.ID_BUDG = ?) AND t.STATE = 'A'"));

    const Signature write = { { "Record", ParamType::Json }, { "Store", ParamType::Text },
        { "GetPosition", ParamType::Boolean, true } };
    t.add(u"TdsnProjectBillSrc"_s, u"delRecord"_s, write,
        deleteLine("Zdroj financování", budgetOfSource,
            [](QSqlDatabase& db, qint64 id, qint64&, qint64&) { deleteSource(db, id); }));
    t.add(u"TdsnProjectBillPol"_s, u"delRecord"_s, write,
        deleteLine("Položka rozpočtu", budgetOfItem,
            [](QSqlDatabase& db, qint64 id, qint64&, qint64& source) {
                source = scalar(db, u"SELECT ID_SRC FROM PP_BILL_POL WHERE ID = ?"_s, { id }).toLongLong();
                deleteItem(db, id);
            }));
    t.add(u"TdsnProjectBillCov"_s, u"delRecord"_s, write,
        deleteLine("Krytí položky rozpočtu", budgetOfCoverage,
            [](QSqlDatabase& db, qint64 id, qint64& item, qint64& source) {
                item = scalar(db, u"SELECT ID_POL FROM PP_BILL_COV WHERE ID = ?"_s, { id }).toLongLong();
                source = scalar(db, u"SELECT ID_SRC FROM PP_BILL_POL WHERE ID = ?"_s, { item }).toLongLong();
                deleteCoverage(db, id);
            }));
    addOpinionReads(t);
    addBudgetTableMethods(t);
}

} // namespace appserver
