// The operating costs of a project version called directly over HTTP.
#include "ServerFixture.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace {

// An active version of a demo project that novak neither created nor edits, with its state set
// by each test; the administrator holds the project edit right.
class OperatingCostTest : public ServerFixture {
protected:
    // Both ids may be 0: the delete calls pass only the row's own id, and an add passes id 0 and
    // takes the new id from the reply.
    static Json costSource(std::int64_t id, std::int64_t version, std::int64_t financial)
    {
        return record("u_recProjectCost.TProjectCostSrcRecord",
            { { "Id", id }, { "IDVer", version }, { "IDSrc", financial },
                { "CostSum", Json::array({ "0" }) } });
    }

    // The cost travels as text inside a one-element array, which lets a test send a decimal comma:
    // "1250,5" is expected back as the number 1250.5.
    static Json costItem(std::int64_t id, std::int64_t source, int year, const std::string& cost)
    {
        return record("u_recProjectCost.TProjectCostPolRecord",
            { { "Id", id }, { "IDSrc", source }, { "Year", year }, { "Cost", Json::array({ cost }) } });
    }

    void SetUp() override
    {
        ServerFixture::SetUp();
        m_admin = session("admin");
        m_storage->read([&](QSqlDatabase& db) {
            const qint64 novak
                = appserver::scalar(db, u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak'"_s).toLongLong();
            // Novak is ruled out as creator of the project, as creator of the version and as
            // editor, because the refusals expected in WritesNeedTheProjectEditRight depend on his
            // having no tie to the version. ORDER BY with LIMIT 1 makes each run pick the same
            // row.
            m_version = appserver::scalar(db,
                u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = "
                "v.VERSION WHERE p.STATE = 'A' AND v.STATE = 'A' AND p.CREATE_ID_AUTH <> ? AND "
                "v.CREATE_ID_AUTH <> ? AND NOT EXISTS (SELECT 1 FROM PP_PROJ_EDITOR e WHERE e.ID_VER = v.ID "
                "AND e.ID_AUTH = ?) ORDER BY v.ID LIMIT 1"_s,
                { novak, novak, novak })
                            .toLongLong();
            m_financial = appserver::scalar(
                db, u"SELECT ID FROM FS_SRC WHERE STATE = 'A' AND EXTERNAL_SRC = 'A' ORDER BY ID LIMIT 1"_s)
                              .toLongLong();
            return 0;
        });
        // A fatal failure in SetUp keeps the test body from running, so no test works with an id
        // of 0 when the demo data has no matching row.
        ASSERT_GT(m_version, 0);
        ASSERT_GT(m_financial, 0);
    }

    // Writes the state straight into the table instead of calling changeState, so a test can jump
    // to any state and also back, as from 40 to 10. The touch names the changed table within the
    // same write as the UPDATE.
    void setState(int state)
    {
        m_storage->write([&](QSqlDatabase& db) {
            appserver::run(
                db, u"UPDATE PP_PROJ_VER SET ID_STATE = ? WHERE ID = ?"_s, { state, qlonglong(m_version) });
            appserver::Storage::touch(db, u"PP_PROJ_VER"_s);
            return 0;
        });
    }

    // Call it only on a reply that succeeded: it reads the first returned record without checking
    // that one is there.
    std::int64_t idOf(const Reply& r) { return r.body["result"][0]["fields"]["ID"].get<std::int64_t>(); }

    // Each call makes a new row over the same financial source, so one version can hold several.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value;
    // after a failure the caller goes on with 0.
    std::int64_t addSource()
    {
        const Reply r = call(m_admin, "TdsnProjectCostSrc", "addRecord",
            { costSource(0, m_version, m_financial), "DEFAULT", false });
        EXPECT_EQ(r.status, 200) << r.raw;
        return r.status == 200 ? idOf(r) : 0;
    }

    // Hands back the whole reply rather than an id, since many callers expect a refusal and look
    // at its status or error code.
    Reply addItem(const std::string& sid, std::int64_t source, int year, const std::string& cost = "100")
    {
        return call(
            sid, "TdsnProjectCostPol", "addRecord", { costItem(0, source, year, cost), "DEFAULT", false });
    }

    // The version's items as the tab reads them: year to cost.
    std::map<int, double> items(std::int64_t source)
    {
        // The reply is a table of columns, where the same index in each array belongs to one row.
        // It covers the whole version, so rows of other sources are skipped. Two items of one year
        // would collapse into one map entry, so duplicates have to be caught by the status of the
        // add.
        const Json all = result(m_admin, "TdsnProjectCostPol", "getResult", { m_version });
        std::map<int, double> out;
        for (size_t i = 0; i < all["ID"].size(); ++i)
            if (all["ID_SRC"][i] == source)
                out[all["COST_YEAR"][i].get<int>()] = all["COST"][i].get<double>();
        return out;
    }

    std::string m_admin;
    std::int64_t m_version = 0;
    // The id in FS_SRC. It differs from the id addSource returns, which is the version's own cost
    // source and the one items refer to.
    std::int64_t m_financial = 0;
};

} // namespace

TEST_F(OperatingCostTest, TheWholeSetOfAVersionIsReadWithItsSourceColumns)
{
    setState(10);
    const std::int64_t source = addSource();
    ASSERT_EQ(addItem(m_admin, source, 2031, "1250,5").status, 200);
    const Json sources = result(m_admin, "TdsnProjectCostSrc", "getResult", { m_version });
    const auto ids = column(sources, "ID");
    // The position equals ids.size() when the source is missing, so the assertion below has to
    // come before any indexing.
    const size_t at = size_t(std::find(ids.begin(), ids.end(), std::to_string(source)) - ids.begin());
    ASSERT_LT(at, ids.size());
    const std::string name = m_storage->read([&](QSqlDatabase& db) {
        return appserver::scalar(db, u"SELECT NAME FROM FS_SRC WHERE ID = ?"_s, { qlonglong(m_financial) })
            .toString()
            .toStdString();
    });
    EXPECT_EQ(sources["SOURCE_NAME"][at], name);
    // SetUp picked a financial source with EXTERNAL_SRC = 'A', which is why this value and its
    // name can be fixed here.
    EXPECT_EQ(sources["EXTERNAL_SRC"][at], "A");
    EXPECT_EQ(sources["EXTERNAL_NAME"][at], "Externí");
    EXPECT_EQ(sources["ID_VER"][at], m_version);
    EXPECT_FALSE(sources["DONATOR_NAME"][at].get<std::string>().empty());
    EXPECT_FALSE(sources["CREATE_PERSON_NAME"][at].get<std::string>().empty());

    const Json pols = result(m_admin, "TdsnProjectCostPol", "getResult", { m_version });
    const auto polSources = column(pols, "ID_SRC");
    // The source is new and has a single item, so the first row with its id is the item added
    // above.
    const size_t row = size_t(
        std::find(polSources.begin(), polSources.end(), std::to_string(source)) - polSources.begin());
    ASSERT_LT(row, polSources.size());
    EXPECT_EQ(pols["COST_YEAR"][row], 2031);
    EXPECT_EQ(pols["COST"][row], 1250.5);
    // SRC_ID_SRC leads to the financial source, while ID_SRC, used for the search above, leads to
    // the version's cost source.
    EXPECT_EQ(pols["SRC_ID_SRC"][row], m_financial);
    EXPECT_EQ(pols["ID_VER"][row], m_version);
    EXPECT_EQ(pols["EXTERNAL_SRC"][row], "A");

    // Another version's list holds none of them.
    const Json other = result(m_admin, "TdsnProjectCostSrc", "getResult", { m_version + 100000 });
    EXPECT_TRUE(other["ID"].empty());
}

TEST_F(OperatingCostTest, AYearOfASourceIsOneItemWithinTheCalendar)
{
    setState(20);
    const std::int64_t source = addSource();
    const std::int64_t other = addSource();
    // The order matters, since the rows build on each other: the second is refused only because
    // the first has already stored 2030 for that source.
    struct Case {
        const char* what;
        std::int64_t source;
        int year;
        bool taken;
    } cases[] = {
        { "a year ahead", source, 2030, true },
        { "the same year again", source, 2030, false },
        { "the same year of another source", other, 2030, true },
        { "a past year", source, 2019, true },
        { "year 0", source, 0, false },
        { "past the last year", source, 3001, false },
        { "the last year", source, 3000, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = addItem(m_admin, c.source, c.year);
        EXPECT_EQ(r.status, c.taken ? 200 : 500) << r.raw;
    }
    // The refused years 0 and 3001 must leave nothing behind, and each stored item has addItem's
    // default cost of 100.
    EXPECT_EQ(items(source), (std::map<int, double> { { 2019, 100 }, { 2030, 100 }, { 3000, 100 } }));
    EXPECT_EQ(items(other), (std::map<int, double> { { 2030, 100 } }));

    // Moving an item onto a year its source has is refused as well; the item keeps its year.
    const Json all = result(m_admin, "TdsnProjectCostPol", "getResult", { m_version });
    std::int64_t item2019 = 0;
    for (size_t i = 0; i < all["ID"].size(); ++i)
        if (all["ID_SRC"][i] == source && all["COST_YEAR"][i] == 2019)
            item2019 = all["ID"][i].get<std::int64_t>();
    // The record carries the id of the 2019 item but the year 2030, which the same source already
    // holds.
    const Reply moved = call(m_admin, "TdsnProjectCostPol", "updRecord",
        { costItem(item2019, source, 2030, "5"), "DEFAULT", false });
    EXPECT_EQ(moved.status, 500);
    EXPECT_EQ(items(source).count(2019), 1u);
}

TEST_F(OperatingCostTest, TheStateOfTheVersionDecidesWhatMayChange)
{
    // Deleting a single item is stricter than the other changes: in states 20 and 30 it is
    // refused, while adding, updating and deleting a whole source still pass.
    struct Case {
        int state;
        bool change; // add and update a source and an item
        bool deleteItem;
    } cases[] = {
        { 10, true, true },
        { 20, true, false },
        { 30, true, false },
        { 40, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The previous pass left its own state behind, and 40 would refuse the source and item
        // this pass needs, so they are prepared in state 10 before the tested state is set.
        setState(10);
        const std::int64_t source = addSource();
        const Reply first = addItem(m_admin, source, 2030);
        ASSERT_EQ(first.status, 200);
        const std::int64_t item = idOf(first);
        setState(c.state);

        EXPECT_EQ(addItem(m_admin, source, 2031).status == 200, c.change);
        EXPECT_EQ(call(m_admin, "TdsnProjectCostPol", "updRecord",
                      { costItem(item, source, 2030, "777"), "DEFAULT", false })
                      .status
                == 200,
            c.change);
        EXPECT_EQ(call(m_admin, "TdsnProjectCostSrc", "addRecord",
                      { costSource(0, m_version, m_financial), "DEFAULT", false })
                      .status
                == 200,
            c.change);
        const Reply del = call(
            m_admin, "TdsnProjectCostPol", "delRecord", { costItem(item, 0, 0, "0"), "DEFAULT", false });
        EXPECT_EQ(del.status == 200, c.deleteItem) << del.raw;
        // Checks the stored rows as well as the status: in state 20 the 2030 item must still be
        // listed after the refused delete.
        EXPECT_EQ(items(source).count(2030) == 0, c.deleteItem);
        // Runs last because it removes the source the earlier checks use. In states 20 and 30 the
        // source still holds its items here, and that must not block the delete.
        const Reply delSource = call(
            m_admin, "TdsnProjectCostSrc", "delRecord", { costSource(source, 0, 0), "DEFAULT", false });
        EXPECT_EQ(delSource.status == 200, c.change) << delSource.raw;
    }
}

TEST_F(OperatingCostTest, WritesNeedTheProjectEditRight)
{
    // State 10 permits each of these writes to the administrator, so a refusal here comes from the
    // missing right and not from the state.
    setState(10);
    const std::int64_t source = addSource();
    const std::string novak = session("novak");
    const Reply item = addItem(novak, source, 2030);
    EXPECT_EQ(item.status, 500);
    EXPECT_EQ(item.errorCode(), 3);
    const Reply src = call(novak, "TdsnProjectCostSrc", "addRecord",
        { costSource(0, m_version, m_financial), "DEFAULT", false });
    EXPECT_EQ(src.status, 500);
    EXPECT_EQ(src.errorCode(), 3);
    const Reply del
        = call(novak, "TdsnProjectCostSrc", "delRecord", { costSource(source, 0, 0), "DEFAULT", false });
    EXPECT_EQ(del.errorCode(), 3);
    EXPECT_TRUE(items(source).empty());
}

TEST_F(OperatingCostTest, ADeletedSourceTakesItsItemsOutOfTheListAndTheProjectSums)
{
    setState(10);
    const std::int64_t source = addSource();
    ASSERT_EQ(addItem(m_admin, source, 2030, "1000").status, 200);
    ASSERT_EQ(addItem(m_admin, source, 2031, "500").status, 200);
    // Requires both the item and its source to be active, so items of a deleted source drop out
    // even if their own rows stay unchanged. COALESCE gives 0 when nothing is left.
    auto sum = [&] {
        return m_storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(db,
                u"SELECT COALESCE(SUM(i.COST), 0) FROM PP_COST_POL i JOIN PP_COST_SRC s ON s.ID = i.ID_SRC "
                "WHERE s.ID_VER = ? AND i.STATE = 'A' AND s.STATE = 'A'"_s,
                { qlonglong(m_version) })
                .toDouble();
        });
    };
    // The version may already carry other costs, so later checks compare with this value less 1500
    // instead of a fixed total.
    const double before = sum();
    // The project list's cost report counts the same.
    const std::string number = m_storage->read([&](QSqlDatabase& db) {
        return appserver::scalar(
            db, u"SELECT PROJECT_ID FROM PP_PROJ_LIST WHERE ID_VER = ?"_s, { qlonglong(m_version) })
            .toString()
            .toStdString();
    });
    // The filter is set under the name PROJECT_COST, and the report call in listed must pass the
    // same name to be narrowed to this one project.
    result(m_admin, "TdsnProject", "setFiltr",
        { filter({ { "PROJECT_ID", "opEqual", number } }), "PROJECT_COST" });
    auto listed = [&] {
        const Json report = result(m_admin, "TdsnProject", "getProjectListCost", { 2030, "PROJECT_COST" });
        EXPECT_EQ(report["ID_VER"].size(), 1u);
        // An empty report gives -1, which fails the comparison instead of reading a missing
        // element. The call passes 2030, yet the figure has to match the sum over all years, 2031
        // included.
        return report["SUMA_COST_ALL"].empty() ? -1.0 : report["SUMA_COST_ALL"][0].get<double>();
    };
    EXPECT_DOUBLE_EQ(listed(), before);
    ASSERT_EQ(call(m_admin, "TdsnProjectCostSrc", "delRecord", { costSource(source, 0, 0), "DEFAULT", false })
                  .status,
        200);
    EXPECT_TRUE(items(source).empty());
    // Both items go with their source: 1000 for 2030 and 500 for 2031.
    EXPECT_DOUBLE_EQ(sum(), before - 1500);
    EXPECT_DOUBLE_EQ(listed(), before - 1500);
    const Json sources = result(m_admin, "TdsnProjectCostSrc", "getResult", { m_version });
    const auto ids = column(sources, "ID");
    EXPECT_EQ(std::find(ids.begin(), ids.end(), std::to_string(source)), ids.end());
}
