#include "ServerFixture.h"

using ProjectTest = ServerFixture;

TEST_F(ProjectTest, DemoHasMoreThanAPageOfProjectsInEveryState)
{
    const std::string sid = session("novak");
    for (const char* state : { "10", "20", "30", "40" }) {
        SCOPED_TRACE(state);
        result(sid, "TdsnProject", "setFiltr", { filter({ { "ID_CAT", "opEqual", "1" }, { "ID_STATE", "opEqual", state } }), "DEFAULT" });
        EXPECT_GT(result(sid, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>(), 25);
    }
    result(sid, "TdsnProject", "setFiltr", { filter({ { "ID_CAT", "opEqual", "2" } }), "CAT_CONTRACT" });
    EXPECT_EQ(result(sid, "TdsnProject", "getRecordCount", { "CAT_CONTRACT" }), 12);
    // The two stores keep their own filters.
    EXPECT_EQ(result(sid, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>(), 28);
}

TEST_F(ProjectTest, ProjectWithItsVersions)
{
    const std::string sid = session("novak");
    result(sid, "TdsnProject", "setFiltr", { filter({ { "ID_CAT", "opEqual", "1" }, { "ID_STATE", "opEqual", "30" } }), "DEFAULT" });
    const Json page = result(sid, "TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
    ASSERT_EQ(page["ID"].size(), 25u);
    const auto id = page["ID"][0].get<std::int64_t>();
    const auto version = page["ID_VER"][0].get<std::int64_t>();
    EXPECT_EQ(page["VERSION_COUNT"][0], 2);
    EXPECT_EQ(result(sid, "TdsnProject", "getResultVer", { id })["ID_VER"].size(), 2u);
    const Json init = result(sid, "TdsnProject", "getRecordInit", { id, version });
    EXPECT_EQ(init["NAME"], Json::array({ page["NAME"][0] }));
    EXPECT_EQ(column(init, "STATE_NAME"), std::vector<std::string>({ "Realizace" }));
    EXPECT_EQ(result(sid, "TdsnProject", "getRecordMain", { id })["PROJECT_ID"], Json::array({ page["PROJECT_ID"][0] }));
    EXPECT_EQ(result(sid, "TdsnProject", "getRecordVer", { version })["ID_PROJ"], Json::array({ id }));
}

TEST_F(ProjectTest, ArchiveAndRenewAProject)
{
    const std::string novak = session("novak");
    const Json project = record("u_RecProject.TProjectRecordInit", { { "Id", 5 } });
    EXPECT_EQ(call(novak, "TdsnProject", "delRecord", { project, "DEFAULT", true }).errorCode(), 3);

    const std::string admin = session("admin");
    result(admin, "TdsnProject", "setFiltr", { filter({ { "STATE", "opEqual", "A" } }), "DEFAULT" });
    const auto before = result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>();
    EXPECT_EQ(result(admin, "TdsnProject", "delRecord", { project, "DEFAULT", true })["fields"]["Position"], 0);
    EXPECT_EQ(result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>(), before - 1);
    EXPECT_GT(result(admin, "TdsnProject", "undelRecord", { project, "DEFAULT", true })["fields"]["Position"].get<int>(), 0);
    EXPECT_EQ(result(admin, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<int>(), before);
}
