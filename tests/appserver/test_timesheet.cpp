/*
 * Drives the server's project schedule module through its remote calls and compares the answers
 * and the stored tables with what a save should leave behind. A test usually loads a schedule as
 * column results, turns it into the records a client sends, changes some of them, and sends them
 * between startTransaction and commitTransaction. The rows are staged in the session until the
 * commit, so the tests also cover refusals, row bounds, session loss and rights that change
 * midway. The fixture picks one demo version and fixes its owner, editor and team, and the helpers
 * read that version from a shared field. One test stands apart and checks record decoding without
 * a server call.
 */
#include "ServerFixture.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"
#include "appserver/store/RecordFields.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <functional>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Module name for the schedule calls; the bound of a save is asked of TdsnSystem instead.
const char* const module = "TdsnProjectTimeSheet";

// A date-time in the records' seven-line text form, as one converted field.
Json lines(const QDate& d)
{
    // The parts are not padded: 2 March 2026 becomes "2026\r\n3\r\n2\r\n0\r\n0\r\n0\r\n0\r\n",
    // with the time of day as zeros. The one-element array around the text is part of the form.
    return Json::array(
        { QString::asprintf("%d\r\n%d\r\n%d\r\n0\r\n0\r\n0\r\n0\r\n", d.year(), d.month(), d.day())
                .toStdString() });
}
// Day 0 of a Delphi date-time. It stands for "no date" in the records here: a step sent with it as
// its start is refused as not filled in.
const QDate zeroDay(1899, 12, 30);

Json record(const char* type, const Json& fields)
{
    // Puts the unit name before the record type, so the helpers below give just the type's own
    // name.
    return ServerFixture::record(std::string("u_RecProjectTimeSheet.") + type, fields);
}

// Every field of a step as the client sends it.
Json step(std::int64_t id, std::int64_t version, const std::string& guid, const std::string& name,
    const char* type, int level, const QDate& start, const QDate& stop)
{
    // StepNumber, StepCode and Duration go out as 0 whatever the step is. The tests expect real
    // values back, so the server has to work them out from the order, levels and dates of the
    // rows.
    return record("TTimeSheetStepField",
        { { "ID", id }, { "IDVer", version }, { "GUID", guid }, { "StepNumber", 0 }, { "Name", name },
            { "StepType", type }, { "StepCode", 0 }, { "StartDate", lines(start) },
            { "StopDate", lines(stop) }, { "Duration", 0 }, { "State", "A" }, { "Level", level },
            { "Notification", "N" }, { "NotificationDate", lines(zeroDay) }, { "IDNotification", 0 },
            { "HasChild", false }, { "FinishDate", lines(zeroDay) }, { "IDPhase", 0 } });
}
Json source(std::int64_t id, std::int64_t version, std::int64_t member, std::int64_t stepId,
    const std::string& stepGuid, double share = 100)
{
    // A step can be named by its stored id, by its key, or by both. A step that is not stored yet
    // has no id, so its assignment carries IDStep 0 and the key alone.
    return record("TTimeSheetSourceRelationField",
        { { "ID", id }, { "IDVer", version }, { "IDSource", member }, { "IDStep", stepId }, { "Snip", share },
            { "State", "A" }, { "GUID", "" }, { "GUIDSource", "" }, { "GUIDStep", stepGuid } });
}
Json relation(std::int64_t id, std::int64_t version, std::int64_t child, const std::string& childGuid,
    std::int64_t parent, const std::string& parentGuid)
{
    // The child is the step that waits and the parent the one it waits for; they come back as
    // ID_TSH and ID_PREV_TSH. Mind the order of the arguments: child first, then parent.
    return record("TTimeSheetStepRelationField",
        { { "ID", id }, { "IDVer", version }, { "IDParentStep", parent }, { "IDChildStep", child },
            { "State", "A" }, { "GUID", "" }, { "GUIDParent", parentGuid }, { "GUIDChild", childGuid } });
}

// A field a record carries for its request alone is decoded like a column, checked like one,
// and is no column of the table.
TEST(RequestFields, AreDecodedAndCheckedButNotColumns)
{
    appserver::Module m;
    m.name = u"TdsnProbe"_s;
    m.table = u"PROBE"_s;
    m.columns = { appserver::idColumn(), appserver::text(u"NAME"_s, 10) };
    // The limit of 4 characters is what the cases below play on: "k-1" has 3 and fits, "too-long"
    // has 8 and is refused.
    m.requestFields = { appserver::text(u"GUID_STEP"_s, 4) };
    // The record names the field GUIDStep, while the lookup uses the column-style name GUID_STEP.
    const appserver::RecordFields f(
        m, { { "fields", { { "ID", 5 }, { "Name", "a" }, { "GUIDStep", "k-1" } } } });
    EXPECT_EQ(f.text(u"GUID_STEP"_s, {}), u"k-1"_s);
    EXPECT_FALSE(m.hasColumn(u"GUID_STEP"_s));
    EXPECT_THROW(appserver::RecordFields(m, { { "fields", { { "ID", 5 }, { "GUIDStep", "too-long" } } } }),
        appserver::ServerError);
    // A number in a text field is refused, not turned into the text "7".
    EXPECT_THROW(appserver::RecordFields(m, { { "fields", { { "ID", 5 }, { "GUIDStep", 7 } } } }),
        appserver::ServerError);
}

// The rows of one save by kind. The order within steps matters, because the stored step numbers
// follow the order of sending.
struct Save {
    std::vector<Json> steps, sources, relations;
};

QDate dayOf(const Json& cell)
{
    // Results give dates as text such as "2026-03-02 00:00:00.000", of which the first ten
    // characters are the ISO day. A cell that is not text, such as null, becomes the zero day.
    return cell.is_string()
        ? QDate::fromString(QString::fromStdString(cell.get<std::string>()).left(10), Qt::ISODate)
        : zeroDay;
}

// One version of an open project whose roles the fixture sets: novak owns the project,
// svobodova edits the version, cerna is on its team, dvorak has nothing to do with it.
class TimeSheetTest : public ServerFixture {
protected:
    // Overwrites the owner, state and editors of a demo version, so that a test knows who may save
    // it, and adds rows that a save must refuse to use.
    void SetUp() override
    {
        ServerFixture::SetUp();
        shareNovaksPassword();
        // One with assignments and dependencies to send back.
        version = value(
            u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE "
            "p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND EXISTS (SELECT 1 "
            "FROM PP_PROJ_TSH s WHERE s.ID_VER = v.ID AND s.STEP_NUMBER > 6) AND EXISTS (SELECT 1 FROM "
            "PP_PROJ_TSH_SRC s WHERE s.ID_VER = v.ID) AND EXISTS (SELECT 1 FROM PP_PROJ_TSH_REL r "
            "WHERE r.ID_VER = v.ID) ORDER BY v.ID LIMIT 1"_s);
        // The query asks for a step number above 6, so that tests can index the first six steps
        // and go one row past bounds of 5 and 6. With no such version the assertion fails here and
        // the test body does not run.
        ASSERT_GT(version, 0);
        const qint64 project = value(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { version });
        exec(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { auth("novak"), project });
        // State 20 counts as open, as does the 30 used further down; 40 is the finished state that
        // refuses a save.
        exec(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = ?, ID_STATE = 20 WHERE ID = ?"_s,
            { auth("novak"), version });
        // Editors from the demo data go first, so that svobodova's right to edit rests on the one
        // row added next. A test later withdraws it through editorRow.
        exec(u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER = ?"_s, { version });
        editorRow = exec(u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) VALUES (?, ?, 'A')"_s,
            { version, auth("svobodova") });
        cernaRow = value(u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = ? AND ID_AUTH = ? AND STATE = 'A'"_s,
            { version, auth("cerna") });
        // An existing active membership is reused, so that cerna does not end up on the team
        // twice; 0 means the query found none.
        if (cernaRow == 0)
            cernaRow = exec(
                u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, ?, 'Černá', 'A')"_s,
                { version, auth("cerna") });
        // Whoever else of the accounts is on the team, cerna is the one who gets new work below.
        exec(u"DELETE FROM PP_PROJ_TSH_SRC WHERE ID_VER = ? AND ID_MEM = ?"_s, { version, cernaRow });
        // A member and a step of another version.
        otherVersion = value(
            u"SELECT MIN(ID_VER) FROM PP_PROJ_TSH WHERE ID_VER <> ? AND STEP_NUMBER > 2"_s, { version });
        // This id does exist, so a save naming it has to be refused for belonging to another
        // version and not for being unknown.
        otherStep = value(u"SELECT MAX(ID) FROM PP_PROJ_TSH WHERE ID_VER = ?"_s, { otherVersion });
        otherMember = exec(
            u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, -1, 'Cizí', 'A')"_s,
            { otherVersion });
        // This row is on the team of the version under test but in state 'N', so a check of the
        // version alone would let it through.
        archivedMember = exec(
            u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, -1, 'Odebraný', 'N')"_s,
            { version });
    }

    // The schedule as stored, every table whole, to tell that a refused save wrote nothing.
    std::string schedule()
    {
        return contents("PP_PROJ_TSH") + "#" + contents("PP_PROJ_TSH_SRC") + "#"
            + contents("PP_PROJ_TSH_REL");
    }
    // The version's rows of a table, the columns listed, in id order.
    std::string rows(const char* table, const char* columns)
    {
        // Table and column names cannot be bound as query parameters, so they are put into the
        // text, while the version id is bound.
        return rowsOf(u"SELECT %1 FROM %2 WHERE ID_VER = ? ORDER BY ID"_s.arg(
                          QLatin1String(columns), QLatin1String(table)),
            { version });
    }

    // The schedule as the client loads it and sends it back: stored ids, keys made anew.
    Save loaded(const std::string& sid, const std::string& keyPrefix = "k")
    {
        Save s;
        const Json steps = result(sid, module, "getStepResult", { version });
        // Maps each stored step id to the key made for it. The assignments and dependencies below
        // look their steps up here, so the steps have to be loaded first.
        std::map<std::int64_t, std::string> keys;
        for (size_t i = 0; i < steps["ID"].size(); ++i) {
            const auto id = steps["ID"][i].get<std::int64_t>();
            // Step 12 gets "k12" with the default prefix. Some refusal cases build this key by
            // hand, so a change of the default prefix must be made there too.
            keys[id] = keyPrefix + std::to_string(id);
            // Notification and phase are not taken from the result: step() sends "N", the zero day
            // and phase 0. A test that expects those to survive has to fill them in itself.
            s.steps.push_back(step(id, version, keys[id], steps["NAME"][i].get<std::string>(),
                steps["STEP_TYPE"][i].get<std::string>().c_str(), steps["STEP_LEVEL"][i].get<int>(),
                dayOf(steps["START_DATE"][i]), dayOf(steps["STOP_DATE"][i])));
        }
        const Json sources = result(sid, module, "getSourceRelationResult", { version });
        for (size_t i = 0; i < sources["ID"].size(); ++i) {
            const auto stepId = sources["ID_TSH"][i].get<std::int64_t>();
            // Id and key are both sent, and both must lead to the same step; one refusal case
            // breaks just this.
            s.sources.push_back(source(sources["ID"][i], version, sources["ID_MEM"][i], stepId, keys[stepId],
                sources["SNIP"][i].get<double>()));
        }
        const Json relations = result(sid, module, "getStepRelationResult", { version });
        for (size_t i = 0; i < relations["ID"].size(); ++i) {
            const auto child = relations["ID_TSH"][i].get<std::int64_t>();
            const auto parent = relations["ID_PREV_TSH"][i].get<std::int64_t>();
            s.relations.push_back(
                relation(relations["ID"][i], version, child, keys[child], parent, keys[parent]));
        }
        return s;
    }

    // The client's save: start, every row, commit; the first refused call, or the commit's answer.
    Reply send(const std::string& sid, const Save& s)
    {
        // A start also drops whatever an earlier save left in the session, so send() can be called
        // again after a refusal.
        Reply r = call(sid, module, "startTransaction", { version });
        // Steps go first, so the keys that assignments and dependencies refer to have been sent by
        // the time those rows arrive.
        const std::pair<const char*, const std::vector<Json>*> parts[] = { { "addStep", &s.steps },
            { "addSourceRelation", &s.sources }, { "addStepRelation", &s.relations } };
        // Within this loop rowsOf is the list of rows and hides the function of the same name that
        // rows() uses.
        for (const auto& [method, rowsOf] : parts) {
            for (const Json& row : *rowsOf) {
                // Looks at the reply of the call before, which for the first row is the start.
                // After a refusal no further row goes out and the caller sees the error that came
                // first.
                if (r.status != 200)
                    return r;
                r = call(sid, module, method, Json::array({ row }));
            }
        }
        // The loop does not look at the reply to the last row sent, so it is checked here before
        // the commit.
        return r.status != 200 ? r : call(sid, module, "commitTransaction", Json::array());
    }

    // Two new steps, a step and its sub-step, at the end; cerna works on the sub-step, which
    // waits for row 2.
    Save withNewSteps(Save s)
    {
        // Id -1 marks a step as new, so the key is its one identity. Level 3 directly after level
        // 2 is what makes the second step a sub-step of the first.
        s.steps.push_back(
            step(-1, version, "novy-1", "Oprava fasády", "STEP", 2, QDate(2026, 3, 2), QDate(2026, 3, 11)));
        s.steps.push_back(
            step(-1, version, "novy-2", "Lešení", "STEP", 3, QDate(2026, 3, 5), QDate(2026, 3, 5)));
        // The step has no id yet: IDStep is 0 and "novy-2" alone leads to it. The share of 75
        // differs from the default 100, so it can be recognised when read back.
        s.sources.push_back(source(-1, version, cernaRow, 0, "novy-2", 75));
        // This reference points into s.steps, so it must be taken after the two steps are
        // appended; growing the vector could leave it dangling.
        const Json& second = s.steps[1]["fields"];
        // Joins both ways of naming a step in one row: the child by key only, the parent by its
        // stored id and its key.
        s.relations.push_back(
            relation(-1, version, 0, "novy-2", second["ID"], second["GUID"].get<std::string>()));
        // The argument came by value, so the caller's own Save still holds the rows as loaded and
        // can be compared with the result.
        return s;
    }

    // Filled by SetUp anew for each test. rows() and loaded() take the version from here, so a
    // test that wants another schedule assigns this field first.
    qint64 version = 0, editorRow = 0, cernaRow = 0, otherVersion = 0, otherStep = 0, otherMember = 0,
           archivedMember = 0;
};

TEST_F(TimeSheetTest, NewStepsLandWithTheirAssignmentsAndDependenciesByKey)
{
    const std::string sid = as("novak");
    const Save before = loaded(sid);
    const Reply r = send(sid, withNewSteps(before));
    ASSERT_EQ(r.status, 200) << r.raw;

    const Json steps = result(sid, module, "getStepResult", { version });
    const size_t n = steps["ID"].size();
    ASSERT_EQ(n, before.steps.size() + 2);
    for (size_t i = 0; i < before.steps.size(); ++i)
        EXPECT_EQ(steps["ID"][i], before.steps[i]["fields"]["ID"]) << "stored steps keep their ids";
    // Each step was sent with StepNumber 0, so the numbers 1 to n come from the order of sending.
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(steps["STEP_NUMBER"][i], int(i + 1));
    // The new steps were sent last, the step before its sub-step, so they are the last two rows of
    // the result.
    const auto parentId = steps["ID"][n - 2].get<std::int64_t>();
    const auto childId = steps["ID"][n - 1].get<std::int64_t>();
    EXPECT_EQ(steps["NAME"][n - 1], "Lešení");
    EXPECT_EQ(steps["STEP_LEVEL"][n - 1], 3);
    // 2 to 11 March counted both ends; one day; the new step has a sub-step, the last row none.
    EXPECT_EQ(steps["STEP_DURATION"][n - 2], 10);
    EXPECT_EQ(steps["STEP_DURATION"][n - 1], 1);
    EXPECT_EQ(steps["STEP_CODE"][n - 2], 1);
    EXPECT_EQ(steps["STEP_CODE"][n - 1], 0);
    EXPECT_EQ(steps["START_DATE"][n - 2], "2026-03-02 00:00:00.000");

    const Json sources = result(sid, module, "getSourceRelationResult", { version });
    const auto members = column(sources, "ID_MEM");
    // column() gives its cells as text, hence the conversion of the id. SetUp deleted cerna's
    // assignments, so the one found can only be the new one.
    const auto at
        = size_t(std::find(members.begin(), members.end(), std::to_string(cernaRow)) - members.begin());
    ASSERT_LT(at, members.size());
    EXPECT_EQ(sources["ID_TSH"][at], childId);
    EXPECT_EQ(sources["SNIP"][at], 75.0);
    EXPECT_EQ(sources["ID"].size(), before.sources.size() + 1);

    const Json relations = result(sid, module, "getStepRelationResult", { version });
    ASSERT_EQ(relations["ID"].size(), before.relations.size() + 1);
    // The new dependency was sent without a child id, so finding the sub-step's id here shows that
    // its key was resolved. The check relies on the new row coming last in the result.
    EXPECT_EQ(relations["ID_TSH"].back(), childId);
    EXPECT_EQ(relations["ID_PREV_TSH"].back(), before.steps[1]["fields"]["ID"]);
    EXPECT_NE(parentId, childId);
}

TEST_F(TimeSheetTest, SavingTwiceGivesTheSameRowsAndIds)
{
    const std::string sid = as("novak");
    // Without a reload the client sends its new steps with id -1 again, under the same keys.
    const Save save = withNewSteps(loaded(sid));
    ASSERT_EQ(send(sid, save).status, 200);
    const std::string first = schedule();
    ASSERT_EQ(send(sid, save).status, 200);
    // The whole tables are equal, ids included: the second save found the two steps by their keys
    // and did not insert them again.
    EXPECT_EQ(schedule(), first);

    // After a reload every key is new and every id stored: still the same rows, ids and stamps.
    const char* stepColumns
        = "ID, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_DURATION, STEP_LEVEL, STEP_TYPE, "
          "STEP_CODE, NOTIF, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME";
    // Compares a list of step columns and not the whole table, since the next save sends other
    // keys for the same steps.
    const std::string steps = rows("PP_PROJ_TSH", stepColumns);
    const std::string others = contents("PP_PROJ_TSH_SRC") + contents("PP_PROJ_TSH_REL");
    ASSERT_EQ(send(sid, loaded(sid, "reload-")).status, 200);
    EXPECT_EQ(rows("PP_PROJ_TSH", stepColumns), steps);
    EXPECT_EQ(contents("PP_PROJ_TSH_SRC") + contents("PP_PROJ_TSH_REL"), others);
}

TEST_F(TimeSheetTest, ASaveReplacesTheScheduleByExactlyTheRowsSent)
{
    const std::string sid = as("novak");
    // Every assignment starts with admin's stamp, so that novak's stamp afterwards marks just the
    // rows his save really changed.
    exec(u"UPDATE PP_PROJ_TSH_SRC SET CHANGE_ID_AUTH = ? WHERE ID_VER = ?"_s, { auth("admin"), version });
    Save s = loaded(sid);
    ASSERT_GT(s.steps.size(), 3u);
    // The last step goes, with what hangs on it; one assignment's share changes.
    const Json gone = s.steps.back()["fields"]["ID"];
    s.steps.pop_back();
    // Rows that still name the removed step would get the save refused, because it is no longer
    // among the steps sent.
    std::erase_if(s.sources, [&](const Json& r) { return r["fields"]["IDStep"] == gone; });
    std::erase_if(s.relations, [&](const Json& r) {
        return r["fields"]["IDChildStep"] == gone || r["fields"]["IDParentStep"] == gone;
    });
    // The removal may have taken assignments away, and front() needs one to be left.
    ASSERT_FALSE(s.sources.empty());
    // The new share has to differ from the stored one, or the row would count as unchanged and
    // keep admin's stamp.
    s.sources.front()["fields"]["Snip"] = 30;
    ASSERT_EQ(send(sid, s).status, 200);
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = ?"_s, { version }), qint64(s.steps.size()));
    // Searches by id in the whole table, so a step merely moved to another version would be
    // noticed too.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID = ?"_s, { gone.get<qint64>() }), 0);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_SRC WHERE ID_VER = ?"_s, { version }),
        qint64(s.sources.size()));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_REL WHERE ID_VER = ?"_s, { version }),
        qint64(s.relations.size()));
    EXPECT_EQ(value(u"SELECT SNIP FROM PP_PROJ_TSH_SRC WHERE ID = ?"_s,
                  { s.sources.front()["fields"]["ID"].get<qint64>() }),
        30);
    // The changed row shows who changed it; the others keep their stamps.
    EXPECT_EQ(value(u"SELECT CHANGE_ID_AUTH FROM PP_PROJ_TSH_SRC WHERE ID = ?"_s,
                  { s.sources.front()["fields"]["ID"].get<qint64>() }),
        auth("novak"));
    // Exactly one row carries novak's stamp, although he sent all the assignments: rows sent back
    // as they were are not stamped again.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_SRC WHERE ID_VER = ? AND CHANGE_ID_AUTH = ?"_s,
                  { version, auth("novak") }),
        1);
    // The other versions' schedules are untouched.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID = ?"_s, { otherStep }), 1);
}

TEST_F(TimeSheetTest, ARefusedSaveChangesNothing)
{
    using Change = std::function<void(Save&)>;
    // Replaces the field or, as the JSON index operator does, creates it when the record has none.
    // The case with the field Colour depends on that.
    auto field = [](std::vector<Json>& rows, size_t i, const char* name, Json v) {
        rows[i]["fields"][name] = std::move(v);
    };
    // Each case spoils a valid save in one way and names a piece of the message expected, so that
    // a refusal for some other reason does not pass.
    const struct {
        const char* what;
        Change change;
        const char* error;
    } cases[] = {
        { "assignment to an unknown key",
            [&](Save& s) { s.sources.push_back(source(-1, version, cernaRow, 0, "neni")); },
            "neznámý úkol (GUID neni)" },
        { "dependency on an unknown key",
            [&](Save& s) {
                // The child uses the key that loaded() made and is therefore known, which leaves
                // the parent as the one unknown step.
                s.relations.push_back(relation(-1, version, 0,
                    "k" + std::to_string(s.steps[1]["fields"]["ID"].get<qint64>()), 0, "neni"));
            },
            "neznámý úkol (GUID neni)" },
        { "assignment to a step id not sent",
            [&](Save& s) { s.sources.push_back(source(-1, version, cernaRow, otherStep, "")); },
            "neznámý úkol (ID" },
        { "key and id naming two steps",
            [&](Save& s) {
                // The key stays and the id must name a different step. That is steps[1], unless
                // the assignment already belongs to it; then steps[2] is taken.
                field(s.sources, 0, "IDStep",
                    s.steps[1]["fields"]["ID"] == s.sources[0]["fields"]["IDStep"]
                        ? s.steps[2]["fields"]["ID"]
                        : s.steps[1]["fields"]["ID"]);
            },
            "a zároveň na jiný úkol" },
        { "a step of another version", [&](Save& s) { field(s.steps, 1, "ID", otherStep); },
            "nepatří do harmonogramu této verze" },
        { "a row sent for another version", [&](Save& s) { field(s.sources, 0, "IDVer", otherVersion); },
            "patří k verzi projektu" },
        { "start date 0", [&](Save& s) { field(s.steps, 1, "StartDate", lines(zeroDay)); },
            "nemá vyplněný začátek a konec" },
        { "stop date empty", [&](Save& s) { field(s.steps, 2, "StopDate", nullptr); },
            "nemá vyplněný začátek a konec" },
        { "stop before start",
            [&](Save& s) {
                // The stop lies one day before the start. Equal days would be accepted: the new
                // step "Lešení" starts and stops on 5 March.
                field(s.steps, 1, "StartDate", lines(QDate(2026, 5, 2)));
                field(s.steps, 1, "StopDate", lines(QDate(2026, 5, 1)));
            },
            "končí dříve" },
        { "a member of another version's team",
            [&](Save& s) { field(s.sources, 0, "IDSource", otherMember); }, "není v týmu" },
        { "an archived member given a step",
            [&](Save& s) {
                // Sent as a new assignment, with id -1. An assignment that an archived member
                // already has is a different matter and may stay, as the next test shows.
                s.sources.push_back(source(-1, version, archivedMember, 0,
                    "k" + std::to_string(s.steps[2]["fields"]["ID"].get<qint64>())));
            },
            "odebrán" },
        { "the same member twice on a step",
            [&](Save& s) {
                // The copy gets id -1, so the two rows differ in id and clash only by having the
                // same member on the same step.
                s.sources.push_back(s.sources[0]);
                s.sources.back()["fields"]["ID"] = -1;
            },
            "dvakrát" },
        { "a step waiting for itself",
            [&](Save& s) {
                s.relations.push_back(
                    relation(-1, version, 0, s.steps[2]["fields"]["GUID"].get<std::string>(), 0,
                        s.steps[2]["fields"]["GUID"].get<std::string>()));
            },
            "sám sobě" },
        { "the same key twice", [&](Save& s) { field(s.steps, 2, "GUID", s.steps[1]["fields"]["GUID"]); },
            "více úkolů" },
        { "row 1 not the whole project", [&](Save& s) { field(s.steps, 0, "StepType", "STEP"); },
            "první řádek" },
        { "a second whole project", [&](Save& s) { field(s.steps, 2, "StepType", "MAIN"); },
            "jen první řádek" },
        { "a step as high as row 1", [&](Save& s) { field(s.steps, 2, "Level", 1); }, "větší úroveň" },
        { "an unknown step type", [&](Save& s) { field(s.steps, 2, "StepType", "TASK"); }, "neznámý typ" },
        { "a share over 200 %", [&](Save& s) { field(s.sources, 0, "Snip", 250); },
            "podíl leží mezi 0 a 200" },
        { "an unknown phase", [&](Save& s) { field(s.steps, 2, "IDPhase", 987654); }, "neznámou fázi" },
        { "a step without a name", [&](Save& s) { field(s.steps, 2, "Name", "  "); }, "nemá název" },
        { "no steps at all", [&](Save& s) { s = {}; }, "nemá žádný úkol" },
        { "a field the record does not have", [&](Save& s) { field(s.steps, 1, "Colour", "red"); },
            "nemá pole Colour" },
    };
    const std::string sid = as("novak");
    // Taken once for all the cases: as none of them may write, the stored schedule has to equal
    // this copy after each one.
    const std::string before = schedule();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded afresh for each case, so the change made by one case does not reach the next.
        Save s = loaded(sid);
        ASSERT_FALSE(s.sources.empty());
        c.change(s);
        // The refusal may come from the row itself or from the commit, and send() returns
        // whichever comes first. The case without steps sends no rows at all, just the start and
        // the commit.
        const Reply r = send(sid, s);
        EXPECT_EQ(r.status, 500) << r.raw;
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        // A client that commits after a refused row gets nothing written either.
        EXPECT_EQ(call(sid, module, "commitTransaction", Json::array()).status, 500);
        EXPECT_EQ(schedule(), before);
    }
}

// A member archived since he was given a step keeps it when the schedule is saved again.
TEST_F(TimeSheetTest, AnArchivedMemberKeepsTheStepsHeHeld)
{
    const std::string sid = as("novak");
    // SetUp removed cerna's assignments, so this is some other member. MIN over no rows is null,
    // and the assertion below then stops the test.
    const qint64 held = value(u"SELECT MIN(ID_MEM) FROM PP_PROJ_TSH_SRC WHERE ID_VER = ?"_s, { version });
    ASSERT_GT(held, 0);
    // Archived before the load, so the save is started, filled and committed while the member is
    // already in state 'N'.
    exec(u"UPDATE PP_PROJ_TEAM SET STATE = 'N' WHERE ID = ?"_s, { held });
    const std::string before = rows("PP_PROJ_TSH_SRC", "ID, ID_TSH, ID_MEM");
    const Reply r = send(sid, loaded(sid));
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(rows("PP_PROJ_TSH_SRC", "ID, ID_TSH, ID_MEM"), before);
}

TEST_F(TimeSheetTest, RowsAndCommitNeedAStartInTheSameSession)
{
    const std::string sid = as("novak");
    const Save s = loaded(sid);
    // No start has been sent in this session yet. Loading reads results only, so it does not open
    // a save.
    const struct {
        const char* method;
        Json params;
    } calls[] = { { "addStep", Json::array({ s.steps[0] }) },
        { "addSourceRelation", Json::array({ s.sources[0] }) },
        { "addStepRelation", Json::array({ s.relations[0] }) }, { "commitTransaction", Json::array() } };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.method);
        const Reply r = call(sid, module, c.method, c.params);
        EXPECT_EQ(r.status, 500);
        EXPECT_NE(r.error().find("nebylo zahájeno"), std::string::npos) << r.raw;
    }
    // A commit ends the save: a second one has nothing to commit.
    ASSERT_EQ(send(sid, s).status, 200);
    const std::string before = schedule();
    EXPECT_NE(call(sid, module, "commitTransaction", Json::array()).error().find("nebylo zahájeno"),
        std::string::npos);

    // Started in one session, the save is not another session's, even of the same user.
    const std::string other = session("novak");
    // The save is really under way here, with a step staged, so the refusal in the other session
    // shows that a save belongs to its session and not to the account.
    ASSERT_EQ(call(sid, module, "startTransaction", { version }).status, 200);
    ASSERT_EQ(call(sid, module, "addStep", Json::array({ s.steps[0] })).status, 200);
    EXPECT_NE(call(other, module, "commitTransaction", Json::array()).error().find("nebylo zahájeno"),
        std::string::npos);

    // Closing the session drops its save.
    post("/datasnap/rest/CloseSession/", "", { { "Pragma", "dssession=" + sid } });
    // Drops the remembered session id of the closed session, so that as() opens a new one.
    m_sessions.erase("novak");
    const std::string reopened = as("novak");
    EXPECT_NE(call(reopened, module, "commitTransaction", Json::array()).error().find("nebylo zahájeno"),
        std::string::npos);

    // A new start drops what the earlier one held, a refused row included.
    ASSERT_EQ(call(reopened, module, "startTransaction", { version }).status, 200);
    // Changes a copy, so that s stays valid for the full save sent at the end.
    Json bad = s.steps[1];
    bad["fields"]["StartDate"] = lines(zeroDay);
    // The missing date is found on the row itself, before any commit.
    EXPECT_EQ(call(reopened, module, "addStep", Json::array({ bad })).status, 500);
    // send() begins with its own start, which clears the refused row; without that the refusal
    // would carry over to this commit.
    EXPECT_EQ(send(reopened, s).status, 200);
    EXPECT_EQ(schedule(), before);
}

TEST_F(TimeSheetTest, AnIdleSessionsSaveExpiresWithIt)
{
    restart([](appserver::ServerConfig& c) { c.sessionIdleSeconds = 1; });
    const std::string sid = session("novak");
    const Save s = loaded(sid);
    ASSERT_EQ(call(sid, module, "startTransaction", { version }).status, 200);
    ASSERT_EQ(call(sid, module, "addStep", Json::array({ s.steps[0] })).status, 200);
    // Over two seconds against an idle limit of one leaves room for coarse clocks and for a
    // clean-up that runs at intervals.
    QThread::msleep(2100);
    // The answer is 403 and not 500: the session itself is no longer known, so the call does not
    // get as far as the missing save.
    EXPECT_EQ(call(sid, module, "commitTransaction", Json::array()).status, 403);
}

TEST_F(TimeSheetTest, TheSaveIsBoundedInRows)
{
    restart([](appserver::ServerConfig& c) { c.maxScheduleRows = 5; });
    const std::string sid = session("novak");
    Save s = loaded(sid);
    // Index 5 is used below as the row past the bound of 5.
    ASSERT_GE(s.steps.size(), 6u);
    const std::string before = schedule();
    ASSERT_EQ(call(sid, module, "startTransaction", { version }).status, 200);
    for (size_t i = 0; i < 5; ++i)
        ASSERT_EQ(call(sid, module, "addStep", Json::array({ s.steps[i] })).status, 200) << i;
    const Reply over = call(sid, module, "addStep", Json::array({ s.steps[5] }));
    EXPECT_EQ(over.status, 500);
    EXPECT_NE(over.error().find("nejvýše 5 řádků"), std::string::npos) << over.raw;
    // The five accepted rows are not saved on their own: going over the bound spoils the whole
    // save.
    EXPECT_EQ(call(sid, module, "commitTransaction", Json::array()).status, 500);
    EXPECT_EQ(schedule(), before);
    // A schedule within the bound is saved.
    s.steps.resize(3);
    // Assignments and dependencies may refer to the steps just cut off, and they would count
    // towards the bound of 5 as well.
    s.sources.clear();
    s.relations.clear();
    EXPECT_EQ(send(sid, s).status, 200);
}

// The rows an account's saves under way hold, in all his sessions together, are bounded; what a
// save held is given back when it is refused, committed or its session goes. Other accounts stage
// as before.
TEST_F(TimeSheetTest, TheSavesUnderWayOfOneAccountAreBoundedTogether)
{
    restart([](appserver::ServerConfig& c) { c.maxAccountStagedRows = 6; });
    const std::string first = session("novak");
    const std::string second = session("novak");
    const Save s = loaded(first);
    ASSERT_GE(s.steps.size(), 6u);
    // Starts a new save in the session and stages the first rows of the schedule. The start gives
    // back what the session's earlier save held, so the rows are counted from 0.
    const auto stage = [&](const std::string& sid, size_t rows) {
        EXPECT_EQ(call(sid, module, "startTransaction", { version }).status, 200);
        for (size_t i = 0; i < rows; ++i)
            EXPECT_EQ(call(sid, module, "addStep", Json::array({ s.steps[i] })).status, 200) << i;
    };
    // Expects the bound of the account, told apart from the bound of a single save by its message.
    // The refusal also ends that session's save.
    const auto over = [&](const std::string& sid, size_t row) {
        const Reply r = call(sid, module, "addStep", Json::array({ s.steps[row] }));
        EXPECT_EQ(r.status, 500);
        EXPECT_NE(r.error().find("dohromady nejvýše 6 řádků"), std::string::npos) << r.raw;
    };
    // 4 rows here and 2 in the second session make 6, the whole allowance; the next row in either
    // session is one too many.
    stage(first, 4);
    stage(second, 2);
    over(second, 2);
    // The refused save gave its rows back: the first takes two more, then no more.
    EXPECT_EQ(call(first, module, "addStep", Json::array({ s.steps[4] })).status, 200);
    // The second session now holds nothing, so the first can go from 4 to 6 rows.
    EXPECT_EQ(call(first, module, "addStep", Json::array({ s.steps[5] })).status, 200);
    over(first, 0);
    // Another account is not held back by novak's saves.
    const std::string editor = session("svobodova");
    // Her six rows stay staged until the end, so novak's full allowances below fit only because
    // the accounts are counted apart.
    stage(editor, 6);
    // A new start, a commit and a closed session each give the rows back.
    stage(first, 6);
    // The session is closed with all six rows staged. The next stage() in the second session works
    // only if they were given back.
    EXPECT_EQ(
        post("/datasnap/rest/CloseSession/", R"({"_parameters":[]})", { { "Pragma", "dssession=" + first } })
            .status,
        200);
    stage(second, 6);
    EXPECT_EQ(call(second, module, "commitTransaction", Json::array()).status, 200);
    // A fresh session gets the full six rows, which shows that the commit returned those of the
    // second session.
    stage(session("novak"), 6);
}

// Opening a session past an account's bound makes the one he used longest ago expire; the others
// and other accounts' sessions go on.
TEST_F(TimeSheetTest, AnAccountsSessionsAreBounded)
{
    restart([](appserver::ServerConfig& c) { c.maxSessionsPerAccount = 3; });
    const std::string other = session("svobodova");
    std::vector<std::string> sids;
    for (int i = 0; i < 3; ++i) {
        sids.push_back(session("novak"));
        // Keeps the times of last use apart, so that it is certain which session is the oldest.
        QThread::msleep(5);
    }
    // The first is used again, so the second is the one used longest ago.
    EXPECT_EQ(call(sids[0], module, "getRecord", { version }).status, 200);
    QThread::msleep(5);
    // The fourth session goes over the bound of 3, and one of the earlier ones has to give way.
    sids.push_back(session("novak"));
    // In order of opening: the first was used again and lives, the second was idle longest and is
    // gone, the third and the newest go on.
    const int expected[] = { 200, 403, 200, 200 };
    for (size_t i = 0; i < sids.size(); ++i)
        EXPECT_EQ(call(sids[i], module, "getRecord", { version }).status, expected[i]) << i;
    EXPECT_EQ(call(other, module, "getRecord", { version }).status, 200);
}

// The client is told the bound of a save, and a schedule of exactly that many rows is saved.
TEST_F(TimeSheetTest, TheClientIsToldTheBoundOfASave)
{
    const std::string sid = session("novak");
    // The value from a server started without a changed bound; it comes back as text.
    EXPECT_EQ(result(sid, "TdsnSystem", "getSysParam", { "MAX_SCHEDULE_ROWS" }), "50000");
    const Save s = loaded(sid);
    // The bound counts steps, assignments and dependencies together, so the limit is set to the
    // sum of the three.
    const size_t rows = s.steps.size() + s.sources.size() + s.relations.size();
    restart([rows](appserver::ServerConfig& c) { c.maxScheduleRows = int(rows); });
    const std::string again = session("novak");
    EXPECT_EQ(result(again, "TdsnSystem", "getSysParam", { "MAX_SCHEDULE_ROWS" }), std::to_string(rows));
    // The number of rows equals the bound, so it still has to pass; one row more would be refused.
    EXPECT_EQ(send(again, loaded(again)).status, 200);
}

TEST_F(TimeSheetTest, OnlyWhoEditsTheVersionSavesItWhileItIsOpen)
{
    // SetUp makes novak the owner and svobodova an editor. The admin account may save without
    // either role, while being on the team, as cerna is, does not give the right.
    const struct {
        const char* login;
        bool saves;
    } accounts[] = { { "novak", true }, { "svobodova", true }, { "admin", true }, { "cerna", false },
        { "dvorak", false } };
    for (const auto& a : accounts) {
        SCOPED_TRACE(a.login);
        const std::string sid = as(a.login);
        // Read anew for each account, so that a refusal is compared with the state left by the
        // saves before it.
        const std::string before = schedule();
        const Reply r = send(sid, loaded(sid));
        if (a.saves) {
            EXPECT_EQ(r.status, 200) << r.raw;
        } else {
            // Code 3 is the refusal for lack of the right, the same one that the commit gives
            // below.
            EXPECT_EQ(r.errorCode(), 3) << r.raw;
            EXPECT_EQ(schedule(), before);
        }
    }

    // The right is asked again at the commit: an editor removed meanwhile saves nothing.
    const std::string editor = as("svobodova");
    // Two new steps are added, so that a save wrongly let through would show in the tables; an
    // unchanged schedule would look the same either way.
    const Save s = withNewSteps(loaded(editor));
    ASSERT_EQ(call(editor, module, "startTransaction", { version }).status, 200);
    exec(u"UPDATE PP_PROJ_EDITOR SET STATE = 'N' WHERE ID = ?"_s, { editorRow });
    const std::string before = schedule();
    // The rows are still accepted after the right was withdrawn; it is the commit that asks again
    // and refuses.
    for (const Json& row : s.steps)
        ASSERT_EQ(call(editor, module, "addStep", Json::array({ row })).status, 200);
    EXPECT_EQ(call(editor, module, "commitTransaction", Json::array()).errorCode(), 3);
    EXPECT_EQ(schedule(), before);

    // A finished version, before the start or between start and commit.
    const std::string owner = as("novak");
    exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 40 WHERE ID = ?"_s, { version });
    Reply r = call(owner, module, "startTransaction", { version });
    EXPECT_NE(r.error().find("ukončeného projektu"), std::string::npos) << r.raw;
    // Back to an open state, so that the start and all the rows pass and the finished state set
    // below is met by the commit alone.
    exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 30 WHERE ID = ?"_s, { version });
    ASSERT_EQ(call(owner, module, "startTransaction", { version }).status, 200);
    for (const Json& row : s.steps)
        ASSERT_EQ(call(owner, module, "addStep", Json::array({ row })).status, 200);
    exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 40 WHERE ID = ?"_s, { version });
    r = call(owner, module, "commitTransaction", Json::array());
    EXPECT_NE(r.error().find("ukončeného projektu"), std::string::npos) << r.raw;
    EXPECT_EQ(schedule(), before);

    // An unknown version cannot be started, and has no head.
    EXPECT_EQ(call(owner, module, "startTransaction", { 987654321 }).errorCode(), 4);
    // Code 4 is the answer for a version that does not exist, unlike code 3 for one that the
    // account may not edit.
    EXPECT_EQ(call(owner, module, "getRecord", { 987654321 }).errorCode(), 4);
    // The version is still in state 40 here: a finished project can be read, though its schedule
    // cannot be saved.
    const Json head = result(owner, module, "getRecord", { version });
    EXPECT_EQ(head["ID_VER"][0], version);
    EXPECT_EQ(head["VER_GUID"][0], "");
}

// Every demo schedule: 5 to 60 steps on 3 or 4 levels under row 1, parents covering their
// steps, durations of their dates, assignments of the version's own team; and an editable one of
// each size taken back unchanged through the save.
TEST_F(TimeSheetTest, DemoSchedulesHoldTheRulesAndSaveBackUnchanged)
{
    struct Row {
        qint64 id;
        int level;
        QDate start, stop;
        int duration;
        QString type;
    };
    std::map<qint64, std::vector<Row>> byVersion;
    // Reads the tables directly, so the rules are checked on what is stored and not on what the
    // server's results show.
    m_storage->read([&](QSqlDatabase& db) {
        QSqlQuery q = appserver::run(db,
            u"SELECT ID_VER, ID, STEP_LEVEL, START_DATE, STOP_DATE, STEP_DURATION, STEP_TYPE FROM "
            u"PP_PROJ_TSH "
            "ORDER BY ID_VER, STEP_NUMBER"_s);
        while (q.next())
            byVersion[q.value(0).toLongLong()].push_back({ q.value(1).toLongLong(), q.value(2).toInt(),
                QDate::fromString(q.value(3).toString().left(10), Qt::ISODate),
                QDate::fromString(q.value(4).toString().left(10), Qt::ISODate), q.value(5).toInt(),
                q.value(6).toString() });
    });
    // Only versions with at least one step get into the map, so equal counts mean that no version
    // is without its row 1.
    EXPECT_EQ(qint64(byVersion.size()), value(u"SELECT COUNT(*) FROM PP_PROJ_VER"_s));
    size_t withSteps = 0;
    for (const auto& [v, rows] : byVersion) {
        SCOPED_TRACE(v);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].type, u"MAIN"_s);
        EXPECT_EQ(rows[0].level, 1);
        // A version may consist of row 1 alone; it has no steps to check and is not counted among
        // those with a schedule.
        if (rows.size() == 1)
            continue;
        ++withSteps;
        EXPECT_GE(rows.size(), 5u);
        EXPECT_LE(rows.size(), 60u);
        std::set<int> levels;
        for (size_t i = 0; i < rows.size(); ++i) {
            levels.insert(rows[i].level);
            // Both ends count: 2 to 11 March is 9 days apart and lasts 10, and a step within one
            // day lasts 1.
            EXPECT_EQ(rows[i].duration, rows[i].start.daysTo(rows[i].stop) + 1);
            EXPECT_LE(rows[i].start, rows[i].stop);
            // Every row after it up to the first not deeper lies within it.
            for (size_t j = i + 1; j < rows.size() && rows[j].level > rows[i].level; ++j) {
                // With levels 1, 2, 3, 3, 2 the row at index 1 is compared with those at 2 and 3,
                // and the walk stops at index 4, which is its sibling.
                EXPECT_LE(rows[i].start, rows[j].start);
                EXPECT_GE(rows[i].stop, rows[j].stop);
            }
        }
        // Row 1's own level is in the set, so a schedule using levels 1, 2 and 3 gives a size of
        // 3.
        EXPECT_TRUE(levels.size() == 3 || levels.size() == 4) << levels.size();
    }
    EXPECT_GT(withSteps, byVersion.size() / 2);
    // Counts assignments whose member or step is missing or belongs to a different version than
    // the assignment itself; there may be none.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_SRC s WHERE NOT EXISTS (SELECT 1 FROM PP_PROJ_TEAM m "
              "WHERE m.ID = s.ID_MEM AND m.ID_VER = s.ID_VER) OR NOT EXISTS (SELECT 1 FROM PP_PROJ_TSH t "
              "WHERE t.ID = s.ID_TSH AND t.ID_VER = s.ID_VER)"_s),
        0);
    // The same rule for dependencies, asked of both ends: the waiting step and the one it waits
    // for.
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_REL r WHERE NOT EXISTS (SELECT 1 FROM PP_PROJ_TSH t "
              "WHERE t.ID = r.ID_TSH AND t.ID_VER = r.ID_VER) OR NOT EXISTS (SELECT 1 FROM PP_PROJ_TSH t "
              "WHERE t.ID = r.ID_PREV_TSH AND t.ID_VER = r.ID_VER)"_s),
        0);
    // Without rows in the two tables the counts of 0 above would hold for no reason.
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_SRC"_s), 0);
    EXPECT_GT(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_REL"_s), 0);

    // The versions saved below have different owners, and admin may save without being an owner or
    // editor.
    const std::string admin = as("admin");
    std::vector<qint64> open;
    m_storage->read([&](QSqlDatabase& db) {
        QSqlQuery q = appserver::run(db,
            u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION = "
            u"v.VERSION "
            "AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE <> 40 AND EXISTS (SELECT 1 FROM PP_PROJ_TSH "
            "s "
            "WHERE s.ID_VER = v.ID AND s.STEP_NUMBER = 2)"_s);
        // One of each of the demo's four sizes.
        std::set<qint64> sizes;
        while (q.next()) {
            // insert() reports true only for a remainder not seen before. Versions 5 and 9 both
            // leave 1, so the first of them read is kept, and at most four versions are saved.
            if (sizes.insert(q.value(0).toLongLong() % 4).second)
                open.push_back(q.value(0).toLongLong());
        }
    });
    ASSERT_FALSE(open.empty());
    const char* stepColumns
        = "ID, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_DURATION, STEP_LEVEL, STEP_TYPE, "
          "STEP_CODE, NOTIF, CREATE_ID_AUTH, CREATE_TIME, CHANGE_ID_AUTH, CHANGE_TIME";
    for (const qint64 v : open) {
        SCOPED_TRACE(v);
        // rows() and loaded() work on the fixture's version, so it has to be switched before
        // either is called.
        version = v;
        const std::string steps = rows("PP_PROJ_TSH", stepColumns);
        const std::string others = rows("PP_PROJ_TSH_SRC", "*") + rows("PP_PROJ_TSH_REL", "*");
        Save s = loaded(admin);
        // The client sends what it loaded, its notification and phase included.
        const Json stored = result(admin, module, "getStepResult", { v });
        // Relies on the steps of s and the rows of stored having the same order, as both come from
        // the same call for the same version.
        for (size_t i = 0; i < s.steps.size(); ++i) {
            s.steps[i]["fields"]["Notification"] = stored["NOTIF"][i];
            // A null date or phase keeps what step() put there, the zero day and 0, which is how a
            // record says "none".
            if (stored["NOTIF_DATE"][i].is_string())
                s.steps[i]["fields"]["NotificationDate"] = lines(dayOf(stored["NOTIF_DATE"][i]));
            if (stored["ID_PHASE"][i].is_number())
                s.steps[i]["fields"]["IDPhase"] = stored["ID_PHASE"][i];
        }
        const Reply r = send(admin, s);
        ASSERT_EQ(r.status, 200) << r.raw;
        // The list includes the time and author of the last change, so steps that are sent back as
        // they were must not even be stamped.
        EXPECT_EQ(rows("PP_PROJ_TSH", stepColumns), steps);
        EXPECT_EQ(rows("PP_PROJ_TSH_SRC", "*") + rows("PP_PROJ_TSH_REL", "*"), others);
    }
}

} // namespace
