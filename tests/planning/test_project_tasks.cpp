// The tasks tab, its card and its picker on the substitute server, and the next-date rule.
#include "lists/u_dmDictionary.h"
#include "planning/u_frmProjectTask.h"
#include "projectinfo/u_frmProjectInci.h"
#include "toolkit/AppServerSuite.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_dmRegister.h"

#include <QComboBox>
#include <QDate>

using namespace registers;

namespace {

// The parts must make a real date and time, as the result is dereferenced without a check.
platform::DateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return *platform::DateTime::fromParts(y, m, d, h, min);
}

// The next occurrence's due date, counted by hand.
TEST(NextTaskDate, DaysMonthsAndYears)
{
    // type picks the unit that period counts: 1 is days, 2 is months, 3 is years.
    struct Case {
        const char* what;
        platform::DateTime base;
        int period;
        int type;
        platform::DateTime next;
    };
    // Where the target month lacks the day, its last day is taken: 30 November 2026 plus 3 months
    // gives 28 February 2027. A leap day moved by 1 year lands on 28 February, by 4 years on 29
    // February again.
    const Case cases[] = {
        { "a week", at(2026, 1, 28), 7, 1, at(2026, 2, 4) },
        { "days over a leap day", at(2028, 2, 27), 3, 1, at(2028, 3, 1) },
        { "days keep the time", at(2026, 3, 10, 14, 30), 1, 1, at(2026, 3, 11, 14, 30) },
        { "period 0 in days", at(2026, 5, 5), 0, 1, at(2026, 5, 5) },
        { "period 0 in months", at(2026, 5, 31), 0, 2, at(2026, 5, 31) },
        { "a month from 31 January", at(2026, 1, 31), 1, 2, at(2026, 2, 28) },
        { "a month from 31 January of a leap year", at(2028, 1, 31), 1, 2, at(2028, 2, 29) },
        { "a month from 31 March", at(2026, 3, 31), 1, 2, at(2026, 4, 30) },
        { "a day the next month has", at(2026, 4, 15), 1, 2, at(2026, 5, 15) },
        { "months over the year's end", at(2026, 11, 30), 3, 2, at(2027, 2, 28) },
        { "a year from a leap day", at(2028, 2, 29), 1, 3, at(2029, 2, 28) },
        { "four years from a leap day", at(2028, 2, 29), 4, 3, at(2032, 2, 29) },
        { "a year", at(2026, 6, 30), 1, 3, at(2027, 6, 30) },
        { "an unknown type keeps the base", at(2026, 6, 30), 5, 4, at(2026, 6, 30) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextTaskDate(c.base, c.period, c.type), c.next) << c.what;
}

// One task of an open version for the administrator to solve, repeating monthly from 31 January.
class ProjectTasksOnServer : public OnServer<testing::Test> {
protected:
    // The dictionary is built on env->app, so the base set-up has to run first; the tear-down goes
    // the other way round.
    static void SetUpTestSuite()
    {
        OnServer<testing::Test>::SetUpTestSuite();
        cache = new TdmDictionary(*env->app);
    }
    static void TearDownTestSuite()
    {
        delete cache;
        cache = nullptr;
        OnServer<testing::Test>::TearDownTestSuite();
    }
    void SetUp() override
    {
        OnServer<testing::Test>::SetUp();
        // Takes the lowest ID among the versions that are their project's active one, with both
        // records in state A and the version not in state 40, which the incident test below treats
        // as finished.
        version = behindTheClient(
            u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ACTIVE_VERSION = "
            "v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE <> 40 ORDER BY v.ID LIMIT 1"_s)
                      .toLongLong();
        // 0 stands for no such version; a fatal failure here keeps the test body from running.
        ASSERT_GT(version, 0);
        project
            = behindTheClient(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version)).toLongLong();
        me = env->app->Identity();
        // Adds the user to the version's team only if he is not there yet, so running this before
        // each test makes no second row.
        behindTheClient(
            u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) SELECT %1, %2, 'Správce', "
            "'A' WHERE NOT EXISTS (SELECT 1 FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND ID_AUTH = %2)"_s
                .arg(version)
                .arg(me));
        task = insertTask("A");
    }

    // The task is due on 31 January 2026 with period 1 of type 2, a repeat by one month, and the
    // user is both its solver and its author. state is A for an active task, N for an archived
    // one; the running number keeps the names apart.
    qint64 insertTask(const char* state)
    {
        behindTheClient(
            u"INSERT INTO PP_PROJ_TASK (ID_VER, NAME, DESCRIPTION, SOLVER_ID_AUTH, DATE_SUBMISSION, "
            "DATE_SOLUTION, ID_SOLVE, NOTIF, NOTIF_DATE, ID_TYPE, PERIOD, PERIOD_TYPE, STATE, "
            "CREATE_ID_AUTH) VALUES (%1, 'Měsíční zpráva %4', '', %2, '2026-01-05 00:00:00.000', "
            "'2026-01-31 00:00:00.000', 1, 'A', '2026-01-28 00:00:00.000', 2, 1, 2, '%3', %2)"_s.arg(version)
                .arg(me)
                .arg(QLatin1String(state))
                .arg(++made));
        // The highest ID is the row just inserted, as long as nothing else adds tasks in between.
        return behindTheClient(u"SELECT MAX(ID) FROM PP_PROJ_TASK"_s).toLongLong();
    }
    // where is put into the SQL as it stands; passing 1 is true for every row and so counts all
    // tasks of the version, archived ones too.
    qint64 count(const QString& where) const
    {
        return behindTheClient(
            u"SELECT COUNT(*) FROM PP_PROJ_TASK WHERE ID_VER = %1 AND %2"_s.arg(version).arg(where))
            .toLongLong();
    }
    std::unique_ptr<TfrmProjectTask> tab(bool asPicker = false) const
    {
        auto t = std::make_unique<TfrmProjectTask>(*env->app, nullptr, project, version, asPicker);
        t->setEditable(true);
        t->setCanEditProject(true);
        return t;
    }
    // Solving: the state "Vyřešený" (3) chosen in the card.
    static void solve(QDialog& window)
    {
        // A failed ASSERT leaves only this function, not the test that called it.
        auto* const state = window.findChild<QComboBox*>(u"cbbID_SOLVE"_s);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->isEnabled());
        EXPECT_FALSE(window.findChild<QWidget*>(u"edtNAME"_s)->isEnabled())
            << "solving changes the state only";
        // findData gives -1 when the list has no state 3, which clears the choice; the check below
        // then reads 0 and fails.
        state->setCurrentIndex(state->findData(qlonglong(3)));
        ASSERT_EQ(state->currentData().toLongLong(), 3);
    }

    inline static TdmDictionary* cache = nullptr;
    // Shared by the whole suite, while the IDs below belong to one test and are filled again by
    // SetUp.
    inline static int made = 0;
    qint64 version = 0, project = 0, me = 0, task = 0;
};

// Goes through the solve command as a user would, with the modal runner acting in the card, and
// then reads the outcome both from the database and from the list.
TEST_F(ProjectTasksOnServer, SolvingARepeatingTaskLandsOnItsNextOccurrence)
{
    const auto window = tab();
    TRegisterView& view = *window->view();
    // The commands follow the current row, so the task is located first and the controls are
    // updated after it.
    ASSERT_TRUE(view.dmData()->md()->locate(u"ID"_s, { qlonglong(task) }));
    view.UpdateControls();
    QAction* const work = view.command(u"actTaskWork"_s);
    ASSERT_TRUE(work && work->isEnabled());
    int opened = 0;
    // Called in place of showing the card; the value it returns is the card's result, here OK.
    setModalRunner([&](QDialog& window) {
        ++opened;
        solve(window);
        // "Yes": counted from the due date.
        platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Yes);
        return int(QDialog::Accepted);
    });
    work->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(
        behindTheClient(u"SELECT ID_SOLVE FROM PP_PROJ_TASK WHERE ID = %1"_s.arg(task)).toLongLong(), 3);
    // An ID no higher than the solved task's would mean that no occurrence was added.
    const qint64 next
        = behindTheClient(u"SELECT MAX(ID) FROM PP_PROJ_TASK WHERE ID_VER = %1"_s.arg(version)).toLongLong();
    ASSERT_GT(next, task);
    // One month on from 31 January is 28 February in 2026; the first 10 characters are the date
    // without its time.
    EXPECT_EQ(behindTheClient(u"SELECT DATE_SOLUTION FROM PP_PROJ_TASK WHERE ID = %1"_s.arg(next))
                  .toString()
                  .left(10),
        u"2026-02-28"_s);
    // The new occurrence starts in state 1, the one the original task was inserted with.
    EXPECT_EQ(
        behindTheClient(u"SELECT ID_SOLVE FROM PP_PROJ_TASK WHERE ID = %1"_s.arg(next)).toLongLong(), 1);
    // The submission date is the day of the run, not the 5 January of the original task.
    EXPECT_EQ(behindTheClient(u"SELECT DATE_SUBMISSION FROM PP_PROJ_TASK WHERE ID = %1"_s.arg(next))
                  .toString()
                  .left(10),
        QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(
        behindTheClient(u"SELECT NOTIF_DATE FROM PP_PROJ_TASK WHERE ID = %1"_s.arg(next)).toString().left(10),
        u"2026-01-28"_s)
        << "the notification date is not shifted";
    EXPECT_EQ(view.dmData()->md()->value(u"ID"_s).toLongLong(), next)
        << "the list stands on the next occurrence";
    // Boxes of other kinds are allowed, as the solve itself asks a question; only an error fails
    // the test.
    for (const auto& box : platform::MessageBoxes::shown())
        EXPECT_NE(box.kind, platform::MessageBoxes::Kind::Error) << box.text.toStdString();
}

// The first OK is refused because the row was archived under the open card. The card comes back,
// the row is made active again and the second OK goes through. Adding an occurrence on each
// attempt would leave two of them.
TEST_F(ProjectTasksOnServer, AFailedUpdateThenOkAddsNoSecondOccurrence)
{
    const auto window = tab();
    TRegisterView& view = *window->view();
    ASSERT_TRUE(view.dmData()->md()->locate(u"ID"_s, { qlonglong(task) }));
    view.UpdateControls();
    const qint64 before = count(u"1"_s);
    int opened = 0;
    setModalRunner([&](QDialog& window) {
        ++opened;
        if (opened == 1) {
            solve(window);
            platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Yes);
            // Archived meanwhile: the server refuses the task's own update.
            behindTheClient(u"UPDATE PP_PROJ_TASK SET STATE = 'N' WHERE ID = %1"_s.arg(task));
        } else {
            // The second pass chooses nothing in the card: the state 3 picked the first time has
            // to survive the refusal, as the check of ID_SOLVE shows.
            behindTheClient(u"UPDATE PP_PROJ_TASK SET STATE = 'A' WHERE ID = %1"_s.arg(task));
        }
        // A third opening is cancelled, so repeated refusals can't loop for ever; opened would
        // then be 3 and the check below fails.
        return int(opened <= 2 ? QDialog::Accepted : QDialog::Rejected);
    });
    view.command(u"actTaskWork"_s)->trigger();
    EXPECT_EQ(opened, 2) << "the refused save opened the card again, the second OK saved";
    EXPECT_EQ(count(u"1"_s), before + 1) << "one occurrence per solve";
    EXPECT_EQ(
        behindTheClient(u"SELECT ID_SOLVE FROM PP_PROJ_TASK WHERE ID = %1"_s.arg(task)).toLongLong(), 3);
    // One error box among all those shown is enough: the user must have been told of the refusal.
    bool refusalShown = false;
    for (const auto& box : platform::MessageBoxes::shown())
        refusalShown = refusalShown || box.kind == platform::MessageBoxes::Kind::Error;
    EXPECT_TRUE(refusalShown);
}

// The archived task is in the picker's list, since locate finds it, but Select stays off on it.
// Moving to the active task turns Select on, and triggering it fills Selected().
TEST_F(ProjectTasksOnServer, ThePickerRefusesAnArchivedTask)
{
    const qint64 archived = insertTask("N");
    const auto picker = tab(true);
    TRegisterView& view = *picker->view();
    QAction* const select = view.action(Select);
    ASSERT_TRUE(select->isVisible());
    ASSERT_TRUE(view.dmData()->md()->locate(u"ID"_s, { qlonglong(archived) }));
    view.UpdateControls();
    EXPECT_FALSE(select->isEnabled());
    ASSERT_TRUE(view.dmData()->md()->locate(u"ID"_s, { qlonglong(task) }));
    view.UpdateControls();
    ASSERT_TRUE(select->isEnabled());
    select->trigger();
    // Checked fatally, because the lines below dereference it.
    ASSERT_NE(picker->Selected(), nullptr);
    EXPECT_EQ(picker->Selected()->ID, task);
    EXPECT_EQ(picker->Selected()->IDVer, version);
    EXPECT_EQ(picker->Selected()->SolutionDate, at(2026, 1, 31));
}

// Only the author changes an incident, whatever his rights on the card, and a finished version
// takes none.
TEST_F(ProjectTasksOnServer, IncidentsAreTheirAuthorsOnAnOpenVersion)
{
    // The author is written as the incident's person and as its creator alike; the new row's ID is
    // returned.
    const auto add = [&](qint64 author, const char* state) {
        behindTheClient(
            u"INSERT INTO PP_PROJ_INCI (ID_VER, NAME, ID_AUTH, INCI_DATE, ID_COGE, STATE, "
            "CREATE_ID_AUTH) VALUES (%1, 'Zpoždění', %2, '2026-02-01 00:00:00.000', 2, '%3', %2)"_s
                .arg(version)
                .arg(author)
                .arg(QLatin1String(state)));
        return behindTheClient(u"SELECT MAX(ID) FROM PP_PROJ_INCI"_s).toLongLong();
    };
    const qint64 mine = add(me, "A");
    const qint64 mineArchived = add(me, "N");
    // me + 1 only has to differ from the user's own ID.
    const qint64 others = add(me + 1, "A");
    TfrmProjectInci window(*env->app, nullptr, project, version, false);
    window.setEditable(true);
    // The project right is on for every case, so a refusal on another author's incident comes from
    // the authorship alone.
    window.setCanEditProject(true);
    TRegisterView& view = *window.view();
    struct Case {
        const char* what;
        qint64 row;
        int state;
        bool add, edit, renew;
    };
    // In state 20 a new incident can always be added, while the row decides the rest: an own
    // active one can be edited, an own archived one only renewed, another's neither. State 40
    // switches all of these off, even on the user's own active row.
    const Case cases[] = {
        { "own active", mine, 20, true, true, false },
        { "own archived", mineArchived, 20, true, false, true },
        { "another's, with the project right", others, 20, true, false, false },
        { "own, finished version", mine, 40, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state and the row are both set before UpdateControls, which works out the actions
        // from them.
        window.setProjectState(c.state);
        ASSERT_TRUE(view.dmData()->md()->locate(u"ID"_s, { qlonglong(c.row) }));
        view.UpdateControls();
        EXPECT_EQ(view.action(New)->isEnabled(), c.add);
        EXPECT_EQ(view.action(Edit)->isEnabled(), c.edit);
        // Delete is expected to go with Edit, so the cases have no column for it.
        EXPECT_EQ(view.action(Delete)->isEnabled(), c.edit);
        EXPECT_EQ(view.action(Renew)->isEnabled(), c.renew);
        // Export stays on in every case, the finished version included.
        EXPECT_TRUE(view.action(Export)->isEnabled());
    }
}

} // namespace
