// The schedule's working copy on a scripted channel: loading and re-keying, the tree, the roll-up,
// the limit checks, the step edits, the resource overview and the save in one transaction.
#include "TimeSheetAnswers.h"
#include "app/SessionFakes.h"
#include "planning/u_TimeSheetTree.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "server/u_RecProjectTimeSheet.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;
using namespace timesheet_test;
using platform::DateTime;
using platform::MessageBoxes;
using Card = TdmProjectTimeSheet::TStepCard;
using Result = TdmProjectTimeSheet::TStepEditResult;

namespace {

constexpr qint64 Project = 7;
// The version id differs from the project id, so a call that passed one for the other would send a
// visibly different number. The tests look for 70 in the team filter, in startTransaction and in
// the steps they check.
constexpr qint64 Version = 70;

QDate d(int y, int m, int dd)
{
    return QDate(y, m, dd);
}

// A null date becomes 0, the same value an empty table field gets in msOf, so scripted and loaded
// dates compare as plain numbers.
qint64 ms(const QDate& date)
{
    return date.isNull() ? 0 : DateTime::fromDate(date).msecs();
}

// An invalid or null variant counts as 0, which keeps an empty field equal to a null scripted date
// instead of failing the comparison.
qint64 msOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.value<DateTime>().msecs() : 0;
}

// The roll-up as the schedule always did it: from every row walk back to row 1, widening each
// ancestor met with what was gathered so far (an empty date is 0).
void referenceRollUp(const std::vector<int>& levels, std::vector<timesheet::Interval>& steps)
{
    // The walks write into temp, while each row's starting dates still come from the untouched
    // steps. The caller's vector is replaced only at the end.
    std::vector<timesheet::Interval> temp = steps;
    for (size_t r = 0; r < steps.size(); ++r) {
        temp[r] = steps[r];
        qint64 h = steps[r].start;
        qint64 g = steps[r].stop;
        // f is the level the walk has climbed to. Rows deeper than f are passed over, since they
        // belong to another branch or to steps already accounted for.
        int f = levels[r];
        if (r == 0)
            continue;
        for (size_t x = r; x-- > 0;) {
            // A row on the same level adds its widened dates to what is carried up. With levels 1,
            // 2, 2 and stops 10, 30, 20, the walk from row 3 picks up 30 from row 2 before it
            // reaches row 1.
            if (levels[x] == f) {
                h = std::min(h, temp[x].start);
                g = std::max(g, temp[x].stop);
            }
            // The nearest row above with a smaller level is the parent, even when levels jump: a
            // level 4 row directly below a level 2 row has that row as its parent.
            if (levels[x] < f) {
                f = levels[x];
                // Either the ancestor is widened to the carried start, or its own earlier start is
                // carried on upwards. With starts 5, 4, 3 on levels 1, 2, 3 the walk from row 3
                // turns 4 into 3 in row 2 and then sets row 1 to 3. An empty start is 0 and so
                // wins over the positive dates it meets.
                if (temp[x].start >= h)
                    temp[x].start = h;
                else
                    h = temp[x].start;
                // The stop mirrors the start with the greater value winning, so an empty stop of 0
                // never shortens an ancestor that has a date.
                if (temp[x].stop <= g)
                    temp[x].stop = g;
                else
                    g = temp[x].stop;
            }
        }
    }
    steps = temp;
}

// A random schedule: row 1 on level 1 or deeper, levels that climb by up to three and fall
// anywhere, some empty dates, stops now and then before starts.
std::vector<StepRow> randomSteps(std::mt19937& rng, int rows)
{
    std::uniform_int_distribution<int> dayOf(0, 700);
    std::uniform_int_distribution<int> pct(0, 99);
    std::vector<StepRow> out;
    // The first row is on level 1 or 2, so schedules whose top row is not on level 1 are tried as
    // well.
    int level = 1 + pct(rng) % 2;
    for (int i = 0; i < rows; ++i) {
        if (i > 0) {
            // Below 40 the level climbs by one to three, from 40 to 69 it falls by zero to three
            // but not under 1, and from 70 it stays. On level 3 a draw of 43 gives 43 % 4 = 3 and
            // max(1, 0) = 1.
            const int move = pct(rng);
            if (move < 40)
                level += 1 + move % 3;
            else if (move < 70)
                level = std::max(1, level - (move % 4));
        }
        const QDate base = d(2026, 1, 1);
        const int a = dayOf(rng);
        // About one row in ten gets a stop zero to nineteen days before its start; the others stop
        // zero to ninety-nine days after it. Both offsets are taken from a, even when the start
        // itself is then left empty.
        const int b = pct(rng) < 10 ? a - pct(rng) % 20 : a + pct(rng);
        // Ids run from 1000 upwards and are unique, so each row can be told apart once loaded. The
        // draws within the braced list are evaluated left to right, which keeps their order fixed
        // for a given seed.
        out.push_back({ 1000 + i, level, pct(rng) < 12 ? QDate() : base.addDays(a),
            pct(rng) < 12 ? QDate() : base.addDays(b) });
    }
    return out;
}

// Gives the start and stop of each row in row order, so index i here and index i from levelsOf
// describe the same step. Both roll-ups take the two vectors side by side and rely on that.
std::vector<timesheet::Interval> intervalsOf(const std::vector<StepRow>& rows)
{
    std::vector<timesheet::Interval> out;
    for (const StepRow& s : rows)
        out.push_back({ ms(s.start), ms(s.stop) });
    return out;
}

std::vector<int> levelsOf(const std::vector<StepRow>& rows)
{
    std::vector<int> out;
    for (const StepRow& s : rows)
        out.push_back(s.level);
    return out;
}

// Reads the first parameter of a recorded call as JSON. A call without parameters, or with another
// type in first place, throws and so fails the test instead of passing unnoticed.
nlohmann::ordered_json jsonOf(const FakeServerChannel::Call& call)
{
    return std::get<nlohmann::ordered_json>(call.params.at(0));
}

// Fixture shared by the table tests: a test may change the schedule, load() puts it on the fake
// channel as answers, and dm reads it from there. Afterwards the test looks at dm's tables, at the
// recorded calls and at the message boxes shown.
class TimeSheet : public testing::Test {
protected:
    void SetUp() override
    {
        // The message boxes are static state shared by the tests, so boxes left by an earlier test
        // must be cleared before any are counted.
        MessageBoxes::reset();
        session.setTestLogin({});
        // Row 1 the project; rows 2 and 5 on level 2, 3 and 4 below row 2.
        schedule.steps = { { 10, 1, d(2026, 3, 1), d(2027, 6, 30), "Projekt" },
            { 11, 2, d(2026, 3, 1), d(2026, 9, 30), "Příprava" },
            { 12, 3, d(2026, 3, 1), d(2026, 5, 31), "Studie" },
            { 13, 3, d(2026, 6, 1), d(2026, 9, 30), "Projekt stavby" },
            { 14, 2, d(2026, 10, 1), d(2027, 6, 30), "Realizace" } };
        // An assignment is its id, the member, the step's id and the share; a dependency is its
        // id, the dependent step and its predecessor. The share 40.4 is fractional on purpose for
        // the save, which must send 40, and member 3 has no assignment at all.
        schedule.sources = { { 100, 1, 12, 40.4 }, { 101, 2, 12, 60 }, { 102, 1, 14, 100 } };
        schedule.relations = { { 200, 13, 12 }, { 201, 14, 13 } };
        schedule.members = { { 1, "Ing. Jana Svobodová" }, { 2, "Petr Dvořák" }, { 3, "Marie Horká" } };
    }

    // The answers are made from the schedule as it stands at this call, so a change to the
    // schedule reaches dm only through another load().
    void load()
    {
        schedule.answerOn(*session.channel, Version);
        dm.loadTimeSheet();
    }

    // These helpers count rows from 0, while setRecNo and recNo count from 1: key(2) belongs to
    // the step that setRecNo(3) makes current.
    QString key(int row) const { return dm.mdSteps()->value(row, u"ID_TEMP"_s).toString(); }
    int levelAt(int row) const { return dm.mdSteps()->value(row, u"STEP_LEVEL"_s).toInt(); }
    QString nameAt(int row) const { return dm.mdSteps()->value(row, u"NAME"_s).toString(); }

    // Returns copies in the order the calls were made, so the result outlives a later clearCalls.
    // Method names are compared without regard to case.
    std::vector<FakeServerChannel::Call> callsOf(const QString& method) const
    {
        std::vector<FakeServerChannel::Call> found;
        for (const auto& call : session.channel->calls())
            if (call.method.compare(method, Qt::CaseInsensitive) == 0)
                found.push_back(call);
        return found;
    }

    // The order of these members matters: dm is built with a reference to session, so session has
    // to be declared first, and it is then also destroyed after dm.
    TestSession session;
    Schedule schedule;
    TdmProjectTimeSheet dm { session, nullptr, Project, Version };
};

} // namespace

TEST(TimeSheetTree, TheOnePassRollUpEqualsTheWalkBackOnRandomTrees)
{
    // A fixed seed makes every run try the same trees, so the round and row in a failure message
    // can be reproduced.
    std::mt19937 rng(38);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<StepRow> rows = randomSteps(rng, 1 + int(rng() % 40));
        const std::vector<int> levels = levelsOf(rows);
        std::vector<timesheet::Interval> expected = intervalsOf(rows);
        referenceRollUp(levels, expected);
        std::vector<timesheet::Interval> got = intervalsOf(rows);
        timesheet::rollUp(levels, got);
        // The ASSERT ends the test at the first difference, which leaves one round and one row to
        // look at instead of thousands.
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(got[i].start, expected[i].start) << "round " << round << " row " << i + 1;
            ASSERT_EQ(got[i].stop, expected[i].stop) << "round " << round << " row " << i + 1;
        }
    }
}

TEST(TimeSheetTree, HasChildExactlyWhenTheNextRowIsDeeper)
{
    struct Case {
        std::vector<int> levels;
        std::vector<bool> expected;
    };
    // In 1, 2, 4, 3, 2 rows 1 and 2 are followed by a deeper row and count as parents, although
    // the jump from 2 to 4 skips a level. The last row has no next row and so never has a child.
    const Case cases[] = {
        { {}, {} },
        { { 1 }, { false } },
        { { 1, 2, 4, 3, 2 }, { true, true, false, false, false } },
        { { 2, 4, 2, 1 }, { true, false, false, false } },
        { { 1, 1, 2 }, { false, true, false } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(timesheet::hasChild(c.levels), c.expected);
}

TEST(TimeSheetTree, DurationCountsBothEndsByCalendarDay)
{
    // The three times separate elapsed time from calendar days: 8:00 to 20:00 is one day, while
    // 20:00 to 1:00 is only five hours but touches two days and counts as 2.
    const double morning = DateTime::fromDate(d(2026, 5, 4), QTime(8, 0)).toDays();
    const double evening = DateTime::fromDate(d(2026, 5, 4), QTime(20, 0)).toDays();
    const double nextDay = DateTime::fromDate(d(2026, 5, 5), QTime(1, 0)).toDays();
    EXPECT_EQ(timesheet::stepDuration(morning, evening), 1);
    EXPECT_EQ(timesheet::stepDuration(evening, nextDay), 2);
    EXPECT_EQ(timesheet::stepDuration(0, 0), 1) << "two empty dates";
    // The dates are 364 days apart, and counting both ends makes 365.
    EXPECT_EQ(timesheet::stepDuration(
                  DateTime::fromDate(d(2026, 1, 1)).toDays(), DateTime::fromDate(d(2026, 12, 31)).toDays()),
        365);
}

// Through the tables: what calculateDate leaves in the steps equals the walk-back, and every
// row's duration follows its dates.
TEST_F(TimeSheet, CalculateDateEqualsTheWalkBackThroughTheTables)
{
    std::mt19937 rng(2026);
    for (int round = 0; round < 150; ++round) {
        // Each round replaces the whole schedule and loads it into the same dm, so rows left over
        // from a longer earlier round would show up in the record count.
        schedule.steps = randomSteps(rng, 1 + int(rng() % 30));
        // Odd rounds answer in columns and even rounds in rows, so the roll-up is tried after both
        // ways of reading.
        schedule.columns = round % 2 == 1;
        // The fixture's assignments and dependencies name steps such as 12 and 14, which do not
        // exist among the random ids.
        schedule.sources.clear();
        schedule.relations.clear();
        load();
        ASSERT_TRUE(dm.loaded());
        // Loading leaves the stored dates alone, so the widening checked below comes from this
        // call.
        dm.calculateDate();
        const std::vector<int> levels = levelsOf(schedule.steps);
        std::vector<timesheet::Interval> expected = intervalsOf(schedule.steps);
        referenceRollUp(levels, expected);
        platform::DataSet* steps = dm.mdSteps();
        ASSERT_EQ(steps->recordCount(), int(expected.size()));
        for (int i = 0; i < steps->recordCount(); ++i) {
            const qint64 start = msOf(steps->value(i, u"START_DATE"_s));
            const qint64 stop = msOf(steps->value(i, u"STOP_DATE"_s));
            ASSERT_EQ(start, expected[size_t(i)].start) << "round " << round << " row " << i + 1;
            ASSERT_EQ(stop, expected[size_t(i)].stop) << "round " << round << " row " << i + 1;
            // The temporary step table has to end up with the same stop as the shown steps; the
            // two are kept row for row in step.
            ASSERT_EQ(msOf(dm.mdStepTemp()->value(i, u"STOP_DATE"_s)), stop);
            // The expected duration is counted from the widened dates, so a duration left over
            // from before the roll-up would fail here. The counting itself has its own test above.
            const int days = timesheet::stepDuration(
                DateTime::fromMsecs(start).toDays(), DateTime::fromMsecs(stop).toDays());
            ASSERT_EQ(steps->value(i, u"STEP_DURATION"_s).toInt(), days) << "row " << i + 1;
        }
    }
}

TEST_F(TimeSheet, LoadingGivesEveryStepAKeyAndTiesRowsByTheir64BitIds)
{
    // 5 and 2^32 + 5 are one number in 32 bits.
    const qint64 big = (qint64(1) << 32) + 5;
    // A lookup cut to 32 bits would take 4294967301 for 5 and tie the second step's rows to the
    // first. Both ids are therefore in the schedule, and assignments point at each of them.
    schedule.steps = { { 5, 1, d(2026, 3, 1), d(2027, 6, 30) }, { big, 2, d(2026, 3, 1), d(2026, 4, 1) },
        { 6, 2, d(2026, 5, 1), d(2026, 6, 1) } };
    schedule.sources = { { 100, 1, big, 50 }, { 101, 2, 5, 20 }, { 102, 1, 999, 10 } };
    schedule.relations = { { 200, 6, big }, { 201, 999, 6 } };
    schedule.guid = u"{ABC}"_s;
    // Answers as rows and as the quick reader's columns.
    for (const bool columns : { false, true }) {
        SCOPED_TRACE(columns ? "columns" : "rows");
        schedule.columns = columns;
        // Without this the second pass would also count the first pass's team filter, and the
        // check for exactly one such call would fail.
        session.channel->clearCalls();
        load();
        ASSERT_TRUE(dm.loaded()) << dm.loadFailure().toStdString();
        EXPECT_TRUE(dm.loadFailure().isEmpty());
        EXPECT_EQ(dm.getProjectGUID(), u"{ABC}"_s);
        ASSERT_EQ(dm.mdSteps()->recordCount(), 3);
        QSet<QString> keys;
        // Keys in the GUID text form the server relates rows by.
        const QRegularExpression guid(
            u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$"_s);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(guid.match(key(i)).hasMatch()) << key(i).toStdString();
            keys.insert(key(i));
        }
        EXPECT_EQ(keys.size(), 3) << "every step its own key";
        platform::DataSet* src = dm.mdSources();
        platform::DataSet* rel = dm.mdRelations();
        // With the filters on, only the current step's rows would be visible; the indexes below
        // count over all rows.
        src->setFiltered(false);
        rel->setFiltered(false);
        EXPECT_EQ(src->value(0, u"ID_TEMP"_s).toString(), key(1)) << "the step of id 2^32 + 5, not of 5";
        EXPECT_EQ(src->value(1, u"ID_TEMP"_s).toString(), key(0));
        EXPECT_TRUE(src->value(2, u"ID_TEMP"_s).toString().isEmpty())
            << "an unknown step leaves the key empty";
        EXPECT_EQ(rel->value(0, u"ID_TEMP"_s).toString(), key(2));
        EXPECT_EQ(rel->value(0, u"ID_TEMP_PREV"_s).toString(), key(1));
        // Each end of a dependency is tied separately: step 999 is unknown and gets no key, while
        // the predecessor 6 in the same row still gets its own.
        EXPECT_TRUE(rel->value(1, u"ID_TEMP"_s).toString().isEmpty());
        EXPECT_EQ(rel->value(1, u"ID_TEMP_PREV"_s).toString(), key(2));
        EXPECT_EQ(rel->value(0, u"STEP_ROW"_s).toInt(), 2) << "the predecessor's row number";
        EXPECT_EQ(src->value(0, u"FULL_NAME"_s).toString(), u"Ing. Jana Svobodová"_s);
        // The dates are shown as stored: no roll-up on loading.
        EXPECT_EQ(msOf(dm.mdSteps()->value(0, u"START_DATE"_s)), ms(d(2026, 3, 1)));

        // The team is read from its own store, filtered on the version.
        const auto filters = callsOf(u"TdsnProjectTeam.setFiltr"_s);
        ASSERT_EQ(filters.size(), 1u);
        EXPECT_EQ(std::get<QString>(filters[0].params.at(1)), u"TIMESHEET"_s);
        const std::string filter = jsonOf(filters[0]).dump();
        EXPECT_NE(filter.find("ID_VER"), std::string::npos) << filter;
        EXPECT_NE(filter.find("\"70\""), std::string::npos) << filter;
        src->setFiltered(true);
        rel->setFiltered(true);
    }
    // The key dates: the start is the preparation's when there is one, else the realisation's.
    EXPECT_EQ(msOf(dm.mdSummary()->value(0, u"PROJ_START"_s)), ms(d(2026, 1, 1)));
    EXPECT_EQ(msOf(dm.mdSummary()->value(0, u"PROJ_STOP"_s)), ms(d(2027, 12, 31)));
    // Without a preparation date the start moves from 1.1.2026 to 1.3.2026, once the schedule is
    // loaded again.
    schedule.prep = QDate();
    load();
    EXPECT_EQ(msOf(dm.mdSummary()->value(0, u"PROJ_START"_s)), ms(d(2026, 3, 1)));
}

TEST_F(TimeSheet, TheSourcesAndDependenciesShownAreTheCurrentStepsOnly)
{
    load();
    // Making another step current is enough to change what the two detail tables show, and
    // recordCount counts only the rows that pass their filter.
    dm.mdSteps()->setRecNo(3); // id 12
    EXPECT_EQ(dm.mdSources()->recordCount(), 2);
    // Step 12 is only the predecessor in dependency 200. The filter goes by the dependent step, so
    // the row appears under 13 and not here.
    EXPECT_EQ(dm.mdRelations()->recordCount(), 0);
    dm.mdSteps()->setRecNo(4); // id 13
    EXPECT_EQ(dm.mdSources()->recordCount(), 0);
    ASSERT_EQ(dm.mdRelations()->recordCount(), 1);
    EXPECT_EQ(dm.mdRelations()->value(0, u"ID"_s).toLongLong(), 200);
}

// A load that stops at any read leaves a part of the schedule; until a reload finishes no step,
// resource or save operation is possible, so the part can never replace the stored schedule.
TEST_F(TimeSheet, AnUnfinishedLoadAllowsNoEditOrSaveUntilAReload)
{
    const char* reads[] = { "TdsnProjectTimeSheet.getRecord", "TdsnProjectTimeSheet.getStepResult",
        "TdsnProjectTimeSheet.getSourceRelationResult", "TdsnProjectTimeSheet.getStepRelationResult",
        "TdsnProjectTeam.getResult", "TdsnProject.getRecordVer" };
    const Card card { u"Nový krok"_s, DateTime::fromDate(d(2026, 4, 1)), DateTime::fromDate(d(2026, 4, 30)),
        false, DateTime(), 0 };
    // From the second pass on, dm comes in with a finished load from the pass before, so a failed
    // load must also take back the earlier loaded state.
    for (const char* read : reads) {
        SCOPED_TRACE(read);
        MessageBoxes::reset();
        session.channel->clearCalls();
        schedule.answerOn(*session.channel, Version);
        session.channel->fail(QString::fromLatin1(read), 1, u"Server: čtení selhalo"_s);
        dm.loadTimeSheet();
        EXPECT_FALSE(dm.loaded());
        EXPECT_FALSE(dm.loadFailure().isEmpty());
        ASSERT_FALSE(MessageBoxes::shown().isEmpty());
        // Only the "Server:" prefix is taken off the error; the blank after the colon stays in the
        // text shown.
        EXPECT_EQ(MessageBoxes::shown().front().text, u" čtení selhalo"_s);
        // In a loaded schedule row 2 accepts new steps, sub-steps and edits, so their refusal here
        // is due to the unfinished load. Deleting would be refused there anyway because of its
        // sub-steps.
        dm.mdSteps()->setRecNo(2);
        EXPECT_FALSE(dm.canNewStep());
        EXPECT_FALSE(dm.canNewSubStep());
        EXPECT_FALSE(dm.canEditStep());
        EXPECT_FALSE(dm.canDeleteStep());
        EXPECT_FALSE(dm.canEditSources());
        // How many steps are there depends on which read failed, so the count is compared with
        // itself and not with a fixed number.
        const int rows = dm.mdSteps()->recordCount();
        EXPECT_EQ(dm.newSubStep(card).outcome, Result::Refused);
        EXPECT_EQ(dm.newStep(card).outcome, Result::Refused);
        EXPECT_EQ(dm.editStep(card).outcome, Result::Refused);
        EXPECT_EQ(dm.deleteStep().outcome, Result::Refused);
        EXPECT_EQ(dm.mdSteps()->recordCount(), rows);
        // The flag is raised by hand so that canSave cannot be false merely because there is
        // nothing to save.
        dm.bProjectTimeSheetChanged = true;
        EXPECT_FALSE(dm.canSave());
        EXPECT_FALSE(dm.saveChanges());
        // saveChanges reports the refusal by returning false, whereas the lower saveTimeSheet
        // throws. A caller that goes straight to the latter still cannot send a part of the
        // schedule.
        EXPECT_THROW(dm.saveTimeSheet(), TTimeSheetNotLoaded);
        EXPECT_TRUE(callsOf(u"TdsnProjectTimeSheet.startTransaction"_s).empty()) << "nothing was sent";
        EXPECT_TRUE(dm.bProjectTimeSheetChanged);
        dm.bProjectTimeSheetChanged = false;

        // A reload that finishes gives the schedule back.
        schedule.answerOn(*session.channel, Version);
        // The same edit that was refused above now succeeds and is saved, which shows that
        // finishing the reload is all that was needed. One commit is counted because the calls
        // were cleared at the start of the pass.
        dm.loadData();
        EXPECT_TRUE(dm.loaded());
        EXPECT_TRUE(dm.loadFailure().isEmpty());
        dm.mdSteps()->setRecNo(2);
        EXPECT_EQ(dm.newSubStep(card).outcome, Result::Done);
        EXPECT_TRUE(dm.saveChanges());
        EXPECT_EQ(callsOf(u"TdsnProjectTimeSheet.commitTransaction"_s).size(), 1u);
    }
}

TEST_F(TimeSheet, TheSaveSendsTheWholeScheduleInOneBracketInOrder)
{
    load();
    dm.mdSteps()->setRecNo(5); // "Realizace", id 14, level 2
    const Card card { u"Dokončení"_s, DateTime::fromDate(d(2027, 7, 1)), DateTime::fromDate(d(2027, 8, 31)),
        false, DateTime(), 0 };
    ASSERT_EQ(dm.newSubStep(card).outcome, Result::Done);
    // Row 5 was the last one, so its new sub-step is record 6, which is index 5 for key().
    const QString fresh = key(5);
    // An assignment of the new step, as the tab adds it: no stored ids, the step's key.
    dm.mdSources()->appendRecord({ { u"ID"_s, qlonglong(-1) }, { u"ID_MEM"_s, qlonglong(3) },
        { u"ID_TSH"_s, qlonglong(0) }, { u"ID_TEMP"_s, fresh }, { u"SNIP"_s, 25.2 } });
    // Step 11 has neither assignments nor dependencies, so both detail tables look empty now. The
    // four and two records expected below are sent only if the save reads past the filters.
    dm.mdSteps()->setRecNo(2); // the filters show another step now
    session.channel->clearCalls();
    const int opens = session.channel->openCount();
    ASSERT_TRUE(dm.saveChanges());
    EXPECT_FALSE(dm.bProjectTimeSheetChanged);
    EXPECT_EQ(session.channel->openCount(), opens + 1) << "one bracket";

    // The bound of a save the server takes is asked first; the save's own calls follow.
    QStringList expected { u"TdsnSystem.getSysParam"_s, u"TdsnProjectTimeSheet.startTransaction"_s };
    for (int i = 0; i < 6; ++i)
        expected << u"TdsnProjectTimeSheet.addStep"_s;
    for (int i = 0; i < 4; ++i)
        expected << u"TdsnProjectTimeSheet.addSourceRelation"_s;
    for (int i = 0; i < 2; ++i)
        expected << u"TdsnProjectTimeSheet.addStepRelation"_s;
    expected << u"TdsnProjectTimeSheet.commitTransaction"_s;
    EXPECT_EQ(session.channel->methods(), expected);
    const auto& made = session.channel->calls();
    ASSERT_FALSE(made.empty());
    // Leaving out the getSysParam call makes index 0 startTransaction, 1 to 6 the steps by their
    // number, 7 to 10 the assignments and 11 and 12 the dependencies. The parentheses matter:
    // braces would build a vector of two iterators.
    const std::vector calls(made.begin() + 1, made.end());
    EXPECT_EQ(std::get<qint64>(calls[0].params.at(0)), Version);

    // n serves as the step number and as the index into calls, and key(n - 1) gives the same row's
    // key.
    struct StepCase {
        int n;
        qint64 id;
        const char* type;
        int code;
        int level;
        const char* name;
    };
    // The first row travels as MAIN and the others listed as STEP. The code is 1 for a row with
    // sub-steps and 0 for a leaf; "Realizace" has 1 because the new step now lies under it. The
    // new step has no stored id yet and travels with -1.
    const StepCase stepCases[] = { { 1, 10, "MAIN", 1, 1, "Projekt" }, { 2, 11, "STEP", 1, 2, "Příprava" },
        { 4, 13, "STEP", 0, 3, "Projekt stavby" }, { 5, 14, "STEP", 1, 2, "Realizace" },
        { 6, -1, "STEP", 0, 3, "Dokončení" } };
    for (const StepCase& c : stepCases) {
        SCOPED_TRACE(c.n);
        const auto step = TTimeSheetStepField::FromJSON(jsonOf(calls[size_t(c.n)]));
        ASSERT_TRUE(step);
        EXPECT_EQ(step->ID, c.id);
        EXPECT_EQ(step->IDVer, Version);
        EXPECT_EQ(step->StepNumber, c.n);
        EXPECT_EQ(step->StepType, QLatin1String(c.type));
        EXPECT_EQ(step->StepCode, c.code);
        EXPECT_EQ(step->Level, c.level);
        EXPECT_EQ(step->Name, QString::fromUtf8(c.name));
        EXPECT_EQ(step->GUID, key(c.n - 1));
        EXPECT_EQ(step->State, u"A"_s);
        EXPECT_EQ(step->IDNotification, 0);
        // HasChild is sent as false even for rows 1, 2 and 5, which do have sub-steps; for them
        // that is told by StepCode.
        EXPECT_FALSE(step->HasChild);
    }
    const auto last = TTimeSheetStepField::FromJSON(jsonOf(calls[6]));
    EXPECT_EQ(last->StartDate, DateTime::fromDate(d(2027, 7, 1)));
    // July and August have 31 days each, and both end days count, which gives 62.
    EXPECT_EQ(last->Duration, 62);
    EXPECT_EQ(last->Notification, u"N"_s);
    // Row 5 was widened to its new sub-step's stop, and row 1 with it.
    EXPECT_EQ(TTimeSheetStepField::FromJSON(jsonOf(calls[5]))->StopDate, DateTime::fromDate(d(2027, 8, 31)));
    EXPECT_EQ(TTimeSheetStepField::FromJSON(jsonOf(calls[1]))->StopDate, DateTime::fromDate(d(2027, 8, 31)));

    const auto first = TTimeSheetSourceRelationField::FromJSON(jsonOf(calls[7]));
    EXPECT_EQ(first->ID, 100);
    EXPECT_EQ(first->IDSource, 1);
    EXPECT_EQ(first->IDStep, 12);
    EXPECT_EQ(first->Snip, 40) << "the share rounded to a whole number";
    EXPECT_EQ(first->GUIDStep, key(2));
    const auto added = TTimeSheetSourceRelationField::FromJSON(jsonOf(calls[10]));
    // The new step has no stored id to refer to, so the assignment carries 0 and is tied to it by
    // the key alone.
    EXPECT_EQ(added->IDStep, 0);
    EXPECT_EQ(added->GUIDStep, fresh);
    EXPECT_EQ(added->Snip, 25);
    const auto dep = TTimeSheetStepRelationField::FromJSON(jsonOf(calls[11]));
    EXPECT_EQ(dep->IDChildStep, 13);
    EXPECT_EQ(dep->IDParentStep, 12);
    EXPECT_EQ(dep->GUIDChild, key(3));
    EXPECT_EQ(dep->GUIDParent, key(2));
    EXPECT_EQ(dep->State, u"A"_s);
    // The filters are back on the current step.
    EXPECT_EQ(dm.mdSources()->recordCount(), 0);
}

TEST_F(TimeSheet, AFailedCallEndsTheSaveWithoutCommitAndKeepsTheChanges)
{
    load();
    dm.bProjectTimeSheetChanged = true;
    // The failure falls in the middle of the save, after the transaction was started and the steps
    // were sent, so ending without a commit is what matters.
    session.channel->fail(u"TdsnProjectTimeSheet.addSourceRelation"_s, 1, u"Server: chyba"_s);
    session.channel->clearCalls();
    EXPECT_FALSE(dm.saveChanges());
    EXPECT_TRUE(dm.bProjectTimeSheetChanged);
    EXPECT_TRUE(callsOf(u"TdsnProjectTimeSheet.commitTransaction"_s).empty());
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().text, u" chyba"_s);
    // The counts cover the load as well as the save, so equality means that neither left the
    // channel open.
    EXPECT_EQ(session.channel->openCount(), session.channel->closeCount()) << "the bracket is closed";
    // The save lifts the filters to read all rows, and they must be back on even when it ends by
    // an error.
    EXPECT_TRUE(dm.mdSources()->filtered());
}

TEST_F(TimeSheet, TheGuardAsksAndDropsOrKeepsTheChanges)
{
    load();
    struct Case {
        TdmProjectTimeSheet::TChangeGuard guard;
        int answer;
        bool saved;
        bool changedAfter;
    };
    using G = TdmProjectTimeSheet::TChangeGuard;
    // The guard makes a difference only when the answer is No: KeepChanges leaves the flag up,
    // DropChanges lowers it, and neither sends anything. With Yes both save, and the flag falls.
    const Case cases[] = { { G::KeepChanges, MessageBoxes::No, false, true },
        { G::KeepChanges, MessageBoxes::Yes, true, false },
        { G::DropChanges, MessageBoxes::No, false, false },
        { G::DropChanges, MessageBoxes::Yes, true, false } };
    for (const Case& c : cases) {
        MessageBoxes::reset();
        session.channel->clearCalls();
        dm.bProjectTimeSheetChanged = true;
        // The answer has to be set beforehand, because the question is put and answered inside
        // controlChanges.
        MessageBoxes::setNextAnswer(c.answer);
        dm.controlChanges(c.guard, u"FormHide"_s);
        ASSERT_EQ(MessageBoxes::shown().size(), 1);
        EXPECT_EQ(MessageBoxes::shown().front().text, u"<frmProjectTimeSheet\\TimeSheet_changed>"_s);
        EXPECT_EQ(!callsOf(u"TdsnProjectTimeSheet.commitTransaction"_s).empty(), c.saved);
        EXPECT_EQ(dm.bProjectTimeSheetChanged, c.changedAfter);
    }
    // Nothing changed: no question.
    MessageBoxes::reset();
    dm.controlChanges(G::DropChanges, u"_controlChanges"_s);
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
}

TEST_F(TimeSheet, LimitChecks)
{
    load();
    const auto at = [](int y, int m, int dd) { return DateTime::fromDate(d(y, m, dd)); };
    struct In {
        DateTime start, stop;
        bool inside;
    };
    // The project runs 1.1.2026 to 31.12.2027.
    const In inCases[] = { { at(2026, 1, 1), at(2027, 12, 31), true },
        { at(2025, 12, 31), at(2026, 6, 1), false }, { at(2026, 6, 1), at(2028, 1, 1), false },
        { at(2026, 6, 1), at(2026, 5, 1), true }, { DateTime(), at(2026, 5, 1), false } };
    for (const In& c : inCases)
        EXPECT_EQ(dm.controlLimitIn(c.start, c.stop), c.inside) << c.start.toWireText().toStdString();

    struct Out {
        DateTime start, stop;
        int row;
    };
    // Rows 2..5 span 1.3.2026 to 30.6.2027; row 1 is never tested.
    const Out outCases[] = { { at(2026, 3, 1), at(2027, 6, 30), 0 }, { at(2026, 3, 2), at(2027, 6, 30), 2 },
        { at(2026, 1, 1), at(2027, 6, 29), 5 }, { at(2026, 6, 1), at(2027, 12, 31), 2 } };
    for (const Out& c : outCases)
        EXPECT_EQ(dm.controlLimitOut(c.start, c.stop), c.row) << c.start.toWireText().toStdString();

    struct Sub {
        int recNo;
        DateTime start, stop;
        int row;
    };
    // Only steps below the current row are tested. Row 2 ending on 29.9.2026 leaves out row 4,
    // which ends a day later, while the leaf in row 5 may even move to 2030, since the project's
    // limits are not this check's concern.
    const Sub subCases[]
        = { { 2, at(2026, 3, 1), at(2026, 9, 30), 0 }, { 2, at(2026, 3, 2), at(2026, 9, 30), 3 },
              { 2, at(2026, 3, 1), at(2026, 9, 29), 4 }, { 3, at(2026, 4, 1), at(2026, 4, 2), 0 },
              { 5, at(2030, 1, 1), at(2030, 1, 2), 0 }, { 1, at(2026, 3, 1), at(2027, 6, 29), 5 } };
    for (const Sub& c : subCases) {
        dm.mdSteps()->setRecNo(c.recNo);
        EXPECT_EQ(dm.controlLimitSubStep(c.start, c.stop), c.row) << "row " << c.recNo;
    }
}

TEST_F(TimeSheet, EmptyScheduleHasNothingToCheckOrRollUp)
{
    schedule.steps.clear();
    schedule.sources.clear();
    schedule.relations.clear();
    load();
    // No steps is a finished load like any other, unlike a load that failed part of the way.
    EXPECT_TRUE(dm.loaded());
    EXPECT_EQ(dm.controlLimitOut(DateTime(), DateTime()), 0);
    EXPECT_EQ(dm.controlLimitSubStep(DateTime(), DateTime()), 0);
    dm.initStepsTemporary();
    dm.calculateDate();
    EXPECT_EQ(dm.mdStepTemp()->recordCount(), 0);
    // There is no current step for a sub-step to be placed under.
    EXPECT_FALSE(dm.canNewSubStep());
}

TEST_F(TimeSheet, NewStepsArePlacedByTheTree)
{
    struct Case {
        const char* what;
        int recNo;
        bool sub;
        int placedRecNo;
        int level;
    };
    // A new step takes the level of the current row and goes behind its whole branch: from row 2,
    // with sub-steps in rows 3 and 4, it lands in row 5. A new sub-step is one level deeper and
    // goes directly below the current row, ahead of existing sub-steps.
    const Case cases[] = {
        { "new step on the last row", 5, false, 6, 2 },
        { "new step on a row with sub-steps goes after the last of them", 2, false, 5, 2 },
        { "new step on a leaf", 3, false, 4, 3 },
        { "new sub-step on row 1", 1, true, 2, 2 },
        { "new sub-step on a row with sub-steps becomes its first child", 2, true, 3, 3 },
        { "new sub-step on the last row", 5, true, 6, 3 },
    };
    // The notification is ticked and dated here so that the checks below can show that both are
    // ignored, while the phase 4 is taken over.
    const Card card { u"Nový"_s, DateTime::fromDate(d(2026, 4, 1)), DateTime::fromDate(d(2026, 4, 30)), true,
        DateTime::fromDate(d(2026, 3, 25)), 4 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading again takes back the row added by the previous case, so each case starts from
        // the same five steps.
        load();
        dm.mdSteps()->setRecNo(c.recNo);
        const Result r = c.sub ? dm.newSubStep(card) : dm.newStep(card);
        ASSERT_EQ(r.outcome, Result::Done);
        EXPECT_EQ(dm.mdSteps()->recordCount(), 6);
        EXPECT_EQ(dm.mdSteps()->recNo(), c.placedRecNo) << "the new row stays current";
        const int row = c.placedRecNo - 1;
        EXPECT_EQ(nameAt(row), u"Nový"_s);
        EXPECT_EQ(levelAt(row), c.level);
        EXPECT_EQ(dm.mdSteps()->value(row, u"ID"_s).toLongLong(), -1);
        EXPECT_FALSE(key(row).isEmpty());
        // The card's notification group is not read for a new step.
        EXPECT_EQ(dm.mdSteps()->value(row, u"NOTIF"_s).toString(), u"N"_s);
        EXPECT_FALSE(dm.mdSteps()->value(row, u"NOTIF_DATE"_s).isValid());
        EXPECT_EQ(dm.mdSteps()->value(row, u"ID_PHASE"_s).toLongLong(), 4);
        // From 1.4. to 30.4. with both ends counted makes 30 days.
        EXPECT_EQ(dm.mdSteps()->value(row, u"STEP_DURATION"_s).toInt(), 30);
        EXPECT_EQ(dm.mdStepTemp()->recordCount(), 6);
        EXPECT_TRUE(dm.bProjectTimeSheetChanged);
        dm.bProjectTimeSheetChanged = false;
    }
    EXPECT_FALSE(TdmProjectTimeSheet::cardNotificationEnabled(TdmProjectTimeSheet::TStepCardKind::NewStep));
    EXPECT_FALSE(
        TdmProjectTimeSheet::cardNotificationEnabled(TdmProjectTimeSheet::TStepCardKind::NewSubStep));
    EXPECT_TRUE(TdmProjectTimeSheet::cardNotificationEnabled(TdmProjectTimeSheet::TStepCardKind::EditStep));
}

TEST_F(TimeSheet, StepEditsRefuseAndWarnAsTheirChecksSay)
{
    struct Case {
        const char* what;
        int recNo;
        char edit; // 'n' new step, 's' new sub-step, 'e' edit, 'd' delete
        QDate start, stop;
        Result::Outcome outcome;
        const char* warning;
    };
    // Refused means the operation is not possible on that row and carries no warning text; the
    // dates given with those cases lie within the project, so they are not the reason. InvalidDate
    // means the row would do but the dates do not.
    const Case cases[] = {
        { "no new step beside row 1", 1, 'n', d(2026, 4, 1), d(2026, 4, 2), Result::Refused, "" },
        { "row 1 is not edited here", 1, 'e', d(2026, 4, 1), d(2026, 4, 2), Result::Refused, "" },
        { "row 1 is never deleted", 1, 'd', {}, {}, Result::Refused, "" },
        { "a step with sub-steps is not deleted", 2, 'd', {}, {}, Result::Refused, "" },
        { "new step before the project", 3, 'n', d(2025, 12, 31), d(2026, 4, 2), Result::InvalidDate,
            "<frmProjectTimeSheet\\Invalid_Project_Date>" },
        { "new sub-step after the project", 3, 's', d(2026, 4, 1), d(2028, 1, 1), Result::InvalidDate,
            "<frmProjectTimeSheet\\Invalid_Project_Date>" },
        { "edit outside the project", 3, 'e', d(2025, 4, 1), d(2026, 4, 2), Result::InvalidDate,
            "<frmProjectTimeSheet\\Invalid_Project_Date>" },
        { "edit leaving a sub-step outside", 2, 'e', d(2026, 3, 1), d(2026, 8, 31), Result::InvalidDate,
            "<frmProjectTimeSheet\\Step_Invalid_Step_Date> 4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        dm.mdSteps()->setRecNo(c.recNo);
        const Card card { u"X"_s, DateTime::fromDate(c.start), DateTime::fromDate(c.stop), false, DateTime(),
            0 };
        Result r;
        switch (c.edit) {
        case 'n':
            r = dm.newStep(card);
            break;
        case 's':
            r = dm.newSubStep(card);
            break;
        case 'e':
            r = dm.editStep(card);
            break;
        default:
            r = dm.deleteStep();
        }
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.warning, QString::fromUtf8(c.warning));
        EXPECT_EQ(dm.mdSteps()->recordCount(), 5) << "nothing changed";
        // A card written before its check failed would show up here as the name "X".
        EXPECT_EQ(nameAt(c.recNo - 1), QString::fromUtf8(schedule.steps[size_t(c.recNo - 1)].name));
        EXPECT_FALSE(dm.bProjectTimeSheetChanged);
    }
}

TEST_F(TimeSheet, EditingAStepWritesTheCardAndWidensItsAncestors)
{
    load();
    dm.mdSteps()->setRecNo(4); // "Projekt stavby", under row 2
    const Card shown = dm.stepCard();
    EXPECT_EQ(shown.name, u"Projekt stavby"_s);
    EXPECT_EQ(shown.start, DateTime::fromDate(d(2026, 6, 1)));
    EXPECT_FALSE(shown.notify);
    // The phase 99 and the date without a tick are there to tell apart what an edit writes: the
    // date is stored, the phase is not.
    const Card card { u"Projekt stavby 2"_s, DateTime::fromDate(d(2026, 6, 1)),
        DateTime::fromDate(d(2026, 11, 15)), false, DateTime::fromDate(d(2026, 10, 1)), 99 };
    ASSERT_EQ(dm.editStep(card).outcome, Result::Done);
    EXPECT_EQ(dm.mdSteps()->recNo(), 4);
    EXPECT_EQ(nameAt(3), u"Projekt stavby 2"_s);
    EXPECT_EQ(dm.mdSteps()->value(3, u"NOTIF"_s).toString(), u"N"_s);
    EXPECT_EQ(msOf(dm.mdSteps()->value(3, u"NOTIF_DATE"_s)), ms(d(2026, 10, 1))) << "written unticked too";
    EXPECT_EQ(dm.mdSteps()->value(3, u"ID_PHASE"_s).toLongLong(), 0) << "the phase is kept";
    // The parent ends later now; row 1 already ended after it, the sibling stays as it was.
    EXPECT_EQ(msOf(dm.mdSteps()->value(1, u"STOP_DATE"_s)), ms(d(2026, 11, 15)));
    EXPECT_EQ(msOf(dm.mdSteps()->value(0, u"STOP_DATE"_s)), ms(d(2027, 6, 30)));
    EXPECT_EQ(msOf(dm.mdSteps()->value(2, u"STOP_DATE"_s)), ms(d(2026, 5, 31)));
    // Step 14 depends on the edited step, which now ends on 15.11., yet its start stays on 1.10.
    // An edit widens ancestors and does not move dependent steps.
    EXPECT_EQ(msOf(dm.mdSteps()->value(4, u"START_DATE"_s)), ms(d(2026, 10, 1)));
    // Shortening it again narrows nothing.
    dm.mdSteps()->setRecNo(4);
    const Card shorter { u"Projekt stavby 2"_s, DateTime::fromDate(d(2026, 6, 1)),
        DateTime::fromDate(d(2026, 7, 1)), true, DateTime::fromDate(d(2026, 6, 20)), 0 };
    ASSERT_EQ(dm.editStep(shorter).outcome, Result::Done);
    EXPECT_EQ(dm.mdSteps()->value(3, u"NOTIF"_s).toString(), u"A"_s);
    // The parent keeps 15.11. although its sub-steps now end on 30.6. at the latest being replaced
    // by 1.7.; the roll-up only ever widens, so a shorter step does not pull its ancestors back.
    EXPECT_EQ(msOf(dm.mdSteps()->value(1, u"STOP_DATE"_s)), ms(d(2026, 11, 15)));
}

TEST_F(TimeSheet, DeletingAStepTakesItsAssignmentsAndDependenciesAlong)
{
    load();
    // This step stands on both sides of a dependency, so a deletion that looked only at the
    // dependent side would leave the second one behind.
    dm.mdSteps()->setRecNo(4); // id 13: dependent of 12, predecessor of 14
    const QString gone = key(3);
    ASSERT_TRUE(dm.canDeleteStep());
    ASSERT_EQ(dm.deleteStep().outcome, Result::Done);
    EXPECT_EQ(dm.mdSteps()->recordCount(), 4);
    EXPECT_EQ(nameAt(3), u"Realizace"_s);
    EXPECT_EQ(dm.mdSteps()->recNo(), 4) << "the row that takes its place";
    EXPECT_EQ(dm.mdStepTemp()->recordCount(), 4);
    dm.mdRelations()->setFiltered(false);
    EXPECT_EQ(dm.mdRelations()->recordCount(), 0) << "both dependencies named the step";
    dm.mdSources()->setFiltered(false);
    // The deleted step had no assignments, so all three must still be there.
    EXPECT_EQ(dm.mdSources()->recordCount(), 3);
    EXPECT_TRUE(dm.bProjectTimeSheetChanged);
    // Deleting a step with assignments drops them, others stay.
    dm.mdSources()->setFiltered(true);
    dm.mdRelations()->setFiltered(true);
    dm.mdSteps()->setRecNo(3); // id 12, two assignments
    ASSERT_EQ(dm.deleteStep().outcome, Result::Done);
    dm.mdSources()->setFiltered(false);
    ASSERT_EQ(dm.mdSources()->recordCount(), 1);
    EXPECT_EQ(dm.mdSources()->value(0, u"ID"_s).toLongLong(), 102);
    // Row 2 has no sub-steps left now.
    dm.mdSteps()->setRecNo(2);
    EXPECT_TRUE(dm.canDeleteStep());
}

TEST_F(TimeSheet, TheResourceOverviewListsEachAssignedMemberWithTheirSteps)
{
    load();
    // A step other than the first is made current, so that the checks at the end can tell whether
    // loadSources put the position and the filters back after going through all assignments.
    dm.mdSteps()->setRecNo(3);
    dm.loadSources();
    platform::DataSet* p = dm.mdSourcePreview();
    struct Row {
        const char* member;
        const char* step;
        int snip;
    };
    // Team order; Marie Horká has no assignment and no heading.
    const Row expected[] = { { "Ing. Jana Svobodová", "", 0 }, { "", "Studie", 40 }, { "", "Realizace", 100 },
        { "Petr Dvořák", "", 0 }, { "", "Studie", 60 } };
    ASSERT_EQ(p->recordCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p->value(i, u"FULL_NAME"_s).toString(), QString::fromUtf8(expected[i].member)) << i;
        EXPECT_EQ(p->value(i, u"NAME"_s).toString(), QString::fromUtf8(expected[i].step)) << i;
        if (*expected[i].step)
            EXPECT_EQ(p->value(i, u"SNIP"_s).toInt(), expected[i].snip) << i;
    }
    EXPECT_EQ(msOf(p->value(2, u"STOP_DATE"_s)), ms(d(2027, 6, 30)));
    EXPECT_EQ(dm.mdSteps()->recNo(), 3);
    EXPECT_TRUE(dm.mdSources()->filtered());
    EXPECT_EQ(dm.mdSources()->recordCount(), 2);
}

// The save's three records: member names as the fields, the step's four dates as the date text in
// an array, everything else plain; no record is JSON null.
TEST(TimeSheetRecords, StepsTravelWithTheirDatesAsDateTexts)
{
    TTimeSheetStepField step;
    // This is 1099511627777, too large for 32 bits, so a shortened id would show in the JSON and
    // in the record read back.
    step.ID = (qint64(1) << 40) + 1;
    step.GUID = u"{A}"_s;
    step.StartDate = *DateTime::fromParts(2026, 3, 1);
    step.StopDate = *DateTime::fromParts(2026, 12, 31, 13, 5, 0);
    step.HasChild = false;
    const auto json = TTimeSheetStepField::ToJSON(&step);
    EXPECT_EQ(json["type"], "u_RecProjectTimeSheet.TTimeSheetStepField");
    const auto& fields = json["fields"];
    QStringList names;
    for (const auto& [name, value] : fields.items())
        names << QString::fromStdString(name);
    // The JSON type keeps its members in the order they were added, so this comparison fixes the
    // order of the fields and not just their names.
    EXPECT_EQ(names,
        QStringList(
            { u"ID"_s, u"IDVer"_s, u"GUID"_s, u"StepNumber"_s, u"Name"_s, u"StepType"_s, u"StepCode"_s,
                u"StartDate"_s, u"StopDate"_s, u"Duration"_s, u"State"_s, u"Level"_s, u"Notification"_s,
                u"NotificationDate"_s, u"IDNotification"_s, u"HasChild"_s, u"FinishDate"_s, u"IDPhase"_s }));
    EXPECT_EQ(fields["ID"], 1099511627777LL);
    // A date is an array with one text of seven numbers, each closed by a carriage return and line
    // feed. In the raw string the backslashes are the JSON escapes that dump() writes.
    EXPECT_EQ(fields["StartDate"].dump(), R"(["2026\r\n3\r\n1\r\n0\r\n0\r\n0\r\n0\r\n"])");
    EXPECT_EQ(fields["StopDate"].dump(), R"(["2026\r\n12\r\n31\r\n13\r\n5\r\n0\r\n0\r\n"])");
    // A date that was never set still travels as a full text, that of 30.12.1899, and not as null
    // or an empty array.
    EXPECT_EQ(fields["FinishDate"].dump(), R"(["1899\r\n12\r\n30\r\n0\r\n0\r\n0\r\n0\r\n"])");
    EXPECT_EQ(fields["HasChild"], false);
    const auto back = TTimeSheetStepField::FromJSON(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ID, step.ID);
    EXPECT_EQ(back->StopDate, step.StopDate);
    // Null is carried both ways: no record becomes JSON null, and JSON null gives back no record
    // instead of one filled with defaults.
    EXPECT_TRUE(TTimeSheetStepField::ToJSON(nullptr).is_null());
    EXPECT_FALSE(TTimeSheetStepField::FromJSON(nlohmann::ordered_json()));

    TTimeSheetSourceRelationField source;
    source.Snip = 40;
    source.GUIDStep = u"{A}"_s;
    const auto s = TTimeSheetSourceRelationField::ToJSON(&source)["fields"];
    EXPECT_EQ(s.size(), 9u);
    EXPECT_EQ(s["Snip"], 40.0);
    EXPECT_EQ(s["GUIDStep"], "{A}");
    TTimeSheetStepRelationField relation;
    relation.IDParentStep = 3;
    const auto r = TTimeSheetStepRelationField::ToJSON(&relation)["fields"];
    EXPECT_EQ(r.size(), 8u);
    EXPECT_EQ(r["IDParentStep"], 3);
    // A text that was not set is sent as an empty string, so the field is present in the record
    // either way.
    EXPECT_EQ(r["GUIDChild"], "");
}
