/*
 * Calls the server as the demo accounts and checks which requests it refuses, with what error
 * code, and that a refused write leaves its table as it was. SetUp finds rows in the demo database
 * by their properties, adds a few of its own and keeps the ids in m_facts, which the Attempt
 * tables turn into request parameters. run() plays a table in order on one database, so later
 * attempts and the queries after it meet what earlier ones stored. Tests that need the answer
 * itself make the call directly and compare it with SQL on the storage.
 */
#include "ServerFixture.h"
#include "appserver/store/Catalogue.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

Json object(const std::string& type, const Json& fields)
{
    return ServerFixture::record(type, fields);
}

// An amount travels as an array of one text with two decimals: money(1234.5) gives ["1234.50"].
// The 'f' format keeps large amounts out of exponent notation, so 2e13 becomes
// "20000000000000.00".
Json money(double v)
{
    return Json::array({ QString::number(v, 'f', 2).toStdString() });
}

// The rows of the demo city the cases act on, found in its database.
struct Facts {
    qint64 version = 0; // an open version (not finished) of an active project that cerna has no right on
    qint64 teamVersion = 0; // another such version whose team cerna is on
    // Inserted by findFacts, as is otherAction. The two sit on the same version and differ in name
    // and creator, so a different outcome for cerna comes from who created the action.
    qint64 memberAction = 0; // an action of teamVersion that cerna created
    qint64 otherAction = 0; // an action of teamVersion that someone else created
    qint64 budget = 0; // the current budget of `version`, open
    // A chain: item belongs to sourceLine and coverage to item. A coverage record that names item
    // as its parent therefore stays inside the open budget.
    qint64 sourceLine = 0, item = 0, coverage = 0; // lines of that budget
    qint64 lockedItem = 0; // an item of another version's budget that is locked
    qint64 cerna = 0; // cerna's login identity
    qint64 department = 0; // novak's sectoral department
    qint64 otherDepartment = 0; // one novak does not act for
    // Inserted by findFacts for the year 2099.
    qint64 otherProposal = 0; // a proposal of otherDepartment
    qint64 folder = 0, organization = 0, unit = 0; // nodes of the organization tree
    qint64 source = 0; // a financial source; its donor, group and kind
    qint64 donor = 0, group = 0;
    // Inserted by findFacts with STATE 'N', so that an attempt to found a source under it can be
    // refused.
    qint64 archivedDonor = 0;
    qint64 document = 0; // an economy contract of a project svobodova has no right on
};

// One attempt: who calls what with which parameters, and the error code expected (0: answered).
// `table` must be unchanged after a refusal.
struct Attempt {
    const char* what;
    const char* login;
    const char* module;
    const char* method;
    // Called by run() just before the request goes out. The lambdas in the tables capture the
    // test's local helpers by reference, which holds because run() has finished before those
    // helpers go out of scope.
    std::function<Json(const Facts&)> params;
    // In the attempts below, 3 goes with an account that lacks the right and 2 with a request
    // whose content is refused, whoever sends it.
    int refusedWith;
    // Null skips the comparison, as for reads and for attempts that are meant to succeed.
    const char* table;
};

} // namespace

// Every rule of the server by demo account: the clerk novak, the project administrator vesely,
// svobodova of the economy department, the plain user cerna, and the administrator.
class ServerRulesTest : public ServerFixture {
protected:
    void SetUp() override
    {
        // The base comes first: findFacts writes through m_storage, which the fixture provides.
        // GoogleTest makes a new fixture object for each test, so m_facts is found again every
        // time.
        ServerFixture::SetUp();
        shareNovaksPassword();
        m_facts = findFacts();
    }

    // Writes straight to the storage, past the server's calls and their rules. Tests use it to
    // reach a state at once, such as a locked budget or a new editor, and then ask the server what
    // it makes of it.
    void exec(const QString& sql, const QVariantList& binds = {})
    {
        m_storage->write([&](QSqlDatabase& db) {
            appserver::run(db, sql, binds);
            return 0;
        });
    }

    // Plays the attempts in the order given. An accepted one changes the database for those after
    // it, so moving a line of a table can change what the others prove. The checks are EXPECTs:
    // one failure does not keep the rest from running.
    void run(const std::vector<Attempt>& attempts)
    {
        for (const Attempt& a : attempts) {
            const std::string before = a.table ? contents(a.table) : std::string();
            const Reply r = call(as(a.login), a.module, a.method, a.params(m_facts));
            // An accepted attempt is judged by its status alone; what it stored is for the test to
            // query after run().
            if (a.refusedWith == 0) {
                EXPECT_EQ(r.status, 200) << a.what << ": " << r.raw;
                continue;
            }
            // A refusal comes as status 500 with the code in its body. Both are checked, so a 500
            // with some other code does not pass for the expected refusal.
            EXPECT_EQ(r.status, 500) << a.what << ": " << r.raw;
            EXPECT_EQ(r.errorCode(), a.refusedWith) << a.what << ": " << r.raw;
            if (a.table)
                EXPECT_EQ(contents(a.table), before) << a.what << " wrote to " << a.table;
        }
    }

    // Collects the ids in dependency order, since many queries take an id found before them. It
    // also writes the rows that the cases need in a known state: a team membership, two actions, a
    // locked budget, another department's proposal and an archived donor.
    Facts findFacts()
    {
        Facts f;
        f.cerna = value(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'cerna'"_s);
        // Selects the active version of a live project with ID_STATE below 40 on which cerna has
        // no footing: she created neither version nor project and is neither editor nor team
        // member. The last EXISTS asks that its latest budget be unlocked and hold a full chain of
        // source line, item and coverage; without it the budget queries further down could come
        // back empty.
        const QString open
            = u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
              "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE < 40 "
              "AND p.ID_CAT = 1 AND v.CREATE_ID_AUTH <> ? AND p.CREATE_ID_AUTH <> ? AND NOT EXISTS "
              "(SELECT 1 FROM PP_PROJ_EDITOR e WHERE e.ID_VER = v.ID AND e.ID_AUTH = ?) AND NOT "
              "EXISTS (SELECT 1 FROM PP_PROJ_TEAM m WHERE m.ID_VER = v.ID AND m.ID_AUTH = ?) "
              "AND EXISTS (SELECT 1 FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID JOIN "
              "PP_BILL_POL i ON i.ID_SRC = s.ID JOIN PP_BILL_COV c ON c.ID_POL = i.ID WHERE "
              "b.ID_VER = v.ID AND b.BUDG_LOCK = 'N' AND b.BUDG_OO_LOCK = 'N' AND b.VERSION = "
              "(SELECT MAX(o.VERSION) FROM PP_BILL o WHERE o.ID_VER = v.ID))"_s;
        // One value for each of the four question marks in `open`, in order. The second query adds
        // a fifth, for the version to skip. A new placeholder in `open` needs a new value here, or
        // the later ones bind to the wrong places.
        const QVariantList me { f.cerna, f.cerna, f.cerna, f.cerna };
        // Ordering by ID before LIMIT 1 makes the choice repeatable: the lowest matching version
        // is `version` and the next one becomes teamVersion.
        f.version = value(open + u" ORDER BY v.ID LIMIT 1"_s, me);
        f.teamVersion
            = value(open + u" AND v.ID <> ? ORDER BY v.ID LIMIT 1"_s, me + QVariantList { f.version });
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // do not compile in a function that returns Facts.
        EXPECT_GT(f.version, 0);
        EXPECT_GT(f.teamVersion, 0);
        // Comes after both versions are chosen, because `open` demands that cerna be on no team of
        // the version.
        exec(u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FUNC_POSITION, STATE) VALUES (?, ?, 'Člen', 'A')"_s,
            { f.teamVersion, f.cerna });
        const QString action
            = u"INSERT INTO PP_PROJ_ACTION (ID_VER, NAME, STATE, CREATE_ID_AUTH) VALUES (?, ?, 'A', ?)"_s;
        exec(action, { f.teamVersion, u"Chodník"_s, f.cerna });
        // The row just inserted is taken to be the one with the highest ID, so no other insert
        // into this table may come between the two statements. The same holds for the other
        // MAX(ID) lookups below.
        f.memberAction = value(u"SELECT MAX(ID) FROM PP_PROJ_ACTION"_s);
        exec(action,
            { f.teamVersion, u"Osvětlení"_s, value(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'admin'"_s) });
        f.otherAction = value(u"SELECT MAX(ID) FROM PP_PROJ_ACTION"_s);

        // A version may have several budgets, numbered by VERSION. The inner query finds the
        // latest number and the outer MAX(ID) settles a tie; the version id is bound twice, once
        // for each.
        f.budget
            = value(u"SELECT MAX(ID) FROM PP_BILL WHERE ID_VER = ? AND VERSION = (SELECT MAX(VERSION) FROM "
                    "PP_BILL WHERE ID_VER = ?)"_s,
                { f.version, f.version });
        // EXISTS skips source lines that have no item with coverage. A plain MIN could land on
        // such a line and leave the item and coverage lookups that follow with nothing to find.
        f.sourceLine
            = value(u"SELECT MIN(s.ID) FROM PP_BILL_SRC s WHERE s.ID_BUDG = ? AND EXISTS (SELECT 1 FROM "
                    "PP_BILL_POL i JOIN PP_BILL_COV c ON c.ID_POL = i.ID WHERE i.ID_SRC = s.ID)"_s,
                { f.budget });
        f.item = value(u"SELECT MIN(i.ID) FROM PP_BILL_POL i WHERE i.ID_SRC = ? AND EXISTS (SELECT 1 FROM "
                       "PP_BILL_COV c WHERE c.ID_POL = i.ID)"_s,
            { f.sourceLine });
        f.coverage = value(u"SELECT MIN(ID) FROM PP_BILL_COV WHERE ID_POL = ?"_s, { f.item });
        // Another project's budget, locked into its proposal.
        const qint64 lockedBudget
            = value(u"SELECT MIN(b.ID) FROM PP_BILL b JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID "
                    "JOIN PP_BILL_POL i ON i.ID_SRC = s.ID WHERE b.ID_VER <> ?"_s,
                { f.version });
        // Set directly in the table and only after `version` was picked, since `open` accepts
        // budgets with BUDG_LOCK 'N'. The budget was chosen through a join with its items, so the
        // next query has an item to find.
        exec(u"UPDATE PP_BILL SET BUDG_LOCK = 'A' WHERE ID = ?"_s, { lockedBudget });
        f.lockedItem = value(
            u"SELECT MIN(i.ID) FROM PP_BILL_POL i JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE s.ID_BUDG = ?"_s,
            { lockedBudget });

        // Goes from the login to its person, from the person to the department they belong to, and
        // from there to the sectoral department in ID_SUBJ_OO.
        f.department
            = value(u"SELECT s.ID_SUBJ_OO FROM RO_PERSON p JOIN RO_SUBJ s ON s.ID = p.ID_SUBJ_DEPT JOIN "
                    "KM_AUTH a ON a.ID = p.ID_AUTH WHERE a.LOGIN_NAME = 'novak'"_s);
        f.otherDepartment = value(u"SELECT MIN(ID) FROM RO_SUBJ_OO WHERE ID <> ?"_s, { f.department });
        // The year 2099 keeps the deadline ahead of the day on which the tests run.
        exec(u"INSERT INTO PP_OO_CALC (ID_SUBJ_OO, CALC_YEAR, NAME, CALC_DEADLINE, STATE) VALUES (?, 2099, "
             "'Návrh jiného odboru', '2099-06-30 00:00:00.000', 'A')"_s,
            { f.otherDepartment });
        f.otherProposal = value(u"SELECT MAX(ID) FROM PP_OO_CALC"_s);

        // ID_TYPE 1 is a folder, 2 an organization and 3 a department. ID_PARENT > 0 leaves out
        // the roots.
        f.folder
            = value(u"SELECT MIN(ID) FROM RO_SUBJ WHERE ID_TYPE = 1 AND STATE = 'A' AND ID_PARENT > 0"_s);
        f.organization
            = value(u"SELECT MIN(ID) FROM RO_SUBJ WHERE ID_TYPE = 2 AND STATE = 'A' AND ID_PARENT > 0"_s);
        // Taken directly under f.organization, so its parent is known: the tree test later checks
        // that the refused moves left it there.
        f.unit = value(u"SELECT MIN(ID) FROM RO_SUBJ WHERE ID_TYPE = 3 AND STATE = 'A' AND ID_PARENT = ?"_s,
            { f.organization });
        EXPECT_GT(f.folder, 0);
        EXPECT_GT(f.unit, 0);

        f.source = value(u"SELECT MIN(ID) FROM FS_SRC WHERE STATE = 'A'"_s);
        f.donor = value(u"SELECT ID_DON FROM FS_SRC WHERE ID = ?"_s, { f.source });
        f.group = value(u"SELECT ID_GROUP FROM FS_SRC WHERE ID = ?"_s, { f.source });
        exec(u"INSERT INTO FS_DON (NAME, STATE) VALUES ('Zrušený fond', 'N')"_s);
        f.archivedDonor = value(u"SELECT MAX(ID) FROM FS_DON"_s);

        const qint64 svobodova = value(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'svobodova'"_s);
        // Picks a contract of a project that svobodova did not create, where no version was
        // created or edited by her. An editor row in any STATE rules the project out here, which
        // is stricter than the count in ReadsByAccount, where the row must be in state 'A'. Her id
        // is bound three times, once for each mention.
        f.document = value(
            u"SELECT MIN(d.ID) FROM PP_PROJ_ECO_CON d JOIN PP_PROJ p ON p.ID = d.ID_PROJ WHERE "
            "p.CREATE_ID_AUTH <> ? AND NOT EXISTS (SELECT 1 FROM PP_PROJ_VER v WHERE v.ID_PROJ = p.ID "
            "AND (v.CREATE_ID_AUTH = ? OR EXISTS (SELECT 1 FROM PP_PROJ_EDITOR e WHERE e.ID_VER = "
            "v.ID AND e.ID_AUTH = ?)))"_s,
            { svobodova, svobodova, svobodova });
        EXPECT_GT(f.document, 0);
        return f;
    }

    Facts m_facts;
};

// The order of the attempts carries meaning. cerna first fails to name herself editor of
// `version`, then the administrator does it for her. When she later tries to move her own action
// to that version she is already its editor, and the expected code is 2, not the 3 of a missing
// right.
TEST_F(ServerRulesTest, ProjectEditorsAndActions)
{
    // `auth` is a Json and not a number, so that a case can send the id as text. ID 0 goes with a
    // new record.
    const auto editor = [](qint64 version, const Json& auth) {
        return Json::array(
            { object("u_recProjectEditor.TProjectEditorRecord",
                  { { "ID", 0 }, { "IDVer", version }, { "IDAuth", auth }, { "FullName", "" } }),
                "DEFAULT", false });
    };
    // The same record serves for adding, changing and deleting: an id of 0 is sent with addRecord,
    // the id of a stored action with updRecord and delRecord.
    const auto action = [](qint64 id, qint64 version, const std::string& name) {
        return Json::array({ object("u_recProjectAction.TProjectActionRecord",
                                 { { "ID", id }, { "IDVer", version }, { "Name", name }, { "IdSubj", 0 },
                                     { "IdPlace", 0 }, { "StartDate", dateField(2027, 3, 1) },
                                     { "StopDate", dateField(2027, 9, 30) }, { "State", "" } }),
            "DEFAULT", false });
    };
    run({
        { "a plain user names himself editor", "cerna", "TdsnProjectEditor", "addRecord",
            [&](const Facts& f) { return editor(f.version, f.cerna); }, 3, "PP_PROJ_EDITOR" },
        { "a team member is no editor", "cerna", "TdsnProjectEditor", "addRecord",
            [&](const Facts& f) { return editor(f.teamVersion, f.cerna); }, 3, "PP_PROJ_EDITOR" },
        { "the editor's id as text", "admin", "TdsnProjectEditor", "addRecord",
            [&](const Facts& f) { return editor(f.version, std::to_string(f.cerna)); }, 2, "PP_PROJ_EDITOR" },
        { "a null version", "admin", "TdsnProjectEditor", "addRecord",
            [&](const Facts& f) {
                // p is the parameter list, p[0] the record and "fields" its members. Starting from
                // a valid record and spoiling one member leaves that member as the one reason for
                // the refusal.
                Json p = editor(f.version, f.cerna);
                p[0]["fields"]["IDVer"] = nullptr;
                return p;
            },
            2, "PP_PROJ_EDITOR" },
        { "the version under a second spelling beside the first", "admin", "TdsnProjectEditor", "addRecord",
            [&](const Facts& f) {
                Json p = editor(f.version, f.cerna);
                // IDVer stays in place, so the record names the version twice with two different
                // ids. Each id alone would be valid; the request is refused because there is no
                // telling which of them counts.
                p[0]["fields"]["ID_VER"] = f.teamVersion;
                return p;
            },
            2, "PP_PROJ_EDITOR" },
        { "a field the record does not have", "admin", "TdsnProjectEditor", "addRecord",
            [&](const Facts& f) {
                Json p = editor(f.version, f.cerna);
                // An unknown member must be refused even though the administrator sends it and the
                // rest of the record is valid. Ignoring it would answer 200.
                p[0]["fields"]["IsAdmin"] = true;
                return p;
            },
            2, "PP_PROJ_EDITOR" },
        { "the administrator names cerna editor", "admin", "TdsnProjectEditor", "addRecord",
            [&](const Facts& f) { return editor(f.version, f.cerna); }, 0, nullptr },
        { "a team member adds an action", "cerna", "TdsnProjectAction", "addRecord",
            [&](const Facts& f) { return action(0, f.teamVersion, "Nová zastávka"); }, 0, nullptr },
        { "and changes his own", "cerna", "TdsnProjectAction", "updRecord",
            [&](const Facts& f) { return action(f.memberAction, f.teamVersion, "Chodník a obrubníky"); }, 0,
            nullptr },
        { "but not another's", "cerna", "TdsnProjectAction", "updRecord",
            [&](const Facts& f) { return action(f.otherAction, f.teamVersion, "Bez osvětlení"); }, 3,
            "PP_PROJ_ACTION" },
        { "nor deletes another's", "cerna", "TdsnProjectAction", "delRecord",
            [&](const Facts& f) { return action(f.otherAction, f.teamVersion, "Osvětlení"); }, 3,
            "PP_PROJ_ACTION" },
        { "nor moves his own to another version", "cerna", "TdsnProjectAction", "updRecord",
            [&](const Facts& f) { return action(f.memberAction, f.version, "Chodník"); }, 2,
            "PP_PROJ_ACTION" },
        { "an outsider adds no action", "novak", "TdsnProjectAction", "addRecord",
            [&](const Facts& f) { return action(0, f.teamVersion, "Cizí akce"); }, 3, "PP_PROJ_ACTION" },
    });
    // The editor added by the administrator now has the right, and cerna's own action changed.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_EDITOR WHERE ID_VER = ? AND ID_AUTH = ? AND STATE = 'A'"_s,
                  { m_facts.version, m_facts.cerna }),
        1);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_ACTION WHERE ID = ? AND NAME = 'Chodník a obrubníky'"_s,
                  { m_facts.memberAction }),
        1);
}

// Each of these records is sent as a client would send it, then bent in one place: the parent's
// id, its spelling, its type, or the size of a number. vesely may write budget lines, as the last
// attempt shows, so her refusals come from the content.
TEST_F(ServerRulesTest, BudgetLinesReadTheOneDecodingOfTheirRecord)
{
    // `source` is a Json so that it can hold more than a number; the amounts are all zero because
    // the cases look at the parent and the year.
    const auto item = [](qint64 id, const Json& source, int year) {
        return Json::array({ object("u_recProjectBill.TProjectBillPolRecord",
                                 { { "Id", id }, { "IDSrc", source }, { "CostRequired", money(0) },
                                     { "CostAccepted", money(0) }, { "CostPumped", money(0) },
                                     { "CostCarried", money(0) }, { "PolYear", year } }),
            "DEFAULT", false });
    };
    // `item` is a Json because the cases also pass an id as text and a null. `required` is the one
    // amount that varies; the rest are zero.
    const auto coverage = [](qint64 id, const Json& item, double required) {
        return Json::array(
            { object("u_recProjectBill.TProjectBillCovRecord",
                  { { "Id", id }, { "IDPol", item }, { "CoverParagraph", "2212" }, { "CoverPol", "6121" },
                      { "CoverOrj", "17" }, { "CostRequired", money(required) }, { "CostAccepted", money(0) },
                      { "CostPumped", money(0) }, { "CostCarried", money(0) }, { "CapitalYes", "N" },
                      { "IdAction", 0 } }),
                "DEFAULT", false });
    };
    // Takes p by value and removes the first spelling before adding the second, so the field
    // appears once. Cases that want both spellings side by side assign the second member
    // themselves.
    const auto respelled = [](Json p, const char* from, const char* to, const Json& value) {
        p[0]["fields"].erase(from);
        p[0]["fields"][to] = value;
        return p;
    };
    run({
        { "a plain user writes no line", "cerna", "TdsnProjectBillCov", "addRecord",
            [&](const Facts& f) { return coverage(0, f.item, 100); }, 3, "PP_BILL_COV" },
        { "a line into a locked budget", "vesely", "TdsnProjectBillCov", "addRecord",
            [&](const Facts& f) { return coverage(0, f.lockedItem, 100); }, 2, "PP_BILL_COV" },
        { "the parent under another spelling still names the locked budget", "vesely", "TdsnProjectBillCov",
            "addRecord",
            [&](const Facts& f) {
                // The record is built with the item of the open budget, then its parent is
                // replaced: IDPol goes and id_pol names the locked item. A lock check that looked
                // for IDPol alone would not see which budget is meant.
                return respelled(coverage(0, f.item, 100), "IDPol", "id_pol", f.lockedItem);
            },
            2, "PP_BILL_COV" },
        { "the parent as text", "vesely", "TdsnProjectBillCov", "addRecord",
            [&](const Facts& f) { return coverage(0, std::to_string(f.item), 100); }, 2, "PP_BILL_COV" },
        { "a null parent on add", "vesely", "TdsnProjectBillCov", "addRecord",
            [&](const Facts&) { return coverage(0, nullptr, 100); }, 2, "PP_BILL_COV" },
        { "a null parent on update", "vesely", "TdsnProjectBillCov", "updRecord",
            [&](const Facts& f) { return coverage(f.coverage, nullptr, 100); }, 2, "PP_BILL_COV" },
        { "a move into the locked budget", "vesely", "TdsnProjectBillCov", "updRecord",
            [&](const Facts& f) { return coverage(f.coverage, f.lockedItem, 100); }, 2, "PP_BILL_COV" },
        { "the same move under a second spelling beside the first", "vesely", "TdsnProjectBillCov",
            "updRecord",
            [&](const Facts& f) {
                // IDPol names an item of the open budget and ID_POL one of the locked budget. If
                // the lock check read one and the update wrote the other, the line would end up in
                // the locked budget.
                Json p = coverage(f.coverage, f.item, 100);
                p[0]["fields"]["ID_POL"] = f.lockedItem;
                return p;
            },
            2, "PP_BILL_COV" },
        { "an item's source line moved under another spelling", "vesely", "TdsnProjectBillPol", "updRecord",
            [&](const Facts& f) {
                // The item itself stays the same, but the one member that names its source line
                // now holds an id a million above the right one.
                return respelled(item(f.item, f.sourceLine, 2027), "IDSrc", "IDSRC", f.sourceLine + 1000000);
            },
            2, "PP_BILL_POL" },
        { "an amount as text", "vesely", "TdsnProjectBillCov", "updRecord",
            [&](const Facts& f) {
                // Replaces the array built by money() with a bare text. "1000" reads as a number,
                // yet the form is wrong, and the server must refuse it and not convert it.
                Json p = coverage(f.coverage, f.item, 0);
                p[0]["fields"]["CostRequired"] = "1000";
                return p;
            },
            2, "PP_BILL_COV" },
        { "an amount past the bound every path keeps", "vesely", "TdsnProjectBillCov", "updRecord",
            [&](const Facts& f) { return coverage(f.coverage, f.item, 2e13); }, 2, "PP_BILL_COV" },
        { "a year past 32 bits", "vesely", "TdsnProjectBillPol", "updRecord",
            [&](const Facts& f) {
                Json p = item(f.item, f.sourceLine, 2027);
                // Cut to 32 bits the value would be 2027 again, the valid year the record had
                // before, so the refusal has to come from looking at the full number.
                p[0]["fields"]["PolYear"] = 4294969323LL; // 2027 plus 2^32
                return p;
            },
            2, "PP_BILL_POL" },
        { "the project administrator changes the line", "vesely", "TdsnProjectBillCov", "updRecord",
            [&](const Facts& f) { return coverage(f.coverage, f.item, 1234.5); }, 0, nullptr },
    });
    // Multiplying by 100 lets the amount be compared as a whole number: 1234.5 becomes 123450. The
    // figure 1234.5 is exact in binary, so the cast, which drops any fraction, loses nothing.
    EXPECT_EQ(value(u"SELECT CAST(COST_REQ * 100 AS INTEGER) FROM PP_BILL_COV WHERE ID = ?"_s,
                  { m_facts.coverage }),
        123450);
}

// Writing and reading follow the same rule: novak acts for his own department's proposals. A
// foreign proposal refuses his writes with 3, while his reads of it are answered without rows.
TEST_F(ServerRulesTest, DepartmentProposalsAndTheirBudgetsByWhoActsForTheDepartment)
{
    // 2099 is used for the budget year and the notification as well as the usual deadline, so a
    // case about the past differs from a good record in its deadline alone.
    const auto proposal = [](qint64 id, const Json& department, const Json& deadline) {
        return Json::array(
            { object("u_recCapitalOO.TCapitalOORecord",
                  { { "Id", id }, { "IdSubjOO", department }, { "Name", "Návrh odboru" },
                      { "BudgetYear", 2099 }, { "Description", "" }, { "DeadLineDate", deadline },
                      { "Notification", "N" }, { "NotificationDate", dateField(2099, 1, 1) },
                      { "IdNotification", 0 } }),
                "DEFAULT", false });
    };
    run({
        { "novak founds one for his department", "novak", "TdsnCapitalOO", "addRecord",
            [&](const Facts& f) { return proposal(0, f.department, dateField(2099, 6, 30)); }, 0, nullptr },
        { "but none for another", "novak", "TdsnCapitalOO", "addRecord",
            [&](const Facts& f) { return proposal(0, f.otherDepartment, dateField(2099, 6, 30)); }, 3,
            "PP_OO_CALC" },
        { "nor under a second spelling", "novak", "TdsnCapitalOO", "addRecord",
            [&](const Facts& f) {
                // The department stands once in the record, under ID_SUBJ_OO. The expected code is
                // 3 and not 2: the server must understand this spelling and then judge novak's
                // right to that department.
                Json p = proposal(0, f.department, dateField(2099, 6, 30));
                p[0]["fields"].erase("IdSubjOO");
                p[0]["fields"]["ID_SUBJ_OO"] = f.otherDepartment;
                return p;
            },
            3, "PP_OO_CALC" },
        { "nor with the department twice", "novak", "TdsnCapitalOO", "addRecord",
            [&](const Facts& f) {
                // Here the two spellings differ in letter case alone and both stay in the record.
                // The doubled field is refused with 2, although one of the departments is novak's
                // own and the other would give 3.
                Json p = proposal(0, f.department, dateField(2099, 6, 30));
                p[0]["fields"]["idsubjoo"] = f.otherDepartment;
                return p;
            },
            2, "PP_OO_CALC" },
        { "nor with a past deadline under another spelling", "novak", "TdsnCapitalOO", "addRecord",
            [&](const Facts& f) {
                // The department is his own and the rest is valid, so the deadline of 2001 is the
                // reason for the refusal. The first spelling is erased so that the field is not
                // refused as doubled.
                Json p = proposal(0, f.department, dateField(2099, 6, 30));
                p[0]["fields"].erase("DeadLineDate");
                p[0]["fields"]["DEADLINEDATE"] = dateField(2001, 1, 1);
                return p;
            },
            2, "PP_OO_CALC" },
        { "nor moves another department's", "novak", "TdsnCapitalOO", "updRecord",
            [&](const Facts& f) { return proposal(f.otherProposal, f.department, dateField(2099, 6, 30)); },
            3, "PP_OO_CALC" },
    });
    // Reads: another department's proposals and their budgets are not novak's to see.
    const std::string novak = as("novak");
    const Json mine = result(novak, "TdsnCapitalOO", "getResult", { "DEFAULT" });
    for (const std::string& id : column(mine, "ID_SUBJ_OO"))
        EXPECT_EQ(std::stoll(id), m_facts.department);
    // Asking for the foreign proposal by its id is no error; the answer has no rows, the same
    // shape as for an id that does not exist.
    const Json other = result(novak, "TdsnCapitalOO", "getRecord", { m_facts.otherProposal });
    EXPECT_TRUE(column(other, "ID").empty()) << other.dump();
    // The filter is kept by the server for this session and store, and applies to the
    // getRecordCount below. That is why the session in `novak` is reused and not opened again.
    result(novak, "TdsnCapitalOOProject", "setFiltr",
        { filter({ { "ID_OO_CALC", "opEqual", std::to_string(m_facts.otherProposal) } }), "DEFAULT" });
    // Ties a budget to the foreign proposal directly in the table. The administrator then counts 1
    // under the same filter, which proves that the row matches it and that novak's 0 comes from
    // the rule about departments.
    exec(u"UPDATE PP_BILL SET ID_OO_CALC = ? WHERE ID = ?"_s, { m_facts.otherProposal, m_facts.budget });
    EXPECT_EQ(result(novak, "TdsnCapitalOOProject", "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);
    const std::string admin = as("admin");
    result(admin, "TdsnCapitalOOProject", "setFiltr",
        { filter({ { "ID_OO_CALC", "opEqual", std::to_string(m_facts.otherProposal) } }), "DEFAULT" });
    EXPECT_EQ(result(admin, "TdsnCapitalOOProject", "getRecordCount", { "DEFAULT" }).get<qint64>(), 1);
}

// The rules tested: a folder or an organization stands under a folder, a department under an
// organization or another department, and no node under itself or below. cerna may edit the tree,
// as the accepted attempts show, so her refusals are about the place or type.
TEST_F(ServerRulesTest, TheOrganizationTreeKeepsItsPlacesAndTypes)
{
    // With id 0 this is a node to add, otherwise the whole new state of a stored one: its parent
    // and its type are sent together, so one record can ask for a move, a change of type or both.
    const auto node = [](qint64 id, qint64 parent, int type) {
        return Json::array({ object("u_RecOrganization.TOrganizationRecord",
                                 { { "ID", id }, { "IDParent", parent }, { "IDType", type }, { "IDForm", 1 },
                                     { "BussinessName", "Nový subjekt" }, { "ICO", "" }, { "DIC", "" } }),
            "DEFAULT", false });
    };
    // Read from the table and not from the server, so the check sees what was stored.
    const auto parentOf
        = [&](qint64 id) { return value(u"SELECT ID_PARENT FROM RO_SUBJ WHERE ID = ?"_s, { id }); };
    run({
        { "a department under a folder", "cerna", "TdsnOrganization", "addRecord",
            [&](const Facts& f) { return node(0, f.folder, 3); }, 2, "RO_SUBJ" },
        { "a folder under a department", "cerna", "TdsnOrganization", "addRecord",
            [&](const Facts& f) { return node(0, f.unit, 1); }, 2, "RO_SUBJ" },
        { "an organization under an organization", "cerna", "TdsnOrganization", "addRecord",
            [&](const Facts& f) { return node(0, f.organization, 2); }, 2, "RO_SUBJ" },
        { "a node of no type", "cerna", "TdsnOrganization", "addRecord",
            [&](const Facts& f) { return node(0, f.folder, 7); }, 2, "RO_SUBJ" },
        { "a department moved under a folder", "cerna", "TdsnOrganization", "updRecord",
            [&](const Facts& f) { return node(f.unit, f.folder, 3); }, 2, "RO_SUBJ" },
        { "a department turned into an organization", "cerna", "TdsnOrganization", "updRecord",
            [&](const Facts& f) { return node(f.unit, f.organization, 2); }, 2, "RO_SUBJ" },
        { "an organization under its own department", "cerna", "TdsnOrganization", "updRecord",
            [&](const Facts& f) { return node(f.organization, f.unit, 2); }, 2, "RO_SUBJ" },
        { "a node made a root", "cerna", "TdsnOrganization", "updRecord",
            [&](const Facts& f) { return node(f.unit, 0, 3); }, 2, "RO_SUBJ" },
        { "a department under an organization", "cerna", "TdsnOrganization", "addRecord",
            [&](const Facts& f) { return node(0, f.organization, 3); }, 0, nullptr },
        { "an organization under a folder", "cerna", "TdsnOrganization", "addRecord",
            [&](const Facts& f) { return node(0, f.folder, 2); }, 0, nullptr },
    });
    EXPECT_EQ(parentOf(m_facts.unit), m_facts.organization);
    // The demo tree keeps the same rules, so every node of it can be saved unchanged.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM RO_SUBJ s JOIN RO_SUBJ p ON p.ID = s.ID_PARENT WHERE s.ID_PARENT > 0 "
              "AND NOT (s.ID_TYPE IN (1, 2) AND p.ID_TYPE = 1 OR s.ID_TYPE = 3 AND p.ID_TYPE IN (2, 3))"_s),
        0);
    // A department placed under a department of its own is a cycle too.
    exec(u"INSERT INTO RO_SUBJ (ID_PARENT, ID_TYPE, BUSSINESS_NAME, STATE) VALUES (?, 3, 'Oddělení', 'A')"_s,
        { m_facts.unit });
    // The id of the sub-department just inserted under f.unit.
    const qint64 below = value(u"SELECT MAX(ID) FROM RO_SUBJ"_s);
    // A separate table, because `below` exists only now. By type the move is allowed, a department
    // under a department, so the server can refuse it only by noticing that the new parent lies
    // below the node itself.
    run({ { "a department under its own sub-department", "cerna", "TdsnOrganization", "updRecord",
        [&](const Facts& f) { return node(f.unit, below, 3); }, 2, "RO_SUBJ" } });
}

// A stored source may be saved again, but its donor, group and kind must stay as they are. Each
// refused update by svobodova changes one of the three, and the last attempt sends all three as
// stored and is accepted.
TEST_F(ServerRulesTest, AFinancialSourceKeepsItsDonorGroupAndKind)
{
    const auto source = [](qint64 id, qint64 donor, qint64 group, const char* external) {
        return Json::array(
            { object("u_RecFinancialSource.TFinancialSourceRecord",
                  { { "ID", id }, { "IDDonator", donor }, { "IDGroup", group }, { "Name", "Fond obnovy" },
                      { "Description", "" }, { "ExternalSource", external } }),
                "DEFAULT", false });
    };
    // EXTERNAL_SRC is a letter, so it is read as text with scalar(); value() is used in these
    // tests for whole numbers.
    const auto kind = [&](qint64 id) {
        return m_storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(db, u"SELECT EXTERNAL_SRC FROM FS_SRC WHERE ID = ?"_s, { id })
                .toString();
        });
    };
    const QString was = kind(m_facts.source);
    // Derived from the stored letter, so the test does not depend on which kind the demo source
    // has: for a stored "A", `other` is "N" and `same` is "A".
    const char* other = was == u"A"_s ? "N" : "A";
    const char* same = was == u"A"_s ? "A" : "N";
    // Asks for a donor in state 'A', so that the refusal comes from the change of donor and not
    // from an archived one.
    const qint64 otherDonor
        = value(u"SELECT MIN(ID) FROM FS_DON WHERE ID <> ? AND STATE = 'A'"_s, { m_facts.donor });
    const qint64 otherGroup = value(u"SELECT MIN(ID) FROM FS_GROUP WHERE ID <> ?"_s, { m_facts.group });
    run({
        { "a plain user keeps no source", "cerna", "TdsnFinancialSource", "updRecord",
            [&](const Facts& f) { return source(f.source, f.donor, f.group, same); }, 3, "FS_SRC" },
        { "another donor", "svobodova", "TdsnFinancialSource", "updRecord",
            [&](const Facts& f) { return source(f.source, otherDonor, f.group, same); }, 2, "FS_SRC" },
        { "another group", "svobodova", "TdsnFinancialSource", "updRecord",
            [&](const Facts& f) { return source(f.source, f.donor, otherGroup, same); }, 2, "FS_SRC" },
        { "another kind", "svobodova", "TdsnFinancialSource", "updRecord",
            [&](const Facts& f) { return source(f.source, f.donor, f.group, other); }, 2, "FS_SRC" },
        { "a null donor", "svobodova", "TdsnFinancialSource", "updRecord",
            [&](const Facts& f) {
                // A null must not be taken for "leave the donor as it is", although the donor is
                // the one thing this update may not change.
                Json p = source(f.source, f.donor, f.group, same);
                p[0]["fields"]["IDDonator"] = nullptr;
                return p;
            },
            2, "FS_SRC" },
        { "a new source under an archived donor", "svobodova", "TdsnFinancialSource", "addRecord",
            [&](const Facts& f) { return source(0, f.archivedDonor, f.group, "N"); }, 2, "FS_SRC" },
        { "the same source saved unchanged", "svobodova", "TdsnFinancialSource", "updRecord",
            [&](const Facts& f) { return source(f.source, f.donor, f.group, same); }, 0, nullptr },
    });
}

// Goes through the reads of one contract before and after svobodova becomes an editor of its
// project, in the same session throughout.
TEST_F(ServerRulesTest, EconomyDocumentsAreReadOnTheirProjectsCardOnly)
{
    const std::string viewer = as("svobodova");
    // getRecord and the filtered count answer with nothing, while getListDocs and getLastImport,
    // which are given an id to work on, refuse with code 4. A client has to expect both forms.
    const Json hidden = result(viewer, "TdsnProjectEcoCon", "getRecord", { m_facts.document });
    EXPECT_TRUE(column(hidden, "ID").empty()) << hidden.dump();
    EXPECT_EQ(
        call(viewer, "TdsnProjectEcoCon", "getListDocs", { m_facts.document, "DEFAULT" }).errorCode(), 4);
    const qint64 project = value(u"SELECT ID_PROJ FROM PP_PROJ_ECO_CON WHERE ID = ?"_s, { m_facts.document });
    // Narrows the list to the one hidden project. The filter stays with the session and is what
    // the count after the editor insert still uses.
    result(viewer, "TdsnProjectEcoAll", "setFiltr",
        { filter({ { "ID_PROJ", "opEqual", std::to_string(project) } }), "DEFAULT" });
    EXPECT_EQ(result(viewer, "TdsnProjectEcoAll", "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);
    EXPECT_EQ(call(viewer, "TdsnProjectEcoCon", "getLastImport", { project }).errorCode(), 4);

    // The project administrator sees them; so does svobodova once she edits the project.
    const Json shown = result(as("vesely"), "TdsnProjectEcoCon", "getRecord", { m_facts.document });
    EXPECT_EQ(column(shown, "ID"), std::vector<std::string> { std::to_string(m_facts.document) });
    // Adds her as editor to every version of the project, since the SELECT pairs all of them with
    // her login. The next calls must see the right at once, without a new login or a new filter.
    exec(u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) SELECT v.ID, a.ID, 'A' FROM PP_PROJ_VER v, "
         "KM_AUTH a WHERE v.ID_PROJ = ? AND a.LOGIN_NAME = 'svobodova'"_s,
        { project });
    EXPECT_GT(result(viewer, "TdsnProjectEcoAll", "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);
    EXPECT_EQ(call(viewer, "TdsnProjectEcoCon", "getListDocs", { m_facts.document, "DEFAULT" }).status, 200);
}

TEST_F(ServerRulesTest, TheTeamFilterListsTheProjectsWhoseTeamTheUserIsOn)
{
    const std::string cerna = as("cerna");
    // The filter carries no login, and the list expected below is cerna's own, so the server has
    // to take the user from the session.
    result(
        cerna, "TdsnProject", "setFiltr", { filter({ { "IN_PROJECT_TEAM", "opEqual", "0" } }), "DEFAULT" });
    const Json mine = result(cerna, "TdsnProject", "getResult", { "DEFAULT" });
    // Every project whose active version has her among its active members, and no other.
    const std::string expected = m_storage->read([&](QSqlDatabase& db) {
        // The rows are turned into text inside the callback, because a QSqlQuery works on the
        // connection that the callback is given.
        QSqlQuery q = appserver::run(db,
            u"SELECT p.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
            u"p.ACTIVE_VERSION "
            "WHERE EXISTS (SELECT 1 FROM PP_PROJ_TEAM m WHERE m.ID_VER = v.ID AND m.ID_AUTH = ? AND m.STATE "
            "= 'A') "
            "ORDER BY p.ID"_s,
            { m_facts.cerna });
        std::string ids;
        while (q.next())
            ids += q.value(0).toString().toStdString() + ' ';
        return ids;
    });
    std::vector<std::string> listed = column(mine, "ID");
    // Sorted as numbers to match the SQL's ORDER BY p.ID. As text "10" would come before "9" and
    // equal lists would compare as different.
    std::sort(listed.begin(), listed.end(),
        [](const std::string& a, const std::string& b) { return std::stoll(a) < std::stoll(b); });
    std::string got;
    for (const std::string& id : listed)
        got += id + ' ';
    EXPECT_EQ(got, expected);
    // findFacts put cerna on the team of teamVersion, so its project must be listed. This keeps
    // the comparison above from passing with two empty lists.
    const qint64 project = value(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { m_facts.teamVersion });
    EXPECT_NE(got.find(std::to_string(project) + ' '), std::string::npos);
    // Leaving the team takes the project off the list.
    exec(u"UPDATE PP_PROJ_TEAM SET STATE = 'N' WHERE ID_AUTH = ?"_s, { m_facts.cerna });
    EXPECT_EQ(result(cerna, "TdsnProject", "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);
}

// The values here are ones that a careless reading would turn into something acceptable: a doubled
// member loses its first value, a text with NUL ends early, and a wide number wraps round. The
// texts with NUL are given an explicit length or joined from parts, because a plain literal would
// stop at the NUL.
TEST_F(ServerRulesTest, RequestsRefuseDuplicateMembersNulAndWideNumbers)
{
    const std::string admin = as("admin");
    const std::string before = contents("PP_PROJ_EDITOR");
    // The same member twice in the raw text: the parser would keep the last.
    const std::string body = R"({"_parameters":[{"type":"u_recProjectEditor.TProjectEditorRecord","id":1,)"
                             R"("fields":{"ID":0,"IDVer":)"
        + std::to_string(m_facts.version) + R"(,"IDAuth":)" + std::to_string(m_facts.cerna) + R"(,"IDVer":)"
        + std::to_string(m_facts.teamVersion) + R"(}},"DEFAULT",false]})";
    const Reply twice = post(
        "/datasnap/rest/TdsnProjectEditor/%22addRecord%22/", body, { { "Pragma", "dssession=" + admin } });
    EXPECT_EQ(twice.errorCode(), 2) << twice.raw;
    EXPECT_EQ(contents("PP_PROJ_EDITOR"), before);

    // A store name with NUL, a page start past 32 bits.
    EXPECT_EQ(
        call(admin, "TdsnProjectPlaces", "getRecordCount", { std::string("DEF\0AULT", 8) }).errorCode(), 2);
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1, an ordinary start of a page.
    EXPECT_EQ(
        call(admin, "TdsnProjectPlaces", "getResultLimit", { 4294967297LL, 25, "DEFAULT" }).errorCode(), 2);
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit number. Read as a signed one
    // it would be -1.
    EXPECT_EQ(call(admin, "TdsnProjectPlaces", "getResultLimit", { 18446744073709551615ULL, 25, "DEFAULT" })
                  .errorCode(),
        2);
    // A text field with NUL is refused, and the Czech letters of the refusal survive the wire.
    const Reply nul = call(admin, "TdsnProjectPlaces", "addRecord",
        { object("u_RecProjectPlaces.TProjectPlacesRecord",
              { { "Id", 0 }, { "Name", std::string("Náměstí") + '\0' + "x" }, { "DefaultValue", "N" },
                  { "OrderField", 0 }, { "State", "A" }, { "Code", "N1" } }),
            "DEFAULT", false });
    EXPECT_EQ(nul.errorCode(), 2) << nul.raw;
    EXPECT_NE(nul.error().find("obsahuje znak NUL"), std::string::npos) << nul.raw;
}

// Control characters U+0001 to U+001F are refused in every text field, each refusal naming the
// field; a memo keeps its tabs and line breaks, nothing else of them.
TEST_F(ServerRulesTest, TextsRefuseControlCharactersButAMemoKeepsItsLines)
{
    const std::string admin = as("admin");
    // A hex escape in a C++ literal takes in every hex digit that follows it. In "\x1b[31m" the
    // bracket ends it, and the others stand at the end of their literals; a letter from a to f
    // right after one would change the character.
    const struct {
        const char* what;
        std::string name;
        std::string description; // the memo
        // Spelled as in the server's message, NAME and not the record's Name.
        const char* refusedField; // null: accepted
    } cases[] = {
        { "plain texts", "Nadace Kormidov", "Podporuje opravy.", nullptr },
        { "U+0001 in a name", "Nadace\x01", "", "NAME" },
        { "U+001F in a name", "Nadace\x1f", "", "NAME" },
        { "a tab in a name", "Nadace\tKormidov", "", "NAME" },
        { "a line break in a name", "Nadace\nKormidov", "", "NAME" },
        { "a carriage return in a name", "Nadace\r", "", "NAME" },
        { "lines and tabs in the memo", "Nadace města", "První řádek\r\nDruhý\třádek\nTřetí", nullptr },
        { "a bell in the memo", "Nadace", "Popis\x07", "DESCRIPTION" },
        { "an escape in the memo", "Nadace", "\x1b[31mčervená", "DESCRIPTION" },
        { "U+0001 at the memo's start", "Nadace", "\x01", "DESCRIPTION" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, because the accepted cases add rows to the table.
        const std::string before = contents("FS_DON");
        const Reply r = call(admin, "TdsnFinancialDonator", "addRecord",
            { object("u_RecFinancialDonator.TFinancialDonatorRecord",
                  { { "Id", 0 }, { "Name", c.name }, { "DefaultValue", "N" }, { "OrderField", 0 },
                      { "State", "A" }, { "Description", c.description } }),
                "DEFAULT", false });
        if (!c.refusedField) {
            EXPECT_EQ(r.status, 200) << r.raw;
            // Bound to the exact texts that were sent, so the row is found only if tabs, carriage
            // returns and line breaks were stored unchanged.
            EXPECT_EQ(value(u"SELECT COUNT(*) FROM FS_DON WHERE NAME = ? AND DESCRIPTION = ?"_s,
                          { QString::fromStdString(c.name), QString::fromStdString(c.description) }),
                1);
            continue;
        }
        EXPECT_EQ(r.errorCode(), 2) << r.raw;
        EXPECT_NE(r.error().find("řídicí znak"), std::string::npos) << r.raw;
        EXPECT_NE(r.error().find(std::string("pole ") + c.refusedField), std::string::npos) << r.raw;
        EXPECT_EQ(contents("FS_DON"), before);
    }
}

// Every attempt is made by novak, and the last one is accepted, so the refusals are about the
// missing value and not about his rights.
TEST_F(ServerRulesTest, ANewProjectNeedsWhatItsDialogRequires)
{
    // The owner is given as the id of a person in RO_PERSON, not as the login's id in KM_AUTH,
    // hence the join.
    const qint64 owner = value(
        u"SELECT p.ID FROM RO_PERSON p JOIN KM_AUTH a ON a.ID = p.ID_AUTH WHERE a.LOGIN_NAME = 'novak'"_s);
    // A record that passes as it stands. The texts left empty and the ids left at 0, such as
    // IdCarrier and IdManager, are those the server does not insist on.
    const Json complete = { { "Id", 0 }, { "IdCat", 1 }, { "Name", "Lávka přes Kormidku" },
        { "Description", "Nová lávka pro pěší" }, { "Goal", "" }, { "ContractNum", "" }, { "IdSubj", 3 },
        { "IdPub", 1 }, { "IdState", 10 }, { "IdType", 2 }, { "Place", "U jezu" }, { "IdPlace", 4 },
        { "IdRatio", 2 }, { "IdTenab", 3 }, { "ActionDescription", "" }, { "StateDescription", "" },
        { "BudgetDescription", "" }, { "IdIntf", 0 }, { "EcoUcsYes", "N" }, { "EcoUcs", "" },
        { "IdOwner", owner }, { "IdCarrier", 0 }, { "IdManager", 0 } };
    // Copies the complete record and replaces one field; it does not remove it. The value may be
    // blank, 0 or of the wrong type, and the last attempt puts the same name back to send the
    // record whole.
    const auto without = [&](const char* field, const Json& value) {
        Json fields = complete;
        fields[field] = value;
        return Json::array({ object("u_RecProject.TProjectRecordInit", fields), "DEFAULT", false });
    };
    // The name is sent as two spaces: a text of blanks counts as no name.
    run({
        { "no name", "novak", "TdsnProject", "addRecordInit",
            [&](const Facts&) { return without("Name", "  "); }, 2, "PP_PROJ" },
        { "no investor", "novak", "TdsnProject", "addRecordInit",
            [&](const Facts&) { return without("IdSubj", 0); }, 2, "PP_PROJ" },
        { "no owner", "novak", "TdsnProject", "addRecordInit",
            [&](const Facts&) { return without("IdOwner", 0); }, 2, "PP_PROJ" },
        { "no description", "novak", "TdsnProject", "addRecordInit",
            [&](const Facts&) { return without("Description", ""); }, 2, "PP_PROJ" },
        { "the investor as text", "novak", "TdsnProject", "addRecordInit",
            [&](const Facts&) { return without("IdSubj", "3"); }, 2, "PP_PROJ" },
        { "everything filled", "novak", "TdsnProject", "addRecordInit",
            [&](const Facts&) { return without("Name", "Lávka přes Kormidku"); }, 0, nullptr },
    });
}

// Covers reads, so no table is compared. In the closing query `a.ID` is a marker in the text:
// replace() swaps each one for a subquery that yields svobodova's login id, which spares binding
// it three times.
TEST_F(ServerRulesTest, ReadsByAccount)
{
    const auto count = [](const Facts&) { return Json::array({ "DEFAULT" }); };
    // Takes a pointer to a member of Facts and returns a function that reads that member when the
    // attempt runs. byId(&Facts::document) thus sends m_facts.document as the only parameter.
    const auto byId
        = [](qint64 Facts::*id) { return [id](const Facts& f) { return Json::array({ f.*id }); }; };
    run({
        { "a plain user reads no economy", "cerna", "TdsnProjectEcoAll", "getRecordCount", count, 3,
            nullptr },
        { "nor one kind of it", "cerna", "TdsnProjectEcoCon", "getRecord", byId(&Facts::document), 3,
            nullptr },
        { "nor the personnel database", "cerna", "TdsnPersonalSource", "getRecordCount", count, 3, nullptr },
        { "the economy's viewer reads the list", "svobodova", "TdsnProjectEcoAll", "getRecordCount", count, 0,
            nullptr },
        { "the project administrator reads a document", "vesely", "TdsnProjectEcoCon", "getRecord",
            byId(&Facts::document), 0, nullptr },
        { "everyone reads a version's editors", "cerna", "TdsnProjectEditor", "getRecordCount", count, 0,
            nullptr },
        { "and its actions", "cerna", "TdsnProjectAction", "getRecordCount", count, 0, nullptr },
    });
    // What the viewer's list holds is only the documents of projects she may edit: none here.
    EXPECT_EQ(result(as("svobodova"), "TdsnProjectEcoCon", "getRecordCount", { "DEFAULT" }).get<qint64>(),
        value(u"SELECT COUNT(*) FROM PP_PROJ_ECO_CON d WHERE EXISTS (SELECT 1 FROM PP_PROJ_VER v JOIN "
              u"PP_PROJ p ON "
              "p.ID = v.ID_PROJ WHERE v.ID_PROJ = d.ID_PROJ AND (v.CREATE_ID_AUTH = a.ID OR p.CREATE_ID_AUTH "
              "= a.ID "
              "OR EXISTS (SELECT 1 FROM PP_PROJ_EDITOR e WHERE e.ID_VER = v.ID AND e.ID_AUTH = a.ID AND "
              "e.STATE = "
              "'A')))"_s.replace(u"a.ID"_s, u"(SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'svobodova')"_s)));
}

// A list's filter, order and rows are kept and read under the stores its module's client names;
// any other name is refused on every module, before anything is kept.
TEST_F(ServerRulesTest, ListsAndFiltersOnlyOnTheStoresTheirModuleDeclares)
{
    const std::string admin = session("admin");
    const Json none = filter({});
    const Json byId = order({ { "ID", false } });
    // Walks the catalogue itself, so a module added there is held to the same rule without a
    // change here. Modules without methods are passed over.
    for (const auto& m : appserver::Catalogue::instance().modules()) {
        if (!m->methods)
            continue;
        const std::string name = m->name.toStdString();
        // Near misses of accepted names: PROJECT_BUDG_ lacks the number of PROJECT_BUDG_3,
        // DEFAULT_1 puts a number where none belongs, and "default" shows that letter case counts.
        for (const char* store : { "INVENTED", "DEFAULT_1", "PROJECT_BUDG_", "default" }) {
            SCOPED_TRACE(name + " " + store);
            // Two calls that would keep something under the store and two that read from it: each
            // must check the name for itself.
            EXPECT_EQ(call(admin, name, "setFiltr", { none, store }).errorCode(), 2);
            EXPECT_EQ(call(admin, name, "setOrder", { byId, store }).errorCode(), 2);
            EXPECT_EQ(call(admin, name, "getRecordCount", { store }).errorCode(), 2);
            EXPECT_EQ(call(admin, name, "getResultLimit", { 0, 10, store }).errorCode(), 2);
        }
        // The register toolkit lists every module under DEFAULT and picks from it under DICTIONARY.
        for (const char* store : { "DEFAULT", "DICTIONARY" }) {
            SCOPED_TRACE(name + " " + store);
            EXPECT_EQ(call(admin, name, "setFiltr", { none, store }).status, 200);
            EXPECT_EQ(call(admin, name, "getRecordCount", { store }).status, 200);
        }
    }

    // The other stores the client names, each on the module whose proxy sends it.
    const std::pair<const char*, const char*> used[] = { { "TdsnProject", "CAT_CONTRACT" },
        { "TdsnProject", "PROJECT_BUDG" }, { "TdsnProject", "PROJECT_BUDG_3" },
        { "TdsnProject", "PROJECT_COST" }, { "TdsnProjectTeam", "PROJECT_TEAM" },
        { "TdsnProjectTeam", "report_project_detail_store" }, { "TdsnProjectEditor", "PROJECT_EDITOR" },
        { "TdsnProjectAction", "PROJECT_LIST_ACTIONS_STORE" },
        { "TdsnProjectDemini", "report_project_detail_store" }, { "TdsnCapital", "CAPITAL_REPORT" },
        { "TdsnCapitalProject", "CAPITAL" }, { "TdsnCapitalOOProject", "CAPITAL_OO" } };
    for (const auto& [module, store] : used) {
        SCOPED_TRACE(std::string(module) + " " + store);
        // The filter is set first and the list read after it, so the name has to be known to both
        // calls.
        EXPECT_EQ(call(admin, module, "setFiltr", { none, store }).status, 200);
        EXPECT_EQ(call(admin, module, "getResult", { store }).status, 200);
    }
    // A store of one module is not another's.
    EXPECT_EQ(call(admin, "TdsnProjectPlaces", "setFiltr", { none, "PROJECT_TEAM" }).errorCode(), 2);
    // CAPITAL_OO is accepted above on TdsnCapitalOOProject. A similar module name does not carry
    // the store over.
    EXPECT_EQ(call(admin, "TdsnCapital", "getResult", { "CAPITAL_OO" }).errorCode(), 2);
    EXPECT_EQ(call(admin, "TdsnProjectEditor", "getResult", { "PROJECT_TEAM" }).errorCode(), 2);
}

// A code list is written by who holds its rights (dvorak keeps the places), read by everyone.
TEST_F(ServerRulesTest, CodeListsByAccount)
{
    // Lays `fields` over a valid place, so a case states only what differs.
    const auto place = [](const Json& fields) {
        Json all = { { "ID", 0 }, { "Name", "Lhota" }, { "Code", "LH" }, { "DefaultValue", "N" },
            { "OrderField", 1 } };
        // with({}) passes a Json built from nothing, which is null and not an empty object, and
        // update() throws on a null.
        if (fields.is_object())
            all.update(fields);
        return Json::array({ object("u_RecProjectPlaces.TProjectPlacesRecord", all), "DEFAULT", false });
    };
    // The inner lambda copies `fields`, because the argument is a temporary that is gone by the
    // time run() calls it.
    const auto with = [&](const Json& fields) { return [=](const Facts&) { return place(fields); }; };
    // dvorak's refused attempts come before his accepted one, which shows that he holds the right
    // and was turned away for the record's content.
    run({
        { "a plain user adds no place", "cerna", "TdsnProjectPlaces", "addRecord", with({}), 3,
            "PP_PROJ_PLACE" },
        { "nor does the clerk", "novak", "TdsnProjectPlaces", "addRecord", with({}), 3, "PP_PROJ_PLACE" },
        { "the order as text", "dvorak", "TdsnProjectPlaces", "addRecord", with({ { "OrderField", "1" } }), 2,
            "PP_PROJ_PLACE" },
        { "the name under a second spelling beside the first", "dvorak", "TdsnProjectPlaces", "addRecord",
            with({ { "NAME", "Jiná" } }), 2, "PP_PROJ_PLACE" },
        { "a field the list does not have", "dvorak", "TdsnProjectPlaces", "addRecord",
            with({ { "Budget", 5 } }), 2, "PP_PROJ_PLACE" },
        { "a plain user reads the places", "cerna", "TdsnProjectPlaces", "getRecordCount",
            [](const Facts&) { return Json::array({ "DICTIONARY" }); }, 0, nullptr },
        { "who keeps the places adds one", "dvorak", "TdsnProjectPlaces", "addRecord", with({}), 0, nullptr },
    });
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE NAME = 'Lhota' AND CODE = 'LH'"_s), 1);
    // Looked up while the place still has its first name; the next table renames it. The id is
    // also why the updates need a second table.
    const qint64 added = value(u"SELECT ID FROM PP_PROJ_PLACE WHERE NAME = 'Lhota'"_s);
    // cerna's refused attempts come first, so they act on the place as dvorak added it. Each
    // compares the whole table contents, and only the last attempt may change the name.
    run({
        { "a plain user renames no place", "cerna", "TdsnProjectPlaces", "updRecord",
            with({ { "ID", added }, { "Name", "Horní Lhota" } }), 3, "PP_PROJ_PLACE" },
        { "nor archives one", "cerna", "TdsnProjectPlaces", "delRecord", with({ { "ID", added } }), 3,
            "PP_PROJ_PLACE" },
        { "who keeps the places renames it", "dvorak", "TdsnProjectPlaces", "updRecord",
            with({ { "ID", added }, { "Name", "Horní Lhota" } }), 0, nullptr },
    });
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_PLACE WHERE ID = ? AND NAME = 'Horní Lhota'"_s, { added }), 1);
}

// Contacts are written by who keeps the address book (kucerova), not by a plain user.
TEST_F(ServerRulesTest, ContactsByAccount)
{
    const auto contact = [](const Json& fields) {
        // `fields` is copied into the returned function, which outlives the argument. Callers pass
        // Json::object() when nothing differs, since update() is called here without a check.
        return [=](const Facts&) {
            Json all = { { "ID", 0 }, { "Name", "Ludmila" }, { "SurName", "Zedníková" } };
            all.update(fields);
            return Json::array({ object("u_RecContact.TContactRecord", all), "DEFAULT", false });
        };
    };
    // kucerova's two refusals concern the surname, once as a number and once given twice; her last
    // attempt sends the plain record and is accepted.
    run({
        { "a plain user adds no contact", "cerna", "TdsnContact", "addRecord", contact(Json::object()), 3,
            "RO_PERSON" },
        { "the surname as a number", "kucerova", "TdsnContact", "addRecord", contact({ { "SurName", 7 } }), 2,
            "RO_PERSON" },
        { "the surname under a second spelling beside the first", "kucerova", "TdsnContact", "addRecord",
            contact({ { "SURNAME", "Jiná" } }), 2, "RO_PERSON" },
        { "a plain user reads the contacts", "cerna", "TdsnContact", "getRecordCount",
            [](const Facts&) { return Json::array({ "DEFAULT" }); }, 0, nullptr },
        { "who keeps the address book adds one", "kucerova", "TdsnContact", "addRecord",
            contact(Json::object()), 0, nullptr },
    });
    // Exactly one row: the refused attempts, some of which carried the same surname, left nothing
    // behind.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM RO_PERSON WHERE SURNAME = 'Zedníková'"_s), 1);
}
