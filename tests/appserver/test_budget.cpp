/*
 * Drives the budget part of the application server through its remote calls and checks what it
 * stores, sums and refuses. The free helpers build the JSON cards a client would send, and
 * BudgetTest prepares one budget with known proposals, sources and phases for the user novak. Data
 * nests in three levels under a budget: source lines, yearly items, coverage lines; amounts are
 * entered on the coverage lines and summed upwards. Tests mostly write through save() or call()
 * and read back through row(), amount() or result(), while exec() puts rows straight into the
 * tables for states a card cannot produce. Table-driven tests share one budget, so they reset its
 * flags or rows between cases.
 */
#include "ServerFixture.h"
#include "appserver/store/Clock.h"
#include "platform/ResultTable.h"

#include <QSqlQuery>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Gives an amount in the form the cards carry it: text with two decimals inside a one-element
// array, so 500.5 becomes ["500.50"]. Reads are different: there the amount comes back as a
// number, which is why amount() fetches a double.
Json budgetMoney(double v)
{
    return Json::array({ QString::number(v, 'f', 2).toStdString() });
}

// Card of a source line. Pass 0 as id when adding and the stored id when updating; the key sits in
// fields.Id, while the outer id is a constant 1. The source argument is a row of FS_SRC, and
// carried is the one amount a caller can set, the other three go out as 0.00.
Json sourceLine(qint64 id, qint64 budget, qint64 source, qint64 phase, qint64 category, double carried = 0)
{
    return { { "type", "u_recProjectBill.TProjectBillSrcRecord" }, { "id", 1 },
        { "fields",
            { { "Id", id }, { "IDBudg", budget }, { "IDSrc", source }, { "IDPhase", phase },
                { "CostRequired", budgetMoney(0) }, { "CostAccepted", budgetMoney(0) },
                { "CostPumped", budgetMoney(0) }, { "CostCarried", budgetMoney(carried) },
                { "IDCat", category } } } };
}

// Card of a yearly item. Its IDSrc takes the id of a source line returned by save(), not the
// FS_SRC id that goes under the same name in sourceLine(). The amounts are sent as zeros because
// the server derives them from the coverage lines.
Json item(qint64 id, qint64 line, int year)
{
    return { { "type", "u_recProjectBill.TProjectBillPolRecord" }, { "id", 1 },
        { "fields",
            { { "Id", id }, { "IDSrc", line }, { "CostRequired", budgetMoney(0) },
                { "CostAccepted", budgetMoney(0) }, { "CostPumped", budgetMoney(0) },
                { "CostCarried", budgetMoney(0) }, { "PolYear", year } } } };
}

// Values of a coverage line, filled by position in the tests, so the field order is part of the
// contract. { "2212", "6121", "0400", 1000, 0, 0, 100, "A" } means 1000 required, nothing accepted
// or pumped, 100 carried, flag A and action 0. A field put in the middle would shift the amounts
// of the existing lists.
struct Cover {
    std::string paragraph, pol, orj;
    double required = 0, accepted = 0, pumped = 0, carried = 0;
    std::string calcYes = "N";
    qint64 action = 0;
};

// Card of a coverage line under the item itemId. The flag travels as CapitalYes and is read back
// as the column CALC_YES, and CostCarried comes back as COST_CARE, so the names here do not match
// those in the expectations.
Json coverage(qint64 id, qint64 itemId, const Cover& c)
{
    return { { "type", "u_recProjectBill.TProjectBillCovRecord" }, { "id", 1 },
        { "fields",
            { { "Id", id }, { "IDPol", itemId }, { "CoverParagraph", c.paragraph }, { "CoverPol", c.pol },
                { "CoverOrj", c.orj }, { "CostRequired", budgetMoney(c.required) },
                { "CostAccepted", budgetMoney(c.accepted) }, { "CostPumped", budgetMoney(c.pumped) },
                { "CostCarried", budgetMoney(c.carried) }, { "CapitalYes", c.calcYes },
                { "IdAction", c.action } } } };
}

// Also filled by position: { m_open, "A", 2028, "N", "A" } is proposal, flag, year, lock, final
// report. An empty list gives a card that names no proposal, is not ticked, and is for 2028.
struct Card {
    qint64 proposal = 0;
    std::string calcYes = "N";
    int year = 2028;
    std::string lock = "N";
    std::string finalReport = "N";
};

// Card of a budget version. It deliberately differs from the stored row in what the server owns:
// Version goes out as 0 and the department's fields as 0 or blank. Tests then read the row back to
// see that the stored version number and the department's values survived the save.
Json versionCard(qint64 id, qint64 versionId, const Card& c)
{
    return { { "type", "u_recProjectBill.TProjectBillRecord" }, { "id", 1 },
        { "fields",
            { { "Id", id }, { "IdVer", versionId }, { "Version", 0 }, { "IDCapital", c.proposal },
                { "CapitalYes", c.calcYes }, { "BudgetYear", c.year }, { "Lock", c.lock },
                { "FinalReport", c.finalReport }, { "IDCapitalOO", 0 }, { "CapitalOOYes", "" },
                { "IDSubjOO", 0 }, { "OODisable", "" } } } };
}

// Card of an opinion. The budget, opinion kind, author and name are sent empty; the round-trip
// test expects the stored budget and the session's user in their place, so only the text and the
// verdict count as input.
Json opinion(qint64 id, const std::string& approach, qint64 verdict)
{
    return { { "type", "u_RecProjectBillApprOO.TProjectBillApprOORecord" }, { "id", 1 },
        { "fields",
            { { "Id", id }, { "IdBudg", 0 }, { "IdAppr", 0 }, { "IdAuth", 0 }, { "PersonName", "" },
                { "Approach", approach }, { "IdVerdict", verdict } } } };
}

// A budget of one project version that novak created, with the server's clock on 1 March 2027;
// proposals for 2028 open till 30 June 2027 and one closed on 1 February 2027.
class BudgetTest : public ServerFixture {
public:
    void SetUp() override
    {
        // The base fixture goes first, because the helpers used below work on m_storage, which
        // this class inherits and does not create.
        ServerFixture::SetUp();
        // The pinned day lies between the two deadlines created below, 1 February and 30 June
        // 2027. With the real date, which proposals count as open would change with the day the
        // tests run.
        appserver::setServerClock(appserver::parseClock(u"2027-03-01"_s));
        m_novak = value(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak'"_s).toLongLong();
        // Takes the active project of category 1 with the lowest id together with its active
        // version, so the choice is the same on each run over the same data. If none matches, the
        // assertion below ends the setup and the test body is not run.
        QSqlQuery q = query(
            u"SELECT p.ID, v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
            "p.ACTIVE_VERSION WHERE p.ID_CAT = 1 AND p.STATE = 'A' AND v.STATE = 'A' ORDER BY p.ID "
            "LIMIT 1"_s);
        ASSERT_TRUE(q.next());
        m_project = q.value(0).toLongLong();
        m_version = q.value(1).toLongLong();
        // Novak's edit right must hang on being the creator alone. Both the project and its
        // version name him, and the editor rows are removed, so tests take the right away by
        // writing another creator into these two columns.
        exec(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { m_novak, m_project });
        exec(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { m_novak, m_version });
        exec(u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER = ?"_s, { m_version });
        // Budgets and actions the version already had would disturb the expected counts and
        // version numbers, so it starts with none; the one budget inserted below is version 1.
        exec(u"DELETE FROM PP_BILL WHERE ID_VER = ?"_s, { m_version });
        exec(u"DELETE FROM PP_PROJ_ACTION WHERE ID_VER = ?"_s, { m_version });
        // The budget starts unlocked on both sides, in no proposal and for 2028, the same year
        // proposal() gives its rows. exec() returns the new row's id.
        m_budget = exec(
            u"INSERT INTO PP_BILL (ID_VER, ID_PROJ, VERSION, BUDG_YEAR, BUDG_LOCK, CALC_YES, FIN_REPORT, "
            "BUDG_OO_LOCK, CALC_OO_YES, OO_DISABLE, STATE) VALUES (?, ?, 1, 2028, 'N', 'N', 'N', 'N', "
            "'N', 'N', 'A')"_s,
            { m_version, m_project });
        m_open = proposal("PP_CALC", 0, "2027-06-30");
        m_closed = proposal("PP_CALC", 0, "2027-02-01");
        // Needs a row in RO_SUBJ_OO. MIN over an empty table gives null, which converts to 0, and
        // proposal() would then leave the department column out.
        m_department = value(u"SELECT MIN(ID) FROM RO_SUBJ_OO"_s).toLongLong();
        m_departmentOpen = proposal("PP_OO_CALC", m_department, "2027-06-30");
        m_departmentClosed = proposal("PP_OO_CALC", m_department, "2027-02-01");
        // Internal and external sources with a phase of each type.
        m_internal
            = value(u"SELECT MIN(ID) FROM FS_SRC WHERE EXTERNAL_SRC = 'N' AND STATE = 'A'"_s).toLongLong();
        // The donor belongs to the financial source. It is kept so that tests can compare the
        // ID_DON the server adds to lines and items, and send a matching pair in the table form.
        m_internalDonor = value(u"SELECT ID_DON FROM FS_SRC WHERE ID = ?"_s, { m_internal }).toLongLong();
        m_external
            = value(u"SELECT MIN(ID) FROM FS_SRC WHERE EXTERNAL_SRC = 'A' AND STATE = 'A'"_s).toLongLong();
        m_externalDonor = value(u"SELECT ID_DON FROM FS_SRC WHERE ID = ?"_s, { m_external }).toLongLong();
        // Phases carry the same internal or external mark as sources, and a source line must pair
        // two of the same kind. Swapping these two ids is how a test provokes the refusal of a
        // mismatched phase.
        m_internalPhase = value(u"SELECT MIN(ID) FROM PP_BILL_PHA WHERE EXTERNAL_SRC = 'N'"_s).toLongLong();
        m_externalPhase = value(u"SELECT MIN(ID) FROM PP_BILL_PHA WHERE EXTERNAL_SRC = 'A'"_s).toLongLong();
        m_sid = session("novak");
    }
    void TearDown() override
    {
        // The clock is set through a free function, so the pinned day would outlive this fixture
        // and reach later tests in the same process if it were not cleared.
        appserver::setServerClock(std::nullopt);
        ServerFixture::TearDown();
    }

    QSqlQuery query(const QString& sql, const QVariantList& binds = {})
    {
        return m_storage->read([&](QSqlDatabase& db) { return appserver::run(db, sql, binds); });
    }
    QVariant value(const QString& sql, const QVariantList& binds = {})
    {
        return m_storage->read([&](QSqlDatabase& db) { return appserver::scalar(db, sql, binds); });
    }
    // Writes straight to the storage, past the checks of the remote methods. The returned last
    // insert id means something after an INSERT only; callers ignore it after UPDATE and DELETE.
    qint64 exec(const QString& sql, const QVariantList& binds = {})
    {
        return m_storage->write(
            [&](QSqlDatabase& db) { return appserver::run(db, sql, binds).lastInsertId().toLongLong(); });
    }
    // Creates a proposal for 2028 closing at midnight on the given day. A department of 0 writes a
    // row without the department column, as for PP_CALC; a positive one adds the column, as for
    // PP_OO_CALC.
    qint64 proposal(const char* table, qint64 department, const char* deadline)
    {
        const QString columns = department > 0 ? u"ID_SUBJ_OO, "_s : QString();
        QVariantList binds;
        // The department must be bound before the deadline, because its placeholder stands first
        // in the VALUES list.
        if (department > 0)
            binds << department;
        binds << QString::fromLatin1(deadline) + u" 00:00:00.000"_s;
        // For a department this becomes INSERT INTO PP_OO_CALC (ID_SUBJ_OO, CALC_YEAR, ...) VALUES
        // (?, 2028, 'Návrh', ?, 'A'), otherwise both optional parts vanish. The space after %3
        // matters: written together with 2028, arg() would read the marker as %32.
        return exec(
            u"INSERT INTO %1 (%2CALC_YEAR, NAME, CALC_DEADLINE, STATE) VALUES (%3 2028, 'Návrh', ?, 'A')"_s
                .arg(QLatin1String(table), columns, department > 0 ? u"?,"_s : QString()),
            binds);
    }

    // A write through the uniform method; the written id, or -1 when refused.
    qint64 save(
        const std::string& method, const std::string& module, const Json& rec, const std::string& sid = {})
    {
        // An empty sid stands for novak's session, which is what the tests here use.
        const Reply r = call(sid.empty() ? m_sid : sid, module, method, { rec, "DEFAULT", false });
        if (r.status != 200) {
            // Kept so that an assertion can print the server's reason. A later success does not
            // clear it, so it is meaningful only right after a -1.
            m_lastError = r.error();
            return -1;
        }
        // A write answers with a list of one record, and the id is taken from its fields; for an
        // added record this is the id the server gave it, not the 0 on the card.
        return r.body["result"][0]["fields"]["ID"].get<qint64>();
    }
    // The result is a table stored by columns, so a value of the single record is read as
    // row(...)[column][0].
    Json row(const std::string& module, qint64 id) { return result(m_sid, module, "getRecord", { id }); }
    double amount(const std::string& module, qint64 id, const std::string& column)
    {
        return row(module, id)[column][0].get<double>();
    }

    // Two source lines; the internal one with items in 2027 and 2028, the external one in 2028;
    // four coverage lines.
    struct Built {
        // Ids of the two source lines and the three items. For a refused write save() leaves -1
        // here, since build() itself asserts nothing.
        qint64 internal = 0, external = 0, item27 = 0, item28 = 0, itemExt = 0;
        // Coverage lines in the order they were added: 0 and 1 belong to item27, 2 to item28 and 3
        // to itemExt. Tests address them by these indexes.
        std::vector<qint64> lines;
    };
    // Parents are saved before children because each card needs the id its parent got. The
    // required amounts are 1000 and 500.5 for item27, 2000 for item28 and 3000 for itemExt, 6500.5
    // together; 100 is carried on the first line and 250 on the last. Many expected numbers in the
    // tests below come from these, so a change here moves them.
    Built build()
    {
        Built b;
        b.internal = save(
            "addRecord", "TdsnProjectBillSrc", sourceLine(0, m_budget, m_internal, m_internalPhase, 1));
        b.external = save(
            "addRecord", "TdsnProjectBillSrc", sourceLine(0, m_budget, m_external, m_externalPhase, 1));
        b.item27 = save("addRecord", "TdsnProjectBillPol", item(0, b.internal, 2027));
        b.item28 = save("addRecord", "TdsnProjectBillPol", item(0, b.internal, 2028));
        b.itemExt = save("addRecord", "TdsnProjectBillPol", item(0, b.external, 2028));
        b.lines.push_back(save("addRecord", "TdsnProjectBillCov",
            coverage(0, b.item27, { "2212", "6121", "0400", 1000, 0, 0, 100, "A" })));
        b.lines.push_back(save("addRecord", "TdsnProjectBillCov",
            coverage(0, b.item27, { "3113", "6121", "0300", 500.5, 0, 0, 0, "N" })));
        b.lines.push_back(save("addRecord", "TdsnProjectBillCov",
            coverage(0, b.item28, { "2212", "6122", "0400", 2000, 0, 0, 0, "A" })));
        b.lines.push_back(save("addRecord", "TdsnProjectBillCov",
            coverage(0, b.itemExt, { "2219", "5169", "0600", 3000, 0, 0, 250, "N" })));
        return b;
    }
    qint64 count(const QString& sql, qint64 id) { return value(sql, { id }).toLongLong(); }
    // Reads one flag of the budget directly from the table, so the check does not depend on the
    // module being tested. The column name is put into the SQL text since an identifier cannot be
    // bound; only literals from the tests go there. It serves OO_DISABLE as well as the two locks.
    std::string lockOf(qint64 budget, const char* column = "BUDG_LOCK")
    {
        return value(u"SELECT %1 FROM PP_BILL WHERE ID = ?"_s.arg(QLatin1String(column)), { budget })
            .toString()
            .toStdString();
    }
    // Novak in the group of one opinion kind of the department, with an opinion on the budget.
    qint64 departmentOpinion(bool member)
    {
        // Each call makes a new opinion kind, so two calls give two separate groups and novak can
        // be a member of one and not of the other. The returned id is that of the opinion, not of
        // the kind.
        const qint64 kind = exec(
            u"INSERT INTO PP_APPROACH_OO (NAME, ID_SUBJ_OO, STATE) VALUES ('Ekonomické oddělení', ?, 'A')"_s,
            { m_department });
        if (member)
            exec(u"INSERT INTO PP_APPROACH_OO_PERSON (ID_OO_APPR, ID_AUTH) VALUES (?, ?)"_s,
                { kind, m_novak });
        // The opinion starts without an author and a verdict, which is the state before the
        // department has spoken.
        return exec(u"INSERT INTO PP_BILL_APPR_OO (ID_BUDG, ID_APPR, STATE) VALUES (?, ?, 'A')"_s,
            { m_budget, kind });
    }
    // Puts the budget into the department's open proposal. With "A" the department already holds
    // it; with "N" it is offered but still on the project's side, and lockBill is what hands it
    // over.
    void offerToDepartment(const char* departmentLock)
    {
        exec(
            u"UPDATE PP_BILL SET ID_OO_CALC = ?, CALC_OO_YES = 'A', ID_SUBJ_OO = ?, BUDG_OO_LOCK = ? WHERE ID = ?"_s,
            { m_departmentOpen, m_department, QString::fromLatin1(departmentLock), m_budget });
    }

    std::string m_sid;
    // Error text of the last write save() saw refused; see there for how long it is valid.
    std::string m_lastError;
    qint64 m_novak = 0, m_project = 0, m_version = 0, m_budget = 0;
    qint64 m_open = 0, m_closed = 0, m_department = 0, m_departmentOpen = 0, m_departmentClosed = 0;
    qint64 m_internal = 0, m_internalDonor = 0, m_external = 0, m_externalDonor = 0;
    qint64 m_internalPhase = 0, m_externalPhase = 0;
};

} // namespace

TEST_F(BudgetTest, EachLineRoundTripsItsFields)
{
    const Built b = build();
    // Written straight to the table. The setup emptied the version's actions, so this is the one
    // row the list below may hold.
    const qint64 action = exec(
        u"INSERT INTO PP_PROJ_ACTION (ID_VER, NAME, STATE) VALUES (?, 'Etapa 1', 'A')"_s, { m_version });
    // The actions a line may name, as the whole-version table lists them.
    const Json actions = result(m_sid, "TdsnProjectAction", "getFullAction", { m_version });
    ASSERT_EQ(actions["ID"].size(), 1u);
    EXPECT_EQ(actions["ID"][0], action);
    EXPECT_EQ(actions["NAME"][0], "Etapa 1");
    struct Case {
        const char* module;
        Json record;
        // Only the columns named here are compared; the row may have others.
        std::map<std::string, Json> expected;
    };
    // ID_SRC changes meaning with the level: in a source line it is the financial source, in items
    // and coverage lines the id of the source line, and an item shows the financial source as
    // SRC_ID_SRC. Columns the cards do not send, such as ID_DON, BUDG_YEAR or ACTION_NAME, must
    // come from the related rows. The new item is for 2030 because 2028 is already taken on the
    // external line.
    const std::vector<Case> cases = {
        { "TdsnProjectBillSrc", sourceLine(0, m_budget, m_external, m_externalPhase, 2),
            { { "ID_BUDG", m_budget }, { "ID_SRC", m_external }, { "ID_PHASE", m_externalPhase },
                { "ID_CAT", 2 }, { "ID_DON", m_externalDonor }, { "EXTERNAL_SRC", "A" },
                { "BUDG_YEAR", 2028 }, { "BUDG_VERSION", 1 }, { "COST_REQ", 0.0 }, { "STATE", "A" } } },
        { "TdsnProjectBillPol", item(0, b.external, 2030),
            { { "ID_SRC", b.external }, { "POL_YEAR", 2030 }, { "ID_BUDG", m_budget },
                { "SRC_ID_SRC", m_external }, { "ID_PHASE", m_externalPhase }, { "ID_CAT", 1 },
                { "EXTERNAL_SRC", "A" }, { "ID_DON", m_externalDonor }, { "POL_COUNT", 0 },
                { "COST_REQ", 0.0 } } },
        { "TdsnProjectBillCov",
            coverage(0, b.item28, { "3412", "6130", "0700", 1234.56, 0, 0, 78.9, "A", action }),
            { { "ID_POL", b.item28 }, { "COVER_PAR", "3412" }, { "COVER_POL", "6130" },
                { "COVER_ORJ", "0700" }, { "COST_REQ", 1234.56 }, { "COST_CARE", 78.9 }, { "CALC_YES", "A" },
                { "ID_ACTION", action }, { "ACTION_NAME", "Etapa 1" }, { "ID_SRC", b.internal },
                { "ID_BUDG", m_budget }, { "BUDG_CALC_YES", "N" } } },
    };
    for (const Case& c : cases) {
        const qint64 id = save("addRecord", c.module, c.record);
        ASSERT_GT(id, 0) << c.module << ": " << m_lastError;
        const Json stored = row(c.module, id);
        for (const auto& [column, expected] : c.expected)
            EXPECT_EQ(stored[column][0], expected) << c.module << " " << column;
        // No card names a creator, so this value can only come from the session.
        EXPECT_EQ(stored["CREATE_ID_AUTH"][0], m_novak) << c.module;
    }
    // The version card: year, proposal and final report; the version number stays the server's.
    ASSERT_GT(save("updRecord", "TdsnProjectBill",
                  versionCard(m_budget, m_version, { m_open, "A", 2028, "N", "A" })),
        0)
        << m_lastError;
    const Json version = row("TdsnProjectBill", m_budget);
    EXPECT_EQ(version["ID_CALC"][0], m_open);
    EXPECT_EQ(version["CALC_YES"][0], "A");
    EXPECT_EQ(version["FIN_REPORT"][0], "A");
    EXPECT_EQ(version["BUDG_YEAR"][0], 2028);
    // The card sent Version 0, and the stored 1 has to stay.
    EXPECT_EQ(version["VERSION"][0], 1);
    EXPECT_EQ(version["BUDGET_VERSION"][0], 1);
    EXPECT_EQ(version["CALC_YEAR"][0], 2028);
    EXPECT_EQ(version["ID_VER"][0], m_version);
    // The opinion: text and verdict from the card, the giver from the session.
    offerToDepartment("A");
    // Membership and the department's hold are both set up before the save, since an opinion is
    // accepted only from a member of the group while the department holds the budget.
    const qint64 given = departmentOpinion(true);
    ASSERT_GT(save("updRecord", "TdsnProjectBillApprOO", opinion(given, "Souhlasíme s financováním.", 2)), 0)
        << m_lastError;
    const Json o = row("TdsnProjectBillApprOO", given);
    EXPECT_EQ(o["APPROACH"][0], "Souhlasíme s financováním.");
    EXPECT_EQ(o["ID_VERDICT"][0], 2);
    EXPECT_EQ(o["ID_AUTH"][0], m_novak);
    EXPECT_EQ(o["ID_BUDG"][0], m_budget);
    EXPECT_EQ(o["CON_IN_GROUP"][0], 1);
    EXPECT_EQ(o["APPR_NAME"][0], "Ekonomické oddělení");
}

TEST_F(BudgetTest, ItemsAndSourceLinesSumTheirCoverageLines)
{
    // The sums go up level by level: item27 is 1000 + 500.5 = 1500.5, the internal line adds
    // item28 for 3500.5, and the budget adds the external 3000 for 6500.5.
    const Built b = build();
    // Sums computed from the amounts build() sends.
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.item27, "COST_REQ"), 1500.5);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.item27, "COST_CARE"), 100);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.item28, "COST_REQ"), 2000);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillSrc", b.internal, "COST_REQ"), 3500.5);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillSrc", b.external, "COST_CARE"), 250);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBill", m_budget, "COST_REQ"), 6500.5);
    EXPECT_EQ(row("TdsnProjectBillPol", b.item27)["POL_COUNT"][0], 2);

    // Changing a line moves the sums above it.
    ASSERT_GT(save("updRecord", "TdsnProjectBillCov",
                  coverage(b.lines[1], b.item27, { "3113", "6121", "0300", 700, 0, 0, 0, "N" })),
        0);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.item27, "COST_REQ"), 1700);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillSrc", b.internal, "COST_REQ"), 3700);
    // An item card's amounts are not the item's: they follow the lines.
    Json card = item(b.item28, b.internal, 2028);
    // An amount that differs from the true sum of 2000, so a server that stored the card's value
    // would be noticed.
    card["fields"]["CostRequired"] = budgetMoney(99);
    ASSERT_GT(save("updRecord", "TdsnProjectBillPol", card), 0) << m_lastError;
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.item28, "COST_REQ"), 2000);
}

// Accepted and drawn amounts of a line and a source line's carried-over amount are edited by no
// card: a card sending its defaults leaves what the server holds.
TEST_F(BudgetTest, CardsDoNotOverwriteAmountsTheyDoNotEdit)
{
    const Built b = build();
    // These amounts have to be set in the table, because a coverage card that sends them is
    // expected to leave them unchanged.
    exec(u"UPDATE PP_BILL_COV SET COST_ACC = 900, COST_PUMP = 400 WHERE ID = ?"_s, { b.lines[0] });
    ASSERT_GT(save("updRecord", "TdsnProjectBillCov",
                  coverage(b.lines[0], b.item27, { "2212", "6121", "0400", 1000, 0, 0, 100, "A" })),
        0);
    const Json line = row("TdsnProjectBillCov", b.lines[0]);
    EXPECT_DOUBLE_EQ(line["COST_ACC"][0].get<double>(), 900);
    EXPECT_DOUBLE_EQ(line["COST_PUMP"][0].get<double>(), 400);
    // The other line of this item has nothing accepted, so the item shows the 900 of this line
    // alone. The same holds for the source line further down.
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.item27, "COST_ACC"), 900);
    // The source card always sends a carried-over amount of 0.
    ASSERT_GT(save("updRecord", "TdsnProjectBillSrc",
                  sourceLine(b.internal, m_budget, m_internal, m_internalPhase, 1, 0)),
        0)
        << m_lastError;
    // The 100 comes from the first coverage line through item27, so the 0 on the source card must
    // not replace it.
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillSrc", b.internal, "COST_CARE"), 100);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillSrc", b.internal, "COST_ACC"), 900);
}

TEST_F(BudgetTest, DeletesTakeEverythingBelowAndResum)
{
    struct Case {
        const char* what;
        const char* module;
        // A pointer to a member of Built, because the ids do not exist until build() runs for the
        // case. Null means the target is a coverage line chosen by lineIndex, and -1 there marks
        // an index that is not used.
        qint64 Built::*target;
        int lineIndex; // for a coverage line
        // How many rows of each level remain. Removing the internal line also takes its two items
        // and three coverage lines, leaving 1, 1 and 1.
        int sources, items, lines;
        // What remains of 6500.5: 3000 without the internal source line, 2000 + 3000 = 5000
        // without item27, and 1000 + 500.5 + 3000 = 4500.5 without the coverage line at index 2.
        double budgetTotal;
    };
    // build(): 2 source lines, 3 items, 4 lines; requested 1000 + 500.5 + 2000 + 3000.
    const std::vector<Case> cases = {
        { "source line", "TdsnProjectBillSrc", &Built::internal, -1, 1, 1, 1, 3000 },
        { "item", "TdsnProjectBillPol", &Built::item27, -1, 2, 2, 2, 5000 },
        { "coverage line", "TdsnProjectBillCov", nullptr, 2, 2, 3, 3, 4500.5 },
    };
    for (const Case& c : cases) {
        // Empties the three tables for all budgets, children before parents, so that each case
        // starts from the same counts and the orphan checks below see nothing but the rows of this
        // case.
        for (const char* table : { "PP_BILL_COV", "PP_BILL_POL", "PP_BILL_SRC" })
            exec(u"DELETE FROM %1"_s.arg(QLatin1String(table)));
        const Built b = build();
        const qint64 id = c.target ? b.*c.target : b.lines[size_t(c.lineIndex)];
        // A delete needs just the id, so the type name is a filler.
        const Json gone = record("x", { { "Id", id } });
        ASSERT_EQ(call(m_sid, c.module, "delRecord", { gone, "DEFAULT", false }).status, 200) << c.what;
        EXPECT_EQ(
            result(m_sid, "TdsnProjectBillSrc", "getResult", { m_budget })["ID"].size(), size_t(c.sources))
            << c.what;
        EXPECT_EQ(
            result(m_sid, "TdsnProjectBillPol", "getResult", { m_budget })["ID"].size(), size_t(c.items))
            << c.what;
        EXPECT_EQ(
            result(m_sid, "TdsnProjectBillCov", "getResult", { m_budget })["ID"].size(), size_t(c.lines))
            << c.what;
        EXPECT_DOUBLE_EQ(amount("TdsnProjectBill", m_budget, "COST_REQ"), c.budgetTotal) << c.what;
        // Nothing is left orphaned in the tables either.
        EXPECT_EQ(
            value(u"SELECT COUNT(*) FROM PP_BILL_COV c LEFT JOIN PP_BILL_POL i ON i.ID = c.ID_POL WHERE i.ID "
                  "IS NULL"_s)
                .toInt(),
            0)
            << c.what;
        EXPECT_EQ(
            value(u"SELECT COUNT(*) FROM PP_BILL_POL i LEFT JOIN PP_BILL_SRC s ON s.ID = i.ID_SRC WHERE s.ID "
                  "IS NULL"_s)
                .toInt(),
            0)
            << c.what;
    }
}

TEST_F(BudgetTest, NewVersionCopiesWhatTheFlagsSay)
{
    // The original is then locked and put into a proposal, so that the "N" values expected on each
    // copy show these flags are not copied along.
    build();
    exec(u"UPDATE PP_BILL SET BUDG_LOCK = 'A', CALC_YES = 'A', ID_CALC = ? WHERE ID = ?"_s,
        { m_open, m_budget });
    struct Case {
        // The flags are handed to newBill in this order. Coverage lines hang on items, so copyCov
        // without copyPol copies neither.
        bool copyPol, copyCov;
        size_t items, lines;
        double total;
    };
    // Items without their coverage lines sum to nothing; lines never come without their items.
    const std::vector<Case> cases = {
        { false, false, 0, 0, 0 },
        { false, true, 0, 0, 0 },
        { true, false, 3, 0, 0 },
        { true, true, 3, 4, 6500.5 },
    };
    // The filter and order are kept by the server for the list "DEFAULT", and newBill names the
    // same list. That is what lets it report the new record's Position, which is 1 in a list with
    // the highest version first.
    result(m_sid, "TdsnProjectBill", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(m_version) } }), "DEFAULT" });
    result(m_sid, "TdsnProjectBill", "setOrder", { order({ { "VERSION", true } }), "DEFAULT" });
    // Stays the first budget for all four cases, so each copy is made from the full original and
    // not from the copy made before it.
    qint64 from = m_budget;
    // Counts along with the server: the original is 1, and the four cases create versions 2 to 5.
    int version = 1;
    for (const Case& c : cases) {
        const Json answer = result(m_sid, "TdsnProjectBill", "newBill",
            { m_version, from, c.copyPol, c.copyCov, false, "DEFAULT", true });
        const qint64 created = answer["fields"]["ID"].get<qint64>();
        ++version;
        const Json v = row("TdsnProjectBill", created);
        EXPECT_EQ(v["VERSION"][0], version);
        EXPECT_EQ(v["BUDGET_VERSION"][0], version);
        EXPECT_EQ(v["BUDG_LOCK"][0], "N");
        EXPECT_EQ(v["CALC_YES"][0], "N");
        EXPECT_EQ(v["BUDG_YEAR"][0], 2028);
        // Source lines are copied whatever the flags say, so there are two in each case.
        EXPECT_EQ(result(m_sid, "TdsnProjectBillSrc", "getResult", { created })["ID"].size(), 2u);
        EXPECT_EQ(result(m_sid, "TdsnProjectBillPol", "getResult", { created })["ID"].size(), c.items);
        EXPECT_EQ(result(m_sid, "TdsnProjectBillCov", "getResult", { created })["ID"].size(), c.lines);
        EXPECT_DOUBLE_EQ(v["COST_REQ"][0].get<double>(), c.total);
        // The versions list is sorted newest first: the new version is the first row.
        EXPECT_EQ(answer["fields"]["Position"], 1);
        // The version it was copied from keeps its lines.
        EXPECT_EQ(result(m_sid, "TdsnProjectBillCov", "getResult", { m_budget })["ID"].size(), 4u);
    }
    // An older version is history: its lines take no changes.
    const qint64 oldLine = result(m_sid, "TdsnProjectBillSrc", "getResult", { m_budget })["ID"][0];
    // The lock is lifted first, otherwise the refusal could come from it; now the only thing
    // against the write is that a newer version exists. The year 2031 is free on that source line,
    // so it is no reason either.
    exec(u"UPDATE PP_BILL SET BUDG_LOCK = 'N' WHERE ID = ?"_s, { m_budget });
    EXPECT_EQ(save("addRecord", "TdsnProjectBillPol", item(0, oldLine, 2031)), -1);
    EXPECT_NE(m_lastError.find("aktuální verzí"), std::string::npos) << m_lastError;
}

TEST_F(BudgetTest, LockingByWhoHoldsTheBudget)
{
    struct Case {
        const char* what;
        // Brings the budget from the neutral state set in the loop into the case's state. It gets
        // the fixture as a parameter since the table is built without capturing it.
        std::function<void(BudgetTest&)> prepare;
        // Sets the creator in both the project and the version, which gives or withholds the
        // project's edit right independently of the department's group.
        bool novakIsCreator;
        bool accepted;
        // Used for accepted cases. A refused one compares both locks with their earlier values
        // instead, so there the entry has no effect.
        const char* column; // the lock that turns "A"
    };
    // Who may lock depends on who holds the budget. On the project's side the edit right is
    // needed, and the lock is BUDG_LOCK for the city's open proposal or BUDG_OO_LOCK for the
    // department's. Once BUDG_OO_LOCK is "A", the project's right no longer counts: a group member
    // with a given opinion sets BUDG_LOCK.
    const std::vector<Case> cases = {
        { "project side into the city's proposal",
            [](BudgetTest& t) {
                t.exec(u"UPDATE PP_BILL SET ID_CALC = ?, CALC_YES = 'A' WHERE ID = ?"_s,
                    { t.m_open, t.m_budget });
            },
            true, true, "BUDG_LOCK" },
        { "project side hands it to the department", [](BudgetTest& t) { t.offerToDepartment("N"); }, true,
            true, "BUDG_OO_LOCK" },
        { "without the project's edit right",
            [](BudgetTest& t) {
                t.exec(u"UPDATE PP_BILL SET ID_CALC = ?, CALC_YES = 'A' WHERE ID = ?"_s,
                    { t.m_open, t.m_budget });
            },
            false, false, "BUDG_LOCK" },
        { "offered to no proposal", [](BudgetTest&) {}, true, false, "BUDG_LOCK" },
        { "the city's proposal closed",
            [](BudgetTest& t) {
                t.exec(u"UPDATE PP_BILL SET ID_CALC = ?, CALC_YES = 'A' WHERE ID = ?"_s,
                    { t.m_closed, t.m_budget });
            },
            true, false, "BUDG_LOCK" },
        { "department member after the opinion, without the project's right",
            [](BudgetTest& t) {
                // The opinion is completed directly in the table, with author and verdict, so this
                // case tests locking without depending on the method that saves opinions.
                t.offerToDepartment("A");
                t.exec(u"UPDATE PP_BILL_APPR_OO SET ID_AUTH = ?, ID_VERDICT = 1 WHERE ID = ?"_s,
                    { t.m_novak, t.departmentOpinion(true) });
            },
            false, true, "BUDG_LOCK" },
        { "department member before the opinion",
            [](BudgetTest& t) {
                // Novak has the project's edit right here and is in the group, yet the verdict is
                // still open, which is enough for a refusal.
                t.offerToDepartment("A");
                t.departmentOpinion(true);
            },
            true, false, "BUDG_LOCK" },
        { "not a member of the department's group",
            [](BudgetTest& t) {
                // An opinion exists, given by another user, so what is lacking is novak's
                // membership and not the verdict.
                t.offerToDepartment("A");
                t.exec(u"UPDATE PP_BILL_APPR_OO SET ID_AUTH = 1, ID_VERDICT = 1 WHERE ID = ?"_s,
                    { t.departmentOpinion(false) });
            },
            true, false, "BUDG_LOCK" },
        { "disallowed by the department",
            [](BudgetTest& t) {
                // Same state as the accepted department case apart from OO_DISABLE, so that flag
                // alone decides.
                t.offerToDepartment("A");
                t.exec(u"UPDATE PP_BILL SET OO_DISABLE = 'A' WHERE ID = ?"_s, { t.m_budget });
                t.exec(u"UPDATE PP_BILL_APPR_OO SET ID_AUTH = ?, ID_VERDICT = 1 WHERE ID = ?"_s,
                    { t.m_novak, t.departmentOpinion(true) });
            },
            false, false, "BUDG_LOCK" },
    };
    for (const Case& c : cases) {
        // Cases share one budget, so what an earlier one set in any of these columns is cleared
        // before the next prepare. The opinions go too, because each departmentOpinion() call
        // would add another one to the budget.
        exec(u"UPDATE PP_BILL SET ID_CALC = NULL, CALC_YES = 'N', ID_OO_CALC = NULL, CALC_OO_YES = 'N', "
             u"BUDG_LOCK = "
             "'N', BUDG_OO_LOCK = 'N', OO_DISABLE = 'N' WHERE ID = ?"_s,
            { m_budget });
        exec(u"DELETE FROM PP_BILL_APPR_OO"_s);
        exec(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = ? WHERE ID = ?"_s,
            { c.novakIsCreator ? m_novak : 1, m_project });
        exec(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = ? WHERE ID = ?"_s,
            { c.novakIsCreator ? m_novak : 1, m_version });
        c.prepare(*this);
        // Taken after prepare, since prepare may set a lock itself: for a budget held by the
        // department this is { "N", "A" }, and a refused call must leave exactly that.
        const std::pair before { lockOf(m_budget), lockOf(m_budget, "BUDG_OO_LOCK") };
        const Reply r = call(m_sid, "TdsnProjectBill", "lockBill", { m_budget, "DEFAULT", true });
        EXPECT_EQ(r.status == 200, c.accepted) << c.what << ": " << r.error();
        if (c.accepted)
            EXPECT_EQ(lockOf(m_budget, c.column), "A") << c.what;
        else
            EXPECT_EQ(std::pair(lockOf(m_budget), lockOf(m_budget, "BUDG_OO_LOCK")), before) << c.what;
    }
}

// The card sends the lock flag it loaded; a card loaded before the lock cannot unlock the budget.
TEST_F(BudgetTest, AStaleCardDoesNotUnlock)
{
    // lockBill accepts only a budget that is in an open proposal, so it is put into one first.
    exec(u"UPDATE PP_BILL SET ID_CALC = ?, CALC_YES = 'A' WHERE ID = ?"_s, { m_open, m_budget });
    const Card loaded { m_open, "A", 2028, "N", "N" };
    ASSERT_EQ(call(m_sid, "TdsnProjectBill", "lockBill", { m_budget, "DEFAULT", true }).status, 200);
    // Keeps the proposal and tick of the stored budget, because a card that takes it out of its
    // proposal would be refused for that reason. Only the final report differs, and it shows that
    // the save did take effect.
    Card stale = loaded;
    stale.finalReport = "A";
    ASSERT_GT(save("updRecord", "TdsnProjectBill", versionCard(m_budget, m_version, stale)), 0)
        << m_lastError;
    EXPECT_EQ(lockOf(m_budget), "A");
    EXPECT_EQ(row("TdsnProjectBill", m_budget)["FIN_REPORT"][0], "A");
    // Nor do the department's fields come from the card.
    offerToDepartment("A");
    ASSERT_GT(save("updRecord", "TdsnProjectBill", versionCard(m_budget, m_version, stale)), 0)
        << m_lastError;
    // The card sent 0 for the department's proposal and a blank tick, so these values can only be
    // the ones already stored.
    const Json v = row("TdsnProjectBill", m_budget);
    EXPECT_EQ(v["BUDG_OO_LOCK"][0], "A");
    EXPECT_EQ(v["ID_OO_CALC"][0], m_departmentOpen);
    EXPECT_EQ(v["CALC_OO_YES"][0], "A");
}

TEST_F(BudgetTest, YearShiftsMoveEveryItemOfTheVersion)
{
    const Built b = build();
    // Reads the years anew on each call, in the fixed order item27, item28, itemExt, from 2027,
    // 2028, 2028 at the start.
    auto years = [&] {
        std::vector<qint64> out;
        for (const qint64 id : { b.item27, b.item28, b.itemExt })
            out.push_back(row("TdsnProjectBillPol", id)["POL_YEAR"][0].get<qint64>());
        return out;
    };
    // One item's id is enough to name the version; items of the other source line move as well.
    // Moving them together keeps one item per year on a source line, as 2027 and 2028 become 2028
    // and 2029.
    ASSERT_EQ(call(m_sid, "TdsnProjectBillPol", "pushYear", { b.item27 }).status, 200);
    EXPECT_EQ(years(), (std::vector<qint64> { 2028, 2029, 2029 }));
    // Two steps back from 2028, 2029, 2029 end one year before the start, so a shift below the
    // original years is covered too.
    ASSERT_EQ(call(m_sid, "TdsnProjectBillPol", "popYear", { b.itemExt }).status, 200);
    ASSERT_EQ(call(m_sid, "TdsnProjectBillPol", "popYear", { b.itemExt }).status, 200);
    EXPECT_EQ(years(), (std::vector<qint64> { 2026, 2027, 2027 }));
    // The amounts travel with their items.
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.item27, "COST_REQ"), 1500.5);
    exec(u"UPDATE PP_BILL SET BUDG_LOCK = 'A' WHERE ID = ?"_s, { m_budget });
    EXPECT_TRUE(refused(call(m_sid, "TdsnProjectBillPol", "pushYear", { b.item27 }),
        appserver::CodeBadRequest, "Rozpočet je uzamčen, nelze jej měnit."));
    EXPECT_EQ(years(), (std::vector<qint64> { 2026, 2027, 2027 }));
}

TEST_F(BudgetTest, WritesAreRefusedWhereTheClientGreysThemOut)
{
    const Built b = build();
    struct Case {
        const char* what;
        std::function<void(BudgetTest&)> prepare;
        std::string module, method;
        Json params;
        int code;
        std::string message;
    };
    // Returns a step that makes the given user the creator. Both rows are written since the edit
    // right depends on the project and its version; 1 serves as a user other than novak.
    const auto creator = [](qint64 auth) {
        return [auth](BudgetTest& t) {
            t.exec(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { auth, t.m_project });
            t.exec(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { auth, t.m_version });
        };
    };
    const auto locked = [](const char* column) {
        return [column](BudgetTest& t) {
            t.exec(u"UPDATE PP_BILL SET %1 = 'A' WHERE ID = ?"_s.arg(QLatin1String(column)), { t.m_budget });
        };
    };
    const auto nothing = [](BudgetTest&) {};
    // An opinion of a group novak is no member of, on a budget the department holds.
    const qint64 notMine = departmentOpinion(false);
    // A line that is valid in itself, so a refusal comes from the state prepared for the case.
    const Json newLine = coverage(0, b.item28, { "1", "2", "3", 10, 0, 0, 0, "N" });
    // Each case breaks one rule and keeps the rest in order, so the message tells which check
    // answered. For the closed proposal, for example, the deadline of 1 February 2027 lies before
    // the pinned 1 March, while the year and the tick fit.
    const std::vector<Case> cases = {
        { "line without the edit right", creator(1), "TdsnProjectBillCov", "addRecord",
            { newLine, "DEFAULT", false }, appserver::CodeRights, "(editace projektu)" },
        { "source line without the edit right", creator(1), "TdsnProjectBillSrc", "updRecord",
            { sourceLine(b.internal, m_budget, m_internal, m_internalPhase, 1), "DEFAULT", false },
            appserver::CodeRights, "(editace projektu)" },
        { "delete without the edit right", creator(1), "TdsnProjectBillSrc", "delRecord",
            { record("x", { { "Id", b.internal } }), "DEFAULT", false }, appserver::CodeRights,
            "(editace projektu)" },
        { "new version without the edit right", creator(1), "TdsnProjectBill", "newBill",
            { m_version, m_budget, true, true, false, "DEFAULT", true }, appserver::CodeRights,
            "(editace projektu)" },
        { "line on a locked budget", locked("BUDG_LOCK"), "TdsnProjectBillCov", "addRecord",
            { newLine, "DEFAULT", false }, appserver::CodeBadRequest,
            "Rozpočet je uzamčen, nelze jej měnit." },
        { "line on a budget the department holds", locked("BUDG_OO_LOCK"), "TdsnProjectBillCov", "updRecord",
            { coverage(b.lines[0], b.item27, { "2212", "6121", "0400", 1, 0, 0, 0, "N" }), "DEFAULT", false },
            appserver::CodeBadRequest, "Rozpočet je uzamčen, nelze jej měnit." },
        { "item delete on a locked budget", locked("BUDG_LOCK"), "TdsnProjectBillPol", "delRecord",
            { record("x", { { "Id", b.item27 } }), "DEFAULT", false }, appserver::CodeBadRequest,
            "Rozpočet je uzamčen, nelze jej měnit." },
        { "proposal past its closing day", nothing, "TdsnProjectBill", "updRecord",
            { versionCard(m_budget, m_version, { m_closed, "A", 2028 }), "DEFAULT", true },
            appserver::CodeBadRequest, "byl uzavřen" },
        { "proposal of another year", nothing, "TdsnProjectBill", "updRecord",
            { versionCard(m_budget, m_version, { m_open, "A", 2029 }), "DEFAULT", true },
            appserver::CodeBadRequest, "Rok rozpočtu nelze změnit." },
        { "ticked without a proposal", nothing, "TdsnProjectBill", "updRecord",
            { versionCard(m_budget, m_version, { 0, "A", 2028 }), "DEFAULT", true },
            appserver::CodeBadRequest, "Zahrnutí do návrhu kapitálového rozpočtu vyžaduje vybraný návrh." },
        { "a budget is not added directly", nothing, "TdsnProjectBill", "addRecord",
            { versionCard(0, m_version, {}), "DEFAULT", true }, appserver::CodeBadRequest,
            "Verze rozpočtu vzniká jen jako nová verze existujícího rozpočtu." },
        { "out of its proposal",
            [](BudgetTest& t) {
                t.exec(u"UPDATE PP_BILL SET ID_CALC = ?, CALC_YES = 'A' WHERE ID = ?"_s,
                    { t.m_open, t.m_budget });
            },
            "TdsnProjectBill", "updRecord",
            { versionCard(m_budget, m_version, { 0, "N", 2028 }), "DEFAULT", true },
            appserver::CodeBadRequest,
            "Rozpočet zařazený do návrhu kapitálového rozpočtu z něj nelze vyjmout ani přesunout." },
        { "a second item of the same year", nothing, "TdsnProjectBillPol", "addRecord",
            { item(0, b.internal, 2028), "DEFAULT", false }, appserver::CodeBadRequest,
            "Zdroj už má položku na rok 2028." },
        { "a phase of the other source type", nothing, "TdsnProjectBillSrc", "addRecord",
            { sourceLine(0, m_budget, m_internal, m_externalPhase, 1), "DEFAULT", false },
            appserver::CodeBadRequest, "Fáze zajištění zdroje musí odpovídat typu finančního zdroje." },
        { "a line moved to another item", nothing, "TdsnProjectBillCov", "updRecord",
            { coverage(b.lines[0], b.itemExt, { "2212", "6121", "0400", 1000, 0, 0, 100, "A" }), "DEFAULT",
                false },
            appserver::CodeBadRequest, "Řádek rozpočtu nelze přesunout pod jiný nadřízený záznam." },
        { "an opinion by whom the department does not hold it",
            [](BudgetTest& t) { t.offerToDepartment("A"); }, "TdsnProjectBillApprOO", "updRecord",
            { opinion(notMine, "x", 1), "DEFAULT", true }, appserver::CodeRights,
            "(stanovisko odvětvového odboru)" },
        { "an opinion added directly", nothing, "TdsnProjectBillApprOO", "addRecord",
            { opinion(0, "x", 1), "DEFAULT", true }, appserver::CodeBadRequest,
            "Stanoviska zakládá server, lze je jen vydat." },
        { "department allows a budget it does not hold", nothing, "TdsnProjectBill", "enableBill",
            { m_budget, "DEFAULT", true }, appserver::CodeBadRequest,
            "Rozpočet nyní není u odvětvového odboru." },
    };
    // All three levels and the budget row, so a refused write that changed something at another
    // level is noticed as well.
    const auto snapshot = [&] {
        return std::tuple { result(m_sid, "TdsnProjectBillCov", "getResult", { m_budget }),
            result(m_sid, "TdsnProjectBillPol", "getResult", { m_budget }),
            result(m_sid, "TdsnProjectBillSrc", "getResult", { m_budget }),
            row("TdsnProjectBill", m_budget) };
    };
    for (const Case& c : cases) {
        // Clears the locks and the city's proposal, not the department's other columns.
        // BUDG_OO_LOCK at "N" is what takes the budget back from the department, and the last case
        // relies on it.
        exec(
            u"UPDATE PP_BILL SET BUDG_LOCK = 'N', BUDG_OO_LOCK = 'N', ID_CALC = NULL, CALC_YES = 'N' WHERE ID = ?"_s,
            { m_budget });
        // Must come before prepare, which may take the right away again for its case.
        creator(m_novak)(*this);
        c.prepare(*this);
        const auto before = snapshot();
        const Reply r = call(m_sid, c.module, c.method, c.params);
        EXPECT_TRUE(refused(r, c.code, c.message)) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

TEST_F(BudgetTest, DepartmentOpinionAllowAndDisallow)
{
    offerToDepartment("A");
    const qint64 mine = departmentOpinion(true);
    const qint64 other = departmentOpinion(false);
    // The filter set by the first call is used by the second, so the page of at most 25 rows holds
    // just this budget's opinions.
    const Json opinions = [&] {
        result(m_sid, "TdsnProjectBillApprOO", "setFiltr",
            { filter({ { "ID_BUDG", "opEqual", std::to_string(m_budget) } }), "DEFAULT" });
        return result(m_sid, "TdsnProjectBillApprOO", "getResultLimit", { 1, 25, "DEFAULT" });
    }();
    // Keyed by id, so the comparison does not depend on the order in which the rows arrive.
    std::map<qint64, qint64> inGroup;
    for (size_t i = 0; i < opinions["ID"].size(); ++i)
        inGroup[opinions["ID"][i].get<qint64>()] = opinions["CON_IN_GROUP"][i].get<qint64>();
    EXPECT_EQ(inGroup, (std::map<qint64, qint64> { { mine, 1 }, { other, 0 } }));
    // Novak created the project, but an opinion needs membership in the group of its own kind.
    EXPECT_EQ(save("updRecord", "TdsnProjectBillApprOO", opinion(other, "x", 1)), -1);

    // A second disallow is refused instead of being taken as done; enabling then brings the flag
    // back to "N", so both directions are covered.
    ASSERT_EQ(call(m_sid, "TdsnProjectBill", "disableBill", { m_budget, "DEFAULT", true }).status, 200);
    EXPECT_EQ(lockOf(m_budget, "OO_DISABLE"), "A");
    EXPECT_TRUE(refused(call(m_sid, "TdsnProjectBill", "disableBill", { m_budget, "DEFAULT", true }),
        appserver::CodeBadRequest, "Rozpočet je už nepovolen."));
    ASSERT_EQ(call(m_sid, "TdsnProjectBill", "enableBill", { m_budget, "DEFAULT", true }).status, 200);
    EXPECT_EQ(lockOf(m_budget, "OO_DISABLE"), "N");
    // After the department's closing day nothing more is given.
    exec(u"UPDATE PP_BILL SET ID_OO_CALC = ? WHERE ID = ?"_s, { m_departmentClosed, m_budget });
    // Novak is a member and the department still holds the budget, so the deadline of 1 February
    // 2027 is what stops this save.
    EXPECT_EQ(save("updRecord", "TdsnProjectBillApprOO", opinion(mine, "Pozdě", 1)), -1);
    EXPECT_TRUE(refused(call(m_sid, "TdsnProjectBill", "disableBill", { m_budget, "DEFAULT", true }),
        appserver::CodeBadRequest, "byl uzavřen"));
}

namespace {

// The table view's rows: what it sends is what it read, with the editable cells changed.
Json column(const Json& table, const char* name)
{
    // A column the table lacks counts as empty, so a size check reports it instead of the access
    // failing.
    return table.contains(name) ? table[name] : Json::array();
}

// One row of the flat table as plain values, for comparing saves with reads.
std::vector<std::string> flatRow(const Json& table, size_t r)
{
    // The row's own ids are left out, since a new row has none until it is saved. dump() keeps the
    // kind of a value: an integer 0 gives "0" and a double gives "0.0", so rows built in a test
    // must use the kinds the server returns, as in 800.0 for an amount and 0 for the action.
    std::vector<std::string> out;
    for (const char* name : { "ID_CAT", "ID_FS_DON", "ID_FS_SRC", "EXTERNAL_SRC", "ID_PHASE", "POL_YEAR",
             "CALC_YES", "COVER_ORJ", "COVER_POL", "COVER_PAR", "COST_REQ", "COST_CARE", "ID_ACTION" })
        out.push_back(column(table, name)[r].dump());
    return out;
}

std::vector<std::vector<std::string>> flatRows(const Json& table)
{
    std::vector<std::vector<std::string>> out;
    for (size_t r = 0; r < column(table, "ID").size(); ++r)
        out.push_back(flatRow(table, r));
    // Sorting makes the comparison independent of row order, while equal rows stay counted
    // separately.
    std::sort(out.begin(), out.end());
    return out;
}

// The table is stored by columns, so a new row means one value in each column named by the
// descriptors, null where none is given; otherwise the columns would differ in length. With no ids
// given, they are null and mark the row as new. Names without a descriptor are ignored.
void appendRow(Json& table, const std::map<std::string, Json>& values)
{
    for (const auto& descriptor : table["table"]) {
        const std::string name = descriptor[0];
        const auto it = values.find(name);
        table[name].push_back(it == values.end() ? Json() : it->second);
    }
}

// Takes the value at index r out of each described column, which keeps them equally long. The
// index must exist, and later rows move up by one.
void eraseRow(Json& table, size_t r)
{
    for (const auto& descriptor : table["table"]) {
        Json& values = table[descriptor[0].get<std::string>()];
        values.erase(values.begin() + std::ptrdiff_t(r));
    }
}

} // namespace

TEST_F(BudgetTest, TheWholeVersionSavesAsOneTable)
{
    const Built b = build();
    // An item without lines and a source line without items have rows of their own.
    const qint64 bare = save("addRecord", "TdsnProjectBillPol", item(0, b.external, 2030));
    const qint64 lonely
        = save("addRecord", "TdsnProjectBillSrc", sourceLine(0, m_budget, m_internal, m_internalPhase, 2));
    ASSERT_GT(bare, 0);
    ASSERT_GT(lonely, 0);
    // A second line of the same source, phase and category stays a line of its own.
    const qint64 twin
        = save("addRecord", "TdsnProjectBillSrc", sourceLine(0, m_budget, m_internal, m_internalPhase, 1));
    const qint64 twinItem = save("addRecord", "TdsnProjectBillPol", item(0, twin, 2027));
    ASSERT_GT(
        save("addRecord", "TdsnProjectBillCov", coverage(0, twinItem, { "6409", "5901", "0100", 10 })), 0);
    Json table = result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget });
    // Four coverage lines from build(), one row for the bare item, one for the lonely source line
    // and one for the twin's line: seven.
    ASSERT_EQ(column(table, "ID").size(), 7u);
    const auto read = flatRows(table);

    // Saved as read, through the client's own table form, it reads back the same, ids included.
    const Json asSent = platform::ResultTable::fromWire(table).toWire();
    const Reply unchanged = call(m_sid, "TdsnProjectBillEdit", "saveFullBill", { m_budget, asSent });
    ASSERT_EQ(unchanged.status, 200) << unchanged.error();
    const Json again = result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget });
    EXPECT_EQ(flatRows(again), read);
    // Compares whole columns, so the order of the rows has to be the same as well as the ids.
    EXPECT_EQ(again["ID"], table["ID"]);
    EXPECT_EQ(again["ID_POL"], table["ID_POL"]);
    EXPECT_EQ(again["ID_SRC"], table["ID_SRC"]);

    // Edited: one amount changed, a row in a new year of the external line, the first 2027 line gone.
    Json edited = again;
    // The index is found before the table is changed. It remains right because the new row is
    // appended at the end and the deletion comes last.
    size_t first27 = 0;
    for (size_t r = 0; r < edited["ID"].size(); ++r)
        if (edited["ID"][r] == b.lines[0])
            first27 = r;
    for (size_t r = 0; r < edited["ID"].size(); ++r)
        if (edited["ID"][r] == b.lines[2])
            edited["COST_REQ"][r] = 2222.25;
    // The external line has items for 2028 and 2030 but none for 2029, so saving this row has to
    // create an item as well as a coverage line.
    appendRow(edited,
        { { "ID_CAT", 1 }, { "ID_FS_DON", m_externalDonor }, { "ID_FS_SRC", m_external },
            { "EXTERNAL_SRC", "A" }, { "ID_PHASE", m_externalPhase }, { "POL_YEAR", 2029 },
            { "CALC_YES", "A" }, { "COVER_ORJ", "0400" }, { "COVER_POL", "6121" }, { "COVER_PAR", "2212" },
            { "COST_REQ", 800.0 }, { "COST_CARE", 0.0 }, { "ID_ACTION", 0 }, { "BUDG_VERSION", 1 } });
    eraseRow(edited, first27);
    ASSERT_EQ(call(m_sid, "TdsnProjectBillEdit", "saveFullBill", { m_budget, edited }).status, 200);
    const Json saved = result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget });
    EXPECT_EQ(flatRows(saved), flatRows(edited));
    // The sums follow: 500.5 + 2222.25 + 3000 + 800 + 10.
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBill", m_budget, "COST_REQ"), 6532.75);
    // Without the deleted 1000 the item keeps its second line of 500.5.
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.item27, "COST_REQ"), 500.5);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM PP_BILL_COV WHERE ID = ?"_s, b.lines[0]), 0);
    // Three from build(), the bare one, the twin's and the new one for 2029.
    EXPECT_EQ(result(m_sid, "TdsnProjectBillPol", "getResult", { m_budget })["ID"].size(), 6u);

    // Another financial source for the rows of a stored line: the line, its items and lines keep
    // their ids.
    const qint64 other = value(
        u"SELECT MIN(ID) FROM FS_SRC WHERE EXTERNAL_SRC = 'N' AND STATE = 'A' AND ID <> ?"_s, { m_internal })
                             .toLongLong();
    const qint64 otherDonor = value(u"SELECT ID_DON FROM FS_SRC WHERE ID = ?"_s, { other }).toLongLong();
    Json moved = saved;
    for (size_t r = 0; r < moved["ID"].size(); ++r) {
        // Both lines that share source, phase and category move to the same new source, so they
        // still look alike and only their ids tell them apart. The lonely line keeps its old
        // source.
        if (moved["ID_SRC"][r] == b.internal || moved["ID_SRC"][r] == twin) {
            moved["ID_FS_SRC"][r] = other;
            moved["ID_FS_DON"][r] = otherDonor;
        }
    }
    ASSERT_EQ(call(m_sid, "TdsnProjectBillEdit", "saveFullBill", { m_budget, moved }).status, 200);
    const Json after = result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget });
    EXPECT_EQ(flatRows(after), flatRows(moved));
    EXPECT_EQ(row("TdsnProjectBillSrc", b.internal)["ID_SRC"][0], other);
    EXPECT_EQ(row("TdsnProjectBillSrc", twin)["ID_SRC"][0], other);
    // Internal, external, lonely and twin: changing the source must neither merge the two like
    // lines nor add a new one.
    EXPECT_EQ(result(m_sid, "TdsnProjectBillSrc", "getResult", { m_budget })["ID"].size(), 4u);
    // A new row of a source the table holds joins that line's item of its year.
    Json joined = after;
    appendRow(joined,
        { { "ID_CAT", 1 }, { "ID_FS_DON", m_externalDonor }, { "ID_FS_SRC", m_external },
            { "EXTERNAL_SRC", "A" }, { "ID_PHASE", m_externalPhase }, { "POL_YEAR", 2028 },
            { "CALC_YES", "N" }, { "COVER_ORJ", "0500" }, { "COVER_POL", "5169" }, { "COVER_PAR", "2219" },
            { "COST_REQ", 40.0 }, { "COST_CARE", 0.0 }, { "ID_ACTION", 0 } });
    ASSERT_EQ(call(m_sid, "TdsnProjectBillEdit", "saveFullBill", { m_budget, joined }).status, 200);
    EXPECT_DOUBLE_EQ(amount("TdsnProjectBillPol", b.itemExt, "COST_REQ"), 3040);
    EXPECT_EQ(result(m_sid, "TdsnProjectBillSrc", "getResult", { m_budget })["ID"].size(), 4u);
    // Compares the coverage lines from before and after the change of source; the row joined later
    // is not part of it. Sorted, since the new source may change the order of the rows.
    std::vector<qint64> linesBefore, linesAfter;
    for (const auto& id : saved["ID"])
        linesBefore.push_back(id.get<qint64>());
    for (const auto& id : after["ID"])
        linesAfter.push_back(id.get<qint64>());
    std::sort(linesBefore.begin(), linesBefore.end());
    std::sort(linesAfter.begin(), linesAfter.end());
    EXPECT_EQ(linesAfter, linesBefore);
}

TEST_F(BudgetTest, ABadRowRefusesTheWholeTableAndIsNamed)
{
    build();
    const Json table = result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget });
    ASSERT_GE(column(table, "ID").size(), 4u);
    const auto before = flatRows(table);
    const auto foreignLine = [&] {
        // A line of another budget.
        const qint64 other = value(u"SELECT MIN(c.ID) FROM PP_BILL_COV c"_s).toLongLong();
        return other;
    };
    struct Case {
        const char* what;
        const char* column;
        Json value;
        // Null where the test checks no more than that the refusal names row 3.
        const char* message;
    };
    // Zero stands for a reference not filled in. If both chosen sources share a donor, the
    // external one would be no mismatch, so -7 is sent instead. The cases with a column in
    // brackets show that the error names the column too.
    const std::vector<Case> cases = {
        { "no category", "ID_CAT", 0, "Povinná hodnota" },
        { "no donor", "ID_FS_DON", 0, "Povinná hodnota" },
        { "no source", "ID_FS_SRC", 0, "Povinná hodnota" },
        { "no phase", "ID_PHASE", 0, "Povinná hodnota" },
        { "no year with an amount", "POL_YEAR", 0, "Rok musí být uveden." },
        { "a source of another donor", "ID_FS_DON", m_externalDonor == m_internalDonor ? -7 : m_externalDonor,
            nullptr },
        { "an action of another version", "ID_ACTION", 999999, nullptr },
        { "a text longer than its column", "COVER_ORJ", "12345678901", nullptr },
        { "a line of another budget", "ID", foreignLine(), nullptr },
        { "an amount that is no number", "COST_REQ", "abc", "Řádek 3 (Částka)" },
        { "an amount past the bound of every write", "COST_CARE", 1e13, "Řádek 3 (Převod)" },
        { "a text that is no text", "COVER_PAR", 12, "Řádek 3 (Paragraf)" },
        { "another category for a stored source line", "ID_CAT", 2, "Kategorii" },
    };
    // Row 3 of the table as sent is spoiled; rows 1, 2 and 4 are good.
    for (const Case& c : cases) {
        // A new copy for each case, so errors do not add up. Index 2 is row 3, as the messages
        // count from one.
        Json spoiled = table;
        spoiled[c.column][2] = c.value;
        spoiled["COST_REQ"][0] = 1.0; // a change in a good row before it, which must not stay
        const Reply r = call(m_sid, "TdsnProjectBillEdit", "saveFullBill", { m_budget, spoiled });
        EXPECT_TRUE(refused(r, appserver::CodeBadRequest, "Řádek 3 (")) << c.what;
        if (c.message)
            EXPECT_NE(r.error().find(c.message), std::string::npos) << c.what << ": " << r.error();
        EXPECT_EQ(flatRows(result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget })), before)
            << c.what;
    }
}

TEST_F(BudgetTest, TheTableIsRefusedWhereTheBudgetIsClosed)
{
    build();
    const Json table = result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget });
    struct Case {
        const char* what;
        const char* sql;
        int code;
        const char* message;
    };
    const std::vector<Case> cases = {
        { "locked", "UPDATE PP_BILL SET BUDG_LOCK = 'A' WHERE ID = ?", appserver::CodeBadRequest,
            "Rozpočet je uzamčen, nelze jej měnit." },
        { "held by the department", "UPDATE PP_BILL SET BUDG_OO_LOCK = 'A' WHERE ID = ?",
            appserver::CodeBadRequest, "Rozpočet je uzamčen, nelze jej měnit." },
        { "without the edit right",
            "UPDATE PP_PROJ SET CREATE_ID_AUTH = 1 WHERE ID = (SELECT ID_PROJ FROM PP_BILL "
            "WHERE ID = ?)",
            appserver::CodeRights, "(editace projektu)" },
    };
    // A valid edit, so the refusal can come only from the state of the budget, and a save that
    // slipped through would show in the comparison.
    Json changed = table;
    changed["COST_REQ"][0] = 1.0;
    for (const Case& c : cases) {
        // Each statement has one placeholder, filled with the budget's id, which is why the
        // project is looked up through the budget.
        exec(QString::fromLatin1(c.sql), { m_budget });
        // The version has its own creator, so it is changed along with the project. QByteArray
        // compares the text, not the pointers.
        if (QByteArray(c.what) == "without the edit right")
            exec(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = 1 WHERE ID = ?"_s, { m_version });
        EXPECT_TRUE(refused(
            call(m_sid, "TdsnProjectBillEdit", "saveFullBill", { m_budget, changed }), c.code, c.message))
            << c.what;
        EXPECT_EQ(
            flatRows(result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget })), flatRows(table))
            << c.what;
        // Only the locks are put back. The creator stays changed, so the case without the edit
        // right has to be the last one.
        exec(u"UPDATE PP_BILL SET BUDG_LOCK = 'N', BUDG_OO_LOCK = 'N' WHERE ID = ?"_s, { m_budget });
    }
}

// One save is one write transaction that every other write waits for, so its rows are bounded.
TEST_F(BudgetTest, OneSaveHasABoundedNumberOfRows)
{
    build();
    const Json table = result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget });
    const size_t rows = column(table, "ID").size();
    ASSERT_GE(rows, 2u);
    const auto before = flatRows(table);
    Json changed = table;
    changed["COST_REQ"][0] = 1.0;

    // One less than the table holds: the four rows from build() meet a limit of three. A new
    // session is opened after each restart for the calls that follow.
    restart([&](appserver::ServerConfig& c) { c.maxSaveRows = int(rows) - 1; });
    m_sid = session("novak");
    const Reply over = call(m_sid, "TdsnProjectBillEdit", "saveFullBill", { m_budget, changed });
    EXPECT_EQ(over.errorCode(), 2) << over.raw;
    EXPECT_NE(over.error().find("nejvýše " + std::to_string(rows - 1)), std::string::npos) << over.error();
    // The whole save is refused; the rows within the limit are not stored either.
    EXPECT_EQ(flatRows(result(m_sid, "TdsnProjectBillEdit", "getFullBill", { m_budget })), before);

    // A limit equal to the number of rows lets the same table through, so the bound is inclusive.
    restart([&](appserver::ServerConfig& c) { c.maxSaveRows = int(rows); });
    m_sid = session("novak");
    const Reply within = call(m_sid, "TdsnProjectBillEdit", "saveFullBill", { m_budget, changed });
    EXPECT_EQ(within.status, 200) << within.raw;
}
