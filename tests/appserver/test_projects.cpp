/*
 * Checks the TdsnProject calls through a logged-in session against the demo projects: filtered
 * counts and pages, one project's records, archiving and the list window's filters. A test first
 * sends setFiltr, which keeps a filter under a store name such as DEFAULT, and later calls pass
 * that name instead of the filter, so their order matters. Lists come back by column: each name
 * holds an array, and the same index in two arrays is the same row. Expected numbers come from
 * demoProjects(), from an earlier reply or from the demo rows themselves.
 */
#include "ServerFixture.h"
#include "appserver/demo/DemoRows.h"

using namespace Qt::StringLiterals;
using ProjectTest = ServerFixture;

TEST_F(ProjectTest, DemoHasMoreThanAPageOfProjectsInEveryState)
{
    const std::string sid = session("novak");
    // Each pass replaces the DEFAULT filter, so after the loop the store still holds category 1
    // with state 40. The last check of this test counts exactly that, so "40" has to stay at the
    // end.
    for (const char* state : { "10", "20", "30", "40" }) {
        SCOPED_TRACE(state);
        result(sid, "TdsnProject", "setFiltr",
            { filter({ { "ID_CAT", "opEqual", "1" }, { "ID_STATE", "opEqual", state } }), "DEFAULT" });
        // A page elsewhere in these tests is 25 rows, so at least 26 projects are needed for a
        // second page to exist.
        EXPECT_GT(result(sid, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>(), 25);
    }
    result(sid, "TdsnProject", "setFiltr", { filter({ { "ID_CAT", "opEqual", "2" } }), "CAT_CONTRACT" });
    const auto demo = appserver::demoProjects();
    EXPECT_EQ(result(sid, "TdsnProject", "getRecordCount", { "CAT_CONTRACT" }),
        std::count_if(demo.begin(), demo.end(), [](const auto& p) { return p.category == 2; }));
    // The two stores keep their own filters.
    EXPECT_EQ(result(sid, "TdsnProject", "getRecordCount", { "DEFAULT" }),
        std::count_if(
            demo.begin(), demo.end(), [](const auto& p) { return p.category == 1 && p.state == 40; }));
}

TEST_F(ProjectTest, ProjectWithItsVersions)
{
    const std::string sid = session("novak");
    result(sid, "TdsnProject", "setFiltr",
        { filter({ { "ID_CAT", "opEqual", "1" }, { "ID_STATE", "opEqual", "30" } }), "DEFAULT" });
    const Json page = result(sid, "TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
    // Stops the test here if the page is short, because the lines below index row 0 of its
    // columns.
    ASSERT_EQ(page["ID"].size(), 25u);
    const auto id = page["ID"][0].get<std::int64_t>();
    const auto version = page["ID_VER"][0].get<std::int64_t>();
    // The count shown in the list and the rows of getResultVer must agree: two versions for this
    // project.
    EXPECT_EQ(page["VERSION_COUNT"][0], 2);
    EXPECT_EQ(result(sid, "TdsnProject", "getResultVer", { id })["ID_VER"].size(), 2u);
    const Json init = result(sid, "TdsnProject", "getRecordInit", { id, version });
    EXPECT_EQ(init["NAME"], Json::array({ page["NAME"][0] }));
    // The filter picked state 30, and this is the name the server gives for it.
    EXPECT_EQ(column(init, "STATE_NAME"), std::vector<std::string>({ "Realizace" }));
    // The head of the summary and of the project's tabs names the state as they read it.
    EXPECT_EQ(column(init, "NAME_STATE"), std::vector<std::string>({ "Realizace" }));
    EXPECT_EQ(result(sid, "TdsnProject", "getRecordMain", { id })["PROJECT_ID"],
        Json::array({ page["PROJECT_ID"][0] }));
    EXPECT_EQ(result(sid, "TdsnProject", "getRecordVer", { version })["ID_PROJ"], Json::array({ id }));
}

TEST_F(ProjectTest, ArchiveAndRenewAProject)
{
    const Json project = record("u_RecProject.TProjectRecordInit", { { "Id", 5 } });
    const std::string admin = session("admin");
    result(admin, "TdsnProject", "setFiltr", { filter({ { "STATE", "opEqual", "A" } }), "DEFAULT" });
    const auto before = result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>();
    // Archiving takes the project out of the STATE = A list, so its Position is 0 and the count
    // drops by one. Renewing it gives a position above 0 and the first count again.
    EXPECT_EQ(
        result(admin, "TdsnProject", "delRecord", { project, "DEFAULT", true })["fields"]["Position"], 0);
    EXPECT_EQ(result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>(), before - 1);
    EXPECT_GT(result(admin, "TdsnProject", "undelRecord", { project, "DEFAULT", true })["fields"]["Position"]
                  .get<int>(),
        0);
    EXPECT_EQ(result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>(), before);
}

TEST_F(ProjectTest, TheListWindowsFiltersAreUnderstood)
{
    const std::string sid = session("novak");
    // An organization that is an active party of some contract's active version.
    const std::string party
        = std::to_string(value(u"SELECT s.ID_SUBJ FROM PP_PROJ_SUBJ s "
                               "JOIN PP_PROJ_VER v ON v.ID = s.ID_VER "
                               "JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = v.VERSION "
                               "WHERE s.STATE = 'A' ORDER BY s.ID LIMIT 1"_s));
    ASSERT_NE(party, "0");
    // The label goes to the trace, and "some" tells whether the filter must find rows or none. The
    // owner, team and author cases send 0 instead of an account id. A date travels as seven lines:
    // year, month, day and four zeros.
    struct Case {
        const char* what;
        Json filter;
        bool some;
    } cases[] = {
        { "project defaults",
            filter({ { "ACTIVE", "opEqual", "0" }, { "ID_CAT", "opEqual", "1" },
                { "ID_SUBJ_YES_AND", "opEqual", "A" }, { "STATE", "opEqual", "A" } }),
            true },
        { "contract defaults",
            filter({ { "ACTIVE", "opEqual", "0" }, { "ID_CAT", "opEqual", "2" }, { "STATE", "opEqual", "A" },
                { "ID_SUBJ_YES_AND", "opEqual", "A" } }),
            true },
        { "my projects as owner", filter({ { "ID_OWNER", "opEqual", "0" } }), true },
        { "in my team", filter({ { "IN_PROJECT_TEAM", "opEqual", "0" } }), true },
        { "created by me", filter({ { "CREATE_ID_AUTH", "opEqual", "0" } }), true },
        { "owner's department, any role",
            filter({ { "ID_SUBJ_YES_AND", "opEqual", "N" }, { "ID_SUBJ_OWNER_YES", "opEqual", "4,5" },
                { "ID_SUBJ_MANAGER_YES", "opEqual", "4,5" } }),
            true },
        { "cost class", filter({ { "COSTS_MIN", "opEqual", "0" }, { "COSTS_MAX", "opEqual", "2000000" } }),
            true },
        { "date bounds",
            filter({ { "START_DATE_FROM", "opGratherOrEqual", "2020\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n" },
                { "START_DATE_TO", "opGratherOrEqual", "2030\r\n12\r\n31\r\n0\r\n0\r\n0\r\n0\r\n" } }),
            true },
        { "a contracting party", filter({ { "ID_PP_PROJ_VER_SUBJ", "opEqual", party } }), true },
        { "an organization that is nobody's party",
            filter({ { "ID_PP_PROJ_VER_SUBJ", "opEqual", "987654321" } }), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Uses call rather than result to have the status at hand, so a refused filter fails with
        // the server's raw reply under the case's label.
        const Reply r = call(sid, "TdsnProject", "setFiltr", Json::array({ c.filter, "DEFAULT" }));
        ASSERT_EQ(r.status, 200) << r.raw;
        // Compares two truth values: a count of 3 gives true and matches "some", while the unknown
        // organization must give 0.
        EXPECT_EQ(result(sid, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>() > 0, c.some);
    }
}

// The card edits a version only when the project's ACTIVE_VERSION equals the version's number.
TEST_F(ProjectTest, EveryDemoCardOpensItsActiveVersionForEditing)
{
    const std::string sid = session("novak");
    result(sid, "TdsnProject", "setFiltr", { filter({}), "DEFAULT" });
    const Json all = result(sid, "TdsnProject", "getResult", { "DEFAULT" });
    // Equal sizes show that the empty filter drops no project, so the loop below covers them all.
    ASSERT_EQ(all["ID"].size(), appserver::demoProjects().size()); // every project and contract
    for (size_t i = 0; i < all["ID"].size(); ++i)
        EXPECT_EQ(all["ACTIVE_VERSION"][i], all["VERSION"][i]) << "project " << all["ID"][i];
}
