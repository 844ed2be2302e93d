/*
 * Drives the project window against a server with demo data and compares what it shows with SQL
 * run directly on the same database. A test fills controls, triggers an action by its object name
 * and reads the pager, the list page or a report sheet. Modal dialogs are answered by a runner,
 * and message boxes by an answer queued before the action that opens them; both are reset
 * afterwards. The tabs are addressed by index: 0 projects, 1 financing, 2 operating costs, 3
 * contracts. Expected numbers are mostly computed from the database during the test, so they
 * follow changes made to the data.
 */
#include "addressbook/u_frmExtOrganization.h"
#include "addressbook/u_frmOrganization.h"
#include "app/ClientOnServer.h"
#include "lists/u_Pagination.h"
#include "lists/u_dmDictionary.h"
#include "lists/u_frmXLSReport.h"
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerChannel.h"
#include "platform/Sheet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/SheetView.h"
#include "project/u_ProjectBudgReport.h"
#include "project/u_ProjectCostReport.h"
#include "project/u_dmProject.h"
#include "project/u_frmProject.h"
#include "project/u_frmProjectAudit.h"
#include "support/SheetDrawn.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/u_FilterPanel.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_TreeList.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// A short name for the environment pointer of the window fixture, so that the free functions below
// can query the database too. It is dereferenced only when they are called.
std::unique_ptr<ClientWithCache>& projectEnv = WindowOnServer<TfrmProject>::env;

// The projects of the demo data in the list's sense: a project row with its active version.
const QString Projects = u"SELECT COUNT(*) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID "
                         "AND v.VERSION = p.ACTIVE_VERSION WHERE p.ID_CAT = 1 AND "_s;

// A department without units below it whose people own the most project versions; "%D" in the
// expected conditions stands for it.
qint64 busiestDepartment()
{
    // The NOT EXISTS part keeps to departments without children, so filtering by the department
    // gives the same rows as comparing ID_SUBJ with its id.
    return projectEnv->client
        .behindTheClient(u"SELECT p.ID_SUBJ_DEPT FROM PP_PROJ_VER v JOIN RO_PERSON p ON p.ID = v.ID_OWNER "
                         "WHERE NOT EXISTS (SELECT 1 FROM RO_SUBJ c WHERE c.ID_PARENT = p.ID_SUBJ_DEPT) "
                         "GROUP BY p.ID_SUBJ_DEPT ORDER BY COUNT(*) DESC LIMIT 1"_s)
        .toLongLong();
}

// The organisation with the most units below it.
qint64 largestOrganisation()
{
    // COUNT(*) counts the direct children of a parent. Deeper levels are followed by the recursive
    // query of the case that uses this id.
    return projectEnv->client
        .behindTheClient(
            u"SELECT ID_PARENT FROM RO_SUBJ WHERE ID_PARENT > 0 GROUP BY ID_PARENT ORDER BY COUNT(*) DESC "
            "LIMIT 1"_s)
        .toLongLong();
}

// Appends the condition to Projects, which already ends in AND, so the text must be a bare
// condition. The placeholders are resolved here because the cases are set up before there is an
// environment to ask. Directly after a percent sign, capital D and O are reserved for them.
qint64 count(QString where)
{
    where.replace(u"%D"_s, QString::number(busiestDepartment()));
    where.replace(u"%O"_s, QString::number(largestOrganisation()));
    return projectEnv->client.behindTheClient(Projects + where).toLongLong();
}

// Shortcuts into the project tab of the window: its pager, the data set of the page shown and
// lookup by object name.
class ProjectList : public WindowOnServer<TfrmProject> {
protected:
    TPagination* pager() const { return window->projectView()->dmData()->pgntn(); }
    platform::DataSet* page() const { return window->projectView()->dmData()->md(); }
    // A missing control is reported under its name and returned as null; ASSERT cannot be used
    // here because the function returns a value.
    template <class W> W* control(const QString& name) const
    {
        W* const w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Qt ignores a trigger on a disabled action, which would surface later as a puzzling mismatch,
    // so the state is checked first. The ASSERT leaves this helper alone; the calling test goes
    // on.
    void trigger(const QString& action) const
    {
        QAction* const a = control<QAction>(action);
        ASSERT_TRUE(a->isEnabled()) << action.toStdString();
        a->trigger();
    }
};

TEST_F(ProjectList, OpensWithTheDefaultFilterNewestFirst)
{
    EXPECT_EQ(pager()->RecordCount(), count(u"p.STATE = 'A'"_s));
    ASSERT_FALSE(page()->isEmpty());
    // A full page has 25 rows, so the demo data must hold at least that many active projects.
    EXPECT_EQ(page()->recordCount(), 25);
    // Newest first means by descending id: the first row has to carry the highest one.
    EXPECT_EQ(page()->value(0, u"ID"_s).toLongLong(),
        projectEnv->client.behindTheClient(u"SELECT MAX(ID) FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A'"_s)
            .toLongLong());
    EXPECT_EQ(window->pages()->currentIndex(), 0);
    EXPECT_TRUE(window->pages()->isTabVisible(3)); // the administrator sees the contracts
}

// One use of a filter panel: the panel to open, the input made in it and the SQL condition that
// picks the same projects.
struct PanelCase {
    const char* name;
    const char* panel;
    std::function<void(ProjectList&, TfrmProject&)> input;
    QString where; // the demo rows it must show
};

// Key events go through the edit as a user's typing does, unlike setText. They add to the text
// already there, so a filled edit has to be cleared first.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClicks(edit, text);
}

// Finds the item by the id stored with it, not by its caption. Qt emits activated only for a
// choice made by the user, so after setCurrentIndex it has to be emitted by hand.
void choose(QComboBox* combo, qint64 id)
{
    const int at = combo->findData(id);
    ASSERT_GE(at, 0);
    combo->setCurrentIndex(at);
    emit combo->activated(at);
}

class ProjectPanels : public ProjectList, public testing::WithParamInterface<PanelCase> { };

// Opens the panel, makes the input, applies the filter and compares the pager's total with the
// database. Applying also folds the panel strip.
TEST_P(ProjectPanels, ShowTheMatchingDemoRows)
{
    const PanelCase& c = GetParam();
    ASSERT_TRUE(window->filterPanel(0)->showPanel(QLatin1String(c.panel)));
    c.input(*this, *window);
    trigger(u"actProjectListFiltrSet"_s);
    EXPECT_TRUE(window->filterPanel(0)->folded());
    EXPECT_EQ(pager()->RecordCount(), count(c.where)) << c.name;
    // The reset sends the defaults again.
    trigger(u"actProjectListFiltrReset"_s);
    EXPECT_EQ(pager()->RecordCount(), count(u"p.STATE = 'A'"_s));
}

// Besides its own condition each case states the archive state: a click on the archive box turns
// 'A' into 'N', and the other cases keep 'A'. The cost buttons stand for fixed ranges, the first
// for 0 to 2000000 and the fourth for 10000000 to 20000000.
INSTANTIATE_TEST_SUITE_P(Demo, ProjectPanels,
    testing::Values(PanelCase { "name", "pnlListSearch",
                        [](ProjectList& t, TfrmProject& w) {
                            typeInto(w.findChild<QLineEdit*>(u"edtListNAME"_s), u"Rekonstrukce"_s);
                        },
                        u"p.STATE = 'A' AND p.NAME LIKE '%Rekonstrukce%'"_s },
        PanelCase { "project id", "pnlListSearch",
            [](ProjectList& t, TfrmProject& w) {
                typeInto(w.findChild<QLineEdit*>(u"edtListPROJECT_ID"_s), u"P2020-001"_s);
            },
            u"p.STATE = 'A' AND p.PROJECT_ID = 'P2020-001'"_s },
        PanelCase { "type", "pnlListSearch",
            [](ProjectList& t, TfrmProject& w) { choose(w.findChild<QComboBox*>(u"cmbListID_TYPE"_s), 2); },
            u"p.STATE = 'A' AND v.ID_TYPE = 2"_s },
        PanelCase { "state", "pnlListSearch",
            [](ProjectList& t, TfrmProject& w) { choose(w.findChild<QComboBox*>(u"cmbListID_STATE"_s), 30); },
            u"p.STATE = 'A' AND v.ID_STATE = 30"_s },
        PanelCase { "start from", "pnlListSearch",
            [](ProjectList& t, TfrmProject& w) {
                w.findChild<platform::widgets::DateEdit*>(u"dteListSTART_DATE_FROM"_s)
                    ->setDate(QDate(2023, 1, 1));
            },
            u"p.STATE = 'A' AND v.START_DATE >= '2023-01-01'"_s },
        PanelCase { "archived", "pnlListOther",
            [](ProjectList& t, TfrmProject& w) { w.findChild<QCheckBox*>(u"chbListSTATE"_s)->click(); },
            u"p.STATE = 'N'"_s },
        PanelCase { "cost up to 2 millions", "pnlListOther",
            [](ProjectList& t, TfrmProject& w) { w.findChild<QRadioButton*>(u"rbListID_COSTS1"_s)->click(); },
            u"p.STATE = 'A' AND v.COSTS >= 0 AND v.COSTS <= 2000000"_s },
        PanelCase { "investor: a department", "pnlListInvestor",
            [](ProjectList& t, TfrmProject& w) {
                ASSERT_TRUE(w.findChild<TTreeList*>(u"tvListOrganization"_s)->showId(busiestDepartment()));
            },
            u"p.STATE = 'A' AND p.ID_SUBJ = %D"_s },
        PanelCase { "investor: an organisation with its units", "pnlListInvestor",
            [](ProjectList& t, TfrmProject& w) {
                // Choosing an organisation takes in the units below it at any depth. The expected
                // query starts from the organisation itself and adds children until none are left.
                ASSERT_TRUE(w.findChild<TTreeList*>(u"tvListOrganization"_s)->showId(largestOrganisation()));
            },
            u"p.STATE = 'A' AND p.ID_SUBJ IN (WITH RECURSIVE below(ID) AS (SELECT %O UNION ALL SELECT s.ID "
            "FROM RO_SUBJ s JOIN below b ON s.ID_PARENT = b.ID) SELECT ID FROM below)"_s },
        PanelCase { "organisation of the owner", "pnlListPersonal",
            [](ProjectList& t, TfrmProject& w) {
                // The runner must be set before the click, because the click opens the picker and
                // the runner then plays the user: it selects the department, confirms and returns
                // the dialog's result.
                registers::setModalRunner([](QDialog& d) {
                    auto& picker = dynamic_cast<TfrmOrganization&>(d);
                    EXPECT_TRUE(picker.tree()->showId(busiestDepartment()));
                    picker.action(u"actSelect"_s)->trigger();
                    return picker.result();
                });
                w.findChild<QToolButton*>(u"btnListPickSubj"_s)->click();
                registers::setModalRunner({});
                // The picked organisation filters nothing until a role is ticked; this tick turns
                // it into a condition on the owner.
                w.findChild<QCheckBox*>(u"chbListID_SUBJ_OWNER_YES"_s)->click();
            },
            u"p.STATE = 'A' AND v.ID_OWNER IN (SELECT ID FROM RO_PERSON WHERE ID_SUBJ_DEPT = %D)"_s },
        PanelCase { "cost 10 to 20 millions", "pnlListOther",
            [](ProjectList& t, TfrmProject& w) { w.findChild<QRadioButton*>(u"rbListID_COSTS4"_s)->click(); },
            u"p.STATE = 'A' AND v.COSTS >= 10000000 AND v.COSTS <= 20000000"_s }),
    [](const testing::TestParamInfo<PanelCase>& info) { return std::to_string(info.index); });

// Which organisation nodes each button of the filter panels lets the user choose: a single
// organisation only organisations and departments, the unit lists any node below a root.
TEST_F(ProjectList, OrganisationPickersOfferTheNodesOfTheirButton)
{
    // A node that is neither an organisation nor a department, used to tell the two kinds of
    // button apart. Without such a node the test would prove nothing.
    const qint64 folder = projectEnv->folderBelowRoot();
    ASSERT_GT(folder, 0);
    const struct {
        const char* button;
        bool anyNode;
    } cases[] = { { "btnListPickSubj", false }, { "btnListAddSubj", true }, { "btnBudgPickSubj", false },
        { "btnBudgAddSubj", true }, { "btnCostPickSubj", false }, { "btnContractPickSubj", false },
        { "btnContractAddSubj", true } };
    for (const auto& c : cases) {
        // Counts the openings. The checks inside the runner do not run if no dialog appears, so
        // without this count a dead button would pass.
        int shown = 0;
        registers::setModalRunner([&](QDialog& d) {
            auto& picker = dynamic_cast<TfrmOrganization&>(d);
            ++shown;
            EXPECT_TRUE(picker.action(u"actSelect"_s)->isVisible());
            EXPECT_TRUE(picker.tree()->showId(folder));
            // The controls are updated after each change of node, so the state read next belongs
            // to the node just selected.
            picker.UpdateControls();
            EXPECT_EQ(picker.action(u"actSelect"_s)->isEnabled(), c.anyNode) << c.button;
            // A department is offered by every button.
            EXPECT_TRUE(picker.tree()->showId(busiestDepartment()));
            picker.UpdateControls();
            EXPECT_TRUE(picker.action(u"actSelect"_s)->isEnabled()) << c.button;
            // Leaving without a choice keeps the filter as it was for the buttons that follow.
            return int(QDialog::Rejected);
        });
        control<QToolButton>(QLatin1String(c.button))->click();
        registers::setModalRunner({});
        EXPECT_EQ(shown, 1) << c.button;
    }
}

// The contracting party comes from the external organisations; a second click clears it.
TEST_F(ProjectList, ContractPartyPicksAnExternalOrganisation)
{
    platform::DataSet& filter = *window->dmData()->mdFiltrContract;
    // Stays 0 unless the runner is called, so the later check for a positive id also proves that
    // the picker opened.
    qint64 picked = 0;
    registers::setModalRunner([&](QDialog& d) {
        auto& picker = dynamic_cast<TfrmExtOrganization&>(d);
        EXPECT_FALSE(picker.view()->dmData()->md()->isEmpty());
        // The id is noted before Select is triggered and serves afterwards as the value expected
        // in the filter.
        picked = picker.view()->dmData()->currentId();
        picker.view()->action(registers::Select)->trigger();
        return picker.result();
    });
    control<QToolButton>(u"btnContractParty"_s)->click();
    registers::setModalRunner({});
    ASSERT_GT(picked, 0);
    // The choice has to arrive in two places, the id in the filter record and the name in the
    // edit; the name is compared with the one stored for that id.
    EXPECT_EQ(filter.value(u"ID_PP_PROJ_VER_SUBJ"_s).toLongLong(), picked);
    const QString name
        = projectEnv->client
              .behindTheClient(u"SELECT BUSSINESS_NAME FROM RO_EXT_SUBJ WHERE ID = %1"_s.arg(picked))
              .toString();
    EXPECT_EQ(control<QLineEdit>(u"edtContractBUSSINESS_NAME_EXT"_s)->text(), name);

    // This runner turns any opening into a failure, since a click on a filled party must clear it
    // without asking.
    registers::setModalRunner([](QDialog&) -> int {
        ADD_FAILURE() << "the picker opened to clear the party";
        return QDialog::Rejected;
    });
    control<QToolButton>(u"btnContractParty"_s)->click();
    registers::setModalRunner({});
    // A null value also reads as 0 here, so the check holds whichever way the field was emptied.
    EXPECT_EQ(filter.value(u"ID_PP_PROJ_VER_SUBJ"_s).toLongLong(), 0);
    EXPECT_TRUE(control<QLineEdit>(u"edtContractBUSSINESS_NAME_EXT"_s)->text().isEmpty());
}

// "Vymazat filtr" empties the picked names with their ids: the next click picks again.
TEST_F(ProjectList, ResettingTheFilterEmptiesThePickedNames)
{
    // One runner serves both kinds of picker. The pointer cast gives null for the other kind, and
    // the reference cast after it throws if the dialog is neither.
    registers::setModalRunner([&](QDialog& d) {
        if (auto* tree = dynamic_cast<TfrmOrganization*>(&d)) {
            EXPECT_TRUE(tree->tree()->showId(busiestDepartment()));
            tree->action(u"actSelect"_s)->trigger();
            return d.result();
        }
        auto& picker = dynamic_cast<TfrmExtOrganization&>(d);
        picker.view()->action(registers::Select)->trigger();
        return picker.result();
    });
    control<QToolButton>(u"btnListPickSubj"_s)->click();
    control<QToolButton>(u"btnContractPickSubj"_s)->click();
    control<QToolButton>(u"btnContractParty"_s)->click();
    // Ties each name edit to the reset action of its tab. The two contract names share one reset.
    const struct {
        const char* edit;
        const char* reset;
    } names[] = { { "edtListBUSSINESS_NAME", "actProjectListFiltrReset" },
        { "edtContractBUSSINESS_NAME", "actContractFiltrReset" },
        { "edtContractBUSSINESS_NAME_EXT", "actContractFiltrReset" } };
    // The names must be filled before the reset, or finding them empty later would say nothing.
    for (const auto& n : names)
        EXPECT_FALSE(control<QLineEdit>(QLatin1String(n.edit))->text().trimmed().isEmpty()) << n.edit;
    trigger(u"actProjectListFiltrReset"_s);
    trigger(u"actContractFiltrReset"_s);
    for (const auto& n : names)
        EXPECT_TRUE(control<QLineEdit>(QLatin1String(n.edit))->text().trimmed().isEmpty()) << n.edit;

    // A click on a filled party clears it and opens nothing, so an opened picker shows that the id
    // was reset along with the text. Both clicks must open one.
    int pickers = 0;
    registers::setModalRunner([&](QDialog&) {
        ++pickers;
        return int(QDialog::Rejected);
    });
    control<QToolButton>(u"btnContractParty"_s)->click();
    control<QToolButton>(u"btnListPickSubj"_s)->click();
    registers::setModalRunner({});
    EXPECT_EQ(pickers, 2);
}

// A double click on an empty list offers a new record; the renew actions carry their hints.
TEST_F(ProjectList, ADoubleClickOnAnEmptyListOffersANewRecord)
{
    EXPECT_EQ(control<QAction>(u"actProjectRenew"_s)->toolTip(), u"Obnovit projekt z archivu"_s);
    EXPECT_EQ(control<QAction>(u"actContractRenew"_s)->toolTip(), u"Obnovit smlouvu"_s);
    // The same steps run on the project and the contract list; the caption tells which record card
    // the double click opened.
    const struct {
        const char* name;
        const char* search;
        const char* caption;
    } lists[] = { { "edtListNAME", "actProjectListFiltrSet", "Karta projektu" },
        { "edtContractNAME", "actContractFiltrSet", "Karta smlouvy se závazky" } };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        // A word meant to match no record empties the list; the row count below confirms that it
        // did.
        typeInto(control<QLineEdit>(QLatin1String(l.name)), u"zzzneniznamo"_s);
        trigger(QLatin1String(l.search));
        QStringList opened;
        registers::setModalRunner([&](QDialog& d) {
            opened << d.windowTitle();
            return int(QDialog::Rejected);
        });
        platform::DataGrid* const grid = QLatin1String(l.name) == u"edtListNAME"_s
            ? window->projectView()->grid()
            : window->contractView()->grid();
        ASSERT_EQ(grid->model()->rowCount(), 0);
        // The events go to the viewport, where an item view receives its mouse input. With no rows
        // the point lies on empty ground.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        registers::setModalRunner({});
        // Comparing the whole list requires exactly one dialog with this caption. The caption
        // holds accented letters, so it is read as UTF-8 and not as Latin-1.
        EXPECT_EQ(opened, QStringList { QString::fromUtf8(l.caption) });
    }
}

// A closed new-record dialog takes every control it made with it.
TEST_F(ProjectList, TheNewRecordDialogLeavesNoWidgetBehind)
{
    for (const char* action : { "actProjectNew", "actContractNew" }) {
        SCOPED_TRACE(action);
        // What the tests before left to be deleted goes first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Taken after the pending deletions have run, so widgets already due to go do not distort
        // the comparison.
        const qsizetype before = QApplication::allWidgets().size();
        int opened = 0;
        registers::setModalRunner([&](QDialog&) {
            ++opened;
            return int(QDialog::Rejected);
        });
        trigger(QLatin1String(action));
        registers::setModalRunner({});
        // Objects given to deleteLater go away in the event loop, which this test does not enter.
        // Sending the deferred deletions here lets the dialog finish its cleanup before the second
        // count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // An unopened dialog would leave the widget count unchanged as well, so the opening is
        // checked separately.
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(QApplication::allWidgets().size(), before);
    }
}

// The report grids' year-group totals against sums taken straight from the database: the
// amounts of every listed project's current budget (operating costs) in the base year.
struct ReportGridCase {
    // Where one report keeps its figures and how to compute them in SQL. Sheet rows and columns
    // count from 1.
    const char* name;
    const char* build;
    int firstDataRow;
    // Groups have three columns and the base year is the third group, so two groups are skipped:
    // 10 + 6 = 16 for financing and 5 + 6 = 11 for operating costs.
    int baseYearColumn; // total of the base year's group; external and internal follow
    QString amounts; // %1 year, %2 the source kind condition
};

class ProjectReportGrids : public ProjectList, public testing::WithParamInterface<ReportGridCase> { };

// Builds one report and checks the three base-year totals against the database, then exports it
// and reads the file back.
TEST_P(ProjectReportGrids, TotalsEqualTheDatabaseSums)
{
    const ReportGridCase& c = GetParam();
    const bool financing = QLatin1String(c.build) == u"actProjectBudgFiltrSet"_s;
    window->pages()->setCurrentIndex(financing ? 1 : 2);
    const int year = QDate::currentDate().year();
    trigger(QLatin1String(c.build));
    const platform::Sheet& grid = financing ? window->budgGrid() : window->costGrid();
    const qint64 listed = count(u"p.STATE = 'A'"_s);
    // The summary row follows the last project directly. With 40 projects from row 5, the data end
    // in row 44 and the totals stand in row 45.
    const int summary = c.firstDataRow + int(listed);
    // A formula in this cell confirms that the computed row is the summary row before its values
    // are compared.
    ASSERT_EQ(grid.cell(summary, c.baseYearColumn).kind, platform::SheetCell::Formula);
    // Puts the year in for %1 and a condition for %2. The condition 1 is true for every row and so
    // gives the total over both source kinds.
    const auto sum = [&](const QString& kind) {
        return projectEnv->client.behindTheClient(c.amounts.arg(year).arg(kind)).toDouble();
    };
    const double total = sum(u"1"_s);
    // Without amounts in this year both sides would be 0 and the comparisons would pass without
    // testing anything.
    ASSERT_GT(total, 0) << c.name << " has no demo amounts in " << year;
    EXPECT_NEAR(grid.value(summary, c.baseYearColumn), total, 0.5) << c.name;
    EXPECT_NEAR(grid.value(summary, c.baseYearColumn + 1), sum(u"f.EXTERNAL_SRC = 'A'"_s), 0.5) << c.name;
    EXPECT_NEAR(grid.value(summary, c.baseYearColumn + 2), sum(u"f.EXTERNAL_SRC = 'N'"_s), 0.5) << c.name;
    // Export writes the grid: project ids as text.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"report.xlsx"_s);
    // The first function stands in for the choice of a file and returns the temporary path; the
    // second does nothing with the finished file. The system functions are put back after the
    // export.
    TfrmXLSReport::setDesktop({ [&](const QString&, bool) { return path; }, [](const QString&) {} });
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    trigger(financing ? u"actProjectBudgExport"_s : u"actProjectCostExport"_s);
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    MessageBoxes::reset();
    const XlsxReader sheet(path);
    // The export keeps the grid's positions: sheet row 5, column 1 is found again in cell A5.
    EXPECT_EQ(sheet.text(u"A%1"_s.arg(c.firstDataRow)), grid.cell(c.firstDataRow, 1).text);
}

// The built grid is painted while the connection is still open, so the pause after its close
// falls on the shown grid instead of keeping it from the user.
TEST_P(ProjectReportGrids, GridIsPaintedBeforeTheConnectionCloses)
{
    // Records at each close of the connection whether the new grid had been painted by then, and
    // requires it of all of them.
    const ReportGridCase& c = GetParam();
    const bool financing = QLatin1String(c.build) == u"actProjectBudgFiltrSet"_s;
    window->show();
    window->pages()->setCurrentIndex(financing ? 1 : 2);
    QApplication::processEvents();
    auto* const view = control<platform::SheetView>(financing ? u"asgBudg"_s : u"asgCost"_s);
    // Remembers the order of two events. A paint before the model reset shows the old grid, so it
    // counts only once reset is set.
    struct PaintSeen : QObject {
        bool reset = false; // the view took the new grid
        bool painted = false; // and was painted since
        bool eventFilter(QObject*, QEvent* event) override
        {
            painted = painted || (reset && event->type() == QEvent::Paint);
            // The filter just watches; returning false lets the view handle the event as usual.
            return false;
        }
    } seen;
    // Item views paint on their viewport, so the paint events have to be watched there and not on
    // the view itself.
    view->viewport()->installEventFilter(&seen);
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, &seen, [&seen] { seen.reset = true; });
    std::vector<bool> paintedAtClose;
    TdmAppSession& app = *projectEnv->client.app;
    // The signal reports a change in either direction, so the connection is asked whether it is
    // closed. With seen as the context object, the connection to this lambda ends together with
    // seen.
    QObject::connect(&app, &TdmAppSession::connectionStateChanged, &seen, [&] {
        if (!app.conConnection().isOpen())
            paintedAtClose.push_back(seen.painted && view->model()->rowCount() > c.firstDataRow);
    });
    trigger(QLatin1String(c.build));
    // With no close recorded, the comparison below would match two empty vectors.
    ASSERT_FALSE(paintedAtClose.empty()) << c.name;
    EXPECT_EQ(paintedAtClose, std::vector<bool>(paintedAtClose.size(), true))
        << c.name << ": the connection closed before the grid was shown";
}

// The current budgets (the highest active version) of the listed projects' active versions;
// items of one year.
const QString kBudgetAmounts
    = u"SELECT COALESCE(SUM(i.COST_REQ), 0) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND "
      "v.VERSION = p.ACTIVE_VERSION JOIN PP_BILL b ON b.ID_VER = v.ID AND b.STATE = 'A' "
      "AND b.VERSION = (SELECT MAX(cb.VERSION) FROM PP_BILL cb WHERE cb.ID_VER = b.ID_VER AND cb.STATE = "
      "'A') JOIN PP_BILL_SRC s "
      "ON "
      "s.ID_BUDG = b.ID AND s.STATE = 'A' JOIN FS_SRC f ON f.ID = s.ID_SRC JOIN PP_BILL_POL i ON i.ID_SRC = "
      "s.ID "
      "WHERE p.ID_CAT = 1 AND p.STATE = 'A' AND i.POL_YEAR = %1 AND %2"_s;
// Operating costs hang directly on the project version, without the budget versions of the
// financing query. The placeholders have the same meaning as there, so one test can fill both
// texts.
const QString kCostAmounts
    = u"SELECT COALESCE(SUM(i.COST), 0) FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND "
      "v.VERSION = p.ACTIVE_VERSION JOIN PP_COST_SRC s ON s.ID_VER = v.ID JOIN FS_SRC f ON f.ID = s.ID_SRC "
      "JOIN PP_COST_POL i ON i.ID_SRC = s.ID WHERE p.ID_CAT = 1 AND p.STATE = 'A' AND i.COST_YEAR = %1 AND %2"_s;

// Without sections the financing data start in row 5 and its total block in column 10; the
// base year is the third group. The cost report's groups start in column 5.
INSTANTIATE_TEST_SUITE_P(Demo, ProjectReportGrids,
    testing::Values(ReportGridCase { "financing", "actProjectBudgFiltrSet", 5, 10 + 3 * 2, kBudgetAmounts },
        ReportGridCase { "operating costs", "actProjectCostFiltrSet", 5, 5 + 3 * 2, kCostAmounts }),
    [](const testing::TestParamInfo<ReportGridCase>& info) { return std::to_string(info.index); });

// The financing report of the demo's coming year as a clerk reads it, through the grid's own
// painting: every amount and every project number whole in the columns of its layout, and in a
// column the clerk narrowed the spreadsheet's overflow mark, the whole amount in its tooltip.
TEST_F(ProjectList, FinancingGridDrawsEveryAmountAndProjectNumberWhole)
{
    window->resize(1900, 1000);
    window->show();
    window->pages()->setCurrentIndex(1);
    platform::DataSet& filter = *window->dmData()->mdFiltrBudg;
    // The fixed year makes the report the same whatever the date of the run.
    filter.edit();
    filter.setValue(u"CALC_YEAR"_s, 2027);
    filter.post();
    trigger(u"actProjectBudgFiltrSet"_s);
    // The source names can be loaded only into a built report, so this action has to follow the
    // previous one.
    trigger(u"actProjectBudgSourceInfo"_s);
    auto* const view = control<platform::SheetView>(u"asgBudg"_s);
    const platform::Sheet& grid = window->budgGrid();
    const QChar decimal = platform::FormatSettings::current().decimalSeparator;
    // Without sections the data start in row 5 and the total block in column 10.
    const WholeCells seen = wholeCells(grid, drawnCells(*view), 5, { 1 }, decimal);
    EXPECT_GT(seen.checked, 21 * 100) << "the demo's projects with their 21 sums";
    // The cut cells are joined into one text, so a failure lists them all at once.
    EXPECT_EQ(seen.cut.join(u'\n').toStdString(), "");
    EXPECT_TRUE(saveShot(*window, u"project-list-financing-2027"_s));

    // The whole project's sum, narrowed by the clerk; the widest amount is the report's total.
    const int total = 10;
    // The view counts columns from 0 and the sheet from 1, so sheet column 10 is view column 9.
    view->setColumnWidth(total - 1, 30);
    // The cells are read again because the earlier drawing belongs to the wide column.
    const auto narrowed = drawnCells(*view);
    int marked = 0;
    for (int r = 5; r < grid.rowCount(); ++r) {
        if (grid.cell(r, total).kind == platform::SheetCell::Empty)
            continue;
        const QString shown = narrowed.at({ r, total });
        // The drawn text must consist entirely of marks. An empty text meets this too, so the
        // cells with a visible mark are counted separately.
        EXPECT_EQ(shown.count(u'#'), shown.size()) << r << ": " << shown.toStdString();
        marked += !shown.isEmpty();
    }
    EXPECT_GT(marked, 100);
    // Walks up from the bottom to the last formula of the column, which is the report's total;
    // rows below it are passed over.
    int summary = grid.rowCount() - 1;
    while (summary > 5 && grid.cell(summary, total).kind != platform::SheetCell::Formula)
        --summary;
    // The tooltip shows the full amount with two decimals. QString::number writes a point, so it
    // is exchanged for the decimal separator in use.
    EXPECT_EQ(tooltipOver(*view, summary, total).toStdString(),
        QString::number(grid.value(summary, total), 'f', 2).replace(u'.', decimal).toStdString());
}

// A section of all external sources: the report lists the projects with an external line in
// their current budget, and the section's columns hold the external amounts of the base year.
TEST_F(ProjectList, FinancingSectionHoldsItsOwnSums)
{
    window->pages()->setCurrentIndex(1);
    ASSERT_TRUE(window->filterPanel(1)->showPanel(u"pnlBudgSource"_s));
    // Selects the root of the external sources in the tree. The controls are then updated so that
    // the action adding the section is enabled when it is triggered.
    ASSERT_TRUE(control<TTreeList>(u"tvBudgSource"_s)->showId(u"roote"_s));
    window->UpdateControls();
    trigger(u"actProjectBudgAddSekce"_s);
    ASSERT_EQ(window->dmData()->mdSekce->recordCount(), 1);
    const int year = QDate::currentDate().year();
    trigger(u"actProjectBudgFiltrSet"_s);
    const QString current
        = u"FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND v.VERSION = "
          "p.ACTIVE_VERSION JOIN PP_BILL b ON b.ID_VER = v.ID AND b.STATE = 'A' AND b.VERSION = "
          "(SELECT MAX(cb.VERSION) FROM PP_BILL cb WHERE cb.ID_VER = b.ID_VER AND cb.STATE = 'A') "
          "JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID AND s.STATE = 'A' JOIN FS_SRC f ON f.ID = s.ID_SRC "
          "WHERE p.ID_CAT = 1 AND p.STATE = 'A'"_s;
    const qint64 projects
        = projectEnv->client
              .behindTheClient(u"SELECT COUNT(DISTINCT p.ID) "_s + current + u" AND f.EXTERNAL_SRC = 'A'"_s)
              .toLongLong();
    // An empty report would make the sums trivially equal, so the demo data must contain at least
    // one such project.
    ASSERT_GT(projects, 0);
    // One section: three header rows, data from row 6, the section in columns 9 to 15.
    const int summary = 6 + int(projects);
    const platform::Sheet& grid = window->budgGrid();
    // The section carries the name of its record as its heading, in the third header row above its
    // first column.
    EXPECT_EQ(grid.cell(3, 9).text, window->dmData()->mdSekce->value(0, u"NAME"_s).toString());
    // The base year is the section's third column: 9 + 2 = 11.
    ASSERT_EQ(grid.cell(summary, 11).kind, platform::SheetCell::Formula);
    const double external
        = projectEnv->client
              .behindTheClient(u"SELECT COALESCE(SUM(i.COST_REQ), 0) "_s
                  + QString(current).replace(u" WHERE"_s, u" JOIN PP_BILL_POL i ON i.ID_SRC = s.ID WHERE"_s)
                  + u" AND f.EXTERNAL_SRC = 'A' AND i.POL_YEAR = %1"_s.arg(year))
              .toDouble();
    EXPECT_NEAR(grid.value(summary, 11), external, 0.5);
    // The total block's external column of the base year says the same.
    EXPECT_NEAR(grid.value(summary, 17 + 3 * 2 + 1), external, 0.5);
}

// A change elsewhere reloads the list and empties the financing grid; its export stays on and
// writes the emptied grid. The financing tab's reset changes its filter only.
TEST_F(ProjectList, ReloadEmptiesTheFinancingGridAndResetKeepsTheCostReport)
{
    window->pages()->setCurrentIndex(1);
    trigger(u"actProjectBudgFiltrSet"_s);
    // Confirms that the report was built, so that the empty cell after the reload really comes
    // from the reload.
    ASSERT_FALSE(window->budgGrid().cell(5, 1).text.isEmpty());
    window->UpdateProjectGrid();
    EXPECT_TRUE(window->budgGrid().cell(5, 1).text.isEmpty());
    EXPECT_TRUE(control<QAction>(u"actProjectBudgExport"_s)->isEnabled());
    EXPECT_TRUE(control<QAction>(u"actProjectBudgSourceInfo"_s)->isEnabled());

    ASSERT_TRUE(control<TTreeList>(u"tvBudgSource"_s)->showId(u"roote"_s));
    window->UpdateControls();
    trigger(u"actProjectBudgAddSekce"_s);
    // The reset is to remove this section, so it must be there first.
    ASSERT_EQ(window->dmData()->mdSekce->recordCount(), 1);
    trigger(u"actProjectBudgFiltrReset"_s);
    EXPECT_TRUE(window->dmData()->mdSekce->isEmpty());
    // The source choice is cleared in the record and in the tree alike; -1 stands for no choice in
    // both.
    EXPECT_EQ(window->dmData()->mdFiltrBudg->value(u"ID_SRC"_s).toLongLong(), -1);
    EXPECT_EQ(control<TTreeList>(u"tvBudgSource"_s)->currentNode(), -1);

    window->pages()->setCurrentIndex(2);
    trigger(u"actProjectCostFiltrSet"_s);
    const QString first = window->costGrid().cell(5, 1).text;
    ASSERT_FALSE(first.isEmpty());
    trigger(u"actProjectCostFiltrReset"_s);
    // The first project is still in the grid after the reset of the cost filter: the report on
    // screen stays until it is built again.
    EXPECT_EQ(window->costGrid().cell(5, 1).text, first);
}

// The source names of every project of the financing report, as its budget names them.
TEST_F(ProjectList, SourceNamesFillTheirColumns)
{
    window->pages()->setCurrentIndex(1);
    // Before the first build there is nothing to complete or export. After a reload empties the
    // grid, by contrast, both actions stay enabled.
    EXPECT_FALSE(control<QAction>(u"actProjectBudgSourceInfo"_s)->isEnabled());
    EXPECT_FALSE(control<QAction>(u"actProjectBudgExport"_s)->isEnabled());
    trigger(u"actProjectBudgFiltrSet"_s);
    trigger(u"actProjectBudgSourceInfo"_s);
    const TProjectBudgReport& report = window->budgReport();
    const platform::DataSet& rows = report.projectRows();
    ASSERT_FALSE(rows.isEmpty());
    int withSources = 0;
    for (int i = 0; i < rows.recordCount(); ++i) {
        // The id is read as a double and rounded to a whole number before it goes into the query.
        const qint64 id = qRound64(rows.value(i, u"ID"_s).toDouble());
        // The report notes for each project the sheet row it was written to, so the test need not
        // derive it from the position in the data set.
        const int row = rows.value(i, u"PROJECT_ROW"_s).toInt();
        // External sources are named in the column sourceInfo() and internal ones in the next,
        // matching the flags A and N of the source table.
        for (const auto& [column, flag] :
            { std::pair { report.sourceInfo(), "A" }, std::pair { report.sourceInfo() + 1, "N" } }) {
            const QString names = window->budgGrid().cell(row, column).text;
            const qint64 expected
                = projectEnv->client
                      .behindTheClient(u"SELECT COUNT(DISTINCT f.ID) FROM PP_PROJ p JOIN PP_PROJ_VER v "
                                       "ON v.ID_PROJ = p.ID AND v.VERSION = p.ACTIVE_VERSION JOIN "
                                       "PP_BILL b ON b.ID_VER = v.ID AND b.STATE = 'A' "
                                       "AND b.VERSION = (SELECT MAX(cb.VERSION) FROM PP_BILL cb WHERE "
                                       "cb.ID_VER = b.ID_VER AND cb.STATE = 'A') JOIN "
                                       "PP_BILL_SRC s ON s.ID_BUDG = b.ID AND s.STATE = 'A' JOIN "
                                       "FS_SRC f ON f.ID = s.ID_SRC WHERE p.ID = %1 AND "
                                       "f.EXTERNAL_SRC = '%2'"_s.arg(id)
                                           .arg(QLatin1String(flag)))
                      .toLongLong();
            // A project without sources of this kind shows a dash, not an empty cell.
            if (expected == 0) {
                EXPECT_EQ(names, u"-"_s);
            } else {
                // The names are separated by a semicolon and a space, so the number of parts
                // equals the number of different sources: "X; Y; Z" gives 3.
                EXPECT_EQ(names.split(u"; "_s).size(), expected) << names.toStdString();
                ++withSources;
            }
        }
    }
    // Makes sure that real names were compared and not dashes alone.
    EXPECT_GT(withSources, 0);
    EXPECT_EQ(window->budgGrid().columnWidth(report.sourceInfo()), 200);
}

// A call per project: while the names load, a progress dialog counts the report's projects;
// it is gone when they are in. The progress is painted, not pumped: no timer runs inside the load.
TEST_F(ProjectList, SourceNamesShowTheirProgress)
{
    window->pages()->setCurrentIndex(1);
    trigger(u"actProjectBudgFiltrSet"_s);
    const int projects = window->budgReport().projectRows().recordCount();
    // With a single project the bar would have no step before the last call, and the check of its
    // value would be empty.
    ASSERT_GT(projects, 1);
    // The start value -1 cannot come from the dialog, so it shows up in the checks if the dialog
    // was not found.
    int seenMaximum = -1;
    int seenValue = -1;
    int calls = 0;
    bool seenVisible = false;
    // Each project's call is seen as it is answered, inside the load.
    platform::observeCalls(
        [&](const QString& method, const std::vector<platform::MethodValue>&, const platform::MethodValue&) {
            // The observer is told of other server calls as well; those are left out of the count.
            if (method != u"TdsnProject.getProjectSources"_s)
                return;
            ++calls;
            // The dialog exists only during the load, so it is looked up anew at each call instead
            // of being kept in a pointer.
            if (auto* dialog = window->findChild<QProgressDialog*>(u"dlgDictionaryProgress"_s)) {
                seenVisible = seenVisible || dialog->isVisible();
                seenMaximum = dialog->maximum();
                seenValue = std::max(seenValue, dialog->value());
            }
        });
    bool timerRan = false;
    // A timer of zero length fires as soon as an event loop runs. If it has not fired when the
    // action returns, the load did not enter one.
    QTimer::singleShot(0, window.get(), [&timerRan] { timerRan = true; });
    trigger(u"actProjectBudgSourceInfo"_s);
    // The observer refers to local variables of this test, so it is removed before they go out of
    // scope.
    platform::observeCalls({});
    EXPECT_FALSE(timerRan) << "the load ran the event loop";
    EXPECT_EQ(calls, projects);
    EXPECT_TRUE(seenVisible);
    EXPECT_EQ(seenMaximum, projects);
    // The last call is seen before its own step: every step before it was taken.
    EXPECT_EQ(seenValue, projects - 1);
    EXPECT_EQ(window->findChild<QProgressDialog*>(u"dlgDictionaryProgress"_s), nullptr);
}

// Clicks the title of each visible column and expects the same number of records and no message
// box, since sorting must not change which records are listed.
TEST_F(ProjectList, EveryVisibleColumnSortsWithoutAServerError)
{
    platform::DataGrid* const grid = window->projectView()->grid();
    const qint64 total = pager()->RecordCount();
    for (const platform::Column& c : page()->columns()) {
        if (!c.visible)
            continue;
        // Boxes shown for an earlier column are dropped, so that an error is reported under the
        // column that caused it.
        MessageBoxes::clearShown();
        emit grid->titleClicked(c.name);
        EXPECT_EQ(pager()->RecordCount(), total) << c.name.toStdString();
        for (const auto& box : MessageBoxes::shown())
            ADD_FAILURE() << c.name.toStdString() << ": " << box.text.toStdString();
    }
    // A second click on the same title turns the order round.
    emit grid->titleClicked(u"PROJECT_ID"_s);
    // The first click sorts upwards and the second downwards, so the value kept below is the
    // highest project number. The third click turns the order round again and brings the lowest to
    // the top.
    emit grid->titleClicked(u"PROJECT_ID"_s);
    const QString first = page()->value(0, u"PROJECT_ID"_s).toString();
    emit grid->titleClicked(u"PROJECT_ID"_s);
    EXPECT_EQ(page()->value(0, u"PROJECT_ID"_s).toString(),
        projectEnv->client
            .behindTheClient(u"SELECT MIN(PROJECT_ID) FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A'"_s)
            .toString());
    EXPECT_EQ(first,
        projectEnv->client
            .behindTheClient(u"SELECT MAX(PROJECT_ID) FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A'"_s)
            .toString());
}

TEST_F(ProjectList, PagesThroughTheWholeList)
{
    const int total = pager()->RecordCount();
    // More than 50 records mean at least three pages, so the second page is sure to be full.
    ASSERT_GT(total, 50);
    pager()->NextPage();
    EXPECT_EQ(pager()->Page(), 2);
    EXPECT_EQ(page()->recordCount(), 25);
    pager()->LastPage();
    // The last page holds the remainder. With 60 records on 3 pages that is 60 - 50 = 10.
    EXPECT_EQ(page()->recordCount(), total - 25 * (pager()->PageCount() - 1));
}

TEST_F(ProjectList, RenewsAnArchivedProject)
{
    window->findChild<QCheckBox*>(u"chbListSTATE"_s)->click();
    trigger(u"actProjectListFiltrSet"_s);
    ASSERT_FALSE(page()->isEmpty());
    // Noted before the action, because the renewed project leaves the list of archived ones and
    // another row becomes current.
    const qint64 id = page()->value(u"ID"_s).toLongLong();
    const int archived = pager()->RecordCount();
    // The action asks for confirmation, so the answer has to be queued before it is triggered.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    trigger(u"actProjectRenew"_s);
    // The change is checked in the database and then in the list, which must have been reloaded
    // and be one record shorter.
    EXPECT_EQ(
        projectEnv->client.behindTheClient(u"SELECT STATE FROM PP_PROJ WHERE ID = %1"_s.arg(id)).toString(),
        u"A"_s);
    EXPECT_EQ(pager()->RecordCount(), archived - 1);
    MessageBoxes::reset();
}

TEST_F(ProjectList, ShowsVersionsOfTheCurrentProject)
{
    const qint64 id = page()->value(u"ID"_s).toLongLong();
    trigger(u"actProjectVer"_s);
    // All versions of the project are expected here, not just the active one that the list itself
    // joins.
    EXPECT_EQ(window->dmData()->mdProjectVer->recordCount(),
        projectEnv->client.behindTheClient(u"SELECT COUNT(*) FROM PP_PROJ_VER WHERE ID_PROJ = %1"_s.arg(id))
            .toLongLong());
    // A move in the list empties them.
    page()->next();
    EXPECT_TRUE(window->dmData()->mdProjectVer->isEmpty());
}

// The list's popup menu in its own order, apart from the toolbar's.
TEST_F(ProjectList, PopupMenuOffersTheProjectsActionsInItsOwnOrder)
{
    // The menu has no object name, so it is found as a menu that is a direct child of the view;
    // menus deeper down are not considered.
    QMenu* const popup = window->projectView()->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(popup, nullptr);
    QStringList shown;
    // Separators are written as a bar, so the comparison covers the grouping as well as the order.
    for (const QAction* a : popup->actions())
        shown << (a->isSeparator() ? u"|"_s : a->text());
    EXPECT_EQ(shown,
        (QStringList { u"Nový projekt"_s, u"Otevřít projekt"_s, u"Obnovit projekt"_s, u"Audit"_s, u"|"_s,
            u"Verze projektu"_s, u"Akce verze projektu"_s, u"|"_s, u"Export"_s }));
}

// The export must use the filter last applied to this list, although another data module has since
// stored a different one and the edit holds new text.
TEST_F(ProjectList, ExportSendsItsOwnFilterAgainAndReadsBack)
{
    // A word of a demo project's name.
    const QString word
        = projectEnv->client
              .behindTheClient(u"SELECT NAME FROM PP_PROJ WHERE ID_CAT = 1 AND STATE = 'A' ORDER BY ID"_s)
              .toString()
              .section(u' ', 0, 0);
    // The first word of a real name is certain to match at least one project when it is typed as
    // the filter.
    QLineEdit* const name = window->findChild<QLineEdit*>(u"edtListNAME"_s);
    typeInto(name, word);
    trigger(u"actProjectListFiltrSet"_s);
    // Another window of the same user puts the default filter on the same store.
    TdmProject other(*projectEnv->client.app);
    // This data module shares the application session with the window, so the two write their
    // filters to the same place on the server.
    other.ProjectListSetFiltr();
    // Text typed meanwhile without "Nastavit filtr" filters neither the export nor the list.
    name->clear();
    typeInto(name, u"zzzneniznamo"_s);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"projects.xlsx"_s);
    TfrmXLSReport::setDesktop({ [&](const QString&, bool) { return path; }, [](const QString&) {} });
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    trigger(u"actProjectExport"_s);
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    MessageBoxes::reset();

    const XlsxReader sheet(path);
    EXPECT_EQ(sheet.text(u"A1"_s), u"ID Projektu"_s);
    EXPECT_EQ(sheet.text(u"B1"_s), u"Název projektu"_s);
    // The text after arg() encloses the word in percent signs, the same match anywhere in the name
    // that the filter makes.
    const qint64 rows = count(u"p.STATE = 'A' AND p.NAME LIKE '%%1%'"_s.arg(word));
    ASSERT_GT(rows, 0);
    int filled = 0;
    // Row 1 holds the headings. Rows without a name are skipped, and the filled ones are counted
    // against the database.
    for (int row = 2; row <= sheet.lastRow(); ++row)
        if (!sheet.text(u"B%1"_s.arg(row)).isEmpty()) {
            EXPECT_TRUE(sheet.text(u"B%1"_s.arg(row)).contains(word));
            ++filled;
        }
    EXPECT_EQ(filled, rows);
    // The move comes after the export and after the other module's filter, so the count shows
    // which filter the list itself still uses.
    window->projectView()->moveTo(1);
    EXPECT_EQ(pager()->RecordCount(), rows) << "the list still shows what it showed";
}

TEST_F(ProjectList, AuditPagesThroughTheChangesOfTheVersion)
{
    // The audit window opens for the current row, so project and version are read from it before
    // the changes are written for that version.
    const qint64 project = page()->value(u"ID"_s).toLongLong();
    const qint64 version = page()->value(u"ID_VER"_s).toLongLong();
    // Enough changes for two pages.
    for (int i = 0; i < 30; ++i)
        projectEnv->client.behindTheClient(
            u"INSERT INTO PP_PROJ_AUDIT (ID_PROJ, ID_VER, CREATE_ID_AUTH, CREATE_TIME, DESCRIPTION, "
            "LAST_ACTION) VALUES (%1, %2, 2, '2025-03-01 10:00:%3.000', 'Změna %3', 'U')"_s.arg(project)
                .arg(version)
                .arg(i, 2, 10, QLatin1Char('0')));
    // The demo data may already hold changes of this version, so the total is read back and not
    // assumed to be 30.
    const qint64 changes
        = projectEnv->client
              .behindTheClient(u"SELECT COUNT(*) FROM PP_PROJ_AUDIT WHERE ID_VER = %1"_s.arg(version))
              .toLongLong();
    QString caption;
    int firstPage = 0, lastPage = 0, total = 0;
    // The runner receives the audit window and works in it; the figures are copied into local
    // variables and compared after the action has returned.
    TfrmProjectAudit::setRunner([&](TfrmProjectAudit& audit) {
        caption = audit.windowTitle();
        TPagination* const pages = audit.view()->dmData()->pgntn();
        total = pages->RecordCount();
        firstPage = audit.view()->dmData()->md()->recordCount();
        pages->LastPage();
        lastPage = audit.view()->dmData()->md()->recordCount();
        // Sorting comes last, once both page sizes have been taken.
        emit audit.view()->grid()->titleClicked(u"CREATE_TIME"_s);
    });
    trigger(u"actProjectAudit"_s);
    TfrmProjectAudit::setRunner({});
    EXPECT_EQ(total, changes);
    EXPECT_EQ(firstPage, 25);
    // Subtracting 1 before the division keeps a full last page: 30 changes leave 30 - 25 = 5,
    // while 50 leave 25 and not 0.
    EXPECT_EQ(lastPage, changes - 25 * ((changes - 1) / 25));
    EXPECT_TRUE(caption.startsWith(
        u"Přehled auditovaných změn projektu ["_s + page()->value(u"PROJECT_ID"_s).toString() + u" - "_s))
        << caption.toStdString();
}

TEST_F(ProjectList, ContractTabLoadsOnItsFirstVisit)
{
    TPagination* const contracts = window->contractView()->dmData()->pgntn();
    // The pager is not loaded while another tab is in front; switching to the contracts below
    // triggers the first load.
    EXPECT_FALSE(contracts->IfLoaded());
    window->pages()->setCurrentIndex(3);
    EXPECT_EQ(contracts->RecordCount(),
        projectEnv->client.behindTheClient(u"SELECT COUNT(*) FROM PP_PROJ WHERE ID_CAT = 2 AND STATE = 'A'"_s)
            .toLongLong());
    // A contract number with slashes has to reach the server unchanged and match exactly.
    typeInto(window->findChild<QLineEdit*>(u"edtContractCONTRACT_NUM"_s), u"SOD/101/2025"_s);
    trigger(u"actContractFiltrSet"_s);
    EXPECT_EQ(contracts->RecordCount(),
        projectEnv->client
            .behindTheClient(
                u"SELECT COUNT(*) FROM PP_PROJ WHERE ID_CAT = 2 AND STATE = 'A' AND CONTRACT_NUM = "
                "'SOD/101/2025'"_s)
            .toLongLong());
}

TEST_F(ProjectList, CostRangeSpinsFollowTheUserRangeItem)
{
    auto* const from = control<QDoubleSpinBox>(u"speListCOSTS_MIN"_s);
    // The bounds can be edited only under the fifth cost item, the user's own range; going back to
    // a fixed range locks them again.
    EXPECT_FALSE(from->isEnabled());
    control<QRadioButton>(u"rbListID_COSTS5"_s)->click();
    EXPECT_TRUE(from->isEnabled());
    control<QRadioButton>(u"rbListID_COSTS2"_s)->click();
    EXPECT_FALSE(from->isEnabled());
}

TEST_F(ProjectList, TheUserCostRangeReadsADecimalComma)
{
    // The format settings are shared by the whole program, so the present ones are kept and put
    // back at the end of the test.
    const platform::FormatSettings saved = platform::FormatSettings::current();
    platform::FormatSettings server = saved;
    server.decimalSeparator = u',';
    server.thousandSeparator = QChar(0xA0);
    platform::FormatSettings::replace(server);
    control<QRadioButton>(u"rbListID_COSTS5"_s)->click();
    auto* const from = control<QDoubleSpinBox>(u"speListCOSTS_MIN"_s);
    // The spin box is typed into through its inner line edit, as a user would. Selecting all first
    // makes the typed text replace the old value.
    auto* const text = from->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    text->selectAll();
    QTest::keyClicks(text, u"1,5"_s);
    // Makes the spin box read the typed text at once, without waiting for the focus to leave it.
    from->interpretText();
    EXPECT_DOUBLE_EQ(from->value(), 1.5) << "one and a half million, not fifteen";
    from->setValue(2.25);
    // The way back uses the same separator: 2.25 is displayed with three decimals and a comma.
    EXPECT_EQ(text->text(), u"2,250"_s);
    platform::FormatSettings::replace(saved);
}

// The sub-panels of the filter strip of each of the four tabs.
const QStringList filterPanels[] = { { u"pnlListSearch"_s, u"pnlListPersonal"_s, u"pnlListOther"_s,
                                         u"pnlListInvestor"_s, u"pnlListPlan"_s, u"pnlListSources"_s },
    { u"pnlBudgParams"_s, u"pnlBudgSearch"_s, u"pnlBudgPersonal"_s, u"pnlBudgInvestor"_s,
        u"pnlBudgSource"_s },
    { u"pnlCostParams"_s, u"pnlCostPersonal"_s },
    { u"pnlContractSearch"_s, u"pnlContractPersonal"_s, u"pnlContractOwner"_s } };

// Every label and field of every filter panel lies whole inside its narrow strip, and each label
// shows its whole text (the contract dates' labels were cut and misspelt).
TEST_F(ProjectList, FilterPanelsShowTheirLabelsAndFieldsWhole)
{
    window->resize(1280, 900);
    // Hidden widgets are skipped below, and isVisible() is false for all of them until the window
    // is shown.
    window->show();
    for (int tab = 0; tab < 4; ++tab) {
        window->pages()->setCurrentIndex(tab);
        for (const QString& panel : filterPanels[tab]) {
            ASSERT_TRUE(window->filterPanel(tab)->showPanel(panel)) << panel.toStdString();
            // Lets the layout of the panel just opened settle before its geometry is measured.
            QApplication::processEvents();
            const QWidget* const page = window->findChild<QWidget*>(panel);
            ASSERT_NE(page, nullptr);
            for (const QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!w->isVisible())
                    continue;
                // A label is named by its text and another widget by its object name, so a failure
                // points to the item on the panel.
                const QString name = panel + u": "_s
                    + (qobject_cast<const QLabel*>(w) ? qobject_cast<const QLabel*>(w)->text()
                                                      : w->objectName());
                // The widget's rectangle is moved into the coordinates of the panel, and the whole
                // of it has to lie inside.
                EXPECT_TRUE(page->rect().contains(QRect(w->mapTo(page, QPoint(0, 0)), w->size())))
                    << name.toStdString();
                // A label that wraps its text may be narrower than its size hint, so the width is
                // checked only for single-line labels.
                if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->wordWrap()) {
                    EXPECT_GE(label->width(), label->sizeHint().width()) << name.toStdString();
                    EXPECT_FALSE(label->text().contains(u"Datun"_s)) << name.toStdString();
                }
            }
        }
    }
    window->pages()->setCurrentIndex(3);
    ASSERT_TRUE(window->filterPanel(3)->showPanel(u"pnlContractSearch"_s));
    // Collects the two labels of the closing date in the order of the panel's children, the lower
    // bound before the upper one.
    QStringList dates;
    for (const QLabel* label : window->findChild<QWidget*>(u"pnlContractSearch"_s)->findChildren<QLabel*>())
        if (label->text().contains(u"uzavření"_s))
            dates << label->text();
    EXPECT_EQ(dates, (QStringList { u"Datum uzavření smlouvy - OD"_s, u"Datum uzavření smlouvy - DO"_s }));
}

TEST_F(ProjectList, EachTabShowsEachOfItsFilterPanels)
{
    window->show();
    for (int tab = 0; tab < 4; ++tab) {
        // Adds the tab index to a failure, since the panel name alone does not show on which tab
        // it was opened.
        SCOPED_TRACE(tab);
        window->pages()->setCurrentIndex(tab);
        for (const QString& panel : filterPanels[tab])
            EXPECT_TRUE(window->filterPanel(tab)->showPanel(panel)) << panel.toStdString();
    }
}

TEST_F(ProjectList, ScreenshotsOfTabsPanelsAndReports)
{
    // Leaves the test before the window is shown when no folder for the pictures is set.
    SKIP_WITHOUT_SHOT_FOLDER();
    window->show();
    for (int tab = 0; tab < 4; ++tab) {
        window->pages()->setCurrentIndex(tab);
        for (const QString& panel : filterPanels[tab]) {
            ASSERT_TRUE(window->filterPanel(tab)->showPanel(panel)) << panel.toStdString();
            QApplication::processEvents();
            // The file name is built from tab and panel, for example project-list-0-pnlListSearch.
            saveShot(*window, u"project-list-%1-%2"_s.arg(tab).arg(panel));
        }
    }
    // The two report tabs with their grids built from the demo data.
    for (const auto& [tab, build] :
        { std::pair { 1, u"actProjectBudgFiltrSet"_s }, std::pair { 2, u"actProjectCostFiltrSet"_s } }) {
        window->pages()->setCurrentIndex(tab);
        trigger(build);
        // Source names belong to the financing report alone, so they are loaded for that tab and
        // before its picture is taken.
        if (tab == 1)
            trigger(u"actProjectBudgSourceInfo"_s);
        QApplication::processEvents();
        saveShot(*window, u"project-list-%1-report"_s.arg(tab));
    }
}

} // namespace
