// De minimis items and the two reports' server reads, called directly over HTTP.
#include "ServerFixture.h"
#include "appserver/store/Clock.h"

#include <QSqlDatabase>
#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Drives the server's de minimis calls and the bill report over HTTP and holds the answers against
// amounts sent or read straight from the database. SetUp picks projects out of the demo data by
// rule, not by fixed id, and the item tests take a list before and after their writes. Filters
// live on the server between calls, so each list read depends on the setFiltr before it. The last
// test also moves the server's clock, which is shared state and has to be put back before anything
// can end the test.
class DeminiTest : public ServerFixture {
protected:
    // Amounts travel as text with a decimal comma, and the date as seven numbers split by
    // newlines, led by year, month and day: "2024\n3\n15\n0\n0\n0\n0" reads back as 2024-03-15.
    // Each of these goes in an array of one. An id of 0 goes with addRecord; updates and deletions
    // carry the stored id.
    static Json item(std::int64_t id, std::int64_t project, const std::string& date, const std::string& czk,
        const std::string& eur, const std::string& rate)
    {
        return record("u_RecProjectDemini.TProjectDeminiRecord",
            { { "Id", id }, { "IdProj", project }, { "GrantDate", Json::array({ date }) },
                { "GrantCZK", Json::array({ czk }) }, { "GrantEU", Json::array({ eur }) },
                { "GrantExch", Json::array({ rate }) }, { "State", "" } });
    }

    // An active de minimis project and one without public support of that kind, both open to
    // changes and created by someone else than novak, who edits neither.
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_admin = session("admin");
        m_storage->read([&](QSqlDatabase& db) {
            // The %1 takes the condition on ID_PUB, so both projects meet the same terms
            // otherwise. The editor check has no condition on the editor row's state, so a project
            // novak was once removed from is passed over too.
            const QString open
                = u"SELECT p.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
                  "p.ACTIVE_VERSION JOIN KM_AUTH a ON a.LOGIN_NAME = 'novak' WHERE p.STATE = 'A' AND "
                  "v.STATE = 'A' AND p.ID_CAT = 1 AND p.CREATE_ID_AUTH <> a.ID AND v.CREATE_ID_AUTH <> "
                  "a.ID AND NOT EXISTS (SELECT 1 FROM PP_PROJ_EDITOR e WHERE e.ID_VER = v.ID AND "
                  "e.ID_AUTH = a.ID) AND %1 ORDER BY p.ID LIMIT 1"_s;
            m_project = appserver::scalar(db, open.arg(u"p.ID_PUB = 3"_s)).toLongLong();
            m_other = appserver::scalar(db, open.arg(u"p.ID_PUB <> 3"_s)).toLongLong();
            return 0;
        });
        // A query that finds no row gives 0 here, and a fatal failure in SetUp keeps the test body
        // from running against project 0.
        ASSERT_GT(m_project, 0);
        ASSERT_GT(m_other, 0);
    }

    std::vector<std::string> czkOf(std::int64_t project)
    {
        // Replaces whatever filter the administrator's session held for this module under
        // "DEFAULT". Only rows in state A are asked for, so a deleted item drops out of the list.
        result(m_admin, "TdsnProjectDemini", "setFiltr",
            { filter({ { "ID_PROJ", "opEqual", std::to_string(project) }, { "STATE", "opEqual", "A" } }),
                "DEFAULT" });
        return column(result(m_admin, "TdsnProjectDemini", "getResult", { "DEFAULT" }), "DEM_GRANT_CZK");
    }

    std::string m_admin;
    std::int64_t m_project = 0;
    std::int64_t m_other = 0;
};

TEST_F(DeminiTest, ItemRoundTripsFieldByFieldAndChanges)
{
    const std::vector<std::string> before = czkOf(m_project);
    // The three amounts disagree on purpose: 150000.5 / 25.01 is about 5997.62, not 6000.02, so a
    // server that recalculated the EUR amount would be caught.
    const Json added = result(m_admin, "TdsnProjectDemini", "addRecord",
        { item(0, m_project, "2024\n3\n15\n0\n0\n0\n0", "150000,5", "6000,02", "25,01"), "DEFAULT", false });
    const auto id = added["fields"]["ID"].get<std::int64_t>();
    ASSERT_GT(id, 0);
    const Json row = result(m_admin, "TdsnProjectDemini", "getRecord", { id });
    EXPECT_EQ(column(row, "ID_PROJ"), std::vector<std::string>({ std::to_string(m_project) }));
    EXPECT_EQ(column(row, "DEM_GRANT_DATE")[0].substr(0, 10), "2024-03-15");
    EXPECT_EQ(std::stod(column(row, "DEM_GRANT_CZK")[0]), 150000.5);
    // The EUR amount is kept as typed, not worked out from the others.
    EXPECT_EQ(std::stod(column(row, "DEM_GRANT_EU")[0]), 6000.02);
    EXPECT_EQ(std::stod(column(row, "DEM_GRANT_EXCH")[0]), 25.01);
    EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ "A" }));
    EXPECT_EQ(czkOf(m_project).size(), before.size() + 1);

    result(m_admin, "TdsnProjectDemini", "updRecord",
        { item(id, m_project, "2024\n3\n16\n0\n0\n0\n0", "1", "2", "3"), "DEFAULT", false });
    EXPECT_EQ(
        std::stod(column(result(m_admin, "TdsnProjectDemini", "getRecord", { id }), "DEM_GRANT_CZK")[0]),
        1.0);
    // Deletion needs only the id to be right: the empty date and zero amounts, refused when
    // adding, pass here. The row stays readable by getRecord with state N.
    result(m_admin, "TdsnProjectDemini", "delRecord",
        { item(id, m_project, "", "0", "0", "0"), "DEFAULT", false });
    EXPECT_EQ(column(result(m_admin, "TdsnProjectDemini", "getRecord", { id }), "STATE"),
        std::vector<std::string>({ "N" }));
    EXPECT_EQ(czkOf(m_project).size(), before.size());
}

TEST_F(DeminiTest, RefusedWritesLeaveNothing)
{
    const std::vector<std::string> before = czkOf(m_project);
    const std::string date = "2024\n3\n15\n0\n0\n0\n0";
    // A code of 1 here only asks for some nonzero error code; other values must match exactly.
    struct Case {
        const char* what;
        Json record;
        std::string who;
        int code;
    };
    const std::string novak = session("novak");
    // Each record spoils one thing and is otherwise acceptable, so a refusal points at that rule.
    // 10000000000000 has 14 digits, one over the limit.
    const std::vector<Case> cases = {
        { "not a de minimis project", item(0, m_other, date, "1", "1", "1"), m_admin, 1 },
        { "no edit right", item(0, m_project, date, "1", "1", "1"), novak, 3 },
        { "zero amount", item(0, m_project, date, "0", "1", "1"), m_admin, 1 },
        { "negative rate", item(0, m_project, date, "1", "1", "-25"), m_admin, 1 },
        { "no date", item(0, m_project, "", "1", "1", "1"), m_admin, 1 },
        { "beyond 13 digits", item(0, m_project, date, "10000000000000", "1", "1"), m_admin, 1 },
        { "no project", item(0, 999999, date, "1", "1", "1"), m_admin, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = call(c.who, "TdsnProjectDemini", "addRecord", { c.record, "DEFAULT", false });
        EXPECT_EQ(r.status, 500);
        EXPECT_NE(r.errorCode(), 0);
        if (c.code != 1)
            EXPECT_EQ(r.errorCode(), c.code);
    }
    // Compares the amounts themselves, not just their number, so a changed item would show as well
    // as an added one.
    EXPECT_EQ(czkOf(m_project), before);
    EXPECT_EQ(czkOf(999999).size(), 0u);
}

TEST_F(DeminiTest, ProjectListItemsFollowTheListsFilter)
{
    result(m_admin, "TdsnProject", "setFiltr",
        { filter({ { "ID", "opEqual", std::to_string(m_project) } }), "DEFAULT" });
    // Sets a "DEFAULT" filter on the items' module between the list's own setFiltr and its read,
    // so the check below also shows that the two modules' filters stay apart.
    const std::vector<std::string> own = czkOf(m_project);
    const Json items = result(m_admin, "TdsnProject", "getProjectListDemini", { "DEFAULT" });
    EXPECT_EQ(column(items, "DEM_GRANT_CZK").size(), own.size());
    for (const std::string& n : column(items, "PROJECT_ID"))
        EXPECT_EQ(n, column(items, "PROJECT_ID").front());
    EXPECT_FALSE(items["table"].empty());
    // The demo has items for most de minimis projects.
    result(m_admin, "TdsnProject", "setFiltr", { filter({}), "DEFAULT" });
    EXPECT_GT(
        column(result(m_admin, "TdsnProject", "getProjectListDemini", { "DEFAULT" }), "ID").size(), 10u);
}

TEST_F(DeminiTest, BudgetOfTheSummarySumsTheYearGroups)
{
    std::int64_t version = 0;
    m_storage->read([&](QSqlDatabase& db) {
        version = appserver::scalar(db,
            u"SELECT b.ID_VER FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID AND s.STATE = 'A' WHERE "
            "b.BUDG_YEAR > 0 ORDER BY b.ID_VER LIMIT 1"_s)
                      .toLongLong();
        return 0;
    });
    ASSERT_GT(version, 0);
    const Json rows = result(m_admin, "TdsnProjectBillReport", "getResult", { version });
    ASSERT_FALSE(column(rows, "AKT_ROK").empty());
    // Hides the fixture's value(), which runs a query; this one reads a cell of the report as a
    // number.
    const auto value = [&](const char* name, size_t i) { return std::stod(column(rows, name)[i]); };
    for (size_t i = 0; i < column(rows, "AKT_ROK").size(); ++i) {
        double groups = 0;
        for (const char* g : { "SUMA_POZADAVEK_ROKY_PRED", "SUMA_POZADAVEK_ROK0", "SUMA_POZADAVEK_ROK1",
                 "SUMA_POZADAVEK_ROK2", "SUMA_POZADAVEK_ROK3", "SUMA_POZADAVEK_ROKY_PO" })
            groups += value(g, i);
        EXPECT_NEAR(groups, value("SUMA_POZADAVEK_VSE", i), 0.005);
        EXPECT_FALSE(column(rows, "NAZEV_FIN_ZDROJE")[i].empty());
    }
}

// The year groups follow the current year by the server's clock, whatever year the budget was
// drawn up for: before it, the year and the three after it, after those.
TEST_F(DeminiTest, BudgetOfTheSummaryGroupsTheYearsByTheServersClock)
{
    // A version whose budget has amounts in more than one year.
    const qint64 version = value(
        u"SELECT b.ID_VER FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID AND s.STATE = 'A' JOIN "
        "PP_BILL_POL i ON i.ID_SRC = s.ID WHERE b.STATE = 'A' GROUP BY b.ID_VER HAVING COUNT(DISTINCT "
        "i.POL_YEAR) > 2 ORDER BY b.ID_VER LIMIT 1"_s);
    ASSERT_GT(version, 0);
    // The items of the version's newest active budget, read behind the server.
    std::map<int, double> byYear;
    const QString items = QString::fromStdString(
        rowsOf(u"SELECT i.POL_YEAR, i.COST_REQ FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID AND "
               "s.STATE = 'A' JOIN PP_BILL_POL i ON i.ID_SRC = s.ID WHERE b.ID_VER = ? AND b.STATE = 'A' AND "
               "b.VERSION = (SELECT MAX(VERSION) FROM PP_BILL WHERE ID_VER = b.ID_VER AND STATE = 'A')"_s,
            { version }));
    for (const QString& line : items.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList item = line.split(u'|');
        // Several source lines can hold items of the same year, so amounts add up.
        byYear[item.at(0).toInt()] += item.at(1).toDouble();
    }
    // Checked again because the query for the version counted years over all its active budgets,
    // while these items come from the newest one alone.
    ASSERT_GT(byYear.size(), 2u);
    const int first = byYear.begin()->first;
    const int last = byYear.rbegin()->first;
    const int budgetYear = int(value(u"SELECT MAX(BUDG_YEAR) FROM PP_BILL WHERE ID_VER = ?"_s, { version }));
    // The order matters: a group's position is the index worked out for expected below.
    const std::vector<const char*> groups = { "SUMA_POZADAVEK_ROKY_PRED", "SUMA_POZADAVEK_ROK0",
        "SUMA_POZADAVEK_ROK1", "SUMA_POZADAVEK_ROK2", "SUMA_POZADAVEK_ROK3", "SUMA_POZADAVEK_ROKY_PO" };
    // The last two years push the budget's own year to either end: seen from four years earlier it
    // falls in the group after, seen from a year later in the group before.
    for (const int year : { first, first + 1, last, budgetYear - 4, budgetYear + 1 }) {
        SCOPED_TRACE(year);
        appserver::setServerClock(appserver::parseClock(u"%1-06-01"_s.arg(year)));
        const Json rows = result(m_admin, "TdsnProjectBillReport", "getResult", { version });
        // Put back before the assertions, since a failed ASSERT leaves the test at once and would
        // leave later tests on the moved clock.
        appserver::setServerClock(std::nullopt);
        ASSERT_FALSE(column(rows, "AKT_ROK").empty());
        for (const std::string& y : column(rows, "AKT_ROK"))
            EXPECT_EQ(y, std::to_string(year));
        EXPECT_EQ(column(rows, "ID_VER").size(), column(rows, "AKT_ROK").size());
        for (const std::string& v : column(rows, "ID_VER"))
            EXPECT_EQ(v, std::to_string(version));
        // Each group sums the items of its years, over every source line.
        std::vector<double> expected(groups.size(), 0);
        // With the clock in 2025, an item of 2023 gives -1 and is clamped to 0, 2024 gives 0, 2025
        // gives 1, 2028 gives 4, and 2031 gives 7, clamped to 5.
        for (const auto& [itemYear, amount] : byYear)
            expected[size_t(std::clamp(itemYear - year + 1, 0, 5))] += amount;
        for (size_t g = 0; g < groups.size(); ++g) {
            // The report's rows are added up because byYear no longer tells the source lines
            // apart.
            double printed = 0;
            for (const std::string& v : column(rows, groups[g]))
                printed += QString::fromStdString(v).toDouble(); // whatever the locale
            EXPECT_NEAR(printed, expected[g], 0.005) << groups[g];
        }
    }
}

} // namespace
