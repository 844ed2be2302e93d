/*
 * Carries the budget rules, sums and deletes that the write hooks of the budget modules share, and
 * the wire methods for whole budgets: copying, locking, allowing, shifting years, deleting lines
 * and reading them. A changing method does its work in one storage write: it reads the state with
 * budgetState, checks rights and locks, changes the rows, recomputes sums from the lower level up,
 * then writes the audit entry and touches the tables. A budget passes from the project side to the
 * department and into the capital budget through two lock flags, and most checks here read those
 * flags.
 */
#include "appserver/access/ProjectRights.h"
#include "appserver/modules/BudgetRules.h"
#include "appserver/store/Audit.h"
#include "appserver/store/Clock.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

// One query gives every check the same picture of a budget. A missing or archived budget throws.
// NULL flags become 'N' and NULL proposals 0, so callers compare plain values. The result is a
// copy: after an UPDATE it still shows the earlier state.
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
    // A NULL year turns into 0 here, the same as the year of a fresh budget; callers test for 0 or
    // below.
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

// Gives 0 for a line that does not exist; callers have to treat 0 or below as "not found", as
// requireBudgetOpen does.
qint64 budgetOfSource(QSqlDatabase& db, qint64 sourceLine)
{
    return scalar(db, u"SELECT ID_BUDG FROM PP_BILL_SRC WHERE ID = ?"_s, { sourceLine }).toLongLong();
}

qint64 budgetOfItem(QSqlDatabase& db, qint64 item)
{
    // Inner joins, so an item whose source line is gone also gives 0.
    return scalar(db,
        u"SELECT s.ID_BUDG FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE i.ID = ?"_s,
        { item })
        .toLongLong();
}

qint64 budgetOfCoverage(QSqlDatabase& db, qint64 coverageLine)
{
    // Climbs coverage line, item, source line; a gap at any step gives 0.
    return scalar(db,
        u"SELECT s.ID_BUDG FROM PP_BILL_COV c JOIN PP_BILL_POL i ON i.ID = c.ID_POL "
        "JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE c.ID = ?"_s,
        { coverageLine })
        .toLongLong();
}

void requireBudgetOpen(QSqlDatabase& db, const UserIdentity& user, qint64 budget)
{
    // Catches the 0 that the budgetOf functions return for an unknown line, before it is used as a
    // budget id.
    if (budget <= 0)
        throw notFound(u"rozpočet neexistuje."_s);
    const BudgetState s = budgetState(db, budget);
    // The right is checked before version and lock, so a caller without it is refused for that
    // reason first.
    requireProjectEdit(db, user, s.versionId);
    // Making a new version closes the older ones: with version 3 current, lines of version 2 can
    // no longer be written.
    if (s.version != s.current)
        throw badRequest(u"Verze %1 rozpočtu není jeho aktuální verzí, nelze ji měnit."_s.arg(s.version));
    // The department's lock closes the budget to the project side as well, from the hand-over on.
    if (s.lock != QLatin1String("N") || s.departmentLock != QLatin1String("N"))
        throw badRequest(u"Rozpočet je uzamčen, nelze jej měnit."_s);
}

void sumItem(QSqlDatabase& db, qint64 item)
{
    // An aggregate without GROUP BY returns one row even over nothing. An item that lost its last
    // coverage line is therefore set to 0 and does not keep its old amounts.
    run(db,
        u"UPDATE PP_BILL_POL SET COST_REQ = s.R, COST_ACC = s.A, COST_PUMP = s.P, COST_CARE = s.C FROM "
        "(SELECT COALESCE(SUM(COST_REQ), 0) R, COALESCE(SUM(COST_ACC), 0) A, COALESCE(SUM(COST_PUMP), 0) P, "
        "COALESCE(SUM(COST_CARE), 0) C FROM PP_BILL_COV WHERE ID_POL = ?) s WHERE PP_BILL_POL.ID = ?"_s,
        { item, item });
}

void sumSource(QSqlDatabase& db, qint64 sourceLine)
{
    // Adds up the amounts stored on the items, not the coverage lines themselves, so sumItem has
    // to run first for any item that changed.
    run(db,
        u"UPDATE PP_BILL_SRC SET COST_REQ = s.R, COST_ACC = s.A, COST_PUMP = s.P, COST_CARE = s.C FROM "
        "(SELECT COALESCE(SUM(COST_REQ), 0) R, COALESCE(SUM(COST_ACC), 0) A, COALESCE(SUM(COST_PUMP), 0) P, "
        "COALESCE(SUM(COST_CARE), 0) C FROM PP_BILL_POL WHERE ID_SRC = ?) s WHERE PP_BILL_SRC.ID = ?"_s,
        { sourceLine, sourceLine });
}

// Leaves the sums above as they were; deleteLine refreshes them afterwards.
void deleteCoverage(QSqlDatabase& db, qint64 coverageLine)
{
    run(db, u"DELETE FROM PP_BILL_COV WHERE ID = ?"_s, { coverageLine });
}

void deleteItem(QSqlDatabase& db, qint64 item)
{
    // Coverage lines go first, so at no point do they refer to an item that no longer exists.
    run(db, u"DELETE FROM PP_BILL_COV WHERE ID_POL = ?"_s, { item });
    run(db, u"DELETE FROM PP_BILL_POL WHERE ID = ?"_s, { item });
}

void deleteSource(QSqlDatabase& db, qint64 sourceLine)
{
    // The order matters: coverage lines are found through the items. With the items deleted first,
    // the subselect would come back empty and the coverage lines would stay behind.
    run(db, u"DELETE FROM PP_BILL_COV WHERE ID_POL IN (SELECT ID FROM PP_BILL_POL WHERE ID_SRC = ?)"_s,
        { sourceLine });
    run(db, u"DELETE FROM PP_BILL_POL WHERE ID_SRC = ?"_s, { sourceLine });
    run(db, u"DELETE FROM PP_BILL_SRC WHERE ID = ?"_s, { sourceLine });
}

void requireProposalOpen(QSqlDatabase& db, const QString& table, qint64 proposal)
{
    // The table name is pasted in, so it must be a fixed name: PP_CALC for the city's proposals or
    // PP_OO_CALC for the department's.
    const QVariant deadline
        = scalar(db, u"SELECT CALC_DEADLINE FROM %1 WHERE ID = ?"_s.arg(table), { proposal });
    // No deadline means open. A proposal that does not exist ends here too, so callers that need
    // it to exist check that themselves.
    if (deadline.isNull() || !deadline.isValid())
        return;
    const auto d = platform::DateTime::fromWireText(deadline.toString());
    // Only the dates are compared, so the last day counts in full. A deadline of 31 May still
    // passes at 23:00 that day and is refused from 1 June.
    if (d && d->date() < serverNow().date())
        throw badRequest(u"Návrh kapitálového rozpočtu %1 byl uzavřen %2."_s.arg(proposal).arg(
            d->date().toString(u"d. M. yyyy"_s)));
}

void requireActionOf(QSqlDatabase& db, qint64 budget, qint64 action)
{
    // 0 or below stands for "no action", which a coverage line may have.
    if (action <= 0)
        return;
    // Action and budget are matched through their project version, so an action of another version
    // of the same project is refused as well.
    if (!scalar(db,
            u"SELECT 1 FROM PP_PROJ_ACTION a JOIN PP_BILL b ON b.ID_VER = a.ID_VER WHERE a.ID = ? AND b.ID = ?"_s,
            { action, budget })
             .isValid())
        throw badRequest(u"Akce %1 nepatří k verzi projektu rozpočtu."_s.arg(action));
}

void requireDepartmentHolds(QSqlDatabase& db, const UserIdentity& user, qint64 budget, qint64 opinion)
{
    const BudgetState s = budgetState(db, budget);
    if (s.version != s.current)
        throw badRequest(u"Verze %1 rozpočtu není jeho aktuální verzí, nelze ji měnit."_s.arg(s.version));
    // The stretch between the two locks: the budget is meant for a department's proposal, the
    // project side has handed it over (BUDG_OO_LOCK 'A'), and the final lock is not set (BUDG_LOCK
    // still 'N').
    if (s.departmentYes != QLatin1String("A") || s.departmentProposal <= 0
        || s.departmentLock != QLatin1String("A") || s.lock != QLatin1String("N"))
        throw badRequest(u"Rozpočet nyní není u odvětvového odboru."_s);
    // The budget being current is not enough. Its project version must also be the one the project
    // names as active, and neither of the two may be archived.
    if (!scalar(db,
            u"SELECT 1 FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE v.ID = ? "
            "AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A'"_s,
            { s.versionId })
             .isValid())
        throw badRequest(u"Verze projektu není aktivní verzí platného projektu."_s);
    // With opinion 0 it is enough to belong to the group of any opinion kind on this budget;
    // otherwise the group of that one opinion is required. The id is bound twice because the
    // condition has two placeholders for it.
    if (!scalar(db,
            u"SELECT 1 FROM PP_BILL_APPR_OO o JOIN PP_APPROACH_OO_PERSON g ON g.ID_OO_APPR = o.ID_APPR "
            "WHERE o.ID_BUDG = ? AND g.ID_AUTH = ? AND (? = 0 OR o.ID = ?)"_s,
            { budget, user.authId, opinion, opinion })
             .isValid())
        throw noRight(u"stanovisko odvětvového odboru"_s);
    requireProposalOpen(db, u"PP_OO_CALC"_s, s.departmentProposal);
}

void addFirstBudget(QSqlDatabase& db, qint64 projectVersion, const UserIdentity& user)
{
    const QString now = platform::DateTime::currentDateTime().toWireText();
    // Selecting from PP_PROJ_VER supplies the project id, and an unknown version inserts no row.
    // The year starts at 0, which versionRules lets the card set once and without which the budget
    // can be neither copied nor locked.
    run(db,
        u"INSERT INTO PP_BILL (ID_VER, ID_PROJ, VERSION, BUDG_YEAR, BUDG_LOCK, CALC_YES, FIN_REPORT, "
        u"BUDG_OO_LOCK, "
        "CALC_OO_YES, OO_DISABLE, BUDG_APPR_COUNT, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, "
        "CHANGE_TIME) "
        "SELECT v.ID, v.ID_PROJ, 1, 0, 'N', 'N', 'N', 'N', 'N', 'N', 0, 'A', ?, ?, ?, ? FROM PP_PROJ_VER v "
        "WHERE v.ID = ?"_s,
        { user.authId, now, user.authId, now, projectVersion });
    Storage::touch(db, u"PP_BILL"_s);
}

QString currentBudget(const QString& alias)
{
    // A condition for a WHERE clause; %1 is replaced by the alias throughout. Do not pass "cb":
    // the subselect uses that name itself, and the comparison with the outer row would be lost.
    return u"%1.STATE = 'A' AND %1.VERSION = (SELECT MAX(cb.VERSION) FROM PP_BILL cb WHERE cb.ID_VER = "
           u"%1.ID_VER "
           "AND cb.STATE = 'A')"_s.arg(alias);
}

namespace {

const Module& moduleNamed(const char* name)
{
    // The result of find is dereferenced unchecked, so the name must be one declared in the
    // catalogue.
    return *Catalogue::instance().find(QLatin1String(name));
}

void touchBudget(QSqlDatabase& db)
{
    // Touches all five tables whichever of them changed, because an operation can reach several
    // levels and each level shows columns taken from the others.
    for (const char* table : { "PP_BILL", "PP_BILL_SRC", "PP_BILL_POL", "PP_BILL_COV", "PP_BILL_APPR_OO" })
        Storage::touch(db, QLatin1String(table));
}

qint64 recordIdOf(const nlohmann::json& record)
{
    if (record.is_object() && record.contains("fields") && record["fields"].is_object()) {
        // The key is matched in any letter case, so "ID" and "Id" both serve. The value must be a
        // JSON integer; a number sent as text is passed over and the record counts as having no
        // ID.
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
    // Both pointers are kept for later calls, so pass literals. The condition needs exactly one
    // placeholder, which takes the budget id.
    return [module, where](CallContext& ctx, const Params& p) {
        // The module is looked up on each call, not at registration, so the catalogue does not
        // have to be filled when the methods are added.
        const Module& m = moduleNamed(module);
        const qint64 budget = p.int64("IDBill");
        return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
            return tableAnswer(db, tableColumns(m),
                u"SELECT %1 FROM %2 t WHERE %3 ORDER BY %4"_s.arg(
                    selectList(m), m.table, QLatin1String(where), orderSql(m)),
                { budget });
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
            // Found before the delete, while the line and its chain upward still exist.
            const qint64 budget = budgetOf(db, id);
            if (budget <= 0)
                throw notFound(u"záznam %1 neexistuje."_s.arg(id));
            requireBudgetOpen(db, ctx.user, budget);
            // The remove function reports which rows above the deleted one still stand. An id left
            // at 0 means there is nothing to sum at that level.
            qint64 item = 0;
            qint64 source = 0;
            remove(db, id, item, source);
            // Item before source line, because the second sum reads what the first one stores.
            if (item > 0)
                sumItem(db, item);
            if (source > 0)
                sumSource(db, source);
            // Recorded as an archive although the rows are really deleted. The budget itself
            // survives the delete, so its project version can still be read here.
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
    // The caller's id goes first because its placeholder stands in the select list, ahead of any
    // in the where text. The list is taken by value, so the caller's own binds do not change.
    binds.prepend(me);
    return run(db,
        u"SELECT %1, (SELECT COUNT(*) FROM PP_APPROACH_OO_PERSON g WHERE g.ID_OO_APPR = t.ID_APPR AND "
        "g.ID_AUTH = ?) AS CON_IN_GROUP FROM %2 t %3"_s.arg(selectList(m), m.table, where),
        binds);
}

std::vector<TableColumn> opinionColumns(const Module& m)
{
    auto columns = tableColumns(m);
    // Must stay last, as CON_IN_GROUP is the last column opinionRows selects.
    columns.push_back({ u"CON_IN_GROUP"_s, ColumnType::Integer, 0 });
    return columns;
}

// The opinions as their list pages them, each with whether the caller belongs to its group.
TableAnswer opinionPage(
    QSqlDatabase& db, const Module& m, const ListQuery& q, qint64 from, qint64 count, qint64 me)
{
    const Storage::IdList all = q.ids(db);
    // from counts from 1. With 50 opinions, from 21 and count 20 give positions 20 up to but not
    // including 40. A from below 1 starts at the first row, one past the end gives an empty page,
    // and a negative count is taken as 0.
    const qsizetype first = qBound<qint64>(0, from - 1, qint64(all->size()));
    const qsizetype last = qMin<qint64>(qint64(all->size()), first + qMax<qint64>(count, 0));
    QStringList ids;
    for (qsizetype i = first; i < last; ++i)
        ids << QString::number((*all)[size_t(i)]);
    // Joining to the JSON array keeps the page in list order through the array index j.key; an IN
    // list would give no order. An empty page becomes "[]" and returns no rows.
    const QString where = u"JOIN json_each(?) j ON j.value = t.ID ORDER BY j.key"_s;
    const QVariantList binds = { u"["_s + ids.join(QLatin1Char(',')) + u"]"_s };
    QSqlQuery rows = opinionRows(db, m, where, binds, me);
    return tableAnswer(opinionColumns(m), rows);
}

void addOpinionReads(MethodTable& t)
{
    const QString name = u"TdsnProjectBillApprOO"_s;
    // The list follows the state held in the session for this user, module and store, so both
    // reads below page the same list.
    auto listOf = [](CallContext& ctx, const Module& m, const QString& store) {
        return ListQuery(m, ctx.sessions.listState(ctx.user.authId, m.name, store), ctx.user);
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
    t.add(
        name, u"getResult"_s, { { "Store", ParamType::Text } }, [listOf](CallContext& ctx, const Params& p) {
            const Module& m = moduleNamed("TdsnProjectBillApprOO");
            const ListQuery q = listOf(ctx, m, p.text("Store"));
            return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
                // The whole list as one page: the count is cut to the number of ids, and the sum
                // is done in 64 bits, so the large value does not overflow.
                return opinionPage(db, m, q, 1, std::numeric_limits<int>::max(), ctx.user.authId);
            }));
        });
    t.add(name, u"getRecord"_s, { { "ID", ParamType::Int64 } }, [](CallContext& ctx, const Params& p) {
        const Module& m = moduleNamed("TdsnProjectBillApprOO");
        const qint64 id = p.int64("ID");
        return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
            // Selects by id alone, outside the list's state; an unknown id gives a table without
            // rows.
            QSqlQuery rows = opinionRows(db, m, u"WHERE t.ID = ?"_s, { id }, ctx.user.authId);
            return tableJson(opinionColumns(m), rows);
        }));
    });
}

// The answer of a version operation, once written: the budget and its place in the store's version
// list.
wire::Json versionAnswer(CallContext& ctx, qint64 budget, const QString& store, bool getPosition)
{
    // Called after the write has ended, so the position is looked up in the list with the change
    // in it. When no position is asked for, the lookup is skipped and 0 is sent.
    const Module& m = moduleNamed("TdsnProjectBill");
    const ListQuery q(m, ctx.sessions.listState(ctx.user.authId, m.name, store), ctx.user);
    return resultRecord(budget, getPosition ? q.position(ctx.storage, budget) : 0);
}

void stamp(QSqlDatabase& db, const char* table, qint64 id, const UserIdentity& user)
{
    // Needed after the direct UPDATEs in this file that do not set the author and time of the
    // change themselves.
    run(db, u"UPDATE %1 SET CHANGE_ID_AUTH = ?, CHANGE_TIME = ? WHERE ID = ?"_s.arg(QLatin1String(table)),
        { user.authId, platform::DateTime::currentDateTime().toWireText(), id });
}

// Copies rows of a table under a new parent, with the columns named, stamped as created now.
qint64 copyRow(QSqlDatabase& db, const char* table, const QString& columns, const char* parent,
    qint64 newParent, qint64 from, const UserIdentity& user)
{
    // Copies the single row with the given id and returns the id of the copy. Only the parent and
    // the named columns are set besides state and audit; amounts left out of the list have to be
    // summed afterwards.
    const QString now = platform::DateTime::currentDateTime().toWireText();
    return run(db,
        u"INSERT INTO %1 (%2, %3, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME) "
        "SELECT ?, %3, 'A', ?, ?, ?, ? FROM %1 WHERE ID = ?"_s.arg(
            QLatin1String(table), QLatin1String(parent), columns),
        { newParent, user.authId, now, user.authId, now, from })
        .lastInsertId()
        .toLongLong();
}

std::vector<qint64> idsOf(QSqlDatabase& db, const QString& sql, qint64 parent)
{
    std::vector<qint64> out;
    // The ids are gathered before the caller starts copying, so no select is still being read
    // while rows are inserted into the same table.
    QSqlQuery q = run(db, sql, { parent });
    while (q.next())
        out.push_back(q.value(0).toLongLong());
    return out;
}

// A new version of a project version's budget from one of its versions: the source lines always,
// their items and the items' coverage lines as asked. The new version is the current one, unlocked
// and offered to no proposal.
qint64 newVersion(
    QSqlDatabase& db, const UserIdentity& user, qint64 versionId, qint64 from, bool items, bool lines)
{
    const BudgetState s = budgetState(db, from);
    // The versionId parameter decides whose rights are checked next, so it must be the version the
    // budget really belongs to.
    if (s.versionId != versionId)
        throw badRequest(u"Rozpočet %1 nepatří k verzi projektu %2."_s.arg(from).arg(versionId));
    requireProjectEdit(db, user, versionId);
    if (s.year <= 0)
        throw badRequest(u"Rozpočet bez roku nelze kopírovat."_s);
    const QString now = platform::DateTime::currentDateTime().toWireText();
    // Numbered from the current version, not from the one copied: copying version 1 when 3 is
    // current gives version 4. The source may therefore be old or locked. The proposal ids are not
    // in the column list, so they are not carried over.
    const qint64 budget = run(db,
        u"INSERT INTO PP_BILL (ID_VER, ID_PROJ, VERSION, BUDG_YEAR, BUDG_LOCK, CALC_YES, FIN_REPORT, "
        u"BUDG_OO_LOCK, "
        "CALC_OO_YES, OO_DISABLE, BUDG_APPR_COUNT, STATE, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, "
        "CHANGE_TIME) "
        "SELECT ID_VER, ID_PROJ, ?, BUDG_YEAR, 'N', 'N', 'N', 'N', 'N', 'N', 0, 'A', ?, ?, ?, ? FROM PP_BILL "
        "WHERE ID = ?"_s,
        { s.current + 1, user.authId, now, user.authId, now, from })
                              .lastInsertId()
                              .toLongLong();
    for (const qint64 source :
        idsOf(db, u"SELECT ID FROM PP_BILL_SRC WHERE ID_BUDG = ? AND STATE = 'A' ORDER BY ID"_s, from)) {
        // Amounts are not copied; sumSource fills them below from whatever was copied under the
        // line.
        const qint64 copy
            = copyRow(db, "PP_BILL_SRC", u"ID_SRC, ID_PHASE, ID_CAT"_s, "ID_BUDG", budget, source, user);
        if (items) {
            for (const qint64 item : idsOf(db,
                     u"SELECT ID FROM PP_BILL_POL WHERE ID_SRC = ? AND STATE = 'A' ORDER BY ID"_s, source)) {
                const qint64 itemCopy = copyRow(db, "PP_BILL_POL", u"POL_YEAR"_s, "ID_SRC", copy, item, user);
                if (lines) {
                    // All four amounts go along, accepted and drawn ones included. ID_ACTION stays
                    // valid, because the copy belongs to the same project version.
                    for (const qint64 line : idsOf(db,
                             u"SELECT ID FROM PP_BILL_COV WHERE ID_POL = ? AND STATE = 'A' ORDER BY ID"_s,
                             item))
                        copyRow(db, "PP_BILL_COV",
                            u"COVER_PAR, COVER_POL, COVER_ORJ, COST_REQ, COST_ACC, COST_PUMP, COST_CARE, "
                            u"CALC_YES, "
                            "ID_ACTION"_s,
                            "ID_POL", itemCopy, line, user);
                }
                // After the item's coverage lines and before the source line's sum. Without copied
                // lines the item gets zeros, so a copy with items only keeps the years and no
                // amounts.
                sumItem(db, itemCopy);
            }
        }
        // Follows the loop over the items, so it adds up their finished sums; with no items copied
        // it writes zeros.
        sumSource(db, copy);
    }
    writeAudit(db, 0, versionId, WriteKind::Add, u"Rozpočet projektu"_s, user);
    touchBudget(db);
    return budget;
}

// Locking: the project side hands the budget to the sectoral department's proposal, or, without
// one, locks it into the city's proposal; the department locks a budget it holds into the
// capital budget once its opinion is given and the budget is allowed.
void lockVersion(QSqlDatabase& db, const UserIdentity& user, qint64 budget)
{
    const BudgetState s = budgetState(db, budget);
    if (s.version != s.current)
        throw badRequest(u"Verze %1 rozpočtu není jeho aktuální verzí, nelze ji měnit."_s.arg(s.version));
    if (s.year <= 0)
        throw badRequest(u"Rozpočet bez roku nelze uzamknout."_s);
    const auto yes = [](const QString& flag) { return flag == QLatin1String("A"); };
    // The department's turn: handed over but not finally locked. Any other state goes to the
    // branch below, where the right to edit the project is needed instead.
    if (yes(s.departmentYes) && yes(s.departmentLock) && !yes(s.lock)) {
        requireDepartmentHolds(db, user, budget, 0);
        if (yes(s.disabled))
            throw badRequest(u"Nepovolený rozpočet nelze uzamknout."_s);
        // Asks for one signed opinion of a kind whose group the caller belongs to, not for every
        // opinion on the budget to be given.
        if (!scalar(db,
                u"SELECT 1 FROM PP_BILL_APPR_OO o JOIN PP_APPROACH_OO_PERSON g ON g.ID_OO_APPR = o.ID_APPR "
                "WHERE o.ID_BUDG = ? AND g.ID_AUTH = ? AND o.ID_AUTH > 0"_s,
                { budget, user.authId })
                 .isValid())
            throw badRequest(u"Rozpočet lze uzamknout až po vydání stanoviska."_s);
        run(db, u"UPDATE PP_BILL SET BUDG_LOCK = 'A' WHERE ID = ?"_s, { budget });
    } else {
        requireProjectEdit(db, user, s.versionId);
        // First step of the route through a department. Only BUDG_OO_LOCK is set and BUDG_LOCK
        // stays 'N', which is the state requireDepartmentHolds looks for. A second call, by a
        // member of the department's group, then sets BUDG_LOCK.
        if (!yes(s.departmentLock) && yes(s.departmentYes) && s.departmentProposal > 0) {
            requireProposalOpen(db, u"PP_OO_CALC"_s, s.departmentProposal);
            run(db, u"UPDATE PP_BILL SET BUDG_OO_LOCK = 'A' WHERE ID = ?"_s, { budget });
        } else if (!yes(s.lock) && yes(s.calcYes) && s.proposal > 0 && !yes(s.departmentYes)) {
            // The direct route, taken only when no department is involved (CALC_OO_YES is not
            // 'A'): a single call sets the final lock.
            requireProposalOpen(db, u"PP_CALC"_s, s.proposal);
            run(db, u"UPDATE PP_BILL SET BUDG_LOCK = 'A' WHERE ID = ?"_s, { budget });
        } else {
            throw badRequest(u"Rozpočet nyní nelze uzamknout."_s);
        }
    }
    stamp(db, "PP_BILL", budget, user);
    // Uses the state read at the start; locking does not change the project version.
    writeAudit(db, 0, s.versionId, WriteKind::Update, u"Uzamčení rozpočtu"_s, user);
    touchBudget(db);
}

// The department allows or disallows a budget it holds.
void allowVersion(QSqlDatabase& db, const UserIdentity& user, qint64 budget, bool allow)
{
    requireDepartmentHolds(db, user, budget, 0);
    const BudgetState s = budgetState(db, budget);
    // Refuses a call that would change nothing. For a budget that is already allowed, disabled is
    // 'N' and the comparison gives false; with allow true the two differ, so it throws.
    if ((s.disabled == QLatin1String("A")) != allow)
        throw badRequest(allow ? u"Rozpočet je povolen."_s : u"Rozpočet je už nepovolen."_s);
    // The column holds the opposite of the argument: allowing writes 'N', disallowing 'A'.
    run(db, u"UPDATE PP_BILL SET OO_DISABLE = ? WHERE ID = ?"_s, { allow ? u"N"_s : u"A"_s, budget });
    stamp(db, "PP_BILL", budget, user);
    writeAudit(db, 0, s.versionId, WriteKind::Update,
        allow ? u"Povolení rozpočtu"_s : u"Nepovolení rozpočtu"_s, user);
    touchBudget(db);
}

// Every item of the item's budget version one year forward or back.
void shiftYears(QSqlDatabase& db, const UserIdentity& user, qint64 item, int by)
{
    // The item only serves to find the budget; every item under that budget moves, whichever one
    // was named.
    const qint64 budget = budgetOfItem(db, item);
    if (budget <= 0)
        throw notFound(u"položka %1 neexistuje."_s.arg(item));
    requireBudgetOpen(db, user, budget);
    const QString items = u"ID_SRC IN (SELECT ID FROM PP_BILL_SRC WHERE ID_BUDG = ?)"_s;
    // Checked over all items before any is changed. With by = 1, a single item in year 3000 would
    // become 3001, and the whole shift is refused.
    if (scalar(db,
            u"SELECT 1 FROM PP_BILL_POL WHERE %1 AND (POL_YEAR + ? < 1900 OR POL_YEAR + ? > 3000)"_s.arg(
                items),
            { budget, by, by })
            .isValid())
        throw badRequest(u"Roky položek by vyšly mimo 1900 až 3000."_s);
    // One statement moves all items by the same step, so two items of a source line that had
    // different years still have different years afterwards.
    run(db,
        u"UPDATE PP_BILL_POL SET POL_YEAR = POL_YEAR + ?, CHANGE_ID_AUTH = ?, CHANGE_TIME = ? WHERE %1"_s.arg(
            items),
        { by, user.authId, platform::DateTime::currentDateTime().toWireText(), budget });
    writeAudit(
        db, 0, budgetState(db, budget).versionId, WriteKind::Update, u"Posun roku položek rozpočtu"_s, user);
    touchBudget(db);
}

void addVersionMethods(MethodTable& t)
{
    const QString bill = u"TdsnProjectBill"_s;
    t.add(bill, u"newBill"_s,
        { { "IDVer", ParamType::Int64 }, { "IdBudg", ParamType::Int64 }, { "CopyPol", ParamType::Boolean },
            { "CopyCov", ParamType::Boolean }, { "CopyPrefin", ParamType::Boolean, true },
            { "Store", ParamType::Text }, { "GetPosition", ParamType::Boolean, true } },
        [](CallContext& ctx, const Params& p) {
            const bool items = p.boolean("CopyPol");
            // Coverage lines need a copied item to hang on, so CopyCov counts only together with
            // CopyPol.
            const bool lines = items && p.boolean("CopyCov");
            const qint64 budget = ctx.storage.write([&](QSqlDatabase& db) {
                return newVersion(db, ctx.user, p.int64("IDVer"), p.int64("IdBudg"), items, lines);
            });
            // Built once the write is over, so that the store's list already contains the new
            // version.
            return answer(versionAnswer(ctx, budget, p.text("Store"), p.boolean("GetPosition")));
        });
    const Signature byId = { { "ID", ParamType::Int64 }, { "Store", ParamType::Text },
        { "GetPosition", ParamType::Boolean, true } };
    // The three operations share a signature and an answer and differ only in the function called
    // inside the write.
    const std::pair<const char*, std::function<void(QSqlDatabase&, const UserIdentity&, qint64)>> operations[]
        = {
              { "lockBill", lockVersion },
              { "disableBill",
                  [](QSqlDatabase& db, const UserIdentity& u, qint64 id) {
                      allowVersion(db, u, id, false);
                  } },
              { "enableBill",
                  [](QSqlDatabase& db, const UserIdentity& u, qint64 id) { allowVersion(db, u, id, true); } },
          };
    for (const auto& entry : operations) {
        // Copied so that the handler owns it: the array is local and is gone by the time the
        // method is called.
        auto operation = entry.second;
        t.add(bill, QLatin1String(entry.first), byId, [operation](CallContext& ctx, const Params& p) {
            const qint64 budget = p.int64("ID");
            ctx.storage.write([&](QSqlDatabase& db) { operation(db, ctx.user, budget); });
            return answer(versionAnswer(ctx, budget, p.text("Store"), p.boolean("GetPosition")));
        });
    }
    for (const auto& entry : { std::pair { "pushYear", 1 }, { "popYear", -1 } }) {
        // Forward and back differ only in the sign of the step, taken into the handler by value.
        const int by = entry.second;
        t.add(u"TdsnProjectBillPol"_s, QLatin1String(entry.first), { { "ID", ParamType::Int64 } },
            [by](CallContext& ctx, const Params& p) {
                ctx.storage.write([&](QSqlDatabase& db) {
                    shiftYears(db, ctx.user, p.int64("ID"), by);
                    return 0;
                });
                return noAnswer();
            });
    }
}

} // namespace

void addBudgetMethods(MethodTable& t)
{
    addVersionMethods(t);
    t.add(u"TdsnProjectBillSrc"_s, u"getResult"_s, { { "IDBill", ParamType::Int64 } },
        linesOfBudget("TdsnProjectBillSrc", "t.ID_BUDG = ? AND t.STATE = 'A'"));
    // Items are reached through the source lines, so one query returns those of the whole budget
    // version and the caller groups them by ID_SRC.
    t.add(u"TdsnProjectBillPol"_s, u"getResult"_s, { { "IDBill", ParamType::Int64 } },
        linesOfBudget("TdsnProjectBillPol",
            "t.ID_SRC IN (SELECT s.ID FROM PP_BILL_SRC s WHERE s.ID_BUDG = ? AND s.STATE = 'A') AND t.STATE "
            "= 'A'"));
    t.add(u"TdsnProjectBillCov"_s, u"getResult"_s, { { "IDBill", ParamType::Int64 } },
        linesOfBudget("TdsnProjectBillCov",
            "t.ID_POL IN (SELECT i.ID FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC "
            "WHERE s.ID_BUDG = ?) AND t.STATE = 'A'"));

    const Signature write = { { "Record", ParamType::Json }, { "Store", ParamType::Text },
        { "GetPosition", ParamType::Boolean, true } };
    // Leaves item and source at 0: above a source line stands only the version, whose amounts are
    // summed when read.
    t.add(u"TdsnProjectBillSrc"_s, u"delRecord"_s, write,
        deleteLine("Zdroj financování", budgetOfSource,
            [](QSqlDatabase& db, qint64 id, qint64&, qint64&) { deleteSource(db, id); }));
    t.add(u"TdsnProjectBillPol"_s, u"delRecord"_s, write,
        deleteLine(
            "Položka rozpočtu", budgetOfItem, [](QSqlDatabase& db, qint64 id, qint64&, qint64& source) {
                // Read before the delete; afterwards the row that names the source line is gone.
                source = scalar(db, u"SELECT ID_SRC FROM PP_BILL_POL WHERE ID = ?"_s, { id }).toLongLong();
                deleteItem(db, id);
            }));
    t.add(u"TdsnProjectBillCov"_s, u"delRecord"_s, write,
        deleteLine("Krytí položky rozpočtu", budgetOfCoverage,
            [](QSqlDatabase& db, qint64 id, qint64& item, qint64& source) {
                // The item's id has to be taken while the coverage line exists. The item itself
                // stays, and leads on to the source line, so both levels are summed again.
                item = scalar(db, u"SELECT ID_POL FROM PP_BILL_COV WHERE ID = ?"_s, { id }).toLongLong();
                source = scalar(db, u"SELECT ID_SRC FROM PP_BILL_POL WHERE ID = ?"_s, { item }).toLongLong();
                deleteCoverage(db, id);
            }));
    // Opinions have reads of their own because each row also tells whether the caller belongs to
    // its group.
    addOpinionReads(t);
    addBudgetTableMethods(t);
    // The actions a coverage line may name, for the whole-version table.
    t.add(u"TdsnProjectAction"_s, u"getFullAction"_s, { { "IDVer", ParamType::Int64 } },
        [](CallContext& ctx, const Params& p) {
            const qint64 version = p.int64("IDVer");
            return writtenAnswer(ctx.storage.read([&](QSqlDatabase& db) {
                // Actions of every state are returned, with STATE to tell them apart. The CZECH
                // collation must be known to the connection, and the id settles the order of equal
                // names.
                return tableAnswer(db,
                    { { u"ID"_s, ColumnType::Id, 0 }, { u"NAME"_s, ColumnType::Text, 200 },
                        { u"STATE"_s, ColumnType::Flag, 1 } },
                    u"SELECT ID, NAME, STATE FROM PP_PROJ_ACTION WHERE ID_VER = ? ORDER BY NAME COLLATE CZECH, ID"_s,
                    { version });
            }));
        });
}

} // namespace appserver
