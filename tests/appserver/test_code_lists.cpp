/*
 * Checks that the code lists answer in the shape their reader expects: columns found by name,
 * arrays of equal length, and parents that can be resolved. The first test runs a table of calls
 * through one administrator session and applies the same checks to each answer. The others look at
 * particular contents: the roots of the two trees, the departments a user may act for, and the
 * organization found above a department. They only read, so no test depends on changes made by
 * another.
 */
#include "ServerFixture.h"

using CodeListTest = ServerFixture;

// Every list the client's code-list cache reads, with the columns it copies by name.
TEST_F(CodeListTest, EveryCachedListAnswersWithItsColumns)
{
    // These sets name the columns that must be present, not all that may be: an answer with more
    // columns passes. Lists paired with the audit set are checked for those columns alone.
    const std::vector<std::string> common = { "ID", "NAME", "STATE", "DEFAULT_VALUE", "ORDER_FIELD" };
    const std::vector<std::string> audit = { "CREATE_ID_AUTH", "CREATE_PERSON_NAME", "CREATE_TIME",
        "CHANGE_ID_AUTH", "CHANGE_PERSON_NAME", "CHANGE_TIME" };
    const std::vector<std::string> tree = { "ID", "NAME", "STATE", "ID_FIELD", "ID_PARENT", "TREE_LEVEL" };
    // Braces around a value make a parameter array of one element, so { nullptr } sends one null.
    // A call without parameters needs Json::array(), because empty braces would make a null
    // instead of an empty array.
    struct Case {
        std::string module, method;
        Json params;
        std::vector<std::string> columns;
    } cases[] = {
        { "TdsnProjectStates", "getResult", { "DEFAULT" }, common },
        { "TdsnProjectTypes", "getResult", { "DEFAULT" }, common },
        { "TdsnOrganizationType", "getResult", { "DEFAULT" }, common },
        { "TdsnProjectPub", "getResult", { "DEFAULT" }, common },
        { "TdsnOrganizationIntf", "getResult", { "DEFAULT" }, { "ID", "NAME" } },
        { "TdsnApprVerdict", "getResult", { "DICTIONARY" }, common },
        { "TdsnApprOOVerdict", "getResult", { "DICTIONARY" }, common },
        { "TdsnProjectTimeSheetPha", "getResult", { "DICTIONARY" },
            { "ID", "NAME", "STATE", "EXTERNAL_SRC" } },
        { "TdsnProjectTaskSolve", "getResult", { "DICTIONARY" }, audit },
        { "TdsnFinancialSourceGroup", "getResult", { "DICTIONARY" }, common },
        { "TdsnProjectPlaces", "getResult", { "DICTIONARY" }, common },
        { "TdsnApproachType", "getResult", { "DICTIONARY" }, common },
        { "TdsnProjectBillCat", "getResult", { "DICTIONARY" }, common },
        { "TdsnProjectBillPha", "getResult", { "DICTIONARY" }, { "ID", "NAME", "EXTERNAL_SRC" } },
        { "TdsnProjectDeciAgency", "getResult", { "DEFAULT" }, audit },
        { "TdsnProjectDeciType", "getResult", { "DEFAULT" }, audit },
        { "TdsnProjectInciCoge", "getResult", { "DEFAULT" }, audit },
        { "TdsnProjectTaskType", "getResult", { "DEFAULT" }, common },
        { "TdsnProjectPeriodType", "getResult", { "DEFAULT" }, common },
        { "TdsnBondState", "getResult", { "DEFAULT" }, common },
        { "TdsnOrganization", "getResult", { "DICTIONARY" },
            { "ID", "ID_PARENT", "BUSSINESS_NAME", "STATE", "ID_TYPE" } },
        { "TdsnOrganizationOO", "getResult", { "DICTIONARY" },
            { "ID", "BUSSINESS_NAME", "STATE", "ID_ORG", "BUSSINESS_NAME_ORG", "NAME" } },
        { "TdsnOrganizationOO", "getAuthList", { 1 },
            { "ID", "BUSSINESS_NAME", "STATE", "ID_ORG", "BUSSINESS_NAME_ORG", "NAME" } },
        { "TdsnOrganizationForm", "getResult", { "DICTIONARY" }, common },
        { "TdsnProjectTenab", "getResult", { nullptr }, common },
        { "TdsnProjectRatio", "getResult", { nullptr }, common },
        { "TdsnProjectIPR", "getResult", { nullptr }, common },
        { "TdsnFinancialDonator", "getResult", { "DICTIONARY" }, { "ID", "NAME", "STATE", "DESCRIPTION" } },
        { "TdsnFinancialSource", "getResult", { "DICTIONARY" },
            { "ID", "ID_DON", "NAME", "ID_GROUP", "STATE", "EXTERNAL_SRC", "DESCRIPTION" } },
        { "TdsnFinancialDonator", "getTree", Json::array(), tree },
        { "TdsnStrategicPlanTree", "getResult", { "DICTIONARY" }, tree },
    };
    const std::string sid = session("admin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module + "." + c.method);
        const Json table = result(sid, c.module, c.method, c.params);
        // Fatal, because the lookups by key below need an object.
        ASSERT_TRUE(table.is_object());
        std::vector<std::string> names;
        // Each entry under "table" describes one column and starts with its name; the values lie
        // in a separate array under that name.
        for (const auto& d : table["table"])
            names.push_back(d[0].get<std::string>());
        for (const std::string& column : c.columns)
            EXPECT_NE(std::find(names.begin(), names.end(), column), names.end()) << column;
        // An empty list would satisfy the length check below trivially, so at least one row is
        // required.
        EXPECT_FALSE(table["ID"].empty());
        // A row is spread over the arrays by index, so they must be equally long: with 4 ids and 3
        // names, the values of one row could no longer be matched up. This covers every column
        // described, not just the expected ones.
        for (const std::string& name : names)
            EXPECT_EQ(table[name].size(), table["ID"].size()) << name;
    }
}

TEST_F(CodeListTest, TreesHangUnderTheClientsRoots)
{
    const std::string sid = session("admin");
    const Json plan = result(sid, "TdsnStrategicPlanTree", "getResult", { "DICTIONARY" });
    const auto ids = column(plan, "ID");
    const auto parents = column(plan, "ID_PARENT");
    // front() on an empty vector is undefined, hence the fatal check.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(parents.front(), "root");
    for (size_t i = 0; i < parents.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        // A parent may stand anywhere in the list, before or after its child. The check catches a
        // node whose parent is missing, but not a cycle among the nodes.
        EXPECT_TRUE(parents[i] == "root" || std::find(ids.begin(), ids.end(), parents[i]) != ids.end());
    }
    const Json donors = result(sid, "TdsnFinancialDonator", "getTree", Json::array());
    const auto donorParents = column(donors, "ID_PARENT");
    // The donor tree has two roots of its own instead of "root", and each must have at least one
    // node directly under it.
    EXPECT_NE(std::find(donorParents.begin(), donorParents.end(), "roote"), donorParents.end());
    EXPECT_NE(std::find(donorParents.begin(), donorParents.end(), "rooti"), donorParents.end());
}

TEST_F(CodeListTest, SectoralDepartmentsOfTheUserAndTheOrganizationAbove)
{
    // Novák works in the investment department, which acts as a sectoral department.
    const std::string novak = session("novak");
    // The same call with the same parameter depends on who asks: this user gets the one
    // department, the administrator below gets four.
    EXPECT_EQ(column(result(novak, "TdsnOrganizationOO", "getAuthList", { 1 }), "BUSSINESS_NAME"),
        std::vector<std::string>({ "Odbor investic" }));
    EXPECT_EQ(
        column(result(session("admin"), "TdsnOrganizationOO", "getAuthList", { 1 }), "BUSSINESS_NAME").size(),
        4u);

    const Json orgs = result(novak, "TdsnOrganization", "getResult", { "DICTIONARY" });
    const auto names = column(orgs, "BUSSINESS_NAME");
    // A missing name would give the list's size as the index; the assertion stops the test before
    // it is used on the ids.
    const size_t dept = size_t(std::find(names.begin(), names.end(), "Odbor dopravy") - names.begin());
    ASSERT_LT(dept, names.size());
    // The id is taken from the row found by name, and exactly one organization is expected above
    // it.
    const Json above = result(novak, "TdsnOrganization", "getParentTypeRecord", { orgs["ID"][dept], 2 });
    EXPECT_EQ(column(above, "BUSSINESS_NAME"), std::vector<std::string>({ "Magistrát města Kormidova" }));
    // For an id that matches no organization, the expected answer is a table without rows rather
    // than a refusal.
    EXPECT_TRUE(column(result(novak, "TdsnOrganization", "getParentTypeRecord", { 999, 2 }), "ID").empty());
}
