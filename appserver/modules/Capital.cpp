#include "appserver/access/DepartmentRule.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Clock.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/RecordFields.h"
#include "appserver/store/Records.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "appserver/wire/Methods.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

std::optional<platform::DateTime> storedDate(const QVariant& v)
{
    return v.isNull() ? std::nullopt : platform::DateTime::fromWireText(v.toString());
}

// A proposal closes at the end of its closing day by the server's clock.
bool past(const std::optional<platform::DateTime>& deadline)
{
    return deadline && deadline->date() < serverNow().date();
}

void requireOpen(QSqlDatabase& db, const QString& table, qint64 proposal)
{
    const QVariant deadline
        = scalar(db, u"SELECT CALC_DEADLINE FROM %1 WHERE ID = ?"_s.arg(table), { proposal });
    if (const auto d = storedDate(deadline); past(d))
        throw badRequest(u"Návrh %1 byl uzavřen %2, po termínu jej nelze měnit."_s.arg(proposal).arg(
            d->date().toString(u"d. M. yyyy"_s)));
}

// Writes of a proposal: a new one must close in the future, a closed one stays as it is; the
// sectoral department's proposals only by who may act for the department, which stays.
std::function<void(QSqlDatabase&, const WriteRequest&)> proposalRules(QString table, bool department)
{
    return [table, department](QSqlDatabase& db, const WriteRequest& w) {
        qint64 storedDepartment = 0;
        if (w.kind != WriteKind::Add) {
            const QVariant stored = scalar(db,
                u"SELECT %1 FROM %2 WHERE ID = ?"_s.arg(department ? u"ID_SUBJ_OO"_s : u"ID"_s, table),
                { w.id });
            if (!stored.isValid())
                throw notFound(u"návrh %1 neexistuje."_s.arg(w.id));
            storedDepartment = stored.toLongLong();
        }
        if (department) {
            const qint64 recordDepartment = w.fields.number(u"ID_SUBJ_OO"_s, storedDepartment);
            if (w.kind == WriteKind::Add)
                requireDepartment(db, w.user, recordDepartment);
            else
                requireDepartment(db, w.user, storedDepartment);
            if (w.kind == WriteKind::Update && recordDepartment != storedDepartment)
                throw badRequest(u"Odvětvový odbor návrhu nelze změnit."_s);
        }
        if (w.kind == WriteKind::Add) {
            const auto d = storedDate(w.fields.value(u"CALC_DEADLINE"_s));
            if (!d || d->msecs() <= 0)
                throw badRequest(u"Návrh musí mít datum uzavření."_s);
            if (past(d))
                throw badRequest(u"Datum uzavření %1 už minulo."_s.arg(d->date().toString(u"d. M. yyyy"_s)));
        }
        if (w.kind == WriteKind::Update)
            requireOpen(db, table, w.id);
    };
}

// What the proposal of an attached budget is: its table and the budget's link to it.
struct Attachment {
    const char* module;
    const char* proposals; // PP_CALC, PP_OO_CALC
    const char* link; // ID_CALC, ID_OO_CALC
    const char* right;
    bool department;
};

const Attachment cityAttachment { "TdsnCapitalProject", "PP_CALC", "ID_CALC", "Role_Capital_Project", false };
const Attachment departmentAttachment { "TdsnCapitalOOProject", "PP_OO_CALC", "ID_OO_CALC",
    "Role_Capital_OO_Project", true };

struct BudgetRow {
    qint64 proposal = 0;
    QString lock; // BUDG_LOCK
    QString departmentLock; // BUDG_OO_LOCK
};

// The budget and its proposal, checked for the caller: attached, open, the department's.
BudgetRow attachedBudget(QSqlDatabase& db, const Attachment& a, const UserIdentity& user, qint64 budget)
{
    QSqlQuery q = run(db,
        u"SELECT b.%1, b.BUDG_LOCK, b.BUDG_OO_LOCK, c.%2 FROM PP_BILL b LEFT JOIN %3 c ON c.ID = b.%1 "
        "WHERE b.ID = ?"_s.arg(
            QLatin1String(a.link), a.department ? u"ID_SUBJ_OO"_s : u"ID"_s, QLatin1String(a.proposals)),
        { budget });
    if (!q.next())
        throw notFound(u"finanční plán %1 neexistuje."_s.arg(budget));
    BudgetRow row { q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString() };
    if (q.value(0).isNull() || row.proposal <= 0)
        throw badRequest(u"Finanční plán %1 není v žádném návrhu."_s.arg(budget));
    if (a.department)
        requireDepartment(db, user, q.value(3).toLongLong());
    requireOpen(db, QLatin1String(a.proposals), row.proposal);
    return row;
}

// Unlocking a budget for editing and taking it out of its proposal; the answer's position is
// the budget's place in the store's list (0 once it left it).
Handler budgetWrite(const Attachment& a, bool unlock)
{
    return [&a, unlock](CallContext& ctx, const Params& p) {
        ctx.require(QLatin1String(a.right));
        const qint64 budget = p.int64("ID");
        const QString store = p.text("Store");
        const bool getPosition = p.boolean("GetPosition");
        const Module& m = *Catalogue::instance().find(QLatin1String(a.module));
        ctx.storage.write([&](QSqlDatabase& db) {
            const BudgetRow row = attachedBudget(db, a, ctx.user, budget);
            if (a.department && row.lock == QLatin1String("A"))
                throw badRequest(u"Finanční plán %1 je uzamčen v kapitálovém rozpočtu."_s.arg(budget));
            if (unlock) {
                const QString& lock = a.department ? row.departmentLock : row.lock;
                if (lock != QLatin1String("A"))
                    throw badRequest(u"Finanční plán %1 není uzamčen."_s.arg(budget));
                run(db,
                    u"UPDATE PP_BILL SET %1 = 'N' WHERE ID = ?"_s.arg(
                        a.department ? u"BUDG_OO_LOCK"_s : u"BUDG_LOCK"_s),
                    { budget });
            } else {
                run(db,
                    u"UPDATE PP_BILL SET %1 = NULL, %2 = 'N' WHERE ID = ?"_s.arg(
                        QLatin1String(a.link), a.department ? u"BUDG_OO_LOCK"_s : u"BUDG_LOCK"_s),
                    { budget });
            }
            Storage::touch(db, u"PP_BILL"_s);
        });
        const ListQuery q(m, ctx.sessions.listState(ctx.user.authId, m.name, store), ctx.user);
        return answer(resultRecord(budget, getPosition ? q.position(ctx.storage, budget) : 0));
    };
}

void addCapitalMethods(MethodTable& t)
{
    const Signature byId = { { "ID", ParamType::Int64 }, { "Store", ParamType::Text },
        { "GetPosition", ParamType::Boolean, true } };
    for (const Attachment* a : { &cityAttachment, &departmentAttachment }) {
        t.add(QLatin1String(a->module), u"unlockProject"_s, byId, budgetWrite(*a, true));
        t.add(QLatin1String(a->module), u"removeProject"_s, byId, budgetWrite(*a, false));
    }
}

// The calls for one budget year: the city's proposals and those of the sectoral departments.
Module proposals(const QString& name, const QString& table, const QString& rightStem, bool department)
{
    Module m;
    m.name = name;
    m.table = table;
    m.columns = { idColumn() };
    if (department)
        m.columns.push_back(fromField(id(u"ID_SUBJ_OO"_s), u"IdSubjOO"_s));
    m.columns.insert(m.columns.end(),
        { fromField(integer(u"CALC_YEAR"_s), u"BudgetYear"_s), text(u"NAME"_s, 200),
            memo(u"DESCRIPTION"_s, 2000), fromField(date(u"CALC_DEADLINE"_s), u"DeadLineDate"_s),
            fromField(flag(u"NOTIF"_s), u"Notification"_s),
            fromField(date(u"NOTIF_DATE"_s), u"NotificationDate"_s),
            // The notification the server sends; the client never sets it.
            serverKept(fromField(id(u"ID_NOTIF"_s), u"IdNotification"_s)), stateColumn() });
    const auto audit = auditColumns();
    m.columns.insert(m.columns.end(), audit.begin(), audit.end());
    m.lookupColumns = { u"CALC_YEAR"_s }; // the reports start from the year's proposals
    m.joined = auditNames();
    if (department) {
        m.joined.push_back({ u"BUSSINESS_NAME_OO"_s, ColumnType::Text, 200,
            u"(SELECT o.BUSSINESS_NAME FROM RO_SUBJ_OO o WHERE o.ID = t.ID_SUBJ_OO)"_s });
        // A department's proposals are read by who acts for it.
        m.readScope = [](const UserIdentity& user, QVariantList& binds) {
            return departmentSql(u"t.ID_SUBJ_OO"_s, user, binds);
        };
    }
    m.order = u"t.CALC_YEAR DESC, t.CALC_DEADLINE DESC"_s;
    m.required = { u"NAME"_s };
    m.beforeWrite = proposalRules(table, department);
    m.rightNew = { u"Role_%1_New"_s.arg(rightStem) };
    m.rightEdit = { u"Role_%1_Edit"_s.arg(rightStem) };
    m.rightDelete = { u"Role_%1_Delete"_s.arg(rightStem) };
    return m;
}

// The budgets of project versions (declared by the budget) and the proposals they are attached to.
Module attachedBudgets(const QString& name, const QString& proposalColumn)
{
    Module m;
    m.name = name;
    m.table = u"PP_BILL"_s;
    m.ownsTable = false;
    m.columns = { idColumn(), id(u"ID_PROJ"_s), id(u"ID_VER"_s), integer(u"VERSION"_s), id(u"ID_CALC"_s),
        id(u"ID_OO_CALC"_s), flag(u"BUDG_LOCK"_s), flag(u"BUDG_OO_LOCK"_s), flag(u"OO_DISABLE"_s),
        integer(u"BUDG_APPR_COUNT"_s), stateColumn() };
    m.joined
        = { { u"NAME"_s, ColumnType::Text, 2000, u"(SELECT p.NAME FROM PP_PROJ p WHERE p.ID = t.ID_PROJ)"_s },
              { u"PROJECT_ID"_s, ColumnType::Text, 20,
                  u"(SELECT p.PROJECT_ID FROM PP_PROJ p WHERE p.ID = t.ID_PROJ)"_s } };
    m.order = u"(SELECT p.PROJECT_ID FROM PP_PROJ p WHERE p.ID = t.ID_PROJ), t.VERSION"_s;
    m.scopeFields = { proposalColumn };
    m.writable = false;
    // The budgets attached to a department's proposal are read by who acts for the department.
    if (proposalColumn == QLatin1String("ID_OO_CALC"))
        m.readScope = [](const UserIdentity& user, QVariantList& binds) {
            return departmentSql(
                u"(SELECT c.ID_SUBJ_OO FROM PP_OO_CALC c WHERE c.ID = t.ID_OO_CALC)"_s, user, binds);
        };
    return m;
}

void declareCapital(Catalogue& c)
{
    Module city = proposals(u"TdsnCapital"_s, u"PP_CALC"_s, u"Capital"_s, false);
    // The capital report's filter (store "CAPITAL_REPORT"), which the report methods read
    // themselves; on the proposal list they narrow nothing.
    for (const char* field : { "ID_SUBJ_OWNER", "ID_SUBJ_CARRIER", "PROJECT_ID" }) {
        FilterRule r;
        r.name = QLatin1String(field);
        r.valueType = ColumnType::Text;
        r.condition = [](const QString&, QVariantList&, qint64) { return u"1"_s; };
        city.filters.push_back(r);
    }
    city.stores = { u"CAPITAL_REPORT"_s }; // the budget draft's year filter
    c.add(city);
    c.add(proposals(u"TdsnCapitalOO"_s, u"PP_OO_CALC"_s, u"Capital_OO"_s, true));
    Module cityBudgets = attachedBudgets(u"TdsnCapitalProject"_s, u"ID_CALC"_s);
    cityBudgets.stores = { u"CAPITAL"_s };
    c.add(std::move(cityBudgets));
    Module departmentBudgets = attachedBudgets(u"TdsnCapitalOOProject"_s, u"ID_OO_CALC"_s);
    departmentBudgets.stores = { u"CAPITAL_OO"_s };
    c.add(std::move(departmentBudgets));
}

const AreaRegistration capitalRegistration({ declareCapital, addCapitalMethods });

} // namespace

} // namespace appserver
