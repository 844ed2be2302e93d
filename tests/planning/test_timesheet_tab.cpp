// The schedule tab with its cards against the substitute server and its demo data, logged in as
// the administrator (who may edit every open version's schedule).
#include "TimeSheetTabs.h"
#include "app/ClientOnServer.h"
#include "lists/u_Pagination.h"
#include "lists/u_frmXLSReport.h"
#include "planning/u_dlgProjectTimeSheet.h"
#include "planning/u_dmProjectTimeSheet.h"
#include "planning/u_frmProjectTeam.h"
#include "planning/u_frmProjectTimeSheet.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/DecimalSpinBox.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/ModalAnswers.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::DataSet;
using platform::DateTime;
using platform::MessageBoxes;

namespace {

// The actions compared by enabled(). One that is not listed here, such as the exports, never shows
// up in its result and has to be checked by itself.
const QStringList stepActions = { u"actMainEdit"_s, u"actStepNew"_s, u"actStepNewSub"_s, u"actStepEdit"_s,
    u"actStepDel"_s, u"actSourceAdd"_s, u"actSourceDel"_s, u"actSourceEdit"_s, u"actTimeSheetSave"_s };

// Fixture with one server and one logged-in client for the whole suite. Rows saved by one test
// therefore stay for the tests after it, which is why tests that save choose their own version
// through openVersion(). Each test opens a fresh tab on the shared client, and an error box left
// at the end fails the test unless it was announced.
class TimeSheetTab : public TestOnServer<> {
public:
    // Exists only between SetUpTestSuite and TearDownTestSuite; the static helpers below depend on
    // it and may not be called outside a test of this suite.
    inline static std::unique_ptr<ClientOnServer> client;

protected:
    static void SetUpTestSuite() { client = std::make_unique<ClientOnServer>(); }
    static void TearDownTestSuite() { client.reset(); }
    void SetUp() override { startClean(*client->app); }
    void TearDown() override
    {
        TestOnServer<>::TearDown();
        // Only boxes of kind Error count, so warnings and questions pass. A test that clears the
        // shown boxes also takes them out of this check.
        for (const auto& box : MessageBoxes::shown())
            if (box.kind == MessageBoxes::Kind::Error && !errorsExpected)
                ADD_FAILURE() << "error box: " << box.text.toStdString();
    }

    // Runs the statement on the server's database without going through the client, so tests can
    // compare what is stored with what the tab shows.
    static QVariant db(const QString& sql) { return client->behindTheClient(sql); }
    // An empty or NULL result becomes 0, so a count that finds nothing and a missing value look
    // the same here.
    static qint64 number(const QString& sql) { return db(sql).toLongLong(); }

    struct Version {
        qint64 project = 0;
        qint64 version = 0;
    };
    // An open version whose schedule has sub-steps and whose team has members; `skip` picks a
    // later one, so tests that write do not meet each other's rows.
    static Version openVersion(int skip)
    {
        // The order by ID makes `skip` stable: 0 is the first matching version and 4 the fifth.
        // State 40 is left out because it locks the schedule, and both key dates are required
        // because an empty project end disables new steps.
        const QStringList ids = db(
            u"SELECT v.ID_PROJ || ',' || v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ "
            "WHERE p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND v.ID_STATE <> 40 "
            "AND v.START_DATE_RUN IS NOT NULL AND v.STOP_DATE IS NOT NULL "
            "AND EXISTS (SELECT 1 FROM PP_PROJ_TSH s WHERE s.ID_VER = v.ID AND s.STEP_LEVEL = 3) "
            "AND (SELECT COUNT(*) FROM PP_PROJ_TEAM m WHERE m.ID_VER = v.ID AND m.STATE = 'A') >= 2 "
            "ORDER BY v.ID LIMIT 1 OFFSET %1"_s.arg(skip))
                                    .toString()
                                    .split(u',');
        // EXPECT and not ASSERT, because a fatal assertion may only be used in a function that
        // returns void. The caller then gets two zero ids.
        EXPECT_EQ(ids.size(), 2);
        if (ids.size() != 2)
            return {};
        return { ids[0].toLongLong(), ids[1].toLongLong() };
    }

    static std::unique_ptr<TfrmProjectTimeSheet> tabOf(const Version& v, bool editor = true)
    {
        return openTimeSheetTab(*client->app, v.project, v.version, editor);
    }

    static QSet<QString> enabled(const TfrmProjectTimeSheet& tab) { return enabledActions(tab, stepActions); }

    // The step tree as names with their levels, in order.
    static QStringList tree(const DataSet& steps)
    {
        QStringList rows;
        // A row reads like "2:Kontrola dokumentace". Rows are read by index through a const
        // reference, so taking this picture does not move the current row that the actions depend
        // on.
        for (int r = 0; r < steps.recordCount(); ++r)
            rows << u"%1:%2"_s.arg(int(steps.value(r, u"STEP_LEVEL"_s).toDouble()))
                        .arg(steps.value(r, u"NAME"_s).toString());
        return rows;
    }

    // Answers the step card with a name and dates.
    static void fillStepCard(const QString& name, const QDate& start, const QDate& stop)
    {
        // Has to be set before the action that opens the card is triggered, since the card runs
        // inside trigger(). The values are captured by copy because the lambda outlives this call.
        answerModal<TdlgProjectTimeSheetStep>([=](TdlgProjectTimeSheetStep& card) {
            card.edtNAME->setText(name);
            card.edtSTART_DATE->setDate(start);
            card.edtSTOP_DATE->setDate(stop);
            // The button must be free for the values just entered; accepting the dialog from here
            // would not notice a disabled one.
            EXPECT_TRUE(card.btnOk->isEnabled());
            return QDialog::Accepted;
        });
    }

    // Answers the team picker with the member of the id.
    static void pickMember(qint64 member)
    {
        answerModal<TfrmProjectTeamPicker>([=](TfrmProjectTeamPicker& picker) {
            TRegisterView& view = *picker.tab()->view();
            TPagination& pager = *view.dmData()->pgntn();
            pager.FirstPage();
            // The picker holds one page of members at a time, so the id is looked for page by
            // page. The page check ends the loop on the last page: with 3 pages it stops at page
            // 3, found or not.
            while (!view.dmData()->md()->locate(u"ID"_s, { member }) && pager.Page() < pager.PageCount())
                pager.NextPage();
            // Refreshes the actions for the row just located; a trigger of a disabled QAction does
            // nothing.
            picker.tab()->UpdateControls();
            view.action(registers::Select)->trigger();
            // The result is the one the select action left on the picker, so a selection that did
            // not go through is not reported as accepted.
            return picker.result();
        });
    }

    // Set to true before a step that should bring up an error box. GoogleTest builds a new fixture
    // object for each test, so it starts as false every time.
    bool errorsExpected = false;
};

// Dates of the first step below row 1, as the server holds them.
QDate dateOf(const QVariant& v)
{
    // A value that holds no DateTime gives a default one, which is why tests check the dates they
    // build on.
    return v.value<DateTime>().date();
}

TEST_F(TimeSheetTab, ShowsTheStoredSchedule)
{
    const Version v = openVersion(0);
    auto tab = tabOf(v);
    const DataSet& steps = *tab->dmData()->mdSteps();
    ASSERT_TRUE(tab->dmData()->loaded());
    EXPECT_TRUE(tab->notLoadedLabel()->isHidden());
    // The count covers sub-steps too, so a tree loaded only in part would fail here.
    EXPECT_EQ(
        steps.recordCount(), number(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = %1"_s.arg(v.version)));
    EXPECT_EQ(steps.value(0, u"NAME"_s).toString(),
        db(u"SELECT NAME FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = 1"_s.arg(v.version))
            .toString());
    // The summary shows the version's key dates as dd.mm.yyyy.
    const QString run
        = db(u"SELECT substr(START_DATE_RUN, 9, 2) || '.' || substr(START_DATE_RUN, 6, 2) || '.' "
             "|| substr(START_DATE_RUN, 1, 4) FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v.version))
              .toString();
    // The query above cuts the stored text into pieces: "2026-03-02" gives "02", "03" and "2026",
    // joined as "02.03.2026".
    EXPECT_EQ(tab->findChild<QLineEdit*>(u"edtSTART_DATE_RUN"_s)->text(), run);
    // The grid's titles, in order.
    const platform::DataGrid& grid = *tab->stepGrid();
    QStringList titles;
    // Goes through the columns by their place on screen and maps each to its model index, since
    // the header's order may differ from the model's. Hidden columns are passed over.
    for (int visual = 0; visual < grid.horizontalHeader()->count(); ++visual) {
        const int logical = grid.horizontalHeader()->logicalIndex(visual);
        if (!grid.isColumnHidden(logical))
            titles << grid.model()->headerData(logical, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles,
        QStringList({ u"Poř.č."_s, u"Název"_s, u"Začátek"_s, u"Konec"_s, u"Trvání (dny)"_s, u"N"_s,
            u"Zaslat kdy"_s }));
    // The flag column springs back to its width.
    const int flag = grid.dataModel()->modelColumn(u"NOTIF"_s);
    EXPECT_EQ(grid.columnWidth(flag), platform::DataGrid::IconColumnWidth);
    // Drags the section to 60 as a user would; the width read afterwards must be the fixed one
    // again.
    tab->stepGrid()->horizontalHeader()->resizeSection(flag, 60);
    EXPECT_EQ(grid.columnWidth(flag), platform::DataGrid::IconColumnWidth);
    // Captions and hints of the toolbar.
    EXPECT_EQ(tab->action(u"actStepDel"_s)->toolTip(), u"Smazání  vybraného úkolu"_s);
    EXPECT_EQ(tab->action(u"actMainEdit"_s)->text(), u"Termíny projektu"_s);
    EXPECT_TRUE(tab->action(u"actSourceExport"_s)->isEnabled());
    EXPECT_TRUE(tab->action(u"actTimeSheetExport"_s)->isEnabled());
}

// Which step and resource actions are enabled, by the card's rights and the current row.
TEST_F(TimeSheetTab, EnablingTable)
{
    const Version v = openVersion(0);
    auto tab = tabOf(v);
    DataSet& steps = *tab->dmData()->mdSteps();
    // A leaf step with an assignment, and a parent below row 1.
    int leafWithSource = -1;
    int parent = -1;
    // Starts at index 1 to leave out the main step. Indexes count from 0 and record numbers from
    // 1, so index 1 is record 2 and r + 1 is what gets stored.
    for (int r = 1; r < steps.recordCount(); ++r) {
        const bool hasChild = tab->dmData()->mdStepTemp()->value(r, u"HAS_CHILD"_s).toBool();
        // The resource table follows the current step, so the row has to be made current before
        // its assignments can be looked at.
        steps.setRecNo(r + 1);
        if (hasChild && parent < 0)
            parent = r + 1;
        if (!hasChild && leafWithSource < 0 && !tab->dmData()->mdSources()->isEmpty())
            leafWithSource = r + 1;
    }
    ASSERT_GT(leafWithSource, 0);
    ASSERT_GT(parent, 0);
    // The save action is missing on purpose: nothing is changed while the table runs, so it must
    // stay disabled in every case.
    const QSet<QString> all = { u"actMainEdit"_s, u"actStepNew"_s, u"actStepNewSub"_s, u"actStepEdit"_s,
        u"actStepDel"_s, u"actSourceAdd"_s, u"actSourceDel"_s, u"actSourceEdit"_s };
    struct Case {
        const char* what;
        // A record number counted from 1, as setRecNo() takes it.
        int row;
        bool editable;
        qint64 state;
        bool editProject;
        bool editTimeSheet;
        QSet<QString> expected;
    };
    // Either of the two rights is enough by itself, while a tab that is not editable or a project
    // in state 40 disables everything even with both. Row 1 can only get sub-steps and new key
    // dates; a parent loses just the delete.
    const Case cases[] = {
        { "leaf with a resource", leafWithSource, true, 20, true, false, all },
        { "timesheet right alone", leafWithSource, true, 20, false, true, all },
        { "row 1", 1, true, 20, true, false, { u"actMainEdit"_s, u"actStepNewSub"_s } },
        { "a parent", parent, true, 20, true, false,
            { u"actMainEdit"_s, u"actStepNew"_s, u"actStepNewSub"_s, u"actStepEdit"_s, u"actSourceAdd"_s,
                u"actSourceDel"_s, u"actSourceEdit"_s } },
        { "no rights", leafWithSource, true, 20, false, false, {} },
        { "not editable", leafWithSource, false, 20, true, true, {} },
        { "finished project", leafWithSource, true, 40, true, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tab->setEditable(c.editable);
        tab->setProjectState(c.state);
        tab->setCanEditProject(c.editProject);
        tab->setCanEditProjectTimeSheet(c.editTimeSheet);
        // The row is set before UpdateControls(), because the enabled state is worked out for the
        // row that is current at that call.
        steps.setRecNo(c.row);
        tab->UpdateControls();
        QSet<QString> expected = c.expected;
        // A parent with no assignment offers no remove or share.
        if (c.row == parent && tab->dmData()->mdSources()->isEmpty()) {
            expected.remove(u"actSourceDel"_s);
            expected.remove(u"actSourceEdit"_s);
        }
        EXPECT_EQ(enabled(*tab), expected);
    }

    // This server offers no external project server: nothing of the link is offered.
    tab->setEditable(true);
    // The last case of the table left state 40 behind, which would disable these actions for
    // another reason than the one tested.
    tab->setProjectState(20);
    tab->setCanEditProject(true);
    steps.setRecNo(leafWithSource);
    tab->UpdateControls();
    for (const QString& name : { u"actMSProjectList"_s, u"actMSProjectAttach"_s, u"actUpdateFromServer"_s,
             u"actUpdateToServer"_s, u"actClearGUID"_s })
        EXPECT_FALSE(tab->action(name)->isEnabled()) << name.toStdString();

    // Empty key dates: no new steps, whatever the rights.
    tab->setEditable(true);
    tab->setProjectState(20);
    tab->setCanEditProject(true);
    // Leaves the project right as the only one, so that taking it away further down leaves no
    // right at all.
    tab->setCanEditProjectTimeSheet(false);
    steps.setRecNo(leafWithSource);
    // Only the loaded summary row is emptied; the version on the server keeps its end date for the
    // other tests.
    DataSet& summary = *tab->dmData()->mdSummary();
    summary.edit();
    summary.setValue(u"PROJ_STOP"_s, QVariant());
    summary.post();
    tab->UpdateControls();
    EXPECT_FALSE(tab->action(u"actStepNew"_s)->isEnabled());
    EXPECT_FALSE(tab->action(u"actStepNewSub"_s)->isEnabled());
    // An existing step can still be edited without a project end; only adding steps needs both
    // dates.
    EXPECT_TRUE(tab->action(u"actStepEdit"_s)->isEnabled());
    // Unsaved edits enable the save.
    EXPECT_FALSE(tab->action(u"actTimeSheetSave"_s)->isEnabled());
    tab->dmData()->bProjectTimeSheetChanged = true;
    tab->UpdateControls();
    EXPECT_TRUE(tab->action(u"actTimeSheetSave"_s)->isEnabled());
    // The changed flag is still set here, so the save is disabled by the missing right alone.
    tab->setCanEditProject(false);
    tab->UpdateControls();
    EXPECT_FALSE(tab->action(u"actTimeSheetSave"_s)->isEnabled());
    // Nothing was really edited, and a flag left on would bring up the question about unsaved
    // edits.
    tab->dmData()->bProjectTimeSheetChanged = false;
}

// A new sub-step with a resource is saved, and a reload brings the same tree back.
TEST_F(TimeSheetTab, AddStepWithResourceSaveAndReload)
{
    const Version v = openVersion(1);
    auto tab = tabOf(v);
    DataSet& steps = *tab->dmData()->mdSteps();
    // Row 1 spans the whole schedule, so a new step dated from its start is not before the
    // project.
    const QDate start = dateOf(steps.value(0, u"START_DATE"_s));
    const QDate stop = dateOf(steps.value(0, u"STOP_DATE"_s));
    ASSERT_TRUE(start.isValid() && stop.isValid());
    // The sub-step goes under the current row: from record 1 at level 1 it becomes record 2 at
    // level 2, which the checks below rely on.
    steps.setRecNo(1);
    tab->UpdateControls();
    ASSERT_TRUE(tab->action(u"actStepNewSub"_s)->isEnabled());
    fillStepCard(u"Kontrola dokumentace"_s, start, start.addDays(4));
    tab->action(u"actStepNewSub"_s)->trigger();
    ASSERT_EQ(steps.recNo(), 2);
    EXPECT_EQ(steps.value(u"NAME"_s).toString(), u"Kontrola dokumentace"_s);
    EXPECT_EQ(int(steps.value(u"STEP_LEVEL"_s).toDouble()), 2);
    EXPECT_TRUE(tab->action(u"actTimeSheetSave"_s)->isEnabled());

    // The lowest active member id of this version, so the choice is the same on each run.
    const qint64 member
        = number(u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND STATE = 'A' ORDER BY ID LIMIT 1"_s.arg(
            v.version));
    pickMember(member);
    tab->action(u"actSourceAdd"_s)->trigger();
    const DataSet& sources = *tab->dmData()->mdSources();
    ASSERT_EQ(sources.recordCount(), 1);
    EXPECT_EQ(sources.value(0, u"ID_MEM"_s).toLongLong(), member);
    // A new assignment starts with a full share of 100.
    EXPECT_EQ(sources.value(0, u"SNIP"_s).toDouble(), 100.0);
    EXPECT_FALSE(sources.value(0, u"FULL_NAME"_s).toString().isEmpty());
    // The same member twice on one step is refused.
    errorsExpected = true;
    pickMember(member);
    tab->action(u"actSourceAdd"_s)->trigger();
    EXPECT_EQ(sources.recordCount(), 1);
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    EXPECT_EQ(
        MessageBoxes::shown().last().text, client->app->getMess(u"frmProjectTimeSheet\\Source_exists"_s));
    // The refusal was expected and has been checked. It is cleared before the flag goes back to
    // false, or TearDown would report it.
    MessageBoxes::clearShown();
    errorsExpected = false;
    // Its share becomes 60.
    answerModal<TdlgProjectTimeSheetSnip>([](TdlgProjectTimeSheetSnip& dialog) {
        EXPECT_EQ(dialog.snip(), 100);
        // A share is kept as a whole number: 60.4 goes in and 60 is expected in the table and on
        // the server.
        dialog.edtSNIP->setValue(60.4);
        return QDialog::Accepted;
    });
    // The share action needs an assignment on the current step, so its state is refreshed before
    // it is triggered.
    tab->UpdateControls();
    tab->action(u"actSourceEdit"_s)->trigger();
    EXPECT_EQ(sources.value(0, u"SNIP"_s).toDouble(), 60.0);

    // Taken before the save, so that both the reload and the second tab are compared with the tree
    // as it was edited.
    const QStringList before = tree(steps);
    tab->action(u"actTimeSheetSave"_s)->trigger();
    EXPECT_FALSE(tab->dmData()->bProjectTimeSheetChanged);
    // Joins the assignment to its step by the stored id, which shows that the new step and its
    // resource were linked on the server and not only in the tab.
    EXPECT_EQ(
        number(u"SELECT COUNT(*) FROM PP_PROJ_TSH_SRC r JOIN PP_PROJ_TSH t ON t.ID = r.ID_TSH "
               "WHERE t.ID_VER = %1 AND t.NAME = 'Kontrola dokumentace' AND r.ID_MEM = %2 AND r.SNIP = 60"_s
                   .arg(v.version)
                   .arg(member)),
        1);

    // The save has cleared the changed flag, so this reload has no edits to ask about.
    tab->ReloadData();
    EXPECT_EQ(tree(steps), before);
    // The resource table shows the assignments of the current step, so the new step is made
    // current again first.
    steps.setRecNo(2);
    ASSERT_EQ(tab->dmData()->mdSources()->recordCount(), 1);
    EXPECT_EQ(tab->dmData()->mdSources()->value(0, u"ID_MEM"_s).toLongLong(), member);

    // A second tab of the same version sees it too.
    auto other = tabOf(v);
    EXPECT_EQ(tree(*other->dmData()->mdSteps()), before);
}

// A save of thousands of rows shows the rows sent out of all of them, and its cancel stops it
// before the commit: the server's schedule stays as it was, the edit stays to be saved, and the
// next save writes it.
TEST_F(TimeSheetTab, ALongSaveShowsItsRowsAndItsCancelCommitsNothing)
{
    const Version v = openVersion(5);
    // Large enough for the watcher to catch the progress between the first row and the last.
    constexpr int added = 8000;
    // New step numbers continue after the highest one: with 12 as the last, the rows get 13 to
    // 8012 and no number is used twice.
    const qint64 last
        = number(u"SELECT MAX(STEP_NUMBER) FROM PP_PROJ_TSH WHERE ID_VER = %1"_s.arg(v.version));
    const qint64 had = number(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = %1"_s.arg(v.version));
    // Steps below the main one, within its dates.
    db(u"INSERT INTO PP_PROJ_TSH (ID_VER, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_DURATION, "
       u"STEP_LEVEL, "
       "STEP_TYPE, STEP_CODE, STATE, NOTIF) WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n "
       "WHERE k < %3) SELECT s.ID_VER, %2 + k, 'Etapa ' || k, s.START_DATE, s.STOP_DATE, s.STEP_DURATION, 2, "
       "'STEP', 0, 'A', 'N' FROM n, PP_PROJ_TSH s WHERE s.ID_VER = %1 AND s.STEP_NUMBER = 1"_s.arg(v.version)
            .arg(last)
            .arg(added));
    // A fingerprint of the version's steps: their count, then id, number, name and change time of
    // each row in id order. COALESCE is needed because one NULL would turn the whole joined text
    // of a row into NULL, and group_concat would drop that row unnoticed.
    const auto stored = [&] {
        return db(
            u"SELECT COUNT(*) || '/' || group_concat(ID || ':' || STEP_NUMBER || ':' || NAME || ':' || "
            "COALESCE(CHANGE_TIME, ''), ';') FROM (SELECT * FROM PP_PROJ_TSH WHERE ID_VER = %1 ORDER BY "
            "ID)"_s.arg(v.version))
            .toString();
    };
    const QString before = stored();
    // Opened after the insert, so that the added rows are part of the loaded schedule.
    auto tab = tabOf(v);
    TdmProjectTimeSheet& dm = *tab->dmData();
    ASSERT_EQ(dm.mdSteps()->recordCount(), had + added);
    dm.mdSteps()->setRecNo(2);
    // The rename goes through the data module and not the dialog; one small edit is enough to make
    // the schedule count as changed.
    TdmProjectTimeSheet::TStepCard card = dm.stepCard();
    card.name = u"Přejmenovaná etapa"_s;
    ASSERT_EQ(dm.editStep(card).outcome, TdmProjectTimeSheet::TStepEditResult::Done);
    tab->UpdateControls();
    ASSERT_TRUE(tab->action(u"actTimeSheetSave"_s)->isEnabled());
    // Counts a table with its filter off, since the filtered count misses rows such as the
    // resources of other steps. The filter is switched back on because the tab's detail tables
    // depend on it.
    const auto all = [](DataSet& t) {
        t.setFiltered(false);
        const int n = t.recordCount();
        t.setFiltered(true);
        return n;
    };
    // The expected maximum of the progress bar: steps, resources and relations together. It is
    // counted before the save starts.
    const int rows = all(*dm.mdSteps()) + all(*dm.mdSources()) + all(*dm.mdRelations());

    // Cancelled once the bar shows some rows sent and not all.
    struct Seen {
        QString label;
        // -1 means that nothing was caught yet; the watcher tests it to act once only.
        int value = -1;
        int maximum = -1;
        // Takes the dialog's modal state. The watcher has already required it to be visible before
        // it stores anything.
        bool visible = false;
    } seen;
    QTimer watch;
    watch.setInterval(1);
    // trigger() does not return until the save is over, so this runs only when the save lets
    // events through. It looks the dialog up by object name on each tick, because the dialog does
    // not exist before the save begins.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* const dialog = tab->findChild<QProgressDialog*>(u"dlgTimeSheetSaveProgress"_s);
        // Goes on only with a value strictly between 0 and the maximum: at 0 nothing was sent yet,
        // and at the maximum there would be nothing left to cancel.
        if (!dialog || !dialog->isVisible() || seen.value >= 0 || dialog->value() <= 0
            || dialog->value() >= dialog->maximum())
            return;
        // Read before the click, because cancelling resets a QProgressDialog and its value would
        // be gone.
        seen = { dialog->labelText(), dialog->value(), dialog->maximum(), dialog->isModal() };
        dialog->findChild<QPushButton*>()->click();
    });
    watch.start();
    tab->action(u"actTimeSheetSave"_s)->trigger();
    watch.stop();
    // Fatal, because without a caught moment no cancel took place and the checks below would say
    // nothing.
    ASSERT_GT(seen.value, 0) << "no progress was shown midway";
    EXPECT_EQ(seen.maximum, rows);
    EXPECT_TRUE(seen.visible);
    // The label writes its numbers in the user's format, possibly with a group separator, so the
    // expected texts are built with the same kind of locale.
    const QLocale locale;
    EXPECT_TRUE(seen.label.contains(locale.toString(rows))) << seen.label.toStdString();
    EXPECT_TRUE(seen.label.contains(locale.toString(seen.value))) << seen.label.toStdString();
    EXPECT_EQ(stored(), before) << "a cancelled save wrote to the server";
    EXPECT_TRUE(dm.bProjectTimeSheetChanged);
    EXPECT_TRUE(tab->action(u"actTimeSheetSave"_s)->isEnabled());
    EXPECT_TRUE(MessageBoxes::shown().isEmpty()) << "a cancel is no error";

    // Not cancelled, the same edit is written.
    tab->action(u"actTimeSheetSave"_s)->trigger();
    EXPECT_FALSE(dm.bProjectTimeSheetChanged);
    EXPECT_EQ(
        number(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = %1 AND NAME = 'Přejmenovaná etapa'"_s.arg(
            v.version)),
        1);
    // The number of steps is the same as before both saves, so the cancelled attempt left no rows
    // that the second one doubled.
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = %1"_s.arg(v.version)), had + added);
}

// The question before a reload: a declined save drops the edits; a save that fails keeps them.
TEST_F(TimeSheetTab, ReloadGuard)
{
    const Version v = openVersion(4);
    auto tab = tabOf(v);
    DataSet& steps = *tab->dmData()->mdSteps();
    const QStringList stored = tree(steps);
    const QDate start = dateOf(steps.value(0, u"START_DATE"_s));
    // True when the step was added and the schedule counts as changed.
    const auto addStep = [&] {
        // A sub-step is added under row 1, which also works the second time, after the reload has
        // replaced the rows.
        steps.setRecNo(1);
        tab->UpdateControls();
        const int count = steps.recordCount();
        fillStepCard(u"Neuložený úkol"_s, start, start.addDays(1));
        tab->action(u"actStepNewSub"_s)->trigger();
        // Both signs are needed: one more row in the tree and the flag that makes ReloadData()
        // ask.
        return steps.recordCount() == count + 1 && tab->dmData()->bProjectTimeSheetChanged;
    };

    ASSERT_TRUE(addStep());
    // The answer is queued before the reload, since the question comes up inside it.
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    tab->ReloadData();
    EXPECT_FALSE(tab->dmData()->bProjectTimeSheetChanged);
    EXPECT_EQ(tree(steps), stored);

    // An assignment of a member the version's team does not have makes the server refuse.
    ASSERT_TRUE(addStep());
    DataSet& sources = *tab->dmData()->mdSources();
    sources.append();
    // Written into the table directly and not through the picker. ID_TEMP ties the row to the step
    // just added, which is still current.
    sources.setValue(u"ID"_s, -1);
    sources.setValue(u"ID_TEMP"_s, steps.value(u"ID_TEMP"_s));
    // 1000 above the highest team id, so no member can have it and the server has to turn the save
    // down.
    sources.setValue(u"ID_MEM"_s, number(u"SELECT MAX(ID) + 1000 FROM PP_PROJ_TEAM"_s));
    sources.setValue(u"SNIP"_s, 100.0);
    sources.post();
    const QStringList edited = tree(steps);
    errorsExpected = true;
    // Yes means save first and then reload. As the save fails, the reload must not happen, or the
    // edits would be lost.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tab->ReloadData();
    EXPECT_TRUE(tab->dmData()->bProjectTimeSheetChanged);
    EXPECT_EQ(tree(steps), edited);
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    EXPECT_EQ(MessageBoxes::shown().last().kind, MessageBoxes::Kind::Error);
    // The list taken at the start has one entry per stored step, so its size is the count the
    // server must still have.
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_TSH WHERE ID_VER = %1"_s.arg(v.version)), stored.size());
    tab->dmData()->bProjectTimeSheetChanged = false;
}

// Hiding the tab with unsaved edits asks; declined, the edits stay and the question comes again.
TEST_F(TimeSheetTab, HideAsksAndKeepsDeclinedEdits)
{
    const Version v = openVersion(4);
    auto tab = tabOf(v);
    // Qt sends a hide event only to a widget that was shown, so without this the question would
    // never come.
    tab->show();
    DataSet& steps = *tab->dmData()->mdSteps();
    steps.setRecNo(1);
    tab->UpdateControls();
    const QDate start = dateOf(steps.value(0, u"START_DATE"_s));
    fillStepCard(u"Skrytý úkol"_s, start, start.addDays(1));
    tab->action(u"actStepNewSub"_s)->trigger();
    const QStringList edited = tree(steps);
    const QString question = client->app->getMess(u"frmProjectTimeSheet\\TimeSheet_changed"_s);
    // The second round shows that a declined question does not count as settled: the edits are
    // still there and it is asked again.
    for (int round = 0; round < 2; ++round) {
        // Emptied in each round, so that the size check counts only the question of this hide.
        MessageBoxes::clearShown();
        MessageBoxes::setNextAnswer(MessageBoxes::No);
        tab->hide();
        ASSERT_EQ(MessageBoxes::shown().size(), 1);
        EXPECT_EQ(MessageBoxes::shown().first().text, question);
        EXPECT_TRUE(tab->dmData()->bProjectTimeSheetChanged);
        EXPECT_EQ(tree(steps), edited);
        tab->show();
    }
    // Cleared before the last hide, for which no answer is queued.
    tab->dmData()->bProjectTimeSheetChanged = false;
    tab->hide();
}

// Key dates that would leave a step outside are refused before anything is sent.
TEST_F(TimeSheetTab, KeyDatesRefuseExcludingAStep)
{
    const Version v = openVersion(2);
    auto tab = tabOf(v);
    DataSet& steps = *tab->dmData()->mdSteps();
    steps.setRecNo(1);
    tab->UpdateControls();
    ASSERT_TRUE(tab->action(u"actMainEdit"_s)->isEnabled());
    // Read before the card opens, to be compared with the server's value after the refusal.
    const QString storedStop
        = db(u"SELECT STOP_DATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v.version)).toString();
    // The last step's start becomes the project's end minus nothing: the new end ends before it.
    const int last = steps.recordCount() - 1;
    const QDate lastStart = dateOf(steps.value(last, u"START_DATE"_s));
    const QDate run = dateOf(steps.value(0, u"START_DATE"_s));
    // Without this the new end would fall before the run start, and the card itself would block it
    // before the step check is reached.
    ASSERT_TRUE(lastStart > run);
    // Counts how often the card opens. After the warning it comes back for a correction; rejecting
    // it the second time ends the action, hence the expected 2.
    int shown = 0;
    answerModal<TdlgProjectTimeSheetMain>([&](TdlgProjectTimeSheetMain& card) {
        if (++shown > 1)
            return QDialog::Rejected;
        // The preparation date may be empty, and leaving it so keeps it out of the order check on
        // the card.
        card.edtSTART_DATE_PREP->setDate({});
        card.edtSTART_DATE_RUN->setDate(run);
        // If the last step starts on 10 May, the project would end on 9 May and that step lies
        // outside.
        card.edtSTOP_DATE->setDate(lastStart.addDays(-1));
        EXPECT_TRUE(card.btnOk->isEnabled());
        return QDialog::Accepted;
    });
    tab->action(u"actMainEdit"_s)->trigger();
    EXPECT_EQ(shown, 2);
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    const auto warning = MessageBoxes::shown().last();
    EXPECT_EQ(warning.kind, MessageBoxes::Kind::Warning);
    // It names the first step outside, counting rows from 1.
    int outside = 0;
    // Works out the expected row number on its own: the first step after row 1 that starts or
    // stops later than the new end. The loop stops at the first hit, and index 4 is reported as
    // row 5.
    for (int r = 1; r < steps.recordCount() && !outside; ++r)
        if (dateOf(steps.value(r, u"STOP_DATE"_s)) > lastStart.addDays(-1)
            || dateOf(steps.value(r, u"START_DATE"_s)) > lastStart.addDays(-1))
            outside = r + 1;
    EXPECT_EQ(warning.text,
        client->app->getMess(u"frmProjectTimeSheet\\Invalid_Step_Date"_s) + u' ' + QString::number(outside));
    // The date on the server is the old one and the schedule is not marked as changed, so the
    // refusal left nothing behind.
    EXPECT_EQ(db(u"SELECT STOP_DATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v.version)).toString(), storedStop);
    EXPECT_FALSE(tab->dmData()->bProjectTimeSheetChanged);
}

// Moving the project's end moves row 1, stored with the key dates: the schedule is not changed.
TEST_F(TimeSheetTab, KeyDatesMoveRowOne)
{
    const Version v = openVersion(3);
    auto tab = tabOf(v);
    DataSet& steps = *tab->dmData()->mdSteps();
    const QDate stop = dateOf(steps.value(0, u"STOP_DATE"_s));
    // Answers the key dates card only; any other dialog that came up would be rejected. The lambda
    // refers to locals of this test, so it may run only while the test does.
    registers::setModalRunner([&](QDialog& window) {
        auto* card = dynamic_cast<TdlgProjectTimeSheetMain*>(&window);
        if (!card)
            return int(QDialog::Rejected);
        // Only the end is moved, and outwards, so no step can fall outside and the other dates
        // stay as the card loaded them.
        card->edtSTOP_DATE->setDate(stop.addDays(30));
        return int(QDialog::Accepted);
    });
    steps.setRecNo(1);
    tab->UpdateControls();
    tab->action(u"actMainEdit"_s)->trigger();
    EXPECT_EQ(
        db(u"SELECT substr(STOP_DATE, 1, 10) FROM PP_PROJ_VER WHERE ID = %1"_s.arg(v.version)).toString(),
        stop.addDays(30).toString(u"yyyy-MM-dd"_s));
    // The loaded row follows at once, without a reload.
    EXPECT_EQ(dateOf(steps.value(0, u"STOP_DATE"_s)), stop.addDays(30));
    EXPECT_EQ(
        db(u"SELECT substr(STOP_DATE, 1, 10) FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STEP_NUMBER = 1"_s.arg(
               v.version))
            .toString(),
        stop.addDays(30).toString(u"yyyy-MM-dd"_s));
    // Row 1 was already stored together with the version, so there is nothing left for the
    // schedule's own save.
    EXPECT_FALSE(tab->dmData()->bProjectTimeSheetChanged);
    EXPECT_EQ(
        tab->findChild<QLineEdit*>(u"edtSTOP_DATE"_s)->text(), stop.addDays(30).toString(u"dd.MM.yyyy"_s));
}

TEST_F(TimeSheetTab, KeyDatesCardSaveRule)
{
    // All dates lie in March 2026, so a case can be read by its day numbers alone.
    const auto d = [](int day) { return DateTime::fromDate(QDate(2026, 3, day)); };
    const DateTime none;
    struct Case {
        const char* what;
        bool editable;
        DateTime prepare, run, stop;
        bool expected;
    };
    // The rule is preparation < run start < stop, with no two equal, and only the preparation may
    // be missing. Days 1, 2 and 20 pass; 2, 2 and 20 do not.
    const Case cases[] = {
        { "run and stop", true, none, d(2), d(20), true },
        { "preparation before both", true, d(1), d(2), d(20), true },
        { "preparation equal to the run start", true, d(2), d(2), d(20), false },
        { "preparation after the run start", true, d(3), d(2), d(20), false },
        { "stop equal to the run start", true, none, d(2), d(2), false },
        { "no run start", true, d(1), none, d(20), false },
        { "no stop", true, none, d(2), none, false },
        { "not editable", false, none, d(2), d(20), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rule is a static function, so no dialog is needed. The fourth date is empty in every
        // case, including those that pass, so it is not required.
        EXPECT_EQ(
            TdlgProjectTimeSheetMain::canSave(c.editable, { c.prepare, c.run, c.stop, none }), c.expected);
    }
    // The step card: both dates, stop not before start, a name that is not blank.
    struct StepCase {
        const char* what;
        QString name;
        DateTime start, stop;
        bool expected;
    };
    // Unlike the project's key dates, a step may start and stop on the same day: 5 and 5 is a step
    // of one day.
    const StepCase steps[] = {
        { "one day", u"A"_s, d(5), d(5), true },
        { "stop before start", u"A"_s, d(5), d(4), false },
        { "blank name", u"  "_s, d(5), d(6), false },
        { "no start", u"A"_s, none, d(6), false },
    };
    for (const StepCase& c : steps) {
        SCOPED_TRACE(c.what);
        // A new card for each case, so no field carries over from the one before.
        TdmProjectTimeSheet::TStepCard card;
        card.name = c.name;
        card.start = c.start;
        card.stop = c.stop;
        EXPECT_EQ(TdlgProjectTimeSheetStep::canSave(card), c.expected);
    }
}

// A version the server does not know: the page says so and nothing can be changed or saved.
TEST_F(TimeSheetTab, NotLoadedState)
{
    // Set before the tab is opened, because the failed load takes place while it opens.
    errorsExpected = true;
    // 1000 above the highest version id, so the server cannot know it.
    const qint64 missing = number(u"SELECT MAX(ID) + 1000 FROM PP_PROJ_VER"_s);
    auto tab = tabOf({ 1, missing });
    // isVisible() is true only if all parents are shown too, so the label can be checked only on a
    // shown tab.
    tab->show();
    EXPECT_FALSE(tab->dmData()->loaded());
    EXPECT_TRUE(tab->notLoadedLabel()->isVisible());
    EXPECT_EQ(tab->notLoadedLabel()->text(), tab->dmData()->loadFailure());
    // Unsaved edits would normally enable the save; here even that must not bring back a single
    // action.
    tab->dmData()->bProjectTimeSheetChanged = true;
    tab->UpdateControls();
    EXPECT_TRUE(enabled(*tab).isEmpty());
    // Cleared before hide(), which would otherwise ask about edits that do not exist.
    tab->dmData()->bProjectTimeSheetChanged = false;
    tab->hide();
}

// The export writes the schedule and leaves the step table as it was.
TEST_F(TimeSheetTab, ExportLeavesTheSteps)
{
    const Version v = openVersion(0);
    auto tab = tabOf(v);
    const QStringList before = tree(*tab->dmData()->mdSteps());
    const QString file = client->root.filePath(u"tmp/harmonogram.xlsx"_s);
    // Stands in for the desktop: the first function supplies the file name in place of a file
    // dialog, the second does nothing. The first refers to the local `file`, so the real desktop
    // has to be put back before this test ends.
    TfrmXLSReport::setDesktop({ [&](const QString&, bool) { return file; }, [](const QString&) {} });
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    tab->action(u"actTimeSheetExport"_s)->trigger();
    EXPECT_GE(XlsxReader(file).lastRow(), 2); // the titles and the steps, strictly read
    // The export reads the same table that the grid shows, so its rows, names and order are
    // compared with the state before.
    EXPECT_EQ(tree(*tab->dmData()->mdSteps()), before);
    EXPECT_FALSE(tab->dmData()->bProjectTimeSheetChanged);

    // The overview of resources, the same way.
    tab->pageControl()->setCurrentIndex(1);
    // Kept to show that this export does not change the overview's rows either; it must not be
    // empty, or the file would have nothing to prove.
    const int overview = tab->dmData()->mdSourcePreview()->recordCount();
    EXPECT_GT(overview, 0);
    // The first file is deleted, so that the check below can pass only if the second export wrote
    // its own.
    QFile::remove(file);
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    tab->action(u"actSourceExport"_s)->trigger();
    // Put back before the checks, as the replacement functions refer to a local of this test.
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    EXPECT_GE(XlsxReader(file).lastRow(), 2);
    EXPECT_EQ(tab->dmData()->mdSourcePreview()->recordCount(), overview);
}

TEST_F(TimeSheetTab, ContractLook)
{
    const Version v = openVersion(0);
    auto tab = tabOf(v);
    // Called before the tab is shown; visibility is read only afterwards, because a child of a
    // hidden window never counts as visible.
    tab->LookAsContract();
    tab->show();
    const auto label = [&](const char* edit) { return tab->findChild<QLineEdit*>(QLatin1String(edit)); };
    EXPECT_FALSE(label("edtSTART_DATE_RUN")->isVisible());
    EXPECT_FALSE(label("edtBILL_DATE")->isVisible());
    EXPECT_TRUE(label("edtSTART_DATE_PREP")->isVisible());
    QStringList texts;
    // Hidden labels keep their text, so only visible ones are collected. Otherwise the caption
    // expected to be missing could still be found.
    for (const QLabel* l : tab->findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    EXPECT_TRUE(texts.contains(u"Datum uzavření smlouvy"_s));
    EXPECT_TRUE(texts.contains(u"Datum vypršení smlouvy"_s));
    EXPECT_FALSE(texts.contains(u"Vyúčtování projektu"_s));
    tab->hide();
}

// A window manager cuts a title wider than its window: the schedule's small dialogs are wide
// enough for their whole title in bold beside a title bar's icon and three buttons.
TEST_F(TimeSheetTab, SmallDialogsShowTheirWholeTitle)
{
    TdlgProjectTimeSheetSnip snip(nullptr);
    TdlgProjectTImeSheetDate start(nullptr);
    // The casts give both entries one type, which a braced list in a for loop needs.
    for (QDialog* dialog : { static_cast<QDialog*>(&snip), static_cast<QDialog*>(&start) }) {
        int width = 0;
        // The dialog is shown for a moment so that its layout settles and the width is the real
        // one. If the runner is never called, the width stays 0 and the check fails.
        registers::setModalRunner([&width](QDialog& window) {
            window.show();
            width = window.width();
            window.hide();
            return int(QDialog::Rejected);
        });
        registers::execModal(*dialog);
        QFont bold = dialog->font();
        bold.setBold(true);
        // The 130 pixels are the room for the icon and the buttons: a title 170 wide in bold needs
        // a dialog of at least 300.
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(dialog->windowTitle()) + 130)
            << dialog->windowTitle().toStdString();
    }
    // The last runner holds a reference to a variable of the finished loop and must not be called
    // again.
    registers::setModalRunner({});
}

// Pictures of the pages and cards with demo data, to look at (KORMID_SHOT_DIR).
TEST_F(TimeSheetTab, Screenshots)
{
    // Stands before the version is looked up and the tab is opened, so that a run without a
    // picture folder does no work.
    SKIP_WITHOUT_SHOT_FOLDER();
    const Version v = openVersion(0);
    auto tab = tabOf(v);
    tab->show();
    tab->dmData()->mdSteps()->setRecNo(3);
    EXPECT_TRUE(saveShot(*tab, u"tsh_tab"_s));
    // Each dialog opened below is saved under "tsh_" and its object name, then rejected, so taking
    // pictures changes no data. Two dialogs with the same object name would write to the same
    // picture.
    registers::setModalRunner([&](QDialog& window) {
        window.adjustSize();
        EXPECT_TRUE(saveShot(window, u"tsh_"_s + window.objectName()));
        return int(QDialog::Rejected);
    });
    tab->UpdateControls();
    tab->action(u"actStepEdit"_s)->trigger();
    tab->dmData()->mdSteps()->setRecNo(1);
    tab->UpdateControls();
    tab->action(u"actMainEdit"_s)->trigger();
    tab->dmData()->mdSteps()->setRecNo(3);
    tab->UpdateControls();
    // The share dialog can be opened only if step 3 has a resource; otherwise its picture is left
    // out and the test still passes.
    if (tab->action(u"actSourceEdit"_s)->isEnabled())
        tab->action(u"actSourceEdit"_s)->trigger();
    // Page 1 is the overview of resources, counted from 0.
    tab->pageControl()->setCurrentIndex(1);
    EXPECT_TRUE(saveShot(*tab, u"tsh_sources"_s));
    tab->hide();
}

} // namespace
