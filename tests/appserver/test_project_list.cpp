// The project list window's server side end to end: every filter condition its panels send, built
// as the client builds it, against counts taken from the demo data's own source lists.
#include "ServerFixture.h"
#include "appserver/demo/DemoRows.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/RecordWriter.h"
#include "server/u_Filtr.h"
#include "server/u_Sort.h"

#include <QSqlQuery>
#include <functional>
#include <map>
#include <set>

using namespace Qt::StringLiterals;
using appserver::DemoProject;

namespace {

QString filterDate(int y, int m, int d)
{
    return u"%1\r\n%2\r\n%3\r\n0\r\n0\r\n0\r\n0\r\n"_s.arg(y).arg(m).arg(d);
}

// The project tab's filter record with its defaults, turned into the filter list as the list's
// data module does: the conditions in their fixed order, each only when its field is set.
struct ProjectFilter {
    // 1 counts projects and 2 contracts. The value goes out as ID_CAT on every filter built here,
    // so it has to agree with the category passed to expected().
    int category = 1;
    QString projectId, name;
    // Kept as a vector rather than a map, so the conditions go out in the order the case lists
    // them. json() sends each pair as it stands and does not check that the number is above zero.
    std::vector<std::pair<QString, int>> codes; // ID_TYPE ... ID_IPR, > 0
    std::vector<std::pair<QString, QString>> dates; // *_FROM / *_TO, date text form
    // An index into the relations table in json(), from 1 to 5, with 0 meaning no condition. A
    // larger value would read past the table's end.
    int personal = 0;
    // "A" asks that the units match in all ticked roles, "N" that any one of them is enough. It is
    // sent even when no unit is chosen.
    QString allRoles = u"A"_s;
    // One id or several joined by commas. The same text is the value of each ticked role's
    // condition, and without a ticked role it is not sent.
    QString units; // V of the role conditions
    bool owner = false, carrier = false, manager = false;
    QString state = u"A"_s;
    QString costsMin, costsMax;
    qint64 subj = 0;
    QString planField;
    int plan = 0;
    int phase = 0;
    QString sourceField, sourceValue;
    // Adds a condition with neither field nor value, the way a tree node of no known level is
    // sent. The server is expected to ignore it and still answer the whole list.
    bool emptyCondition = false;

    Json json() const
    {
        // The order of the calls below is the order of the conditions in the JSON. Keep it when
        // adding a field, since the tests mean to send what the client sends.
        TFiltrList list;
        auto add
            = [&](const QString& f, const QString& v) { list.AddField(f, v, TOperator::opEqual, false); };
        add(u"ACTIVE"_s, u"0"_s);
        add(u"ID_CAT"_s, QString::number(category));
        // Blanks count as unset and are also cut from a real value: "  X " is sent as "X" and "
        // " sends nothing.
        if (!projectId.trimmed().isEmpty())
            add(u"PROJECT_ID"_s, projectId.trimmed());
        // The name is the one text condition sent with opLike, so a fragment matches. The case "
        // revitalizace " expects names containing "Revitalizace", which also means the match must
        // ignore letter case.
        if (!name.trimmed().isEmpty())
            list.AddField(u"NAME"_s, name.trimmed(), TOperator::opLike, false);
        for (const auto& [f, v] : codes)
            add(f, QString::number(v));
        // Both ends of a date range carry the same operator, *_TO included. The server has to tell
        // the upper bound by the field's name, and the "start to" case checks that it does.
        for (const auto& [f, v] : dates)
            list.AddField(f, v, TOperator::opGratherOrEqual, false);
        // Indexed directly by personal. The empty first entry only keeps the numbering, so that 1
        // is ID_OWNER and 5 is CREATE_ID_AUTH.
        static const char* const relations[]
            = { "", "ID_OWNER", "ID_CARRIER", "ID_MANAGER", "IN_PROJECT_TEAM", "CREATE_ID_AUTH" };
        // The value is "0", not a person's id. Nothing in the filter says who is asking, so the
        // server must take that from the session, and the expected rows are those of Novák, who is
        // logged in.
        if (personal > 0)
            add(QLatin1String(relations[personal]), u"0"_s);
        add(u"ID_SUBJ_YES_AND"_s, allRoles);
        // Units and roles depend on each other: units without a role, or a role without units, add
        // no condition. The case "a unit but no role ticked" therefore expects the full list.
        if (!units.isEmpty()) {
            if (owner)
                add(u"ID_SUBJ_OWNER_YES"_s, units);
            if (carrier)
                add(u"ID_SUBJ_CARRIER_YES"_s, units);
            if (manager)
                add(u"ID_SUBJ_MANAGER_YES"_s, units);
        }
        add(u"STATE"_s, state);
        // The lower bound decides for both. A filter with costsMax alone would send no cost
        // condition, so a case has to set costsMin as well.
        if (!costsMin.isEmpty()) {
            add(u"COSTS_MIN"_s, costsMin);
            add(u"COSTS_MAX"_s, costsMax);
        }
        // 0 and 1 both leave the investor out; the condition starts with id 2.
        if (subj > 1)
            add(u"ID_SUBJ"_s, QString::number(subj));
        if (plan > 0)
            add(planField, QString::number(plan));
        if (phase > 0)
            add(u"ID_PHASE"_s, QString::number(phase));
        if (!sourceField.isEmpty())
            add(sourceField, sourceValue);
        if (emptyCondition)
            add({}, {});
        // ToJSON's result is written out and parsed again to get it into the Json type the
        // fixture's calls take. Filters built by hand in the tests below do the same.
        return Json::parse(TFiltrList::ToJSON(&list).dump());
    }
};

// Builds a sort list of a single field. Rows with equal values are left to whatever order the
// server adds itself.
Json sortBy(const QString& field, bool descending)
{
    TSortList list;
    list.AddField(field, descending ? TSorting::srtDescending : TSorting::srtAscending);
    return Json::parse(TSortList::ToJSON(&list).dump());
}

// Loads the organisation tree once per test, so that cases can name a unit and get its id, and can
// work out which units lie below it without asking the code under test.
class ProjectListTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // The names are the keys of m_org, so two units of the same name would leave just the
        // later one. A NULL parent reads as 0, which is where under() stops climbing.
        m_storage->read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db, u"SELECT ID, ID_PARENT, BUSSINESS_NAME FROM RO_SUBJ"_s);
            while (q.next()) {
                m_org[q.value(2).toString()] = q.value(0).toLongLong();
                m_parent[q.value(0).toLongLong()] = q.value(1).toLongLong();
            }
            return 0;
        });
    }

    // The node and every node under it, by name.
    std::set<QString> under(const QString& node) const
    {
        // Climbs from each unit towards the root instead of descending from the node. The start is
        // compared too, so the node itself is in the result. The climb ends at a parent of 0 or
        // one missing from m_parent, and a name not in the table makes at() throw.
        std::set<QString> out;
        for (const auto& [name, id] : m_org) {
            for (qint64 n = id; n > 0; n = m_parent.count(n) ? m_parent.at(n) : 0) {
                if (n == m_org.at(node)) {
                    out.insert(name);
                    break;
                }
            }
        }
        return out;
    }
    // person is a zero-based index into demoPeople(), not a database id. Login identities are one
    // higher: Novák is person 1 with identity 2.
    static QString department(int person) { return appserver::demoPeople()[size_t(person)].department; }

    int count(const std::string& sid, const Json& filter, const char* store = "DEFAULT")
    {
        // The filter has to be set before the count, because getRecordCount gets only the store's
        // name. The store keeps the filter afterwards, and several tests go on to read pages from
        // it without setting it again.
        result(sid, "TdsnProject", "setFiltr", { filter, store });
        return result(sid, "TdsnProject", "getRecordCount", { store }).get<int>();
    }

    std::map<QString, qint64> m_org;
    std::map<qint64, qint64> m_parent;
};

using Pred = std::function<bool(const DemoProject&)>;

// The reference count, taken from the demo lists without touching the database. Category and state
// are checked here, so a predicate needs to express only its own condition.
int expected(int category, const QString& state, const Pred& pred)
{
    int n = 0;
    // The sum adds a bool, 1 for each project that passes all three tests. An archived project has
    // the state "N" and any other "A", the same letters the STATE condition sends.
    for (const DemoProject& p : appserver::demoProjects())
        n += p.category == category && (p.archived ? u"N"_s : u"A"_s) == state && pred(p);
    return n;
}

// True when at least one budget line passes, so a project without a budget fails whatever the test
// is. Two calls may be satisfied by two different lines.
bool hasLine(const DemoProject& p, const std::function<bool(const appserver::DemoSourceLine&)>& f)
{
    return std::any_of(p.budget.begin(), p.budget.end(), f);
}
bool external(int source)
{
    // Sources 2 to 5 are external. Anything else counts as internal, so in the demo data that
    // means 1 and 6.
    return source >= 2 && source <= 5;
}
int donor(int source)
{
    // Indexed by source id; the entry for 0 is a filler, as ids start at 1. Donor 1 has sources 1
    // and 6, donor 2 has 2 and 3, and donors 3 and 4 have one each. A new demo source beyond 6
    // needs an entry here first.
    static const int donors[] = { 0, 1, 2, 2, 3, 4, 1 };
    return donors[source];
}

// Novák (person 1, login identity 2) asks about himself.
constexpr int novak = 1;

} // namespace

TEST_F(ProjectListTest, EveryFilterConditionOfTheProjectTab)
{
    const std::string sid = session("novak");
    // A local copy that the predicates below refer to by reference, so it has to outlive the case
    // table. The fixed indexes into it tie the tests to the order of the demo list.
    const auto demo = appserver::demoProjects();
    const qint64 office = m_org.at(u"Magistrát města Kormidova"_s);
    const auto officeNodes = under(u"Magistrát města Kormidova"_s);
    const auto servicesNodes = under(u"Technické služby Kormidov, p.o."_s);
    const QString investice = QString::number(m_org.at(u"Odbor investic"_s));
    const QString doprava = QString::number(m_org.at(u"Odbor dopravy"_s));
    auto in = [](const std::set<QString>& set, const QString& v) { return set.count(v) > 0; };
    // The expected side of the cases that send the ids of these two departments. Both are compared
    // by exact name, so units below them would not count here.
    auto inUnits = [&](int person) {
        return department(person) == u"Odbor investic"_s || department(person) == u"Odbor dopravy"_s;
    };
    // Novák joins the teams of two projects; the team filter finds the projects whose active
    // version has him among its active members, whatever role he holds in them.
    const std::set<QString> team = m_storage->write([](QSqlDatabase& db) {
        // One membership row per project, since the join finds the one login named. Descending id
        // with the limit picks the two newest active projects of category 1.
        appserver::run(db,
            u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FUNC_POSITION, STATE) SELECT v.ID, a.ID, 'Člen', "
            u"'A' "
            "FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = v.VERSION JOIN "
            "KM_AUTH a "
            "ON a.LOGIN_NAME = 'novak' WHERE p.ID_CAT = 1 AND p.STATE = 'A' ORDER BY p.ID DESC LIMIT 2"_s);
        // Reads the memberships back instead of assuming the two just added, so any the demo data
        // already had are expected as well. Category and state are not limited here because
        // expected() applies them.
        QSqlQuery q = appserver::run(db,
            u"SELECT p.PROJECT_ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
            "p.ACTIVE_VERSION WHERE EXISTS (SELECT 1 FROM PP_PROJ_TEAM m JOIN KM_AUTH a ON a.ID = m.ID_AUTH "
            "WHERE "
            "m.ID_VER = v.ID AND a.LOGIN_NAME = 'novak' AND m.STATE = 'A')"_s);
        std::set<QString> ids;
        while (q.next())
            ids.insert(q.value(0).toString());
        return ids;
    });
    // Runs the setter on a fresh default filter at once, so a case states just what differs from
    // the defaults and no case inherits from another.
    auto withF = [](std::function<void(ProjectFilter&)> f) {
        ProjectFilter pf;
        f(pf);
        return pf;
    };
    struct Case {
        // More than a label: the loop below skips the "leaves something out" check when it is
        // "defaults" or contains "blanks" or "no ". Renaming a case can switch that check on or
        // off.
        const char* what;
        ProjectFilter filter;
        Pred pred;
        // Has to repeat filter.state, because expected() cannot see the filter. The archive case
        // sets both to "N".
        QString state = u"A"_s;
    };
    // The plan cases follow the demo numbering, with two actions to a goal: goal 2 covers actions
    // 3 and 4, as (3 + 1) / 2 and (4 + 1) / 2 both give 2 in whole numbers. Domain 1 covers
    // actions up to 4. They look at the first action, while the action case wants a list of
    // exactly { 3 }.
    const std::vector<Case> cases = {
        { "defaults", {}, [](const DemoProject&) { return true; } },
        { "project id", withF([&](ProjectFilter& f) { f.projectId = u"  "_s + demo[10].projectId + u" "_s; }),
            [&](const DemoProject& p) { return p.projectId == demo[10].projectId; } },
        { "name", withF([](ProjectFilter& f) { f.name = u" revitalizace "_s; }),
            [](const DemoProject& p) { return p.name.contains(u"Revitalizace"_s); } },
        { "name of blanks", withF([](ProjectFilter& f) { f.name = u"   "_s; }),
            [](const DemoProject&) { return true; } },
        { "type", withF([](ProjectFilter& f) {
             f.codes = { { u"ID_TYPE"_s, 2 } };
         }),
            [](const DemoProject& p) { return p.type == 2; } },
        { "state", withF([](ProjectFilter& f) {
             f.codes = { { u"ID_STATE"_s, 30 } };
         }),
            [](const DemoProject& p) { return p.state == 30; } },
        { "support", withF([](ProjectFilter& f) {
             f.codes = { { u"ID_PUB"_s, 3 } };
         }),
            [](const DemoProject& p) { return p.pub == 3; } },
        { "sustainability", withF([](ProjectFilter& f) {
             f.codes = { { u"ID_TENAB"_s, 2 } };
         }),
            [](const DemoProject& p) { return p.tenab == 2; } },
        { "share", withF([](ProjectFilter& f) {
             f.codes = { { u"ID_RATIO"_s, 4 } };
         }),
            [](const DemoProject& p) { return p.ratio == 4; } },
        { "development plan", withF([](ProjectFilter& f) {
             f.codes = { { u"ID_IPR"_s, 3 } };
         }),
            [](const DemoProject& p) { return p.ipr == 3; } },
        { "type and state", withF([](ProjectFilter& f) {
             // Two codes in one filter must both hold, so a project of type 1 in another state
             // than 10 is left out.
             f.codes = { { u"ID_TYPE"_s, 1 }, { u"ID_STATE"_s, 10 } };
         }),
            [](const DemoProject& p) { return p.type == 1 && p.state == 10; } },
        { "start from", withF([](ProjectFilter& f) {
             // The demo dates are ISO text, which sorts as the dates do, so plain string
             // comparison gives the expected side. The bound itself is included.
             f.dates = { { u"START_DATE_FROM"_s, filterDate(2022, 3, 1) } };
         }),
            [](const DemoProject& p) { return p.start >= u"2022-03-01"_s; } },
        { "start to (sent as greater or equal)", withF([](ProjectFilter& f) {
             f.dates = { { u"START_DATE_TO"_s, filterDate(2021, 6, 1) } };
         }),
            [](const DemoProject& p) { return p.start <= u"2021-06-01"_s; } },
        { "stop between", withF([](ProjectFilter& f) {
             // Both conditions go out as greater or equal, yet the second must cap the range: a
             // stop on 2023-12-31 is in and one on 2024-01-01 is out.
             f.dates = { { u"STOP_DATE_FROM"_s, filterDate(2022, 1, 1) },
                 { u"STOP_DATE_TO"_s, filterDate(2023, 12, 31) } };
         }),
            [](const DemoProject& p) { return p.stop >= u"2022-01-01"_s && p.stop <= u"2023-12-31"_s; } },
        { "I submit", withF([](ProjectFilter& f) { f.personal = 1; }),
            [](const DemoProject& p) { return p.owner == novak; } },
        { "I carry", withF([](ProjectFilter& f) { f.personal = 2; }),
            [](const DemoProject& p) { return p.carrier == novak; } },
        { "I manage", withF([](ProjectFilter& f) { f.personal = 3; }),
            [](const DemoProject& p) { return p.manager == novak; } },
        { "my team", withF([](ProjectFilter& f) { f.personal = 4; }),
            [&](const DemoProject& p) { return team.count(p.projectId) > 0; } },
        { "I founded", withF([](ProjectFilter& f) { f.personal = 5; }),
            [](const DemoProject& p) { return p.creator == novak; } },
        { "submitted from the office's departments", withF([&](ProjectFilter& f) {
             // The id of the top node alone is sent. The server has to widen it to the departments
             // below, which the predicate does through officeNodes.
             f.units = QString::number(office);
             f.owner = true;
         }),
            [&](const DemoProject& p) { return in(officeNodes, department(p.owner)); } },
        { "units in all ticked roles", withF([&](ProjectFilter& f) {
             f.units = investice + u","_s + doprava;
             // The carrier is left unticked, so a project whose carrier sits in another department
             // still counts as long as owner and manager are both in the two units.
             f.owner = f.manager = true;
         }),
            [&](const DemoProject& p) { return inUnits(p.owner) && inUnits(p.manager); } },
        { "units in any ticked role", withF([&](ProjectFilter& f) {
             f.units = investice + u","_s + doprava;
             // The same two units as in the case before, but now one matching role is enough. A
             // filter that ignored this letter would return the smaller set.
             f.allRoles = u"N"_s;
             f.owner = f.carrier = f.manager = true;
         }),
            [&](const DemoProject& p) {
                return inUnits(p.owner) || inUnits(p.carrier) || inUnits(p.manager);
            } },
        { "a unit but no role ticked", withF([&](ProjectFilter& f) { f.units = investice; }),
            [](const DemoProject&) { return true; } },
        { "archive", withF([](ProjectFilter& f) { f.state = u"N"_s; }),
            [](const DemoProject&) { return true; }, u"N"_s },
        { "cost class 2 to 5 millions", withF([](ProjectFilter& f) {
             // Both bounds are inclusive: 2 000 000 and 5 000 000 themselves belong to the class.
             // The user's own range below travels in the same two fields.
             f.costsMin = u"2000000"_s;
             f.costsMax = u"5000000"_s;
         }),
            [](const DemoProject& p) { return p.costs >= 2e6 && p.costs <= 5e6; } },
        { "user cost range 1.5 to 3 millions", withF([](ProjectFilter& f) {
             f.costsMin = u"1500000"_s;
             f.costsMax = u"3000000"_s;
         }),
            [](const DemoProject& p) { return p.costs >= 1.5e6 && p.costs <= 3e6; } },
        { "investor: the office node", withF([&](ProjectFilter& f) { f.subj = office; }),
            [&](const DemoProject& p) { return in(officeNodes, p.investor); } },
        { "investor: technical services",
            withF([&](ProjectFilter& f) { f.subj = m_org.at(u"Technické služby Kormidov, p.o."_s); }),
            [&](const DemoProject& p) { return in(servicesNodes, p.investor); } },
        { "investor: one department", withF([&](ProjectFilter& f) { f.subj = m_org.at(u"Odbor dopravy"_s); }),
            [](const DemoProject& p) { return p.investor == u"Odbor dopravy"_s; } },
        { "plan action", withF([](ProjectFilter& f) { f.planField = u"ID_ACTION"_s, f.plan = 3; }),
            [](const DemoProject& p) { return p.planActions == std::vector<int> { 3 }; } },
        { "plan goal", withF([](ProjectFilter& f) { f.planField = u"ID_GOAL"_s, f.plan = 2; }),
            [](const DemoProject& p) { return !p.planActions.empty() && (p.planActions[0] + 1) / 2 == 2; } },
        { "plan domain", withF([](ProjectFilter& f) { f.planField = u"ID_DOMAIN"_s, f.plan = 1; }),
            [](const DemoProject& p) { return !p.planActions.empty() && p.planActions[0] <= 4; } },
        { "whole plan", withF([](ProjectFilter& f) { f.planField = u"ID_PLAN"_s, f.plan = 1; }),
            [](const DemoProject& p) { return !p.planActions.empty(); } },
        { "source phase", withF([](ProjectFilter& f) { f.phase = 2; }),
            [](const DemoProject& p) { return hasLine(p, [](const auto& l) { return l.phase == 2; }); } },
        { "external sources",
            withF([](ProjectFilter& f) { f.sourceField = u"SRC_TYPE"_s, f.sourceValue = u"E"_s; }),
            [](const DemoProject& p) {
                // A project with lines of both kinds belongs to this case and to the internal one
                // as well; the two do not split the list.
                return hasLine(p, [](const auto& l) { return external(l.source); });
            } },
        { "internal sources",
            withF([](ProjectFilter& f) { f.sourceField = u"SRC_TYPE"_s, f.sourceValue = u"I"_s; }),
            [](const DemoProject& p) {
                return hasLine(p, [](const auto& l) { return !external(l.source); });
            } },
        { "a donor", withF([](ProjectFilter& f) { f.sourceField = u"ID_DON"_s, f.sourceValue = u"2"_s; }),
            [](const DemoProject& p) {
                // Donor 2 stands behind sources 2 and 3, so the server has to go from the line's
                // source to its donor rather than compare the line's own id.
                return hasLine(p, [](const auto& l) { return donor(l.source) == 2; });
            } },
        { "a source", withF([](ProjectFilter& f) { f.sourceField = u"ID_SRC"_s, f.sourceValue = u"6"_s; }),
            [](const DemoProject& p) { return hasLine(p, [](const auto& l) { return l.source == 6; }); } },
        { "a tree node of no known level", withF([](ProjectFilter& f) { f.emptyCondition = true; }),
            [](const DemoProject&) { return true; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the filter in the DEFAULT store, so their order does not matter. The
        // category is fixed at 1, the default that no case changes.
        const int want = expected(1, c.state, c.pred);
        EXPECT_EQ(count(sid, c.filter.json()), want);
        // Every condition finds something and leaves something out, except the plain defaults.
        if (std::string(c.what) != "defaults" && std::string(c.what).find("blanks") == std::string::npos
            && std::string(c.what).find("no ") == std::string::npos && c.state == u"A"_s)
            EXPECT_LT(want, expected(1, c.state, [](const DemoProject&) { return true; }));
        // Guards against an empty match: if both sides were zero, the equality above would hold
        // without showing that the condition works.
        EXPECT_GT(want, 0);
    }
}

TEST_F(ProjectListTest, ContractTabFilters)
{
    const std::string sid = session("novak");
    const auto demo = appserver::demoProjects();
    // Builds the contract tab's filter by hand, because its order differs from that of
    // ProjectFilter: STATE comes before ID_SUBJ_YES_AND and the tab's own conditions follow at the
    // end.
    auto contract = [](std::vector<std::pair<QString, QString>> extra, QString state = u"A"_s) {
        TFiltrList list;
        list.AddField(u"ACTIVE"_s, u"0"_s, TOperator::opEqual, false);
        list.AddField(u"ID_CAT"_s, u"2"_s, TOperator::opEqual, false);
        list.AddField(u"STATE"_s, state, TOperator::opEqual, false);
        list.AddField(u"ID_SUBJ_YES_AND"_s, u"A"_s, TOperator::opEqual, false);
        for (const auto& [f, v] : extra)
            list.AddField(f, v, TOperator::opEqual, false);
        return Json::parse(TFiltrList::ToJSON(&list).dump());
    };
    // Supplies both the contract number and the manager looked for. If the demo list is reordered
    // so that no unarchived contract matches, the check for more than zero fails and points here.
    const DemoProject& sample = demo[160];
    // An index into the demo people. The filter sends manager + 1, the login identity, while the
    // predicate compares the index itself.
    const int manager = sample.manager;
    struct Case {
        const char* what;
        Json filter;
        // These predicates test the archive flag themselves, so the loop below counts by category
        // alone and does not go through expected().
        Pred pred;
    } cases[] = {
        { "defaults", contract({}), [](const DemoProject& p) { return !p.archived; } },
        { "contract number", contract({ { u"CONTRACT_NUM"_s, sample.contractNum } }),
            [&](const DemoProject& p) { return !p.archived && p.contractNum == sample.contractNum; } },
        { "head of department chosen", contract({ { u"ID_MANAGER"_s, QString::number(manager + 1) } }),
            [&](const DemoProject& p) { return !p.archived && p.manager == manager; } },
        { "archive", contract({}, u"N"_s), [](const DemoProject& p) { return p.archived; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int want = 0;
        for (const DemoProject& p : demo)
            want += p.category == 2 && c.pred(p);
        EXPECT_GT(want, 0);
        // Filters a store of its own, CAT_CONTRACT. The export below gets no filter, just this
        // name, so it has to come after this call.
        EXPECT_EQ(count(sid, c.filter, "CAT_CONTRACT"), want);
        // The export reads the same rows, whatever the project store holds.
        EXPECT_EQ(
            int(result(sid, "TdsnProject", "getResult", { "CAT_CONTRACT" })["CONTRACT_NUM"].size()), want);
    }
}

TEST_F(ProjectListTest, SortsByEveryVisibleColumnAndPagesThroughTheWholeList)
{
    const std::string sid = session("novak");
    // Also leaves the default filter in the DEFAULT store, and every sorted read below depends on
    // it.
    const int total = count(sid, ProjectFilter().json());
    // More than 50 rows means at least three pages of 25, and a first page that is certain to be
    // full, which the loop below relies on.
    ASSERT_GT(total, 50);
    for (const char* field : { "PROJECT_ID", "NAME", "BUSSINESS_NAME_DEPT_CARRIER",
             "BUSSINESS_NAME_DEPT_OWNER", "ID_TYPE", "ID_STATE", "REQUIRED_APPR", "BUDG_REQUIRED_APPR",
             "START_DATE", "STOP_DATE", "NUM_ACTIONS", "EXTERNAL_SOURCE_NAME", "EXTERNAL_SOURCE_PHASE",
             "COSTS", "ID_PUB", "ID_SUBJ", "FULL_NAME_CARRIER", "FULL_NAME_OWNER", "FULL_NAME_MANAGER",
             "EXTERNAL_SOURCE_COUNT", "INTERNAL_SOURCE_COUNT", "VER_CREATE_PERSON_NAME", "VER_CREATE_TIME",
             "AUDIT_TIME", "AUDIT_PERSON_NAME", "CONTRACT_NUM" }) {
        for (const bool descending : { false, true }) {
            SCOPED_TRACE(std::string(field) + (descending ? " desc" : " asc"));
            // Uses call() rather than result() so that a refused sort field shows the status and
            // the raw reply next to the field's name.
            const Reply r = call(sid, "TdsnProject", "setOrder",
                { sortBy(QString::fromLatin1(field), descending), "DEFAULT" });
            ASSERT_EQ(r.status, 200) << r.raw;
            // A status of 200 for the order alone would not show that the sort works; the page
            // read afterwards has to deliver its rows too.
            EXPECT_EQ(result(sid, "TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" })["ID"].size(), 25u);
        }
    }
    // Pages by cost, in order, hold every row of the export read exactly once.
    result(sid, "TdsnProject", "setOrder", { sortBy(u"COSTS"_s, true), "DEFAULT" });
    std::vector<std::int64_t> paged;
    // Higher than any cost in the list, so the first row passes the descending check.
    double last = 1e18;
    // Row numbers start at 1. With 60 rows the pages start at 1, 26 and 51, and the last holds
    // min(25, 60 - 51 + 1) = 10 rows.
    for (int from = 1; from <= total; from += 25) {
        const Json page = result(sid, "TdsnProject", "getResultLimit", { from, 25, "DEFAULT" });
        EXPECT_EQ(int(page["ID"].size()), std::min(25, total - from + 1));
        // Replies are held by column: page["ID"][i] and page["COSTS"][i] are the same row.
        for (size_t i = 0; i < page["ID"].size(); ++i) {
            paged.push_back(page["ID"][i].get<std::int64_t>());
            // Equal costs are allowed, and last is carried over from page to page, so the order is
            // checked across the page breaks too.
            EXPECT_LE(page["COSTS"][i].get<double>(), last);
            last = page["COSTS"][i].get<double>();
        }
    }
    const Json all = result(sid, "TdsnProject", "getResult", { "DEFAULT" });
    // Compares the sequence, not just the set. Projects of equal cost must therefore come in the
    // same order from the pages as from the export.
    EXPECT_EQ(all["ID"], Json(paged));
    // A row shown on two pages would make the set smaller than the total, even if another row were
    // missing and the count came out right.
    EXPECT_EQ(std::set<std::int64_t>(paged.begin(), paged.end()).size(), size_t(total));
}

TEST_F(ProjectListTest, ComputedColumnsOfAProject)
{
    const std::string sid = session("novak");
    const auto demo = appserver::demoProjects();
    const DemoProject& p = demo[33]; // two budget sources, actions, plan
    ProjectFilter f;
    f.projectId = p.projectId;
    // Stops the test unless exactly one project matches, since everything below reads row 0. The
    // call also sets the filter for that read.
    ASSERT_EQ(count(sid, f.json()), 1);
    const Json row = result(sid, "TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
    int ext = 0, in = 0;
    // The conditional picks which counter to raise, so each budget line adds to exactly one of the
    // two.
    for (const auto& l : p.budget)
        (external(l.source) ? ext : in) += 1;
    EXPECT_EQ(row["EXTERNAL_SOURCE_COUNT"][0], ext);
    EXPECT_EQ(row["INTERNAL_SOURCE_COUNT"][0], in);
    EXPECT_EQ(row["NUM_ACTIONS"][0], p.actions);
    // An equivalence in both directions: the phase is blank when there is no external source and
    // filled when there is one.
    EXPECT_EQ(row["EXTERNAL_SOURCE_PHASE"][0].get<std::string>().empty(), ext == 0);
    const auto person = appserver::demoPeople()[size_t(p.carrier)];
    EXPECT_EQ(
        QString::fromStdString(row["BUSSINESS_NAME_DEPT_CARRIER"][0].get<std::string>()), person.department);
    // The column before gives the carrier's department; this one gives the organisation above it,
    // which is the top office.
    EXPECT_EQ(row["BUSSINESS_NAME_ORG_CARRIER"][0], "Magistrát města Kormidova");
    EXPECT_EQ(QString::fromStdString(row["BUSSINESS_NAME"][0].get<std::string>()), p.investor);
    EXPECT_FALSE(row["AUDIT_TIME"][0].is_null());
    EXPECT_NE(
        row["AUDIT_DESCRIPTION"][0].get<std::string>().find(p.projectId.toStdString()), std::string::npos);
    EXPECT_FALSE(row["PUB_NAME"][0].get<std::string>().empty());
    // The financing report's source names: one per source of the budget, in its order.
    const Json sources = result(sid, "TdsnProject", "getProjectSources", Json::array({ row["ID"][0] }));
    // Comparing whole arrays checks the number and the order of the lines at once. A budget with
    // sources 1 and 3, for example, must give "N", "A".
    Json flags = Json::array();
    for (const auto& l : p.budget)
        flags.push_back(external(l.source) ? "A" : "N");
    EXPECT_EQ(sources["EXTERNAL_SRC"], flags);
    EXPECT_EQ(sources["SOURCE_NAME"].size(), p.budget.size());
}

TEST_F(ProjectListTest, RenewAndArchiveAreAuditedAndPaged)
{
    const std::string admin = session("admin");
    // Both position checks below depend on this filter: it limits the store to active projects, so
    // an archived one has no place in it.
    result(admin, "TdsnProject", "setFiltr", { ProjectFilter().json(), "DEFAULT" });
    const Json page = result(admin, "TdsnProject", "getResultLimit", { 1, 1, "DEFAULT" });
    const auto id = page["ID"][0].get<std::int64_t>();
    const auto version = page["ID_VER"][0].get<std::int64_t>();
    const Json project = record("u_RecProject.TProjectRecordInit", { { "Id", id } });
    // Position 0 means the project is not in the filtered list after archiving. Renewing it must
    // give a position above 0 again.
    EXPECT_EQ(
        result(admin, "TdsnProject", "delRecord", { project, "DEFAULT", true })["fields"]["Position"], 0);
    EXPECT_GT(
        result(admin, "TdsnProject", "undelRecord", { project, "DEFAULT", true })["fields"]["Position"], 0);

    // The audit window's road: empty lists, then the version's filter at every page.
    const std::string novak = session("novak");
    result(novak, "TdsnProjectAudit", "setFiltr", { Json(), "DEFAULT" });
    result(novak, "TdsnProjectAudit", "setOrder", { Json(), "DEFAULT" });
    TFiltrList byVersion;
    byVersion.AddField(u"ID_VER"_s, QString::number(version), TOperator::opEqual, false);
    result(novak, "TdsnProjectAudit", "setFiltr",
        { Json::parse(TFiltrList::ToJSON(&byVersion).dump()), "DEFAULT" });
    // Three entries: the founding, plus the archiving and the renewal made above. The project must
    // therefore have just its founding entry before this test touches it.
    EXPECT_EQ(result(novak, "TdsnProjectAudit", "getRecordCount", { "DEFAULT" }), 3);
    // The newest entry comes first, although the order list sent was empty. The page of two shows
    // the renewal and the archiving, and the next one, from row 3, has just the founding left.
    const Json audit = result(novak, "TdsnProjectAudit", "getResultLimit", { 1, 2, "DEFAULT" });
    EXPECT_EQ(audit["LAST_ACTION"], Json::array({ "R", "D" }));
    // Novák is reading, but the name must be that of the administrator who made the change.
    EXPECT_EQ(audit["CREATE_PERSON_NAME"][0], "Správce Systému");
    EXPECT_EQ(result(novak, "TdsnProjectAudit", "getResultLimit", { 3, 25, "DEFAULT" })["LAST_ACTION"],
        Json::array({ "I" }));
    for (const char* field : { "CREATE_TIME", "CREATE_PERSON_NAME", "DESCRIPTION" })
        EXPECT_EQ(call(novak, "TdsnProjectAudit", "setOrder",
                      { sortBy(QString::fromLatin1(field), true), "DEFAULT" })
                      .status,
            200);
    // The list shows the last change.
    ProjectFilter f;
    f.projectId = QString::fromStdString(page["PROJECT_ID"][0].get<std::string>());
    // Set anew because this is Novák's session; the filter above was set in the administrator's.
    result(novak, "TdsnProject", "setFiltr", { f.json(), "DEFAULT" });
    EXPECT_EQ(result(novak, "TdsnProject", "getResultLimit", { 1, 1, "DEFAULT" })["AUDIT_PERSON_NAME"][0],
        "Správce Systému");
}

TEST_F(ProjectListTest, EveryWriteOfAVersionsSubRecordLeavesAnAuditEntry)
{
    // The description writeRecord needs for the budget's source lines. Without it there is nothing
    // to write with, so the test stops here.
    const auto* lines = appserver::Catalogue::instance().find(u"TdsnProjectBillSrc"_s);
    ASSERT_NE(lines, nullptr);
    appserver::UserIdentity user;
    // The same 2 is written into the counting query below. Change both together, or the new
    // entries will not be counted.
    user.authId = 2;
    user.rights = { u"Role_Project_Admin"_s };
    const auto entries = [&](qint64 version) {
        return m_storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(db,
                u"SELECT COUNT(*) FROM PP_PROJ_AUDIT WHERE ID_VER = ? AND CREATE_ID_AUTH = 2"_s, { version })
                .toInt();
        });
    };
    // An open budget: the current version of an active project's active version, not locked.
    const auto ids = m_storage->read([](QSqlDatabase& db) {
        // Picks the lowest budget id that meets all the conditions. The inner MAX keeps a
        // superseded budget version from being chosen, and both lock columns must be 'N'.
        QSqlQuery q = appserver::run(db,
            u"SELECT b.ID, b.ID_VER FROM PP_BILL b JOIN PP_PROJ_VER v ON v.ID = b.ID_VER JOIN PP_PROJ p ON "
            "p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' WHERE b.BUDG_LOCK = 'N' AND "
            "b.BUDG_OO_LOCK = 'N' AND b.VERSION = (SELECT MAX(x.VERSION) FROM PP_BILL x WHERE x.ID_VER = "
            "b.ID_VER) "
            "ORDER BY b.ID LIMIT 1"_s);
        q.next();
        return std::pair { q.value(0).toLongLong(), q.value(1).toLongLong() };
    });
    const qint64 budget = ids.first;
    const qint64 version = ids.second;
    // The demo data may already hold entries by this person, so the test measures the increase and
    // not the total.
    const int before = entries(version);
    // Two internal sources and a phase of their type.
    const qint64 line = m_storage->write([&](QSqlDatabase& db) {
        // Id 0 asks for a new record, and the id returned links the next two writes to the same
        // line. Adding, changing the source from 1 to 6 and archiving are three writes.
        const qint64 id = appserver::writeRecord(db, *lines, appserver::WriteKind::Add,
            record("u_recProjectBill.TProjectBillSrcRecord",
                { { "Id", 0 }, { "IDBudg", budget }, { "IDSrc", 1 }, { "IDPhase", 1 }, { "IDCat", 1 } }),
            user);
        appserver::writeRecord(db, *lines, appserver::WriteKind::Update,
            record("u_recProjectBill.TProjectBillSrcRecord", { { "Id", id }, { "IDSrc", 6 } }), user);
        appserver::writeRecord(db, *lines, appserver::WriteKind::Archive,
            record("u_recProjectBill.TProjectBillSrcRecord", { { "Id", id } }), user);
        return id;
    });
    EXPECT_GT(line, 0);
    // One entry for each write, filed under the version although the record names just the budget
    // or the line. A write without an entry, or with two, breaks the sum.
    EXPECT_EQ(entries(version), before + 3);
}

TEST_F(ProjectListTest, FinancingAndOperatingCostReportsByYearGroups)
{
    const std::string sid = session("novak");
    const auto demo = appserver::demoProjects();
    // The first of the four single years in the reports. 2021 falls into group 1, 2022 to 2025
    // into groups 2 to 5, and 2026 into group 6.
    const int base = 2022;
    // Groups: whole, before, base .. base+3, after.
    auto group = [&](int year) { return year < base ? 1 : year > base + 3 ? 6 : 2 + year - base; };
    auto sums = [&](const std::vector<appserver::DemoSourceLine>& ls, const std::function<bool(int)>& take) {
        // Seven groups of three figures: total, external and internal. Group g starts at 3 * g.
        std::vector<double> out(21, 0.0);
        for (const auto& l : ls) {
            if (!take(l.source))
                continue;
            for (const auto& a : l.items) {
                // Each amount is counted twice, in the whole and in its year's group. An external
                // 100 in 2023 is group 3, so it adds to out[0] and out[1] and then to out[9] and
                // out[10].
                for (const int g : { 0, group(a.year) }) {
                    out[size_t(3 * g)] += a.amount;
                    out[size_t(3 * g + (external(l.source) ? 1 : 2))] += a.amount;
                }
            }
        }
        return out;
    };
    // In the order of the group numbers. The first name is a placeholder, because check() takes
    // the name of the whole from its own argument.
    const char* const groups[] = { "VSE", "ROKY_PRED", "ROK0", "ROK1", "ROK2", "ROK3", "ROKY_PO" };
    auto check = [&](const Json& table, size_t row, const char* stem, const char* all,
                     const std::vector<double>& want) {
        for (size_t g = 0; g < 7; ++g) {
            // The two reports name the whole differently, SUMA_NAKLADY_VSE and SUMA_COST_ALL,
            // while the year groups share their endings.
            const std::string name = std::string(stem) + (g == 0 ? all : groups[g]);
            EXPECT_NEAR(table[name][row].get<double>(), want[3 * g], 0.01) << name;
            EXPECT_NEAR(table[name + "_EXT"][row].get<double>(), want[3 * g + 1], 0.01) << name;
            EXPECT_NEAR(table[name + "_INT"][row].get<double>(), want[3 * g + 2], 0.01) << name;
        }
    };
    const DemoProject& p = demo[33];
    ProjectFilter f;
    f.projectId = p.projectId;
    // The report call receives a store's name and not a filter, so the filter must be in that
    // store first.
    result(sid, "TdsnProject", "setFiltr", { f.json(), "PROJECT_BUDG" });
    const Json budg = result(sid, "TdsnProject", "getProjectListBudg", { base, "PROJECT_BUDG", "" });
    ASSERT_EQ(budg["ID_VER"].size(), 1u);
    EXPECT_EQ(budg["PROJECT_ID"][0], p.projectId.toStdString());
    EXPECT_EQ(budg["ID_VER_1"][0], budg["ID_VER"][0]);
    check(budg, 0, "SUMA_NAKLADY_", "VSE", sums(p.budget, [](int) { return true; }));

    // A section of external sources on its own store: only those lines count.
    TFiltrList section;
    // Holds the section's condition alone, without category or state. Which projects appear is
    // still decided by the main store.
    section.AddField(u"SRC_TYPE"_s, u"E"_s, TOperator::opEqual, false);
    result(sid, "TdsnProject", "setFiltr",
        { Json::parse(TFiltrList::ToJSON(&section).dump()), "PROJECT_BUDG_1" });
    const Json sub
        = result(sid, "TdsnProject", "getProjectListBudg", { base, "PROJECT_BUDG", "PROJECT_BUDG_1" });
    ASSERT_EQ(sub["ID_VER"].size(), 1u);
    // With just external lines taken, the internal figures are expected to be zero and each total
    // to equal its external part.
    check(sub, 0, "SUMA_NAKLADY_", "VSE", sums(p.budget, external));

    // The external root as the one section of the main list.
    ProjectFilter any;
    // Here the source condition sits in the main filter, so it decides which projects are listed.
    // The value is sent with its quotes, and 'A' stands for external, where SRC_TYPE uses E.
    any.sourceField = u"SRC_TYPE_IN"_s;
    any.sourceValue = u"'A'"_s;
    result(sid, "TdsnProject", "setFiltr", { any.json(), "PROJECT_BUDG" });
    const int withExternal = expected(1, u"A"_s,
        [](const DemoProject& d) { return hasLine(d, [](const auto& l) { return external(l.source); }); });
    EXPECT_EQ(result(sid, "TdsnProject", "getProjectListBudg", { base, "PROJECT_BUDG", "" })["ID_VER"].size(),
        size_t(withExternal));

    // Operating costs of the finished and running projects.
    const DemoProject& running = demo[34];
    // Without operating costs all the expected sums would be zero and the comparison would show
    // little.
    ASSERT_FALSE(running.operatingCosts.empty());
    ProjectFilter r;
    r.projectId = running.projectId;
    result(sid, "TdsnProject", "setFiltr", { r.json(), "PROJECT_COST" });
    const Json cost = result(sid, "TdsnProject", "getProjectListCost", { base, "PROJECT_COST" });
    ASSERT_EQ(cost["ID_VER"].size(), 1u);
    check(cost, 0, "SUMA_COST_", "ALL", sums(running.operatingCosts, [](int) { return true; }));

    // A budget reworked over several versions counts with its current version only.
    const DemoProject& reworked = demo[31];
    ASSERT_GT(reworked.budgetVersions, 1);
    ProjectFilter w;
    w.projectId = reworked.projectId;
    result(sid, "TdsnProject", "setFiltr", { w.json(), "PROJECT_BUDG" });
    const Json current = result(sid, "TdsnProject", "getProjectListBudg", { base, "PROJECT_BUDG", "" });
    ASSERT_EQ(current["ID_VER"].size(), 1u);
    // The demo record holds just the lines of the current version. If the older versions were
    // added in, these sums would come out too high.
    check(current, 0, "SUMA_NAKLADY_", "VSE", sums(reworked.budget, [](int) { return true; }));
    EXPECT_EQ(
        result(sid, "TdsnProject", "getProjectSources", Json::array({ current["ID"][0] }))["SOURCE_NAME"]
            .size(),
        reworked.budget.size());
}

// The grids read many projects at once by joins of their own: every column of the list comes out
// as the list's own page shows it, row by row in the list's order, for projects and contracts.
TEST_F(ProjectListTest, ReportGridsCarryTheListsColumnsOfEveryProject)
{
    const std::string sid = session("admin");
    for (const int category : { 1, 2 }) {
        SCOPED_TRACE(category);
        ProjectFilter f;
        f.category = category;
        for (const char* store : { "PROJECT_BUDG", "PROJECT_COST" })
            result(sid, "TdsnProject", "setFiltr", { f.json(), store });
        // A limit far above the size of the demo list, so that one page holds all the rows and can
        // be compared with the grids column by column.
        const Json page = result(sid, "TdsnProject", "getResultLimit", { 1, 10000, "PROJECT_BUDG" });
        // A single row could not show whether the grids keep the list's order.
        ASSERT_GT(page["ID"].size(), 1u);
        const Json grids[] = { result(sid, "TdsnProject", "getProjectListBudg", { 2022, "PROJECT_BUDG", "" }),
            result(sid, "TdsnProject", "getProjectListCost", { 2022, "PROJECT_COST" }) };
        for (const Json& grid : grids) {
            for (const auto& [name, values] : page.items()) {
                if (name == "table")
                    continue;
                // The grid has an ID_VER of its own, and the list's column of that name is carried
                // as ID_VER_1.
                const std::string inGrid = name == "ID_VER" ? "ID_VER_1" : name;
                ASSERT_TRUE(grid.contains(inGrid)) << name;
                // Compares whole columns, so a missing row, a swapped pair or one differing value
                // fails under the column's name.
                EXPECT_EQ(grid[inGrid], values) << name;
            }
        }
    }
}

// The names of a version's external sources, each once, in order, joined by "; "; none for a
// version without amounts in the grid's lines.
TEST_F(ProjectListTest, ReportGridsNameTheExternalSourcesInOrder)
{
    const std::string sid = session("admin");
    const auto demo = appserver::demoProjects();
    const auto sourceName = [this](int source) {
        return m_storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(db, u"SELECT NAME FROM FS_SRC WHERE ID = ?"_s, { source }).toString();
        });
    };
    const auto names = [&](const std::vector<appserver::DemoSourceLine>& lines) {
        // The set does the sorting and also drops repeats: two lines of one source give the name
        // once.
        std::set<std::string> sorted; // UTF-8 bytes, the database's own order
        bool amounts = false;
        for (const auto& l : lines) {
            // An amount on any line is enough, internal lines included. An external source without
            // amounts is therefore still named if another line has some.
            amounts = amounts || !l.items.empty();
            if (external(l.source))
                sorted.insert(sourceName(l.source).toStdString());
        }
        std::string out;
        for (const std::string& n : sorted)
            out += (out.empty() ? "" : "; ") + n;
        return amounts ? out : std::string();
    };
    for (const DemoProject& p : demo) {
        if (p.category != 1 || p.archived)
            continue;
        SCOPED_TRACE(p.projectId.toStdString());
        ProjectFilter f;
        f.projectId = p.projectId;
        result(sid, "TdsnProject", "setFiltr", { f.json(), "PROJECT_BUDG" });
        const Json budg = result(sid, "TdsnProject", "getProjectListBudg", { 2022, "PROJECT_BUDG", "" });
        ASSERT_EQ(budg["ID_VER"].size(), 1u);
        EXPECT_EQ(budg["NAZEV_FIN_ZDROJE_EXT"][0], names(p.budget));
        // Reads the store filtered for the budget grid. The store settles just which projects are
        // listed, so both grids can share it.
        const Json cost = result(sid, "TdsnProject", "getProjectListCost", { 2022, "PROJECT_BUDG" });
        EXPECT_EQ(cost["NAZEV_ZDROJE_EXT"][0], names(p.operatingCosts));
    }

    // A second external source on a budget of one: both names, in order.
    const auto one = std::find_if(demo.begin(), demo.end(), [](const DemoProject& p) {
        // Needs amounts as well as an external source, because the grid names no sources for a
        // version without amounts.
        return p.category == 1 && !p.archived && hasLine(p, [](const auto& l) { return external(l.source); })
            && hasLine(p, [](const auto& l) { return !l.items.empty(); });
    });
    ASSERT_NE(one, demo.end());
    const int first = std::find_if(one->budget.begin(), one->budget.end(), [](const auto& l) {
        return external(l.source);
    })->source;
    int second = 2;
    // Tries the external sources from 2 upwards and passes over those the budget already uses.
    // With source 2 in use the result is 3; the check below fails if none of the four is free.
    while (second == first || hasLine(*one, [&](const auto& l) { return l.source == second; }))
        ++second;
    ASSERT_TRUE(external(second));
    const qint64 budget
        = value(u"SELECT b.ID FROM PP_BILL b WHERE b.ID_VER = (SELECT ID_VER FROM PP_PROJ_LIST "
                "WHERE PROJECT_ID = ?) AND b.STATE = 'A' ORDER BY b.VERSION DESC LIMIT 1"_s,
            { one->projectId });
    // The new line gets no amounts of its own. Its name must appear all the same, as the budget
    // has amounts on another line.
    exec(u"INSERT INTO PP_BILL_SRC (ID_BUDG, ID_SRC, ID_PHASE, ID_CAT, STATE) VALUES (?, ?, "
         "(SELECT MIN(ID) FROM PP_BILL_PHA), 1, 'A')"_s,
        { budget, second });
    std::vector<std::string> both = { sourceName(first).toStdString(), sourceName(second).toStdString() };
    // Byte order, as in the set used by names() above, so accented letters sort the same way on
    // both sides.
    std::sort(both.begin(), both.end());
    ProjectFilter f;
    f.projectId = one->projectId;
    result(sid, "TdsnProject", "setFiltr", { f.json(), "PROJECT_BUDG" });
    EXPECT_EQ(result(sid, "TdsnProject", "getProjectListBudg",
                  { 2022, "PROJECT_BUDG", "" })["NAZEV_FIN_ZDROJE_EXT"][0],
        both[0] + "; " + both[1]);
}

TEST_F(ProjectListTest, SourceSectionsJoinedByTheirSwitch)
{
    const std::string sid = session("novak");
    auto filter = [](const char* all) {
        // The financing tab's sections: the external root and donor 1 (the city).
        auto parsed = TFiltrList::FromJSON(wire::Json::parse(ProjectFilter().json().dump()));
        // The switch between the two sections added next: "A" wants both met and "N" is content
        // with either.
        parsed->AddField(u"SRC_AND"_s, QLatin1String(all), TOperator::opEqual, false);
        parsed->AddField(u"SRC_TYPE_IN"_s, u"'A'"_s, TOperator::opIn, false);
        parsed->AddField(u"ID_DON_IN"_s, u"1"_s, TOperator::opIn, false);
        return Json::parse(TFiltrList::ToJSON(parsed.get()).dump());
    };
    auto has = [](const DemoProject& p, bool both) {
        // No single line can meet both sections: donor 1 has sources 1 and 6, which are internal.
        // With "A" the server must look for the two among different lines of one project.
        const bool ext = hasLine(p, [](const auto& l) { return external(l.source); });
        const bool city = hasLine(p, [](const auto& l) { return donor(l.source) == 1; });
        return both ? ext && city : ext || city;
    };
    EXPECT_EQ(
        count(sid, filter("A")), expected(1, u"A"_s, [&](const DemoProject& p) { return has(p, true); }));
    EXPECT_EQ(
        count(sid, filter("N")), expected(1, u"A"_s, [&](const DemoProject& p) { return has(p, false); }));
}

// A version's author and last editor are the people who carry those login identities, in the list
// and in its grids, whatever the people's own ids: here an identity passed to a new person.
TEST_F(ProjectListTest, VersionAuthorsAreThePeopleOfTheirLoginIdentities)
{
    const std::string sid = session("admin");
    const QString projectId = text(u"SELECT PROJECT_ID FROM PP_PROJ_LIST WHERE ID_CAT = 1 AND STATE = 'A' "
                                   "ORDER BY ID DESC LIMIT 1"_s);
    const qint64 version = value(u"SELECT ID_VER FROM PP_PROJ_LIST WHERE PROJECT_ID = ?"_s, { projectId });
    const qint64 author = value(u"SELECT CREATE_ID_AUTH FROM PP_PROJ_VER WHERE ID = ?"_s, { version });
    // Takes the identity away from its holder first, so that the new person is the one who carries
    // it.
    exec(u"UPDATE RO_PERSON SET ID_AUTH = NULL WHERE ID_AUTH = ?"_s, { author });
    const qint64 person
        = exec(u"INSERT INTO RO_PERSON (NAME, SURNAME, ID_AUTH, STATE) VALUES ('Iva', 'Nová', ?, 'A')"_s,
            { author });
    // Makes sure the new person's own id differs from the identity. If they were equal, a lookup
    // by the wrong one of the two would go unnoticed.
    ASSERT_NE(person, author);
    // The last editor gets the same identity, so one new person covers both name columns.
    exec(u"UPDATE PP_PROJ_VER SET CHANGE_ID_AUTH = ? WHERE ID = ?"_s, { author, version });
    ProjectFilter f;
    f.projectId = projectId;
    result(sid, "TdsnProject", "setFiltr", { f.json(), "DEFAULT" });
    const Json row = result(sid, "TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
    result(sid, "TdsnProject", "setFiltr", { f.json(), "PROJECT_BUDG" });
    const Json grid = result(sid, "TdsnProject", "getProjectListBudg", { 2022, "PROJECT_BUDG", "" });
    for (const Json* read : { &row, &grid }) {
        // Confirms that each read holds exactly the one version before its names are compared.
        ASSERT_EQ((*read)["ID_VER"], Json::array({ version }));
        EXPECT_EQ((*read)["VER_CREATE_PERSON_NAME"], Json::array({ "Iva Nová" }));
        EXPECT_EQ((*read)["VER_CHANGE_PERSON_NAME"], Json::array({ "Iva Nová" }));
    }
}

// A section list of several donors or sources, repeated items and other spellings of one item
// among them: with "N" a project with a line of any of them, with "A" one with lines of every one.
// A list of thousands of donors (most of them unknown) is answered as a short one.
TEST_F(ProjectListTest, SourceListsMeetAnyOrEveryItem)
{
    const std::string sid = session("novak");
    struct Case {
        const char* field;
        std::string list;
        // A case fills one of the two sets and leaves the other empty; the loop tells by that
        // which kind of item the list holds.
        std::set<int> donors; // the donors a project must have lines of (any or all)
        std::set<int> sources;
    };
    std::string many;
    std::set<int> manyDonors;
    // Builds "3000,2999,...,1". Only donors 1 to 4 exist in the demo table, so "any" finds each
    // project with a source line, while "all" can find none.
    for (int d = 3000; d >= 1; --d) {
        many += (many.empty() ? "" : ",") + std::to_string(d);
        manyDonors.insert(d);
    }
    // The second case repeats donor 1 and writes 2 also as "02", with a blank after a comma. It
    // must give the same result as "1,2", so items have to be compared as numbers and counted
    // once.
    const Case cases[] = {
        { "ID_DON_IN", "1,2", { 1, 2 }, {} },
        { "ID_DON_IN", "2, 1,02,1", { 1, 2 }, {} },
        { "ID_SRC_IN", "1,3,6", {}, { 1, 3, 6 } },
        { "ID_SRC_IN", "6,6", {}, { 6 } },
        { "ID_DON_IN", "3", { 3 }, {} },
        { "ID_DON_IN", many, manyDonors, {} },
    };
    for (const Case& c : cases) {
        for (const bool all : { true, false }) {
            // Cuts the list to 20 characters, or the longest case would flood a failure message.
            SCOPED_TRACE(std::string(c.field) + " " + c.list.substr(0, 20) + (all ? " all" : " any"));
            auto parsed = TFiltrList::FromJSON(wire::Json::parse(ProjectFilter().json().dump()));
            parsed->AddField(u"SRC_AND"_s, all ? u"A"_s : u"N"_s, TOperator::opEqual, false);
            parsed->AddField(QLatin1String(c.field), QString::fromStdString(c.list), TOperator::opIn, false);
            const auto has = [&](const DemoProject& p, int item, bool isDonor) {
                return hasLine(
                    p, [&](const auto& l) { return (isDonor ? donor(l.source) : l.source) == item; });
            };
            const auto meets = [&](const DemoProject& p) {
                const std::set<int>& items = c.donors.empty() ? c.sources : c.donors;
                const auto one = [&](int item) { return has(p, item, !c.donors.empty()); };
                // Each item may be met by a different line: "1,3,6" with "all" needs a project
                // with lines of all three sources, not one line that is all of them.
                return all ? std::all_of(items.begin(), items.end(), one)
                           : std::any_of(items.begin(), items.end(), one);
            };
            // Zero is a valid expectation here, as for the 3000 donors with "all", so there is no
            // check for more than zero.
            const int want = expected(1, u"A"_s, meets);
            EXPECT_EQ(count(sid, Json::parse(TFiltrList::ToJSON(parsed.get()).dump())), want);
        }
    }
}

// The summary's budget section prints each source line's request state as the list shows it: the
// line's phase ("Příprava", "Realizace", "Udržitelnost" in the demo), internal and external lines
// alike, never the line's cost category.
TEST_F(ProjectListTest, TheSummaryPrintsEachSourcesRequestStateAsTheListShowsIt)
{
    const std::string sid = session("admin");
    const std::map<int, std::string> phaseNames
        = { { 1, "Příprava" }, { 2, "Realizace" }, { 3, "Udržitelnost" } };
    const auto demo = appserver::demoProjects();
    int checked = 0;
    for (const DemoProject& p : demo) {
        const bool hasExternal
            = std::any_of(p.budget.begin(), p.budget.end(), [](const auto& l) { return external(l.source); });
        const bool hasInternal = std::any_of(
            p.budget.begin(), p.budget.end(), [](const auto& l) { return !external(l.source); });
        // Needs both kinds of source in one budget, so that the report's two kinds of line are
        // checked side by side.
        if (p.category != 1 || p.archived || !hasExternal || !hasInternal)
            continue;
        SCOPED_TRACE(p.projectId.toStdString());
        ProjectFilter f;
        f.projectId = p.projectId;
        ASSERT_EQ(count(sid, f.json()), 1);
        const Json row = result(sid, "TdsnProject", "getResultLimit", { 1, 25, "DEFAULT" });
        // The report is asked for by the version's id, taken from the list row, and not by the
        // project's.
        const Json report
            = result(sid, "TdsnProjectBillReport", "getResult", Json::array({ row["ID_VER"][0] }));
        // Multisets, because two lines in the same phase must be printed twice. The order of the
        // lines is not checked. From here to the end of the loop body the name expected hides the
        // function.
        std::multiset<std::string> expected, printed;
        for (const auto& l : p.budget)
            expected.insert(phaseNames.at(l.phase));
        std::set<std::string> external;
        for (size_t i = 0; i < report["STAV_ZADOSTI"].size(); ++i) {
            const std::string state = report["STAV_ZADOSTI"][i].get<std::string>();
            printed.insert(state);
            // Collects the phases of the external lines alone. The list's column is about external
            // sources, so it must match one of these; an internal line's phase is not enough.
            if (report["TYP_ZDROJE"][i] == "Externí")
                external.insert(state);
        }
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(external.count(row["EXTERNAL_SOURCE_PHASE"][0].get<std::string>()), 1u);
        // Three projects are enough; the rest of the list is not read.
        if (++checked == 3)
            break;
    }
    // Fails if no demo project has both kinds of source, when the loop would otherwise pass
    // without checking anything.
    EXPECT_GT(checked, 0);
}
