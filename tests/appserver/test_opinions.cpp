#include "ServerFixture.h"
#include "appserver/access/PasswordHash.h"
#include "appserver/store/Storage.h"

#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

Json opinionRecord(const Json& fields)
{
    return ServerFixture::record("u_RecProjectAppr.TProjectApprRecord", fields);
}

class OpinionTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // The authorized people and the project's editor log in with novak's password.
        m_storage->write([](QSqlDatabase& db) {
            appserver::run(db,
                u"UPDATE KM_AUTH SET PASSWORD_HASH = ? WHERE LOGIN_NAME IN ('vesely', 'cerna', 'dvorak', "
                "'svobodova')"_s,
                { appserver::hashPassword(QString::fromLatin1(novakPassword), 1000) });
        });
        m_vesely = session("vesely");
        // An active version in preparation without the traffic department's opinion.
        m_transport = value(u"SELECT ID FROM PP_APPROACH WHERE NAME = 'Stanovisko odboru dopravy'"_s);
        m_version
            = value(u"SELECT MIN(v.ID) FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND "
                    "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' WHERE p.ID_CAT = 1 AND v.ID_STATE = 10 "
                    "AND NOT EXISTS (SELECT 1 FROM PP_PROJ_APPR a WHERE a.ID_VER = v.ID AND a.ID_APPR = ?)"_s,
                { m_transport });
        ASSERT_GT(m_version, 0);
    }

    qint64 entry(const char* name)
    {
        return value(u"SELECT ID FROM PP_APPROACH WHERE NAME = ?"_s, { QString::fromUtf8(name) });
    }
    Reply write(const std::string& sid, const char* method, const Json& fields)
    {
        return call(sid, "TdsnProjectAppr", method, { opinionRecord(fields), "DEFAULT", true });
    }

    std::string m_vesely;
    qint64 m_transport = 0, m_version = 0;
};

// The rules of a version's opinions by demo account, in the order a project goes through them.
TEST_F(OpinionTest, ServerRulesByAccount)
{
    const std::string dvorak = session("dvorak"), cerna = session("cerna");
    const Reply added = write(m_vesely, "addRecord", { { "IdVer", m_version }, { "IdAppr", m_transport } });
    ASSERT_EQ(added.status, 200) << added.raw;
    const qint64 row = added.body["result"][0]["fields"]["ID"].get<qint64>();
    EXPECT_EQ(value(u"SELECT ID_STATE FROM PP_PROJ_APPR WHERE ID = ?"_s, { row }), 10);
    EXPECT_EQ(value(u"SELECT COALESCE(ID_AUTH, 0) FROM PP_PROJ_APPR WHERE ID = ?"_s, { row }), 0);

    const qint64 generated = value(
        u"SELECT MIN(ID) FROM PP_PROJ_APPR WHERE ID_VER = ? AND GENERATED_APPR = 'A'"_s, { m_version });
    ASSERT_GT(generated, 0) << "a version in preparation carries the network operators' opinion";

    struct Case {
        const char* what;
        std::string sid;
        const char* method;
        Json fields;
        int error; // 0: accepted
    };
    const Case cases[] = {
        { "an entry of another phase", m_vesely, "addRecord",
            { { "IdVer", m_version }, { "IdAppr", entry("Stanovisko komise pro investice") } }, 2 },
        { "a budget opinion (type 3)", m_vesely, "addRecord",
            { { "IdVer", m_version }, { "IdAppr", entry("Stanovisko ekonomického odboru k rozpočtu") } }, 2 },
        { "an archived entry", m_vesely, "addRecord",
            { { "IdVer", m_version }, { "IdAppr", entry("Stanovisko hygienické stanice") } }, 2 },
        { "the same entry twice", m_vesely, "addRecord",
            { { "IdVer", m_version }, { "IdAppr", m_transport } }, 2 },
        { "adding without a right on the project", cerna, "addRecord",
            { { "IdVer", m_version }, { "IdAppr", entry("Stanovisko odboru životního prostředí") } }, 3 },
        { "issuing as a user outside the group", cerna, "updRecord",
            { { "Id", row }, { "IdVerdict", 1 }, { "Approach", "Souhlas." } }, 3 },
        { "issuing as the project's editor outside the group", m_vesely, "updRecord",
            { { "Id", row }, { "IdVerdict", 1 }, { "Approach", "Souhlas." } }, 3 },
        { "issuing without a verdict", dvorak, "updRecord", { { "Id", row }, { "Approach", "Bez výroku." } },
            2 },
        { "issuing as the authorized person with a forged issuer", dvorak, "updRecord",
            { { "Id", row }, { "IdVerdict", 2 }, { "Approach", "Souhlasíme s výhradou." },
                { "IdAuth", auth("cerna") }, { "PersonName", "Lucie Černá" } },
            0 },
        { "removing an issued opinion", m_vesely, "delRecord", { { "Id", row } }, 2 },
        { "removing a generated opinion", m_vesely, "delRecord", { { "Id", generated } }, 2 },
        // The card's record carries every field; those it does not fill go as 0 or empty.
        { "issuing in the card's shape, every other field 0 or empty", dvorak, "updRecord",
            { { "Id", row }, { "IdVer", 0 }, { "IdAppr", 0 }, { "RequiredAppr", "" }, { "IdAuth", 0 },
                { "PersonName", "" }, { "Approach", "Souhlas bez výhrad." }, { "IdVerdict", 2 },
                { "Generated", "" } },
            0 },
        { "moving an opinion to another kind on issue", dvorak, "updRecord",
            { { "Id", row }, { "IdAppr", entry("Stanovisko odboru životního prostředí") },
                { "IdVerdict", 2 } },
            2 },
        { "issuing again with another verdict", dvorak, "updRecord",
            { { "Id", row }, { "IdVerdict", 1 }, { "Approach", "Bez připomínek." } }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = write(c.sid, c.method, c.fields);
        EXPECT_EQ(r.errorCode(), c.error) << r.raw;
    }
    // The issuer is who was logged in, whatever the record said.
    EXPECT_EQ(value(u"SELECT ID_AUTH FROM PP_PROJ_APPR WHERE ID = ?"_s, { row }), auth("dvorak"));
    EXPECT_EQ(value(u"SELECT ID_VERDICT FROM PP_PROJ_APPR WHERE ID = ?"_s, { row }), 1);
    // The list names the verdict, as the printed summary shows it.
    EXPECT_EQ(column(result(dvorak, "TdsnProjectAppr", "getRecord", { row }), "VERDICT_NAME"),
        std::vector<std::string>({ text(u"SELECT NAME FROM PP_APPR_VERDICT WHERE ID = 1"_s).toStdString() }));
    EXPECT_EQ(value(u"SELECT ID_VER FROM PP_PROJ_APPR WHERE ID = ?"_s, { row }), m_version);
    EXPECT_EQ(value(u"SELECT ID_APPR FROM PP_PROJ_APPR WHERE ID = ?"_s, { row }), m_transport);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_APPR WHERE ID = ? AND STATE = 'A'"_s, { generated }), 1);
}

// Whether the caller may issue is told per caller on the same row.
TEST_F(OpinionTest, GroupMembershipIsPerCaller)
{
    const Reply added = write(m_vesely, "addRecord", { { "IdVer", m_version }, { "IdAppr", m_transport } });
    ASSERT_EQ(added.status, 200) << added.raw;
    const qint64 row = added.body["result"][0]["fields"]["ID"].get<qint64>();
    for (const auto& [login, inGroup] : { std::pair { "dvorak", 1 }, std::pair { "vesely", 0 } }) {
        SCOPED_TRACE(login);
        const Json got = result(login == std::string("vesely") ? m_vesely : session(login), "TdsnProjectAppr",
            "getRecord", { row });
        EXPECT_EQ(got["CON_IN_GROUP"][0].get<int>(), inGroup);
        EXPECT_EQ(got["APPR_NAME"][0], "Stanovisko odboru dopravy");
    }
    // The lists kept for every reader are not ordered by what differs per reader.
    EXPECT_EQ(
        call(m_vesely, "TdsnProjectAppr", "setOrder", { order({ { "CON_IN_GROUP", false } }), "DEFAULT" })
            .errorCode(),
        2);
}

// A new search's first page, read beside its count, is kept for its reader's next call only: the
// list is the same for every reader, a column of its rows (whether the reader may issue) is not.
// dvorak, in the group, counts the version's opinions as a new search; vesely, outside it, then
// asks the first page of the same list and gets what his own read of the list gives.
TEST_F(OpinionTest, AKeptFirstPageIsServedToItsReaderAlone)
{
    const Reply added = write(m_vesely, "addRecord", { { "IdVer", m_version }, { "IdAppr", m_transport } });
    ASSERT_EQ(added.status, 200) << added.raw;
    const std::string dvorak = session("dvorak");
    const auto setFilter = [&](const std::string& sid, const Json& f) {
        result(sid, "TdsnProjectAppr", "setFiltr", { f, "DEFAULT" });
    };
    const auto page = [&](const std::string& sid) {
        return result(sid, "TdsnProjectAppr", "getResultLimit", { 1, 25, "DEFAULT" });
    };
    // Paged once, so that the count of his next search reads its first page beside it.
    setFilter(dvorak, filter({ { "ID_VER", "opEqual", std::to_string(m_version) } }));
    page(dvorak);
    const Json search
        = filter({ { "ID_VER", "opEqual", std::to_string(m_version) }, { "ID", "opGratherOrEqual", "1" } });
    setFilter(dvorak, search);
    const Json counted = result(dvorak, "TdsnProjectAppr", "getRecordCount", { "DEFAULT" });
    ASSERT_GT(counted.get<int>(), 0);
    ASSERT_LE(counted.get<int>(), 25);

    setFilter(m_vesely, search);
    const Json veselysPage = page(m_vesely);
    const Json veselysList = result(m_vesely, "TdsnProjectAppr", "getResult", { "DEFAULT" });
    EXPECT_EQ(veselysPage, veselysList);
    // The fixture differs by reader where it should: dvorak may issue the traffic opinion.
    const std::string row = std::to_string(added.body["result"][0]["fields"]["ID"].get<qint64>());
    const auto inGroup = [&](const Json& table) {
        const std::vector<std::string> ids = column(table, "ID"), flags = column(table, "CON_IN_GROUP");
        const auto at = std::find(ids.begin(), ids.end(), row);
        return at == ids.end() ? std::string() : flags[size_t(at - ids.begin())];
    };
    EXPECT_EQ(inGroup(veselysPage), "0");
    EXPECT_EQ(inGroup(page(dvorak)), "1");
}

// An unissued row the editor may remove and renew; a phase passed freezes it.
TEST_F(OpinionTest, RemovedRenewedAndFrozenByThePhase)
{
    const Reply added = write(m_vesely, "addRecord", { { "IdVer", m_version }, { "IdAppr", m_transport } });
    ASSERT_EQ(added.status, 200) << added.raw;
    const qint64 row = added.body["result"][0]["fields"]["ID"].get<qint64>();
    EXPECT_EQ(write(m_vesely, "delRecord", { { "Id", row } }).errorCode(), 0);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_APPR WHERE ID = ? AND STATE = 'N'"_s, { row }), 1);
    // An archived row is not issued.
    EXPECT_EQ(write(session("dvorak"), "updRecord", { { "Id", row }, { "IdVerdict", 1 } }).errorCode(), 2);
    EXPECT_EQ(write(m_vesely, "undelRecord", { { "Id", row } }).errorCode(), 0);

    // Entering realisation attaches that phase's automatic opinion once, and the earlier phase's
    // rows can no longer change.
    const qint64 strategic = entry("Stanovisko odboru strategického rozvoje");
    const Reply moved = call(m_vesely, "TdsnProject", "changeState",
        { record("u_RecProject.TProjectRecordInit", { { "IdVersion", m_version }, { "IdState", 20 } }),
            "DEFAULT", false });
    ASSERT_EQ(moved.status, 200) << moved.raw;
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_APPR WHERE ID_VER = ? AND ID_APPR = ? AND ID_STATE = 20 AND "
              "GENERATED_APPR = 'A'"_s,
            { m_version, strategic }),
        1);
    EXPECT_EQ(write(m_vesely, "delRecord", { { "Id", row } }).errorCode(), 2);
    EXPECT_EQ(write(session("dvorak"), "updRecord", { { "Id", row }, { "IdVerdict", 1 } }).errorCode(), 2);
}

// A catalogue entry keeps its type and phase; its persons are contacts, each once.
TEST_F(OpinionTest, CatalogueEntriesAndTheirPersons)
{
    const std::string admin = session("admin");
    auto approach = [](const Json& fields) { return record("u_recApproach.TApproachRecord", fields); };
    auto person = [](const Json& fields) { return record("u_recApproach.TApproachPersonRecord", fields); };
    const Reply added = call(admin, "TdsnApproach", "addRecord",
        { approach({ { "Name", "Stanovisko památkářů" }, { "Description", "" }, { "Required", "A" },
              { "IDType", 1 }, { "Generated", "N" }, { "IDState", 20 }, { "IdOO", 0 } }),
            "DEFAULT", true });
    ASSERT_EQ(added.status, 200) << added.raw;
    const qint64 id = added.body["result"][0]["fields"]["ID"].get<qint64>();
    EXPECT_EQ(call(admin, "TdsnApproach", "updRecord",
                  { approach({ { "ID", id }, { "Name", "Stanovisko památkářů" }, { "IDType", 2 } }),
                      "DEFAULT", true })
                  .errorCode(),
        2);
    EXPECT_EQ(call(admin, "TdsnApproach", "addRecord",
                  { approach({ { "Name", "Typ mimo číselník" }, { "IDType", 7 }, { "IDState", 10 } }),
                      "DEFAULT", true })
                  .errorCode(),
        2);
    // Without the catalogue's rights no entry is made.
    EXPECT_EQ(call(m_vesely, "TdsnApproach", "addRecord",
                  { approach({ { "Name", "Cizí" }, { "IDType", 1 }, { "IDState", 10 } }), "DEFAULT", true })
                  .errorCode(),
        3);

    const qint64 cerna = auth("cerna");
    EXPECT_EQ(call(admin, "TdsnApproachPerson", "addRecord",
                  { person({ { "IDAppr", id }, { "IDAuth", cerna } }), "APPROACH", true })
                  .errorCode(),
        0);
    EXPECT_EQ(call(admin, "TdsnApproachPerson", "addRecord",
                  { person({ { "IDAppr", id }, { "IDAuth", cerna } }), "APPROACH", true })
                  .errorCode(),
        2);
    EXPECT_EQ(call(admin, "TdsnApproachPerson", "addRecord",
                  { person({ { "IDAppr", id }, { "IDAuth", 987654 } }), "APPROACH", true })
                  .errorCode(),
        2);
    result(admin, "TdsnApproachPerson", "setFiltr",
        { filter({ { "ID_APPR", "opEqual", std::to_string(id) } }), "APPROACH" });
    const Json persons = result(admin, "TdsnApproachPerson", "getResult", { "APPROACH" });
    ASSERT_EQ(persons["FULL_NAME"].size(), 1u);
    EXPECT_EQ(persons["FULL_NAME"][0], "Bc. Lucie Černá");
}

// The organization of an authorized person is the one above the person's department in the
// organization tree, as the contacts register names it; the free-text firm only stands in for a
// person outside the tree.
TEST_F(OpinionTest, PersonsNameTheOrganizationAboveTheirDepartment)
{
    const std::string admin = session("admin");
    // The tree walked upwards from the department to the first organization (type 2).
    const auto organizationAbove = [this](qint64 node) {
        for (int depth = 0; node > 0 && depth < 50; ++depth) {
            if (value(u"SELECT ID_TYPE FROM RO_SUBJ WHERE ID = ?"_s, { node }) == 2)
                return text(u"SELECT BUSSINESS_NAME FROM RO_SUBJ WHERE ID = ?"_s, { node });
            node = value(u"SELECT COALESCE(ID_PARENT, 0) FROM RO_SUBJ WHERE ID = ?"_s, { node });
        }
        return QString();
    };
    struct Case {
        const char* module;
        const char* store;
        const char* entryColumn;
        const char* entries;
    } cases[] = {
        { "TdsnApproachPerson", "PROJECT_APPR", "ID_APPR", "PP_APPROACH_PERSON" },
        { "TdsnApproachPerson", "APPROACH", "ID_APPR", "PP_APPROACH_PERSON" },
        { "TdsnApproachOOPerson", "APPROACH_OO", "ID_OO_APPR", "PP_APPROACH_OO_PERSON" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module + std::string(" ") + c.store);
        const qint64 entry = value(u"SELECT MIN(x.%1) FROM %2 x JOIN RO_PERSON p ON p.ID_AUTH = x.ID_AUTH "
                                   "JOIN RO_SUBJ d ON d.ID = p.ID_SUBJ_DEPT"_s.arg(
                                       QLatin1String(c.entryColumn), QLatin1String(c.entries)));
        ASSERT_GT(entry, 0) << "an entry with a person of the organization tree";
        result(admin, c.module, "setFiltr",
            { filter({ { c.entryColumn, "opEqual", std::to_string(entry) } }), c.store });
        const Json persons = result(admin, c.module, "getResult", { c.store });
        ASSERT_FALSE(persons["ID_AUTH"].empty());
        for (size_t i = 0; i < persons["ID_AUTH"].size(); ++i) {
            const qint64 authId = persons["ID_AUTH"][i].get<qint64>();
            const qint64 department
                = value(u"SELECT COALESCE(ID_SUBJ_DEPT, 0) FROM RO_PERSON WHERE ID_AUTH = ?"_s, { authId });
            const QString expected = department > 0
                ? organizationAbove(department)
                : text(u"SELECT ORGANIZATION FROM RO_PERSON WHERE ID_AUTH = ?"_s, { authId });
            ASSERT_FALSE(expected.isEmpty()) << authId;
            EXPECT_EQ(persons["BUSSINESS_NAME_ORG"][i], expected.toStdString()) << authId;
        }
    }
}

} // namespace
