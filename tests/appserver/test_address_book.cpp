/*
 * Drives the address book of a running server over HTTP: contacts, the organization tree, outside
 * firms, employees and login profiles. Each test starts from a fresh demo database, opens an
 * administrator's session, gives demo contacts logins where it needs weaker users, and then checks
 * the status, the error code and what a later read returns. Lists depend on call order, since
 * setFiltr sets what the following getRecordCount, getResultLimit and getResult of that store
 * give. Several tests run a table of cases one after another on one server, so what an accepted or
 * archiving call writes is still there for the cases after it.
 */
#include "ServerFixture.h"
#include "server/u_RecContact.h"
#include "server/u_RecExtOrganization.h"
#include "server/u_RecOrganization.h"

#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Helpers that the tests share, built on the fixture's session, call and result. They find demo
// rows by name instead of by fixed ids, and they build the nested records that the profile and
// rights calls take.
class AddressBookTest : public ServerFixture {
protected:
    // The row of a contact in the whole contact list, found by surname.
    Json contact(const std::string& sid, const std::string& surname)
    {
        // Clears the filter of this session's DEFAULT store first, so that the surname is searched
        // among all contacts. A test that has set a filter of its own there must set it again
        // after calling this.
        result(sid, "TdsnContact", "setFiltr", { filter({}), "DEFAULT" });
        const Json all = result(sid, "TdsnContact", "getResult", { "DEFAULT" });
        const auto names = column(all, "SURNAME");
        // The first row with the surname wins. When there is none, the position equals the number
        // of rows, which the next check reports without ending the test.
        const size_t at = size_t(std::find(names.begin(), names.end(), surname) - names.begin());
        EXPECT_LT(at, names.size()) << surname;
        Json row = Json::object();
        // A table comes by columns, each an array with one value a row; this picks the value at
        // the same position out of each column. The member "table" is no such column. The size
        // check leaves the row empty when the surname was not found.
        for (const auto& [name, values] : all.items()) {
            if (name != "table" && at < values.size())
                row[name] = values[at];
        }
        return row;
    }

    // The record setProfile and resetProfile take. ChangePassword follows from the password: an
    // empty one leaves the flag off, while one of blanks, as "   ", turns it on. A test that wants
    // a password without the flag has to put it in afterwards.
    static Json profile(std::int64_t auth, const std::string& login, const std::string& password,
        const std::string& locked = "N", std::int64_t idProfile = 1)
    {
        return record("u_recProfile.TAuthProfileRecord",
            { { "ID", auth }, { "IDProfile", idProfile }, { "LoginName", login },
                { "ChangePassword", !password.empty() }, { "Password", password }, { "PasswordRe", "" },
                { "Locked", locked } });
    }

    // A whole set of rights as setRights takes it. The right itself goes in IDRight, while the
    // inner ID stays 0.
    static Json rightList(const std::vector<std::int64_t>& ids)
    {
        // Begun as an array, so that no ids give an empty list and not null; that is how a test
        // takes all rights away.
        Json rights = Json::array();
        // Object ids are unique within the message: the list itself is 1, so two rights become 2
        // and 3.
        int n = 2;
        for (auto id : ids)
            rights.push_back({ { "type", "u_RecContact.TRightField" }, { "id", n++ },
                { "fields", { { "ID", 0 }, { "IDRight", id }, { "Name", "" } } } });
        return { { "type", "u_RecContact.TRightList" }, { "id", 1 }, { "fields", { { "Rights", rights } } } };
    }

    // Finds a right's id by its code, as the ids come from the demo data and only the codes are
    // known here.
    std::int64_t rightId(const std::string& admin, const std::string& code)
    {
        const Json list = result(admin, "TdsnContact", "getRightList", Json::array());
        const auto names = column(list, "NAME_RIGHT");
        for (size_t i = 0; i < names.size(); ++i) {
            // The code stands in brackets inside the displayed name. Searching with both brackets
            // keeps a code from matching a longer one that begins or ends with it.
            if (names[i].find("(" + code + ")") != std::string::npos)
                return list["ID_RIGHT"][i].get<std::int64_t>();
        }
        // Fails the test but goes on with -1, so the calls that use the id are likely to fail too;
        // the code printed here is the first message to look at.
        ADD_FAILURE() << code;
        return -1;
    }

    // Gives a demo contact a login with a password, as an administrator does, and opens a session.
    std::string loginOf(const std::string& admin, const std::string& surname, const std::string& login)
    {
        // The login belongs to the contact's ID_AUTH, not to its ID. Calling this again for the
        // same contact sets the same name and password and opens one more session, which a test
        // uses to pick up changed rights.
        const Json row = contact(admin, surname);
        const std::string password = "Heslo-" + login;
        EXPECT_EQ(call(admin, "TdsnSystem", "setProfile",
                      Json::array({ profile(row["ID_AUTH"].get<std::int64_t>(), login, password) }))
                      .status,
            200);
        // Opened directly and not through session(), which would try novak's password for a login
        // other than admin.
        const Reply r = open(login, password);
        EXPECT_EQ(r.status, 200) << r.raw;
        // The session id stands between "dssession=", ten characters long, and the next comma. In
        // "dssession=7,x" the name is at 0 and the comma at 11, so one character is taken. Without
        // a comma the length is larger than the rest, and substr stops at the end.
        const auto at = r.pragma.find("dssession=");
        return r.pragma.substr(at + 10, r.pragma.find(',', at) - at - 10);
    }
};

// Who reads what: nobody (a login without rights), the contacts keeper (contact rights only), a
// project user and the administrator; the code-list cache and the login reads stay open.
TEST_F(AddressBookTest, ReadsNeedTheRightsOfTheirWindows)
{
    const std::string admin = session("admin");
    // Any contact that exists will do: the cases below are about who may read it, not what it
    // holds.
    const std::int64_t someContact = contact(admin, "Novák")["ID"].get<std::int64_t>();
    // The two logins are made by the administrator's session before any case runs. Horáková is
    // given no rights, so her session stands for a user who has a login and nothing more.
    const std::map<std::string, std::string> sessions
        = { { "nobody", loginOf(admin, "Horáková", "horakova") },
              { "keeper", loginOf(admin, "Kučerová", "kucerova") }, { "project user", session("novak") },
              { "admin", admin } };
    // One read with its parameters and the names of the sessions that may make it. A session not
    // named in `allowed` must be refused, so a new session in the map is tested against every row
    // at once.
    struct Case {
        const char* module;
        const char* method;
        Json params;
        std::set<std::string> allowed;
    };
    const std::set<std::string> everyone = { "nobody", "keeper", "project user", "admin" };
    // The groups do not contain one another: the keeper reads employees but not firms, and the
    // project user firms but not employees. A check that only ranked users from weak to strong
    // would fail one of those rows.
    const std::set<std::string> contactReaders = { "keeper", "project user", "admin" };
    const std::set<std::string> adminOnly = { "admin" };
    const Case cases[] = {
        { "TdsnContact", "getResultLimit", { 1, 25, "DEFAULT" }, contactReaders },
        { "TdsnContact", "getResult", { "DEFAULT" }, contactReaders },
        { "TdsnContact", "getRecordCount", { "DEFAULT" }, contactReaders },
        { "TdsnContact", "getRecord", Json::array({ someContact }), contactReaders },
        { "TdsnContact", "getRights", Json::array({ someContact }), adminOnly },
        { "TdsnContact", "getRightList", Json::array(), adminOnly },
        { "TdsnSystem", "getProfiles", Json::array(), adminOnly },
        { "TdsnExtOrganization", "getResultLimit", { 1, 25, "DEFAULT" }, { "project user", "admin" } },
        { "TdsnExtOrganization", "getRecordCount", { "DEFAULT" }, { "project user", "admin" } },
        { "TdsnPersonalSource", "getResultLimit", { 1, 25, "DEFAULT" }, { "keeper", "admin" } },
        { "TdsnPersonalSource", "getRecord", Json::array({ 1001 }), { "keeper", "admin" } },
        { "TdsnOrganization", "getResult", { "DICTIONARY" }, everyone },
        { "TdsnOrganization", "getParentTypeRecord", { 1, 2 }, everyone },
        { "TdsnSystem", "getRights", Json::array(), everyone },
        { "TdsnSystem", "getUserInfo", Json::array(), everyone },
    };
    for (const Case& c : cases) {
        // Each of the 15 reads is made by each of the 4 sessions, 60 calls in all, so a read that
        // is open too widely shows as well as one that is closed too far.
        for (const auto& [who, sid] : sessions) {
            SCOPED_TRACE(std::string(c.module) + "." + c.method + " by " + who);
            const Reply r = call(sid, c.module, c.method, c.params);
            if (c.allowed.count(who)) {
                EXPECT_EQ(r.status, 200) << r.raw;
            } else {
                EXPECT_EQ(r.status, 500);
                // 3 is the code for a missing right. Checking it tells such a refusal from a
                // failed statement, which answers 500 too.
                EXPECT_EQ(r.errorCode(), 3);
            }
        }
    }
}

TEST_F(AddressBookTest, RightsAreSavedAsAWholeSetButNeverOnesOwn)
{
    const std::string admin = session("admin");
    const Json horakova = contact(admin, "Horáková");
    const std::int64_t id = horakova["ID"].get<std::int64_t>();
    // Opened before any right is given, and kept to show further down what a session without
    // rights may do.
    const std::string sid = loginOf(admin, "Horáková", "horakova");
    const std::int64_t edit = rightId(admin, "Role_Contact_Edit");
    const std::int64_t view = rightId(admin, "Role_Contract_View");

    EXPECT_EQ(call(admin, "TdsnContact", "setRights", { id, rightList({ edit, view }) }).status, 200);
    const auto granted = column(result(admin, "TdsnContact", "getRights", Json::array({ id })), "ID");
    // Compared as sets, since the order in which getRights lists the ids does not matter here.
    // column() gives numbers as text, hence to_string.
    EXPECT_EQ(std::set<std::string>(granted.begin(), granted.end()),
        std::set<std::string>({ std::to_string(edit), std::to_string(view) }));
    // Rights are read at login: a new session carries them.
    const std::string again = loginOf(admin, "Horáková", "horakova");
    // Here the order counts as well: the session's list is compared as an array, with the contact
    // right before the contract right.
    EXPECT_EQ(result(again, "TdsnSystem", "getRights", Json::array())["fields"]["List"],
        Json::array({ "Role_Contact_Edit", "Role_Contract_View" }));
    // The older session tries to empty the rights of its own contact and gets 3, for the missing
    // right. The administrator's attempt on himself below gets 2, as he has the right and a rule
    // stops him.
    EXPECT_EQ(call(sid, "TdsnContact", "setRights", { id, rightList({}) }).errorCode(), 3);

    // The whole set replaces the old one; an empty set takes every right away.
    EXPECT_EQ(call(admin, "TdsnContact", "setRights", { id, rightList({}) }).status, 200);
    // Read back through getRights, as a status of 200 alone would not tell an emptied set from an
    // ignored call.
    EXPECT_TRUE(column(result(admin, "TdsnContact", "getRights", Json::array({ id })), "ID").empty());

    // An administrator can neither give nor take his own rights.
    const Json self = contact(admin, "Systému");
    // Kept to compare with the list after both attempts, so that a refusal which had already
    // written something would show.
    const auto before = column(result(admin, "TdsnContact", "getRights", Json::array({ self["ID"] })), "ID");
    // The empty set would take his rights away and the set of one would replace them, so both
    // directions are tried.
    for (const auto& set : { rightList({}), rightList({ edit }) }) {
        const Reply r = call(admin, "TdsnContact", "setRights", { self["ID"], set });
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), 2);
    }
    EXPECT_EQ(column(result(admin, "TdsnContact", "getRights", Json::array({ self["ID"] })), "ID"), before);
}

TEST_F(AddressBookTest, LoginProfileRules)
{
    const std::string admin = session("admin");
    const std::int64_t own = contact(admin, "Systému")["ID_AUTH"].get<std::int64_t>();
    // Two logins in different states: novak's is active with a password, which the rules on
    // renaming and moving need, while the other contact is only being offered one.
    const std::int64_t novak = contact(admin, "Novák")["ID_AUTH"].get<std::int64_t>();
    const std::int64_t marek = contact(admin, "Marková")["ID_AUTH"].get<std::int64_t>();
    const Json pokorny = contact(admin, "Pokorný");
    // The login identity is taken from the row read before archiving; the case for an archived
    // contact uses it below.
    const std::int64_t archived = pokorny["ID_AUTH"].get<std::int64_t>();
    // Has to come before the table runs, as the rights check just below and the last case need the
    // contact archived.
    result(admin, "TdsnContact", "delRecord",
        { record("u_RecContact.TContactRecord", { { "ID", pokorny["ID"] } }), "DEFAULT", false });
    const Reply rights = call(admin, "TdsnContact", "setRights", { pokorny["ID"], rightList({}) });
    EXPECT_EQ(rights.errorCode(), 2) << "the rights of an archived contact";
    // Most rows differ from an acceptable profile in one point, so the code tells which rule
    // refused it. "Novak" collides with the existing "novak": names are compared without regard to
    // case. Here a code of 0 means a refusal whose code is left open, not success.
    struct Case {
        const char* name;
        const char* method;
        Json profile;
        int code;
    } cases[] = {
        { "a name another login of the profile holds", "setProfile", profile(marek, "Novak", "Heslo-1"),
            113 },
        { "no login name", "setProfile", profile(marek, "  ", "Heslo-1"), 2 },
        { "a new password of blanks", "setProfile", profile(marek, "markova", "   "), 0 },
        { "an unknown profile", "setProfile", profile(marek, "markova", "", "N", 999), 4 },
        { "an active login renamed", "setProfile", profile(novak, "novak2", ""), 2 },
        { "an active login moved to another profile", "setProfile", profile(novak, "novak", "", "N", 2), 2 },
        { "one's own login removed", "resetProfile", profile(own, "admin", ""), 2 },
        { "a login for an archived contact", "setProfile", profile(archived, "pokorny", "Heslo-1"), 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = call(admin, "TdsnSystem", c.method, Json::array({ c.profile }));
        if (c.code == 0) {
            // Blanks are no password: with "change password" set the record asks for none.
            EXPECT_EQ(r.status, 500);
        } else {
            EXPECT_EQ(r.status, 500) << r.raw;
            EXPECT_EQ(r.errorCode(), c.code) << r.raw;
        }
    }
    // The refused cases tried to remove the administrator's login and to rename and move novak's.
    // Both still open with their first passwords, so none of that was carried out.
    EXPECT_EQ(open("admin", adminPassword).status, 200);
    EXPECT_EQ(open("novak", novakPassword).status, 200);

    // The password goes only with "change password" set; otherwise whatever it holds is ignored.
    Json unticked = profile(novak, "novak", "");
    // Set after profile() has run, so ChangePassword stays false while the record does hold a
    // password.
    unticked["fields"]["Password"] = "Jine-heslo-1";
    EXPECT_EQ(call(admin, "TdsnSystem", "setProfile", Json::array({ unticked })).status, 200);
    EXPECT_EQ(open("novak", novakPassword).status, 200);
    // A login that is turned away answers 403, unlike a refused call within a session, which
    // answers 500.
    EXPECT_EQ(open("novak", "Jine-heslo-1").status, 403);
}

// Who acted comes from the session: a record's or a parameter's claim to another identity changes
// nothing.
TEST_F(AddressBookTest, IdentityComesFromTheSession)
{
    const std::string admin = session("admin");
    // The keeper may add contacts but is not the administrator, so the two identities below differ
    // and a claim that was believed would show.
    const std::string keeper = loginOf(admin, "Kučerová", "kucerova");
    const std::int64_t keeperAuth = contact(admin, "Kučerová")["ID_AUTH"].get<std::int64_t>();
    const std::int64_t adminAuth = contact(admin, "Systému")["ID_AUTH"].get<std::int64_t>();

    // The administrator's identity is passed as a parameter, yet the answer describes the
    // session's own user.
    EXPECT_EQ(result(keeper, "TdsnSystem", "getUserInfo", Json::array({ adminAuth }))["fields"]["IDAuth"],
        keeperAuth);
    // A new contact, with ID 0, that claims the administrator in three places: as its login
    // identity, as its creator and by login name.
    Json added = record("u_RecContact.TContactRecord",
        { { "ID", 0 }, { "Name", "Ludmila" }, { "SurName", "Zedníková" }, { "Identity", adminAuth },
            { "CreateIdAuth", adminAuth }, { "LoginName", "admin" } });
    const Json answer = result(keeper, "TdsnContact", "addRecord", { added, "DEFAULT", false });
    // Read back by the administrator with the id the server gave. A record is read as a table of
    // one row, so each expected value is an array of one.
    const Json row = result(admin, "TdsnContact", "getRecord", Json::array({ answer["fields"]["ID"] }));
    EXPECT_EQ(row["CREATE_ID_AUTH"], Json::array({ keeperAuth }));
    EXPECT_EQ(row["CHANGE_ID_AUTH"], Json::array({ keeperAuth }));
    EXPECT_NE(row["ID_AUTH"], Json::array({ adminAuth })); // a login identity of its own
    EXPECT_EQ(row["LOGIN_NAME"], Json::array({ nullptr })); // no login name yet
    EXPECT_EQ(row["DISABLE"], Json::array({ "A" }));

    // A password change touches the caller's own login only.
    EXPECT_EQ(call(keeper, "TdsnSystem", "changePassword", Json::array({ "Nove-heslo-1" })).status, 200);
    // The new password opens the keeper's login and the administrator's old one still works, so
    // the change went to the caller alone.
    EXPECT_EQ(open("kucerova", "Nove-heslo-1").status, 200);
    EXPECT_EQ(open("admin", adminPassword).status, 200);
}

TEST_F(AddressBookTest, ArchiveAndRenew)
{
    const std::string admin = session("admin");
    const std::string keeper = loginOf(admin, "Kučerová", "kucerova");
    const std::int64_t person = contact(admin, "Šimek")["ID"].get<std::int64_t>();
    // Clears the filter before the first row is taken, so that there is a firm to take whatever
    // the list held before.
    result(admin, "TdsnExtOrganization", "setFiltr", { filter({}), "DEFAULT" });
    const std::int64_t firm
        = result(admin, "TdsnExtOrganization", "getResultLimit", { 1, 1, "DEFAULT" })["ID"][0];
    // `keeperMay` tells whether the contacts keeper may archive the row: contacts yes, firms no.
    // The rest of the loop is the same for both modules.
    struct Case {
        const char* module;
        const char* type;
        std::int64_t id;
        bool keeperMay;
    } cases[] = {
        { "TdsnContact", "u_RecContact.TContactRecord", person, true },
        { "TdsnExtOrganization", "u_RecExtOrganization.TExtOrganizationRecord", firm, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        result(admin, c.module, "setFiltr", { filter({}), "DEFAULT" });
        const Json only = record(c.type, { { "ID", c.id } });
        // Archived first and then renewed, so the row is active again when the keeper tries to
        // archive it after the loop.
        for (const auto& [method, state] :
            { std::pair { "delRecord", "N" }, std::pair { "undelRecord", "A" } }) {
            const Json answer = result(admin, c.module, method, { only, "DEFAULT", true });
            EXPECT_EQ(answer["fields"]["ID"], c.id);
            EXPECT_GT(answer["fields"]["Position"].get<std::int64_t>(), 0); // archived rows stay listed
            // Read by id after each step: an archived record can still be read, with state N in
            // place of A.
            const Json row = result(admin, c.module, "getRecord", Json::array({ c.id }));
            EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ state }));
            // Contacts have a surname and firms a business name. column() gives nothing for a
            // column the table lacks, so one of the two being filled is enough, and one line
            // serves both modules.
            EXPECT_FALSE(column(row, "BUSSINESS_NAME").empty() && column(row, "SURNAME").empty());
        }
        // Archiving needs the module's delete right, which the keeper of the contacts lacks for firms.
        const Reply refused = call(keeper, c.module, "delRecord", { only, "DEFAULT", true });
        EXPECT_EQ(refused.status, c.keeperMay ? 200 : 500);
        // errorCode() gives 0 when the answer has no code, so the accepted call is checked by the
        // same two lines as the refused one.
        EXPECT_EQ(refused.errorCode(), c.keeperMay ? 0 : 3);
    }
}

// Every field a window sends arrives in its column, also where the names differ.
TEST_F(AddressBookTest, RecordsRoundTripFieldByField)
{
    const std::string admin = session("admin");
    const Json tree = result(admin, "TdsnOrganization", "getResult", { "DICTIONARY" });
    const auto names = column(tree, "BUSSINESS_NAME");
    // Turns a name into its row's id through the position that both columns share. It expects a
    // name that is in the demo's tree.
    const auto idOf = [&](const std::string& name) {
        return tree["ID"][size_t(std::find(names.begin(), names.end(), name) - names.begin())]
            .get<std::int64_t>();
    };
    const std::int64_t department = idOf("Odbor investic");

    // The records are filled through the client's own classes and serialized by them, so the test
    // covers the names they send and not a copy written by hand. The telephone, mobile and fax
    // numbers all differ, which makes swapped columns visible.
    TContactRecord person;
    person.Name = u"Radka"_s;
    person.SurName = u"Žáková"_s;
    person.DegreeBefore = u"JUDr."_s;
    person.DegreeAfter = u"LL.M."_s;
    person.Phone = u"+420 555 100 206"_s;
    person.Gsm = u"+420 601 222 333"_s;
    person.Fax = u"+420 555 100 299"_s;
    person.Email = u"radka.zakova@kormidov.cz"_s;
    person.FuncPosition = u"Právnička"_s;
    // The leading zeros must come back: a personnel number handled as a number anywhere on the way
    // would return as 1234.
    person.Identify = u"00001234"_s;
    person.IDSubj = department;
    person.Organization = u"Magistrát"_s;
    person.OrganizationUnit = u"Právní oddělení"_s;
    TExtOrganizationRecord firm;
    // -1 has to arrive as it is, and not be turned into null or 0.
    firm.IDForm = -1;
    firm.BussinessName = u"Mostárna Vysočina s.r.o."_s;
    firm.ICO = u"27082440"_s;
    firm.DIC = u"CZ27082440"_s;
    firm.Phone = u"+420 567 111 222"_s;
    firm.Gsm = u"+420 602 333 444"_s;
    firm.Fax = u"+420 567 111 223"_s;
    firm.Email = u"info@mostarna.cz"_s;
    firm.Web = u"https://www.mostarna.cz"_s;
    firm.Address = u"Brněnská 45, 586 01 Jihlava"_s;
    TOrganizationRecord node;
    node.IDForm = 2;
    node.IDType = 3;
    node.BussinessName = u"Oddělení dotací"_s;
    node.ICO = u"00261234"_s;
    node.DIC = u"CZ00261234"_s;
    node.Phone = u"+420 555 100 250"_s;
    node.Gsm = u"+420 603 444 555"_s;
    node.Fax = u"+420 555 100 251"_s;
    node.Email = u"dotace@kormidov.cz"_s;
    node.Web = u"https://www.kormidov.cz/dotace"_s;
    node.Code = u"ODT"_s;
    node.IDIntf = 2;
    node.IDIntfSub = 3;
    node.IsOO = u"N"_s;
    node.IDSubjOO = 1;
    // Puts the new node under a department of the demo, which is where the expected tree level of
    // 3 comes from.
    node.IDParent = department;
    node.EcoUcsYes = u"A"_s;
    node.EcoUcs = u"8250"_s;
    node.ExternID = u"EXT-17"_s;

    // `expected` also holds columns the record does not send. FULL_NAME is joined from the degrees
    // and names into "JUDr. Radka Žáková, LL.M.", and the department's and organization's names
    // are found through the department's id. The free text "Magistrát" must stay apart from the
    // organization's name in the tree.
    struct Case {
        const char* module;
        Json record;
        Json expected; // column: value
    } cases[] = {
        { "TdsnContact", wire::toJson(&person),
            { { "NAME", "Radka" }, { "SURNAME", "Žáková" }, { "DEGREE_BEFORE", "JUDr." },
                { "DEGREE_AFTER", "LL.M." }, { "PHONE", "+420 555 100 206" }, { "GSM", "+420 601 222 333" },
                { "FAX", "+420 555 100 299" }, { "EMAIL", "radka.zakova@kormidov.cz" },
                { "FUNC_POSITION", "Právnička" }, { "IDENTIFY", "00001234" }, { "ID_SUBJ_DEPT", department },
                { "ORGANIZATION", "Magistrát" }, { "ORGANIZATION_UNIT", "Právní oddělení" },
                { "BUSSINESS_NAME_DEPT", "Odbor investic" },
                { "BUSSINESS_NAME_ORG", "Magistrát města Kormidova" },
                { "ID_SUBJ_ORG", idOf("Magistrát města Kormidova") },
                { "FULL_NAME", "JUDr. Radka Žáková, LL.M." }, { "STATE", "A" } } },
        { "TdsnExtOrganization", TExtOrganizationRecord::ToJSON(&firm),
            { { "ID_FORM", -1 }, { "BUSSINESS_NAME", "Mostárna Vysočina s.r.o." }, { "ICO", "27082440" },
                { "DIC", "CZ27082440" }, { "PHONE", "+420 567 111 222" }, { "GSM", "+420 602 333 444" },
                { "FAX", "+420 567 111 223" }, { "EMAIL", "info@mostarna.cz" },
                { "WEB", "https://www.mostarna.cz" }, { "ADDRESS", "Brněnská 45, 586 01 Jihlava" },
                { "STATE", "A" } } },
        { "TdsnOrganization", wire::toJson(&node),
            { { "ID_FORM", 2 }, { "ID_TYPE", 3 }, { "BUSSINESS_NAME", "Oddělení dotací" },
                { "ICO", "00261234" }, { "DIC", "CZ00261234" }, { "PHONE", "+420 555 100 250" },
                { "GSM", "+420 603 444 555" }, { "FAX", "+420 555 100 251" },
                { "EMAIL", "dotace@kormidov.cz" }, { "WEB", "https://www.kormidov.cz/dotace" },
                { "CODE", "ODT" }, { "ID_INTF", 2 },
                { "ID_INTF_SUB",
                    nullptr }, // filled by the server's interfaces, never by the card { "IS_OO", "N" },
                { "ID_SUBJ_OO", 1 }, { "ID_PARENT", department }, { "ECO_UCS_YES", "A" },
                { "ECO_UCS", "8250" }, { "EXTERN_ID", "EXT-17" }, { "STATE", "A" }, { "TREE_LEVEL", 3 },
                { "BUSSINESS_NAME_OO", "Odbor investic" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // The record goes out without an id of its own making; the answer carries the new one, and
        // the row is then read afresh by it.
        const Json answer = result(admin, c.module, "addRecord", { c.record, "DEFAULT", false });
        const Json row = result(admin, c.module, "getRecord", Json::array({ answer["fields"]["ID"] }));
        // Goes through the expected columns only, so the server may return more. Each value is
        // wrapped, as a column of one row is an array of one.
        for (const auto& [name, value] : c.expected.items())
            EXPECT_EQ(row[name], Json::array({ value })) << name;
    }
}

TEST_F(AddressBookTest, BlankNamesAreRefused)
{
    const std::string admin = session("admin");
    // Pairs of a module and a record for it. The names are blank in different ways, empty or made
    // of one or two spaces, so a check for an empty string alone would not pass.
    const Json cases[][2] = {
        { "TdsnContact",
            record("u_RecContact.TContactRecord", { { "ID", 0 }, { "Name", "Jan" }, { "SurName", "  " } }) },
        { "TdsnExtOrganization",
            record("u_RecExtOrganization.TExtOrganizationRecord", { { "ID", 0 }, { "BussinessName", "" } }) },
        { "TdsnOrganization",
            record("u_RecOrganization.TOrganizationRecord",
                { { "ID", 0 }, { "IDType", 1 }, { "BussinessName", " " } }) },
    };
    for (const auto& c : cases) {
        const std::string module = c[0].get<std::string>();
        SCOPED_TRACE(module);
        // Taken before the attempt, so that a refusal which still added a row would be seen in the
        // count.
        const auto before = result(admin, module, "getRecordCount", { "DEFAULT" });
        const Reply r = call(admin, module, "addRecord", { c[1], "DEFAULT", false });
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), 2);
        if (module != "TdsnOrganization")
            EXPECT_EQ(result(admin, module, "getRecordCount", { "DEFAULT" }), before);
    }
}

// What the windows only grey out, the server refuses too.
TEST_F(AddressBookTest, ServerRechecksWhatTheWindowsGreyOut)
{
    const std::string admin = session("admin");
    const std::string novak = session("novak"); // a register user without organization rights
    const std::string keeper = loginOf(admin, "Kučerová", "kucerova");
    const Json tree = result(admin, "TdsnOrganization", "getResult", { "DICTIONARY" });
    const auto parents = column(tree, "ID_PARENT");
    const auto names = column(tree, "BUSSINESS_NAME");
    // The root is the row whose parent is 0. It is sought as the text "0", because column() turns
    // numbers into text.
    const std::int64_t root
        = tree["ID"][size_t(std::find(parents.begin(), parents.end(), "0") - parents.begin())];
    const std::int64_t department
        = tree["ID"][size_t(std::find(names.begin(), names.end(), "Odbor investic") - names.begin())];
    // An id of 0 stands for a new node and a parent of 0 for none. The type is the same in each,
    // so the cases differ in place, name and user only.
    const auto node = [](std::int64_t id, std::int64_t parent, const char* name) {
        return record("u_RecOrganization.TOrganizationRecord",
            { { "ID", id }, { "IDType", 3 }, { "IDParent", parent }, { "BussinessName", name } });
    };
    const std::int64_t archived = contact(admin, "Pokorný")["ID"].get<std::int64_t>();
    // Checked at once, since the case of the changed archived contact means nothing unless this
    // succeeded.
    EXPECT_EQ(call(admin, "TdsnContact", "delRecord",
                  { record("u_RecContact.TContactRecord", { { "ID", archived } }), "DEFAULT", false })
                  .status,
        200);
    // Code 2 is expected where the data break a rule, even for the administrator, and 3 where the
    // login lacks the right. The keeper's node goes under the same department as the one accepted
    // from novak, so only the right can be the reason for its refusal.
    struct Case {
        const char* name;
        std::string sid;
        const char* module;
        const char* method;
        Json record;
        int code; // 0: accepted
    } cases[] = {
        { "a register user adds a department", novak, "TdsnOrganization", "addRecord",
            node(0, department, "Oddělení veřejných zakázek"), 0 },
        { "a node without a parent", admin, "TdsnOrganization", "addRecord", node(0, 0, "Nový kořen"), 2 },
        { "a node under a missing parent", admin, "TdsnOrganization", "addRecord",
            node(0, 999999, "Ztracený"), 2 },
        { "the root archived", admin, "TdsnOrganization", "delRecord", node(root, 0, ""), 2 },
        { "the tree kept by a contacts keeper", keeper, "TdsnOrganization", "addRecord",
            node(0, department, "Oddělení"), 3 },
        { "a contact in a folder", admin, "TdsnContact", "addRecord",
            record("u_RecContact.TContactRecord", { { "ID", 0 }, { "SurName", "Nová" }, { "IDSubj", root } }),
            2 },
        { "a contact in a missing department", admin, "TdsnContact", "addRecord",
            record(
                "u_RecContact.TContactRecord", { { "ID", 0 }, { "SurName", "Nová" }, { "IDSubj", 999999 } }),
            2 },
        { "a contact with a firm instead", admin, "TdsnContact", "addRecord",
            record("u_RecContact.TContactRecord",
                { { "ID", 0 }, { "SurName", "Nová" }, { "IDSubj", -1 }, { "Organization", "Firma s.r.o." } }),
            0 },
        { "an archived contact changed", admin, "TdsnContact", "updRecord",
            record("u_RecContact.TContactRecord", { { "ID", archived }, { "SurName", "Pokorný" } }), 2 },
        { "a firm changed by a contacts keeper", keeper, "TdsnExtOrganization", "addRecord",
            record(
                "u_RecExtOrganization.TExtOrganizationRecord", { { "ID", 0 }, { "BussinessName", "Firma" } }),
            3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = call(c.sid, c.module, c.method, { c.record, "DEFAULT", false });
        // One column gives both expectations: a code of 0 means status 200 and an answer without
        // an error code, anything else 500 with that code.
        EXPECT_EQ(r.status, c.code == 0 ? 200 : 500) << r.raw;
        EXPECT_EQ(r.errorCode(), c.code) << r.raw;
    }
    // The refused archiving must also have left the root active, which the error code alone does
    // not prove.
    EXPECT_EQ(column(result(admin, "TdsnOrganization", "getRecord", Json::array({ root })), "STATE"),
        std::vector<std::string>({ "A" }));
}

// Lists filtered as the windows filter them; each count agrees with the rows of the same store.
TEST_F(AddressBookTest, FiltersCountsAndRowsAgree)
{
    const std::string admin = session("admin");
    const Json tree = result(admin, "TdsnOrganization", "getResult", { "DICTIONARY" });
    const auto names = column(tree, "BUSSINESS_NAME");
    // Gives the id as text, because the values of a filter condition are strings.
    const auto idOf = [&](const std::string& name) {
        return std::to_string(tree["ID"][size_t(std::find(names.begin(), names.end(), name) - names.begin())]
                                  .get<std::int64_t>());
    };
    // Names a few rows that must be listed and a few that must not, rather than the whole list, so
    // that the demo can gain rows without changing the cases. An empty list checks nothing on its
    // side.
    struct Case {
        const char* module;
        Json filter;
        std::vector<std::string> among; // SURNAME, BUSSINESS_NAME or PRIJM of some rows
        std::vector<std::string> notAmong;
    } cases[] = {
        { "TdsnContact", filter({ { "ID_SUBJ", "opIn", idOf("Odbor investic") } }),
            { "Novák", "Veselý", "Fiala" }, { "Svobodová", "Jelínek" } },
        // An organization lists the people of all its departments.
        { "TdsnContact", filter({ { "ID_SUBJ", "opIn", idOf("Technické služby Kormidov, p.o.") } }),
            { "Král", "Jelínek", "Čermáková" }, { "Novák" } },
        { "TdsnContact", filter({ { "LIKE", "opLike", "Vysočina" } }), { "Vondráček", "Pavlíková" },
            { "Novák" } },
        { "TdsnContact", filter({}), { "Novák", "Malý" }, {} },
        { "TdsnExtOrganization", filter({ { "LIKE", "opLike", "Jihlava" } }), {},
            { "Stavby Morava s.r.o." } },
        { "TdsnExtOrganization", filter({}), { "Stavby Morava s.r.o.", "Počítačové sítě Urban s.r.o." }, {} },
        { "TdsnPersonalSource", filter({ { "LIKE", "opLike", "Kovář" } }), { "Kovář" }, { "Novák" } },
        { "TdsnPersonalSource", filter({}), { "Novák", "Kovář", "Tichá" }, { "Král" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.filter.dump());
        // Applies to the count, the pages and the full list that follow, and replaces the filter
        // of the case before.
        result(admin, c.module, "setFiltr", { c.filter, "DEFAULT" });
        const std::int64_t count
            = result(admin, c.module, "getRecordCount", { "DEFAULT" }).get<std::int64_t>();
        std::vector<std::string> paged;
        // Rows are numbered from 1 and read 25 at a time. With 60 rows the pages start at 1, 26
        // and 51, and the last brings 10. With none the loop does not run, and the full list must
        // then be empty too.
        for (std::int64_t from = 1; from <= count; from += 25) {
            const Json page = result(admin, c.module, "getResultLimit", { from, 25, "DEFAULT" });
            const auto ids = column(page, "ID");
            paged.insert(paged.end(), ids.begin(), ids.end());
        }
        const Json all = result(admin, c.module, "getResult", { "DEFAULT" });
        // Compares the order as well as the ids, so a row repeated or skipped where two pages meet
        // would show.
        EXPECT_EQ(paged, column(all, "ID"));
        EXPECT_EQ(std::int64_t(paged.size()), count);
        // The column that holds the name differs by module, and a wrong one would give an empty
        // list, for which the checks of missing names pass.
        const std::string key = std::string(c.module) == "TdsnContact" ? "SURNAME"
            : std::string(c.module) == "TdsnPersonalSource"            ? "PRIJM"
                                                                       : "BUSSINESS_NAME";
        const auto shown = column(all, key);
        for (const auto& name : c.among)
            EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
        for (const auto& name : c.notAmong)
            EXPECT_EQ(std::find(shown.begin(), shown.end(), name), shown.end()) << name;
    }
}

// Enough demo rows to page, firms with valid registration numbers, and employees not yet in the
// contacts, who come with their personnel number.
TEST_F(AddressBookTest, DemoData)
{
    const std::string admin = session("admin");
    for (const char* module : { "TdsnContact", "TdsnExtOrganization" }) {
        result(admin, module, "setFiltr", { filter({}), "DEFAULT" });
        // 30 rows are more than one page of 25, so paging has a second page to show.
        EXPECT_GE(result(admin, module, "getRecordCount", { "DEFAULT" }).get<std::int64_t>(), 30) << module;
    }
    // Uses the filter cleared in the loop above, so every firm is checked.
    for (const auto& ico : column(result(admin, "TdsnExtOrganization", "getResult", { "DEFAULT" }), "ICO")) {
        // Ends the test on another length, as the digits are then read by position up to the
        // eighth.
        ASSERT_EQ(ico.size(), 8u) << ico;
        // The first seven digits are weighted 8 down to 2, and the eighth is the check digit. For
        // 27082440 the sum is 16+49+0+40+8+12+8 = 133, which leaves 1 after division by 11; 11-1 =
        // 10, and the last digit of that is 0, as the number ends. A remainder of 0 gives 1.
        int sum = 0;
        for (int i = 0; i < 7; ++i)
            sum += (ico[size_t(i)] - '0') * (8 - i);
        EXPECT_EQ(ico[7] - '0', (11 - sum % 11) % 10) << ico;
    }
    const Json employee = result(admin, "TdsnPersonalSource", "getRecord", Json::array({ 5001 }));
    EXPECT_EQ(column(employee, "PRIJM"), std::vector<std::string>({ "Kovář" }));
    // An unknown personnel number is no error: the call succeeds with a table that has no rows.
    EXPECT_TRUE(
        column(result(admin, "TdsnPersonalSource", "getRecord", Json::array({ 999999 })), "PRIJM").empty());
    const Json novak = contact(admin, "Novák");
    // The contact keeps the personnel number as text, while getRecord takes a number, so
    // "00001234" would be asked for as 1234. The employee found this way must be the same person.
    const Json same = result(admin, "TdsnPersonalSource", "getRecord",
        Json::array({ std::stoll(novak["IDENTIFY"].get<std::string>()) }));
    EXPECT_EQ(column(same, "JMENO"), std::vector<std::string>({ "Jan" }));
}

// Ids travel as exact 64-bit numbers: one past a double's exact range is not rounded to a neighbour.
TEST_F(AddressBookTest, IdsAreSixtyFourBit)
{
    const std::string admin = session("admin");
    // 2^53 + 1, the first whole number a double cannot hold: it would become 9007199254740992.
    const std::int64_t beyond = 9'007'199'254'740'993;
    for (const char* module : { "TdsnContact", "TdsnExtOrganization", "TdsnOrganization" }) {
        SCOPED_TRACE(module);
        // Reading an id that does not exist gives an empty table with status 200, in all three
        // modules.
        EXPECT_TRUE(column(result(admin, module, "getRecord", Json::array({ beyond })), "ID").empty());
    }
    // Writing is stricter than reading: rights for a contact that does not exist are refused with
    // 4.
    EXPECT_EQ(call(admin, "TdsnContact", "setRights", { beyond, rightList({}) }).errorCode(), 4);
    // A fraction is refused as a bad value and not cut down to contact 1.
    EXPECT_EQ(call(admin, "TdsnContact", "getRights", Json::array({ 1.5 })).errorCode(), 2);
}

} // namespace
