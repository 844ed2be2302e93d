#include "ServerFixture.h"

class ListTest : public ServerFixture {
protected:
    // Thirty places named "Místo 01".."Místo 30" beside the demo's seven.
    void addPlaces(const std::string& sid)
    {
        for (int i = 1; i <= 30; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Místo %02d", i);
            const Json r = result(sid, "TdsnProjectPlaces", "addRecord",
                { record("u_RecProjectPlaces.TProjectPlacesRecord",
                      { { "ID", 0 }, { "Name", name }, { "Code", std::to_string(i % 3) },
                          { "DefaultValue", "N" }, { "State", "" }, { "OrderField", 0 } }),
                    "DEFAULT", false });
            ASSERT_TRUE(r.is_object());
        }
    }
};

TEST_F(ListTest, PagesFollowFilterAndOrderWithStableTies)
{
    const std::string sid = session("admin");
    addPlaces(sid);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 37);
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "LIKE", "opLike", "místo" } }), "DEFAULT" });
    result(sid, "TdsnProjectPlaces", "setOrder", { order({ { "CODE", true } }), "DEFAULT" });
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 30);

    // Pages put together give the whole list, each row once, ties on CODE broken by id.
    std::vector<std::string> paged;
    for (int from = 1; from <= 30; from += 25) {
        const Json page = result(sid, "TdsnProjectPlaces", "getResultLimit", { from, 25, "DEFAULT" });
        const auto names = column(page, "NAME");
        paged.insert(paged.end(), names.begin(), names.end());
    }
    const auto all = column(result(sid, "TdsnProjectPlaces", "getResult", { "DEFAULT" }), "NAME");
    EXPECT_EQ(paged, all);
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all.front(), "Místo 02"); // code "2" first, then by id
    EXPECT_EQ(all[1], "Místo 05");
    EXPECT_EQ(all.back(), "Místo 30");
}

TEST_F(ListTest, PositionAfterWritesUnderFilterAndOrder)
{
    const std::string sid = session("admin");
    addPlaces(sid);
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "1" } }), "DEFAULT" });
    result(sid, "TdsnProjectPlaces", "setOrder", { order({ { "NAME", true } }), "DEFAULT" });

    const auto place = [](const std::string& name, const std::string& code, std::int64_t id = 0) {
        return record("u_RecProjectPlaces.TProjectPlacesRecord",
            { { "ID", id }, { "Name", name }, { "Code", code }, { "DefaultValue", "N" } });
    };
    // "Místo 99" sorts first in descending order; a code other than "1" is not in the list.
    const Json added
        = result(sid, "TdsnProjectPlaces", "addRecord", { place("Místo 99", "1"), "DEFAULT", true });
    EXPECT_EQ(added["type"], "u_globalRecord.TResultRecord");
    EXPECT_EQ(added["fields"]["Position"], 1);
    const auto id = added["fields"]["ID"].get<std::int64_t>();
    const auto names = column(result(sid, "TdsnProjectPlaces", "getResult", { "DEFAULT" }), "NAME");
    EXPECT_EQ(names.front(), "Místo 99");

    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "updRecord",
                  { place("Místo 00", "1", id), "DEFAULT", true })["fields"]["Position"],
        11);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "updRecord",
                  { place("Místo 00", "2", id), "DEFAULT", true })["fields"]["Position"],
        0);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "updRecord",
                  { place("Místo 00", "1", id), "DEFAULT", false })["fields"]["Position"],
        0);
}

TEST_F(ListTest, StateIsKeptPerUserAcrossSessions)
{
    std::string admin = session("admin");
    result(admin, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "KC" } }), "DEFAULT" });
    result(admin, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "HP" } }), "DICTIONARY" });
    post("/datasnap/rest/CloseSession/", "", { { "Pragma", "dssession=" + admin } });

    admin = session("admin");
    EXPECT_EQ(column(result(admin, "TdsnProjectPlaces", "getResult", { "DEFAULT" }), "CODE"),
        std::vector<std::string>({ "KC" }));
    EXPECT_EQ(column(result(admin, "TdsnProjectPlaces", "getResult", { "DICTIONARY" }), "CODE"),
        std::vector<std::string>({ "HP" }));
    // The module is matched case-insensitively, so the cache's spelling shares the state.
    EXPECT_EQ(result(admin, "TDSNPROJECTPLACES", "getRecordCount", { "DEFAULT" }), 1);
    const std::string novak = session("novak");
    EXPECT_EQ(result(novak, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
    result(admin, "TdsnProjectPlaces", "setFiltr", { filter({}), "DEFAULT" });
    EXPECT_EQ(result(admin, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

TEST_F(ListTest, FilterOperators)
{
    const std::string sid = session("admin");
    struct Case {
        const char* field;
        const char* op;
        const char* value;
        size_t rows;
    } cases[] = {
        { "ID", "opEqual", "3", 1 },
        { "ID", "opLess", "3", 2 },
        { "ID", "opLessOrEqual", "3", 3 },
        { "ID", "opGrather", "3", 4 },
        { "ID", "opGratherOrEqual", "3", 5 },
        { "ID", "opIn", "1,3,5", 3 },
        { "CODE", "opIn", "'KC','HP','x,y'", 2 },
        { "NAME", "opLike", "předměstí", 1 },
        { "NAME", "opLike", "Předměstí", 1 },
        { "ID_FROM", "opGratherOrEqual", "6", 2 },
        { "ID_TO", "opGratherOrEqual", "2", 2 },
        { "ID_IN", "opIn", "7", 1 },
        { "ID", "opIn", "", 0 },
        { "LIKE", "opLike", "", 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.op + " " + c.value);
        result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { c.field, c.op, c.value } }), "DEFAULT" });
        EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), c.rows);
    }
}

TEST_F(ListTest, EmptyOrMinusOneScopeGivesNoRows)
{
    const std::string sid = session("admin");
    for (const char* value : { "-1", "", " " }) {
        SCOPED_TRACE(value);
        result(sid, "TdsnFinancialSource", "setFiltr",
            { filter({ { "ID_DON", "opEqual", value } }), "DEFAULT" });
        EXPECT_EQ(result(sid, "TdsnFinancialSource", "getRecordCount", { "DEFAULT" }), 0);
    }
    result(sid, "TdsnFinancialSource", "setFiltr", { filter({ { "ID_DON", "opEqual", "2" } }), "DEFAULT" });
    EXPECT_EQ(result(sid, "TdsnFinancialSource", "getRecordCount", { "DEFAULT" }), 2);
}

TEST_F(ListTest, UnknownColumnsAreRefused)
{
    const std::string sid = session("admin");
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "KC" } }), "DEFAULT" });
    for (const auto& f : { filter({ { "PASSWORD_HASH", "opEqual", "x" } }),
             filter({ { "NAME; DROP TABLE KM_AUTH", "opEqual", "x" } }),
             filter({ { "ID", "opEqual", "abc" } }) }) {
        const Reply r = call(sid, "TdsnProjectPlaces", "setFiltr", { f, "DEFAULT" });
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), 2) << r.raw;
    }
    const Reply r = call(
        sid, "TdsnProjectPlaces", "setOrder", { order({ { "NAME DESC, (SELECT 1)", false } }), "DEFAULT" });
    EXPECT_EQ(r.status, 500);
    // A refused filter leaves the one set before.
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 1);
}
