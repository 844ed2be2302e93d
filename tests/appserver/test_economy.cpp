/*
 * Drives the economy modules of the server through logged-in sessions and checks what they store,
 * list and refuse. A test takes an empty record from the kind's class, fills it with recognisable
 * values, sends it with result() or, where a refusal is expected, call(), then reads the row back
 * and compares it column by column. The table of kinds ties module name, record class and database
 * table together, and the parametrised tests run once for each entry. Rights and foreign projects
 * are prepared straight in the storage. Refusals are told apart by error code: 3 is a missing
 * right, 2 a state or value that forbids the write.
 */
#include "ServerFixture.h"
#include "server/JsonCodec.h"
#include "server/u_recProjectEco.h"

#include <QDate>
#include <cctype>
#include <set>
#include <sstream>

using namespace Qt::StringLiterals;

namespace {

// The kinds as the client addresses them; the record classes give the fields.
struct EcoKind {
    // Does triple duty: it completes the module name, in capitals it completes the table name
    // PP_PROJ_ECO_..., and it names the test instance, so it must stay unique and alphanumeric.
    const char* code;
    // demoRow knows two marks: HASH_MD5 is tested as text, and whatever else stands here is tested
    // as a number in ID_DOC.
    const char* importMark; // the column that marks an imported row
    const wire::ClassInfo& (*record)();
};

// The order is part of the contract: later tests pick kinds by index, 2 for Bil, 8 for Trd, 9 for
// Bud and 10 for Ass. Add new kinds at the end, and raise the count of 11 codes that the overview
// test expects.
const EcoKind kinds[] = { { "Con", "ID_DOC", TProjectEcoConRecord::describe },
    { "Ord", "ID_DOC", TProjectEcoOrdRecord::describe }, { "Bil", "ID_DOC", TProjectEcoBilRecord::describe },
    { "Tdi", "ID_DOC", TProjectEcoTdiRecord::describe }, { "Tdo", "ID_DOC", TProjectEcoTdoRecord::describe },
    { "Din", "ID_DOC", TProjectEcoDinRecord::describe }, { "Dou", "ID_DOC", TProjectEcoDouRecord::describe },
    { "Dab", "HASH_MD5", TProjectEcoDabRecord::describe },
    { "Trd", "ID_DOC", TProjectEcoTrdRecord::describe },
    { "Bud", "HASH_MD5", TProjectEcoBudRecord::describe },
    { "Ass", "ID_DOC", TProjectEcoAssRecord::describe } };

std::string moduleOf(const EcoKind& k)
{
    return std::string("TdsnProjectEco") + k.code;
}

// The record of the kind as created: every field empty, in the class's order.
Json emptyRecord(const EcoKind& k)
{
    // The class writes its own empty record, so a field added to the class enters these tests by
    // itself. Dumping to text and parsing again gives a Json the tests can alter freely.
    const auto record = k.record().create();
    return Json::parse(wire::toJson(record.get()).dump());
}

// The column of a field: its name in capitals with underscores, but for the five fields whose
// names differ from their columns.
std::string columnOf(const std::string& field)
{
    // Looked up before the general rule, which would turn CostPumped into COST_PUMPED, a name that
    // is not the column's.
    static const std::map<std::string, std::string> named = { { "AgentNumber", "AGEND_NUMBER" },
        { "CostRevised", "COST_REVIS" }, { "CostReserverd", "COST_RESERV" }, { "CostPumped", "COST_PUMP" },
        { "CostBalanced", "COST_BALANCE" } };
    if (const auto it = named.find(field); it != named.end())
        return it->second;
    // An underscore goes before each capital but the first letter, so IdProj becomes ID_PROJ and
    // DocYear becomes DOC_YEAR. Digits get none, and two capitals in a row are parted as well.
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The cast matters because isupper and toupper are undefined for a negative char, which a
        // non-ASCII byte can be.
        if (i > 0 && std::isupper(static_cast<unsigned char>(field[i])))
            out += '_';
        out += char(std::toupper(static_cast<unsigned char>(field[i])));
    }
    return out;
}

// Dates and amounts both travel as an array holding one string; only a date has its parts
// separated by line breaks. The array must not be empty and must start with a string, as its first
// element is read unchecked.
bool isDate(const Json& value)
{
    return value.is_array() && value[0].get<std::string>().find('\r') != std::string::npos;
}

// Distinct values for every field of an empty record; `variant` makes a second set for an edit.
Json filled(Json record, qint64 project, int variant)
{
    // Variant 1 starts 40 higher, so a record of up to 40 fields shares no number between the two
    // variants. Its first field gets n = 41: an amount becomes 1041,25 and a date 2025-6-14, from
    // 1 + 41 % 12 and 1 + 41 % 28.
    int n = variant * 40;
    for (auto& [name, value] : record["fields"].items()) {
        // Counted before the skip below, so a value depends on the field's place in the record and
        // not on which fields are left out.
        ++n;
        if (name == "Id" || name == "State")
            continue;
        // The order of the branches matters: named fields come first because they need a real
        // project and a real date, and isDate comes before the plain array test because a date is
        // an array too. The document day is 2025-2-28 for variant 0 and 2024-3-28 for variant 1,
        // both in the calendar; generated days also stop at 28, which every month has. Numbers
        // without a branch of their own stay as created.
        if (name == "IdProj")
            value = project;
        else if (name == "DocYear")
            value = 2025 - variant;
        else if (name == "DocMonth")
            value = 2 + variant;
        else if (name == "DocDay")
            value = 28;
        else if (value.is_string())
            value = "Č" + name.substr(0, 6) + std::to_string(n);
        else if (isDate(value))
            value = Json::array({ "2025\r\n" + std::to_string(1 + n % 12) + "\r\n"
                + std::to_string(1 + n % 28) + "\r\n0\r\n0\r\n0\r\n0\r\n" });
        else if (value.is_array())
            value = Json::array({ std::to_string(1000 + n) + ",25" });
    }
    // The record came in by value, so the caller's empty one is unchanged.
    return record;
}

// The stored row holds every field the record sent.
void expectStored(const Json& row, const Json& record)
{
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(row.is_object());
    for (const auto& [name, value] : record["fields"].items()) {
        // The server assigns the Id and decides the State, so neither has to match what was sent.
        // Tests check the state on their own.
        if (name == "Id" || name == "State")
            continue;
        SCOPED_TRACE(name);
        const std::string column = columnOf(name);
        ASSERT_TRUE(row.contains(column)) << column;
        // A row maps each column to an array of values, one per listed row; getRecord returns a
        // single row, hence element 0.
        const Json& stored = row[column][0];
        // The sent date has unpadded parts on separate lines, the stored one is padded text: 2025,
        // 6 and 14 must come back as 2025-06-14 00:00:00.000. The time parts are taken to be zero,
        // as filled() sends them.
        if (isDate(value)) {
            const QStringList lines = QString::fromStdString(value[0].get<std::string>()).split(u"\r\n"_s);
            const QString expected = u"%1-%2-%3 00:00:00.000"_s.arg(lines[0])
                                         .arg(lines[1].toInt(), 2, 10, QLatin1Char('0'))
                                         .arg(lines[2].toInt(), 2, 10, QLatin1Char('0'));
            EXPECT_EQ(stored, expected.toStdString());
        } else if (value.is_array()) {
            // Amounts are sent with a decimal comma but come back as JSON numbers, so 1041,25 is
            // read as 1041.25 before comparing. The text must contain a comma, which filled()
            // guarantees with its ending ,25.
            std::string text = value[0].get<std::string>();
            text[text.find(',')] = '.';
            EXPECT_DOUBLE_EQ(stored.get<double>(), std::stod(text));
        } else {
            EXPECT_EQ(stored, value);
        }
    }
}

class EconomyTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // The demo accounts the tests log in as share novak's password.
        shareNovaksPassword();
    }

    // The insert selects from both tables, so an unknown login or right code adds no row and
    // raises no error here; it shows only when a later call is refused. Callers grant before they
    // open the session that is to use the right.
    void grant(const char* login, const char* right)
    {
        m_storage->write([&](QSqlDatabase& db) {
            appserver::run(db,
                u"INSERT INTO KM_AUTH_RIGHT (ID_AUTH, ID_RIGHT) SELECT a.ID, r.ID FROM KM_AUTH a, KM_RIGHT r "
                "WHERE a.LOGIN_NAME = ? AND r.CODE = ?"_s,
                { QString::fromLatin1(login), QString::fromLatin1(right) });
        });
    }

    // An active project that novak founded.
    qint64 project()
    {
        // The lowest ID is taken, so repeated calls within a test agree on the project as long as
        // it stays active and novak's.
        return m_storage->read([](QSqlDatabase& db) {
            return appserver::scalar(db,
                u"SELECT p.ID FROM PP_PROJ p JOIN KM_AUTH a ON a.ID = p.CREATE_ID_AUTH "
                "WHERE a.LOGIN_NAME = 'novak' AND p.STATE = 'A' AND p.ID_CAT = 1 ORDER BY p.ID LIMIT 1"_s)
                .toLongLong();
        });
    }

    // The whole list of a module, filtered to one project.
    Json list(const std::string& sid, const std::string& module, qint64 projectId)
    {
        // The filter is kept for the session under the name DEFAULT, so it must be set before
        // getResult. It also outlives this call: the overview test asks for getRecordCount
        // afterwards and expects the count of the same project.
        result(sid, module, "setFiltr",
            { filter({ { "ID_PROJ", "opEqual", std::to_string(projectId) } }), "DEFAULT" });
        return result(sid, module, "getResult", { "DEFAULT" });
    }

    // A demo row of the kind in the given state, imported or entered by hand.
    qint64 demoRow(const EcoKind& k, bool imported, const char* state)
    {
        // A null mark counts the same as a blank hash or a zero document number: entered by hand.
        const QString mark = QLatin1String(k.importMark) == QLatin1String("HASH_MD5")
            ? u"TRIM(COALESCE(HASH_MD5, '')) <> ''"_s
            : u"COALESCE(ID_DOC, 0) <> 0"_s;
        const QString table = u"PP_PROJ_ECO_"_s + QString::fromLatin1(k.code).toUpper();
        return m_storage->read([&](QSqlDatabase& db) {
            // The table name and the condition are put into the text because neither can be a
            // bound value. The condition itself yields 1 or 0, so comparing it with the bound
            // number picks imported or hand-entered rows with one query.
            return appserver::scalar(db,
                u"SELECT ID FROM %1 WHERE (%2) = ? AND STATE = ? ORDER BY ID LIMIT 1"_s.arg(table, mark),
                { imported ? 1 : 0, QString::fromLatin1(state) })
                .toLongLong();
        });
    }

    // Enough for delRecord and undelRecord, which go by the Id. The other fields stay empty on
    // purpose: if archiving wrote them to the row, the comparison after it would fail.
    Json idOnly(const EcoKind& k, qint64 id)
    {
        Json r = emptyRecord(k);
        r["fields"]["Id"] = id;
        return r;
    }
};

class EconomyKindTest : public EconomyTest, public ::testing::WithParamInterface<EcoKind> { };

// Takes one row through its whole life as admin, reading it back after each step, since the answer
// to a write alone does not prove what was stored.
TEST_P(EconomyKindTest, NewEditArchiveRenewRoundTripFieldByField)
{
    const EcoKind& k = GetParam();
    const std::string module = moduleOf(k);
    const std::string sid = session("admin");
    const qint64 projectId = project();
    result(sid, module, "setFiltr",
        { filter({ { "ID_PROJ", "opEqual", std::to_string(projectId) } }), "DEFAULT" });

    Json added = filled(emptyRecord(k), projectId, 0);
    added["fields"]["State"] = "N"; // the state is the server's
    const Json answer = result(sid, module, "addRecord", { added, "DEFAULT", true });
    const qint64 id = answer["fields"]["ID"].get<qint64>();
    ASSERT_GT(id, 0);
    EXPECT_GT(answer["fields"]["Position"].get<qint64>(), 0);
    Json row = result(sid, module, "getRecord", { id });
    expectStored(row, added);
    EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ "A" }));
    // The creator is the account of the session that added the row.
    EXPECT_EQ(column(row, "CREATE_PERSON_NAME"), std::vector<std::string>({ "Správce Systému" }));

    // Variant 1 differs from the first set in the generated values, so a column that the update
    // forgets keeps its old value and is caught.
    Json edited = filled(emptyRecord(k), projectId, 1);
    edited["fields"]["Id"] = id;
    // An edit must not archive the row through the State it carries.
    edited["fields"]["State"] = "N";
    result(sid, module, "updRecord", { edited, "DEFAULT", true });
    row = result(sid, module, "getRecord", { id });
    expectStored(row, edited);
    EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ "A" }));

    // Archive and renew change the state and nothing else, whatever the record carries.
    const Json beforeArchive = row;
    result(sid, module, "delRecord", { idOnly(k, id), "DEFAULT", true });
    row = result(sid, module, "getRecord", { id });
    EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ "N" }));
    // With the old state copied back, the two rows must be equal as a whole, which also covers
    // columns that no field of the record maps to.
    Json unchanged = row;
    unchanged["STATE"] = beforeArchive["STATE"];
    EXPECT_EQ(unchanged, beforeArchive);
    // The edit that passed a moment ago is refused now, so the archived state alone is the reason.
    const Reply archivedEdit = call(sid, module, "updRecord", { edited, "DEFAULT", true });
    EXPECT_EQ(archivedEdit.status, 500);
    EXPECT_EQ(archivedEdit.errorCode(), 2);
    result(sid, module, "undelRecord", { idOnly(k, id), "DEFAULT", true });
    row = result(sid, module, "getRecord", { id });
    EXPECT_EQ(column(row, "STATE"), std::vector<std::string>({ "A" }));
    expectStored(row, edited);
}

// The same writes are tried by a viewer and then by the founder, so the difference lies in the
// rights and not in the data.
TEST_P(EconomyKindTest, WritesNeedTheProjectEditRight)
{
    const EcoKind& k = GetParam();
    const std::string module = moduleOf(k);
    const qint64 projectId = project();
    // Admin enters the row, so the viewer's edit and archive aim at a row that exists and the
    // refusal cannot come from a missing one.
    const qint64 handEntered = result(session("admin"), module, "addRecord",
        { filled(emptyRecord(k), projectId, 0), "DEFAULT", false })["fields"]["ID"]
                                   .get<qint64>();
    Json edit = filled(emptyRecord(k), projectId, 1);
    edit["fields"]["Id"] = handEntered;

    // svobodova sees the economy but is neither the founder nor a project administrator.
    const std::string viewer = session("svobodova");
    // undelRecord is sent for a row that is not archived and must still give code 3: the right is
    // judged before the state.
    for (const auto& [method, record] : std::vector<std::pair<const char*, Json>> {
             { "addRecord", filled(emptyRecord(k), projectId, 0) }, { "updRecord", edit },
             { "delRecord", idOnly(k, handEntered) }, { "undelRecord", idOnly(k, handEntered) } }) {
        SCOPED_TRACE(method);
        const Reply r = call(viewer, module, method, { record, "DEFAULT", true });
        EXPECT_EQ(r.status, 500);
        EXPECT_EQ(r.errorCode(), 3);
    }

    // The founder writes once he sees the economy and holds its edit right.
    grant("novak", "Role_Project_Economy_View");
    grant("novak", "Role_Project_Economy_Edit");
    const std::string founder = session("novak");
    // This is the very edit the viewer was refused.
    result(founder, module, "updRecord", { edit, "DEFAULT", true });
    const Json added
        = result(founder, module, "addRecord", { filled(emptyRecord(k), projectId, 0), "DEFAULT", true });
    EXPECT_GT(added["fields"]["ID"].get<qint64>(), 0);
}

TEST_P(EconomyKindTest, ImportedRowsAreArchivedButNeverEdited)
{
    const EcoKind& k = GetParam();
    const std::string module = moduleOf(k);
    const std::string manager = session("vesely");
    // ASSERT_GT stops the test if the demo data hold no active imported row of this kind, as the
    // rest would then prove nothing.
    const qint64 imported = demoRow(k, true, "A");
    ASSERT_GT(imported, 0);
    const Json before = result(manager, module, "getRecord", { imported });
    // The edit keeps the row's own project, so the refusal with code 2 is not about moving the
    // document.
    Json edit = filled(emptyRecord(k), before["ID_PROJ"][0].get<qint64>(), 1);
    edit["fields"]["Id"] = imported;
    const Reply r = call(manager, module, "updRecord", { edit, "DEFAULT", true });
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.errorCode(), 2);
    // Compares the whole row, so a refused edit may not leave even part of its values behind.
    EXPECT_EQ(result(manager, module, "getRecord", { imported }), before);

    result(manager, module, "delRecord", { idOnly(k, imported), "DEFAULT", true });
    EXPECT_EQ(column(result(manager, module, "getRecord", { imported }), "STATE"),
        std::vector<std::string>({ "N" }));
}

// novak is refused although he founded a project: founding alone does not open the economy, the
// view right does.
TEST_P(EconomyKindTest, ReadsNeedTheEconomyViewRight)
{
    const std::string module = moduleOf(GetParam());
    for (const char* login : { "cerna", "novak" }) {
        SCOPED_TRACE(login);
        const std::string sid = session(login);
        // The parameters are well formed, and record 1 need not exist for the kind, as the right
        // is expected to be checked first.
        for (const auto& [method, params] :
            std::vector<std::pair<const char*, Json>> { { "getResultLimit", { 1, 25, "DEFAULT" } },
                { "getResult", { "DEFAULT" } }, { "getRecordCount", { "DEFAULT" } }, { "getRecord", { 1 } },
                { "getLastImport", { project() } } }) {
            SCOPED_TRACE(method);
            const Reply r = call(sid, module, method, params);
            EXPECT_EQ(r.status, 500);
            EXPECT_EQ(r.errorCode(), 3);
        }
    }
    // Counterpart to the refusals: with the view right the same module answers, and it has rows to
    // count.
    EXPECT_GT(result(session("svobodova"), module, "getRecordCount", { "DEFAULT" }).get<qint64>(), 0);
}

// The code becomes the last part of the test's name, as in .../Con, so a failure shows its kind
// and one kind can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Kinds, EconomyKindTest, ::testing::ValuesIn(kinds),
    [](const ::testing::TestParamInfo<EcoKind>& info) { return std::string(info.param.code); });

// The overview's pages are slices of its rows in the list's order (the date, the kind, the id),
// whatever a page's size: one row, a few, the project's count, more, a page cut by the end, one past
// it and an empty one.
TEST_F(EconomyTest, OverviewPagesAreSlicesOfTheListInItsOrder)
{
    // The project with the most documents leaves room for pages that end inside the list; the
    // lower ID breaks a tie.
    const qint64 project = value(
        u"SELECT ID_PROJ FROM PP_PROJ_ECO_ALL GROUP BY ID_PROJ ORDER BY COUNT(*) DESC, ID_PROJ LIMIT 1"_s);
    std::vector<std::string> ordered;
    std::istringstream rows(rowsOf(u"SELECT ID FROM PP_PROJ_ECO_ALL WHERE ID_PROJ = ? "
                                   "ORDER BY EFFECTIVE_DATE, VOUCHER_SHORTCUT COLLATE CZECH, ID"_s,
        { project }));
    // Each line of the text is one row with its columns parted by bars, so the ID is what stands
    // before the first bar.
    for (std::string line; std::getline(rows, line);)
        ordered.push_back(line.substr(0, line.find('|')));
    const int n = int(ordered.size());
    // Fewer rows would make some of the cases below coincide or cut a page that is meant to be
    // full.
    ASSERT_GE(n, 5);
    const std::string sid = session("vesely");
    result(sid, "TdsnProjectEcoAll", "setFiltr",
        { filter({ { "ID_PROJ", "opEqual", std::to_string(project) } }), "DEFAULT" });
    const struct {
        int from, count;
    } cases[]
        = { { 1, 1 }, { 2, 3 }, { 1, n }, { 1, 25 }, { 2, n - 1 }, { n - 1, 5 }, { n + 1, 5 }, { 1, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << ", " << c.count << " of " << n);
        // Pages count from 1 and are clamped to the list, which keeps the iterators valid. With n
        // = 30, the case from 29 for 5 gives first 28 and last 30, so two IDs; from 31 gives 30
        // and 30, an empty page.
        const int first = std::min(c.from - 1, n);
        const int last = std::min(first + c.count, n);
        const std::vector<std::string> expected(ordered.begin() + first, ordered.begin() + last);
        EXPECT_EQ(
            column(result(sid, "TdsnProjectEcoAll", "getResultLimit", { c.from, c.count, "DEFAULT" }), "ID"),
            expected);
    }
}

TEST_F(EconomyTest, OverviewListsTheDocumentsOfEveryKind)
{
    // The project administrator reads the documents of every project.
    const std::string sid = session("vesely");
    std::set<std::string> codes;
    int projectsWithDocuments = 0;
    for (qint64 projectId = 1; projectId <= 40; ++projectId) {
        // Kinds live in separate tables, so an ID can occur in several of them and only the pair
        // of code and ID names a document. A multiset keeps repeats, so a document listed twice is
        // noticed.
        std::multiset<std::pair<std::string, std::string>> fromKinds;
        for (const EcoKind& k : kinds) {
            std::string code = k.code;
            // The overview shows the kind as its code in capitals.
            for (char& c : code)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            for (const std::string& id : column(list(sid, moduleOf(k), projectId), "ID")) {
                fromKinds.insert({ code, id });
                codes.insert(code);
            }
        }
        const Json all = list(sid, "TdsnProjectEcoAll", projectId);
        const auto shortcuts = column(all, "VOUCHER_SHORTCUT");
        const auto ids = column(all, "ID");
        std::multiset<std::pair<std::string, std::string>> listed;
        // Both columns come from one result, so the same index means the same row.
        for (size_t i = 0; i < ids.size(); ++i)
            listed.insert({ shortcuts[i], ids[i] });
        EXPECT_EQ(listed, fromKinds) << "project " << projectId;
        // Counts under the filter that list() has just set for the overview in this session.
        EXPECT_EQ(result(sid, "TdsnProjectEcoAll", "getRecordCount", { "DEFAULT" }).get<qint64>(),
            qint64(fromKinds.size()));
        projectsWithDocuments += fromKinds.empty() ? 0 : 1;
    }
    EXPECT_EQ(codes.size(), 11u); // the demo data hold every kind
    // Projects without documents compare equal trivially, so enough of them must have some for the
    // loop to mean anything.
    EXPECT_GE(projectsWithDocuments, 8);

    const Reply refused = call(session("cerna"), "TdsnProjectEcoAll", "getResultLimit", { 1, 25, "DEFAULT" });
    EXPECT_EQ(refused.errorCode(), 3);
    // This session may read the overview, so code 5 is not about rights: the overview takes no new
    // records.
    EXPECT_EQ(call(sid, "TdsnProjectEcoAll", "addRecord", { Json(nullptr), "DEFAULT", true }).errorCode(), 5);
}

// Amounts may arrive with a decimal comma and an exponent, with or without a plus sign. 2,5E-1
// must be stored as 0.25, and 1,23456789012E+12 as 1234567890120, which also exceeds 32 bits.
TEST_F(EconomyTest, ScientificAmountsAreRead)
{
    const std::string sid = session("admin");
    const EcoKind& bill = kinds[2];
    Json r = filled(emptyRecord(bill), project(), 0);
    const std::pair<const char*, double> cases[] = { { "1,5E+3", 1500 }, { "2,5E-1", 0.25 },
        { "7,125E2", 712.5 }, { "1E+2", 100 }, { "1,23456789012E+12", 1234567890120 } };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        // Only Cost changes between rounds; every round adds a row of its own.
        r["fields"]["Cost"] = Json::array({ text });
        const qint64 id
            = result(sid, moduleOf(bill), "addRecord", { r, "DEFAULT", false })["fields"]["ID"].get<qint64>();
        EXPECT_DOUBLE_EQ(result(sid, moduleOf(bill), "getRecord", { id })["COST"][0].get<double>(), value);
    }
}

// The document day is sent as three separate numbers, so they can form a day that does not exist.
// 2024-2-29 passes because 2024 is a leap year, while 2025-2-29 does not; zero and one past the
// end are tried for month and day.
TEST_F(EconomyTest, DateOutsideTheCalendarIsRefused)
{
    const std::string sid = session("admin");
    const EcoKind& rebooking = kinds[8];
    struct Case {
        int year, month, day;
        bool valid;
    } cases[]
        = { { 2024, 2, 29, true }, { 2025, 12, 31, true }, { 2025, 2, 29, false }, { 2025, 13, 1, false },
              { 2025, 0, 10, false }, { 2025, 4, 31, false }, { 2025, 6, 0, false }, { 2025, 1, 32, false } };
    Json good = filled(emptyRecord(rebooking), project(), 0);
    // This row has a valid day and exists only to be the target of the updates below.
    const qint64 id
        = result(sid, moduleOf(rebooking), "addRecord", { good, "DEFAULT", false })["fields"]["ID"]
              .get<qint64>();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        Json r = filled(emptyRecord(rebooking), project(), 0);
        r["fields"]["DocYear"] = c.year;
        r["fields"]["DocMonth"] = c.month;
        r["fields"]["DocDay"] = c.day;
        EXPECT_EQ(
            call(sid, moduleOf(rebooking), "addRecord", { r, "DEFAULT", false }).status == 200, c.valid);
        // The same record now addresses the existing row, so adding and editing must judge the day
        // alike.
        r["fields"]["Id"] = id;
        EXPECT_EQ(
            call(sid, moduleOf(rebooking), "updRecord", { r, "DEFAULT", false }).status == 200, c.valid);
    }
}

TEST_F(EconomyTest, ImportIsRememberedAsTheKindsLastImport)
{
    const std::string manager = session("vesely");
    const qint64 projectId = project();
    const std::string before
        = result(manager, "TdsnProjectEcoBil", "getLastImport", { projectId }).get<std::string>();
    // The demo data fix this time, which gives the comparison after the import a known start.
    EXPECT_EQ(before, "2026-01-05 06:00:00.000");
    // svobodova may view the economy but not start an import.
    EXPECT_EQ(call(session("svobodova"), "TdsnProjectEcoBil", "importEcoDocs", { projectId }).errorCode(), 3);
    result(manager, "TdsnProjectEcoBil", "importEcoDocs", { projectId });
    // The import may still be running when its call returns, so its time is read only after the
    // wait.
    ASSERT_TRUE(waitForImports());
    // Comparing as text is enough: the format has a fixed width and runs from year to
    // milliseconds, so a later time is also the greater string.
    EXPECT_GT(
        result(manager, "TdsnProjectEcoBil", "getLastImport", { projectId }).get<std::string>(), before);
    // Where no import is recorded, the answer is the zero day 1899-12-30 and not an error.
    EXPECT_EQ(result(manager, "TdsnProjectEcoCon", "getLastImport", { 999999 }).get<std::string>(),
        "1899-12-30 00:00:00.000");
}

} // namespace

namespace {

using EconomyProjectTest = EconomyTest;

// The project a document belongs to decides, before and after the write: no document moves to
// a project the writer may not edit, and an archived project takes none.
TEST_F(EconomyProjectTest, DocumentsStayWithProjectsTheWriterMayEdit)
{
    const EcoKind& bill = kinds[2];
    const qint64 own = project();
    // Makes a second active project that has nothing to do with novak: admin becomes the founder
    // of the project and its versions, and their editors are removed. Without this, novak might
    // hold a right to it from the demo data and the refusals below would not occur.
    const qint64 other = m_storage->write([&](QSqlDatabase& db) {
        const qint64 id = appserver::scalar(db,
            u"SELECT ID FROM PP_PROJ WHERE ID <> ? AND STATE = 'A' AND ID_CAT = 1 ORDER BY ID LIMIT 1"_s,
            { own })
                              .toLongLong();
        appserver::run(db,
            u"UPDATE PP_PROJ SET CREATE_ID_AUTH = (SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'admin') WHERE ID = ?"_s,
            { id });
        appserver::run(db,
            u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = (SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'admin') "
            "WHERE ID_PROJ = ?"_s,
            { id });
        appserver::run(db,
            u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER IN (SELECT ID FROM PP_PROJ_VER WHERE ID_PROJ = ?)"_s,
            { id });
        return id;
    });
    grant("novak", "Role_Project_Economy_View");
    grant("novak", "Role_Project_Economy_Edit");
    const std::string founder = session("novak");
    const qint64 id = result(founder, moduleOf(bill), "addRecord",
        { filled(emptyRecord(bill), own, 0), "DEFAULT", false })["fields"]["ID"]
                          .get<qint64>();
    // The row lies in a project novak may edit, but the record names the other one, so this fails
    // only if the target project is checked too.
    Json moved = filled(emptyRecord(bill), other, 1);
    moved["fields"]["Id"] = id;
    EXPECT_EQ(call(founder, moduleOf(bill), "updRecord", { moved, "DEFAULT", false }).errorCode(), 3);
    EXPECT_EQ(
        call(founder, moduleOf(bill), "addRecord", { filled(emptyRecord(bill), other, 0), "DEFAULT", false })
            .errorCode(),
        3);
    // Confirms that the refused move left the document where it was.
    EXPECT_EQ(result(founder, moduleOf(bill), "getRecord", { id })["ID_PROJ"][0].get<qint64>(), own);

    // Archived directly in the storage, after the document was added, because from here on the
    // project takes no writes.
    m_storage->write([&](QSqlDatabase& db) {
        appserver::run(db, u"UPDATE PP_PROJ SET STATE = 'N' WHERE ID = ?"_s, { own });
    });
    // Admin can write to active projects, so code 2 here comes from the archived project and not
    // from a missing right.
    const std::string admin = session("admin");
    EXPECT_EQ(
        call(admin, moduleOf(bill), "addRecord", { filled(emptyRecord(bill), own, 0), "DEFAULT", false })
            .errorCode(),
        2);
    EXPECT_EQ(
        call(admin, moduleOf(bill), "delRecord", { idOnly(bill, id), "DEFAULT", false }).errorCode(), 2);
    // A project that does not exist has a code of its own, 4, distinct from archived and forbidden
    // ones.
    EXPECT_EQ(
        call(admin, moduleOf(bill), "addRecord", { filled(emptyRecord(bill), 987654, 0), "DEFAULT", false })
            .errorCode(),
        4);
}

} // namespace

namespace {

using EconomyRequiredTest = EconomyTest;

// What the cards require is required on the server too; the starred columns may stay empty.
TEST_F(EconomyRequiredTest, FieldsTheCardsRequireNeedAValue)
{
    const std::string sid = session("admin");
    // Empty has several forms here: text of only spaces, a zero or negative amount, the zero date
    // 1899-12-30 and a zero year. Whether a zero is refused depends on the kind: Cost must be
    // above zero for Bil but may be zero for Trd, where CostIn may not.
    struct Case {
        const EcoKind* kind;
        const char* field;
        // Held in the form the client sends, so text, number and array values fit one table.
        Json value;
        bool accepted;
    } cases[] = {
        { &kinds[2], "AgendNumber", "   ", false },
        { &kinds[2], "Cost", Json::array({ "0" }), false },
        { &kinds[2], "CostCover", Json::array({ "-1,5" }), false },
        { &kinds[2], "DueDate", Json::array({ "1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n" }), false },
        { &kinds[2], "DocYear", 0, false },
        { &kinds[2], "PolUz", "", true },
        { &kinds[8], "Cost", Json::array({ "0" }), true },
        { &kinds[8], "CostIn", Json::array({ "0" }), false },
        { &kinds[9], "CostReserverd", Json::array({ "0" }), true },
        { &kinds[9], "CostPumped", Json::array({ "0" }), true },
        { &kinds[9], "CostBalanced", Json::array({ "0" }), false },
        { &kinds[10], "AccountDate", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind->code) + "." + c.field);
        // Starts from a fully filled record and spoils one field, so a refusal points to that
        // field alone.
        Json r = filled(emptyRecord(*c.kind), project(), 0);
        r["fields"][c.field] = c.value;
        const Reply reply = call(sid, moduleOf(*c.kind), "addRecord", { r, "DEFAULT", false });
        // The raw reply is printed on failure, since the status alone would not tell which rule
        // refused the record.
        EXPECT_EQ(reply.status == 200, c.accepted) << reply.raw;
        if (!c.accepted)
            EXPECT_EQ(reply.errorCode(), 2);
    }
}

} // namespace
