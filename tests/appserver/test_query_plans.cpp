#include "ServerFixture.h"
#include "appserver/demo/DemoData.h"
#include "appserver/store/ListQuery.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Collects every statement the server prepares while it lives.
class StatementLog {
public:
    StatementLog()
    {
        appserver::observeStatements([this](const QString& sql) {
            const std::lock_guard lock(m_lock);
            m_seen << sql;
        });
    }
    ~StatementLog() { appserver::observeStatements({}); }
    QStringList statements()
    {
        const std::lock_guard lock(m_lock);
        return QStringList(m_seen.begin(), m_seen.end());
    }

private:
    std::mutex m_lock;
    QSet<QString> m_seen;
};

// The steps of the statement's plan that read a whole table: "SCAN x" with or without an index
// to walk; a virtual table (json_each), a subquery's or a view's result (its own steps are
// checked), a common table expression's rows and a constant row are no tables; nor is a partial
// index, which holds only the rows its condition picks (rows waiting for work). With the scans
// comes the whole plan, to read.
bool partialIndex(QSqlDatabase& db, const QString& using_)
{
    static const QRegularExpression index(u"USING (COVERING )?INDEX (\\S+)"_s);
    const auto m = index.match(using_);
    if (!m.hasMatch())
        return false;
    QSqlQuery q(db);
    q.prepare(u"SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"_s);
    q.addBindValue(m.captured(2));
    return q.exec() && q.next() && q.value(0).toString().contains(u" WHERE "_s, Qt::CaseInsensitive);
}

QStringList wholeTableScans(QSqlDatabase& db, const QString& sql, QString& plan)
{
    static const QRegularExpression scan(u"^SCAN (\\S+)(.*)$"_s);
    static const QRegularExpression built(u"^(MATERIALIZE|CO-ROUTINE) (\\S+)"_s);
    // Straight through SQLite, where unbound parameters read as NULL, which changes no plan.
    auto* handle = *static_cast<sqlite3* const*>(db.driver()->handle().data());
    sqlite3_stmt* st = nullptr;
    const QByteArray text = (u"EXPLAIN QUERY PLAN "_s + sql).toUtf8();
    const bool prepared
        = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &st, nullptr) == SQLITE_OK;
    EXPECT_TRUE(prepared) << sql.toStdString();
    QStringList steps;
    QSet<QString> results;
    while (prepared && sqlite3_step(st) == SQLITE_ROW) {
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        if (const auto m = built.match(steps.last()); m.hasMatch())
            results << m.captured(2);
    }
    sqlite3_finalize(st);
    QStringList out;
    for (const QString& detail : steps) {
        const auto match = scan.match(detail);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const QRegularExpression cte(
            u"\\b%1\\s*(\\([^)]*\\))?\\s+AS\\s*\\("_s.arg(QRegularExpression::escape(name)),
            QRegularExpression::CaseInsensitiveOption);
        const bool result = std::any_of(results.begin(), results.end(),
            [&](const QString& r) { return r == name || sql.contains(r + u" "_s + name + u" "_s); });
        if (name == QLatin1String("CONSTANT") || match.captured(2).contains(u"VIRTUAL TABLE"_s)
            || name.startsWith(u"("_s) || result || cte.match(sql).hasMatch()
            || partialIndex(db, match.captured(2)))
            continue;
        out << detail;
    }
    plan = steps.join(u" | "_s);
    return out;
}

// A column holding another row's id that a client filters by its value; a rule of the module's
// own under the column's name (the caller's projects) brings its SQL and is left out.
bool isReference(const appserver::Module& m, const appserver::Column& c)
{
    for (const appserver::FilterRule& r : m.filters) {
        if (r.condition && r.name.compare(c.name, Qt::CaseInsensitive) == 0)
            return false;
    }
    return c.name != QLatin1String("ID")
        && (c.type == appserver::ColumnType::Id
            || (c.type == appserver::ColumnType::Integer && c.name.startsWith(QLatin1String("ID_"))));
}

// A display column naming the version or project the row belongs to through its parent (an
// operating cost's version through its source): a card's tab reads its rows by it.
bool isOwner(const appserver::Joined& j)
{
    return j.type == appserver::ColumnType::Id
        && (j.name == QLatin1String("ID_VER") || j.name == QLatin1String("ID_PROJ"));
}

// Every statement with a whole-table scan, with the scans, one text per statement.
QStringList scansOf(appserver::Storage& storage, const QStringList& statements)
{
    QStringList found;
    storage.read([&](QSqlDatabase& db) {
        for (const QString& sql : statements) {
            // A connection's settings read no table and have no plan.
            if (sql.trimmed().startsWith(u"PRAGMA"_s, Qt::CaseInsensitive))
                continue;
            QString plan;
            if (const QStringList scans = wholeTableScans(db, sql, plan); !scans.isEmpty())
                found << scans.join(u"; "_s) + u"\n    in: "_s + sql + u"\n    plan: "_s + plan;
        }
    });
    return found;
}

} // namespace

// A module's list filtered by a column that holds another row's id (a card's rows of its project
// or version, a budget's lines of their parent, an operating cost's version through its source),
// and a record read by its id, find their rows through an index, display columns included: a
// whole-table scan grows with the database.
TEST(QueryPlanTest, ListsByReferenceAndRecordsReadNoWholeTable)
{
    QTemporaryDir dir;
    appserver::Storage storage(dir.filePath(u"plans.sqlite"_s));
    appserver::ServerConfig config;
    config.passwordIterations = 1000;
    ASSERT_TRUE(appserver::fillDemoData(storage, config));

    appserver::UserIdentity admin;
    admin.authId = 1;
    admin.rights = { u"Role_Admin"_s };
    StatementLog log;
    storage.read([&](QSqlDatabase& db) {
        for (const auto& m : appserver::Catalogue::instance().modules()) {
            if (!m->methods || m->table.isEmpty())
                continue;
            QStringList references;
            for (const appserver::Column& c : m->columns) {
                if (isReference(*m, c))
                    references << c.name;
            }
            for (const appserver::Joined& j : m->joined) {
                if (isOwner(j))
                    references << j.name;
            }
            for (const QString& name : references) {
                appserver::ListState state;
                state.filter = { { name, appserver::FilterOp::Equal, u"1"_s, false } };
                const appserver::ListQuery list(*m, state, admin);
                list.page(db, 1, 20);
            }
            appserver::ListQuery::record(db, *m, 1, admin);
        }
        return 0;
    });
    const QStringList scans = scansOf(storage, log.statements());
    EXPECT_TRUE(scans.isEmpty()) << scans.join(u"\n"_s).toStdString();
}

namespace {

class MethodPlanTest : public ServerFixture {
protected:
    QVariant value(const QString& sql)
    {
        return m_storage->read([&](QSqlDatabase& db) { return appserver::scalar(db, sql); });
    }
};

} // namespace

// The budget tab's own reads and save, the documents overview's page and an import from the
// accounting system read the project's rows only.
TEST_F(MethodPlanTest, BudgetTabOverviewAndImportReadThroughIndexes)
{
    const qint64 budget
        = value(u"SELECT MIN(s.ID_BUDG) FROM PP_BILL_SRC s JOIN PP_BILL_POL i ON i.ID_SRC = s.ID "
                "JOIN PP_BILL_COV c ON c.ID_POL = i.ID"_s)
              .toLongLong();
    const qint64 documents = value(u"SELECT MIN(ID_PROJ) FROM EC_SOURCE_DOC"_s).toLongLong();
    ASSERT_GT(budget, 0);
    ASSERT_GT(documents, 0);
    const std::string admin = session("admin");
    StatementLog log;
    const Json full = result(admin, "TdsnProjectBillEdit", "getFullBill", { budget });
    call(admin, "TdsnProjectBillEdit", "saveFullBill", { budget, full });
    for (const char* module : { "TdsnProjectBillSrc", "TdsnProjectBillPol", "TdsnProjectBillCov" })
        result(admin, module, "getResult", { budget });
    result(admin, "TdsnProjectEcoAll", "setFiltr",
        { filter({ { "ID_PROJ", "opEqual", std::to_string(documents) } }), "DEFAULT" });
    result(admin, "TdsnProjectEcoAll", "getRecordCount", { "DEFAULT" });
    result(admin, "TdsnProjectEcoAll", "getResultLimit", { 1, 25, "DEFAULT" });
    result(admin, "TdsnQueue", "importEcoDocs", { documents });
    result(admin, "TdsnQueue", "getUserEcoTasks", Json::array());
    ASSERT_TRUE(waitForImports()); // the import's own statements, on the server's job thread
    const QStringList statements = log.statements();
    ASSERT_FALSE(statements.isEmpty());
    const QStringList scans = scansOf(*m_storage, statements);
    EXPECT_TRUE(scans.isEmpty()) << scans.join(u"\n"_s).toStdString();
}

// The reads of a project card's tabs that answer through methods of their own find the rows of
// the one version, source, budget or sheet they are given through indexes: each case names the
// parent the demo gives most rows.
TEST_F(MethodPlanTest, CardTabsReadTheirParentsRowsOnly)
{
    const auto most = [&](const char* table, const char* parent) {
        const qint64 id = value(u"SELECT %2 FROM %1 GROUP BY %2 ORDER BY COUNT(*) DESC, %2 LIMIT 1"_s.arg(
                                    QLatin1String(table), QLatin1String(parent)))
                              .toLongLong();
        EXPECT_GT(id, 0) << table;
        return id;
    };
    const qint64 costVersion = most("PP_COST_SRC", "ID_VER");
    const qint64 actionVersion = most("PP_PROJ_ACTION", "ID_VER");
    const qint64 billVersion = most("PP_BILL", "ID_VER");
    const qint64 project
        = value(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(billVersion)).toLongLong();
    const qint64 contact = most("PP_PROJ_TEAM_SHEET", "ID_CON");
    const qint64 sheet = most("PP_PROJ_TEAM_SHEET_POL", "ID_SHEET");
    struct Case {
        const char* module;
        const char* method;
        Json params;
    };
    const Case cases[] = {
        { "TdsnProjectCostSrc", "getResult", { costVersion } },
        { "TdsnProjectCostPol", "getResult", { costVersion } },
        { "TdsnProjectAction", "getFullAction", { actionVersion } },
        { "TdsnProject", "getRecordInit", { project, billVersion } },
        { "TdsnProject", "getProjectSources", { project } },
        { "TdsnProjectBillReport", "getResult", { billVersion } },
        { "TdsnProjectTeamSheet", "getResult", { contact } },
        { "TdsnProjectTeamSheetPol", "getResult", { sheet } },
    };
    const std::string admin = session("admin");
    for (const Case& c : cases) {
        StatementLog log;
        result(admin, c.module, c.method, c.params);
        const QStringList statements = log.statements();
        EXPECT_FALSE(statements.isEmpty()) << c.module << "." << c.method;
        const QStringList scans = scansOf(*m_storage, statements);
        EXPECT_TRUE(scans.isEmpty()) << c.module << "." << c.method << "\n"
                                     << scans.join(u"\n"_s).toStdString();
    }
}

// The capital budget reports start from the year's proposals: they read the budgets offered to
// them, not every budget of the database.
TEST_F(MethodPlanTest, CapitalReportsReadTheirYearsBudgetsOnly)
{
    const qint64 year = value(u"SELECT MIN(CALC_YEAR) FROM PP_CALC WHERE STATE = 'A'"_s).toLongLong();
    ASSERT_GT(year, 0);
    const std::string admin = session("admin");
    StatementLog log;
    result(admin, "TdsnCapital", "getAllRepDataOrj", { year, true, "DEFAULT" });
    result(admin, "TdsnCapital", "getAllRepDataPar", { year, false, "DEFAULT" });
    result(admin, "TdsnCapital", "getAllRepDataBezny", { year, "DEFAULT" });
    const QStringList statements = log.statements();
    ASSERT_FALSE(statements.isEmpty());
    const QStringList scans = scansOf(*m_storage, statements);
    EXPECT_TRUE(scans.isEmpty()) << scans.join(u"\n"_s).toStdString();
}

// The obligations tab's lists, the contract overview's reads and every write of an obligation, its
// links and its obliged subjects find their rows through indexes, rules included.
TEST_F(MethodPlanTest, ObligationsReadAndWriteThroughIndexes)
{
    const qint64 bond
        = value(u"SELECT MIN(b.ID) FROM PP_PROJ_BOND b JOIN PP_PROJ_VER v ON v.ID = b.ID_VER JOIN "
                "PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION = v.VERSION AND b.STATE = 'A' "
                "AND EXISTS (SELECT 1 FROM PP_PROJ_TSH s WHERE s.ID_VER = b.ID_VER AND s.STEP_TYPE "
                "<> 'MAIN') AND EXISTS (SELECT 1 FROM PP_PROJ_SUBJ s WHERE s.ID_VER = b.ID_VER AND "
                "s.STATE = 'A')"_s)
              .toLongLong();
    ASSERT_GT(bond, 0);
    const qint64 version = value(u"SELECT ID_VER FROM PP_PROJ_BOND WHERE ID = %1"_s.arg(bond)).toLongLong();
    // A step and a party the obligation has not yet.
    const qint64 step
        = value(u"SELECT MAX(ID) FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_TYPE <> 'MAIN' AND "
                "ID NOT IN (SELECT ID_TASK FROM PP_PROJ_BOND_TASK WHERE ID_BOND = %2 AND TASK_TYPE = "
                "'TSH')"_s.arg(version)
                    .arg(bond))
              .toLongLong();
    const qint64 party
        = value(u"SELECT MAX(ID) FROM PP_PROJ_SUBJ WHERE ID_VER = %1 AND STATE = 'A' AND ID NOT IN "
                "(SELECT ID_PROJECT_SUBJ FROM PP_PROJ_BOND_SUBJ WHERE ID_BOND = %2)"_s.arg(version)
                    .arg(bond))
              .toLongLong();
    ASSERT_GT(step, 0);
    ASSERT_GT(party, 0);
    const std::string admin = session("admin");
    const auto record
        = [](const char* type, const Json& fields) { return ServerFixture::record(type, fields); };
    StatementLog log;
    const std::string byBond = std::to_string(bond);
    for (const char* store : { "DEFAULT", "REPORT_CONTRACT_STORE" }) {
        result(admin, "TdsnProjectBond", "setFiltr",
            { filter({ { "ID_VER", "opEqual", std::to_string(version) } }), store });
        result(admin, "TdsnProjectBondSubj", "setFiltr",
            { filter({ { "ID_BOND", "opEqual", byBond } }), store });
    }
    result(admin, "TdsnProjectBondTask", "setFiltr",
        { filter({ { "ID_BOND", "opEqual", byBond } }), "DEFAULT" });
    for (const char* module : { "TdsnProjectBond", "TdsnProjectBondTask", "TdsnProjectBondSubj" }) {
        result(admin, module, "getRecordCount", { "DEFAULT" });
        result(admin, module, "getResultLimit", { 1, 25, "DEFAULT" });
    }
    result(admin, "TdsnProjectBond", "getResult", { "REPORT_CONTRACT_STORE" });
    result(admin, "TdsnProjectBondSubj", "getResult", { "REPORT_CONTRACT_STORE" });

    const Json fields = { { "ID", 0 }, { "IDVer", version }, { "Name", "Předání staveniště" },
        { "Description", "" }, { "TextFulfilment", "do 14 dnů" }, { "TextDuration", "" },
        { "Notification", "A" }, { "IdState", 1 } };
    const Json added = result(
        admin, "TdsnProjectBond", "addRecord", { record("TProjectBondRecord", fields), "DEFAULT", true });
    Json changed = fields;
    changed["ID"] = added["fields"]["ID"];
    result(admin, "TdsnProjectBond", "updRecord", { record("TProjectBondRecord", changed), "DEFAULT", true });
    result(admin, "TdsnProjectBond", "delRecord",
        { record("TProjectBondRecord", { { "ID", added["fields"]["ID"] } }), "DEFAULT", true });
    const Json link = result(admin, "TdsnProjectBondTask", "attachTask",
        { record("TProjectBondTaskRecord",
              { { "Id", 0 }, { "IdBond", bond }, { "TaskType", "TSH" }, { "IdTask", step } }),
            "DEFAULT", true });
    result(admin, "TdsnProjectBondTask", "detachTask",
        { record("TProjectBondTaskRecord",
              { { "Id", link["fields"]["ID"] }, { "IdBond", bond }, { "TaskType", "TSH" }, { "IdTask", 0 } }),
            "DEFAULT", true });
    const Json subject = result(admin, "TdsnProjectBondSubj", "addRecord",
        { record("TProjectBondSubjRecord", { { "Id", 0 }, { "IdBond", bond }, { "IdProjectSubj", party } }),
            "DEFAULT", true });
    result(admin, "TdsnProjectBondSubj", "delRecord",
        { record("TProjectBondSubjRecord", { { "Id", subject["fields"]["ID"] }, { "IdBond", bond } }),
            "DEFAULT", true });
    const QStringList statements = log.statements();
    ASSERT_FALSE(statements.isEmpty());
    const QStringList scans = scansOf(*m_storage, statements);
    EXPECT_TRUE(scans.isEmpty()) << scans.join(u"\n"_s).toStdString();
}

// The financing and operating-cost grids of a few projects read those projects' rows: the sums,
// counts and latest entries are grouped over the listed projects only, not over the database.
TEST_F(MethodPlanTest, ReportGridsReadTheListedProjectsOnly)
{
    const QString project
        = value(u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = (SELECT MIN(ID_PROJ) FROM PP_BILL)"_s).toString();
    ASSERT_FALSE(project.isEmpty());
    const std::string admin = session("admin");
    for (const char* store : { "PROJECT_BUDG", "PROJECT_COST" })
        result(admin, "TdsnProject", "setFiltr",
            { filter({ { "PROJECT_ID", "opEqual", project.toStdString() } }), store });
    StatementLog log;
    EXPECT_GT(
        result(admin, "TdsnProject", "getProjectListBudg", { 2025, "PROJECT_BUDG", "" })["ID"].size(), 0u);
    EXPECT_GT(result(admin, "TdsnProject", "getProjectListCost", { 2025, "PROJECT_COST" })["ID"].size(), 0u);
    QStringList scans;
    m_storage->read([&](QSqlDatabase& db) {
        for (const QString& sql : log.statements()) {
            if (!sql.contains(u"WITH listed"_s))
                continue;
            QString plan;
            // The people are a code list of their own: grouped once by login identity.
            for (const QString& scan : wholeTableScans(db, sql, plan)) {
                if (!scan.startsWith(u"SCAN RO_PERSON "_s))
                    scans << scan + u"\n    plan: "_s + plan;
            }
        }
        return 0;
    });
    EXPECT_TRUE(scans.isEmpty()) << scans.join(u"\n"_s).toStdString();
}

// The project list's ids under the window's default filter, and searched by name, come from
// indexes alone, the project's and its versions': a project's rows hold its long texts, and
// reading them for every project made a cold count of 50,000 projects cost several times
// SQLite's own search of the same names.
TEST_F(MethodPlanTest, ProjectListIdsComeFromIndexesAlone)
{
    StatementLog log;
    const std::string admin = session("admin");
    const Json defaults = filter({ { "ACTIVE", "opEqual", "0" }, { "ID_CAT", "opEqual", "1" },
        { "ID_SUBJ_YES_AND", "opEqual", "A" }, { "STATE", "opEqual", "A" } });
    const Json searched = filter(
        { { "ACTIVE", "opEqual", "0" }, { "ID_CAT", "opEqual", "1" }, { "ID_SUBJ_YES_AND", "opEqual", "A" },
            { "STATE", "opEqual", "A" }, { "NAME", "opLike", "rekonstrukce" } });
    // A new filter's count, its first page's ids, then the list read whole as it is counted again.
    for (const Json& f : { defaults, searched }) {
        result(admin, "TdsnProject", "setFiltr", { f, "DEFAULT" });
        EXPECT_TRUE(result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" }).is_number());
        result(admin, "TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
        EXPECT_TRUE(result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" }).is_number());
    }
    int lists = 0;
    m_storage->read([&](QSqlDatabase& db) {
        for (const QString& sql : log.statements()) {
            if (!sql.startsWith(u"SELECT t.ID FROM PP_PROJ_LIST t WHERE 1"_s)
                && !sql.startsWith(u"SELECT COUNT(*) FROM PP_PROJ_LIST t WHERE 1"_s))
                continue;
            ++lists;
            QString plan;
            EXPECT_TRUE(wholeTableScans(db, sql, plan).isEmpty()) << plan.toStdString();
            for (const QString& step : plan.split(u" | "_s))
                EXPECT_TRUE(step.contains(u"COVERING INDEX"_s))
                    << step.toStdString() << "\n    in: " << sql.toStdString();
        }
        return 0;
    });
    EXPECT_EQ(lists, 6);
}

// A version's team and editors are found by the version, a few rows, never by the account: an
// account sits on thousands of teams of a grown database, and a lookup by it made each project
// write's right check read all of them, and the "in my team" filter read them for every project.
TEST_F(MethodPlanTest, TeamsAndEditorsAreFoundByTheirVersion)
{
    const std::string admin = session("admin");
    StatementLog log;
    result(admin, "TdsnProject", "setFiltr",
        { filter({ { "STATE", "opEqual", "A" }, { "IN_PROJECT_TEAM", "opEqual", "0" } }), "DEFAULT" });
    result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" });
    const Json project = record("u_RecProject.TProjectRecordInit", { { "Id", 5 } });
    result(admin, "TdsnProject", "delRecord", { project, "DEFAULT", false });
    result(admin, "TdsnProject", "undelRecord", { project, "DEFAULT", false });
    static const QRegularExpression byAccount(u"INDEX KX_PP_PROJ_(TEAM|EDITOR)_\\S+ \\(ID_AUTH=\\?\\)"_s);
    int lookups = 0;
    m_storage->read([&](QSqlDatabase& db) {
        for (const QString& sql : log.statements()) {
            if (!sql.contains(u"PP_PROJ_TEAM"_s) && !sql.contains(u"PP_PROJ_EDITOR"_s))
                continue;
            ++lookups;
            QString plan;
            wholeTableScans(db, sql, plan);
            EXPECT_FALSE(byAccount.match(plan).hasMatch())
                << plan.toStdString() << "\n    in: " << sql.toStdString();
        }
        return 0;
    });
    EXPECT_GE(lookups, 2); // the filter's count and the right check
}
