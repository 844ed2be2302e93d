/*
 * Checks the server's rules for a contract's parties, addenda and obligations by sending it the
 * same calls a client would, each under a chosen account. Small builders make the records in their
 * wire form, while the fixture's helpers put rows straight into the database by SQL and hand back
 * their ids, so a test can start from states the server itself would refuse to create. After a
 * call the tests look at the answer, at the stored tables, or at both. List calls read a filter
 * kept on the server under a store name, so setFiltr has to come before the count or page that
 * depends on it. A few tests call no module and hold the demo data itself to its rules by SQL.
 */
#include "ServerFixture.h"

#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// The values land under "fields" of the record, which is where the changed... helpers and the
// tests overwrite single ones.
Json partyRecord(const Json& fields)
{
    return ServerFixture::record("u_recProjectSubj.TProjectSubjRecord", fields);
}
Json addendumRecord(const Json& fields)
{
    return ServerFixture::record("u_recProjectAddition.TProjectAdditionRecord", fields);
}
Json bondRecord(const Json& fields)
{
    return ServerFixture::record("u_recProjectBond.TProjectBondRecord", fields);
}
// For attaching, `id` is 0 and `task` names the task or step; for detaching, `id` is the stored
// link's id and `task` is sent as 0. `type` is "TASK" or "TSH" and says which of the two tables
// `task` points into.
Json linkRecord(qint64 id, qint64 bond, const char* type, qint64 task)
{
    return ServerFixture::record("u_recProjectBond.TProjectBondTaskRecord",
        { { "Id", id }, { "IdBond", bond }, { "TaskType", type }, { "IdTask", task } });
}
// `id` is 0 for a new subject. A removal sends the stored row's id with `party` 0, since the row
// is found by its id.
Json subjectRecord(qint64 id, qint64 bond, qint64 party)
{
    return ServerFixture::record("u_recProjectBond.TProjectBondSubjRecord",
        { { "Id", id }, { "IdBond", bond }, { "IdProjectSubj", party } });
}
// A date travels as an array of one string, its parts separated by newlines:
// "2027\n6\n30\n0\n0\n0\n0" is 30 June 2027 at midnight.
Json contractDay(const char* lines)
{
    return Json::array({ lines });
}
// 30 December 1899, the zero of Delphi's date type, stands for a date left empty. The obligation
// tests rely on it not counting as a term.
const char* const noDay = "1899\n12\n30\n0\n0\n0\n0";

// One running demo contract whose roles the fixture sets itself: novak created it, svobodova edits
// it, vesely administers projects, cerna is on its team, dvorak has nothing to do with it.
class ContractRulesTest : public ServerFixture {
protected:
    // The base fixture comes first, because the queries below need its database. A failed ASSERT
    // here keeps the test body from running, so the tests may take the ids for granted.
    void SetUp() override
    {
        ServerFixture::SetUp();
        shareNovaksPassword();
        // Takes the lowest id among the active versions of running contracts, so each test works
        // on the same row. ID_STATE 30 matters for the addenda: finishedVersion() moves it to 40,
        // after which they are refused.
        version
            = value(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ID_CAT = 2 "
                    "AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' "
                    "AND v.ID_STATE = 30 ORDER BY v.ID LIMIT 1"_s);
        ASSERT_GT(version, 0);
        castRoles(version, nullptr);
        // Membership is a row for this version and this account, so it makes cerna a team member
        // of this contract without giving her the editor's role.
        exec(
            u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, ?, 'Lucie Černá', 'A')"_s,
            { version, auth("cerna") });
        firm = value(u"SELECT MIN(ID) FROM RO_EXT_SUBJ WHERE STATE = 'A'"_s);
        ASSERT_GT(firm, 0);
        // Copies every listed column of `firm` and alters just the name and the state, so when a
        // party of this organization is refused while one of `firm` is accepted, the archived
        // state is what differs.
        archivedFirm = exec(u"INSERT INTO RO_EXT_SUBJ (ID_FORM, BUSSINESS_NAME, ICO, DIC, PHONE, EMAIL, "
                            u"ADDRESS, STATE) SELECT "
                            "ID_FORM, BUSSINESS_NAME || ' v likvidaci', ICO, DIC, PHONE, EMAIL, ADDRESS, 'N' "
                            "FROM RO_EXT_SUBJ "
                            "WHERE ID = ?"_s,
            { firm });
        // exec() answers the id of the inserted row, which has to lie above the one it was copied
        // from.
        ASSERT_GT(archivedFirm, firm);
    }

    // Stores a party directly, past the server's checks. `flag` is 'A' for an external party and
    // 'N' for the system's own; `state` is 'A' for active and 'N' for archived. An `inVersion` of
    // 0 means the contract's own version. Each call adds another row, even with equal arguments,
    // and returns its id.
    qint64 party(const char* flag, const char* state, qint64 inVersion = 0)
    {
        return exec(
            u"INSERT INTO PP_PROJ_SUBJ (ID_VER, ID_SUBJ, EXTERNAL_FLAG, SUBJ_TYPE, BUSSINESS_NAME, STATE) "
            "VALUES (?, ?, ?, 'MEMB', 'Stavby Kormidov s.r.o.', ?)"_s,
            { inVersion ? inVersion : version, firm, QString::fromLatin1(flag), QString::fromLatin1(state) });
    }
    // A stored obligation with a text term and a description.
    qint64 bond(const char* state = "A", const char* notification = "A")
    {
        // The placeholders take the notification before the state, the reverse of the parameters.
        // The description is filled in so that a later save can be seen to keep it, and ID_STATE 2
        // differs from the 1 that newBond() sends.
        return exec(
            u"INSERT INTO PP_PROJ_BOND (ID_VER, ID_STATE, NAME, DESCRIPTION, TEXT_FULFILLMENT, NOTIF, "
            "STATE, CREATE_ID_AUTH) VALUES (?, 2, 'Předání staveniště', 'Podle čl. 4 smlouvy', "
            "'do 14 dnů od podpisu', ?, ?, ?)"_s,
            { version, QString::fromLatin1(notification), QString::fromLatin1(state), auth("novak") });
    }
    // Its two dates come back in the links list as START_DATE and STOP_DATE. They differ from
    // those of step(), so that a row showing the wrong source would be noticed.
    qint64 task(qint64 inVersion)
    {
        return exec(u"INSERT INTO PP_PROJ_TASK (ID_VER, NAME, DATE_SUBMISSION, DATE_SOLUTION, STATE) VALUES "
                    "(?, 'Kontrolní den', '2026-03-02 00:00:00.000', '2026-03-20 00:00:00.000', 'A')"_s,
            { inVersion });
    }
    // A step lives in PP_PROJ_TSH, a table apart from the tasks, so its id may equal some task's
    // id; a link tells them apart by its kind.
    qint64 step(qint64 inVersion)
    {
        return exec(u"INSERT INTO PP_PROJ_TSH (ID_VER, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_TYPE, "
                    "STATE) VALUES (?, 90, 'Předání staveniště', '2026-04-01 00:00:00.000', "
                    "'2026-04-15 00:00:00.000', 'STEP', 'A')"_s,
            { inVersion });
    }
    // Writes the link without attachTask and so without its checks. ID_VER is the contract's
    // version whatever the obligation is, so `toBond` should belong to that version. The returned
    // id is what detachTask expects in the record.
    qint64 link(qint64 toBond, const char* type, qint64 id)
    {
        return exec(
            u"INSERT INTO PP_PROJ_BOND_TASK (ID_BOND, ID_TASK, ID_VER, TASK_TYPE) VALUES (?, ?, ?, ?)"_s,
            { toBond, id, version, QString::fromLatin1(type) });
    }
    // Binds a party without the server's checks, which lets a test prepare the first of two equal
    // bindings. Returns the id of the binding, not of the party.
    qint64 obliged(qint64 toBond, qint64 partyId)
    {
        return exec(
            u"INSERT INTO PP_PROJ_BOND_SUBJ (ID_BOND, ID_PROJECT_SUBJ) VALUES (?, ?)"_s, { toBond, partyId });
    }
    // The obligation as the card sends it: a text term, no dates, no description.
    Json newBond()
    {
        // TextFulfilment is the one term filled in: both dates are the zero date and TextDuration
        // is empty. Blanking that single field therefore leaves the obligation with no term at
        // all, which several refused writes build on.
        return bondRecord({ { "ID", 0 }, { "IDVer", version }, { "Name", "Dodání projektové dokumentace" },
            { "Description", "" }, { "DateFulfillment", contractDay(noDay) },
            { "DateDuration", contractDay(noDay) }, { "TextFulfilment", "do 60 dnů od podpisu smlouvy" },
            { "TextDuration", "" }, { "Notification", "A" }, { "NotificationDate", contractDay(noDay) },
            { "IdState", 1 } });
    }
    // Keeps everything else from newBond(), including its empty description and a name unlike the
    // one bond() stores. An accepted save of it therefore always changes the row.
    Json changedBond(qint64 id, const char* notification = "A")
    {
        Json r = newBond();
        r["fields"]["ID"] = id;
        r["fields"]["Notification"] = notification;
        return r;
    }
    // Another project's version, for rows that do not belong to the contract.
    qint64 otherVersion() { return value(u"SELECT MIN(ID) FROM PP_PROJ_VER WHERE ID <> ?"_s, { version }); }
    // `creator` is stored as given and need not be an existing account, which is how an addendum
    // of somebody else is made. As with party(), an `inVersion` of 0 means the contract's own
    // version.
    qint64 addendum(qint64 creator, const char* state, qint64 inVersion = 0)
    {
        return exec(u"INSERT INTO PP_PROJ_ADDITION (ID_VER, NAME, ADD_NUM, STATE, CREATE_ID_AUTH) VALUES "
                    "(?, 'Dodatek', 'D1', ?, ?)"_s,
            { inVersion ? inVersion : version, QString::fromLatin1(state), creator });
    }
    // A copy of the contract's version, finished, to write addenda on.
    qint64 finishedVersion()
    {
        // The row is updated in place and its own id returned, so addenda stored before the call
        // belong to a finished contract from then on.
        exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 40 WHERE ID = ?"_s, { version });
        return version;
    }
    // An accepted party when given `firm` and "A"; the refused cases change one of these two
    // arguments and leave the rest alike.
    Json newParty(qint64 organization, const char* flag)
    {
        return partyRecord({ { "ID", 0 }, { "IDVer", version }, { "IDSubj", organization },
            { "ExternalFlag", flag }, { "SubjType", "MEMB" }, { "IDForm", -1 },
            { "BussinessName", "Stavby Kormidov s.r.o." }, { "Ico", "12345678" }, { "Dic", "CZ12345678" },
            { "Phone", "" }, { "Gsm", "" }, { "Fax", "" }, { "Email", "info@stavby.cz" }, { "Web", "" },
            { "Address", "Dlouhá 5, Kormidov" }, { "State", "" } });
    }
    // The record says external party and `firm` no matter what is stored under `id`. For a stored
    // party of the system, the record alone looks acceptable, and the server has to go by the
    // stored row to refuse it.
    Json changedParty(qint64 id)
    {
        Json r = newParty(firm, "A");
        r["fields"]["ID"] = id;
        r["fields"]["Phone"] = "+420 555 000 111";
        return r;
    }
    // Sends no number and the zero date, so it also shows that an addendum needs neither; a name
    // of blanks is refused.
    Json newAddendum(qint64 inVersion, const char* name)
    {
        return addendumRecord({ { "ID", 0 }, { "IDVer", inVersion }, { "Name", name }, { "AdditionNum", "" },
            { "AdditionDate", Json::array({ "1899\n12\n30\n0\n0\n0\n0" }) }, { "State", "" } });
    }
    // Always names the contract's own version, with the number D2 and the date 15 March 2026,
    // which the test of the addendum's travel looks up again in the database.
    Json changedAddendum(qint64 id)
    {
        return addendumRecord(
            { { "ID", id }, { "IDVer", version }, { "Name", "Dodatek č. 2" }, { "AdditionNum", "D2" },
                { "AdditionDate", Json::array({ "2026\n3\n15\n0\n0\n0\n0" }) }, { "State", "" } });
    }

    // The contract's version under test, an active organization, and its archived copy. SetUp()
    // fills them and asserts that they are above 0, since party() and addendum() read a version of
    // 0 as "not given".
    qint64 version = 0, firm = 0, archivedFirm = 0;
};

// Every write of the parties and the addenda by each account: accepted, or refused with nothing
// written. `who` lists the accounts that may: O the contract's creator, E its editor, A the
// projects' administrator, M the member of its team.
TEST_F(ContractRulesTest, WritesByAccount)
{
    // X, the outsider, stands in no `who` list, so every write below is expected to be refused to
    // him.
    const std::pair<char, const char*> accounts[]
        = { { 'O', "novak" }, { 'E', "svobodova" }, { 'A', "vesely" }, { 'M', "cerna" }, { 'X', "dvorak" } };
    // One row of the table: the call to make, the table it would change and the accounts that may
    // make it. An empty `who` means that the write is refused to everyone.
    struct Write {
        const char* what;
        const char* module;
        const char* method;
        const char* table;
        const char* who;
        // A function rather than a ready record, because many of them first store the row they
        // name. An accepted archiving or renewal uses that row up, so each account needs a fresh
        // one. The letter lets a record be made for the account's own addendum.
        std::function<Json(char account)> record;
    };
    const Write writes[] = {
        { "a party of the external register", "TdsnProjectSubj", "addRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) { return newParty(firm, "A"); } },
        { "a party of no organization", "TdsnProjectSubj", "addRecord", "PP_PROJ_SUBJ", "",
            [&](char) { return newParty(987654321, "A"); } },
        { "a party of an archived organization", "TdsnProjectSubj", "addRecord", "PP_PROJ_SUBJ", "",
            [&](char) { return newParty(archivedFirm, "A"); } },
        { "a party moved to an archived organization", "TdsnProjectSubj", "updRecord", "PP_PROJ_SUBJ", "",
            [&](char) {
                // Starts from a change that is accepted and replaces just the organization, so an
                // update is held to the same rule as a new party.
                Json r = changedParty(party("A", "A"));
                r["fields"]["IDSubj"] = archivedFirm;
                return r;
            } },
        { "a party claimed the system's own", "TdsnProjectSubj", "addRecord", "PP_PROJ_SUBJ", "",
            [&](char) { return newParty(firm, "N"); } },
        { "a party changed", "TdsnProjectSubj", "updRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) { return changedParty(party("A", "A")); } },
        { "a party turned to the system's own", "TdsnProjectSubj", "updRecord", "PP_PROJ_SUBJ", "",
            [&](char) {
                // The stored party is external and the record claims otherwise: the flag cannot be
                // switched by a change any more than it can be claimed on a new party.
                Json r = changedParty(party("A", "A"));
                r["fields"]["ExternalFlag"] = "N";
                return r;
            } },
        { "a party moved to no organization", "TdsnProjectSubj", "updRecord", "PP_PROJ_SUBJ", "",
            [&](char) {
                Json r = changedParty(party("A", "A"));
                r["fields"]["IDSubj"] = 987654321;
                return r;
            } },
        { "the system's party changed", "TdsnProjectSubj", "updRecord", "PP_PROJ_SUBJ", "",
            [&](char) { return changedParty(party("N", "A")); } },
        { "an archived party changed", "TdsnProjectSubj", "updRecord", "PP_PROJ_SUBJ", "",
            [&](char) { return changedParty(party("A", "N")); } },
        { "a party archived", "TdsnProjectSubj", "delRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) {
                // Archiving and renewing send the id alone; no other field of the record is
                // needed.
                return partyRecord({ { "ID", party("A", "A") } });
            } },
        { "the system's party archived", "TdsnProjectSubj", "delRecord", "PP_PROJ_SUBJ", "",
            [&](char) {
                return partyRecord({ { "ID", party("N", "A") } });
            } },
        { "a party renewed", "TdsnProjectSubj", "undelRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) {
                // The row is stored as archived, so there is something to renew.
                return partyRecord({ { "ID", party("A", "N") } });
            } },
        { "the system's party renewed", "TdsnProjectSubj", "undelRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) {
                // Accepted, unlike changing or archiving the system's party: those who may edit
                // the contract can bring such a party back, though they could not have archived it
                // this way.
                return partyRecord({ { "ID", party("N", "N") } });
            } },
        { "an addendum", "TdsnProjectAddition", "addRecord", "PP_PROJ_ADDITION", "OEAM",
            [&](char) { return newAddendum(version, "Dodatek č. 1"); } },
        { "an addendum without a name", "TdsnProjectAddition", "addRecord", "PP_PROJ_ADDITION", "",
            [&](char) { return newAddendum(version, "  "); } },
        { "his own addendum changed", "TdsnProjectAddition", "updRecord", "PP_PROJ_ADDITION", "OEAM",
            [&](char a) { return changedAddendum(addendum(auth(a == 'M' ? "cerna" : "novak"), "A")); } },
        { "another's addendum changed", "TdsnProjectAddition", "updRecord", "PP_PROJ_ADDITION", "OEA",
            [&](char) { return changedAddendum(addendum(auth("svobodova") + 1000, "A")); } },
        { "his own addendum archived", "TdsnProjectAddition", "delRecord", "PP_PROJ_ADDITION", "OEAM",
            [&](char a) {
                // M gets an addendum created by cerna, the others one created by novak. It is
                // truly their own for O and M alone; E and A are accepted here by their right to
                // the contract.
                return addendumRecord({ { "ID", addendum(auth(a == 'M' ? "cerna" : "novak"), "A") } });
            } },
        { "another's addendum archived", "TdsnProjectAddition", "delRecord", "PP_PROJ_ADDITION", "OEA",
            [&](char) {
                // The creator's id is svobodova's plus 1000, so not even E has written this
                // addendum. E is accepted as the editor, while a team member without authorship is
                // refused.
                return addendumRecord({ { "ID", addendum(auth("svobodova") + 1000, "A") } });
            } },
        { "an archived addendum changed", "TdsnProjectAddition", "updRecord", "PP_PROJ_ADDITION", "",
            [&](char) { return changedAddendum(addendum(auth("novak"), "N")); } },
        { "an addendum renewed", "TdsnProjectAddition", "undelRecord", "PP_PROJ_ADDITION", "",
            [&](char) {
                // Refused even to novak, who is both the contract's creator and the addendum's
                // author: there is no way back for an archived addendum.
                return addendumRecord({ { "ID", addendum(auth("novak"), "N") } });
            } },
    };
    // Each account makes every write of the table in one session, so rows left by earlier writes
    // stay in the database; the records name rows of their own and do not depend on them.
    for (const auto& [who, login] : accounts) {
        const std::string sid = as(login);
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(login) + ": " + w.what);
            // Built ahead of expectWrite(), so that the rows the record stores are in place before
            // the write is sent.
            const Json record = w.record(who);
            // For M, "OEAM" contains the letter and the write must be accepted; "OEA" and the
            // empty list do not, and it must be refused.
            const bool accepted = std::string(w.who).find(who) != std::string::npos;
            expectWrite(sid, w.module, w.method, { record, "DEFAULT", true }, w.table, accepted);
        }
    }
}

// Every write of the obligations, their links and their obliged subjects by each account. Those
// with the edit right (O, E, A) are refused a broken rule with its code; the team member and the
// outsider are refused every write, for want of the right when the write is sound.
TEST_F(ContractRulesTest, ObligationWritesByAccount)
{
    const std::pair<char, const char*> accounts[]
        = { { 'O', "novak" }, { 'E', "svobodova" }, { 'A', "vesely" }, { 'M', "cerna" }, { 'X', "dvorak" } };
    // Refusal codes as the answers carry them: a broken rule, an obligation that does not exist,
    // and a method the module does not offer.
    constexpr int rule = 2, missing = 4, noMethod = 5;
    // Unlike the table of parties and addenda, this one needs no list of accounts: O, E and A have
    // the same right to all of these writes, so whether a write is sound and its refusal code say
    // enough.
    struct Write {
        const char* what;
        const char* module;
        const char* method;
        const char* table;
        bool sound; // taken from who has the right
        int code; // the refusal's code for who has the right, when not sound
        // Called anew for every account, as it stores the obligations, tasks and parties that its
        // record then names.
        std::function<Json()> record;
    };
    const char* const bonds = "PP_PROJ_BOND";
    const char* const links = "PP_PROJ_BOND_TASK";
    const char* const subjects = "PP_PROJ_BOND_SUBJ";
    // Takes the record by value and returns the altered copy, so calls can be chained and the
    // record passed in stays as it was.
    const auto withField = [&](Json r, const char* field, Json v) {
        r["fields"][field] = std::move(v);
        return r;
    };
    // Most refused rows differ from an accepted one in a single point, which ties the refusal to
    // that point. Keep it so when adding rows: a record with two faults would pass even if one of
    // the rules were gone.
    const Write writes[] = {
        { "an obligation with a text term", "TdsnProjectBond", "addRecord", bonds, true, 0,
            [&] { return newBond(); } },
        { "an obligation with a date term only", "TdsnProjectBond", "addRecord", bonds, true, 0,
            [&] {
                // Clears the only text term and gives an end of duration instead, 30 June 2027, so
                // a single date of either kind of term is enough.
                Json r = withField(newBond(), "TextFulfilment", "");
                return withField(r, "DateDuration", contractDay("2027\n6\n30\n0\n0\n0\n0"));
            } },
        { "an obligation without a term (blank texts, zero dates)", "TdsnProjectBond", "addRecord", bonds,
            false, rule,
            [&] {
                // Texts of blanks count as empty and the 1899 dates as missing; were either taken
                // at face value, this obligation would appear to have a term.
                Json r = withField(newBond(), "TextFulfilment", "   ");
                return withField(r, "TextDuration", " ");
            } },
        { "a new obligation without notification", "TdsnProjectBond", "addRecord", bonds, false, rule,
            [&] { return withField(newBond(), "Notification", "N"); } },
        { "an obligation of no state", "TdsnProjectBond", "addRecord", bonds, false, rule,
            [&] { return withField(newBond(), "IdState", 99); } },
        { "an obligation without content", "TdsnProjectBond", "addRecord", bonds, false, rule,
            [&] { return withField(newBond(), "Name", "  "); } },
        { "an obligation changed", "TdsnProjectBond", "updRecord", bonds, true, 0,
            [&] { return changedBond(bond()); } },
        { "a stored obligation without notification saved", "TdsnProjectBond", "updRecord", bonds, true, 0,
            [&] { return changedBond(bond("A", "N"), "N"); } },
        { "an obligation changed to no term", "TdsnProjectBond", "updRecord", bonds, false, rule,
            [&] { return withField(changedBond(bond()), "TextFulfilment", ""); } },
        { "an obligation moved to another version", "TdsnProjectBond", "updRecord", bonds, false, rule,
            [&] { return withField(changedBond(bond()), "IDVer", otherVersion()); } },
        { "an archived obligation changed", "TdsnProjectBond", "updRecord", bonds, false, rule,
            [&] { return changedBond(bond("N")); } },
        { "an obligation archived", "TdsnProjectBond", "delRecord", bonds, true, 0,
            [&] {
                return bondRecord({ { "ID", bond() } });
            } },
        { "an obligation renewed", "TdsnProjectBond", "undelRecord", bonds, false, noMethod,
            [&] {
                // The obligation is archived and would be fit for renewal, so the code tells that
                // the method itself is not offered, not that the row is in the wrong state.
                return bondRecord({ { "ID", bond("N") } });
            } },
        { "a task attached", "TdsnProjectBondTask", "attachTask", links, true, 0,
            [&] { return linkRecord(0, bond(), "TASK", task(version)); } },
        { "a step attached", "TdsnProjectBondTask", "attachTask", links, true, 0,
            [&] { return linkRecord(0, bond(), "TSH", step(version)); } },
        { "a task attached to an archived obligation", "TdsnProjectBondTask", "attachTask", links, true, 0,
            [&] { return linkRecord(0, bond("N"), "TASK", task(version)); } },
        { "a task of another version attached", "TdsnProjectBondTask", "attachTask", links, false, rule,
            [&] { return linkRecord(0, bond(), "TASK", task(otherVersion())); } },
        { "a step of another version attached", "TdsnProjectBondTask", "attachTask", links, false, rule,
            [&] { return linkRecord(0, bond(), "TSH", step(otherVersion())); } },
        { "a task of no row attached", "TdsnProjectBondTask", "attachTask", links, false, rule,
            [&] { return linkRecord(0, bond(), "TASK", 987654321); } },
        { "a task attached twice", "TdsnProjectBondTask", "attachTask", links, false, rule,
            [&] {
                // The first link is stored by SQL, which makes the call under test the second one
                // for the same obligation and task.
                const qint64 b = bond();
                const qint64 t = task(version);
                link(b, "TASK", t);
                return linkRecord(0, b, "TASK", t);
            } },
        { "a link of no kind", "TdsnProjectBondTask", "attachTask", links, false, rule,
            [&] { return linkRecord(0, bond(), "UKOL", task(version)); } },
        { "a task attached to no obligation", "TdsnProjectBondTask", "attachTask", links, false, missing,
            [&] { return linkRecord(0, 987654321, "TASK", task(version)); } },
        { "a task detached", "TdsnProjectBondTask", "detachTask", links, true, 0,
            [&] {
                // The obligation is kept in a variable because it is needed twice: for the stored
                // link and for the record, which must agree on it. The task is sent as 0, as the
                // link's id already names the row.
                const qint64 b = bond();
                return linkRecord(link(b, "TASK", task(version)), b, "TASK", 0);
            } },
        { "a step detached", "TdsnProjectBondTask", "detachTask", links, true, 0,
            [&] {
                // The same with a step: the kind in the record has to match the stored link's,
                // here "TSH".
                const qint64 b = bond();
                return linkRecord(link(b, "TSH", step(version)), b, "TSH", 0);
            } },
        { "a link detached from another obligation", "TdsnProjectBondTask", "detachTask", links, false, rule,
            [&] { return linkRecord(link(bond(), "TASK", task(version)), bond(), "TASK", 0); } },
        { "a task link detached as a step", "TdsnProjectBondTask", "detachTask", links, false, rule,
            [&] {
                // The link's id and obligation are right and only the kind is wrong, which is
                // enough for a refusal.
                const qint64 b = bond();
                return linkRecord(link(b, "TASK", task(version)), b, "TSH", 0);
            } },
        { "a link written by the uniform add", "TdsnProjectBondTask", "addRecord", links, false, noMethod,
            [&] { return linkRecord(0, bond(), "TASK", task(version)); } },
        { "a party bound", "TdsnProjectBondSubj", "addRecord", subjects, true, 0,
            [&] { return subjectRecord(0, bond(), party("A", "A")); } },
        { "the system's own party bound", "TdsnProjectBondSubj", "addRecord", subjects, true, 0,
            [&] { return subjectRecord(0, bond(), party("N", "A")); } },
        { "an archived party bound", "TdsnProjectBondSubj", "addRecord", subjects, false, rule,
            [&] { return subjectRecord(0, bond(), party("A", "N")); } },
        { "a party of another version bound", "TdsnProjectBondSubj", "addRecord", subjects, false, rule,
            [&] { return subjectRecord(0, bond(), party("A", "A", otherVersion())); } },
        { "a party bound twice", "TdsnProjectBondSubj", "addRecord", subjects, false, rule,
            [&] {
                // The pair is bound once by SQL, so the call tries to bind the same party to the
                // same obligation again.
                const qint64 b = bond();
                const qint64 p = party("A", "A");
                obliged(b, p);
                return subjectRecord(0, b, p);
            } },
        { "a subject removed", "TdsnProjectBondSubj", "delRecord", subjects, true, 0,
            [&] {
                // The binding is found by its own id, so the party is sent as 0. The party itself
                // is not touched, only the table of bindings is compared.
                const qint64 b = bond();
                return subjectRecord(obliged(b, party("A", "A")), b, 0);
            } },
        { "a subject changed", "TdsnProjectBondSubj", "updRecord", subjects, false, rule,
            [&] {
                // The record names a second, equally valid party, so the refusal is for changing a
                // binding at all. It comes with the rule's code, whereas renewing one below is
                // answered as a method not offered.
                const qint64 b = bond();
                return subjectRecord(obliged(b, party("A", "A")), b, party("A", "A"));
            } },
        { "a subject renewed", "TdsnProjectBondSubj", "undelRecord", subjects, false, noMethod,
            [&] {
                const qint64 b = bond();
                return subjectRecord(obliged(b, party("A", "A")), b, 0);
            } },
    };
    for (const auto& [who, login] : accounts) {
        const std::string sid = as(login);
        // Stands for O, E and A, who are held to the rules; M and X lack the right whatever they
        // send.
        const bool editor = who != 'M' && who != 'X';
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(login) + ": " + w.what);
            // Must come before the snapshot. Building the record may insert into the very table
            // compared, as bond() does into PP_PROJ_BOND, and taken the other way round a refused
            // write would look as if it had written.
            const Json record = w.record();
            const std::string before = contents(w.table);
            const Reply r = call(sid, w.module, w.method, { record, "DEFAULT", true });
            // A status of 200 alone would not show that anything was stored, so the table must
            // differ as well.
            if (editor && w.sound) {
                EXPECT_EQ(r.status, 200) << r.raw;
                EXPECT_NE(contents(w.table), before);
                continue;
            }
            // Checked for every refusal, before its code is looked at: a refused write must leave
            // the table exactly as it was.
            EXPECT_EQ(contents(w.table), before) << "written on refusal";
            if (editor)
                EXPECT_TRUE(refused(r, w.code, ""));
            else if (w.sound)
                EXPECT_TRUE(refused(r, appserver::CodeRights, "Oprávnění: "));
            else // refused for the right or for the rule, whichever the server checks first
                EXPECT_TRUE(refused(r, appserver::CodeRights, "Oprávnění: ") || refused(r, w.code, ""));
        }
    }
}

// A finished contract takes no addenda, nor changes of them, from anyone.
TEST_F(ContractRulesTest, AFinishedContractRefusesAddenda)
{
    // Active and created by novak, so on a running contract all four accounts but cerna could
    // change it. It has to be stored before the contract is finished, to show that existing
    // addenda are closed too.
    const qint64 own = addendum(auth("novak"), "A");
    finishedVersion();
    for (const char* login : { "novak", "svobodova", "vesely", "cerna" }) {
        SCOPED_TRACE(login);
        const std::string sid = as(login);
        // Taken once for the account and compared after all three calls, so a write by any of them
        // shows.
        const std::string before = contents("PP_PROJ_ADDITION");
        // The first pair spells out its type so that the braced ones after it can take it over.
        for (const auto& [method, record] :
            { std::pair<const char*, Json> { "addRecord", newAddendum(version, "Dodatek") },
                { "updRecord", changedAddendum(own) }, { "delRecord", addendumRecord({ { "ID", own } }) } }) {
            SCOPED_TRACE(method);
            const Reply r = call(sid, "TdsnProjectAddition", method, { record, "DEFAULT", true });
            // The refusal names the finished contract instead of a missing right, also for cerna,
            // whose account could not have changed novak's addendum anyway.
            EXPECT_TRUE(refused(r, appserver::CodeBadRequest, "dodatky ukončené smlouvy nelze měnit."));
        }
        EXPECT_EQ(contents("PP_PROJ_ADDITION"), before);
    }
}

// An addendum written without number and date keeps them empty; one with a date keeps that day;
// the version's list in either store holds it, and an empty version filter lists nothing.
TEST_F(ContractRulesTest, AnAddendumTravelsAndIsListedByItsVersion)
{
    // The team member is the weakest account that may write addenda, and the later change succeeds
    // because she is the author.
    const std::string sid = as("cerna");
    const Reply added = call(sid, "TdsnProjectAddition", "addRecord",
        { newAddendum(version, "Dodatek bez čísla"), "DEFAULT", true });
    ASSERT_EQ(added.status, 200) << added.raw;
    // The answer carries the stored record, from which the id of the new row is read; the record
    // sent had 0 there.
    const qint64 id = added.body["result"][0]["fields"]["ID"].get<qint64>();
    // COALESCE lets a missing number pass as well as an empty one. The record names no creator, so
    // cerna's id must have come from her session.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION WHERE ID = ? AND COALESCE(ADD_NUM, '') = '' AND "
                    "CREATE_ID_AUTH = ?"_s,
                  { id, auth("cerna") }),
        1);
    ASSERT_EQ(
        call(sid, "TdsnProjectAddition", "updRecord", { changedAddendum(id), "DEFAULT", true }).status, 200);
    // Only the first ten characters, the day, are compared: 2026, 3 and 15 of the record have
    // become '2026-03-15'.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION WHERE ID = ? AND substr(ADD_DATE, 1, 10) = "
                    "'2026-03-15' AND ADD_NUM = 'D2'"_s,
                  { id }),
        1);

    // The flag says whether the addendum is expected in the list. Both the empty value and -1,
    // which no version has, must give an empty list instead of an unfiltered one.
    for (const auto& [scope, rows] :
        { std::pair<std::string, bool> { std::to_string(version), true }, { "", false }, { "-1", false } }) {
        SCOPED_TRACE("ID_VER " + scope);
        // Replaces the filter left in the same store by the previous round, so the list below
        // depends on this scope alone.
        result(sid, "TdsnProjectAddition", "setFiltr",
            { filter({ { "ID_VER", "opEqual", scope } }), "DEFAULT" });
        const Json list = result(sid, "TdsnProjectAddition", "getResult", { "DEFAULT" });
        const auto names = column(list, "NAME");
        // Looks for the one name, because the version may already have addenda from the demo data.
        EXPECT_EQ(std::find(names.begin(), names.end(), "Dodatek č. 2") != names.end(), rows);
        if (!rows)
            EXPECT_TRUE(names.empty());
    }
}

// The parties' tab and picker keep filters of their own on the server: the picker's store lists
// the version while the tab's lists nothing.
TEST_F(ContractRulesTest, TheTabAndThePickerKeepFiltersOfTheirOwn)
{
    // One external and one system party, so the count below is at least two whatever the demo data
    // holds.
    party("A", "A");
    party("N", "A");
    const std::string sid = as("novak");
    // The picker's filter is set first and the tab's empty one after it. If both stores shared one
    // filter, the later call would empty the picker's list and its count would be 0.
    result(sid, "TdsnProjectSubj", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(version) } }), "DICTIONARY" });
    result(sid, "TdsnProjectSubj", "setFiltr", { filter({ { "ID_VER", "opEqual", "" } }), "DEFAULT" });
    // Counts archived parties too, as the query has no condition on the state; the picker's store
    // is expected to list them all.
    const qint64 stored = value(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ WHERE ID_VER = ?"_s, { version });
    EXPECT_GE(stored, 2);
    EXPECT_EQ(result(sid, "TdsnProjectSubj", "getRecordCount", { "DICTIONARY" }).get<qint64>(), stored);
    EXPECT_EQ(result(sid, "TdsnProjectSubj", "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);
}

// Every demo contract has parties and its running versions have addenda; each external party
// copies an organization of the register, and each system party is the city.
TEST_F(ContractRulesTest, TheDemoContractsHaveTheirPartiesAndAddenda)
{
    // Counts the contracts without a single party in any of their versions, so 0 means that each
    // one has some.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ p WHERE p.ID_CAT = 2 AND NOT EXISTS (SELECT 1 FROM "
                    "PP_PROJ_VER v JOIN PP_PROJ_SUBJ s ON s.ID_VER = v.ID WHERE v.ID_PROJ = p.ID)"_s),
        0);
    // Keeps the check above from passing on a database with no contracts at all.
    EXPECT_GE(value(u"SELECT COUNT(*) FROM PP_PROJ p WHERE p.ID_CAT = 2"_s), 40);
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION"_s), 20);
    // The organization is compared by id and by name together, so a party that points to an
    // existing organization but carries another name is counted as an error.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ s WHERE s.EXTERNAL_FLAG = 'A' AND NOT EXISTS (SELECT 1 "
              "FROM RO_EXT_SUBJ o WHERE o.ID = s.ID_SUBJ AND o.BUSSINESS_NAME = s.BUSSINESS_NAME)"_s),
        0);
    // Both the system's parties and the archived ones must occur, so that the demo shows each kind
    // at least once.
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ WHERE EXTERNAL_FLAG = 'N'"_s), 0);
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ WHERE STATE = 'N'"_s), 0);
    // Addenda come after their contract's start.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION a JOIN PP_PROJ_VER v ON v.ID = a.ID_VER WHERE "
                    "substr(a.ADD_DATE, 1, 10) < substr(v.START_DATE, 1, 10)"_s),
        0);
}

// An obligation filter with an empty value lists no link and no subject, never every one; with
// the obligation's id it lists its own. The same for the obligations by an empty version.
TEST_F(ContractRulesTest, AnEmptyObligationFilterListsNothing)
{
    // An obligation with one link and one subject, so that each of the three lists below has at
    // least one row of its own.
    const qint64 b = bond();
    link(b, "TASK", task(version));
    obliged(b, party("A", "A"));
    const std::string sid = as("novak");
    // The filter field and the value that selects the rows just stored, for each module.
    const struct {
        const char* module;
        const char* field;
        std::string own;
    } lists[] = { { "TdsnProjectBondTask", "ID_BOND", std::to_string(b) },
        { "TdsnProjectBondSubj", "ID_BOND", std::to_string(b) },
        { "TdsnProjectBond", "ID_VER", std::to_string(version) } };
    for (const auto& l : lists) {
        // The own value comes first and shows that the filter finds rows at all; the empty text,
        // -1 and blanks then have to find none.
        for (const std::string& v : { l.own, std::string(), std::string("-1"), std::string("  ") }) {
            SCOPED_TRACE(std::string(l.module) + " " + l.field + " '" + v + "'");
            result(sid, l.module, "setFiltr", { filter({ { l.field, "opEqual", v } }), "DEFAULT" });
            const qint64 count = result(sid, l.module, "getRecordCount", { "DEFAULT" }).get<qint64>();
            // Asks for the first page, of at most 25 rows, so the page and the count have to agree
            // on what the filter lets through.
            const Json page = result(sid, l.module, "getResultLimit", { 1, 25, "DEFAULT" });
            if (v == l.own) {
                EXPECT_GE(count, 1);
                // A count of 3 expects 3 ids and a count of 40 expects 25. The obligations need
                // this, because the version has demo rows beside the new one.
                EXPECT_EQ(qint64(column(page, "ID").size()), std::min<qint64>(count, 25));
            } else {
                EXPECT_EQ(count, 0);
                EXPECT_TRUE(column(page, "ID").empty());
            }
        }
    }
}

// Attaching answers the new link and its place; the links list shows the task's and the step's
// names and dates, the subjects list the party's data; a step the schedule loses takes its link.
TEST_F(ContractRulesTest, LinksAndSubjectsShowWhatTheyName)
{
    const qint64 b = bond();
    const qint64 t = task(version);
    const qint64 st = step(version);
    const qint64 p = party("A", "A");
    // party() leaves these two columns out, so they are given values here for the subjects list to
    // show.
    exec(u"UPDATE PP_PROJ_SUBJ SET ICO = '12345678', ADDRESS = 'Dlouhá 5, Kormidov' WHERE ID = ?"_s, { p });
    const std::string sid = as("svobodova");
    // Set before attaching, because the answered positions are checked against this list: it holds
    // only links of the new obligation, so the two links must come out first and second.
    result(sid, "TdsnProjectBondTask", "setFiltr",
        { filter({ { "ID_BOND", "opEqual", std::to_string(b) } }), "DEFAULT" });
    const Json first
        = result(sid, "TdsnProjectBondTask", "attachTask", { linkRecord(0, b, "TASK", t), "DEFAULT", true });
    const Json second
        = result(sid, "TdsnProjectBondTask", "attachTask", { linkRecord(0, b, "TSH", st), "DEFAULT", true });
    EXPECT_GT(first["fields"]["ID"].get<qint64>(), 0);
    EXPECT_EQ(first["fields"]["Position"], 1);
    EXPECT_EQ(second["fields"]["Position"], 2);
    const Json rows = result(sid, "TdsnProjectBondTask", "getResultLimit", { 1, 25, "DEFAULT" });
    // The rows are expected in the order in which they were attached, which the names and dates
    // below depend on as well.
    EXPECT_EQ(column(rows, "TASK_TYPE"), (std::vector<std::string> { "TASK", "TSH" }));
    EXPECT_EQ(column(rows, "NAME"), (std::vector<std::string> { "Kontrolní den", "Předání staveniště" }));
    // The task's DATE_SUBMISSION and the step's START_DATE appear in one column, and likewise
    // DATE_SOLUTION and STOP_DATE in the next one.
    EXPECT_EQ(column(rows, "START_DATE"),
        (std::vector<std::string> { "2026-03-02 00:00:00.000", "2026-04-01 00:00:00.000" }));
    EXPECT_EQ(column(rows, "STOP_DATE"),
        (std::vector<std::string> { "2026-03-20 00:00:00.000", "2026-04-15 00:00:00.000" }));
    // The parentheses matter: they make a vector of two equal entries, one for each link.
    EXPECT_EQ(column(rows, "ID_VER"), (std::vector<std::string>(2, std::to_string(version))));
    // The record has no field for the creator, so the id has to come from the session that
    // attached the links.
    EXPECT_EQ(
        column(rows, "CREATE_ID_AUTH"), (std::vector<std::string>(2, std::to_string(auth("svobodova")))));

    result(sid, "TdsnProjectBondSubj", "setFiltr",
        { filter({ { "ID_BOND", "opEqual", std::to_string(b) } }), "DEFAULT" });
    const Json added
        = result(sid, "TdsnProjectBondSubj", "addRecord", { subjectRecord(0, b, p), "DEFAULT", true });
    EXPECT_EQ(added["fields"]["Position"], 1);
    const Json subjects = result(sid, "TdsnProjectBondSubj", "getResultLimit", { 1, 25, "DEFAULT" });
    // The id of the party in the contract; ID_SUBJ further down is the organization the party was
    // copied from. The two must not be confused when the list is changed.
    EXPECT_EQ(column(subjects, "ID_PROJECT_SUBJ"), (std::vector<std::string> { std::to_string(p) }));
    EXPECT_EQ(column(subjects, "BUSSINESS_NAME"), (std::vector<std::string> { "Stavby Kormidov s.r.o." }));
    EXPECT_EQ(column(subjects, "ICO"), (std::vector<std::string> { "12345678" }));
    EXPECT_EQ(column(subjects, "ADDRESS"), (std::vector<std::string> { "Dlouhá 5, Kormidov" }));
    EXPECT_EQ(column(subjects, "ID_SUBJ"), (std::vector<std::string> { std::to_string(firm) }));
    EXPECT_EQ(column(subjects, "STATE"), (std::vector<std::string> { "A" }));
    EXPECT_EQ(column(subjects, "EXTERNAL_FLAG"), (std::vector<std::string> { "A" }));

    // Removing the subject answers no place: its row is gone.
    const Json removed = result(sid, "TdsnProjectBondSubj", "delRecord",
        { subjectRecord(added["fields"]["ID"].get<qint64>(), b, 0), "DEFAULT", true });
    EXPECT_EQ(removed["fields"]["Position"], 0);
    EXPECT_EQ(result(sid, "TdsnProjectBondSubj", "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);

    // The step is deleted by SQL behind the server's back. The list is then read with the filter
    // set at the start and must show the task's link alone; the link table itself is not examined.
    exec(u"DELETE FROM PP_PROJ_TSH WHERE ID = ?"_s, { st });
    EXPECT_EQ(column(result(sid, "TdsnProjectBondTask", "getResultLimit", { 1, 25, "DEFAULT" }), "TASK_TYPE"),
        (std::vector<std::string> { "TASK" }));
}

// The card sends no description: saving keeps the stored one, which a sent text replaces. The
// obligation's state is named on its row.
TEST_F(ContractRulesTest, SavingAnObligationKeepsItsDescription)
{
    // Stored with a description, while the record that changedBond() makes carries an empty one.
    const qint64 b = bond();
    const std::string sid = as("novak");
    // Asks the server again on every call, so each comparison sees what the last save left. at(0)
    // throws if no row comes back, which fails the test.
    const auto stored = [&] {
        const Json row = result(sid, "TdsnProjectBond", "getRecord", { b });
        return std::pair(column(row, "NAME").at(0), column(row, "DESCRIPTION").at(0));
    };
    // The new name proves that the save took place, so the unchanged description cannot be
    // explained by nothing having been written.
    ASSERT_EQ(call(sid, "TdsnProjectBond", "updRecord", { changedBond(b), "DEFAULT", true }).status, 200);
    EXPECT_EQ(stored(),
        std::pair(std::string("Dodání projektové dokumentace"), std::string("Podle čl. 4 smlouvy")));
    Json described = changedBond(b);
    described["fields"]["Description"] = "Dokumentace ve čtyřech vyhotoveních";
    ASSERT_EQ(call(sid, "TdsnProjectBond", "updRecord", { described, "DEFAULT", true }).status, 200);
    EXPECT_EQ(stored().second, "Dokumentace ve čtyřech vyhotoveních");
    // bond() stored state 2 and the saves sent 1, so the name is that of the state sent.
    EXPECT_EQ(column(result(sid, "TdsnProjectBond", "getRecord", { b }), "NAME_STATE"),
        (std::vector<std::string> { "Návrh" }));
}

// The contract overview reads the version's obligations and each one's subjects in a store of
// its own, whatever the tab's filters hold.
TEST_F(ContractRulesTest, TheOverviewReadsItsOwnStore)
{
    // The obligation has exactly one subject, which the report's list is expected to show alone.
    const qint64 b = bond();
    obliged(b, party("A", "A"));
    const std::string sid = as("svobodova");
    const std::string report = "REPORT_CONTRACT_STORE";
    // The tab's store is given filters that list nothing. If the report read that store, or shared
    // its filter, its lists would be empty.
    result(sid, "TdsnProjectBond", "setFiltr", { filter({ { "ID_VER", "opEqual", "" } }), "DEFAULT" });
    result(sid, "TdsnProjectBondSubj", "setFiltr", { filter({ { "ID_BOND", "opEqual", "" } }), "DEFAULT" });
    result(sid, "TdsnProjectBond", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(version) } }), report });
    result(sid, "TdsnProjectBondSubj", "setFiltr",
        { filter({ { "ID_BOND", "opEqual", std::to_string(b) } }), report });
    const Json bonds = result(sid, "TdsnProjectBond", "getResult", { report });
    const auto ids = column(bonds, "ID");
    // The overview lists archived obligations as well, since the count it must equal has no
    // condition on the state.
    EXPECT_EQ(
        qint64(ids.size()), value(u"SELECT COUNT(*) FROM PP_PROJ_BOND WHERE ID_VER = ?"_s, { version }));
    EXPECT_NE(std::find(ids.begin(), ids.end(), std::to_string(b)), ids.end());
    EXPECT_EQ(column(result(sid, "TdsnProjectBondSubj", "getResult", { report }), "BUSSINESS_NAME"),
        (std::vector<std::string> { "Stavby Kormidov s.r.o." }));
    // Checked last, to show that the report's filters have not reached the tab's store either.
    EXPECT_EQ(result(sid, "TdsnProjectBond", "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);
}

// Every version of every demo contract has two to five obligations in states of the code list,
// some with texts only and some archived; links name tasks and steps of the obligation's own
// version and subjects its active parties, each once.
TEST_F(ContractRulesTest, TheDemoContractsHaveTheirObligations)
{
    // Counts the versions outside the range, both ends of which are allowed: 2 and 5 pass, 1 and 6
    // are counted.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID WHERE p.ID_CAT = 2 "
              "AND (SELECT COUNT(*) FROM PP_PROJ_BOND b WHERE b.ID_VER = v.ID) NOT BETWEEN 2 AND 5"_s),
        0);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_BOND b WHERE NOT EXISTS (SELECT 1 FROM PP_BOND_STATE s "
                    "WHERE s.ID = b.ID_STATE)"_s),
        0);
    // Taken with the check above, which ties every state to the code list, this means that five
    // different states of it are in use.
    EXPECT_EQ(value(u"SELECT COUNT(DISTINCT ID_STATE) FROM PP_PROJ_BOND"_s), 5);
    // Obligations with no date whose duration is described in words, one of the ways to satisfy
    // the rule that a term is needed.
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_BOND WHERE DATE_FULFILLMENT IS NULL AND DATE_DURATION IS "
                    "NULL AND TRIM(TEXT_DURATION) <> ''"_s),
        0);
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_BOND WHERE STATE = 'N'"_s), 0);
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_BOND WHERE NOTIF = 'N'"_s), 0);
    // The kind decides which table the id is looked up in: 'TASK' can match only the first half of
    // the union and 'TSH' only the second. A link of any other kind matches neither and is counted
    // as wrong, as is one whose own version differs from its obligation's.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_BOND_TASK l JOIN PP_PROJ_BOND b ON b.ID = l.ID_BOND WHERE "
              "l.ID_VER <> b.ID_VER OR NOT EXISTS (SELECT 1 FROM PP_PROJ_TASK t WHERE l.TASK_TYPE = 'TASK' "
              "AND t.ID = l.ID_TASK AND t.ID_VER = b.ID_VER UNION ALL SELECT 1 FROM PP_PROJ_TSH s WHERE "
              "l.TASK_TYPE = 'TSH' AND s.ID = l.ID_TASK AND s.ID_VER = b.ID_VER)"_s),
        0);
    // Makes sure that the check above had links of both kinds to look at.
    for (const char* type : { "TASK", "TSH" })
        EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_BOND_TASK WHERE TASK_TYPE = ?"_s,
                      { QString::fromLatin1(type) }),
            20)
            << type;
    // The party must belong to the obligation's version and be active, the same rules that
    // addRecord enforces in the writes above.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_BOND_SUBJ o JOIN PP_PROJ_BOND b ON b.ID = o.ID_BOND WHERE NOT "
              "EXISTS (SELECT 1 FROM PP_PROJ_SUBJ s WHERE s.ID = o.ID_PROJECT_SUBJ AND s.ID_VER = b.ID_VER "
              "AND s.STATE = 'A')"_s),
        0);
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM (SELECT 1 FROM PP_PROJ_BOND_SUBJ GROUP BY ID_BOND, ID_PROJECT_SUBJ "
              "HAVING COUNT(*) > 1)"_s),
        0);
    // The kind is part of the group, because a task and a step may share an id and are still two
    // different links.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM (SELECT 1 FROM PP_PROJ_BOND_TASK GROUP BY ID_BOND, TASK_TYPE, ID_TASK "
              "HAVING COUNT(*) > 1)"_s),
        0);
    // One obliged subject anywhere in a contract's versions is enough; an obligation without
    // subjects is allowed.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ p WHERE p.ID_CAT = 2 AND NOT EXISTS (SELECT 1 FROM PP_PROJ_VER "
              "v JOIN PP_PROJ_BOND b ON b.ID_VER = v.ID JOIN PP_PROJ_BOND_SUBJ o ON o.ID_BOND = b.ID WHERE "
              "v.ID_PROJ = p.ID)"_s),
        0);
}

} // namespace
