/*
 * Drives the writes of project tasks, indicators and incidents through server calls and checks
 * both the reply and what the tables hold afterwards. SetUp picks one version and deals out the
 * roles, so it must succeed before a helper is used. One set of helpers inserts rows straight by
 * SQL, past the server's rules; another builds the fields a client would send, which the record
 * wrappers put under their type strings. Where a refusal is checked against a table, the snapshot
 * is taken after the target row exists and before the call, so that any difference comes from the
 * call.
 */
#include "ServerFixture.h"
#include "appserver/access/PasswordHash.h"
#include "appserver/store/Clock.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Puts the fields under the type string of a task record. Each of the three modules has a wrapper
// with its own string, so a record cannot be sent to another module by changing the module name
// alone.
Json taskRecord(const Json& fields)
{
    return ServerFixture::record("u_recProjectTask.TProjectTaskRecord", fields);
}
Json indicatorRecord(const Json& fields)
{
    // The capital R in this type string is not shared by the task and incident strings, so it
    // cannot be derived from them by swapping the last word.
    return ServerFixture::record("u_RecProjectIndicator.TProjectIndicatorRecord", fields);
}
Json inciRecord(const Json& fields)
{
    return ServerFixture::record("u_recProjectInci.TProjectInciRecord", fields);
}

// One open version whose roles the fixture sets itself: svobodova edits it, cerna and prochazka are
// on its team, dvorak has nothing to do with it. Rows are cerna's, with prochazka as the solver.
class TaskRulesTest : public ServerFixture {
protected:
    // An override replaces the base SetUp, so the base one has to be called by name, and it comes
    // before any use of the storage or the accounts.
    void SetUp() override
    {
        ServerFixture::SetUp();
        shareNovaksPassword();
        // The solver's account gets its hash by a separate update, made from the same password
        // constant, so that this login can be used in the tests as well.
        m_storage->write([](QSqlDatabase& db) {
            appserver::run(db, u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE LOGIN_NAME = 'prochazka'"_s,
                { appserver::hashPassword(QString::fromLatin1(novakPassword), 1000) });
        });
        // Takes the lowest ID among versions that are the active one of an active project. State
        // 40 is what ClosedVersionsTakeNoWrites sets for a finished version; without that
        // condition the pick could be a version whose rows nobody may change.
        version
            = value(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
                    "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE <> 40 "
                    "ORDER BY v.ID LIMIT 1"_s);
        // When nothing matches, this fatal failure ends SetUp and GoogleTest skips the test body,
        // so no row is inserted for a version that was not found.
        ASSERT_GT(version, 0);
        // No manager is cast here, hence the null; the team rules tests pass a login in this
        // place.
        castRoles(version, nullptr);
        for (const char* login : { "cerna", "prochazka" })
            exec(u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, ?, 'Člen', 'A')"_s,
                { version, auth(login) });
    }

    // cerna's task with prochazka solving it.
    qint64 task(const char* state, int type = 1)
    {
        // The placeholders stand for version, solver, kind, row state and author, in that order.
        // The fixed values equal those of taskFields, so a record built for this row changes only
        // what a test sets in it. That is what lets a test send a change of the solution state
        // alone. SOLVED_DATE is left out and so starts unset.
        return exec(u"INSERT INTO PP_PROJ_TASK (ID_VER, NAME, DESCRIPTION, SOLVER_ID_AUTH, DATE_SUBMISSION, "
                    "DATE_SOLUTION, ID_SOLVE, NOTIF, NOTIF_DATE, ID_TYPE, PERIOD, PERIOD_TYPE, STATE, "
                    "CREATE_ID_AUTH) VALUES (?, 'Kontrola', 'Popis', ?, '2026-01-05 00:00:00.000', "
                    "'2026-01-31 00:00:00.000', 1, 'A', '2026-01-28 00:00:00.000', ?, 1, 2, ?, ?)"_s,
            { version, auth("prochazka"), type, QString::fromLatin1(state), auth("cerna") });
    }
    // Gives the fields of a whole task: ID 0 for a new one, otherwise the ID of a row made by
    // task. IDBond 0 means no obligation. A test overrides single fields afterwards, and the rest
    // stays equal to the inserted row as long as that row is of kind 1.
    Json taskFields(qint64 id)
    {
        return { { "ID", id }, { "IDVer", version }, { "IDBond", 0 }, { "Name", "Kontrola" },
            { "Description", "Popis" }, { "IDSolver", auth("prochazka") },
            { "SolverName", "Martin Procházka" }, { "SubmissionDate", "2026-01-05 00:00:00.000" },
            { "SolutionDate", "2026-01-31 00:00:00.000" }, { "SolvedDate", "1899-12-30 00:00:00.000" },
            { "IDSolveState", 1 }, { "Notification", "A" }, { "NotificationDate", "2026-01-28 00:00:00.000" },
            { "IdType", 1 }, { "Period", 1 }, { "PeriodType", 2 } };
    }
    // The stored values are '120' and '40', while indicatorFields sends other texts, so an update
    // built from the two really changes the row.
    qint64 indicator(const char* state)
    {
        return exec(
            u"INSERT INTO PP_PROJ_INDICATOR (ID_VER, NAME, CODE, VALUE_REQ, VALUE_FILL, DEADLINE_TIME, "
            "STATE, CREATE_ID_AUTH) VALUES (?, 'Parkovací místa', 'P1', '120', '40', "
            "'2026-06-30 00:00:00.000', ?, ?)"_s,
            { version, QString::fromLatin1(state), auth("cerna") });
    }
    // The key ValueRquired is sent in exactly this spelling, and the loop over required fields
    // below repeats it; changed in one place only, that loop would add a second field and leave
    // the required one filled. DeadLine travels as an array with one string.
    Json indicatorFields(qint64 id)
    {
        return { { "ID", id }, { "IDVer", version }, { "Name", "Parkovací místa" }, { "Code", "P1" },
            { "ValueRquired", "120 míst" }, { "ValueFilled", "asi polovina" },
            { "DeadLine", Json::array({ "2026-06-30 00:00:00.000" }) } };
    }
    // The same account fills ID_AUTH and CREATE_ID_AUTH, so the accepted edits of the author do
    // not show which of the two columns the server goes by.
    qint64 incident(const char* state)
    {
        return exec(
            u"INSERT INTO PP_PROJ_INCI (ID_VER, NAME, DESCRIPTION, ACTION, ID_AUTH, INCI_DATE, ID_COGE, "
            "STATE, CREATE_ID_AUTH) VALUES (?, 'Zpoždění', '', '', ?, '2026-02-01 00:00:00.000', 2, ?, ?)"_s,
            { version, auth("cerna"), QString::fromLatin1(state), auth("cerna") });
    }
    // Name, action, description and severity differ from the row incident inserts. No field says
    // who entered the incident, so on an addition the server has to take that from the session.
    Json inciFields(qint64 id)
    {
        return { { "ID", id }, { "IDVer", version }, { "Name", "Zpoždění dodávky" }, { "Action", "Urgence" },
            { "Description", "Dodávka mešká" }, { "IncidentDate", "2026-02-01 00:00:00.000" },
            { "SolveDate", "1899-12-30 00:00:00.000" }, { "IDCoge", 3 } };
    }

    // Stays 0 until SetUp has found a version; the insert and field helpers read it at the moment
    // they are called.
    qint64 version = 0;
};

// Every write of the three modules by each account: accepted, or refused with nothing written.
TEST_F(TaskRulesTest, WritesByAccount)
{
    // The roles are named apart from the logins, so the table below speaks of rights and only the
    // accounts array ties a role to a login.
    enum Who { Author, Solver, Editor, Outsider };
    const std::pair<Who, const char*> accounts[]
        = { { Author, "cerna" }, { Solver, "prochazka" }, { Editor, "svobodova" }, { Outsider, "dvorak" } };
    struct Write {
        const char* what;
        const char* module;
        const char* method;
        const char* table;
        // A role missing from this list must be refused. Only a new incident lists all four.
        std::vector<Who> accepted;
        // Called once for every account, so each one works on a row of its own. With a ready
        // record, a task archived by the author would already be archived when the editor's turn
        // came.
        std::function<Json()> record;
    };
    // The lambdas capture the fixture by reference and insert their target when called, not when
    // this table is built. Two task updates form a pair: the solver may move the state of a task
    // he solves, but not when the due date changes in the same record.
    const Write writes[] = {
        { "a new task", "TdsnProjectTask", "addRecord", "PP_PROJ_TASK", { Author, Solver, Editor },
            [&] { return taskRecord(taskFields(0)); } },
        { "a task edited", "TdsnProjectTask", "updRecord", "PP_PROJ_TASK", { Author, Editor },
            [&] {
                Json f = taskFields(task("A"));
                f["Name"] = "Kontrola stavby";
                return taskRecord(f);
            } },
        { "a task's due date moved with its state", "TdsnProjectTask", "updRecord", "PP_PROJ_TASK",
            { Author, Editor },
            [&] {
                // The due date moves from 31 January to 15 February along with the state, and that
                // second change is what makes the solver's update a refused one.
                Json f = taskFields(task("A"));
                f["IDSolveState"] = 2;
                f["SolutionDate"] = "2026-02-15 00:00:00.000";
                return taskRecord(f);
            } },
        { "a task's state alone", "TdsnProjectTask", "updRecord", "PP_PROJ_TASK", { Author, Solver, Editor },
            [&] {
                // Everything but the state equals the stored row, so the server can tell this from
                // an edit only by comparing the record with the row.
                Json f = taskFields(task("A"));
                f["IDSolveState"] = 2;
                return taskRecord(f);
            } },
        { "a task archived", "TdsnProjectTask", "delRecord", "PP_PROJ_TASK", { Author, Editor },
            [&] {
                return taskRecord({ { "ID", task("A") } });
            } },
        { "a task renewed", "TdsnProjectTask", "undelRecord", "PP_PROJ_TASK", { Author, Editor },
            [&] {
                // The row is inserted as archived, state 'N', because only such a row has
                // something to renew.
                return taskRecord({ { "ID", task("N") } });
            } },
        { "a new indicator", "TdsnProjectIndicator", "addRecord", "PP_PROJ_INDICATOR", { Editor },
            [&] { return indicatorRecord(indicatorFields(0)); } },
        { "an indicator edited", "TdsnProjectIndicator", "updRecord", "PP_PROJ_INDICATOR", { Editor },
            [&] { return indicatorRecord(indicatorFields(indicator("A"))); } },
        { "an indicator archived", "TdsnProjectIndicator", "delRecord", "PP_PROJ_INDICATOR", { Editor },
            [&] {
                return indicatorRecord({ { "ID", indicator("A") } });
            } },
        { "an indicator renewed", "TdsnProjectIndicator", "undelRecord", "PP_PROJ_INDICATOR", { Editor },
            [&] {
                return indicatorRecord({ { "ID", indicator("N") } });
            } },
        { "a new incident", "TdsnProjectInci", "addRecord", "PP_PROJ_INCI",
            { Author, Solver, Editor, Outsider }, [&] { return inciRecord(inciFields(0)); } },
        { "an incident edited", "TdsnProjectInci", "updRecord", "PP_PROJ_INCI", { Author },
            [&] { return inciRecord(inciFields(incident("A"))); } },
        { "an incident archived", "TdsnProjectInci", "delRecord", "PP_PROJ_INCI", { Author },
            [&] {
                return inciRecord({ { "ID", incident("A") } });
            } },
        { "an incident renewed", "TdsnProjectInci", "undelRecord", "PP_PROJ_INCI", { Author },
            [&] {
                return inciRecord({ { "ID", incident("N") } });
            } },
    };
    for (const auto& [who, login] : accounts) {
        // One session serves all the writes of an account.
        const std::string sid = session(login);
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(login) + ": " + w.what);
            // Building the record may insert the target row, so it must come before the snapshot;
            // the other way round, that insert would be reported as written on refusal.
            const Json record = w.record();
            const bool accepted = std::find(w.accepted.begin(), w.accepted.end(), who) != w.accepted.end();
            const std::string before = contents(w.table);
            const Reply r = call(sid, w.module, w.method, { record, "DEFAULT", true });
            if (accepted) {
                EXPECT_EQ(r.status, 200) << r.raw;
            } else {
                // The refusal must carry the rights code and wording. A record turned down for its
                // contents, which the tests below expect as CodeBadRequest, would not pass here
                // and so cannot hide a missing rights check.
                EXPECT_TRUE(refused(r, appserver::CodeRights, "Oprávnění: "));
                EXPECT_EQ(contents(w.table), before) << "written on refusal";
            }
        }
    }
}

// A finished version, and one that is not the project's active version, take no writes at all.
TEST_F(TaskRulesTest, ClosedVersionsTakeNoWrites)
{
    // Both rows serve both cases. They can be shared because every call on them is expected to be
    // refused and leave them as they are.
    const qint64 t = task("A");
    const qint64 inc = incident("A");
    struct Case {
        const char* what;
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        { "finished", "UPDATE PP_PROJ_VER SET ID_STATE = 40 WHERE ID = ?", "je ukončená, nelze ji měnit." },
        { "archived", "UPDATE PP_PROJ_VER SET STATE = 'N' WHERE ID = ?",
            "není aktivní verzí platného projektu, nelze ji měnit." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opens the version again before each case. Without it the archived case would inherit
        // state 40 from the finished one, and two reasons for refusal would hold at once, leaving
        // it open which message comes back.
        exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 20, STATE = 'A' WHERE ID = ?"_s, { version });
        exec(QString::fromLatin1(c.sql), { version });
        const std::string tasks = contents("PP_PROJ_TASK");
        const std::string incidents = contents("PP_PROJ_INCI");
        // Each call in this loop is made by an account that WritesByAccount shows as accepted for
        // that very write, so only the state of the version can explain the refusal.
        EXPECT_TRUE(refused(call(as("svobodova"), "TdsnProjectTask", "addRecord",
                                { taskRecord(taskFields(0)), "DEFAULT", true }),
            appserver::CodeBadRequest, c.message));
        EXPECT_TRUE(refused(call(as("cerna"), "TdsnProjectTask", "delRecord",
                                { taskRecord({ { "ID", t } }), "DEFAULT", true }),
            appserver::CodeBadRequest, c.message));
        // Only the state changes, the one update the solver is allowed, so a closed version stops
        // even that.
        Json solved = taskFields(t);
        solved["IDSolveState"] = 3;
        EXPECT_TRUE(refused(
            call(as("prochazka"), "TdsnProjectTask", "updRecord", { taskRecord(solved), "DEFAULT", true }),
            appserver::CodeBadRequest, c.message));
        EXPECT_TRUE(refused(call(as("svobodova"), "TdsnProjectInci", "addRecord",
                                { inciRecord(inciFields(0)), "DEFAULT", true }),
            appserver::CodeBadRequest, c.message));
        EXPECT_TRUE(refused(call(as("cerna"), "TdsnProjectInci", "updRecord",
                                { inciRecord(inciFields(inc)), "DEFAULT", true }),
            appserver::CodeBadRequest, c.message));
        // One comparison after the five calls is enough, as none of them may have left a trace in
        // either table.
        EXPECT_EQ(contents("PP_PROJ_TASK"), tasks);
        EXPECT_EQ(contents("PP_PROJ_INCI"), incidents);
    }
}

// Tries both limits and the first value beyond each: 0 and 999 are stored, 1000 and -1 are
// refused. The cases share one task, so a refused period must leave the last accepted one, 999, in
// place.
TEST_F(TaskRulesTest, ThePeriodLiesBetweenZeroAndNineHundredNinetyNine)
{
    // Inserted as kind 2, the repeated one, to match the IdType sent below; the period is then the
    // only field that varies.
    const qint64 t = task("A", 2);
    struct Case {
        int period;
        bool accepted;
    };
    for (const Case c : { Case { 0, true }, Case { 999, true }, Case { 1000, false }, Case { -1, false } }) {
        SCOPED_TRACE(c.period);
        Json f = taskFields(t);
        f["IdType"] = 2;
        f["Period"] = c.period;
        const std::string before = contents("PP_PROJ_TASK");
        const Reply r
            = call(as("svobodova"), "TdsnProjectTask", "updRecord", { taskRecord(f), "DEFAULT", true });
        if (c.accepted) {
            EXPECT_EQ(r.status, 200) << r.raw;
            // Reads the column back, because a status of 200 alone would not show that the period
            // was stored.
            EXPECT_EQ(value(u"SELECT PERIOD FROM PP_PROJ_TASK WHERE ID = ?"_s, { t }), c.period);
        } else {
            EXPECT_TRUE(refused(r, appserver::CodeBadRequest, "perioda opakování musí ležet mezi 0 a 999."));
            EXPECT_EQ(contents("PP_PROJ_TASK"), before);
        }
    }
}

// What a task write must hold besides its rights.
TEST_F(TaskRulesTest, ATaskNeedsItsDatesAnActiveSolverAndKnownCodes)
{
    struct Case {
        const char* what;
        const char* field;
        // Held as Json so that one table can carry a null for a missing date, a number for an
        // unknown code and a text for a blank name.
        Json value;
        const char* message;
    };
    const Case cases[] = {
        { "no due date", "SolutionDate", nullptr, "úkol musí mít datum zadání i datum splnění." },
        { "no submission date", "SubmissionDate", nullptr, "úkol musí mít datum zadání i datum splnění." },
        { "a solver outside the team", "IDSolver", 0,
            "řešitelem úkolu může být jen aktivní člen projektového týmu převzatý z adresáře." },
        { "an unknown solution state", "IDSolveState", 99, "stav řešení úkolu 99 neexistuje." },
        { "an unknown kind of task", "IdType", 3, "úkol je jednorázový (1) nebo opakovaný (2)." },
        { "a blank name", "Name", "  ", "nesmí být prázdné." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from complete fields in every case, so exactly one of them is wrong and the
        // expected message can come from no other.
        Json f = taskFields(0);
        f[c.field] = c.value;
        // For the solver case the value is looked up here and replaces the 0 of the table. It is
        // an existing account without a row in the team, so the refusal is about membership and
        // not about an unknown identity.
        if (std::string(c.field) == "IDSolver")
            f[c.field] = auth("dvorak");
        const std::string before = contents("PP_PROJ_TASK");
        EXPECT_TRUE(
            refused(call(as("svobodova"), "TdsnProjectTask", "addRecord", { taskRecord(f), "DEFAULT", true }),
                appserver::CodeBadRequest, c.message));
        EXPECT_EQ(contents("PP_PROJ_TASK"), before);
    }
}

// Goes through solving and reopening as the solver. State 3 puts the server's own date into the
// row and state 2 takes it out again, whatever SolvedDate the record carries.
TEST_F(TaskRulesTest, TheServerSetsTheSolvedDate)
{
    const qint64 t = task("A");
    Json f = taskFields(t);
    f["IDSolveState"] = 3;
    f["SolvedDate"] = "2001-01-01 00:00:00.000"; // the client's value counts for nothing
    ASSERT_EQ(
        call(as("prochazka"), "TdsnProjectTask", "updRecord", { taskRecord(f), "DEFAULT", true }).status,
        200);
    // The first ten characters of the stored text are the day, as in 2026-01-05, which is the form
    // Qt::ISODate gives for a date; the time is left out of the comparison.
    const QString solved = text(u"SELECT SOLVED_DATE FROM PP_PROJ_TASK WHERE ID = ?"_s, { t });
    EXPECT_EQ(solved.left(10), appserver::serverNow().date().toString(Qt::ISODate));
    // Reopened, the task is no longer solved.
    f["IDSolveState"] = 2;
    // The record still holds the client's date of 2001, so the empty column below also shows that
    // it is not picked up on reopening.
    ASSERT_EQ(
        call(as("prochazka"), "TdsnProjectTask", "updRecord", { taskRecord(f), "DEFAULT", true }).status,
        200);
    EXPECT_TRUE(text(u"SELECT SOLVED_DATE FROM PP_PROJ_TASK WHERE ID = ?"_s, { t }).isEmpty());
}

TEST_F(TaskRulesTest, ATaskAddedForAnObligationIsLinkedToIt)
{
    // Takes the version as a parameter because the refusals at the end need an obligation outside
    // the fixture's version.
    const auto obligation = [&](qint64 inVersion) {
        return exec(
            u"INSERT INTO PP_PROJ_BOND (ID_VER, ID_STATE, NAME, TEXT_FULFILLMENT, NOTIF, STATE) VALUES "
            "(?, 1, 'Předání staveniště', 'do 14 dnů', 'A', 'A')"_s,
            { inVersion });
    };
    const qint64 bond = obligation(version);
    Json f = taskFields(0);
    f["IDBond"] = bond;
    const Reply added
        = call(as("svobodova"), "TdsnProjectTask", "addRecord", { taskRecord(f), "DEFAULT", true });
    ASSERT_EQ(added.status, 200) << added.raw;
    // The record was sent with ID 0; the ID of the new row is known only from the reply.
    const qint64 t = added.body["result"][0]["fields"]["ID"].get<qint64>();
    // Counts only links that match obligation, task, type and version together, so a link filed
    // under another version would give 0 and a doubled one 2.
    const auto links = [&](qint64 task) {
        return value(u"SELECT COUNT(*) FROM PP_PROJ_BOND_TASK WHERE ID_BOND = ? AND ID_TASK = ? AND "
                     "TASK_TYPE = 'TASK' AND ID_VER = ?"_s,
            { bond, task, version });
    };
    EXPECT_EQ(links(t), 1);
    // Edited from the tasks tab, without the obligation: the link stays, and is not doubled.
    Json edited = taskFields(t);
    // These fields carry IDBond 0, and on an update that must not be read as a wish to remove the
    // link.
    edited["Name"] = "Kontrola plnění";
    ASSERT_EQ(
        call(as("svobodova"), "TdsnProjectTask", "updRecord", { taskRecord(edited), "DEFAULT", true }).status,
        200);
    EXPECT_EQ(links(t), 1);
    edited["IDBond"] = bond;
    ASSERT_EQ(
        call(as("svobodova"), "TdsnProjectTask", "updRecord", { taskRecord(edited), "DEFAULT", true }).status,
        200);
    EXPECT_EQ(links(t), 1);
    // A task of the tasks tab gets no link.
    const Reply plain = call(
        as("svobodova"), "TdsnProjectTask", "addRecord", { taskRecord(taskFields(0)), "DEFAULT", true });
    ASSERT_EQ(plain.status, 200);
    // Counts by task alone, so a link to any obligation at all would be noticed.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_BOND_TASK WHERE ID_TASK = ?"_s,
                  { plain.body["result"][0]["fields"]["ID"].get<qint64>() }),
        0);
    // No task is added for an obligation of another version, one that does not exist, or by a
    // member of the team, who does not edit the contract's obligations.
    const qint64 elsewhere
        = obligation(value(u"SELECT MIN(ID) FROM PP_PROJ_VER WHERE ID <> ?"_s, { version }));
    // The last pair uses a valid obligation and an account that may add plain tasks, so what is
    // refused there is the tie to the obligation.
    for (const auto& [login, obligationId] : { std::pair<const char*, qint64> { "svobodova", elsewhere },
             { "svobodova", 987654321 }, { "cerna", bond } }) {
        SCOPED_TRACE(std::string(login) + " " + std::to_string(obligationId));
        Json refused = taskFields(0);
        // This local name hides the fixture's function refused inside the loop, so that function
        // cannot be called here under its plain name.
        refused["IDBond"] = obligationId;
        // The closing false says that the write is not accepted. No message is passed, so the
        // three different reasons can share this check.
        expectWrite(as(login), "TdsnProjectTask", "addRecord", { taskRecord(refused), "DEFAULT", true },
            "PP_PROJ_TASK", false);
    }
}

// Both values are free text: '120 míst' and 'asi polovina' must come back unchanged, with no
// number taken out of them. A single space does not count as filled in.
TEST_F(TaskRulesTest, IndicatorValuesAreKeptAsTypedAndRequired)
{
    const Reply added = call(as("svobodova"), "TdsnProjectIndicator", "addRecord",
        { indicatorRecord(indicatorFields(0)), "DEFAULT", true });
    ASSERT_EQ(added.status, 200) << added.raw;
    const qint64 id = added.body["result"][0]["fields"]["ID"].get<qint64>();
    EXPECT_EQ(text(u"SELECT VALUE_REQ FROM PP_PROJ_INDICATOR WHERE ID = ?"_s, { id }), u"120 míst"_s);
    EXPECT_EQ(text(u"SELECT VALUE_FILL FROM PP_PROJ_INDICATOR WHERE ID = ?"_s, { id }), u"asi polovina"_s);
    // Each field is blanked in turn on the row just added, which shows that the requirement holds
    // for updates too.
    for (const char* field : { "Name", "ValueRquired", "ValueFilled" }) {
        SCOPED_TRACE(field);
        Json f = indicatorFields(id);
        f[field] = " ";
        const std::string before = contents("PP_PROJ_INDICATOR");
        EXPECT_TRUE(refused(call(as("svobodova"), "TdsnProjectIndicator", "updRecord",
                                { indicatorRecord(f), "DEFAULT", true }),
            appserver::CodeBadRequest, "nesmí být prázdné."));
        EXPECT_EQ(contents("PP_PROJ_INDICATOR"), before);
    }
}

TEST_F(TaskRulesTest, AnIncidentKeepsWhoEnteredIt)
{
    const Reply added = call(
        as("svobodova"), "TdsnProjectInci", "addRecord", { inciRecord(inciFields(0)), "DEFAULT", true });
    ASSERT_EQ(added.status, 200) << added.raw;
    const qint64 id = added.body["result"][0]["fields"]["ID"].get<qint64>();
    // The record named no author, so this identity can only come from the session that made the
    // call.
    EXPECT_EQ(value(u"SELECT ID_AUTH FROM PP_PROJ_INCI WHERE ID = ?"_s, { id }), auth("svobodova"));
    // Sent by the account that entered the incident and may therefore edit it, which leaves the
    // unknown severity as the reason for the refusal.
    Json unknown = inciFields(id);
    unknown["IDCoge"] = 99;
    const std::string before = contents("PP_PROJ_INCI");
    EXPECT_TRUE(refused(
        call(as("svobodova"), "TdsnProjectInci", "updRecord", { inciRecord(unknown), "DEFAULT", true }),
        appserver::CodeBadRequest, "závažnost incidentu 99 neexistuje."));
    EXPECT_EQ(contents("PP_PROJ_INCI"), before);
}

} // namespace
