/*
 * Writes projects, versions, editors, actions and budgets through the server's methods and reads
 * back what was stored. Every test but the one on teams founds a project as fiala with newProject,
 * keeps the ids of the project and its first version, and sends further calls under different
 * sessions. The helper result yields an answer's value, while call yields the whole Reply, so a
 * refusal can be examined. Expected error codes are 3 for a missing right and 2 for a write the
 * rules turn down. A filter from setFiltr stays in force for its session and name, so later reads
 * depend on it.
 */
#include "ServerFixture.h"
#include "server/u_recProjectAction.h"

#include <QSqlDatabase>

using namespace Qt::StringLiterals;

namespace {

// A date as a result table carries it.
Json day(int year, int month, int day)
{
    // Tables come column by column, so this is a whole column with one row: day(2026, 2, 1) gives
    // ["2026-02-01 00:00:00.000"]. Comparing a column with it therefore also proves that exactly
    // one row was read.
    return Json::array({ QString::asprintf("%04d-%02d-%02d 00:00:00.000", year, month, day).toStdString() });
}

Json projectRecord(const Json& fields)
{
    // The fields may be a small part of the record: archiving sends just Id, a state move just
    // IdVersion and IdState.
    return ServerFixture::record("u_RecProject.TProjectRecordInit", fields);
}

} // namespace

// Projects written over HTTP by people in the roles the edit right knows: fiala creates,
// cerna is a plain user (made editor in some tests), vesely administers projects, nemec manages.
class ProjectWriteTest : public ServerFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because the update and the logins below work with the fixture's
        // storage and server.
        ServerFixture::SetUp();
        // The demo people log in with novak's password.
        m_storage->write([](QSqlDatabase& db) {
            // The hash is copied inside the database, so no password has to be hashed here. Novak
            // is not in the IN list, so the row the subselect reads stays as it is.
            appserver::run(db,
                u"UPDATE KM_AUTH SET PASSWORD_HASH = (SELECT PASSWORD_HASH FROM KM_AUTH WHERE LOGIN_NAME = "
                "'novak') WHERE LOGIN_NAME IN ('fiala', 'cerna', 'vesely', 'nemec')"_s);
            return 0;
        });
        // Logins come after the hash update, since fiala's depends on it. Sessions of the other
        // people are opened by the tests that need them.
        m_admin = session("admin");
        m_fiala = session("fiala");
    }

    // A number column of the contact with the surname.
    std::int64_t contact(const std::string& surname, const char* name)
    {
        // The empty filter undoes any narrower one that admin's session may hold under DEFAULT, so
        // the search below sees all contacts.
        result(m_admin, "TdsnContact", "setFiltr", { filter({}), "DEFAULT" });
        const Json all = result(m_admin, "TdsnContact", "getResult", { "DEFAULT" });
        const auto names = column(all, "SURNAME");
        // The index of the first match serves as row number in every other column. Without a match
        // it equals names.size(): the expectation then fails with the surname, the test goes on
        // and the method returns 0 instead of reading past the end.
        const size_t at = size_t(std::find(names.begin(), names.end(), surname) - names.begin());
        EXPECT_LT(at, names.size()) << surname;
        return at < names.size() ? all[name][at].get<std::int64_t>() : 0;
    }
    // Two different ids of one person, not to be swapped: ID_AUTH goes into editor rows and is
    // compared with CREATE_ID_AUTH, while the contact's own ID fills IdOwner, IdCarrier and
    // IdManager.
    std::int64_t authOf(const std::string& surname) { return contact(surname, "ID_AUTH"); }
    std::int64_t personOf(const std::string& surname) { return contact(surname, "ID"); }

    // Everything the project dialog fills for a new project.
    Json dialogFields()
    {
        // Id 0 asks addRecordInit for a new project; tests that put an existing id there get a
        // further version of that project instead. No key dates are among the fields, which the
        // tests on dates rely on. The three people are looked up on every call, which also resets
        // admin's contact filter.
        return { { "Id", 0 }, { "IdCat", 1 }, { "Name", "Lávka přes Kormidku" },
            { "Description", "Nová lávka pro pěší" }, { "Goal", "Spojit obě části parku" },
            { "ContractNum", "" }, { "IdSubj", 3 }, { "IdPub", 1 }, { "IdState", 10 }, { "IdType", 2 },
            { "Place", "U jezu" }, { "IdPlace", 4 }, { "IdRatio", 2 }, { "IdTenab", 3 },
            { "ActionDescription", "Ocelová konstrukce" }, { "StateDescription", "Studie hotova" },
            { "BudgetDescription", "Podíl města 40 %" }, { "IdIntf", 2 }, { "EcoUcsYes", "A" },
            { "EcoUcs", "UC-17" }, { "IdOwner", personOf("Fiala") }, { "IdCarrier", personOf("Veselý") },
            { "IdManager", personOf("Němec") } };
    }

    // A new project of fiala's; its id and its first version's.
    std::pair<std::int64_t, std::int64_t> newProject()
    {
        // Founding a project answers with the project's id in ID. When the record names an
        // existing project, the same method answers with the new version's id, so the first
        // version has to be looked up separately here.
        const Json answer = result(
            m_fiala, "TdsnProject", "addRecordInit", { projectRecord(dialogFields()), "DEFAULT", false });
        const auto id = answer["fields"]["ID"].get<std::int64_t>();
        const Json versions = result(m_fiala, "TdsnProject", "getResultVer", { id });
        // An ASSERT cannot be used in a function that returns a value, so a missing version is
        // reported here and handed on as 0.
        EXPECT_EQ(versions["ID_VER"].size(), 1u);
        return { id, versions["ID_VER"].empty() ? 0 : versions["ID_VER"][0].get<std::int64_t>() };
    }

    // The four key dates of a version as the key-dates dialog sends them.
    static Json keyDates(std::int64_t id, std::int64_t version)
    {
        // The names differ when read back: StartDatePrepare appears as START_DATE and
        // START_DATE_PREP, StartDateRun as START_DATE_RUN.
        return { { "Id", id }, { "IdVersion", version }, { "StartDatePrepare", dateField(2026, 2, 1) },
            { "StartDateRun", dateField(2026, 6, 1) }, { "StopDate", dateField(2027, 9, 30) },
            { "BillDate", dateField(2027, 12, 31) } };
    }

    Reply rename(const std::string& sid, std::int64_t id, std::int64_t version, const std::string& name)
    {
        // An update carries the whole dialog, so everything but the name goes back with the
        // dialog's values. The Reply is returned unexamined, because several callers expect a
        // refusal.
        Json fields = dialogFields();
        fields["Id"] = id;
        fields["IdVersion"] = version;
        fields["Name"] = name;
        return call(sid, "TdsnProject", "updRecordInit", { projectRecord(fields), "DEFAULT", false });
    }

    Json editor(std::int64_t id, std::int64_t version, std::int64_t auth)
    {
        // For a new row ID is 0 and the other two ids count. For removal the row's ID is enough,
        // and callers pass 0 for the version and the person. FullName stays empty here, yet lists
        // show the person's name, so the server supplies it.
        return record("u_recProjectEditor.TProjectEditorRecord",
            { { "ID", id }, { "IDVer", version }, { "IDAuth", auth }, { "FullName", "" } });
    }

    std::int64_t addEditor(std::int64_t version, std::int64_t auth)
    {
        // Returns the id of the editor row, not of the person; delRecord needs this one. The call
        // runs as fiala, who must hold the edit right on the version.
        return result(m_fiala, "TdsnProjectEditor", "addRecord",
            { editor(0, version, auth), "DEFAULT", false })["fields"]["ID"]
            .get<std::int64_t>();
    }

    void setState(std::int64_t version, int state)
    {
        // Writes the column directly, past the rules of changeState, so a test can put a version
        // into a state no allowed move leads to, such as from 40 back to 10. The touch names the
        // same table and belongs in the same write as the update.
        m_storage->write([&](QSqlDatabase& db) {
            appserver::run(
                db, u"UPDATE PP_PROJ_VER SET ID_STATE = ? WHERE ID = ?"_s, { state, qlonglong(version) });
            appserver::Storage::touch(db, u"PP_PROJ_VER"_s);
            return 0;
        });
    }

    // Session ids, fetched anew for each test, as GoogleTest builds a new fixture object every
    // time.
    std::string m_admin;
    std::string m_fiala;
};

TEST_F(ProjectWriteTest, ANewProjectKeepsEveryFieldTheDialogSends)
{
    const auto created = newProject();
    const std::int64_t id = created.first;
    const std::int64_t version = created.second;
    // Read with both ids, this answers project and version columns in one row, so the whole dialog
    // can be compared in one pass.
    const Json init = result(m_fiala, "TdsnProject", "getRecordInit", { id, version });
    const Json sent = dialogFields();
    // Column first, dialog field second. The pairs are spelled out because the names do not follow
    // one rule, for instance BudgetDescription is read as BUDG_DESCRIPTION.
    const std::pair<const char*, const char*> columns[] = { { "NAME", "Name" },
        { "DESCRIPTION", "Description" }, { "GOAL", "Goal" }, { "ID_CAT", "IdCat" }, { "ID_SUBJ", "IdSubj" },
        { "ID_PUB", "IdPub" }, { "ID_STATE", "IdState" }, { "ID_TYPE", "IdType" }, { "PLACE", "Place" },
        { "ID_PLACE", "IdPlace" }, { "ID_RATIO", "IdRatio" }, { "ID_TENAB", "IdTenab" },
        { "ACTION_DESCRIPTION", "ActionDescription" }, { "STATE_DESCRIPTION", "StateDescription" },
        { "BUDG_DESCRIPTION", "BudgetDescription" }, { "ID_INTF", "IdIntf" }, { "ECO_UCS_YES", "EcoUcsYes" },
        { "ECO_UCS", "EcoUcs" }, { "ID_OWNER", "IdOwner" }, { "ID_CARRIER", "IdCarrier" },
        { "ID_MANAGER", "IdManager" } };
    for (const auto& [name, field] : columns) {
        SCOPED_TRACE(name);
        // Indexing a const JSON object by a missing key is undefined, so the test has to stop here
        // rather than go on to the comparison.
        ASSERT_TRUE(init.contains(name));
        EXPECT_EQ(init[name], Json::array({ sent[field] }));
    }
    // Numbering starts at 1 within the project. ACTIVE_VERSION holds that number, not the
    // version's id.
    EXPECT_EQ(init["VERSION"], Json::array({ 1 }));
    EXPECT_EQ(init["ACTIVE_VERSION"], Json::array({ 1 }));
    EXPECT_EQ(init["STATE"], Json::array({ "A" }));
    // Identity and clock are the server's.
    EXPECT_EQ(init["CREATE_ID_AUTH"], Json::array({ authOf("Fiala") }));
    // The test cannot know these values beforehand, so it checks just that the server filled them
    // in.
    EXPECT_FALSE(column(init, "CREATE_TIME").front().empty());
    EXPECT_FALSE(column(init, "PROJECT_ID").front().empty());
    // The dialog's people come with their contacts.
    EXPECT_EQ(column(init, "EMAIL_OWNER"), std::vector<std::string>({ "lukas.fiala@kormidov.cz" }));
    EXPECT_EQ(column(init, "PHONE_MANAGER"), std::vector<std::string>({ "+420 555 100 951" }));
    EXPECT_EQ(column(init, "FULL_NAME_CARRIER"), std::vector<std::string>({ "Ing. arch. Pavel Veselý" }));
    EXPECT_EQ(init["DEMINI_COUNT"], Json::array({ 0 }));
    // The card's header and version rows carry the names it shows.
    const Json main = result(m_fiala, "TdsnProject", "getRecordMain", { id });
    EXPECT_EQ(column(main, "CREATE_PERSON_NAME"), std::vector<std::string>({ "Mgr. Lukáš Fiala" }));
    EXPECT_EQ(column(main, "PUB_NAME"), std::vector<std::string>({ "Bez veřejné podpory" }));
    const Json ver = result(m_fiala, "TdsnProject", "getRecordVer", { version });
    EXPECT_EQ(column(ver, "CREATE_PERSON_NAME"), std::vector<std::string>({ "Mgr. Lukáš Fiala" }));
    // Nothing has been updated since the founding, so the project's last changer is still its
    // creator.
    EXPECT_EQ(column(ver, "PROJ_CHANGE_PERSON_NAME"), std::vector<std::string>({ "Mgr. Lukáš Fiala" }));
    // The dialog sent ids alone; the names to them are added on reading. Their wording is left
    // open here, so only empty ones fail.
    for (const char* name : { "PLACE_NAME", "TENAB_NAME", "RATIO_NAME", "TYPE_NAME" })
        EXPECT_FALSE(column(ver, name).front().empty()) << name;

    // A contract takes its conclusion date; a plain user may not found projects.
    Json contract = dialogFields();
    // Unlike the first project, this one sends a date with its founding and not through
    // setProjectDates. It goes in as StartDatePrepare and is read below as START_DATE.
    contract["IdCat"] = 2;
    contract["StartDatePrepare"] = dateField(2026, 3, 9);
    // The same record is refused for cerna and accepted for admin right after, so the refusal is
    // due to the person and not to the data.
    EXPECT_EQ(
        call(session("cerna"), "TdsnProject", "addRecordInit", { projectRecord(contract), "DEFAULT", false })
            .errorCode(),
        3);
    const auto contractId = result(
        m_admin, "TdsnProject", "addRecordInit", { projectRecord(contract), "DEFAULT", true })["fields"]["ID"]
                                .get<std::int64_t>();
    EXPECT_EQ(result(m_admin, "TdsnProject", "getRecordMain", { contractId })["ID_CAT"], Json::array({ 2 }));
    const auto contractVersion
        = result(m_admin, "TdsnProject", "getResultVer", { contractId })["ID_VER"][0].get<std::int64_t>();
    const Json read = result(m_admin, "TdsnProject", "getRecordVer", { contractVersion });
    EXPECT_EQ(read["START_DATE"], day(2026, 3, 9));
}

TEST_F(ProjectWriteTest, TheEditRightFollowsCreatorEditorsAndAdministrator)
{
    const auto created = newProject();
    const std::int64_t id = created.first;
    const std::int64_t version = created.second;
    const std::string cerna = session("cerna");
    const std::string nemec = session("nemec"); // the version's manager
    const std::string vesely = session("vesely");
    const std::string novak = session("novak");
    // Filled by the "editor" step and used by "removed editor". Both lambdas capture it by
    // reference, so the second sees the row id stored while the loop runs.
    std::int64_t editorRow = 0;
    // One person's attempt: before prepares the data, then user tries to write. The session is
    // held by pointer, so the strings above must outlive the table.
    struct Step {
        const char* what;
        std::function<void()> before;
        const std::string* user;
        bool allowed;
    } steps[] = {
        { "creator", [] {}, &m_fiala, true },
        { "plain user", [] {}, &cerna, false },
        { "manager only", [] {}, &nemec, false },
        { "user with other project rights", [] {}, &novak, false },
        { "project administrator", [] {}, &vesely, true },
        { "editor", [&] { editorRow = addEditor(version, authOf("Černá")); }, &cerna, true },
        { "removed editor",
            [&] {
                result(
                    m_fiala, "TdsnProjectEditor", "delRecord", { editor(editorRow, 0, 0), "DEFAULT", false });
            },
            &cerna, false },
        { "editor again", [&] { addEditor(version, authOf("Černá")); }, &cerna, true },
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.before();
        // A fresh name per step tells an accepted write from an older one. Step 1 stores "Název
        // 1"; step 2 sends "Název 2" and is refused, so the project must not show that name; step
        // 5 stores "Název 5".
        const std::string name = "Název " + std::to_string(++n);
        const Reply r = rename(*s.user, id, version, name);
        // A refusal is an HTTP 500 whose error code gives the reason, so the status alone would
        // not tell a missing right from a broken rule.
        EXPECT_EQ(r.status, s.allowed ? 200 : 500) << r.raw;
        if (!s.allowed)
            EXPECT_EQ(r.errorCode(), 3);
        const Json main = result(m_admin, "TdsnProject", "getRecordMain", { id });
        // Read as admin, so the check does not depend on what the step's user may see. For a
        // refused step it proves that nothing was stored despite the error.
        EXPECT_EQ(main["NAME"][0] == name, s.allowed);
        // The right to change the editors follows the same rule.
        const Reply add = call(*s.user, "TdsnProjectEditor", "addRecord",
            { editor(0, version, authOf("Horáková")), "DEFAULT", false });
        EXPECT_EQ(add.status == 200, s.allowed) << add.raw;
        // The added editor has to go again before the next step: a person who is already an editor
        // is refused with code 2, and the next allowed user would fail on that. Removing her in
        // the same session also tries the user's right to remove.
        if (add.status == 200)
            result(*s.user, "TdsnProjectEditor", "delRecord",
                { editor(add.body["result"][0]["fields"]["ID"].get<std::int64_t>(), 0, 0), "DEFAULT",
                    false });
    }
}

TEST_F(ProjectWriteTest, TheVersionsCreatorKeepsTheRightWithoutAnEditorRow)
{
    const auto created = newProject();
    const std::int64_t id = created.first;
    const std::int64_t version = created.second;
    // Cerna needs this row to make the next version at all; as a plain user she would be refused.
    addEditor(version, authOf("Černá"));
    const std::string cerna = session("cerna");
    Json fields = dialogFields();
    // With the existing project's id the call makes a second version, and cerna becomes its
    // creator while fiala remains the project's.
    fields["Id"] = id;
    const auto second = result(
        cerna, "TdsnProject", "addRecordInit", { projectRecord(fields), "DEFAULT", false })["fields"]["ID"]
                            .get<std::int64_t>();
    // The editors came along to the new version; removing cerna there leaves her the version's creator.
    result(m_fiala, "TdsnProjectEditor", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(second) } }), "DEFAULT" });
    const Json editors = result(m_fiala, "TdsnProjectEditor", "getResult", { "DEFAULT" });
    // Row 0 is used below, so an empty list must end the test. Exactly one row shows that cerna's
    // editor entry was carried over once.
    ASSERT_EQ(editors["ID"].size(), 1u);
    EXPECT_EQ(editors["ID_AUTH"][0], authOf("Černá"));
    // Fiala did not make this version, yet may change its editors as the project's creator.
    // Afterwards cerna's right rests on having created the version.
    result(m_fiala, "TdsnProjectEditor", "delRecord", { editor(editors["ID"][0], 0, 0), "DEFAULT", false });
    EXPECT_EQ(rename(cerna, id, second, "Po nové verzi").status, 200);
}

TEST_F(ProjectWriteTest, ANewVersionTakesTheNextNumberAndLeavesTheOldOneAlone)
{
    const auto created = newProject();
    const std::int64_t id = created.first;
    const std::int64_t version = created.second;
    const Json dates = keyDates(id, version);
    // The dates are set before the second version is made, so there is something to carry over;
    // the dialog record itself has none. The argument list is built with Json::array, because
    // braces around a single JSON value may copy it instead of wrapping it.
    result(m_fiala, "TdsnProject", "setProjectDates", Json::array({ projectRecord(dates) }));
    // State 30 differs from the 10 the dialog sends, so the check on the new version shows that it
    // does not inherit the old state.
    setState(version, 30);
    // Taken after the dates and the state are in place, as the later comparison expects this row
    // to be unchanged.
    const Json before = result(m_fiala, "TdsnProject", "getRecordVer", { version });

    Json fields = dialogFields();
    fields["Id"] = id;
    fields["Place"] = "Nad jezem";
    const Json answer
        = result(m_fiala, "TdsnProject", "addRecordInit", { projectRecord(fields), "DEFAULT", true });
    // For an existing project ID is the new version's id, so it must differ from the first
    // version's.
    const auto second = answer["fields"]["ID"].get<std::int64_t>();
    EXPECT_NE(second, version);
    EXPECT_GT(answer["fields"]["Position"].get<int>(), 0);

    const Json added = result(m_fiala, "TdsnProject", "getRecordVer", { second });
    EXPECT_EQ(added["VERSION"], Json::array({ 2 }));
    EXPECT_EQ(added["ID_STATE"], Json::array({ 10 }));
    EXPECT_EQ(added["PLACE"], Json::array({ "Nad jezem" }));
    // Compared with the old version's row and not with fixed days: the new version takes over all
    // four dates although the request had none.
    for (const char* date : { "START_DATE", "START_DATE_RUN", "STOP_DATE", "BILL_DATE" })
        EXPECT_EQ(added[date], before[date]) << date;
    // The old version's own columns stay; what it shows of the project may change.
    const auto own = [](Json v) {
        // Making a version changes the project, so its last changer and time may move even in the
        // old version's row. The lambda takes the row by value, and erasing leaves the snapshot
        // itself intact.
        for (const char* shown :
            { "table", "PROJ_CHANGE_ID_AUTH", "PROJ_CHANGE_PERSON_NAME", "PROJ_CHANGE_TIME" })
            v.erase(shown);
        return v;
    };
    EXPECT_EQ(own(result(m_fiala, "TdsnProject", "getRecordVer", { version })), own(before));
    // The new version became active by being made; no separate call switches it.
    EXPECT_EQ(result(m_fiala, "TdsnProject", "getRecordMain", { id })["ACTIVE_VERSION"], Json::array({ 2 }));
    EXPECT_EQ(result(m_fiala, "TdsnProject", "getResultVer", { id })["ID_VER"].size(), 2u);

    // Only the active version changes.
    const Reply old = rename(m_fiala, id, version, "Stará verze");
    // Fiala has the edit right, so the code is 2 and not 3: the version is refused for no longer
    // being active. The same rename on the second version passes.
    EXPECT_EQ(old.status, 500);
    EXPECT_EQ(old.errorCode(), 2);
    EXPECT_EQ(rename(m_fiala, id, second, "Nová verze").status, 200);
}

// Every version's schedule starts with its row 1, the whole project over the version's key dates
// (its preparation when it has one): empty for a new project, dated for a version made later.
TEST_F(ProjectWriteTest, EachVersionStartsItsScheduleWithTheWholeProject)
{
    const auto [id, version] = newProject();
    // Captures the fixture alone and takes the version as argument, so the same read serves both
    // versions.
    const auto rowOne
        = [this](std::int64_t v) { return result(m_fiala, "TdsnProjectTimeSheet", "getStepResult", { v }); };
    const Json first = rowOne(version);
    ASSERT_EQ(first["ID"].size(), 1u);
    EXPECT_EQ(first["STEP_TYPE"][0], "MAIN");
    EXPECT_EQ(first["STEP_LEVEL"][0], 1);
    EXPECT_EQ(first["STEP_NUMBER"][0], 1);
    EXPECT_EQ(first["NAME"][0], "Lávka přes Kormidku");
    // No key dates exist yet, so the row has its name and place in the schedule but no start.
    EXPECT_TRUE(first["START_DATE"][0].is_null());

    // The dates go to the first version; the second, made afterwards, takes them over and can date
    // its row 1 from them.
    result(m_fiala, "TdsnProject", "setProjectDates", Json::array({ projectRecord(keyDates(id, version)) }));
    Json fields = dialogFields();
    fields["Id"] = id;
    const auto second = result(
        m_fiala, "TdsnProject", "addRecordInit", { projectRecord(fields), "DEFAULT", false })["fields"]["ID"]
                            .get<std::int64_t>();
    const Json made = rowOne(second);
    ASSERT_EQ(made["ID"].size(), 1u);
    EXPECT_EQ(made["STEP_TYPE"][0], "MAIN");
    // The start is the preparation's, 1 February, and not StartDateRun, 1 June.
    EXPECT_EQ(made["START_DATE"], day(2026, 2, 1));
    EXPECT_EQ(made["STOP_DATE"], day(2027, 9, 30));
    // 1 February 2026 to 30 September 2027, both days counted.
    EXPECT_EQ(made["STEP_DURATION"][0], 365 + 242);
    // The first version keeps its own row 1.
    EXPECT_EQ(rowOne(version)["ID"], first["ID"]);
}

// The budget tab makes no first budget: every project version comes with an empty one, whose card
// gives it its year once.
TEST_F(ProjectWriteTest, EachVersionStartsWithAnEmptyBudget)
{
    const auto created = newProject();
    const std::int64_t id = created.first;
    const std::int64_t version = created.second;
    // Sets the filter anew on each call, since the session keeps just one under DEFAULT and the
    // test switches between two versions.
    const auto budgets = [&](std::int64_t v) {
        result(m_fiala, "TdsnProjectBill", "setFiltr",
            { filter({ { "ID_VER", "opEqual", std::to_string(v) } }), "DEFAULT" });
        return result(m_fiala, "TdsnProjectBill", "getResult", { "DEFAULT" });
    };
    const Json first = budgets(version);
    ASSERT_EQ(first["ID"].size(), 1u);
    EXPECT_EQ(first["VERSION"][0], 1);
    // Year 0 marks a budget whose year has not been given yet; this is what lets the first update
    // below set it.
    EXPECT_EQ(first["BUDG_YEAR"][0], 0);
    EXPECT_EQ(first["BUDG_LOCK"][0], "N");
    EXPECT_EQ(first["COST_REQ"][0], 0.0);
    const std::int64_t budget = first["ID"][0];
    // Builds the card for the first version's budget with nothing but the year varying, so the
    // different outcomes below can come from the year alone.
    const auto card = [&](int year) {
        return Json { { "type", "u_recProjectBill.TProjectBillRecord" }, { "id", 1 },
            { "fields",
                { { "Id", budget }, { "IdVer", version }, { "Version", 0 }, { "IDCapital", -1 },
                    { "CapitalYes", "N" }, { "BudgetYear", year }, { "Lock", "N" }, { "FinalReport", "N" },
                    { "IDCapitalOO", 0 }, { "CapitalOOYes", "" }, { "IDSubjOO", 0 },
                    { "OODisable", "" } } } };
    };
    EXPECT_EQ(call(m_fiala, "TdsnProjectBill", "updRecord", { card(2027), "DEFAULT", true }).status, 200);
    EXPECT_EQ(budgets(version)["BUDG_YEAR"][0], 2027);
    // The year went from 0 to 2027 and is now fixed. The attempt with 2029 fails, and the read
    // after it shows that 2027 is still stored.
    EXPECT_EQ(call(m_fiala, "TdsnProjectBill", "updRecord", { card(2029), "DEFAULT", true }).status, 500);
    EXPECT_EQ(budgets(version)["BUDG_YEAR"][0], 2027);

    Json fields = dialogFields();
    fields["Id"] = id;
    const std::int64_t second = result(
        m_fiala, "TdsnProject", "addRecordInit", { projectRecord(fields), "DEFAULT", true })["fields"]["ID"];
    // One row on each side: the new version has a budget of its own, and the old one neither lost
    // its budget nor gained another.
    EXPECT_EQ(budgets(second)["ID"].size(), 1u);
    EXPECT_EQ(budgets(version)["ID"].size(), 1u);
}

TEST_F(ProjectWriteTest, KeyDatesAreSetAndAnUpdateLeavesThemAlone)
{
    const auto created = newProject();
    const std::int64_t id = created.first;
    const std::int64_t version = created.second;
    const Json dates = keyDates(id, version);
    // Tried before any dates are set, by someone with no part in the project; the same record
    // passes for fiala right after.
    EXPECT_EQ(call(session("cerna"), "TdsnProject", "setProjectDates", Json::array({ projectRecord(dates) }))
                  .errorCode(),
        3);
    const Reply set = call(m_fiala, "TdsnProject", "setProjectDates", Json::array({ projectRecord(dates) }));
    EXPECT_EQ(set.status, 200) << set.raw;
    // Success answers with an empty list, so there is no value to take from it and the dates have
    // to be read back.
    EXPECT_EQ(set.body["result"], Json::array());
    // The rename sends the full dialog, which has no date fields. All four dates must still be
    // there afterwards, so an absent field may not be treated as an empty one.
    EXPECT_EQ(rename(m_fiala, id, version, "Jiný název").status, 200);
    const Json read = result(m_fiala, "TdsnProject", "getRecordVer", { version });
    EXPECT_EQ(read["START_DATE"], day(2026, 2, 1));
    EXPECT_EQ(read["START_DATE_RUN"], day(2026, 6, 1));
    EXPECT_EQ(read["STOP_DATE"], day(2027, 9, 30));
    EXPECT_EQ(read["BILL_DATE"], day(2027, 12, 31));
}

// The version row answers the preparation start under the name its readers use, and a key date
// the client sends empty (the zero date, 30.12.1899) is stored as none, not as that day: the
// project list's start then stays as it was read.
TEST_F(ProjectWriteTest, KeyDatesReadBackAsSentAndAnEmptyOneStaysNone)
{
    const auto created = newProject();
    const std::int64_t version = created.second;
    const Json zero = dateField(1899, 12, 30);
    // Pairs a field as sent with a column as read. StartDatePrepare occurs with two columns,
    // because the version row answers it under both names.
    struct Case {
        const char* field;
        const char* column;
        Json sent;
        Json read;
    } cases[] = {
        { "StartDatePrepare", "START_DATE_PREP", dateField(2024, 9, 1), day(2024, 9, 1) },
        { "StartDatePrepare", "START_DATE", dateField(2024, 9, 1), day(2024, 9, 1) },
        { "StartDatePrepare", "START_DATE_PREP", zero, Json::array({ nullptr }) },
        { "StartDatePrepare", "START_DATE", zero, Json::array({ nullptr }) },
        { "BillDate", "BILL_DATE", zero, Json::array({ nullptr }) },
        { "StopDate", "STOP_DATE", dateField(2027, 9, 30), day(2027, 9, 30) },
    };
    for (const Case& c : cases) {
        // Starts from the full set each time and replaces one date, so no case inherits the change
        // of the previous one.
        Json dates = keyDates(created.first, version);
        dates[c.field] = c.sent;
        const Reply set
            = call(m_fiala, "TdsnProject", "setProjectDates", Json::array({ projectRecord(dates) }));
        EXPECT_EQ(set.status, 200) << set.raw;
        const Json read = result(m_fiala, "TdsnProject", "getRecordVer", { version });
        EXPECT_EQ(read[c.column], c.read) << c.field << " -> " << c.column << " " << c.sent.dump();
    }
}

TEST_F(ProjectWriteTest, StateMovesCalledDirectly)
{
    // One attempted move. The error doubles as the expected outcome: with 0 the version must end
    // in state to, otherwise stay in from.
    struct Case {
        int from;
        int to;
        const char* login;
        int error; // 0: moved
    } cases[] = {
        { 10, 20, "fiala", 0 },
        { 20, 20, "fiala", 2 },
        { 30, 20, "fiala", 2 },
        { 40, 20, "vesely", 2 },
        { 10, 30, "fiala", 0 },
        { 20, 30, "fiala", 0 },
        { 30, 30, "vesely", 2 },
        { 40, 30, "fiala", 2 },
        { 40, 30, "vesely", 0 },
        { 10, 40, "fiala", 0 },
        { 30, 40, "fiala", 0 },
        { 40, 40, "vesely", 2 },
        { 20, 10, "vesely", 2 },
        { 10, 25, "vesely", 2 },
        { 10, 20, "cerna", 3 },
    };
    const auto created = newProject();
    const std::int64_t id = created.first;
    const std::int64_t version = created.second;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " by " + c.login);
        // Each case sets its own starting state, so the rows can be reordered or extended without
        // affecting one another.
        setState(version, c.from);
        const Reply r = call(session(c.login), "TdsnProject", "changeState",
            { projectRecord({ { "IdVersion", version }, { "IdState", c.to } }), "DEFAULT", true });
        EXPECT_EQ(r.errorCode(), c.error) << r.raw;
        // Reading the state back catches both a refusal that still wrote and a success that did
        // not.
        EXPECT_EQ(result(m_admin, "TdsnProject", "getRecordVer", { version })["ID_STATE"][0],
            c.error == 0 ? c.to : c.from);
    }
    // A version that is not the active one keeps its state.
    Json fields = dialogFields();
    fields["Id"] = id;
    result(m_fiala, "TdsnProject", "addRecordInit", { projectRecord(fields), "DEFAULT", false });
    // Put back to 10, from where fiala's move to 20 was allowed above. The code 2 that follows can
    // then come only from the version being no longer active.
    setState(version, 10);
    EXPECT_EQ(call(m_fiala, "TdsnProject", "changeState",
                  { projectRecord({ { "IdVersion", version }, { "IdState", 20 } }), "DEFAULT", true })
                  .errorCode(),
        2);
}

TEST_F(ProjectWriteTest, EditorsAreAddedOnceAndRemovedByArchiving)
{
    const auto created = newProject();
    const std::int64_t version = created.second;
    const auto cerna = authOf("Černá");
    const auto row = addEditor(version, cerna);
    // Twice the same person, or someone who is no contact, is refused.
    EXPECT_EQ(call(m_fiala, "TdsnProjectEditor", "addRecord", { editor(0, version, cerna), "DEFAULT", false })
                  .errorCode(),
        2);
    EXPECT_EQ(
        call(m_fiala, "TdsnProjectEditor", "addRecord", { editor(0, version, 999999), "DEFAULT", false })
            .errorCode(),
        2);
    // Both calls name an existing row, so the refusals are about the methods: updRecord is known
    // but turned down, undelRecord is not known at all.
    EXPECT_TRUE(refused(
        call(m_fiala, "TdsnProjectEditor", "updRecord", { editor(row, version, cerna), "DEFAULT", false }),
        appserver::CodeBadRequest, "editora nelze měnit, jen přidat nebo odebrat."));
    EXPECT_TRUE(refused(
        call(m_fiala, "TdsnProjectEditor", "undelRecord", { editor(row, version, cerna), "DEFAULT", false }),
        appserver::CodeUnknownMethod, "Metoda: neznámá metoda TdsnProjectEditor.undelRecord."));

    // This filter serves both DEFAULT lists below, before and after the removal.
    result(m_fiala, "TdsnProjectEditor", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(version) } }), "DEFAULT" });
    Json list = result(m_fiala, "TdsnProjectEditor", "getResultLimit", { 1, 25, "DEFAULT" });
    // Name and department were not part of the request; addEditor sent an empty FullName.
    EXPECT_EQ(column(list, "FULL_NAME"), std::vector<std::string>({ "Bc. Lucie Černá" }));
    EXPECT_EQ(column(list, "BUSSINESS_NAME_DEPT"),
        std::vector<std::string>({ "Odbor školství, mládeže a sportu" }));
    EXPECT_EQ(list["CREATE_ID_AUTH"], Json::array({ authOf("Fiala") }));
    EXPECT_EQ(column(list, "STATE"), std::vector<std::string>({ "A" }));

    result(m_fiala, "TdsnProjectEditor", "delRecord", { editor(row, 0, 0), "DEFAULT", true });
    list = result(m_fiala, "TdsnProjectEditor", "getResultLimit", { 1, 25, "DEFAULT" });
    // The row is still listed after delRecord, with STATE changed from "A" to "N", so removal
    // keeps the record.
    EXPECT_EQ(column(list, "STATE"), std::vector<std::string>({ "N" }));
    // The card's own check of the user finds no editor row once it is archived.
    const std::string sid = session("cerna");
    // Runs in cerna's own session and under its own name, so fiala's DEFAULT filter is not
    // touched. The archived row that DEFAULT still lists must not appear here.
    result(sid, "TdsnProjectEditor", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(version) },
              { "ID_AUTH", "opEqual", std::to_string(cerna) } }),
            "PROJECT_EDITOR" });
    EXPECT_TRUE(
        column(result(sid, "TdsnProjectEditor", "getResult", { "PROJECT_EDITOR" }), "ID_AUTH").empty());
    // Added again, the person is an editor again for the card.
    addEditor(version, cerna);
    // Reads through the filter set above, which is still in force. One match means that the new
    // row counts and the archived one does not; it also shows that an archived row does not block
    // adding the person again.
    EXPECT_EQ(result(sid, "TdsnProjectEditor", "getResult", { "PROJECT_EDITOR" })["ID_AUTH"],
        Json::array({ cerna }));
}

// The card reads the user's own rows of a version's team; members who left do not count, and
// the module takes no writes.
TEST_F(ProjectWriteTest, TheTeamStoreListsTheUsersActiveRows)
{
    const std::string sid = session("vesely");
    const auto vesely = authOf("Veselý");
    // The state picks the demo row to look for and also decides what the list should give.
    struct Case {
        const char* what;
        QString state;
    };
    for (const Case& c : { Case { "a member", u"A"_s }, Case { "a member who left", u"N"_s } }) {
        SCOPED_TRACE(c.what);
        // The version is searched in the demo data instead of being fixed in the test. Ordering by
        // ID makes the choice the same on each run.
        const std::int64_t version = m_storage->read([&](QSqlDatabase& db) {
            return appserver::scalar(db,
                u"SELECT ID_VER FROM PP_PROJ_TEAM WHERE ID_AUTH = ? AND STATE = ? ORDER BY ID LIMIT 1"_s,
                { qlonglong(vesely), c.state })
                .toLongLong();
        });
        // With no matching row the empty lists expected below would prove nothing, so the test
        // stops here.
        ASSERT_GT(version, 0) << "the demo data has such a team row";
        result(sid, "TdsnProjectTeam", "setFiltr",
            { filter({ { "ID_VER", "opEqual", std::to_string(version) },
                  { "ID_AUTH", "opEqual", std::to_string(vesely) } }),
                "PROJECT_TEAM" });
        const Json rows = result(sid, "TdsnProjectTeam", "getResult", { "PROJECT_TEAM" });
        if (c.state == u"A"_s) {
            EXPECT_EQ(column(rows, "FULL_NAME"), std::vector<std::string>({ "Ing. arch. Pavel Veselý" }));
            EXPECT_EQ(rows["ID_VER"], Json::array({ version }));
        } else {
            // A row for this person and version does exist, as the query found it; the list must
            // leave it out for its state.
            EXPECT_TRUE(column(rows, "FULL_NAME").empty());
        }
    }
    const Json row = record("u_RecProjectTeam.TProjectTeamRecord", { { "ID", 0 } });
    EXPECT_TRUE(refused(call(sid, "TdsnProjectTeam", "addRecord", { row, "DEFAULT", false }),
        appserver::CodeBadRequest, "pole ID_VER nesmí být prázdné."));
}

TEST_F(ProjectWriteTest, ActionsOfAVersion)
{
    const auto created = newProject();
    const std::int64_t version = created.second;
    // Written with the client's own record class, so every field passes its codec.
    auto action = [&](std::int64_t row, const std::string& name) {
        // A row of 0 makes a new action, otherwise the record addresses an existing one. Dates,
        // subject and place are the same every time, so an update differs from the original in its
        // name alone.
        TProjectActionRecord a;
        a.ID = row;
        a.IDVer = version;
        a.Name = QString::fromStdString(name);
        a.StartDate = *platform::DateTime::fromParts(2026, 4, 1);
        a.StopDate = *platform::DateTime::fromParts(2026, 10, 31);
        a.IdSubj = 3;
        a.IdPlace = 4;
        // The record class has its own JSON form, so it is written out as text and parsed again
        // into the type the test calls take.
        return Json::parse(TProjectActionRecord::ToJSON(&a).dump());
    };
    EXPECT_EQ(
        call(session("cerna"), "TdsnProjectAction", "addRecord", { action(0, "Lávka"), "DEFAULT", false })
            .errorCode(),
        3);
    const auto row = result(
        m_fiala, "TdsnProjectAction", "addRecord", { action(0, "Lávka"), "DEFAULT", true })["fields"]["ID"]
                         .get<std::int64_t>();
    const Json read = result(m_fiala, "TdsnProjectAction", "getRecord", { row });
    EXPECT_EQ(read["ID_VER"], Json::array({ version }));
    EXPECT_EQ(read["NAME"], Json::array({ "Lávka" }));
    EXPECT_EQ(read["START_DATE"], day(2026, 4, 1));
    EXPECT_EQ(read["STOP_DATE"], day(2026, 10, 31));
    EXPECT_EQ(read["ID_SUBJ"], Json::array({ 3 }));
    EXPECT_EQ(read["ID_PLACE"], Json::array({ 4 }));
    EXPECT_EQ(read["STATE"], Json::array({ "A" }));
    EXPECT_EQ(read["CREATE_ID_AUTH"], Json::array({ authOf("Fiala") }));
    // The request held just the id of the subject, so this name was added by the server.
    EXPECT_FALSE(column(read, "BUSSINESS_NAME").front().empty());

    result(m_fiala, "TdsnProjectAction", "updRecord", { action(row, "Lávka pro pěší"), "DEFAULT", false });
    // Stays set to the end of the test; the lists after archiving and after the last refusal read
    // through it too.
    result(m_fiala, "TdsnProjectAction", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(version) } }), "DEFAULT" });
    EXPECT_EQ(column(result(m_fiala, "TdsnProjectAction", "getResult", { "DEFAULT" }), "NAME"),
        std::vector<std::string>({ "Lávka pro pěší" }));

    // Archived, an action stays listed, takes no changes and is never renewed.
    result(m_fiala, "TdsnProjectAction", "delRecord", { action(row, ""), "DEFAULT", true });
    EXPECT_EQ(column(result(m_fiala, "TdsnProjectAction", "getResult", { "DEFAULT" }), "STATE"),
        std::vector<std::string>({ "N" }));
    // Fiala may still edit this version, so code 2 comes from the action being archived.
    EXPECT_EQ(call(m_fiala, "TdsnProjectAction", "updRecord", { action(row, "Znovu"), "DEFAULT", false })
                  .errorCode(),
        2);
    EXPECT_TRUE(
        refused(call(m_fiala, "TdsnProjectAction", "undelRecord", { action(row, ""), "DEFAULT", false }),
            appserver::CodeUnknownMethod, "Metoda: neznámá metoda TdsnProjectAction.undelRecord."));

    // A finished version takes no actions, also not from the administrator.
    setState(version, 40);
    // Vesely passes the edit right on any project as administrator, so the expected code is 2: the
    // finished state is what stops him.
    EXPECT_EQ(
        call(session("vesely"), "TdsnProjectAction", "addRecord", { action(0, "Pozdě"), "DEFAULT", false })
            .errorCode(),
        2);
    // One row is left, the archived action, so the refused call added nothing.
    EXPECT_EQ(column(result(m_fiala, "TdsnProjectAction", "getResult", { "DEFAULT" }), "NAME").size(), 1u);
}

TEST_F(ProjectWriteTest, ArchivingAndRenewingAProjectNeedTheEditRight)
{
    const auto created = newProject();
    // Both archiving and renewing need no more than the project's id.
    const Json project = projectRecord({ { "Id", created.first } });
    const std::string cerna = session("cerna");
    struct Case {
        const char* what;
        const std::string* user;
        const char* method;
        int error;
    } cases[] = {
        { "plain user archives", &cerna, "delRecord", 3 },
        { "creator archives", &m_fiala, "delRecord", 0 },
        { "creator archives again", &m_fiala, "delRecord", 2 },
        { "plain user renews", &cerna, "undelRecord", 3 },
        { "creator renews", &m_fiala, "undelRecord", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call(*c.user, "TdsnProject", c.method, { project, "DEFAULT", false }).errorCode(), c.error);
    }
    // The last row renewed the project, so it must be active again.
    EXPECT_EQ(
        result(m_admin, "TdsnProject", "getRecordMain", { created.first })["STATE"], Json::array({ "A" }));
}

TEST_F(ProjectWriteTest, EveryWriteOfTheVersionIsAudited)
{
    const auto created = newProject();
    const std::int64_t id = created.first;
    const std::int64_t version = created.second;
    // From here to the editor's removal the order of calls is the order of audit rows expected
    // below; a call added or moved changes that list.
    rename(m_fiala, id, version, "Auditovaný název");
    result(m_fiala, "TdsnProject", "changeState",
        { projectRecord({ { "IdVersion", version }, { "IdState", 20 } }), "DEFAULT", false });
    result(m_fiala, "TdsnProject", "setProjectDates", Json::array({ projectRecord(keyDates(id, version)) }));
    const auto row = addEditor(version, authOf("Černá"));
    result(m_fiala, "TdsnProjectEditor", "delRecord", { editor(row, 0, 0), "DEFAULT", false });
    // A refused write leaves nothing.
    rename(session("cerna"), id, version, "Cizí název");

    // Sorting by ID puts the audit rows in the order they were written, which the comparison
    // needs.
    result(m_fiala, "TdsnProjectAudit", "setOrder", { order({ { "ID", false } }), "DEFAULT" });
    result(m_fiala, "TdsnProjectAudit", "setFiltr",
        { filter({ { "ID_VER", "opEqual", std::to_string(version) } }), "DEFAULT" });
    const Json audit = result(m_fiala, "TdsnProjectAudit", "getResult", { "DEFAULT" });
    // In turn: the founding, the rename, the state move, the key dates, the editor added, the
    // editor removed. Cerna's refused rename would show up as a seventh entry.
    EXPECT_EQ(column(audit, "LAST_ACTION"), std::vector<std::string>({ "I", "U", "U", "U", "I", "D" }));
    // The column helper yields text, so the id is turned into text as well.
    EXPECT_EQ(column(audit, "CREATE_ID_AUTH"), std::vector<std::string>(6, std::to_string(authOf("Fiala"))));
}

TEST_F(ProjectWriteTest, ThePublicSupportChangesOnlyWhileTheVersionIsNew)
{
    const auto created = newProject();
    Json fields = dialogFields();
    fields["Id"] = created.first;
    fields["IdVersion"] = created.second;
    struct Case {
        int state;
        int pub;
        int error;
    } cases[] = { { 10, 3, 0 }, { 20, 3, 0 }, { 20, 2, 2 }, { 30, 1, 2 }, { 10, 1, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " pub " + std::to_string(c.pub));
        // The version's state is set directly, while the record keeps sending the dialog's IdState
        // of 10; the expected codes follow the stored state.
        setState(created.second, c.state);
        fields["IdPub"] = c.pub;
        EXPECT_EQ(call(m_fiala, "TdsnProject", "updRecordInit", { projectRecord(fields), "DEFAULT", false })
                      .errorCode(),
            c.error);
    }
    EXPECT_EQ(
        result(m_fiala, "TdsnProject", "getRecordMain", { created.first })["ID_PUB"], Json::array({ 1 }));
}
