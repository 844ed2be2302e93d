/*
 * Sends records to a test server through its JSON methods and checks which writes to strategic
 * plans, their domains, goals and actions, and to the project measures that point at actions, are
 * accepted or refused. Before each test the fixture looks up demo rows in known states and keeps
 * their IDs in PlanFacts. Small static builders turn those IDs into records, and run() sends a
 * table of cases in order, each under its own login. A refused call must leave its table as it
 * was. Accepted writes stay in the database, so later cases of the same test see them.
 */
#include "ServerFixture.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The demo rows the cases act on.
struct PlanFacts {
    // Zero stands for a row that was not looked up or not found; facts() expects the IDs it checks
    // to be above it.
    qint64 plan = 0, domain = 0, goal = 0, action = 0; // an active chain of the current plan
    qint64 archivedPlan = 0, domainOfArchived = 0, goalOfArchived = 0, actionOfArchived = 0;
    qint64 archivedGoal = 0,
           actionOfArchivedGoal = 0; // an archived goal of the current plan, its action active
    qint64 archivedAction = 0; // an archived action under active parents
    qint64 version = 0; // an open active version cerna has no right on
    qint64 measure = 0; // a measure of `version`
    qint64 measureAction = 0; // its action
    qint64 ipr = 0; // an item of the integrated development plan
    qint64 otherVersion = 0; // an open active version of another project
};

// One call and its expected outcome. The parameters come from a function, not a finished record,
// because the IDs are known only at run time and one case needs the row that the case before it
// has added.
struct PlanCase {
    const char* what;
    const char* login;
    const char* module;
    const char* method;
    std::function<Json(const PlanFacts&)> params;
    // In these tables 3 goes with a login that lacks the right and 2 with a record that breaks a
    // rule, so the code shows which check refused the call.
    int refusedWith; // 0: answered
    // An accepted case names its table too, but run() does not compare it.
    const char* table; // unchanged after a refusal
};

// The write methods called here share one parameter list: the record, the name "DEFAULT" and a
// flag. Keeping it in one place lets the builders differ in the record alone.
Json call3(const Json& record)
{
    return Json::array({ record, "DEFAULT", true });
}

} // namespace

// googletest creates a new fixture object for every test, so the facts are looked up again each
// time and IDs do not carry over from one test to the next.
class StrategicPlanRulesTest : public ServerFixture {
protected:
    void SetUp() override
    {
        // Overriding SetUp() replaces the base version, so it has to be called explicitly, and
        // before the queries of facts().
        ServerFixture::SetUp();
        shareNovaksPassword();
        f = facts();
    }

    // Plays the cases in the order given, with EXPECT checks throughout, so one failing case does
    // not hide the ones after it. The case's description is added to each message, since the line
    // number is the same for all of them.
    void run(const std::vector<PlanCase>& cases)
    {
        for (const PlanCase& c : cases) {
            // Taken anew for each case: an earlier accepted case may have changed the same table,
            // and a snapshot made once before the loop would then blame the next refusal for it.
            const std::string before = contents(c.table);
            const Reply r = call(as(c.login), c.module, c.method, c.params(f));
            // For an accepted call the status alone is checked. A test that cares what was stored
            // reads the row itself after run().
            if (c.refusedWith == 0) {
                EXPECT_EQ(r.status, 200) << c.what << ": " << r.raw;
                continue;
            }
            // A refusal by a rule arrives as status 500 with the application's own code in the
            // body, so both are needed to tell it from some other failure.
            EXPECT_EQ(r.status, 500) << c.what << ": " << r.raw;
            EXPECT_EQ(r.errorCode(), c.refusedWith) << c.what << ": " << r.raw;
            EXPECT_EQ(contents(c.table), before) << c.what << " wrote to " << c.table;
        }
    }

    // Finds rows by their state instead of fixed IDs, so the cases hold as long as the demo data
    // has a row of each kind. The order of the queries matters: later ones take IDs found by
    // earlier ones as parameters.
    PlanFacts facts()
    {
        PlanFacts p;
        // The active chain is found from the bottom up. The join demands state 'A' on all four
        // levels, and the goal, domain and plan are then read from this action, so the four IDs
        // belong together.
        p.action
            = value(u"SELECT MIN(a.ID) FROM SP_ACTION a JOIN SP_GOAL g ON g.ID = a.ID_GOAL JOIN SP_DOMAIN d "
                    "ON d.ID = g.ID_DOMAIN JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE a.STATE = 'A' AND "
                    "g.STATE = 'A' AND d.STATE = 'A' AND p.STATE = 'A'"_s);
        p.goal = value(u"SELECT ID_GOAL FROM SP_ACTION WHERE ID = ?"_s, { p.action });
        p.domain = value(u"SELECT ID_DOMAIN FROM SP_GOAL WHERE ID = ?"_s, { p.goal });
        p.plan = value(u"SELECT ID_PLAIN FROM SP_DOMAIN WHERE ID = ?"_s, { p.domain });
        // The archived chain goes from the top down, taking the smallest ID on each level. The
        // first archived plan therefore needs a domain, that domain a goal and that goal an
        // action; a gap leaves the IDs below it without a row.
        p.archivedPlan = value(u"SELECT MIN(ID) FROM SP_PLAIN WHERE STATE = 'N'"_s);
        p.domainOfArchived = value(u"SELECT MIN(ID) FROM SP_DOMAIN WHERE ID_PLAIN = ?"_s, { p.archivedPlan });
        p.goalOfArchived
            = value(u"SELECT MIN(ID) FROM SP_GOAL WHERE ID_DOMAIN = ?"_s, { p.domainOfArchived });
        p.actionOfArchived
            = value(u"SELECT MIN(ID) FROM SP_ACTION WHERE ID_GOAL = ?"_s, { p.goalOfArchived });
        // Limited to the current plan, so that the archived goal does not sit under an archived
        // plan as well.
        p.archivedGoal
            = value(u"SELECT MIN(g.ID) FROM SP_GOAL g JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN WHERE "
                    "g.STATE = 'N' AND d.ID_PLAIN = ?"_s,
                { p.plan });
        // The action is active while its goal is not, so a rule that looked at the action's own
        // state alone would let it through.
        p.actionOfArchivedGoal
            = value(u"SELECT MIN(ID) FROM SP_ACTION WHERE ID_GOAL = ? AND STATE = 'A'"_s, { p.archivedGoal });
        p.archivedAction
            = value(u"SELECT MIN(a.ID) FROM SP_ACTION a JOIN SP_GOAL g ON g.ID = a.ID_GOAL WHERE "
                    "a.STATE = 'N' AND g.STATE = 'A'"_s);
        const qint64 cerna = value(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'cerna'"_s);
        // The three placeholders are all cerna: she created neither the version nor its project
        // and is not among the version's editors. With those ways to a right excluded, her
        // refusals in the measure cases can be expected. The version must also have an active
        // measure, because the next query picks one from it.
        p.version = value(
            u"SELECT MIN(v.ID) FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION "
            u"= "
            "v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE < 40 AND v.CREATE_ID_AUTH <> ? AND "
            "p.CREATE_ID_AUTH <> ? AND NOT EXISTS (SELECT 1 FROM PP_PROJ_EDITOR e WHERE e.ID_VER = v.ID AND "
            "e.ID_AUTH = ?) AND EXISTS (SELECT 1 FROM PP_PROJ_PLAN m WHERE m.ID_VER = v.ID AND m.STATE = 'A')"_s,
            { cerna, cerna, cerna });
        p.measure
            = value(u"SELECT MIN(ID) FROM PP_PROJ_PLAN WHERE ID_VER = ? AND STATE = 'A'"_s, { p.version });
        p.measureAction = value(u"SELECT ID_ACTION FROM PP_PROJ_PLAN WHERE ID = ?"_s, { p.measure });
        p.ipr = value(u"SELECT MIN(ID) FROM PP_PROJ_IPR WHERE STATE = 'A'"_s);
        // Same conditions on project and version, but no test of cerna's rights and a different
        // project, so that a measure moved here really changes project.
        p.otherVersion = value(
            u"SELECT MIN(v.ID) FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION "
            u"= "
            "v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE < 40 AND v.ID_PROJ <> (SELECT "
            "ID_PROJ FROM PP_PROJ_VER WHERE ID = ?)"_s,
            { p.version });
        // MIN over no rows gives NULL, so missing demo data shows up here and not as a puzzling
        // refusal later. EXPECT is used because a fatal ASSERT cannot stand in a function that
        // returns a value.
        for (const qint64 id : { p.plan, p.domain, p.goal, p.action, p.archivedPlan, p.domainOfArchived,
                 p.goalOfArchived, p.actionOfArchived, p.archivedGoal, p.actionOfArchivedGoal,
                 p.archivedAction, p.version, p.measure, p.ipr, p.otherVersion })
            EXPECT_GT(id, 0);
        return p;
    }

    // The builders are static so that the lambdas of the case tables can call them without
    // capturing the fixture. In the cases an id of 0 goes with addRecord and a stored ID with
    // updRecord.
    static Json plan(qint64 id, int from, int to, const char* name = "Plán")
    {
        return call3(record("u_RecStrategicPlan.TStrategicPlanRecord",
            { { "ID", id }, { "Name", name }, { "YearFrom", from }, { "YearTo", to },
                { "Description", "" } }));
    }
    // The parent ID travels in the record, which lets a case name a parent other than the stored
    // one and so try to move the row.
    static Json domain(qint64 id, qint64 plan, const char* name = "Oblast")
    {
        return call3(record("u_RecStrategicPlanDomain.TStrategicPlanDomainRecord",
            { { "ID", id }, { "IDPlan", plan }, { "Name", name }, { "Description", "" } }));
    }
    static Json goal(qint64 id, qint64 domain, const char* name = "Cíl")
    {
        return call3(record("u_RecStrategicPlanGoal.TStrategicPlanGoalRecord",
            { { "ID", id }, { "IDDomain", domain }, { "Name", name }, { "Description", "" } }));
    }
    // The names of the upper levels are sent empty; the parent is given by IDGoal alone.
    static Json action(qint64 id, qint64 goal, const char* name = "Opatření")
    {
        return call3(record("u_RecStrategicPlanAction.TStrategicPlanActionRecord",
            { { "ID", id }, { "IDGoal", goal }, { "Name", name }, { "Description", "" }, { "NamePlan", "" },
                { "NameGoal", "" }, { "NameDomain", "" } }));
    }
    // For delRecord and undelRecord. No parent is sent, so a refusal because of an archived parent
    // shows that the server looked the parent up from the stored row.
    static Json only(const char* type, qint64 id) { return call3(record(type, { { "ID", id } })); }
    // Plan, domain and goal are left at 0 and their names empty, so a measure is placed by its
    // action alone. The note is the same in every record; what the cases vary is the measure,
    // version, action and IPR item, where 0 means no item.
    static Json measure(qint64 id, qint64 version, qint64 action, qint64 ipr)
    {
        return call3(record("u_RecProjectPlan.TProjectPlanRecord",
            { { "Id", id }, { "IdAction", action }, { "NameAction", "" }, { "IdVer", version },
                { "IdPlan", 0 }, { "NamePlan", "" }, { "IdDomain", 0 }, { "NameDomain", "" }, { "IdGoal", 0 },
                { "NameGoal", "" }, { "Description", "Poznámka" }, { "IDIpr", ipr } }));
    }

    PlanFacts f;
};

// Nothing is written under an archived plan, domain or goal, whoever asks; the levels' own rights hold.
TEST_F(StrategicPlanRulesTest, LevelsAreWrittenOnlyUnderActiveParents)
{
    // Pointers to literals, which the [=] lambdas below copy; the cases that go through a builder
    // need no type name.
    const char* domainType = "u_RecStrategicPlanDomain.TStrategicPlanDomainRecord";
    const char* actionType = "u_RecStrategicPlanAction.TStrategicPlanActionRecord";
    // The refusals run as the administrator, apart from cerna's, so they come from the state of
    // the parents and not from a missing right. They cover the new parent (an active domain sent
    // with an archived plan), the stored one (a delete that carries only an ID) and a plan two
    // levels up. The accepted cases at the end show that the same methods do work under active
    // parents.
    run({
        { "a domain into an archived plan", "admin", "TdsnStrategicPlanDomain", "addRecord",
            [](const PlanFacts& p) { return domain(0, p.archivedPlan); }, 2, "SP_DOMAIN" },
        { "a domain of an archived plan edited", "admin", "TdsnStrategicPlanDomain", "updRecord",
            [](const PlanFacts& p) { return domain(p.domainOfArchived, p.archivedPlan); }, 2, "SP_DOMAIN" },
        { "a domain of an archived plan archived", "admin", "TdsnStrategicPlanDomain", "delRecord",
            [=](const PlanFacts& p) { return only(domainType, p.domainOfArchived); }, 2, "SP_DOMAIN" },
        { "a domain moved under the archived plan", "admin", "TdsnStrategicPlanDomain", "updRecord",
            [](const PlanFacts& p) { return domain(p.domain, p.archivedPlan); }, 2, "SP_DOMAIN" },
        { "a goal two levels under an archived plan", "admin", "TdsnStrategicPlanGoal", "addRecord",
            [](const PlanFacts& p) { return goal(0, p.domainOfArchived); }, 2, "SP_GOAL" },
        { "an action under an archived plan", "admin", "TdsnStrategicPlanAction", "updRecord",
            [](const PlanFacts& p) { return action(p.actionOfArchived, p.goalOfArchived); }, 2, "SP_ACTION" },
        { "an action into an archived goal", "admin", "TdsnStrategicPlanAction", "addRecord",
            [](const PlanFacts& p) { return action(0, p.archivedGoal); }, 2, "SP_ACTION" },
        { "an active action of an archived goal archived", "admin", "TdsnStrategicPlanAction", "delRecord",
            [=](const PlanFacts& p) { return only(actionType, p.actionOfArchivedGoal); }, 2, "SP_ACTION" },
        { "an action into a goal that does not exist", "admin", "TdsnStrategicPlanAction", "addRecord",
            [](const PlanFacts&) { return action(0, 987654); }, 2, "SP_ACTION" },
        { "a plain user adds no action", "cerna", "TdsnStrategicPlanAction", "addRecord",
            [](const PlanFacts& p) { return action(0, p.goal); }, 3, "SP_ACTION" },
        { "an action into an active goal", "admin", "TdsnStrategicPlanAction", "addRecord",
            [](const PlanFacts& p) { return action(0, p.goal); }, 0, "SP_ACTION" },
        { "an archived action under active parents renewed", "admin", "TdsnStrategicPlanAction",
            "undelRecord", [=](const PlanFacts& p) { return only(actionType, p.archivedAction); }, 0,
            "SP_ACTION" },
        { "a goal into an active domain", "admin", "TdsnStrategicPlanGoal", "addRecord",
            [](const PlanFacts& p) { return goal(0, p.domain); }, 0, "SP_GOAL" },
    });
    // run() saw only status 200, so the row is read to show that the action is active again.
    EXPECT_EQ(value(u"SELECT STATE = 'A' FROM SP_ACTION WHERE ID = ?"_s, { f.archivedAction }), 1);
}

// Covers adding and changing a plan, since an update could otherwise turn a valid stored period
// round.
TEST_F(StrategicPlanRulesTest, APlansYearsAreCheckedAgain)
{
    // Equal years pass, so 2019 to 2019 is a plan of one year, while 2020 to 2019 is refused. The
    // pairs 0 to 2030 and -5 to 2030 are in the right order, so only a check of the first year
    // itself can refuse them. The last case has valid years, which leaves the right as the reason
    // for code 3.
    run({
        { "the period ends before it starts", "admin", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, 2020, 2019); }, 2, "SP_PLAIN" },
        { "no first year", "admin", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, 0, 2030); }, 2, "SP_PLAIN" },
        { "no last year", "admin", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, 2021, 0); }, 2, "SP_PLAIN" },
        { "a negative year", "admin", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, -5, 2030); }, 2, "SP_PLAIN" },
        { "a stored plan turned round", "admin", "TdsnStrategicPlan", "updRecord",
            [](const PlanFacts& p) { return plan(p.plan, 2031, 2030); }, 2, "SP_PLAIN" },
        { "a plan of one year", "admin", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, 2019, 2019); }, 0, "SP_PLAIN" },
        { "the plan right without the administrator", "vesely", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, 2019, 2020); }, 3, "SP_PLAIN" },
    });
}

// No level of the plan is saved without a name, added or changed: a blank one is refused in Czech
// and nothing is written; a name with spaces around it is a name.
TEST_F(StrategicPlanRulesTest, EveryLevelNeedsAName)
{
    // A table of its own instead of PlanCase, because these cases also check the wording of the
    // refusal. The login is not a column: all of them run as the administrator.
    struct Blank {
        const char* what;
        const char* module;
        const char* method;
        std::function<Json(const PlanFacts&)> params;
        const char* table;
        bool refused;
        // A tab is a control character in a name, refused before the name is judged blank.
        const char* message = "nesmí být prázdné";
    };
    // Rows that leave out the last member get the default message; only the tab case gives its
    // own. Empty, one, two and three spaces all count as blank, while "  Plán 2021  " is accepted.
    const Blank cases[] = {
        { "a plan without a name", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, 2021, 2027, ""); }, "SP_PLAIN", true },
        { "a plan named by spaces", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, 2021, 2027, "   "); }, "SP_PLAIN", true },
        { "a stored plan's name blanked", "TdsnStrategicPlan", "updRecord",
            [](const PlanFacts& p) { return plan(p.plan, 2021, 2027, " "); }, "SP_PLAIN", true },
        { "a domain named by a tab", "TdsnStrategicPlanDomain", "addRecord",
            [](const PlanFacts& p) { return domain(0, p.plan, "\t"); }, "SP_DOMAIN", true, "řídicí znak" },
        { "a goal without a name", "TdsnStrategicPlanGoal", "addRecord",
            [](const PlanFacts& p) { return goal(0, p.domain, ""); }, "SP_GOAL", true },
        { "a stored action's name blanked", "TdsnStrategicPlanAction", "updRecord",
            [](const PlanFacts& p) { return action(p.action, p.goal, "  "); }, "SP_ACTION", true },
        { "a plan with spaces around its name", "TdsnStrategicPlan", "addRecord",
            [](const PlanFacts&) { return plan(0, 2021, 2027, "  Plán 2021  "); }, "SP_PLAIN", false },
    };
    for (const Blank& c : cases) {
        const std::string before = contents(c.table);
        const Reply r = call(as("admin"), c.module, c.method, c.params(f));
        if (!c.refused) {
            EXPECT_EQ(r.status, 200) << c.what << ": " << r.raw;
            continue;
        }
        EXPECT_EQ(r.status, 500) << c.what << ": " << r.raw;
        EXPECT_EQ(r.errorCode(), 2) << c.what << ": " << r.raw;
        // Searches for a part of the message, so the text around it may change without breaking
        // the test.
        EXPECT_NE(r.error().find(c.message), std::string::npos) << c.what << ": " << r.raw;
        EXPECT_EQ(contents(c.table), before) << c.what << " wrote to " << c.table;
    }
}

// Every write of a level moves its table's change time, so the client's cached tree reloads.
TEST_F(StrategicPlanRulesTest, EveryWriteOfALevelMovesItsChangeTime)
{
    // One session makes all the calls, and the times are read through the server's own method, as
    // a client would see them.
    const std::string sid = as("admin");
    // Returns the time as text. Comparing with EXPECT_GT is then a comparison of strings, which
    // follows time only while the format runs from year to fraction in fixed width.
    const auto changed = [&](const char* table) {
        return result(sid, "TdsnSystem", "lastTableChange", { table }).get<std::string>();
    };
    // Read before any write, to show later that writes to actions leave the other levels alone.
    const std::string plans = changed("SP_PLAIN");
    const std::string goals = changed("SP_GOAL");
    result(sid, "TdsnStrategicPlanAction", "addRecord", action(0, f.goal));
    // Read after the add, so that the next comparison measures the delete by itself.
    std::string actions = changed("SP_ACTION");
    result(sid, "TdsnStrategicPlanAction", "delRecord",
        only("u_RecStrategicPlanAction.TStrategicPlanActionRecord", f.action));
    EXPECT_GT(changed("SP_ACTION"), actions);
    // A new starting point is needed here: against the old one, the delete's change would be
    // enough to pass the check on undelRecord. The comparison is strict, so even two writes in
    // quick succession must get different times.
    actions = changed("SP_ACTION");
    result(sid, "TdsnStrategicPlanAction", "undelRecord",
        only("u_RecStrategicPlanAction.TStrategicPlanActionRecord", f.action));
    EXPECT_GT(changed("SP_ACTION"), actions);
    EXPECT_EQ(changed("SP_PLAIN"), plans);
    EXPECT_EQ(changed("SP_GOAL"), goals);
    // The plan's time was still the old one just above, so this single update must be what moves
    // it.
    result(sid, "TdsnStrategicPlan", "updRecord", plan(f.plan, 2021, 2030));
    EXPECT_GT(changed("SP_PLAIN"), plans);
}

// A measure: the project's edit right, an active action on add that stays the same afterwards, and an
// IPR item that is none or exists.
TEST_F(StrategicPlanRulesTest, AMeasureNamesAnActiveActionOnceAndAnExistingIprItem)
{
    // cerna's cases use a valid action, so only the missing right can refuse them. vesely's
    // refusals follow with code 2, and the accepted add comes last but one because the final case
    // edits the row it creates.
    run({
        { "an outsider adds a measure", "cerna", "TdsnProjectPlan", "addRecord",
            [](const PlanFacts& p) { return measure(0, p.version, p.action, 0); }, 3, "PP_PROJ_PLAN" },
        { "an outsider changes a measure", "cerna", "TdsnProjectPlan", "updRecord",
            [](const PlanFacts& p) { return measure(p.measure, p.version, p.measureAction, 0); }, 3,
            "PP_PROJ_PLAN" },
        { "an archived action", "vesely", "TdsnProjectPlan", "addRecord",
            [](const PlanFacts& p) { return measure(0, p.version, p.archivedAction, 0); }, 2,
            "PP_PROJ_PLAN" },
        { "an active action of an archived goal", "vesely", "TdsnProjectPlan", "addRecord",
            [](const PlanFacts& p) { return measure(0, p.version, p.actionOfArchivedGoal, 0); }, 2,
            "PP_PROJ_PLAN" },
        { "an active action of an archived plan", "vesely", "TdsnProjectPlan", "addRecord",
            [](const PlanFacts& p) { return measure(0, p.version, p.actionOfArchived, 0); }, 2,
            "PP_PROJ_PLAN" },
        { "an action that does not exist", "vesely", "TdsnProjectPlan", "addRecord",
            [](const PlanFacts& p) { return measure(0, p.version, 987654, 0); }, 2, "PP_PROJ_PLAN" },
        { "an IPR item that does not exist", "vesely", "TdsnProjectPlan", "addRecord",
            [](const PlanFacts& p) { return measure(0, p.version, p.action, 987654); }, 2, "PP_PROJ_PLAN" },
        { "a stored measure given another action", "vesely", "TdsnProjectPlan", "updRecord",
            [](const PlanFacts& p) { return measure(p.measure, p.version, p.actionOfArchivedGoal, 0); }, 2,
            "PP_PROJ_PLAN" },
        { "a stored measure moved to another project's version", "vesely", "TdsnProjectPlan", "updRecord",
            [](const PlanFacts& p) { return measure(p.measure, p.otherVersion, p.measureAction, 0); }, 2,
            "PP_PROJ_PLAN" },
        { "the project administrator adds a measure", "vesely", "TdsnProjectPlan", "addRecord",
            [](const PlanFacts& p) { return measure(0, p.version, p.action, p.ipr); }, 0, "PP_PROJ_PLAN" },
        { "and changes its note and IPR item", "vesely", "TdsnProjectPlan", "updRecord",
            [this](const PlanFacts& p) {
                // Runs when run() reaches this case, after the add before it, so the largest ID is
                // the new measure. Looked up any earlier it would name an older one. The lambda
                // captures this because value(), unlike the builders, is called on the fixture.
                return measure(value(u"SELECT MAX(ID) FROM PP_PROJ_PLAN"_s), p.version, p.action, 0);
            },
            0, "PP_PROJ_PLAN" },
    });
    // The measure was added with an existing IPR item, whose ID is above 0, so reading 0 now shows
    // that the update was stored.
    EXPECT_EQ(value(u"SELECT ID_IPR FROM PP_PROJ_PLAN WHERE ID = (SELECT MAX(ID) FROM PP_PROJ_PLAN)"_s), 0);
}

// A stored measure keeps its action even when that action was archived since.
TEST_F(StrategicPlanRulesTest, AMeasureOfAnArchivedActionKeepsItsNote)
{
    const std::string sid = as("vesely");
    // Read from the measure, because archiving any other action would prove nothing. The variable
    // hides the builder of the same name in this test.
    const qint64 action = value(u"SELECT ID_ACTION FROM PP_PROJ_PLAN WHERE ID = ?"_s, { f.measure });
    // From here on the action could not be used for a new measure; the update below passes because
    // it repeats the action already stored.
    result(as("admin"), "TdsnStrategicPlanAction", "delRecord",
        only("u_RecStrategicPlanAction.TStrategicPlanActionRecord", action));
    result(sid, "TdsnProjectPlan", "updRecord", measure(f.measure, f.version, action, f.ipr));
    // The IPR item stands in for the whole update: finding the sent ID in the row shows that the
    // record was written.
    EXPECT_EQ(value(u"SELECT ID_IPR FROM PP_PROJ_PLAN WHERE ID = ?"_s, { f.measure }), f.ipr);
}

// The list of a version's measures names the plan, domain, goal and action of each.
TEST_F(StrategicPlanRulesTest, AVersionsMeasuresNameTheirLevels)
{
    const std::string sid = as("vesely");
    // The filter is set in one call and used by the next, so both need the same session and the
    // same "DEFAULT" name, in this order.
    result(sid, "TdsnProjectPlan", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(f.version) } }), "DEFAULT" });
    const Json rows = result(sid, "TdsnProjectPlan", "getResult", { "DEFAULT" });
    const auto actions = column(rows, "NAME_ACTION");
    // Fatal on purpose, since front() on an empty vector is undefined.
    ASSERT_FALSE(actions.empty());
    // Ties the first row of the list to the smallest measure ID of the version, so the test also
    // relies on the list starting with that measure.
    const qint64 first = value(u"SELECT MIN(ID) FROM PP_PROJ_PLAN WHERE ID_VER = ?"_s, { f.version });
    // Reads a text straight from the database, past the method under test, so the expected name
    // does not come from the list itself. Each query has one placeholder, filled with the
    // measure's ID.
    const auto name = [&](const QString& sql) {
        return m_storage
            ->read([&](QSqlDatabase& db) { return appserver::scalar(db, sql, { first }).toString(); })
            .toStdString();
    };
    EXPECT_EQ(actions.front(),
        name(u"SELECT a.NAME FROM PP_PROJ_PLAN m JOIN SP_ACTION a ON a.ID = m.ID_ACTION WHERE m.ID = ?"_s));
    // The measure stores only its action, so the plan's name has to be reached by climbing through
    // goal and domain.
    EXPECT_EQ(column(rows, "NAME_PLAIN").front(),
        name(
            u"SELECT p.NAME FROM PP_PROJ_PLAN m JOIN SP_ACTION a ON a.ID = m.ID_ACTION JOIN SP_GOAL g ON "
            u"g.ID = "
            "a.ID_GOAL JOIN SP_DOMAIN d ON d.ID = g.ID_DOMAIN JOIN SP_PLAIN p ON p.ID = d.ID_PLAIN WHERE m.ID = ?"_s));
}
