#include "ServerFixture.h"

#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

Json partyRecord(const Json& fields)
{
    return ServerFixture::record("u_recProjectSubj.TProjectSubjRecord", fields);
}
Json addendumRecord(const Json& fields)
{
    return ServerFixture::record("u_recProjectAddition.TProjectAdditionRecord", fields);
}

// One running demo contract whose roles the fixture sets itself: novak created it, svobodova edits
// it, vesely administers projects, cerna is on its team, dvorak has nothing to do with it.
class ContractRulesTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        shareNovaksPassword();
        auth = [this](const char* login) {
            return value(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = ?"_s, { QString::fromLatin1(login) });
        };
        version
            = value(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ID_CAT = 2 "
                    "AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' "
                    "AND v.ID_STATE = 30 ORDER BY v.ID LIMIT 1"_s);
        ASSERT_GT(version, 0);
        const qint64 project = value(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { version });
        exec(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { auth("novak"), project });
        exec(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = ?, ID_MANAGER = NULL WHERE ID = ?"_s,
            { auth("novak"), version });
        exec(u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER = ?"_s, { version });
        exec(u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) VALUES (?, ?, 'A')"_s,
            { version, auth("svobodova") });
        exec(u"DELETE FROM PP_PROJ_TEAM WHERE ID_VER = ?"_s, { version });
        exec(
            u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, ?, 'Lucie Černá', 'A')"_s,
            { version, auth("cerna") });
        firm = value(u"SELECT MIN(ID) FROM RO_EXT_SUBJ WHERE STATE = 'A'"_s);
        ASSERT_GT(firm, 0);
    }

    qint64 value(const QString& sql, const QVariantList& binds = {})
    {
        return m_storage->read(
            [&](QSqlDatabase& db) { return appserver::scalar(db, sql, binds).toLongLong(); });
    }
    qint64 exec(const QString& sql, const QVariantList& binds)
    {
        return m_storage->write(
            [&](QSqlDatabase& db) { return appserver::run(db, sql, binds).lastInsertId().toLongLong(); });
    }
    qint64 party(const char* flag, const char* state)
    {
        return exec(
            u"INSERT INTO PP_PROJ_SUBJ (ID_VER, ID_SUBJ, EXTERNAL_FLAG, SUBJ_TYPE, BUSSINESS_NAME, STATE) "
            "VALUES (?, ?, ?, 'MEMB', 'Stavby Kormidov s.r.o.', ?)"_s,
            { version, firm, QString::fromLatin1(flag), QString::fromLatin1(state) });
    }
    qint64 addendum(qint64 creator, const char* state, qint64 inVersion = 0)
    {
        return exec(u"INSERT INTO PP_PROJ_ADDITION (ID_VER, NAME, ADD_NUM, STATE, CREATE_ID_AUTH) VALUES "
                    "(?, 'Dodatek', 'D1', ?, ?)"_s,
            { inVersion ? inVersion : version, QString::fromLatin1(state), creator });
    }
    // A copy of the contract's version, finished, to write addenda on.
    qint64 finishedVersion()
    {
        exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 40 WHERE ID = ?"_s, { version });
        return version;
    }
    Json newParty(qint64 organization, const char* flag)
    {
        return partyRecord({ { "ID", 0 }, { "IDVer", version }, { "IDSubj", organization },
            { "ExternalFlag", flag }, { "SubjType", "MEMB" }, { "IDForm", -1 },
            { "BussinessName", "Stavby Kormidov s.r.o." }, { "Ico", "12345678" }, { "Dic", "CZ12345678" },
            { "Phone", "" }, { "Gsm", "" }, { "Fax", "" }, { "Email", "info@stavby.cz" }, { "Web", "" },
            { "Address", "Dlouhá 5, Kormidov" }, { "State", "" } });
    }
    Json changedParty(qint64 id)
    {
        Json r = newParty(firm, "A");
        r["fields"]["ID"] = id;
        r["fields"]["Phone"] = "+420 555 000 111";
        return r;
    }
    Json newAddendum(qint64 inVersion, const char* name)
    {
        return addendumRecord({ { "ID", 0 }, { "IDVer", inVersion }, { "Name", name }, { "AdditionNum", "" },
            { "AdditionDate", Json::array({ "1899\n12\n30\n0\n0\n0\n0" }) }, { "State", "" } });
    }
    Json changedAddendum(qint64 id)
    {
        return addendumRecord(
            { { "ID", id }, { "IDVer", version }, { "Name", "Dodatek č. 2" }, { "AdditionNum", "D2" },
                { "AdditionDate", Json::array({ "2026\n3\n15\n0\n0\n0\n0" }) }, { "State", "" } });
    }

    std::function<qint64(const char*)> auth;
    qint64 version = 0, firm = 0;
};

// Every write of the parties and the addenda by each account: accepted, or refused with nothing
// written. `who` lists the accounts that may: O the contract's creator, E its editor, A the
// projects' administrator, M the member of its team.
TEST_F(ContractRulesTest, WritesByAccount)
{
    const std::pair<char, const char*> accounts[]
        = { { 'O', "novak" }, { 'E', "svobodova" }, { 'A', "vesely" }, { 'M', "cerna" }, { 'X', "dvorak" } };
    struct Write {
        const char* what;
        const char* module;
        const char* method;
        const char* table;
        const char* who;
        std::function<Json(char account)> record;
    };
    const Write writes[] = {
        { "a party of the external register", "TdsnProjectSubj", "addRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) { return newParty(firm, "A"); } },
        { "a party of no organization", "TdsnProjectSubj", "addRecord", "PP_PROJ_SUBJ", "",
            [&](char) { return newParty(987654321, "A"); } },
        { "a party claimed the system's own", "TdsnProjectSubj", "addRecord", "PP_PROJ_SUBJ", "",
            [&](char) { return newParty(firm, "N"); } },
        { "a party changed", "TdsnProjectSubj", "updRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) { return changedParty(party("A", "A")); } },
        { "a party turned to the system's own", "TdsnProjectSubj", "updRecord", "PP_PROJ_SUBJ", "",
            [&](char) {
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
                return partyRecord({ { "ID", party("A", "A") } });
            } },
        { "the system's party archived", "TdsnProjectSubj", "delRecord", "PP_PROJ_SUBJ", "",
            [&](char) {
                return partyRecord({ { "ID", party("N", "A") } });
            } },
        { "a party renewed", "TdsnProjectSubj", "undelRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) {
                return partyRecord({ { "ID", party("A", "N") } });
            } },
        { "the system's party renewed", "TdsnProjectSubj", "undelRecord", "PP_PROJ_SUBJ", "OEA",
            [&](char) {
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
                return addendumRecord({ { "ID", addendum(auth(a == 'M' ? "cerna" : "novak"), "A") } });
            } },
        { "another's addendum archived", "TdsnProjectAddition", "delRecord", "PP_PROJ_ADDITION", "OEA",
            [&](char) {
                return addendumRecord({ { "ID", addendum(auth("svobodova") + 1000, "A") } });
            } },
        { "an archived addendum changed", "TdsnProjectAddition", "updRecord", "PP_PROJ_ADDITION", "",
            [&](char) { return changedAddendum(addendum(auth("novak"), "N")); } },
        { "an addendum renewed", "TdsnProjectAddition", "undelRecord", "PP_PROJ_ADDITION", "",
            [&](char) {
                return addendumRecord({ { "ID", addendum(auth("novak"), "N") } });
            } },
    };
    for (const auto& [who, login] : accounts) {
        const std::string sid = as(login);
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(login) + ": " + w.what);
            const Json record = w.record(who);
            const bool accepted = std::string(w.who).find(who) != std::string::npos;
            expectWrite(sid, w.module, w.method, { record, "DEFAULT", true }, w.table, accepted);
        }
    }
}

// A finished contract takes no addenda, nor changes of them, from anyone.
TEST_F(ContractRulesTest, AFinishedContractRefusesAddenda)
{
    const qint64 own = addendum(auth("novak"), "A");
    finishedVersion();
    for (const char* login : { "novak", "svobodova", "vesely", "cerna" }) {
        SCOPED_TRACE(login);
        const std::string sid = as(login);
        const std::string before = contents("PP_PROJ_ADDITION");
        for (const auto& [method, record] :
            { std::pair<const char*, Json> { "addRecord", newAddendum(version, "Dodatek") },
                { "updRecord", changedAddendum(own) }, { "delRecord", addendumRecord({ { "ID", own } }) } }) {
            SCOPED_TRACE(method);
            const Reply r = call(sid, "TdsnProjectAddition", method, { record, "DEFAULT", true });
            EXPECT_NE(r.status, 200) << r.raw;
        }
        EXPECT_EQ(contents("PP_PROJ_ADDITION"), before);
    }
}

// An addendum written without number and date keeps them empty; one with a date keeps that day;
// the version's list in either store holds it, and an empty version filter lists nothing.
TEST_F(ContractRulesTest, AnAddendumTravelsAndIsListedByItsVersion)
{
    const std::string sid = as("cerna");
    const Reply added = call(sid, "TdsnProjectAddition", "addRecord",
        { newAddendum(version, "Dodatek bez čísla"), "DEFAULT", true });
    ASSERT_EQ(added.status, 200) << added.raw;
    const qint64 id = added.body["result"][0]["fields"]["ID"].get<qint64>();
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION WHERE ID = ? AND COALESCE(ADD_NUM, '') = '' AND "
                    "CREATE_ID_AUTH = ?"_s,
                  { id, auth("cerna") }),
        1);
    ASSERT_EQ(
        call(sid, "TdsnProjectAddition", "updRecord", { changedAddendum(id), "DEFAULT", true }).status, 200);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION WHERE ID = ? AND substr(ADD_DATE, 1, 10) = "
                    "'2026-03-15' AND ADD_NUM = 'D2'"_s,
                  { id }),
        1);

    for (const auto& [scope, rows] :
        { std::pair<std::string, bool> { std::to_string(version), true }, { "", false }, { "-1", false } }) {
        SCOPED_TRACE("ID_VER " + scope);
        result(sid, "TdsnProjectAddition", "setFiltr",
            { filter({ { "ID_VER", "opEqual", scope } }), "DEFAULT" });
        const Json list = result(sid, "TdsnProjectAddition", "getResult", { "DEFAULT" });
        const auto names = column(list, "NAME");
        EXPECT_EQ(std::find(names.begin(), names.end(), "Dodatek č. 2") != names.end(), rows);
        if (!rows)
            EXPECT_TRUE(names.empty());
    }
}

// The parties' tab and picker keep filters of their own on the server: the picker's store lists
// the version while the tab's lists nothing.
TEST_F(ContractRulesTest, TheTabAndThePickerKeepFiltersOfTheirOwn)
{
    party("A", "A");
    party("N", "A");
    const std::string sid = as("novak");
    result(sid, "TdsnProjectSubj", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(version) } }), "DICTIONARY" });
    result(sid, "TdsnProjectSubj", "setFiltr", { filter({ { "ID_VER", "opEqual", "" } }), "DEFAULT" });
    const qint64 stored = value(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ WHERE ID_VER = ?"_s, { version });
    EXPECT_GE(stored, 2);
    EXPECT_EQ(result(sid, "TdsnProjectSubj", "getRecordCount", { "DICTIONARY" }).get<qint64>(), stored);
    EXPECT_EQ(result(sid, "TdsnProjectSubj", "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);
}

// Every demo contract has parties and its running versions have addenda; each external party
// copies an organization of the register, and each system party is the city.
TEST_F(ContractRulesTest, TheDemoContractsHaveTheirPartiesAndAddenda)
{
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ p WHERE p.ID_CAT = 2 AND NOT EXISTS (SELECT 1 FROM "
                    "PP_PROJ_VER v JOIN PP_PROJ_SUBJ s ON s.ID_VER = v.ID WHERE v.ID_PROJ = p.ID)"_s),
        0);
    EXPECT_GE(value(u"SELECT COUNT(*) FROM PP_PROJ p WHERE p.ID_CAT = 2"_s), 40);
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION"_s), 20);
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ s WHERE s.EXTERNAL_FLAG = 'A' AND NOT EXISTS (SELECT 1 "
              "FROM RO_EXT_SUBJ o WHERE o.ID = s.ID_SUBJ AND o.BUSSINESS_NAME = s.BUSSINESS_NAME)"_s),
        0);
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ WHERE EXTERNAL_FLAG = 'N'"_s), 0);
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_SUBJ WHERE STATE = 'N'"_s), 0);
    // Addenda come after their contract's start.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_ADDITION a JOIN PP_PROJ_VER v ON v.ID = a.ID_VER WHERE "
                    "substr(a.ADD_DATE, 1, 10) < substr(v.START_DATE, 1, 10)"_s),
        0);
}

} // namespace
