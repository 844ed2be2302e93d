/*
 * Drives the writes of a project team, its monthly sheets and their day items through server
 * calls, then checks replies and stored rows. SetUp finds a version, casts the roles and adds two
 * active members, one with a test login and one outside the test accounts, so that a member's own
 * rows can be told from another's. The helpers member and month insert by SQL, past the server's
 * rules, which allows states the server itself would refuse to create. A month hangs on the ID of
 * a team row and an item on the ID of a month, so they have to be made in that order.
 */
#include "ServerFixture.h"
#include "appserver/access/PasswordHash.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

Json teamRecord(const Json& fields)
{
    return ServerFixture::record("u_RecProjectTeam.TProjectSourceRecord", fields);
}
Json sheetRecord(const Json& fields)
{
    return ServerFixture::record("u_recProjectTeamSheet.TProjectTeamSheetRecord", fields);
}
// Writes out the envelope of type, id and fields by itself. The id 1 belongs to the envelope; the
// row's own ID goes into the fields.
Json itemRecord(const Json& fields)
{
    return { { "type", "u_recProjectTeamSheet.TProjectTeamSheetPolRecord" }, { "id", 1 },
        { "fields", fields } };
}

// One open version whose roles the fixture sets itself: novak owns the project, svobodova edits
// the version, vesely manages it, cerna is on its team, dvorak has nothing to do with it.
class TeamRulesTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        shareNovaksPassword();
        version = value(
            u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
            "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' ORDER BY v.ID LIMIT 1"_s);
        ASSERT_GT(version, 0);
        // Unlike in the task tests, a manager is cast too, because WritesByAccount expects him to
        // be accepted like the owner and the editor.
        castRoles(version, "vesely");
        cernaRow = member(auth("cerna"), "A");
        // Someone of the address book without a login among the accounts.
        otherAuth
            = value(u"SELECT ID_AUTH FROM RO_PERSON WHERE ID_AUTH > 0 AND ID_AUTH NOT IN (SELECT ID FROM "
                    "KM_AUTH WHERE LOGIN_NAME IN ('novak', 'svobodova', 'vesely', 'cerna', 'dvorak')) "
                    "ORDER BY ID LIMIT 1"_s);
        // The query leaves out the five test logins and identities that are not positive, so the
        // row below belongs to a real contact who is none of the acting accounts. Without such a
        // contact the cases on another's row would have no target, and the test stops here.
        ASSERT_GT(otherAuth, 0);
        otherRow = member(otherAuth, "A");
    }

    // Adds a team row directly and returns its ID. Identity -1 makes a member typed in by hand, a
    // positive one ties the row to a person; state 'N' makes it archived. As the server is not
    // asked, a person may get a second row, which the tests of duplicates rely on.
    qint64 member(qint64 identity, const char* state)
    {
        return exec(u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, FUNC_POSITION, STATE) VALUES "
                    "(?, ?, 'Petr Ruční', 'Člen', ?)"_s,
            { version, identity, QString::fromLatin1(state) });
    }
    // A month of a member with three items; returns the month.
    qint64 month(qint64 memberRow, int year, int monthNo)
    {
        // ID_CON takes the ID of the team row, not the identity of the person.
        const qint64 sheet = exec(u"INSERT INTO PP_PROJ_TEAM_SHEET (ID_CON, SHEET_YEAR, SHEET_MONTH, STATE) "
                                  "VALUES (?, ?, ?, 'A')"_s,
            { memberRow, year, monthNo });
        // Three items do for the tests, whatever the month. A month started through the server
        // gets one for each day instead.
        for (int day = 1; day <= 3; ++day)
            exec(u"INSERT INTO PP_PROJ_TEAM_SHEET_POL (ID_SHEET, SHEET_DAY, WORK_HOUR, DESCRIPTION, STATE) "
                 "VALUES (?, ?, 0, '', 'A')"_s,
                { sheet, day });
        return sheet;
    }
    // Items are inserted from day 1 upwards, so the lowest ID is taken as the item of day 1.
    // Callers that send a SheetDay for an accepted update must send 1, since an item may not
    // change its day.
    qint64 firstItem(qint64 sheet)
    {
        return value(u"SELECT MIN(ID) FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = ?"_s, { sheet });
    }

    // cernaRow and otherRow are IDs of team rows, while otherAuth is an identity. Sheets need the
    // former, IDAuth fields the latter.
    qint64 version = 0, cernaRow = 0, otherRow = 0, otherAuth = 0;
};

// Every write of the team, its months and their items by each account: accepted, or refused
// with nothing written.
TEST_F(TeamRulesTest, WritesByAccount)
{
    enum Who { Owner, Editor, Manager, Member, Outsider };
    const std::pair<Who, const char*> accounts[] = { { Owner, "novak" }, { Editor, "svobodova" },
        { Manager, "vesely" }, { Member, "cerna" }, { Outsider, "dvorak" } };
    // One write and its expectation. Owner, editor and manager are accepted for all of them, so a
    // single flag for the member is enough and the outsider needs none.
    struct Write {
        const char* what;
        const char* module;
        const char* method;
        const char* table;
        bool memberMay; // the member acting on his own rows
        // Prepares the target and gives the record to send.
        std::function<Json(int m)> record;
    };
    // His own rows are those of the plain member, whoever is calling; for the outsider they are
    // just as foreign as the others. Each write on months has a year of its own, 2030 to 2035, and
    // takes the month from the account's slot.
    const Write writes[] = {
        { "a member typed in", "TdsnProjectTeam", "addRecord", "PP_PROJ_TEAM", false,
            [&](int) {
                // With IDAuth -1 no person stands behind the row. Several active rows of this kind
                // pile up in the version during the test and are still accepted, so the rule of
                // one active row per person does not reach them.
                return teamRecord({ { "ID", 0 }, { "IDVer", version }, { "IDAuth", -1 }, { "SourceType", "" },
                    { "FullName", "Eva Nová" }, { "Name", "Eva Nová" }, { "FuncPosition", "Projektant" } });
            } },
        { "a member edited", "TdsnProjectTeam", "updRecord", "PP_PROJ_TEAM", false,
            [&](int) {
                return teamRecord({ { "ID", member(-1, "A") }, { "IDVer", version }, { "IDAuth", -1 },
                    { "FullName", "Petr Ručně" }, { "Name", "Petr Ručně" } });
            } },
        { "a member archived", "TdsnProjectTeam", "delRecord", "PP_PROJ_TEAM", false,
            [&](int) {
                return teamRecord({ { "ID", member(-1, "A") } });
            } },
        { "a member renewed", "TdsnProjectTeam", "undelRecord", "PP_PROJ_TEAM", false,
            [&](int) {
                return teamRecord({ { "ID", member(-1, "N") } });
            } },
        { "his own row refreshed", "TdsnProjectTeam", "actualContact", "PP_PROJ_TEAM", true,
            [&](int) {
                return teamRecord({ { "ID", cernaRow }, { "IDAuth", auth("cerna") } });
            } },
        { "another's row refreshed", "TdsnProjectTeam", "actualContact", "PP_PROJ_TEAM", false,
            [&](int) {
                return teamRecord({ { "ID", otherRow }, { "IDAuth", otherAuth } });
            } },
        { "his own new month", "TdsnProjectTeamSheet", "addRecord", "PP_PROJ_TEAM_SHEET", true,
            [&](int m) {
                // The second account, for example, starts 2/2030. With one fixed month, the second
                // accepted account would be refused because the member already has that sheet.
                return sheetRecord(
                    { { "ID", 0 }, { "IDSource", cernaRow }, { "SheetYear", 2030 }, { "SheetMonth", m } });
            } },
        { "another's new month", "TdsnProjectTeamSheet", "addRecord", "PP_PROJ_TEAM_SHEET", false,
            [&](int m) {
                return sheetRecord(
                    { { "ID", 0 }, { "IDSource", otherRow }, { "SheetYear", 2031 }, { "SheetMonth", m } });
            } },
        { "his own month removed", "TdsnProjectTeamSheet", "delRecord", "PP_PROJ_TEAM_SHEET", true,
            [&](int m) {
                return sheetRecord({ { "ID", month(cernaRow, 2032, m) } });
            } },
        { "another's month removed", "TdsnProjectTeamSheet", "delRecord", "PP_PROJ_TEAM_SHEET", false,
            [&](int m) {
                return sheetRecord({ { "ID", month(otherRow, 2033, m) } });
            } },
        { "his own item", "TdsnProjectTeamSheetPol", "updRecord", "PP_PROJ_TEAM_SHEET_POL", true,
            [&](int m) {
                const qint64 sheet = month(cernaRow, 2034, m);
                // The hours travel as text with a decimal comma, wrapped in an array with one
                // element.
                return itemRecord({ { "ID", firstItem(sheet) }, { "IDSheet", sheet }, { "SheetDay", 1 },
                    { "SheetHour", Json::array({ "7,5" }) }, { "Description", "Kontrola" } });
            } },
        { "another's item", "TdsnProjectTeamSheetPol", "updRecord", "PP_PROJ_TEAM_SHEET_POL", false,
            [&](int m) {
                const qint64 sheet = month(otherRow, 2035, m);
                return itemRecord({ { "ID", firstItem(sheet) }, { "IDSheet", sheet }, { "SheetDay", 1 },
                    { "SheetHour", Json::array({ "7,5" }) }, { "Description", "Kontrola" } });
            } },
    };
    // Runs from 1 to 5 over the accounts, so it is also a valid month number.
    int slot = 0;
    for (const auto& [who, login] : accounts) {
        ++slot; // each account's months are its own
        const std::string sid = session(login);
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(login) + ": " + w.what);
            // Built before the check, since it may insert the target row, and that insert must not
            // be taken for a write of the call.
            const Json record = w.record(slot);
            const bool accepted
                = who == Owner || who == Editor || who == Manager || (who == Member && w.memberMay);
            expectWrite(sid, w.module, w.method, { record, "DEFAULT", false }, w.table, accepted);
        }
    }
}

// Follows one month through its life: started, refused as a duplicate, removed and started again,
// all by the member himself.
TEST_F(TeamRulesTest, ANewMonthHasADayItemForEachDayAndIsTheOnlyActiveOne)
{
    const std::string sid = session("cerna");
    // February of a leap year.
    const Reply added = call(sid, "TdsnProjectTeamSheet", "addRecord",
        { sheetRecord({ { "ID", 0 }, { "IDSource", cernaRow }, { "SheetYear", 2028 }, { "SheetMonth", 2 } }),
            "DEFAULT", false });
    ASSERT_EQ(added.status, 200) << added.raw;
    const qint64 sheet = added.body["result"][0]["fields"]["ID"].get<qint64>();
    // The items are read back through the server, so this also shows that the member can list
    // them.
    const Json items = result(sid, "TdsnProjectTeamSheetPol", "getResult", { sheet });
    std::vector<std::string> days;
    for (int d = 1; d <= 29; ++d)
        days.push_back(std::to_string(d));
    // 2028 is a leap year, so the days must be exactly 1 to 29, in order. A missing, extra or
    // doubled item changes the list.
    EXPECT_EQ(column(items, "SHEET_DAY"), days);

    const std::string before = contents("PP_PROJ_TEAM_SHEET");
    const Reply again = call(sid, "TdsnProjectTeamSheet", "addRecord",
        { sheetRecord({ { "ID", 0 }, { "IDSource", cernaRow }, { "SheetYear", 2028 }, { "SheetMonth", 2 } }),
            "DEFAULT", false });
    EXPECT_TRUE(refused(again, appserver::CodeBadRequest, "člen týmu už má výkaz za 2/2028."));
    EXPECT_EQ(contents("PP_PROJ_TEAM_SHEET"), before);

    // Once the month is removed, it can be started anew.
    EXPECT_EQ(
        call(sid, "TdsnProjectTeamSheet", "delRecord", { sheetRecord({ { "ID", sheet } }), "DEFAULT", false })
            .status,
        200);
    EXPECT_EQ(call(sid, "TdsnProjectTeamSheet", "addRecord",
                  { sheetRecord({ { "ID", 0 }, { "IDSource", cernaRow }, { "SheetYear", 2028 },
                        { "SheetMonth", 2 } }),
                      "DEFAULT", false })
                  .status,
        200);
    const Json months = result(sid, "TdsnProjectTeamSheet", "getResult", { cernaRow });
    // Removing a month only marks it 'N'. The old row stays beside the new active one, so the rule
    // against duplicates has to count active months alone.
    EXPECT_EQ(column(months, "STATE"), std::vector<std::string>({ "N", "A" }));
}

// Tries both limits, a fraction, and one value beyond each limit on the same item, reading the
// stored hours after every call.
TEST_F(TeamRulesTest, HoursOfADayLieBetweenZeroAndTwentyFour)
{
    const std::string sid = session("cerna");
    const qint64 sheet = month(cernaRow, 2029, 5);
    const qint64 item = firstItem(sheet);
    struct Case {
        const char* hours;
        bool accepted;
        // What the column must hold after the call, whether accepted or not. For a refused case
        // this is the value of the last accepted one, so the order of the cases matters.
        double stored;
    };
    // The accepted 7,25 comes right before the two refused cases, which must both leave 7.25
    // behind. Moved behind them, it would make their expected values wrong, as the row would still
    // hold 0.
    for (const Case& c : { Case { "24", true, 24.0 }, Case { "0", true, 0.0 }, Case { "7,25", true, 7.25 },
             Case { "24,5", false, 7.25 }, Case { "-1", false, 7.25 } }) {
        SCOPED_TRACE(c.hours);
        const Reply r = call(sid, "TdsnProjectTeamSheetPol", "updRecord",
            { itemRecord({ { "ID", item }, { "IDSheet", sheet }, { "SheetDay", 1 },
                  { "SheetHour", Json::array({ c.hours }) }, { "Description", "Zpráva" } }),
                "DEFAULT", false });
        EXPECT_EQ(r.status == 200, c.accepted) << r.raw;
        // Read as a number straight from the table, so the check does not depend on how the server
        // formats hours in a reply.
        const double stored = m_storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(
                db, u"SELECT WORK_HOUR FROM PP_PROJ_TEAM_SHEET_POL WHERE ID = ?"_s, { item })
                .toDouble();
        });
        EXPECT_DOUBLE_EQ(stored, c.stored);
    }
    // An item stays on its day; the server makes and removes items only with their month.
    EXPECT_TRUE(refused(call(sid, "TdsnProjectTeamSheetPol", "updRecord",
                            { itemRecord({ { "ID", item }, { "SheetDay", 2 } }), "DEFAULT", false }),
        appserver::CodeBadRequest, "pole SHEET_DAY nelze po založení změnit."));
    // Asked by the owner, whose rights cover every write in WritesByAccount, and for day 9, which
    // this month of three items does not have. Neither rights nor a duplicate day can then be the
    // reason for the refusal.
    EXPECT_TRUE(refused(call(session("novak"), "TdsnProjectTeamSheetPol", "addRecord",
                            { itemRecord({ { "ID", 0 }, { "IDSheet", sheet }, { "SheetDay", 9 },
                                  { "SheetHour", Json::array({ "1" }) } }),
                                "DEFAULT", false }),
        appserver::CodeBadRequest, "položky výkazu zakládá a ruší server s měsícem výkazu."));
}

// A person may have one active row in a version, and both ways to a second one are tried: adding a
// row and renewing an archived one. The last part adds a contact who is not yet on the team and
// looks at what was stored.
TEST_F(TeamRulesTest, OneActiveMemberPerPersonAndTheContactsDataCopied)
{
    const std::string sid = session("novak");
    const std::string before = contents("PP_PROJ_TEAM");
    const Reply twice = call(sid, "TdsnProjectTeam", "addRecord",
        { teamRecord({ { "ID", 0 }, { "IDVer", version }, { "IDAuth", auth("cerna") }, { "FullName", "x" } }),
            "DEFAULT", false });
    EXPECT_TRUE(refused(
        twice, appserver::CodeBadRequest, "tato osoba už je aktivním členem týmu této verze projektu."));
    EXPECT_EQ(contents("PP_PROJ_TEAM"), before);
    // An archived row of the same person cannot come back while the person is on the team.
    const qint64 left = member(auth("cerna"), "N");
    const std::string withLeft = contents("PP_PROJ_TEAM");
    EXPECT_TRUE(refused(
        call(sid, "TdsnProjectTeam", "undelRecord", { teamRecord({ { "ID", left } }), "DEFAULT", false }),
        appserver::CodeBadRequest, "tato osoba už je aktivním členem týmu této verze projektu."));
    EXPECT_EQ(contents("PP_PROJ_TEAM"), withLeft);

    // A member from the address book carries his contact's data, whatever the client sent.
    const Reply added = call(sid, "TdsnProjectTeam", "addRecord",
        { teamRecord({ { "ID", 0 }, { "IDVer", version }, { "IDAuth", auth("svobodova") },
              { "FullName", "x" }, { "Phone", "1" }, { "FuncPosition", "Ekonom" } }),
            "DEFAULT", false });
    ASSERT_EQ(added.status, 200) << added.raw;
    // The ID is passed on as Json, and Json::array makes the one-element list explicit; plain
    // braces around a single Json value can end up as a copy of that value instead of a list.
    const Json row = result(
        sid, "TdsnProjectTeam", "getRecord", Json::array({ added.body["result"][0]["fields"]["ID"] }));
    // The client sent 'x' as the name and '1' as the phone, and neither may survive.
    EXPECT_EQ(column(row, "FULL_NAME"), std::vector<std::string>({ "Mgr. Petra Svobodová" }));
    EXPECT_EQ(column(row, "PHONE"), std::vector<std::string>({ "+420 555 100 301" }));
    EXPECT_EQ(column(row, "BUSSINESS_NAME_DEPT"), std::vector<std::string>({ "Odbor ekonomický" }));
    EXPECT_EQ(column(row, "CON_TYPE"), std::vector<std::string>({ "MEMB" }));
    // The position is the exception: it describes the role in this team, so the value sent is
    // kept.
    EXPECT_EQ(column(row, "FUNC_POSITION"), std::vector<std::string>({ "Ekonom" }));
}

} // namespace

namespace {

// Only an active member from the address book keeps months, even for the project's owner.
TEST_F(TeamRulesTest, NoMonthsForATypedInOrArchivedMember)
{
    // The owner may start months for other members, so rights cannot be what stops these two.
    const std::string sid = session("novak");
    const qint64 typedIn = member(-1, "A");
    // The same person also has an active row from SetUp. The refusal must therefore follow the
    // state of the row named in IDSource, not whether the person is on the team at all.
    const qint64 left = member(otherAuth, "N");
    for (const qint64 row : { typedIn, left }) {
        SCOPED_TRACE(row == typedIn ? "typed in" : "archived");
        // The snapshot is of the day items, so a month refused only after its days had been filled
        // in would show up here.
        const std::string before = contents("PP_PROJ_TEAM_SHEET_POL");
        const Reply r = call(sid, "TdsnProjectTeamSheet", "addRecord",
            { sheetRecord({ { "ID", 0 }, { "IDSource", row }, { "SheetYear", 2030 }, { "SheetMonth", 1 } }),
                "DEFAULT", false });
        // Each row must be refused for its own reason, so the expected message is chosen by the
        // row.
        EXPECT_TRUE(refused(r, appserver::CodeBadRequest,
            row == typedIn ? "výkazy vede jen člen týmu převzatý z adresáře."
                           : "člen projektového týmu je archivován, jeho výkazy nelze měnit."));
        EXPECT_EQ(contents("PP_PROJ_TEAM_SHEET_POL"), before);
    }
}

} // namespace
