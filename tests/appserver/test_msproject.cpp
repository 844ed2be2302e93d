/*
 * Drives the server's calls that tie a project version's schedule to a project in the MSP_ tables,
 * and checks each result both in the replies and in the database. The fixture prepares two
 * versions, one linked and one not, and small readers fetch the external side as plain values.
 * Reading copies tasks, assignments and links into the PP_PROJ_TSH tables, and writing goes the
 * other way. Most refusals are checked by taking the tables as text before the call and comparing
 * afterwards. Tests look up ids and GUIDs by name or query, so the demo's names must stay as they
 * are spelled here.
 */
#include "ServerFixture.h"
#include "appserver/store/ServerConfig.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <set>

using namespace Qt::StringLiterals;

namespace {

const char* const msModule = "TdsnProjectTimeSheet";

// Cuts the value to its first ten characters, so 2027-01-04T00:00:00.000 becomes 4 January 2027
// and a time of day never matters in a comparison. A null value gives an empty text and so an
// invalid date.
QDate msDayOf(const QVariant& v)
{
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}
// The same cut for a cell of a reply. A cell that is not a string, such as null, gives an invalid
// date instead of the exception get would throw.
QDate msDayOf(const Json& cell)
{
    return cell.is_string()
        ? QDate::fromString(QString::fromStdString(cell.get<std::string>()).left(10), Qt::ISODate)
        : QDate();
}

// One row of MSP_TASK with its dates cut to days. Both start and stop belong to the task, so one
// that starts and stops on the same day lasts one day.
struct ExternalTask {
    qint64 id;
    int level;
    QString name;
    QDate start, stop;
};

// The demo's external projects with the interface on; dvorak holds the link's role too, but
// edits none of the versions used here.
class MsProjectTest : public ServerFixture {
protected:
    void configure(appserver::ServerConfig& c) override { c.msProjectInterface = true; }

    // Brings both versions to a known state: novak created them and their projects, and dvorak has
    // the role but no editor's row. A failed ASSERT in here makes googletest skip the test's body,
    // so no test runs without its two versions.
    void SetUp() override
    {
        ServerFixture::SetUp();
        shareNovaksPassword();
        // With the role given, dvorak can be refused only for lacking the version's edit right,
        // which RightsByDemoAccount tells apart from lacking the role.
        exec(u"INSERT OR IGNORE INTO KM_AUTH_RIGHT (ID_AUTH, ID_RIGHT) SELECT a.ID, r.ID FROM KM_AUTH a, "
             "KM_RIGHT r WHERE a.LOGIN_NAME = 'dvorak' AND r.CODE = 'Role_Project_TimeSheet_Msp'"_s,
            {});
        // Relies on the demo having a single link row; the first test checks that count.
        linked = value(u"SELECT ID_VER FROM MSP_VER_LINK"_s);
        ASSERT_GT(linked, 0);
        // An open version of novak's with both key dates, not linked.
        unlinked = value(
            u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION = "
            "v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE < 40 AND v.START_DATE IS NOT NULL "
            "AND v.START_DATE_RUN IS NOT NULL AND v.ID <> ? ORDER BY v.ID LIMIT 1"_s,
            { linked });
        ASSERT_GT(unlinked, 0);
        for (const qint64 v : { linked, unlinked }) {
            const qint64 project = value(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = ?"_s, { v });
            exec(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { auth("novak"), project });
            // An editor's row would give dvorak a way to the version besides its creator's, and
            // the rights test expects him to be refused.
            exec(u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER = ? AND ID_AUTH = ?"_s, { v, auth("dvorak") });
            exec(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = ? WHERE ID = ?"_s, { auth("novak"), v });
        }
        // Preparation a month before realisation, so the two choices differ.
        exec(u"UPDATE PP_PROJ_VER SET START_DATE = ?, START_DATE_RUN = ? WHERE ID = ?"_s,
            { u"2027-01-04T00:00:00.000"_s, u"2027-02-01T00:00:00.000"_s, unlinked });
    }

    // Gives an empty string when no project has the name. The calls take an empty GUID to mean the
    // linked project, so a misspelt name would not be refused as unknown on a linked version.
    std::string guidOf(const QString& name)
    {
        return m_storage->read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db, u"SELECT PROJ_GUID FROM MSP_PROJECT WHERE NAME = ?"_s, { name });
            return q.next() ? q.value(0).toString().toStdString() : std::string();
        });
    }
    // Sorted by TASK_ORDER, so that task i here stands against row i + 1 of getStepResult, whose
    // first row is the whole project.
    std::vector<ExternalTask> tasks(const std::string& guid)
    {
        return m_storage->read([&](QSqlDatabase& db) {
            std::vector<ExternalTask> out;
            QSqlQuery q = appserver::run(db,
                u"SELECT t.ID, t.OUTLINE_LEVEL, t.NAME, t.START_DATE, t.FINISH_DATE FROM MSP_TASK t JOIN "
                "MSP_PROJECT p ON p.ID = t.ID_PROJECT WHERE p.PROJ_GUID = ? ORDER BY t.TASK_ORDER"_s,
                { QString::fromStdString(guid) });
            while (q.next())
                out.push_back({ q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(),
                    msDayOf(q.value(3)), msDayOf(q.value(4)) });
            return out;
        });
    }
    // The start the external side holds now. Reading a project in leaves it alone, while
    // updateToMSProject sets it to the start of the schedule's first row.
    QDate projectStart(const std::string& guid)
    {
        return m_storage->read([&](QSqlDatabase& db) {
            QSqlQuery q = appserver::run(db, u"SELECT START_DATE FROM MSP_PROJECT WHERE PROJ_GUID = ?"_s,
                { QString::fromStdString(guid) });
            return q.next() ? msDayOf(q.value(0)) : QDate();
        });
    }
    // Asks the server rather than MSP_VER_LINK, so it also shows what a client would see. An
    // unlinked version has an empty string here, and a null would make get throw.
    std::string link(qint64 version)
    {
        return result(as("novak"), msModule, "getRecord", { version })["VER_GUID"][0].get<std::string>();
    }
    // One version's steps, sources and relations as a single text, to compare before and after a
    // call. Sorting by ID makes unchanged rows give the same text each time.
    std::string schedule(qint64 version)
    {
        std::string out;
        for (const char* table : { "PP_PROJ_TSH", "PP_PROJ_TSH_SRC", "PP_PROJ_TSH_REL" }) {
            // The table's name goes in by arg because SQL binds values only, not names; the
            // version is bound as usual.
            out += rowsOf(
                u"SELECT * FROM %1 WHERE ID_VER = ? ORDER BY ID"_s.arg(QLatin1String(table)), { version });
        }
        return out;
    }
    // Takes the tables whole, not one project's rows, so a refused call that touched another
    // project or another version's link shows up too.
    std::string external()
    {
        return contents("MSP_PROJECT") + contents("MSP_TASK") + contents("MSP_ASSIGN")
            + contents("MSP_TASK_LINK") + contents("MSP_VER_LINK");
    }

    const QString school = u"Rekonstrukce ZŠ Komenského – stavba"_s;
    const QString park = u"Revitalizace parku Na Výsluní"_s;
    const QString cycle = u"Cyklostezka podél řeky – II. etapa"_s;
    qint64 linked = 0, unlinked = 0;
};

TEST_F(MsProjectTest, TheDemoHoldsThreeOutlinedProjectsAndOneLinkedVersion)
{
    const Json list = result(as("novak"), msModule, "loadMSProjectList", Json::array());
    const auto names = column(list, "NAME");
    // The set makes the order of the list irrelevant but would hide a repeated name; the count of
    // three GUIDs below catches that.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
        (std::set<std::string> { school.toStdString(), park.toStdString(), cycle.toStdString() }));
    ASSERT_EQ(column(list, "PROJ_GUID").size(), 3u);
    for (const std::string& guid : column(list, "PROJ_GUID")) {
        SCOPED_TRACE(guid);
        const auto t = tasks(guid);
        EXPECT_GE(t.size(), 8u);
        EXPECT_LE(t.size(), 30u);
        std::set<int> levels;
        for (const ExternalTask& task : t)
            levels.insert(task.level);
        EXPECT_EQ(levels, (std::set<int> { 1, 2, 3 }));
        // The work tasks are chained, each after the one before it.
        const qint64 broken
            = value(u"SELECT COUNT(*) FROM MSP_TASK_LINK l JOIN MSP_TASK a ON a.ID = l.ID_TASK "
                    "JOIN MSP_TASK b ON b.ID = l.ID_PREV_TASK WHERE a.ID_PROJECT <> b.ID_PROJECT "
                    "OR b.FINISH_DATE >= a.START_DATE OR b.TASK_ORDER >= a.TASK_ORDER"_s);
        EXPECT_EQ(broken, 0);
        // The division is of whole numbers: a project of 9 tasks needs at least 4 links.
        EXPECT_GE(value(u"SELECT COUNT(*) FROM MSP_TASK_LINK l JOIN MSP_TASK a ON a.ID = l.ID_TASK JOIN "
                        "MSP_PROJECT p ON p.ID = a.ID_PROJECT WHERE p.PROJ_GUID = ?"_s,
                      { QString::fromStdString(guid) }),
            qint64(t.size() / 2));
    }
    // Resources carry the names of people of the demo teams.
    EXPECT_GT(value(u"SELECT COUNT(DISTINCT a.RES_NAME) FROM MSP_ASSIGN a WHERE EXISTS (SELECT 1 FROM "
                    "PP_PROJ_TEAM m WHERE m.FULL_NAME = a.RES_NAME AND m.STATE = 'A')"_s),
        3);

    // The linked version holds the school's project: its tasks one level deeper under row 1.
    EXPECT_EQ(link(linked), guidOf(school));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM MSP_VER_LINK"_s), 1);
    const Json steps = result(as("novak"), msModule, "getStepResult", { linked });
    const auto t = tasks(guidOf(school));
    // Must be an ASSERT: the loop below reads row i + 1 and would run past the end of a shorter
    // reply.
    ASSERT_EQ(steps["ID"].size(), t.size() + 1);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(steps["STEP_LEVEL"][i + 1].get<int>(), t[i].level + 1);
        EXPECT_EQ(steps["NAME"][i + 1].get<std::string>(), t[i].name.toStdString());
    }
}

// The project starts on the key date chosen: every step moves by the same number of days.
TEST_F(MsProjectTest, AttachingMovesTheProjectToTheChosenStartDate)
{
    // Of the park's people, one is an active member, written with two blanks, and one has left the
    // team; nobody else of them is on it.
    exec(u"UPDATE PP_PROJ_TEAM SET STATE = 'N' WHERE ID_VER = ? AND FULL_NAME IN (SELECT RES_NAME FROM "
         "MSP_ASSIGN)"_s,
        { unlinked });
    // MSP_ASSIGN spells her name with one blank after the title. The assignments can reach this
    // member only if the server treats a run of blanks as one.
    exec(
        u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, -1, 'Bc.  Lenka Marešová', "
        "'A')"_s,
        { unlinked });
    // If the server matched members who left, his assignments would come on top of the expected
    // count below.
    exec(
        u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (?, -1, 'Ing. Tomáš Horák', 'N')"_s,
        { unlinked });
    const std::string guid = guidOf(park);
    const auto t = tasks(guid);
    // The flag chooses the key date: true takes START_DATE, 4 January, and false takes
    // START_DATE_RUN, 1 February, both as set in SetUp.
    const struct {
        bool prepare;
        QDate start;
    } cases[] = { { true, QDate(2027, 1, 4) }, { false, QDate(2027, 2, 1) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prepare);
        // The first round leaves the version linked, so the second unlinks it and attaches it anew
        // with the other date.
        if (!link(unlinked).empty())
            ASSERT_EQ(call(as("novak"), msModule, "removeMSProject", { unlinked }).status, 200);
        const Reply r = call(as("novak"), msModule, "updateFromMSProject", { unlinked, guid, c.prepare });
        ASSERT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(link(unlinked), guid);
        const Json steps = result(as("novak"), msModule, "getStepResult", { unlinked });
        ASSERT_EQ(steps["ID"].size(), t.size() + 1);
        EXPECT_EQ(steps["STEP_TYPE"][0], "MAIN");
        EXPECT_EQ(steps["STEP_LEVEL"][0], 1);
        EXPECT_EQ(msDayOf(steps["START_DATE"][0]), c.start);
        // Calendar days from the project's own start to the chosen one, negative when the project
        // starts later. A start on 1 March 2027 moved to 4 January would give -56 for each date
        // alike.
        const qint64 shift = projectStart(guid).daysTo(c.start);
        // Follows the latest shifted finish, which need not be the last task's; the first row has
        // to stop on that day.
        QDate last = c.start;
        for (size_t i = 0; i < t.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(msDayOf(steps["START_DATE"][i + 1]), t[i].start.addDays(shift));
            EXPECT_EQ(msDayOf(steps["STOP_DATE"][i + 1]), t[i].stop.addDays(shift));
            // Both end days count: from 4 to 8 January daysTo gives 4, and the step lasts 5.
            EXPECT_EQ(steps["STEP_DURATION"][i + 1].get<qint64>(), t[i].start.daysTo(t[i].stop) + 1);
            last = std::max(last, t[i].stop.addDays(shift));
        }
        EXPECT_EQ(msDayOf(steps["STOP_DATE"][0]), last);
        EXPECT_EQ(msDayOf(steps["START_DATE"][1]), c.start);

        // The active member by full name, blanks and all; the one who left gets nothing.
        const Json sources = result(as("novak"), msModule, "getSourceRelationResult", { unlinked });
        // Looked up by the spelling with two blanks, as the team's row keeps its own form of the
        // name.
        const qint64 member
            = value(u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = ? AND FULL_NAME = 'Bc.  Lenka Marešová'"_s,
                { unlinked });
        const qint64 expected
            = value(u"SELECT COUNT(*) FROM MSP_ASSIGN a JOIN MSP_TASK t ON t.ID = a.ID_TASK JOIN "
                    "MSP_PROJECT p ON p.ID = t.ID_PROJECT WHERE p.NAME = ? AND a.RES_NAME = "
                    "'Bc. Lenka Marešová'"_s,
                { park });
        // With nothing assigned to her the comparisons below would hold for an empty reply and
        // prove nothing.
        ASSERT_GT(expected, 0);
        EXPECT_EQ(qint64(sources["ID"].size()), expected);
        for (size_t i = 0; i < sources["ID"].size(); ++i) {
            EXPECT_EQ(sources["ID_MEM"][i].get<qint64>(), member);
            // SNIP is a percentage where UNITS is a fraction: 100 here stands for one whole unit,
            // as 40 stands for 0.4 in the test that writes back.
            EXPECT_EQ(sources["SNIP"][i].get<double>(), 100.0);
        }
        const Json relations = result(as("novak"), msModule, "getStepRelationResult", { unlinked });
        EXPECT_EQ(qint64(relations["ID"].size()),
            value(u"SELECT COUNT(*) FROM MSP_TASK_LINK l JOIN MSP_TASK t ON t.ID = l.ID_TASK JOIN "
                  u"MSP_PROJECT p ON "
                  "p.ID = t.ID_PROJECT WHERE p.NAME = ?"_s,
                { park }));
    }

    // A version without the chosen key date is refused and keeps its schedule.
    ASSERT_EQ(call(as("novak"), msModule, "removeMSProject", { unlinked }).status, 200);
    // Only the preparation date goes; the realisation date stays, so the refusal also shows that
    // the server does not fall back on the other one.
    exec(u"UPDATE PP_PROJ_VER SET START_DATE = NULL WHERE ID = ?"_s, { unlinked });
    // Unlinking kept the steps, so this text holds the schedule of the second round.
    const std::string before = schedule(unlinked);
    const Reply r = call(as("novak"), msModule, "updateFromMSProject", { unlinked, guid, true });
    EXPECT_EQ(r.errorCode(), 2) << r.raw;
    EXPECT_NE(r.error().find("začátek přípravy"), std::string::npos) << r.raw;
    EXPECT_EQ(schedule(unlinked), before);
    EXPECT_EQ(link(unlinked), "");
}

// A linked version is read from and written to its own project only; an empty GUID means it.
TEST_F(MsProjectTest, ALinkedVersionRefusesAnotherProject)
{
    const std::string own = guidOf(school);
    const std::string other = guidOf(cycle);
    const std::string sid = as("novak");
    const std::string before = schedule(linked);
    const std::string outside = external();
    Reply r = call(sid, msModule, "updateFromMSProject", { linked, other, false });
    EXPECT_EQ(r.errorCode(), 2) << r.raw;
    // The message names the project the version is linked to, not the one asked for.
    EXPECT_NE(r.error().find(own), std::string::npos) << r.raw;
    r = call(sid, msModule, "updateToMSProject", { linked, other });
    EXPECT_EQ(r.errorCode(), 2) << r.raw;
    EXPECT_EQ(schedule(linked), before);
    EXPECT_EQ(external(), outside);

    // An unknown project, and an unlinked version with none chosen.
    EXPECT_EQ(
        call(sid, msModule, "updateFromMSProject", { unlinked, "no-such-project", false }).errorCode(), 4);
    // An empty GUID has no link to stand for here, so it is refused with 2, whereas a GUID that no
    // project has gives 4.
    EXPECT_EQ(call(sid, msModule, "updateToMSProject", { unlinked, "" }).errorCode(), 2);
    EXPECT_EQ(link(unlinked), "");

    // Its own project, named or not.
    for (const std::string& guid : { own, std::string() }) {
        // Reading comes first, so the write that follows sends the project its own tasks back;
        // neither may change the link.
        EXPECT_EQ(call(sid, msModule, "updateFromMSProject", { linked, guid, false }).status, 200);
        EXPECT_EQ(call(sid, msModule, "updateToMSProject", { linked, guid }).status, 200);
        EXPECT_EQ(link(linked), own);
    }
}

// A schedule read from the external project server is never larger than one save may send, so
// that the client can save it again.
TEST_F(MsProjectTest, AScheduleReadInIsBoundedAsASave)
{
    // Reads the project in once, so that the rows counted next are what such a read produces and
    // not what the demo started with.
    ASSERT_EQ(call(session("novak"), msModule, "updateFromMSProject", { linked, "", false }).status, 200);
    // The limit covers steps, sources and relations together, so the three tables are added up.
    const int rows
        = int(value(u"SELECT (SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = ?) + (SELECT COUNT(*) "
                    "FROM PP_PROJ_TSH_SRC WHERE ID_VER = ?) + (SELECT COUNT(*) FROM PP_PROJ_TSH_REL "
                    "WHERE ID_VER = ?)"_s,
            { linked, linked, linked }));
    ASSERT_GT(rows, 2);
    // A limit equal to the count must still pass and one less must not: with 60 rows, 60 is
    // accepted and 59 refused, and the message names 59.
    restart([rows](appserver::ServerConfig& c) { c.maxScheduleRows = rows; });
    EXPECT_EQ(call(session("novak"), msModule, "updateFromMSProject", { linked, "", false }).status, 200);
    restart([rows](appserver::ServerConfig& c) { c.maxScheduleRows = rows - 1; });
    // Taken after the accepted read, which writes the schedule anew; an earlier text might differ
    // for that reason alone.
    const std::string before = schedule(linked);
    const Reply r = call(session("novak"), msModule, "updateFromMSProject", { linked, "", false });
    EXPECT_EQ(r.errorCode(), 2) << r.raw;
    EXPECT_NE(r.error().find("smí jich mít nejvýše " + std::to_string(rows - 1)), std::string::npos) << r.raw;
    EXPECT_EQ(schedule(linked), before);
}

// Writing replaces the project's tasks by the schedule's steps; reading it back gives the same
// tree, resources and dependencies.
TEST_F(MsProjectTest, WritingBackCarriesTheScheduleAndReadsBackTheSame)
{
    const std::string sid = as("novak");
    const std::string guid = guidOf(school);
    // A renamed step, a dropped one and a new assignment make the schedule differ from the
    // project, so a write that did nothing would be noticed.
    exec(u"UPDATE PP_PROJ_TSH SET NAME = 'Kolaudace a revize' WHERE ID_VER = ? AND NAME = 'Kolaudace'"_s,
        { linked });
    const qint64 dropped
        = value(u"SELECT ID FROM PP_PROJ_TSH WHERE ID_VER = ? AND NAME = 'Demolice příček'"_s, { linked });
    exec(u"DELETE FROM PP_PROJ_TSH_SRC WHERE ID_TSH = ?"_s, { dropped });
    // The step can stand on either side of a relation, as the one that waits or the one waited
    // for. Both kinds go, and before the step itself, so that no row points at a missing step.
    exec(u"DELETE FROM PP_PROJ_TSH_REL WHERE ID_TSH = ? OR ID_PREV_TSH = ?"_s, { dropped, dropped });
    exec(u"DELETE FROM PP_PROJ_TSH WHERE ID = ?"_s, { dropped });
    const qint64 member
        = value(u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = ? AND STATE = 'A' ORDER BY ID"_s, { linked });
    // MSP_ASSIGN knows people by name only, so the check of the written assignment needs the name
    // and not the member's ID.
    const QString memberName = QString::fromStdString(m_storage->read([&](QSqlDatabase& db) {
        QSqlQuery q = appserver::run(db, u"SELECT FULL_NAME FROM PP_PROJ_TEAM WHERE ID = ?"_s, { member });
        return q.next() ? q.value(0).toString().toStdString() : std::string();
    }));
    const qint64 step
        = value(u"SELECT ID FROM PP_PROJ_TSH WHERE ID_VER = ? AND NAME = 'Kolaudace a revize'"_s, { linked });
    // Clears what the member may already have on this step; a second row would spoil the checks
    // that expect exactly one.
    exec(u"DELETE FROM PP_PROJ_TSH_SRC WHERE ID_VER = ? AND ID_MEM = ? AND ID_TSH = ?"_s,
        { linked, member, step });
    exec(u"INSERT INTO PP_PROJ_TSH_SRC (ID_VER, ID_TSH, ID_MEM, SNIP, STATE) VALUES (?, ?, ?, 40, 'A')"_s,
        { linked, step, member });

    // Taken after the edits and before the write, as the measure for both directions.
    const Json stepsBefore = result(sid, msModule, "getStepResult", { linked });
    ASSERT_EQ(call(sid, msModule, "updateToMSProject", { linked, guid }).status, 200);
    const auto t = tasks(guid);
    ASSERT_EQ(t.size() + 1, stepsBefore["ID"].size());
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].name.toStdString(), stepsBefore["NAME"][i + 1].get<std::string>());
        // The reverse of reading: the first row is the project itself and not a task, so each step
        // goes out one level higher.
        EXPECT_EQ(t[i].level, stepsBefore["STEP_LEVEL"][i + 1].get<int>() - 1);
        EXPECT_EQ(t[i].start, msDayOf(stepsBefore["START_DATE"][i + 1]));
    }
    EXPECT_EQ(projectStart(guid), msDayOf(stepsBefore["START_DATE"][0]));
    // 40 percent is written as 0.4 units. The small tolerance is there because the value is a
    // floating-point number.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM MSP_ASSIGN a JOIN MSP_TASK t ON t.ID = a.ID_TASK WHERE t.NAME = "
                    "'Kolaudace a revize' AND a.RES_NAME = ? AND ABS(a.UNITS - 0.4) < 1e-9"_s,
                  { memberName }),
        1);
    // Shows that the write removes tasks the schedule no longer has instead of merging the two.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM MSP_TASK WHERE NAME = 'Demolice příček'"_s), 0);
    EXPECT_EQ(
        value(u"SELECT COUNT(*) FROM MSP_TASK_LINK l JOIN MSP_TASK t ON t.ID = l.ID_TASK JOIN MSP_PROJECT p "
              "ON p.ID = t.ID_PROJECT WHERE p.PROJ_GUID = ?"_s,
            { QString::fromStdString(guid) }),
        value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_REL WHERE ID_VER = ?"_s, { linked }));

    // Read back from the realisation start, which row 1 started on: the same schedule.
    const auto shape = [&](const Json& steps) {
        // Each row as name/level/start/stop. The IDs are left out, since reading in is not
        // required to keep them.
        std::vector<std::string> out;
        for (size_t i = 0; i < steps["ID"].size(); ++i)
            out.push_back(steps["NAME"][i].get<std::string>() + "/"
                + std::to_string(steps["STEP_LEVEL"][i].get<int>()) + "/"
                + steps["START_DATE"][i].get<std::string>().substr(0, 10) + "/"
                + steps["STOP_DATE"][i].get<std::string>().substr(0, 10));
        return out;
    };
    const qint64 sources = value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_SRC WHERE ID_VER = ?"_s, { linked });
    const qint64 relations = value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_REL WHERE ID_VER = ?"_s, { linked });
    // The project now starts where the first row did. Setting the realisation date to that same
    // day makes the shift zero, so the dates must come back unchanged.
    exec(u"UPDATE PP_PROJ_VER SET START_DATE_RUN = ? WHERE ID = ?"_s,
        { QString::fromStdString(stepsBefore["START_DATE"][0].get<std::string>()), linked });
    ASSERT_EQ(call(sid, msModule, "updateFromMSProject", { linked, "", false }).status, 200);
    EXPECT_EQ(shape(result(sid, msModule, "getStepResult", { linked })), shape(stepsBefore));
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_SRC WHERE ID_VER = ?"_s, { linked }), sources);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_REL WHERE ID_VER = ?"_s, { linked }), relations);
    // Closes the circle: 0.4 is 40 again, and the name has led back to the same member.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM PP_PROJ_TSH_SRC s JOIN PP_PROJ_TSH t ON t.ID = s.ID_TSH WHERE "
                    "s.ID_VER = ? AND t.NAME = 'Kolaudace a revize' AND s.ID_MEM = ? AND s.SNIP = 40"_s,
                  { linked, member }),
        1);
}

TEST_F(MsProjectTest, RemovingTheLinkKeepsTheScheduleAndFreesTheVersion)
{
    const std::string sid = as("novak");
    const std::string before = schedule(linked);
    ASSERT_EQ(call(sid, msModule, "removeMSProject", { linked }).status, 200);
    EXPECT_EQ(link(linked), "");
    EXPECT_EQ(schedule(linked), before);
    // Again: nothing to drop, nothing refused.
    EXPECT_EQ(call(sid, msModule, "removeMSProject", { linked }).status, 200);
    // Free now for another project.
    EXPECT_EQ(call(sid, msModule, "updateFromMSProject", { linked, guidOf(cycle), false }).status, 200);
    // While the version was linked this other project would have been refused, so its being
    // accepted proves that the link was really gone.
    EXPECT_EQ(link(linked), guidOf(cycle));
}

// The role, then the version's edit right, open and unfinished: asked on the server whatever the
// client greys out.
TEST_F(MsProjectTest, RightsByDemoAccount)
{
    // Code 3 is a missing right. For dvorak the two columns differ: his role opens the list, but
    // without the edit right he changes nothing.
    const struct {
        const char* login;
        int list; // error code, 0 when answered
        int change;
    } accounts[] = { { "admin", 0, 0 }, { "novak", 0, 0 }, { "vesely", 3, 3 }, { "svobodova", 3, 3 },
        { "cerna", 3, 3 }, { "dvorak", 0, 3 } };
    const std::string guid = guidOf(school);
    for (const auto& a : accounts) {
        SCOPED_TRACE(a.login);
        const std::string sid = as(a.login);
        EXPECT_EQ(call(sid, msModule, "loadMSProjectList", Json::array()).errorCode(), a.list);
        // Taken anew for each account, because the calls of admin and novak are accepted and do
        // change the tables.
        const std::string before = schedule(linked) + external();
        // A braced list is evaluated from left to right, so the read runs before the write.
        const Reply calls[] = { call(sid, msModule, "updateFromMSProject", { linked, guid, false }),
            call(sid, msModule, "updateToMSProject", { linked, guid }) };
        for (const Reply& r : calls)
            EXPECT_EQ(r.errorCode(), a.change) << r.raw;
        // Removal is tried only by those who must be refused. If it succeeded for admin, the
        // accounts after him would meet an unlinked version.
        if (a.change != 0) {
            EXPECT_EQ(call(sid, msModule, "removeMSProject", { linked }).errorCode(), a.change);
            EXPECT_EQ(schedule(linked) + external(), before);
        }
    }
    // A finished version is not changed, nor unlinked.
    exec(u"UPDATE PP_PROJ_VER SET ID_STATE = 40 WHERE ID = ?"_s, { linked });
    const std::string before = schedule(linked) + external();
    // Sent as novak, who has every right needed, so the answer is 2 for the version's state and
    // not 3 for a right. State 40 lies just outside the range of open versions that SetUp picks
    // from.
    for (const Reply& r : { call(as("novak"), msModule, "updateFromMSProject", { linked, guid, false }),
             call(as("novak"), msModule, "updateToMSProject", { linked, guid }),
             call(as("novak"), msModule, "removeMSProject", { linked }) }) {
        EXPECT_EQ(r.errorCode(), 2) << r.raw;
        EXPECT_NE(r.error().find("ukončeného"), std::string::npos) << r.raw;
    }
    EXPECT_EQ(schedule(linked) + external(), before);
}

// Switched off or not answering, every call of the link says so in Czech and changes nothing;
// the schedule's head still reads.
TEST_F(MsProjectTest, TheInterfaceOffOrUnavailableRefusesEveryCall)
{
    const std::string guid = guidOf(school);
    const struct {
        bool on, unavailable;
        const char* message;
    } cases[] = { { false, false, "není zapnuto" }, { true, true, "je nedostupný" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        restart([&](appserver::ServerConfig& config) {
            config.msProjectInterface = c.on;
            config.msProjectUnavailable = c.unavailable;
        });
        // Forgets the sessions opened before the restart, so that the next line does not reuse one
        // of them.
        m_sessions.clear();
        const std::string sid = as("novak");
        const Json info = result(sid, "TdsnSystem", "getServerInfo", Json::array());
        // The info reports the switch alone: it stays true in the second case, where the interface
        // is on but does not answer.
        EXPECT_EQ(info["fields"]["MSProjectInterface"], c.on);
        const std::string before = schedule(linked) + external();
        // The version, the GUID and the user would all be accepted with the interface working, so
        // the refusal can come only from its state.
        const Reply calls[] = { call(sid, msModule, "loadMSProjectList", Json::array()),
            call(sid, msModule, "updateFromMSProject", { linked, guid, false }),
            call(sid, msModule, "updateToMSProject", { linked, guid }),
            call(sid, msModule, "removeMSProject", { linked }) };
        for (const Reply& r : calls) {
            EXPECT_EQ(r.status, 500) << r.raw;
            EXPECT_NE(r.error().find(c.message), std::string::npos) << r.raw;
            // rfind with position 0 looks at the very start only, which makes this a test of the
            // prefix.
            EXPECT_EQ(r.error().rfind("MS Project Server: ", 0), 0u) << r.raw;
        }
        EXPECT_EQ(schedule(linked) + external(), before);
        // getRecord reads the link on the server's own side and therefore still answers.
        EXPECT_EQ(link(linked), guid);
    }
}

} // namespace
