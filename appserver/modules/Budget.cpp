/*
 * Declares the five tables of a project budget (versions, source lines, items, coverage lines,
 * opinions) as modules and puts rules around the writing of their records. Before a write, a hook
 * finds the budget the row belongs to and refuses the write if that budget is not open to the
 * caller. After an add or update, a second hook fills in defaults, checks the stored row and sums
 * amounts upward, coverage line to item to source line. The version itself stores no amounts; they
 * are summed when it is read. The rules and sums shared with the wire methods come from
 * BudgetRules.h.
 */
#include "appserver/access/ProjectRights.h"
#include "appserver/modules/BudgetRules.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/PersonName.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// The value sent for a column, or the fallback. Callers that pass the stored value as the fallback
// treat a column the record leaves out as unchanged.
qint64 sentId(const WriteRequest& w, const char* column, qint64 otherwise)
{
    return w.fields.number(QLatin1String(column), otherwise);
}

QString sentFlag(const WriteRequest& w, const char* column, const QString& otherwise)
{
    return w.fields.text(QLatin1String(column), otherwise);
}

// Table and column names cannot be bound as parameters, so they are pasted into the statement;
// pass only literals. The id is bound. A row that is not found reads as 0 once the caller converts
// the result to a number.
QVariant stored(QSqlDatabase& db, const char* table, const char* column, qint64 id)
{
    return scalar(
        db, u"SELECT %1 FROM %2 WHERE ID = ?"_s.arg(QLatin1String(column), QLatin1String(table)), { id });
}

void refuseOtherThanUpdate(const WriteRequest& w, const QString& what)
{
    if (w.kind != WriteKind::Update)
        throw badRequest(what);
}

// A line may not move to another parent through its card.
void requireSameParent(QSqlDatabase& db, const WriteRequest& w, const char* table, const char* column)
{
    // The stored parent is also the fallback for the sent one, so a record without the column
    // passes. With 7 stored, a record carrying 7 or nothing goes on and one carrying 9 is refused.
    const qint64 parent = stored(db, table, column, w.id).toLongLong();
    const qint64 given = sentId(w, column, parent);
    if (given != parent)
        throw badRequest(u"Řádek rozpočtu nelze přesunout pod jiný nadřízený záznam."_s);
}

// The card of a budget version: the proposal and year rules of its controls, a locked budget
// keeps both, and the lock and department state are never taken from it.
void versionRules(QSqlDatabase& db, const WriteRequest& w)
{
    // Adding, archiving and renewing are all refused here. Further versions come from newBill, the
    // first one from addFirstBudget.
    refuseOtherThanUpdate(w, u"Verze rozpočtu vzniká jen jako nová verze existujícího rozpočtu."_s);
    // Throws when the budget is missing or archived, so the checks below work on a real row. Its
    // values are those before this write.
    const BudgetState s = budgetState(db, w.id);
    requireProjectEdit(db, w.user, s.versionId);
    if (s.version != s.current)
        throw badRequest(u"Verze %1 rozpočtu není jeho aktuální verzí, nelze ji měnit."_s.arg(s.version));
    // A negative id is raised to 0, the value budgetState gives for a NULL proposal. An empty
    // choice sent as -1 therefore equals a stored "none" and is not taken for a change.
    const qint64 proposal = qMax<qint64>(0, sentId(w, "ID_CALC", s.proposal));
    const QString calcYes = sentFlag(w, "CALC_YES", s.calcYes);
    const qint64 year = sentId(w, "BUDG_YEAR", s.year);
    // Either lock is enough: the project's own or the department's. budgetState reads a NULL flag
    // as 'N', so an unset lock counts as open.
    const bool locked = s.lock != QLatin1String("N") || s.departmentLock != QLatin1String("N");
    const bool attached = calcYes == QLatin1String("A");
    // Values are compared, not the presence of columns, so a card that sends back what it loaded
    // can still be saved. Fields not compared here, such as FIN_REPORT, stay editable under a
    // lock.
    if (locked && (proposal != s.proposal || calcYes != s.calcYes || year != s.year))
        throw badRequest(u"Rozpočet je uzamčen, návrh ani rok nelze změnit."_s);
    // Membership in a proposal goes one way, locked or not. A budget included in proposal 5 is
    // refused both when CALC_YES arrives as 'N' and when the proposal arrives as 6.
    if (s.calcYes == QLatin1String("A") && (!attached || proposal != s.proposal))
        throw badRequest(
            u"Rozpočet zařazený do návrhu kapitálového rozpočtu z něj nelze vyjmout ani přesunout."_s);
    // addFirstBudget creates the budget with year 0, so the first save of its card has to bring a
    // year.
    if (year <= 0)
        throw badRequest(u"Rozpočet musí mít rok."_s);
    // The year can be set once: 0 to 2025 passes, 2025 to 2026 does not. Proposal membership is
    // matched against this year below, so it must not drift later.
    if (s.year > 0 && year != s.year)
        throw badRequest(u"Rok rozpočtu nelze změnit."_s);
    // Only a write that newly includes the budget goes further. Without this return, a budget
    // already in a proposal could not be saved at all once that proposal's deadline had passed.
    if (!attached || (proposal == s.proposal && s.calcYes == QLatin1String("A")))
        return;
    if (proposal <= 0)
        throw badRequest(u"Zahrnutí do návrhu kapitálového rozpočtu vyžaduje vybraný návrh."_s);
    // The existence check is needed on its own, because requireProposalOpen accepts a proposal it
    // finds no deadline for, and that covers a missing row too. The year read here is compared
    // last.
    QSqlQuery q = run(db, u"SELECT CALC_YEAR FROM PP_CALC WHERE ID = ? AND STATE = 'A'"_s, { proposal });
    if (!q.next())
        throw notFound(u"návrh kapitálového rozpočtu %1 neexistuje."_s.arg(proposal));
    requireProposalOpen(db, u"PP_CALC"_s, proposal);
    if (q.value(0).toLongLong() != year)
        throw badRequest(u"Návrh kapitálového rozpočtu je na jiný rok než rozpočet."_s);
}

void versionAfter(QSqlDatabase& db, qint64 id)
{
    // The CASE has no ELSE, so an ID_CALC of 0 or below is stored as NULL, which budgetState turns
    // back into 0. Flags left empty become 'N', the value the lock and proposal checks compare
    // with.
    run(db,
        u"UPDATE PP_BILL SET ID_CALC = CASE WHEN ID_CALC > 0 THEN ID_CALC END, CALC_YES = COALESCE(CALC_YES, "
        u"'N'), "
        "FIN_REPORT = COALESCE(FIN_REPORT, 'N') WHERE ID = ?"_s,
        { id });
}

// A line of the budget: where it hangs, and how its budget is found from its parent and from itself.
struct Level {
    // Pasted into SQL by stored(), like the column names below, so these have to be plain
    // identifiers.
    const char* table;
    const char* parentColumn; // ID_BUDG, ID_SRC, ID_POL
    // Takes the parent's id. It serves an add, when the line has no row yet to start from.
    qint64 (*budgetOfParent)(QSqlDatabase&, qint64);
    // Takes the line's own id and climbs from the stored row, for writes to a line that exists.
    qint64 (*budgetOfRow)(QSqlDatabase&, qint64);
    // A column its card shows but does not change, and the refusal.
    const char* fixedColumn = nullptr;
    // UTF-8 text of the refusal; read only when fixedColumn is set.
    const char* fixedText = nullptr;
};

// A source line hangs directly on the budget, so its parent id is already the answer. Whether that
// budget exists is left to requireBudgetOpen.
qint64 budgetItself(QSqlDatabase&, qint64 budget)
{
    return budget;
}

// The levels live at namespace scope because the hooks made by rulesOf keep a reference to them
// for as long as the modules exist.
const Level sourceLevel { "PP_BILL_SRC", "ID_BUDG", budgetItself, budgetOfSource, "ID_CAT",
    "Kategorii finančního zdroje nelze změnit." };
// The year moves only for all items of a budget together, through pushYear and popYear.
const Level itemLevel { "PP_BILL_POL", "ID_SRC", budgetOfSource, budgetOfItem, "POL_YEAR",
    "Rok položky se mění posunem roku." };
// The last two members keep their null defaults: no column of a coverage line is fixed.
const Level coverageLevel { "PP_BILL_COV", "ID_POL", budgetOfItem, budgetOfCoverage };

// A line is written while its budget is open to the project side, and stays under its parent.
// Deleted lines are gone, not archived: nothing to renew.
void lineRules(QSqlDatabase& db, const WriteRequest& w, const Level& level)
{
    if (w.kind == WriteKind::Renew)
        throw badRequest(u"Smazaný řádek rozpočtu nelze obnovit."_s);
    if (w.kind == WriteKind::Add) {
        // A record without a parent gives 0. No budget is found for it, and requireBudgetOpen
        // answers with "not found" for any id of 0 or below.
        requireBudgetOpen(db, w.user, level.budgetOfParent(db, sentId(w, level.parentColumn, 0)));
        return;
    }
    // The budget comes from the stored row, not from the parent the record names. Otherwise a line
    // of a locked budget could pass by naming a parent in an open one.
    requireBudgetOpen(db, w.user, level.budgetOfRow(db, w.id));
    // An archive carries no change of place, so the parent is compared for updates only.
    if (w.kind == WriteKind::Update)
        requireSameParent(db, w, level.table, level.parentColumn);
    if (!level.fixedColumn)
        return;
    // A NULL column reads as 0 on both sides of the comparison. For an item stored with year 2025,
    // a record with 2025 or without the column passes and 2026 is refused.
    const qint64 kept = stored(db, level.table, level.fixedColumn, w.id).toLongLong();
    if (sentId(w, level.fixedColumn, kept) != kept)
        throw badRequest(QString::fromUtf8(level.fixedText));
}

// The rules of one level, as a write hook.
std::function<void(QSqlDatabase&, const WriteRequest&)> rulesOf(const Level& level)
{
    // The level is captured by reference, so the argument must outlive the hook. A temporary Level
    // passed here would leave the hook with a dangling reference.
    return [&level](QSqlDatabase& db, const WriteRequest& w) { lineRules(db, w, level); };
}

void sourceAfter(QSqlDatabase& db, qint64 id)
{
    // LEFT JOINs keep the source line in the result even when something it names is missing. The
    // gap then shows as a NULL id, and each check below can give its own message.
    QSqlQuery q = run(db,
        u"SELECT f.ID, f.EXTERNAL_SRC, c.ID, h.ID, h.EXTERNAL_SRC FROM PP_BILL_SRC s LEFT JOIN FS_SRC f ON "
        u"f.ID = "
        "s.ID_SRC LEFT JOIN PP_BILL_CAT c ON c.ID = s.ID_CAT LEFT JOIN PP_BILL_PHA h ON h.ID = s.ID_PHASE "
        "WHERE s.ID = ?"_s,
        { id });
    if (!q.next() || q.value(0).isNull())
        throw badRequest(u"Zdroj financování musí mít existující finanční zdroj."_s);
    if (q.value(2).isNull())
        throw badRequest(u"Zdroj financování musí mít kategorii."_s);
    // The phase must exist and carry the same EXTERNAL_SRC flag as the financing source: 'A' with
    // 'A' passes, 'A' with 'N' does not. Compared as text, two NULL flags count as equal.
    if (q.value(3).isNull() || q.value(4).toString() != q.value(1).toString())
        throw badRequest(u"Fáze zajištění zdroje musí odpovídat typu finančního zdroje."_s);
    // A line just added has no items yet, so this writes zeros into its amounts instead of leaving
    // them empty.
    sumSource(db, id);
}

void itemAfter(QSqlDatabase& db, qint64 id)
{
    // A missing year is read as 0 and so falls to the range check below.
    QSqlQuery q = run(db, u"SELECT ID_SRC, COALESCE(POL_YEAR, 0) FROM PP_BILL_POL WHERE ID = ?"_s, { id });
    q.next();
    const qint64 source = q.value(0).toLongLong();
    const int year = q.value(1).toInt();
    // The same range that shiftYears keeps when it moves the years; change both together.
    if (year < 1900 || year > 3000)
        throw badRequest(u"Rok položky musí být mezi 1900 a 3000."_s);
    // A source line holds at most one item a year. The row is already stored when this runs, so ID
    // <> ? leaves it out; without that, each item would collide with itself.
    if (scalar(db, u"SELECT 1 FROM PP_BILL_POL WHERE ID_SRC = ? AND POL_YEAR = ? AND ID <> ?"_s,
            { source, year, id })
            .isValid())
        throw badRequest(u"Zdroj už má položku na rok %1."_s.arg(year));
    // Item first, then source line: sumSource adds up the amounts stored on the items and would
    // otherwise pick up the old ones.
    sumItem(db, id);
    sumSource(db, source);
}

void coverageAfter(QSqlDatabase& db, qint64 id)
{
    // Runs before the checks and sums so that they meet no NULLs. Unlike the version's ID_CALC, an
    // empty ID_ACTION is stored as 0, not as NULL.
    run(db,
        u"UPDATE PP_BILL_COV SET COST_REQ = COALESCE(COST_REQ, 0), COST_ACC = COALESCE(COST_ACC, 0), "
        "COST_PUMP = COALESCE(COST_PUMP, 0), COST_CARE = COALESCE(COST_CARE, 0), CALC_YES = "
        "COALESCE(CALC_YES, 'N'), "
        "ID_ACTION = CASE WHEN ID_ACTION > 0 THEN ID_ACTION ELSE 0 END WHERE ID = ?"_s,
        { id });
    const qint64 action = stored(db, "PP_BILL_COV", "ID_ACTION", id).toLongLong();
    const qint64 budget = budgetOfCoverage(db, id);
    // An action of 0 passes as "no action"; any other has to belong to the project version of this
    // budget.
    requireActionOf(db, budget, action);
    // The sums climb one level at a time. Coverage lines of 100 and 50 give their item 150; if the
    // source line has another item of 200, it then gets 350.
    const qint64 item = stored(db, "PP_BILL_COV", "ID_POL", id).toLongLong();
    sumItem(db, item);
    sumSource(db, stored(db, "PP_BILL_POL", "ID_SRC", item).toLongLong());
}

// An opinion is given by a member of its kind's group while the department holds the budget.
void opinionRules(QSqlDatabase& db, const WriteRequest& w)
{
    refuseOtherThanUpdate(w, u"Stanoviska zakládá server, lze je jen vydat."_s);
    // The budget is read from the stored opinion, since ID_BUDG is a column the server keeps.
    const qint64 budget = stored(db, "PP_BILL_APPR_OO", "ID_BUDG", w.id).toLongLong();
    // Passing the opinion's id narrows the group check to this opinion's kind. Belonging to the
    // group of another kind on the same budget is not enough.
    requireDepartmentHolds(db, w.user, budget, w.id);
    // The fallback is 0, not the stored verdict, so every save of an opinion has to carry its
    // verdict.
    const qint64 verdict = sentId(w, "ID_VERDICT", 0);
    if (!scalar(db, u"SELECT 1 FROM PP_OO_APPR_VERDICT WHERE ID = ? AND STATE = 'A'"_s, { verdict })
             .isValid())
        throw badRequest(u"Stanovisko musí mít vybraný výrok."_s);
    // Signs the opinion with the caller. lockVersion takes ID_AUTH above 0 as the sign that an
    // opinion has been given, so it may be set only after all the checks above.
    run(db, u"UPDATE PP_BILL_APPR_OO SET ID_AUTH = ? WHERE ID = ?"_s, { w.user.authId, w.id });
}

// The work after a change of a row; an archived row keeps what it had.
std::function<void(QSqlDatabase&, const WriteRequest&)> written(void (*work)(QSqlDatabase&, qint64))
{
    // The work function is captured by value as a plain pointer, so the hook depends on nothing
    // local. Archive and renew pass through without any work.
    return [work](QSqlDatabase& db, const WriteRequest& w) {
        if (w.kind == WriteKind::Add || w.kind == WriteKind::Update)
            work(db, w.id);
    };
}

std::vector<Column> withAudit(std::vector<Column> columns)
{
    // The module's own columns come first, then the audit columns, and the state column last.
    const auto audit = auditColumns();
    columns.insert(columns.end(), audit.begin(), audit.end());
    columns.push_back(stateColumn());
    return columns;
}

// A column of the row that t names by its key column.
Joined lookup(
    const char* name, ColumnType type, int size, const char* table, const char* column, const char* key)
{
    // Gives a subselect tied to the row by the alias t. CALC_NAME, for example, becomes (SELECT
    // x.NAME FROM PP_CALC x WHERE x.ID = t.ID_CALC). When the key matches nothing the column is
    // NULL, and the row itself stays in the list.
    return { QLatin1String(name), type, size,
        u"(SELECT x.%1 FROM %2 x WHERE x.ID = t.%3)"_s.arg(
            QLatin1String(column), QLatin1String(table), QLatin1String(key)) };
}

// For columns lookup cannot express: an aggregate, or a path through more than one table. The SQL
// must be one parenthesised expression that refers to the row as t.
Joined joinedOf(const char* name, ColumnType type, int size, const char* sql)
{
    return { QLatin1String(name), type, size, QString::fromUtf8(sql) };
}

// The four amounts; where the server sums them from the level below, never taken from a record.
std::vector<Column> amounts(bool kept)
{
    // With kept true each amount is marked as the server's, for source lines and items, whose
    // amounts sumSource and sumItem overwrite.
    std::vector<Column> out;
    for (const auto& [name, field] :
        { std::pair { "COST_REQ", "CostRequired" }, { "COST_ACC", "CostAccepted" },
            { "COST_PUMP", "CostPumped" }, { "COST_CARE", "CostCarried" } }) {
        Column c = fromField(money(QLatin1String(name)), QLatin1String(field));
        out.push_back(kept ? serverKept(c) : c);
    }
    return out;
}

// Every write leaves an audit entry of the project version the row belongs to.
Module budgetModule(
    const char* name, const char* table, std::vector<Column> columns, const char* version, const char* what)
{
    // The version argument is an SQL expression, not a column name: it must lead from the row t to
    // the id of its project version. The deeper the level, the more joins it needs.
    Module m;
    m.name = QLatin1String(name);
    m.table = QLatin1String(table);
    m.auditVersion = QLatin1String(version);
    m.auditName = QString::fromUtf8(what);
    m.columns = { idColumn() };
    m.columns.insert(m.columns.end(), columns.begin(), columns.end());
    m.joined = auditNames();
    // Writes are decided by the budget the row belongs to, in beforeWrite.
    m.rightsByRow = true;
    return m;
}

using Hook = std::function<void(QSqlDatabase&, const WriteRequest&)>;

// What every level adds: its display columns, its order and its rules; no level is renewed.
void finish(Module& m, const std::vector<Joined>& more, const QString& order, Hook before, Hook after)
{
    // Appended, not assigned, because budgetModule has already put the audit names there.
    m.joined.insert(m.joined.end(), more.begin(), more.end());
    m.order = order;
    m.undelete = false;
    m.beforeWrite = std::move(before);
    m.afterWrite = std::move(after);
}

// Budget versions of a project version. The lock, the version number and everything about the
// sectoral department are the server's: the card sends them back as it loaded them, or empty.
Module versions()
{
    // ID_CALC, CALC_YES, BUDG_YEAR and FIN_REPORT are the columns of its own that a card may
    // change here, and versionRules guards the first three.
    Module m = budgetModule("TdsnProjectBill", "PP_BILL",
        withAudit(
            { serverKept(id(u"ID_VER"_s)), serverKept(id(u"ID_PROJ"_s)), serverKept(integer(u"VERSION"_s)),
                fromField(id(u"ID_CALC"_s), u"IDCapital"_s), fromField(flag(u"CALC_YES"_s), u"CapitalYes"_s),
                fromField(integer(u"BUDG_YEAR"_s), u"BudgetYear"_s),
                serverKept(fromField(flag(u"BUDG_LOCK"_s), u"Lock"_s)),
                fromField(flag(u"FIN_REPORT"_s), u"FinalReport"_s),
                serverKept(fromField(id(u"ID_OO_CALC"_s), u"IDCapitalOO"_s)),
                serverKept(fromField(flag(u"CALC_OO_YES"_s), u"CapitalOOYes"_s)),
                serverKept(id(u"ID_SUBJ_OO"_s)), serverKept(flag(u"OO_DISABLE"_s)),
                serverKept(flag(u"BUDG_OO_LOCK"_s)), serverKept(integer(u"BUDG_APPR_COUNT"_s)) }),
        "t.ID_VER", "Rozpočet projektu");
    // BUDGET_VERSION is the highest active version of the same project version, the measure
    // budgetState uses for the current one. A row whose VERSION is lower is closed to changes.
    const std::vector<Joined> more = {
        joinedOf("BUDGET_VERSION", ColumnType::Integer, 0,
            "(SELECT MAX(b2.VERSION) FROM PP_BILL b2 WHERE b2.ID_VER = t.ID_VER AND b2.STATE = 'A')"),
        lookup("VER_VERSION", ColumnType::Integer, 0, "PP_PROJ_VER", "VERSION", "ID_VER"),
        lookup("ACTIVE_VERSION", ColumnType::Integer, 0, "PP_PROJ", "ACTIVE_VERSION", "ID_PROJ"),
        lookup("ID_STATE_VER", ColumnType::Id, 0, "PP_PROJ_VER", "ID_STATE", "ID_VER"),
        lookup("CALC_NAME", ColumnType::Text, 200, "PP_CALC", "NAME", "ID_CALC"),
        lookup("CALC_DEADLINE", ColumnType::Date, 0, "PP_CALC", "CALC_DEADLINE", "ID_CALC"),
        lookup("CALC_YEAR", ColumnType::Integer, 0, "PP_CALC", "CALC_YEAR", "ID_CALC"),
        lookup("CALC_OO_NAME", ColumnType::Text, 200, "PP_OO_CALC", "NAME", "ID_OO_CALC"),
        lookup("CALC_OO_DEADLINE", ColumnType::Date, 0, "PP_OO_CALC", "CALC_DEADLINE", "ID_OO_CALC"),
        lookup("CALC_OO_YEAR", ColumnType::Integer, 0, "PP_OO_CALC", "CALC_YEAR", "ID_OO_CALC"),
        joinedOf("BUSSINESS_NAME_OO", ColumnType::Text, 200,
            "(SELECT o.BUSSINESS_NAME FROM PP_OO_CALC c JOIN RO_SUBJ_OO o ON o.ID = c.ID_SUBJ_OO "
            "WHERE c.ID = t.ID_OO_CALC)"),
    };
    // Nothing on PP_BILL stores these amounts, so no sum has to be refreshed above the source
    // line. A budget without source lines shows 0.
    for (const char* amount : { "COST_REQ", "COST_ACC", "COST_PUMP", "COST_CARE" })
        m.joined.push_back({ QLatin1String(amount), ColumnType::Money, 0,
            u"(SELECT COALESCE(SUM(s.%1), 0) FROM PP_BILL_SRC s WHERE s.ID_BUDG = t.ID)"_s.arg(
                QLatin1String(amount)) });
    m.scopeFields = { u"ID_VER"_s };
    finish(m, more, u"t.VERSION DESC"_s, versionRules, written(versionAfter));
    return m;
}

// Financing source lines of a budget version; their amounts are the sums of their items.
Module sourceLines()
{
    std::vector<Column> columns
        = { parentColumn(fromField(id(u"ID_BUDG"_s), u"IDBudg"_s)), fromField(id(u"ID_SRC"_s), u"IDSrc"_s),
              fromField(id(u"ID_PHASE"_s), u"IDPhase"_s), fromField(id(u"ID_CAT"_s), u"IDCat"_s) };
    // Kept by the server: sourceAfter, and each change below the line, recomputes them with
    // sumSource.
    const auto sums = amounts(true);
    columns.insert(columns.end(), sums.begin(), sums.end());
    Module m = budgetModule("TdsnProjectBillSrc", "PP_BILL_SRC", withAudit(columns),
        "(SELECT b.ID_VER FROM PP_BILL b WHERE b.ID = t.ID_BUDG)", "Zdroj financování");
    const std::vector<Joined> more = {
        lookup("ID_DON", ColumnType::Id, 0, "FS_SRC", "ID_DON", "ID_SRC"),
        lookup("EXTERNAL_SRC", ColumnType::Flag, 1, "FS_SRC", "EXTERNAL_SRC", "ID_SRC"),
        lookup("SOURCE_NAME", ColumnType::Text, 200, "FS_SRC", "NAME", "ID_SRC"),
        lookup("BUDG_YEAR", ColumnType::Integer, 0, "PP_BILL", "BUDG_YEAR", "ID_BUDG"),
        lookup("CALC_YES", ColumnType::Flag, 1, "PP_BILL", "CALC_YES", "ID_BUDG"),
        lookup("BUDG_VERSION", ColumnType::Integer, 0, "PP_BILL", "VERSION", "ID_BUDG"),
    };
    // Several lines may share a category; the id then settles their order.
    finish(m, more, u"t.ID_CAT, t.ID"_s, rulesOf(sourceLevel), written(sourceAfter));
    return m;
}

// The amounts of a source line in one year; the sums of its coverage lines.
Module items()
{
    // ID_SRC means something else on this table: here it is the source line in PP_BILL_SRC, while
    // on the source line it is the financing source in FS_SRC. The latter is shown on items as
    // SRC_ID_SRC.
    std::vector<Column> columns = { parentColumn(fromField(id(u"ID_SRC"_s), u"IDSrc"_s)),
        fromField(integer(u"POL_YEAR"_s), u"PolYear"_s) };
    const auto sums = amounts(true);
    columns.insert(columns.end(), sums.begin(), sums.end());
    Module m = budgetModule("TdsnProjectBillPol", "PP_BILL_POL", withAudit(columns),
        "(SELECT b.ID_VER FROM PP_BILL_SRC s JOIN PP_BILL b ON b.ID = s.ID_BUDG WHERE s.ID = t.ID_SRC)",
        "Položka rozpočtu");
    const std::vector<Joined> more = {
        lookup("ID_BUDG", ColumnType::Id, 0, "PP_BILL_SRC", "ID_BUDG", "ID_SRC"),
        lookup("ID_PHASE", ColumnType::Id, 0, "PP_BILL_SRC", "ID_PHASE", "ID_SRC"),
        lookup("ID_CAT", ColumnType::Id, 0, "PP_BILL_SRC", "ID_CAT", "ID_SRC"),
        lookup("SRC_ID_SRC", ColumnType::Id, 0, "PP_BILL_SRC", "ID_SRC", "ID_SRC"),
        joinedOf("EXTERNAL_SRC", ColumnType::Flag, 1,
            "(SELECT f.EXTERNAL_SRC FROM PP_BILL_SRC s JOIN FS_SRC f ON f.ID = s.ID_SRC WHERE s.ID = "
            "t.ID_SRC)"),
        joinedOf("ID_DON", ColumnType::Id, 0,
            "(SELECT f.ID_DON FROM PP_BILL_SRC s JOIN FS_SRC f ON f.ID = s.ID_SRC WHERE s.ID = t.ID_SRC)"),
        joinedOf("POL_COUNT", ColumnType::Integer, 0,
            "(SELECT COUNT(*) FROM PP_BILL_COV c WHERE c.ID_POL = t.ID)"),
        joinedOf("CALC_YES", ColumnType::Flag, 1,
            "(SELECT b.CALC_YES FROM PP_BILL_SRC s JOIN PP_BILL b ON b.ID = s.ID_BUDG WHERE s.ID = "
            "t.ID_SRC)"),
        joinedOf("BUDG_YEAR", ColumnType::Integer, 0,
            "(SELECT b.BUDG_YEAR FROM PP_BILL_SRC s JOIN PP_BILL b ON b.ID = s.ID_BUDG WHERE s.ID = "
            "t.ID_SRC)"),
    };
    finish(m, more, u"t.POL_YEAR, t.ID"_s, rulesOf(itemLevel), written(itemAfter));
    return m;
}

// Coverage lines of an item by budget classification. Accepted and drawn amounts are not edited
// by any card: the server keeps what it has.
Module coverage()
{
    // The one level where amounts are entered; those of items, source lines and versions all
    // derive from these rows. A card can set COST_REQ and COST_CARE.
    Module m = budgetModule("TdsnProjectBillCov", "PP_BILL_COV",
        withAudit({ parentColumn(fromField(id(u"ID_POL"_s), u"IDPol"_s)),
            fromField(text(u"COVER_PAR"_s, 10), u"CoverParagraph"_s),
            fromField(text(u"COVER_POL"_s, 10), u"CoverPol"_s),
            fromField(text(u"COVER_ORJ"_s, 10), u"CoverOrj"_s),
            fromField(money(u"COST_REQ"_s), u"CostRequired"_s),
            serverKept(fromField(money(u"COST_ACC"_s), u"CostAccepted"_s)),
            serverKept(fromField(money(u"COST_PUMP"_s), u"CostPumped"_s)),
            fromField(money(u"COST_CARE"_s), u"CostCarried"_s),
            fromField(flag(u"CALC_YES"_s), u"CapitalYes"_s), fromField(id(u"ID_ACTION"_s), u"IdAction"_s) }),
        "(SELECT b.ID_VER FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC JOIN PP_BILL b ON b.ID = "
        "s.ID_BUDG WHERE i.ID = t.ID_POL)",
        "Krytí položky rozpočtu");
    // The budget's flag is named BUDG_CALC_YES because a coverage line has a CALC_YES column of
    // its own.
    const std::vector<Joined> more = {
        lookup("ID_SRC", ColumnType::Id, 0, "PP_BILL_POL", "ID_SRC", "ID_POL"),
        joinedOf("ID_BUDG", ColumnType::Id, 0,
            "(SELECT s.ID_BUDG FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE i.ID = "
            "t.ID_POL)"),
        joinedOf("BUDG_CALC_YES", ColumnType::Flag, 1,
            "(SELECT b.CALC_YES FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC "
            "JOIN PP_BILL b ON b.ID = s.ID_BUDG WHERE i.ID = t.ID_POL)"),
        lookup("ACTION_NAME", ColumnType::Text, 200, "PP_PROJ_ACTION", "NAME", "ID_ACTION"),
    };
    finish(m, more, u"t.COVER_PAR, t.COVER_POL"_s, rulesOf(coverageLevel), written(coverageAfter));
    return m;
}

// The sectoral departments' opinions on a budget version: one row per opinion kind of the
// department, made by the server; a member of the kind's group gives it.
Module opinions()
{
    // APPROACH and ID_VERDICT are what the caller fills in. ID_AUTH is the server's and is written
    // by opinionRules, so no one can sign for somebody else through the record.
    Module m = budgetModule("TdsnProjectBillApprOO", "PP_BILL_APPR_OO",
        withAudit({ serverKept(id(u"ID_BUDG"_s)), serverKept(id(u"ID_APPR"_s)), serverKept(id(u"ID_AUTH"_s)),
            memo(u"APPROACH"_s, 2000), fromField(id(u"ID_VERDICT"_s), u"IdVerdict"_s),
            serverKept(id(u"ID_NOTIF"_s)) }),
        "(SELECT b.ID_VER FROM PP_BILL b WHERE b.ID = t.ID_BUDG)", "Stanovisko odvětvového odboru");
    const std::vector<Joined> more = {
        { u"PERSON_NAME"_s, ColumnType::Text, 120, personNameOfAuth(u"t.ID_AUTH"_s) },
        lookup("ID_PROJ", ColumnType::Id, 0, "PP_BILL", "ID_PROJ", "ID_BUDG"),
        lookup("APPR_NAME", ColumnType::Text, 200, "PP_APPROACH_OO", "NAME", "ID_APPR"),
        lookup("APPR_STATE", ColumnType::Flag, 1, "PP_APPROACH_OO", "STATE", "ID_APPR"),
        lookup("VERSION", ColumnType::Integer, 0, "PP_BILL", "VERSION", "ID_BUDG"),
        joinedOf("BUDGET_VERSION", ColumnType::Integer, 0,
            "(SELECT MAX(b2.VERSION) FROM PP_BILL b JOIN PP_BILL b2 ON b2.ID_VER = b.ID_VER AND b2.STATE = "
            "'A' "
            "WHERE b.ID = t.ID_BUDG)"),
        joinedOf("ACTIVE_VERSION", ColumnType::Integer, 0,
            "(SELECT p.ACTIVE_VERSION FROM PP_BILL b JOIN PP_PROJ p ON p.ID = b.ID_PROJ WHERE b.ID = "
            "t.ID_BUDG)"),
        lookup("OO_DISABLE", ColumnType::Flag, 1, "PP_BILL", "OO_DISABLE", "ID_BUDG"),
    };
    m.scopeFields = { u"ID_BUDG"_s };
    // No work follows the write, as an opinion carries no amounts to sum.
    finish(m, more, u"(SELECT a.NAME FROM PP_APPROACH_OO a WHERE a.ID = t.ID_APPR)"_s, opinionRules, {});
    return m;
}

// moduleNamed in BudgetMethods.cpp looks these modules up by name and dereferences the result, so
// a renamed module has to be renamed there too.
void declareBudget(Catalogue& c)
{
    c.add(versions());
    c.add(sourceLines());
    c.add(items());
    c.add(coverage());
    c.add(opinions());
}

// A namespace-scope object, built during static initialisation. It hands over the modules and the
// wire methods as a pair, since the methods rely on the modules.
const AreaRegistration budgetRegistration({ declareBudget, addBudgetMethods });

} // namespace

} // namespace appserver
