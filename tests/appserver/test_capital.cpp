/*
 * Drives the capital budget modules through the test server's calls and checks what they answer,
 * refuse and store while the server's clock stands at a chosen day. Builder functions make the
 * proposal records that are sent, and the fixture's lookups turn demo names into ids, so the tests
 * depend on names rather than on fixed numbers. A filter set by one call shapes the lists read by
 * later calls of the same session, so the order of calls matters. The clock is set outside the
 * server object and has to be cleared after each test. The last test needs no server: it checks
 * only how the configured clock is parsed.
 */
#include "ServerFixture.h"
#include "appserver/store/Clock.h"

#include <set>

using namespace Qt::StringLiterals;

namespace {

// Wraps the day as a one-element array holding its midnight: "2027-03-01" becomes ["2027-03-01
// 00:00:00.000"].
Json date(const std::string& day)
{
    return Json::array({ day + " 00:00:00.000" });
}

// The id in the fields, not the outer one, says which proposal is meant; 0 goes with a new one.
// The budget year is 2028 whatever the id, so a record sent for the 2027 proposal carries 2028
// too.
Json proposal(std::int64_t id, const std::string& name, const std::string& deadline)
{
    return Json { { "type", "u_recCapital.TCapitalRecord" }, { "id", 1 },
        { "fields",
            { { "ID", id }, { "Name", name }, { "BudgetYear", 2028 }, { "Description", "" },
                { "DeadLineDate", date(deadline) }, { "Notification", "N" },
                { "NotificationDate", date("1899-12-30") }, { "IDNotification", 0 } } } };
}

// The field names are spelled differently from those of the city's record above ("Id" and
// "IdNotification" against "ID" and "IDNotification"), so the two builders cannot share their
// field list.
Json departmentProposal(std::int64_t id, std::int64_t department, const std::string& deadline)
{
    return Json { { "type", "u_recCapitalOO.TCapitalOORecord" }, { "id", 1 },
        { "fields",
            { { "Id", id }, { "IdSubjOO", department }, { "Name", "Požadavky odboru" },
                { "BudgetYear", 2028 }, { "Description", "" }, { "DeadLineDate", date(deadline) },
                { "Notification", "N" }, { "NotificationDate", date("1899-12-30") },
                { "IdNotification", 0 } } } };
}

// The capital budget modules, with the server's clock set to 1 March 2027.
class CapitalTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        appserver::setServerClock(appserver::parseClock(u"2027-03-01"_s));
    }
    void TearDown() override
    {
        // Without this the fixed day would stay in force for later tests in the same process,
        // including one that a test has moved the clock to itself.
        appserver::setServerClock(std::nullopt);
        ServerFixture::TearDown();
    }

    // Looks a proposal up by its exact name and expects one match. No match records a failure and
    // returns -1; several record a failure and return the first. The checks are non-fatal because
    // a googletest ASSERT cannot be used in a function that returns a value.
    std::int64_t idOf(const std::string& sid, const std::string& module, const std::string& name)
    {
        result(sid, module, "setFiltr", { filter({ { "NAME", "opEqual", name } }), "DEFAULT" });
        const Json rows = result(sid, module, "getResult", { "DEFAULT" });
        // The filter outlives the call that set it, so it is emptied here; otherwise later work on
        // the DEFAULT list in this session would see only this one name.
        result(sid, module, "setFiltr", { filter({}), "DEFAULT" });
        EXPECT_EQ(rows["ID"].size(), 1u) << name;
        return rows["ID"].empty() ? -1 : rows["ID"][0].get<std::int64_t>();
    }

    // The answer is stored by column, so the position of the name in one array is also the
    // position of its id in the other. The first match wins.
    std::int64_t department(const std::string& sid, const std::string& name)
    {
        const Json all = result(sid, "TdsnOrganizationOO", "getResult", { "DICTIONARY" });
        const auto names = column(all, "BUSSINESS_NAME");
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return all["ID"][i].get<std::int64_t>();
        ADD_FAILURE() << name;
        return -1;
    }

    // The attached budgets of a proposal, as the proposal window lists them.
    Json attached(const std::string& sid, const std::string& module, const std::string& link,
        const std::string& store, std::int64_t proposal)
    {
        // Unlike in idOf, the filter stays set afterwards. The positions that the unlock and
        // removal calls answer are compared with rows of this filtered list, so callers pass the
        // same store to both.
        result(sid, module, "setFiltr", { filter({ { link, "opEqual", std::to_string(proposal) } }), store });
        return result(sid, module, "getResult", { store });
    }
};

} // namespace

TEST_F(CapitalTest, TheChoosersDonorFilterListsDonorsWithActiveSourcesOfTheKind)
{
    const std::string sid = session("admin");
    struct Case {
        const char* field;
        std::set<std::string> donors;
    };
    // The demo's donors with active internal sources: the city (its budget and a bank loan), the
    // environment fund (its loan) and the housing fund; every other donor gives external ones only.
    const std::set<std::string> internal = { "Statutární město Kormidov",
        "Státní fond životního prostředí ČR", "Fond rozvoje bydlení města Kormidova" };
    // Read before the loop sets a filter, since the external set is derived from the full list.
    // The environment fund is not taken out of it: it belongs to both sets.
    const Json all = result(sid, "TdsnFinancialDonator", "getResult", { "DEFAULT" });
    std::set<std::string> external;
    for (const std::string& name : column(all, "NAME"))
        if (name != "Statutární město Kormidov" && name != "Fond rozvoje bydlení města Kormidova")
            external.insert(name);
    for (const Case& c : { Case { "COUNT_INT", internal }, Case { "COUNT_EXT", external } }) {
        SCOPED_TRACE(c.field);
        // The second case relies on its filter replacing the first. Were both in force, only the
        // environment fund would be left.
        result(sid, "TdsnFinancialDonator", "setFiltr",
            { filter({ { c.field, "opGrather", "0" } }), "DEFAULT" });
        const Json rows = result(sid, "TdsnFinancialDonator", "getResult", { "DEFAULT" });
        const auto names = column(rows, "NAME");
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.donors);
        // The set comparison above hides duplicates, which the count exposes: a donor counted
        // twice among the three internal ones would give 4.
        EXPECT_EQ(result(sid, "TdsnFinancialDonator", "getRecordCount", { "DEFAULT" }), c.donors.size());
    }
}

TEST_F(CapitalTest, ASourceSavedWithItsRecordKeepsItsDonorAndKind)
{
    const std::string sid = session("admin");
    const Json source = record("u_RecFinancialSource.TFinancialSourceRecord",
        { { "ID", 0 }, { "IDDonator", 2 }, { "IDGroup", 2 }, { "Name", "Interreg Evropa" },
            { "Description", "Meziregionální spolupráce" }, { "ExternalSource", "A" } });
    const Json added = result(sid, "TdsnFinancialSource", "addRecord", { source, "DEFAULT", false });
    const std::int64_t id = added["fields"]["ID"].get<std::int64_t>();
    // Read back by the id the server assigned, so the check covers the stored row and not just the
    // echoed record. The wire's IDDonator comes back as the column ID_DON, and column() gives its
    // values as text.
    const Json row = result(sid, "TdsnFinancialSource", "getRecord", { id });
    EXPECT_EQ(column(row, "ID_DON"), std::vector<std::string>({ "2" }));
    EXPECT_EQ(column(row, "EXTERNAL_SRC"), std::vector<std::string>({ "A" }));
    EXPECT_EQ(column(row, "ID_GROUP"), std::vector<std::string>({ "2" }));

    // A source of no donor is refused, not stored as an orphan.
    Json orphan = source;
    orphan["fields"]["IDDonator"] = 999;
    EXPECT_EQ(call(sid, "TdsnFinancialSource", "addRecord", { orphan, "DEFAULT", false }).errorCode(), 2);
}

// The closing day itself still counts as open: on 1 March 2027 a deadline of 28 February is
// refused and one of 1 March is accepted. For an existing proposal the stored deadline decides,
// not the one sent.
TEST_F(CapitalTest, ProposalsCloseByTheServersClock)
{
    const std::string sid = session("admin");
    struct Case {
        const char* what;
        Json record;
        bool accepted;
    };
    const std::int64_t closed
        = idOf(sid, "TdsnCapital", "Návrh kapitálového rozpočtu na rok 2027"); // 31.10.2026
    const std::int64_t open
        = idOf(sid, "TdsnCapital", "Návrh kapitálového rozpočtu na rok 2028"); // 31.10.2027
    // The third case sends a deadline in the future, yet is refused because the stored one, 31
    // October 2026, has passed. The last case moves the open proposal's deadline to 30 November
    // 2027, which the check after the loop builds on.
    const Case cases[] = {
        { "new, closing yesterday", proposal(0, "Opatření", "2027-02-28"), false },
        { "new, closing today", proposal(0, "Opatření", "2027-03-01"), true },
        { "closed one changed", proposal(closed, "Návrh 2027", "2027-12-31"), false },
        { "open one changed", proposal(open, "Návrh na rok 2028", "2027-11-30"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string method = c.record["fields"]["ID"] == 0 ? "addRecord" : "updRecord";
        const Reply reply = call(sid, "TdsnCapital", method, { c.record, "DEFAULT", false });
        EXPECT_EQ(reply.status == 200, c.accepted) << reply.error();
        if (!c.accepted)
            EXPECT_EQ(reply.errorCode(), 2);
    }
    // A day after its new closing date the open one is closed too.
    appserver::setServerClock(appserver::parseClock(u"2027-12-01"_s));
    // The deadline sent, 31 January 2028, is still ahead of the new clock; the stored 30 November
    // 2027 is what refuses the change.
    EXPECT_EQ(
        call(sid, "TdsnCapital", "updRecord", { proposal(open, "Pozdě", "2028-01-31"), "DEFAULT", false })
            .errorCode(),
        2);
    // The name from the accepted change is still there, so the refused one wrote nothing.
    const Json row = result(sid, "TdsnCapital", "getRecord", { open });
    EXPECT_EQ(column(row, "NAME"), std::vector<std::string>({ "Návrh na rok 2028" }));
}

TEST_F(CapitalTest, ADepartmentsProposalsAreWrittenOnlyByWhoMayActForIt)
{
    const std::string admin = session("admin");
    const std::string novak = session("novak"); // works in Odbor investic
    const std::int64_t own = department(admin, "Odbor investic");
    const std::int64_t foreign = department(admin, "Odbor dopravy");
    // Both ids are looked up before the cases run, because the accepted change renames the
    // proposal to the builder's fixed name and a later search by the old name would miss it.
    const std::int64_t foreignProposal = idOf(admin, "TdsnCapitalOO", "Požadavky - Odbor dopravy - rok 2028");
    const std::int64_t ownProposal = idOf(admin, "TdsnCapitalOO", "Požadavky - Odbor investic - rok 2028");
    struct Case {
        const char* what;
        const char* method;
        Json record;
        int error; // 0: accepted
    };
    // Acting on another department's proposal gives 3, while moving one's own proposal to another
    // department gives 2. The move is tried before the accepted change, so it meets the proposal
    // as the demo data has it.
    const Case cases[] = {
        { "new in the own department", "addRecord", departmentProposal(0, own, "2027-06-30"), 0 },
        { "new in another", "addRecord", departmentProposal(0, foreign, "2027-06-30"), 3 },
        { "another's changed", "updRecord", departmentProposal(foreignProposal, foreign, "2027-06-30"), 3 },
        { "another's archived", "delRecord", departmentProposal(foreignProposal, foreign, "2027-06-30"), 3 },
        { "own moved to another", "updRecord", departmentProposal(ownProposal, foreign, "2027-06-30"), 2 },
        { "own changed", "updRecord", departmentProposal(ownProposal, own, "2027-06-30"), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = call(novak, "TdsnCapitalOO", c.method, { c.record, "DEFAULT", false });
        EXPECT_EQ(reply.errorCode(), c.error) << reply.error();
    }
    // The administrator acts for every department.
    EXPECT_EQ(call(admin, "TdsnCapitalOO", "addRecord",
                  { departmentProposal(0, foreign, "2027-06-30"), "DEFAULT", false })
                  .status,
        200);

    // Budgets of another department's proposal are not unlocked nor taken out either.
    const Json budgets = attached(admin, "TdsnCapitalOOProject", "ID_OO_CALC", "CAPITAL_OO", foreignProposal);
    // Stops the test on an empty list, since the calls below index its first element.
    ASSERT_FALSE(budgets["ID"].empty());
    for (const char* method : { "unlockProject", "removeProject" })
        EXPECT_EQ(
            call(novak, "TdsnCapitalOOProject", method, { budgets["ID"][0], "CAPITAL_OO", true }).errorCode(),
            3)
            << method;
}

TEST_F(CapitalTest, UnlockAndTakeOutFollowTheLocksAndTheDeadline)
{
    const std::string sid = session("admin");
    const std::int64_t open = idOf(sid, "TdsnCapital", "Návrh kapitálového rozpočtu na rok 2028");
    const std::int64_t closed = idOf(sid, "TdsnCapital", "Návrh kapitálového rozpočtu na rok 2027");
    Json rows = attached(sid, "TdsnCapitalProject", "ID_CALC", "CAPITAL", open);
    const auto locks = column(rows, "BUDG_LOCK");
    // When no lock matches, std::find gives end() and the index equals the list's size; the
    // assertions below then stop the test before such an index is used.
    const auto lockedAt = std::find(locks.begin(), locks.end(), "A") - locks.begin();
    const auto freeAt = std::find(locks.begin(), locks.end(), "N") - locks.begin();
    ASSERT_LT(size_t(lockedAt), locks.size());
    ASSERT_LT(size_t(freeAt), locks.size());
    const Json locked = rows["ID"][lockedAt];
    const Json unlocked = rows["ID"][freeAt];

    // Unlocking a budget that is not locked is refused.
    EXPECT_EQ(call(sid, "TdsnCapitalProject", "unlockProject", { unlocked, "CAPITAL", true }).errorCode(), 2);
    const Json answer = result(sid, "TdsnCapitalProject", "unlockProject", { locked, "CAPITAL", true });
    // Positions count from 1, so a budget at index 0 answers 1. Unlocking leaves the budget in its
    // place in the list.
    EXPECT_EQ(answer["fields"]["Position"], lockedAt + 1);
    rows = attached(sid, "TdsnCapitalProject", "ID_CALC", "CAPITAL", open);
    EXPECT_EQ(column(rows, "BUDG_LOCK")[size_t(lockedAt)], "N");

    // The same budget is taken out after its unlocking, and rows now holds the list as read
    // between the two steps, so the size must fall by exactly one.
    const Json taken = result(sid, "TdsnCapitalProject", "removeProject", { locked, "CAPITAL", true });
    EXPECT_EQ(taken["fields"]["Position"], 0) << "the budget left the proposal's list";
    EXPECT_EQ(
        attached(sid, "TdsnCapitalProject", "ID_CALC", "CAPITAL", open)["ID"].size(), rows["ID"].size() - 1);

    // Here the passed deadline refuses both methods, whichever lock state the first budget has.
    const Json closedRows = attached(sid, "TdsnCapitalProject", "ID_CALC", "CAPITAL", closed);
    ASSERT_FALSE(closedRows["ID"].empty());
    for (const char* method : { "unlockProject", "removeProject" })
        EXPECT_EQ(
            call(sid, "TdsnCapitalProject", method, { closedRows["ID"][0], "CAPITAL", true }).errorCode(), 2)
            << method;

    // In a department's proposal a budget locked in the city's proposal stays as it is.
    const std::int64_t departmental = idOf(sid, "TdsnCapitalOO", "Požadavky - Odbor investic - rok 2028");
    const Json ooRows = attached(sid, "TdsnCapitalOOProject", "ID_OO_CALC", "CAPITAL_OO", departmental);
    const auto cityLocks = column(ooRows, "BUDG_LOCK");
    const auto cityLocked = std::find(cityLocks.begin(), cityLocks.end(), "A") - cityLocks.begin();
    ASSERT_LT(size_t(cityLocked), cityLocks.size());
    for (const char* method : { "unlockProject", "removeProject" })
        EXPECT_EQ(call(sid, "TdsnCapitalOOProject", method, { ooRows["ID"][cityLocked], "CAPITAL_OO", true })
                      .errorCode(),
            2)
            << method;
}

// A valid clock is kept as the text written, time included. A word, a day missing from the
// calendar (30 February) and a date in another notation each make the parsing of the configuration
// throw.
TEST(ServerClock, TheConfigurationFixesItOrRefusesWhatIsNoDate)
{
    using appserver::ServerConfig;
    EXPECT_EQ(
        ServerConfig::parse(u"[server]\nclock = 2027-03-01 10:30\n"_s, u"t"_s).clock, u"2027-03-01 10:30"_s);
    EXPECT_EQ(appserver::parseClock(u"2027-03-01 10:30"_s)->date(), QDate(2027, 3, 1));
    for (const QString& bad : { u"zítra"_s, u"2027-02-30"_s, u"1. 3. 2027"_s }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(
            ServerConfig::parse(u"[server]\nclock = %1\n"_s.arg(bad), u"t"_s), appserver::ConfigError);
    }
}
