/*
 * Checks the list calls of the server: which rows come back, how many and in what order. A test
 * opens a session, sets a filter with setFiltr and sometimes an order with setOrder under a list
 * name such as "DEFAULT", and then reads with getRecordCount, getResult or getResultLimit. The
 * server keeps the filter between calls, so what a read gives depends on the last setFiltr
 * accepted before it. The expected rows come from known counts of the demo data, from SQL run on
 * the same tables, or from a selection the test makes out of the unfiltered list.
 */
#include "ServerFixture.h"

#include <algorithm>
#include <set>
#include <tuple>

using namespace Qt::StringLiterals;

class ListTest : public ServerFixture {
protected:
    // Thirty places named "Místo 01".."Místo 30" beside the demo's seven.
    void addPlaces(const std::string& sid)
    {
        // Code takes the values "1", "2" and "0" in turn, so each of the three is shared by ten
        // places. The order test needs these ties, and the position test needs to know that code
        // "1" has ten names: 01, 04 and so on to 28.
        for (int i = 1; i <= 30; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Místo %02d", i);
            const Json r = result(sid, "TdsnProjectPlaces", "addRecord",
                { record("u_RecProjectPlaces.TProjectPlacesRecord",
                      { { "ID", 0 }, { "Name", name }, { "Code", std::to_string(i % 3) },
                          { "DefaultValue", "N" }, { "State", "" }, { "OrderField", 0 } }),
                    "DEFAULT", false });
            // A fatal assertion leaves only this helper, not the test that called it. The caller
            // runs on with fewer places, and its counts then fail as well.
            ASSERT_TRUE(r.is_object());
        }
    }
};

// Filter, order and paging must work on the same list: the filter first cuts 37 rows to 30, the
// order then sorts them by a column full of ties, and pages are cut from that result. If ties were
// not settled the same way in each call, a row could show up on two pages or on none.
TEST_F(ListTest, PagesFollowFilterAndOrderWithStableTies)
{
    const std::string sid = session("admin");
    addPlaces(sid);
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 37);
    // The small "m" is deliberate: the names start with a capital, so the count of 30 also shows
    // that the match ignores case.
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "LIKE", "opLike", "místo" } }), "DEFAULT" });
    // The true beside the column asks for descending order, which is why code "2" leads the list
    // and code "0" ends it.
    result(sid, "TdsnProjectPlaces", "setOrder", { order({ { "CODE", true } }), "DEFAULT" });
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 30);

    // Pages put together give the whole list, each row once, ties on CODE broken by id.
    std::vector<std::string> paged;
    // Rows are numbered from 1. The loop runs for 1 and 26, so the first page has 25 rows and the
    // second the remaining 5.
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
    // Code "0" comes last and holds 03, 06 and so on to 30, so the highest of its ids closes the
    // list.
    EXPECT_EQ(all.back(), "Místo 30");
}

// The last argument of addRecord and updRecord asks for the row's position in the list as the
// current filter and order show it. Positions count from 1, and 0 stands both for a row outside
// the list and for a position that was not asked for.
TEST_F(ListTest, PositionAfterWritesUnderFilterAndOrder)
{
    const std::string sid = session("admin");
    addPlaces(sid);
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "1" } }), "DEFAULT" });
    result(sid, "TdsnProjectPlaces", "setOrder", { order({ { "NAME", true } }), "DEFAULT" });

    // An id of 0, the default, goes with addRecord for a new place; the updates pass the id that
    // addRecord gave back.
    const auto place = [](const std::string& name, const std::string& code, std::int64_t id = 0) {
        return record("u_RecProjectPlaces.TProjectPlacesRecord",
            { { "ID", id }, { "Name", name }, { "Code", code }, { "DefaultValue", "N" } });
    };
    // "Místo 99" sorts first in descending order; a code other than "1" is not in the list.
    const Json added
        = result(sid, "TdsnProjectPlaces", "addRecord", { place("Místo 99", "1"), "DEFAULT", true });
    EXPECT_EQ(added["type"], "u_globalRecord.TResultRecord");
    EXPECT_EQ(added["fields"]["Position"], 1);
    // The new id is taken from the answer, so the updates below rename and recode this one row and
    // leave the thirty places alone.
    const auto id = added["fields"]["ID"].get<std::int64_t>();
    const auto names = column(result(sid, "TdsnProjectPlaces", "getResult", { "DEFAULT" }), "NAME");
    EXPECT_EQ(names.front(), "Místo 99");

    // "Místo 00" sorts after all the others in descending order, so the ten places with code "1"
    // stand before it and it becomes the eleventh.
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "updRecord",
                  { place("Místo 00", "1", id), "DEFAULT", true })["fields"]["Position"],
        11);
    // Code "2" takes the row out of the filtered list, although the update itself goes through.
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "updRecord",
                  { place("Místo 00", "2", id), "DEFAULT", true })["fields"]["Position"],
        0);
    // With code "1" the row is the eleventh of the list again, yet the answer is 0 because the
    // last argument is false.
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "updRecord",
                  { place("Místo 00", "1", id), "DEFAULT", false })["fields"]["Position"],
        0);
}

// The filter belongs to the user and the list name, not to the session. "DEFAULT" and "DICTIONARY"
// of one module hold different filters side by side, and both must outlive the closing of the
// session that set them.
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
    // Another user must not inherit the administrator's filter, so all seven demo places are
    // counted.
    const std::string novak = session("novak");
    EXPECT_EQ(result(novak, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
    // A filter without conditions clears the stored one; closing the session would not do it.
    result(admin, "TdsnProjectPlaces", "setFiltr", { filter({}), "DEFAULT" });
    EXPECT_EQ(result(admin, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 7);
}

TEST_F(ListTest, FilterOperators)
{
    const std::string sid = session("admin");
    // Each row is one condition and the number of demo places it leaves. The ids below, at and
    // above 3 give 2, 1 and 4 rows, which add up to the seven places. ID_FROM and ID_TO are bounds
    // on the id: ID_TO with "2" leaves 2 rows although its operator reads as greater or equal. In
    // a value list a comma inside quotes belongs to the text, and blanks around items are dropped.
    // An empty list names nothing and gives 0 rows, while an empty LIKE text restricts nothing and
    // gives 7.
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
        { "CODE", "opIn", " KC ,'HP' x,'x,y' ", 2 }, // what follows a closing quote is left out
        { "ID", "opIn", " 1 ,3, 5 ", 3 },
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
        // Each setFiltr replaces the whole filter. Were conditions added up, "ID" below 3 after
        // "ID" equal to 3 would give 0 rows instead of 2.
        result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { c.field, c.op, c.value } }), "DEFAULT" });
        EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), c.rows);
    }
}

// A list scoped by ID_DON must come back empty when the scope is -1, empty or blank. Dropping such
// a condition would show the rows of every scope instead.
TEST_F(ListTest, EmptyOrMinusOneScopeGivesNoRows)
{
    const std::string sid = session("admin");
    for (const char* value : { "-1", "", " " }) {
        SCOPED_TRACE(value);
        result(sid, "TdsnFinancialSource", "setFiltr",
            { filter({ { "ID_DON", "opEqual", value } }), "DEFAULT" });
        EXPECT_EQ(result(sid, "TdsnFinancialSource", "getRecordCount", { "DEFAULT" }), 0);
    }
    // A real id gives 2 rows, which shows that the zeros above come from the scope and not from an
    // empty table.
    result(sid, "TdsnFinancialSource", "setFiltr", { filter({ { "ID_DON", "opEqual", "2" } }), "DEFAULT" });
    EXPECT_EQ(result(sid, "TdsnFinancialSource", "getRecordCount", { "DEFAULT" }), 2);
}

TEST_F(ListTest, UnknownColumnsAreRefused)
{
    const std::string sid = session("admin");
    // This valid filter leaves one row and is the state that the refused calls below must not
    // disturb.
    result(sid, "TdsnProjectPlaces", "setFiltr", { filter({ { "CODE", "opEqual", "KC" } }), "DEFAULT" });
    // Columns and values are both checked: a column the list does not offer, SQL text in place of
    // a column, a text for a numeric id, one bad item in an otherwise good list, and a quote that
    // is never closed.
    for (const auto& f : { filter({ { "PASSWORD_HASH", "opEqual", "x" } }),
             filter({ { "NAME; DROP TABLE KM_AUTH", "opEqual", "x" } }),
             filter({ { "ID", "opEqual", "abc" } }), filter({ { "ID", "opIn", "1,abc" } }),
             filter({ { "CODE", "opIn", "'KC','HP" } }) }) {
        const Reply r = call(sid, "TdsnProjectPlaces", "setFiltr", { f, "DEFAULT" });
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), 2) << r.raw;
    }
    // The order goes through the same kind of check, since a column name cannot be bound as a
    // query parameter and has to be matched against known ones.
    const Reply r = call(
        sid, "TdsnProjectPlaces", "setOrder", { order({ { "NAME DESC, (SELECT 1)", false } }), "DEFAULT" });
    EXPECT_EQ(r.status, 500);
    // A refused filter leaves the one set before.
    EXPECT_EQ(result(sid, "TdsnProjectPlaces", "getRecordCount", { "DEFAULT" }), 1);
}

// A filter by an id that a display column looks up through the row's key (an operating cost
// item's version through its source, a task's project through its version) gives the rows a join
// of the two tables gives, by one value or a list of them.
TEST_F(ListTest, FiltersByALookedUpIdGiveTheJoinedRows)
{
    const std::string sid = session("admin");
    // Takes the first column of each line that rowsOf gives and sorts it as text, so "10" comes
    // before "9". The listed ids are sorted the same way before they are compared.
    const auto ids = [&](const QString& sql) {
        std::vector<std::string> out;
        for (const QString& line :
            QString::fromStdString(rowsOf(sql)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out.push_back(line.section(QLatin1Char('|'), 0, 0).toStdString());
        std::sort(out.begin(), out.end());
        return out;
    };
    const qint64 v1 = value(u"SELECT MIN(ID_VER) FROM PP_COST_SRC"_s);
    const qint64 v2 = value(u"SELECT MAX(ID_VER) FROM PP_COST_SRC"_s);
    // The project with the most tasks is chosen so that its case has rows to find.
    const qint64 project
        = value(u"SELECT v.ID_PROJ FROM PP_PROJ_TASK k JOIN PP_PROJ_VER v ON v.ID = k.ID_VER "
                "GROUP BY v.ID_PROJ ORDER BY COUNT(*) DESC LIMIT 1"_s);
    ASSERT_GT(v1, 0);
    ASSERT_NE(v1, v2);
    ASSERT_GT(project, 0);
    const QString items = u"SELECT i.ID FROM PP_COST_POL i JOIN PP_COST_SRC s ON s.ID = i.ID_SRC WHERE "_s;
    const QString tasks = u"SELECT k.ID FROM PP_PROJ_TASK k JOIN PP_PROJ_VER v ON v.ID = k.ID_VER WHERE "_s;
    struct Case {
        const char* module;
        const char* field;
        const char* op;
        std::string value;
        QString expected;
    };
    // The last argument is the same question put as a plain join. The id 987654321 stands for a
    // version that does not exist, and its query ends in "WHERE 0" to give no rows.
    const Case cases[] = {
        { "TdsnProjectCostPol", "ID_VER", "opEqual", std::to_string(v1), items + u"s.ID_VER = %1"_s.arg(v1) },
        { "TdsnProjectCostPol", "ID_VER", "opIn", std::to_string(v1) + "," + std::to_string(v2),
            items + u"s.ID_VER IN (%1, %2)"_s.arg(v1).arg(v2) },
        { "TdsnProjectCostPol", "ID_VER", "opEqual", "987654321", items + u"0"_s },
        { "TdsnProjectTask", "ID_PROJ", "opEqual", std::to_string(project),
            tasks + u"v.ID_PROJ = %1"_s.arg(project) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.op + " " + c.value);
        const std::vector<std::string> expected = ids(c.expected);
        // Without this check a case could pass by comparing two empty lists.
        if (c.value != "987654321")
            EXPECT_FALSE(expected.empty());
        result(sid, c.module, "setFiltr", { filter({ { c.field, c.op, c.value } }), "DEFAULT" });
        // One page of 1000 rows has to hold the whole result, so demo data that gives more rows
        // for a case would need a larger page.
        std::vector<std::string> listed
            = column(result(sid, c.module, "getResultLimit", { 1, 1000, "DEFAULT" }), "ID");
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
    }
}

// A list of values keeps the rows it names, however long it is: a few ids, 12,000 of them (most
// naming no row) and 2,000 texts, each list's rows found as the list read without the filter shows them.
TEST_F(ListTest, ValueListsOfAnyLengthKeepTheRowsTheyName)
{
    const std::string sid = session("admin");
    const char* const module = "TdsnProjectInci";
    // The filter is cleared first, because the expected rows are picked from the complete list.
    result(sid, module, "setFiltr", { filter({}), "DEFAULT" });
    const Json all = result(sid, module, "getResult", { "DEFAULT" });
    // The three columns run in parallel: index i is the same row in each of them.
    const std::vector<std::string> ids = column(all, "ID"), versions = column(all, "ID_VER"),
                                   names = column(all, "NAME");
    ASSERT_GT(ids.size(), 100u);
    const auto joined = [](const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& item : items)
            out += (out.empty() ? "" : ",") + item;
        return out;
    };
    // Makes a quoted item and doubles each quote inside it, so O'K becomes 'O''K'. The search goes
    // on two characters further, past the pair just made; one step less would find the second
    // quote again and never end.
    const auto quoted = [](std::string text) {
        for (size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2))
            text.insert(at, 1, '\'');
        return "'" + text + "'";
    };
    // Values that name no row, beside those that do (a filter value takes 64 kB at most).
    const std::set<std::string> anyId(ids.begin(), ids.end());
    std::vector<std::string> noIds, noNames;
    // Counts up from 1 and skips existing ids until 12,000 are found. With their commas they take
    // about 61 kB, so there is little room left below the limit for a longer list.
    for (int i = 1; noIds.size() < 12000; ++i) {
        if (!anyId.count(std::to_string(i)))
            noIds.push_back(std::to_string(i));
    }
    for (int i = 0; i < 2000; ++i)
        noNames.push_back(quoted("Žádný " + std::to_string(i)));
    struct Case {
        const char* what;
        std::set<std::string> ids, versions, names; // the values named; none: no such condition
        std::vector<std::string> idsBesides, versionsBesides, namesBesides; // values naming no row
    };
    std::vector<Case> cases(3);
    cases[0].what = "a few ids and their versions";
    // First, third, middle and last row, four different ones because the list has more than 100.
    // Their versions may repeat, which the set absorbs.
    for (size_t i : { size_t(0), size_t(2), ids.size() / 2, ids.size() - 1 }) {
        cases[0].ids.insert(ids[i]);
        cases[0].versions.insert(versions[i]);
    }
    cases[1].what = "every second id and every version, with 12,000 values more of each";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i % 2 == 0)
            cases[1].ids.insert(ids[i]);
        cases[1].versions.insert(versions[i]);
    }
    // The spare numbers are known to miss the ids only. One of them may equal a version, which
    // changes nothing here, as this case names every version already.
    cases[1].idsBesides = cases[1].versionsBesides = noIds;
    cases[2].what = "names with 2,000 names more";
    for (size_t i = 0; i < names.size(); i += 5)
        cases[2].names.insert(names[i]);
    cases[2].namesBesides = noNames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::tuple<std::string, std::string, std::string>> conditions;
        // Adds one opIn condition, or none when no values are named. The expected rows below treat
        // an empty set in the same way, as no restriction.
        const auto condition = [&](const char* field, const std::set<std::string>& named,
                                   const std::vector<std::string>& besides, bool texts) {
            if (named.empty())
                return;
            std::vector<std::string> items = besides;
            for (const std::string& v : named)
                items.push_back(texts ? quoted(v) : v);
            std::reverse(items.begin(), items.end()); // in no order
            conditions.emplace_back(field, "opIn", joined(items));
        };
        condition("ID", c.ids, c.idsBesides, false);
        condition("ID_VER", c.versions, c.versionsBesides, false);
        condition("NAME", c.names, c.namesBesides, true);
        Json f = filter({});
        // Each condition is built as a filter of its own, and its single entry is moved into the
        // common one. The entries get the ids 2, 3 and so on, so that no two of them share one.
        for (const auto& [field, op, value] : conditions) {
            Json one = filter({ { field, op, value } })["fields"]["Fields"][0];
            one["id"] = f["fields"]["Fields"].size() + 2;
            f["fields"]["Fields"].push_back(std::move(one));
        }
        std::vector<std::string> expected;
        // A row must satisfy all the conditions of its case at once. Names are compared by value,
        // so rows that share a picked name are all expected.
        for (size_t i = 0; i < ids.size(); ++i) {
            if ((c.ids.empty() || c.ids.count(ids[i]))
                && (c.versions.empty() || c.versions.count(versions[i]))
                && (c.names.empty() || c.names.count(names[i])))
                expected.push_back(ids[i]);
        }
        ASSERT_FALSE(expected.empty());
        result(sid, module, "setFiltr", { f, "DEFAULT" });
        EXPECT_EQ(result(sid, module, "getRecordCount", { "DEFAULT" }), expected.size());
        // Nothing is sorted here: the filtered list must also keep the order in which the
        // unfiltered one shows its rows.
        EXPECT_EQ(column(result(sid, module, "getResultLimit", { 1, 1000, "DEFAULT" }), "ID"), expected);
    }
}
