// The project team tab, its picker and the members' monthly work reports against the substitute
// server with its demo data, logged in as the administrator.
#include "addressbook/u_frmContact.h"
#include "app/ClientOnServer.h"
#include "lists/u_Pagination.h"
#include "lists/u_frmXLSReport.h"
#include "planning/u_frmProjectTeam.h"
#include "planning/u_frmTeamSheets.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace registers;
using platform::MessageBoxes;

namespace {

// A version open to changes with an active member from the address book who has months.
struct Team {
    // An id of 0 means that no team was found. Team values are filled by position, so the order
    // project, version, member matters.
    qint64 project = 0;
    qint64 version = 0;
    qint64 member = 0;
};

// A client logged in to its own server, with the code-list cache the address book reads.
struct TeamEnvironment {
    TeamEnvironment(const char* login, const char* password)
        : client({}, login, password)
        , cache(std::make_unique<TdmDictionary>(*client.app))
    {
    }
    // Members are built in the order they are declared and destroyed in reverse. The cache is made
    // from the client's application, so the client has to stay declared before it.
    ClientOnServer client;
    std::unique_ptr<TdmDictionary> cache;
};

// The tests of the suite share one client and one server, so a change made by one test is still
// there for the next. That is why they look up suitable data with SQL instead of relying on fixed
// ids.
class TeamOnServer : public TestOnServer<> {
public:
    // Static, because it is filled once before the first test of a suite and must outlive the
    // fixture object of each test. The derived fixture at the end of the file uses the same
    // pointer for its own login.
    inline static std::unique_ptr<TeamEnvironment> env;

protected:
    static void SetUpTestSuite()
    {
        env = std::make_unique<TeamEnvironment>(
            AppServerProcess::AdminLogin, AppServerProcess::AdminPassword);
    }
    static void TearDownTestSuite() { env.reset(); }
    void SetUp() override { startClean(*env->client.app); }
    // An error box that is still recorded fails the test, even if all its own checks passed. A
    // test that provokes such a box on purpose calls MessageBoxes::reset() before it ends.
    void TearDown() override
    {
        TestOnServer<>::TearDown();
        for (const auto& box : MessageBoxes::shown())
            if (box.kind == MessageBoxes::Kind::Error && !errorsExpected)
                ADD_FAILURE() << "error box: " << box.text.toStdString();
    }

    // Reads or changes the database without the client's knowledge. What the client has already
    // loaded stays as it was, so a test that changes data this way reads it again or makes use of
    // the difference.
    static QVariant db(const QString& sql) { return env->client.behindTheClient(sql); }
    // A missing row or a NULL becomes 0, and the tests read a 0 in place of an id as "no such
    // record".
    static qint64 number(const QString& sql) { return db(sql).toLongLong(); }

    // The first such team; `extra` narrows the member further.
    static Team teamWithMonths(const QString& extra = {})
    {
        // One query gives back one value, so the three ids are joined to a text and split again.
        // They arrive as member, version, project: "12,70,7" becomes project 7, version 70, member
        // 12.
        const QStringList ids
            = db(u"SELECT m.ID || ',' || m.ID_VER || ',' || v.ID_PROJ FROM PP_PROJ_TEAM m "
                 "JOIN PP_PROJ_VER v ON v.ID = m.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ "
                 "WHERE m.STATE = 'A' AND m.ID_AUTH > 0 AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' "
                 "AND v.STATE = 'A' AND EXISTS (SELECT 1 FROM PP_PROJ_TEAM_SHEET s WHERE s.ID_CON = m.ID "
                 "AND s.STATE = 'A') "_s
                + extra + u" ORDER BY m.ID LIMIT 1"_s)
                  .toString()
                  .split(u',');
        // ASSERT macros cannot be used in a function that returns a value, so the mismatch is
        // recorded and an empty team is returned. When nothing was found, the split gives a single
        // empty part, not three.
        EXPECT_EQ(ids.size(), 3);
        if (ids.size() != 3)
            return {};
        return { ids[2].toLongLong(), ids[1].toLongLong(), ids[0].toLongLong() };
    }

    // The tab of a version's card with the rights of its editor, or of a member without them.
    static std::unique_ptr<TfrmProjectTeam> tabOf(const Team& team, bool editor = true)
    {
        auto tab
            = std::make_unique<TfrmProjectTeam>(*env->client.app, nullptr, team.project, team.version, false);
        // The version counts as open to changes in either case; the parameter switches the two
        // edit rights together.
        tab->setEditable(true);
        tab->setCanEditProject(editor);
        tab->setCanEditProjectTeam(editor);
        tab->resize(1300, 900);
        return tab;
    }

    // Moves the paged member list to the member, whatever page he is on.
    static bool findMember(TRegisterView& view, qint64 id)
    {
        // The list holds one page at a time, so a member has to be searched for page by page,
        // starting from the first. On success the cursor stands on him; on failure the list is
        // left on its last page.
        TPagination& pager = *view.dmData()->pgntn();
        pager.FirstPage();
        for (;;) {
            if (view.dmData()->md()->locate(u"ID"_s, { id }))
                return true;
            // The comparison also ends the search when the list reports fewer pages than the
            // current one, as an empty list may.
            if (pager.Page() >= pager.PageCount())
                return false;
            pager.NextPage();
        }
    }

    // The member must be selected first, because the page shows the months of the member the list
    // stands on.
    static TTeamSheetPage& showSheets(TfrmProjectTeam& tab)
    {
        tab.pageControl()->setCurrentWidget(tab.sheetPage());
        return *tab.sheetPage();
    }

    bool errorsExpected = false;
};

// Writes hours as the calendar shows them, with two decimals and a comma: 7.5 becomes "7,50".
QString hoursText(double hours)
{
    return QString::number(hours, 'f', 2).replace(u'.', u',');
}

} // namespace

// The months of a member are listed in calendar order; opening one marks each day that has hours
// with the day's sum (two items on the 15th count together) and fills the sheet: the heading,
// one row per day with its sum and the joined descriptions, and the month's total.
TEST_F(TeamOnServer, AnOpenedMonthShowsTheDaySumsOnTheCalendarAndInTheSheet)
{
    const Team team = teamWithMonths();
    auto tab = tabOf(team);
    ASSERT_TRUE(findMember(*tab->view(), team.member));
    TTeamSheetPage& page = showSheets(*tab);
    platform::DataSet& months = *page.mdTeamSheet();
    // The query does not ask for the state, so the list is expected to hold the archived months as
    // well.
    ASSERT_EQ(months.recordCount(),
        number(u"SELECT COUNT(*) FROM PP_PROJ_TEAM_SHEET WHERE ID_CON = %1"_s.arg(team.member)));
    int previous = 0;
    for (int row = 0; row < months.recordCount(); ++row) {
        // Year times 100 plus month sorts like the calendar: December 2024 gives 202412 and
        // January 2025 gives 202501. Equal neighbours are allowed, since an archived month can
        // stand beside a new one for the same month.
        const int key
            = months.value(row, u"SHEET_YEAR"_s).toInt() * 100 + months.value(row, u"SHEET_MONTH"_s).toInt();
        EXPECT_GE(key, previous) << "months in calendar order";
        previous = key;
    }
    EXPECT_FALSE(page.calendar()->isEnabled()) << "nothing opened yet";
    EXPECT_FALSE(page.action(u"actSheetListEdit"_s)->isEnabled());
    EXPECT_TRUE(page.strgSheet().cell(3, 3).text.isEmpty()) << "no heading before a month is opened";

    const qint64 sheet = number(u"SELECT ID FROM PP_PROJ_TEAM_SHEET WHERE ID_CON = %1 AND STATE = 'A' "
                                "ORDER BY SHEET_YEAR, SHEET_MONTH LIMIT 1"_s.arg(team.member));
    ASSERT_TRUE(months.locate(u"ID"_s, { sheet }));
    // Selecting a month does not open it, as the checks above show; the calendar and the sheet are
    // filled by this call.
    page.openMonth();
    const int year = months.value(u"SHEET_YEAR"_s).toInt();
    const int month = months.value(u"SHEET_MONTH"_s).toInt();
    EXPECT_TRUE(page.calendar()->isEnabled());
    EXPECT_EQ(page.calendar()->yearShown(), year);
    EXPECT_EQ(page.calendar()->monthShown(), month);
    EXPECT_TRUE(page.action(u"actSheetListEdit"_s)->isEnabled());

    // What the server holds, summed on its own.
    std::map<QDate, QString> expected;
    // Every day of the month is asked for, and a day without items counts as 0. Days with no hours
    // stay out of the map, because the calendar must not mark them.
    for (int day = 1; day <= QDate(year, month, 1).daysInMonth(); ++day) {
        const double sum = db(u"SELECT COALESCE(SUM(WORK_HOUR), 0) FROM PP_PROJ_TEAM_SHEET_POL WHERE "
                              "ID_SHEET = %1 AND SHEET_DAY = %2"_s.arg(sheet)
                                  .arg(day))
                               .toDouble();
        if (sum > 0)
            expected[QDate(year, month, day)] = hoursText(sum);
    }
    // The whole maps are compared, so a mark too many fails just like a missing or a wrong one.
    EXPECT_EQ(page.calendar()->marks(), expected);
    // This guards the test's own data. With a single item on the 15th the checks below could not
    // tell a sum from a plain copy.
    ASSERT_EQ(
        number(u"SELECT COUNT(*) FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1 AND SHEET_DAY = 15"_s.arg(
            sheet)),
        2)
        << "the demo splits the 15th";
    const double fifteenth = db(
        u"SELECT SUM(WORK_HOUR) FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1 AND SHEET_DAY = 15"_s.arg(
            sheet))
                                 .toDouble();
    EXPECT_EQ(page.calendar()->marks().at(QDate(year, month, 15)), hoursText(fifteenth));

    const platform::Sheet& s = page.strgSheet();
    // Sheet row r, column c is grid cell (r + 1, c + 1); day d is row d + 6.
    const int row15 = 15 + 6 + 1;
    // Row 15 + 6 + 1 = 22 of the grid belongs to the 15th; column 2 holds the hours and column 3
    // the descriptions.
    EXPECT_DOUBLE_EQ(s.value(row15, 2), fifteenth);
    // The order of the two joined descriptions is left open, so the known one may stand after or
    // before the separator.
    const QString texts = s.cell(row15, 3).text;
    EXPECT_TRUE(texts.contains(u"; Porada týmu"_s) || texts.startsWith(u"Porada týmu; "_s))
        << texts.toStdString();
    // Day 31 would be grid row 31 + 6 + 1 = 38, so the total in row 39 lies below the room for the
    // longest month and does not move in shorter ones.
    EXPECT_DOUBLE_EQ(s.value(38 + 1, 2),
        db(u"SELECT SUM(WORK_HOUR) FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1"_s.arg(sheet)).toDouble());
    EXPECT_EQ(s.displayText(38 + 1, 1), u"Celkem"_s);
    EXPECT_FALSE(s.cell(1, 3).text.isEmpty()) << "the project's number";
    EXPECT_FALSE(s.cell(2, 3).text.isEmpty()) << "the project's name";
    EXPECT_EQ(s.cell(3, 3).text, tab->view()->dmData()->md()->value(u"FULL_NAME"_s).toString());
    EXPECT_EQ(s.cell(5, 3).text, QString::number(month));
    EXPECT_EQ(s.cell(6, 3).text, QString::number(year));

    // The export writes the sheet as it shows: the merged silver labels, the day's sum as a number.
    const QString path = env->client.root.filePath(u"vykaz.xlsx"_s);
    // Replaces the file dialog and the opening of the finished file: the first function returns
    // the path at once and the second does nothing. The path is captured by reference, so the real
    // functions are put back below while it still exists.
    TfrmXLSReport::setDesktop({ [&](const QString&, bool) { return path; }, [](const QString&) {} });
    // The answer has to be prepared before the export asks its question, since nobody is there to
    // click.
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    page.action(u"actSheetExport"_s)->trigger();
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
    // Grid row r and column c become the spreadsheet cell with the same numbers, so the 15th in
    // row 22 is read from B22 and C22 and the total from A39.
    const XlsxReader file(path);
    EXPECT_EQ(file.text(u"A1"_s), s.cell(1, 1).text);
    EXPECT_TRUE(file.merges().contains(u"A1:B1"_s));
    // The colour is written as alpha, red, green and blue: FF for opaque, then C0 three times for
    // silver.
    EXPECT_EQ(file.style(u"A1"_s).fill, u"FFC0C0C0"_s);
    EXPECT_TRUE(file.cells().value(u"B22"_s).isNumber);
    EXPECT_DOUBLE_EQ(file.text(u"B22"_s).toDouble(), fifteenth);
    EXPECT_TRUE(file.text(u"C22"_s).contains(u"Porada týmu"_s));
    EXPECT_EQ(file.text(u"A39"_s), u"Celkem"_s);

    // Moving in the month list closes the month again.
    months.first();
    // The opened month may already be the first row, and then first() moves nothing. Setting the
    // position again must close the month in that case too.
    months.setRecNo(months.recNo());
    EXPECT_FALSE(page.calendar()->isEnabled());
    EXPECT_TRUE(page.calendar()->marks().empty());
    // The reference still shows the page's own sheet, so it sees the day's cell become empty
    // without fetching the sheet again.
    EXPECT_EQ(s.cell(row15, 2).kind, platform::SheetCell::Empty);
}

// The editor sends only the row the user changed: after one changed day the server holds one
// written item, the calendar and the sheet show the new hours; hours above 24 are refused before
// anything is sent; clearing an item sends 0 hours and no description.
TEST_F(TeamOnServer, TheMonthEditorWritesOnlyTheChangedItem)
{
    const Team team = teamWithMonths();
    auto tab = tabOf(team);
    ASSERT_TRUE(findMember(*tab->view(), team.member));
    TTeamSheetPage& page = showSheets(*tab);
    const qint64 sheet = number(u"SELECT ID FROM PP_PROJ_TEAM_SHEET WHERE ID_CON = %1 AND STATE = 'A' "
                                "ORDER BY SHEET_YEAR DESC, SHEET_MONTH DESC LIMIT 1"_s.arg(team.member));
    ASSERT_TRUE(page.mdTeamSheet()->locate(u"ID"_s, { sheet }));
    page.openMonth();
    const QString written
        = u"SELECT COUNT(*) FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1 AND CHANGE_TIME IS NOT NULL"_s
              .arg(sheet);
    // Every write stamps its change time: start from none.
    db(u"UPDATE PP_PROJ_TEAM_SHEET_POL SET CHANGE_TIME = NULL WHERE ID_SHEET = %1"_s.arg(sheet));
    ASSERT_EQ(number(written), 0);

    // Writes through the grid's model, the way a cell editor does, so the text passes through the
    // model's own conversion: "7,5" with a comma arrives as 7.5. The lambda returns nothing, which
    // is what allows ASSERT inside it.
    const auto typeInto = [](TdlgProjectTeamSheetList& editor, int day, const QString& column,
                              const QString& text) {
        platform::DataSet& rows = *editor.table();
        const int row = rows.findRow(u"SHEET_DAY"_s, { day });
        ASSERT_GE(row, 0);
        auto& model = dynamic_cast<platform::DataSetModel&>(*editor.grid()->model());
        // For "25" both outcomes are accepted, as the model may turn the value down at once or
        // leave it to the check when the editor is confirmed. Any other text has to be taken.
        EXPECT_TRUE(model.setData(model.index(row, model.modelColumn(column)), text) || text == u"25"_s);
    };
    // writtenAfter counts all items written since the change times were cleared, not those of the
    // pass alone.
    struct Pass {
        const char* what;
        std::function<void(TdlgProjectTeamSheetList&)> edit;
        qint64 writtenAfter;
        bool refused = false;
    };
    // The order matters, because the counter is not set back between passes: the two that write
    // nothing come first and expect 0, and the last expects 1.
    const Pass passes[] = {
        { "nothing changed", [](TdlgProjectTeamSheetList&) {}, 0 },
        { "25 hours", [&](TdlgProjectTeamSheetList& e) { typeInto(e, 3, u"WORK_HOUR"_s, u"25"_s); }, 0,
            true },
        { "one day changed", [&](TdlgProjectTeamSheetList& e) { typeInto(e, 3, u"WORK_HOUR"_s, u"7,5"_s); },
            1 },
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.what);
        // Cleared so that the search for the refusal below sees the boxes of this pass only.
        MessageBoxes::reset();
        setModalRunner([&](QDialog& window) {
            auto& editor = dynamic_cast<TdlgProjectTeamSheetList&>(window);
            pass.edit(editor);
            // The window's own result is returned instead of a fixed Accepted, so an editor that
            // refuses to close with wrong hours is not reported as confirmed.
            window.accept();
            return window.result();
        });
        page.action(u"actSheetListEdit"_s)->trigger();
        EXPECT_EQ(number(written), pass.writtenAfter);
        bool told = false;
        for (const auto& box : MessageBoxes::shown())
            told = told || (box.kind == MessageBoxes::Kind::Error && box.text.contains(u"od 0 do 24"_s));
        EXPECT_EQ(told, pass.refused);
        // The refusal of 25 hours leaves an error box behind, which TearDown would otherwise
        // report as a failure.
        MessageBoxes::reset();
    }
    EXPECT_DOUBLE_EQ(
        db(u"SELECT WORK_HOUR FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1 AND SHEET_DAY = 3"_s.arg(sheet))
            .toDouble(),
        7.5);
    const int year = page.mdTeamSheet()->value(u"SHEET_YEAR"_s).toInt();
    const int month = page.mdTeamSheet()->value(u"SHEET_MONTH"_s).toInt();
    EXPECT_EQ(page.calendar()->marks().at(QDate(year, month, 3)), u"7,50"_s) << "the calendar after the save";
    // The 3rd is grid row 3 + 6 + 1 = 10. The calendar has the sum as the text "7,50", the sheet
    // has it as a number.
    EXPECT_DOUBLE_EQ(page.strgSheet().value(3 + 6 + 1, 2), 7.5);
    EXPECT_TRUE(page.calendar()->isEnabled()) << "the month stays opened";

    // Clearing an item: no hours, no description, the day no longer marked.
    setModalRunner([&](QDialog& window) {
        auto& editor = dynamic_cast<TdlgProjectTeamSheetList&>(window);
        // Clearing works on the current row, so the 3rd has to be selected first.
        EXPECT_TRUE(editor.table()->locate(u"SHEET_DAY"_s, { 3 }));
        editor.actClear()->trigger();
        window.accept();
        return window.result();
    });
    page.action(u"actSheetListEdit"_s)->trigger();
    // The cleared item is the one that already carries a change time from the last pass, so the
    // count stays at 1. A second written item would make it 2.
    EXPECT_EQ(number(written), 1) << "the same item again";
    // The comparison itself is selected and gives 1 when both parts hold. A deleted row would give
    // no result and so 0, which means the item must remain, only emptied.
    EXPECT_EQ(number(u"SELECT WORK_HOUR = 0 AND COALESCE(DESCRIPTION, '') = '' FROM PP_PROJ_TEAM_SHEET_POL "
                     "WHERE ID_SHEET = %1 AND SHEET_DAY = 3"_s.arg(sheet)),
        1);
    EXPECT_EQ(page.calendar()->marks().count(QDate(year, month, 3)), 0u);
}

// "Vymazat položku" clears the day the user clicked: after a click on the 2nd and a right click on
// it (or only the right click), the 2nd is saved with no hours and no description, and the 1st
// keeps its hours and its description.
TEST_F(TeamOnServer, ClearingAnItemClearsTheClickedDayOnly)
{
    const Team team = teamWithMonths();
    auto tab = tabOf(team);
    ASSERT_TRUE(findMember(*tab->view(), team.member));
    TTeamSheetPage& page = showSheets(*tab);
    // Picks a month with two items on its first two days together, since the test needs one day to
    // clear and a neighbour that must stay untouched.
    const qint64 sheet
        = number(u"SELECT s.ID FROM PP_PROJ_TEAM_SHEET s WHERE s.ID_CON = %1 AND s.STATE = 'A' "
                 "AND (SELECT COUNT(*) FROM PP_PROJ_TEAM_SHEET_POL p WHERE p.ID_SHEET = s.ID "
                 "AND p.SHEET_DAY IN (1, 2)) = 2 ORDER BY s.ID LIMIT 1"_s.arg(team.member));
    ASSERT_GT(sheet, 0);
    ASSERT_TRUE(page.mdTeamSheet()->locate(u"ID"_s, { sheet }));
    // The day's hours (two decimals) and description as the server keeps them.
    const auto stored = [sheet](int d) {
        // Hours and description are joined to one text so that a single comparison covers both:
        // "6.00|Příprava podkladů" for a filled day, "0.00|" for a cleared one.
        return db(u"SELECT printf('%.2f', WORK_HOUR) || '|' || COALESCE(DESCRIPTION, '') "
                  "FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1 AND SHEET_DAY = %2"_s.arg(sheet)
                      .arg(d))
            .toString()
            .toStdString();
    };

    struct Case {
        const char* what;
        bool leftClickFirst;
    };
    for (const Case c : { Case { "click, then right click", true }, Case { "right click only", false } }) {
        SCOPED_TRACE(c.what);
        // Both days are filled again in each pass. Otherwise the second pass would find the 2nd
        // already cleared by the first and succeed without clearing anything.
        db(u"UPDATE PP_PROJ_TEAM_SHEET_POL SET WORK_HOUR = 6, DESCRIPTION = 'Příprava podkladů' "
           "WHERE ID_SHEET = %1 AND SHEET_DAY = 1"_s.arg(sheet));
        db(u"UPDATE PP_PROJ_TEAM_SHEET_POL SET WORK_HOUR = 4, DESCRIPTION = 'Kontrola na stavbě' "
           "WHERE ID_SHEET = %1 AND SHEET_DAY = 2"_s.arg(sheet));
        // The items were changed behind the client, so the month is opened again to load them.
        page.openMonth();
        setModalRunner([&](QDialog& window) {
            auto& editor = dynamic_cast<TdlgProjectTeamSheetList&>(window);
            // The editor has to be on screen and laid out before the position of a cell can be
            // worked out and clicked.
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
            const int row = editor.table()->findRow(u"SHEET_DAY"_s, { 2 });
            // Model rows count from 0, so the 2nd is row 1. The 1st, in row 0, is the one that
            // would be cleared by mistake if the click did not move the current row.
            EXPECT_EQ(row, 1) << "the days in their order";
            const auto& model = dynamic_cast<const platform::DataSetModel&>(*editor.grid()->model());
            QWidget* const cells = editor.grid()->viewport();
            // The point is relative to the grid's viewport, which is therefore also the widget
            // that receives the mouse events.
            const QPoint at
                = editor.grid()->visualRect(model.index(row, model.modelColumn(u"DESCRIPTION"_s))).center();
            if (c.leftClickFirst)
                QTest::mouseClick(cells, Qt::LeftButton, {}, at);
            QTest::mousePress(cells, Qt::RightButton, {}, at);
            QTest::mouseRelease(cells, Qt::RightButton, {}, at);
            // QTest sends the press and the release, but no request for a context menu follows
            // from them as it would on a desktop. It is sent by hand with the same point in local
            // and in screen coordinates.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, cells->mapToGlobal(at));
            QCoreApplication::sendEvent(cells, &menu);
            // The menu entry's action is triggered directly, so no popup has to be operated. It
            // must act on the row the right click chose.
            editor.actClear()->trigger();
            window.accept();
            return window.result();
        });
        page.action(u"actSheetListEdit"_s)->trigger();
        EXPECT_EQ(stored(2), "0.00|");
        EXPECT_EQ(stored(1), "6.00|Příprava podkladů");
    }
}

// A save the server refuses (the month was archived meanwhile) shows the server's message and
// opens the editor again with the user's edit; nothing is written.
TEST_F(TeamOnServer, ARefusedSaveReopensTheEditorWithTheEdit)
{
    const Team team = teamWithMonths();
    auto tab = tabOf(team);
    ASSERT_TRUE(findMember(*tab->view(), team.member));
    TTeamSheetPage& page = showSheets(*tab);
    const qint64 sheet = number(u"SELECT ID FROM PP_PROJ_TEAM_SHEET WHERE ID_CON = %1 AND STATE = 'A' "
                                "ORDER BY SHEET_YEAR, SHEET_MONTH LIMIT 1"_s.arg(team.member));
    ASSERT_TRUE(page.mdTeamSheet()->locate(u"ID"_s, { sheet }));
    page.openMonth();
    // The stored hours are noted first, to show at the end that the refused save left them alone.
    const double before = db(
        u"SELECT WORK_HOUR FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1 AND SHEET_DAY = 5"_s.arg(sheet))
                              .toDouble();
    // The month is archived only after the client has opened it. The client still takes it for
    // active and offers the editor, so the refusal has to come from the server.
    db(u"UPDATE PP_PROJ_TEAM_SHEET SET STATE = 'N' WHERE ID = %1"_s.arg(sheet));
    int opened = 0;
    QVariant shownAgain;
    setModalRunner([&](QDialog& window) {
        auto& editor = dynamic_cast<TdlgProjectTeamSheetList&>(window);
        platform::DataSet& rows = *editor.table();
        const int row = rows.findRow(u"SHEET_DAY"_s, { 5 });
        // The second opening is the one caused by the refusal. It notes the hours shown and
        // cancels, which also ends the round of saving and reopening.
        if (++opened > 1) {
            shownAgain = rows.value(row, u"WORK_HOUR"_s);
            return int(QDialog::Rejected);
        }
        auto& model = dynamic_cast<platform::DataSetModel&>(*editor.grid()->model());
        EXPECT_TRUE(model.setData(model.index(row, model.modelColumn(u"WORK_HOUR"_s)), u"11,25"_s));
        // The first opening is confirmed with 11,25 hours, a value within the allowed range, so
        // the editor has no reason of its own to refuse it.
        window.accept();
        return window.result();
    });
    page.action(u"actSheetListEdit"_s)->trigger();
    // The database is shared with the other tests, so the month is made active again as soon as
    // the attempt is over.
    db(u"UPDATE PP_PROJ_TEAM_SHEET SET STATE = 'A' WHERE ID = %1"_s.arg(sheet));
    EXPECT_EQ(opened, 2);
    EXPECT_DOUBLE_EQ(shownAgain.toDouble(), 11.25) << "the user's edit is kept";
    EXPECT_DOUBLE_EQ(
        db(u"SELECT WORK_HOUR FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1 AND SHEET_DAY = 5"_s.arg(sheet))
            .toDouble(),
        before);
    bool told = false;
    for (const auto& box : MessageBoxes::shown())
        told = told || box.kind == MessageBoxes::Kind::Error;
    EXPECT_TRUE(told) << "the server's refusal is shown";
    MessageBoxes::reset();
}

// "Nový měsíc" makes the current month with one item per day and is then offered no more;
// removing the month archives it and offers the new month again.
TEST_F(TeamOnServer, ANewMonthForTheCurrentMonthOnceAndItsRemoval)
{
    const QDate today = QDate::currentDate();
    // The added condition leaves out members who have a row for the current month in any state,
    // archived ones included. The letter m in it refers to the member of the surrounding query.
    const Team team
        = teamWithMonths(u"AND NOT EXISTS (SELECT 1 FROM PP_PROJ_TEAM_SHEET c WHERE c.ID_CON = m.ID "
                         "AND c.SHEET_YEAR = %1 AND c.SHEET_MONTH = %2)"_s.arg(today.year())
                             .arg(today.month()));
    auto tab = tabOf(team);
    ASSERT_TRUE(findMember(*tab->view(), team.member));
    TTeamSheetPage& page = showSheets(*tab);
    QAction* const add = page.action(u"actSheetNew"_s);
    ASSERT_TRUE(add->isEnabled());
    setModalRunner([&](QDialog& window) {
        // The card offers today's year and month by itself, and the year cannot be changed. The
        // runner confirms it without entering anything.
        auto& card = dynamic_cast<TdlgProjectTeamSheet&>(window);
        EXPECT_EQ(card.edtYear()->value(), today.year());
        EXPECT_EQ(card.edtMonth()->value(), today.month());
        EXPECT_TRUE(card.edtYear()->isReadOnly());
        return int(QDialog::Accepted);
    });
    add->trigger();
    const qint64 made = number(u"SELECT ID FROM PP_PROJ_TEAM_SHEET WHERE ID_CON = %1 AND SHEET_YEAR = %2 AND "
                               "SHEET_MONTH = %3 AND STATE = 'A'"_s.arg(team.member)
                                   .arg(today.year())
                                   .arg(today.month()));
    ASSERT_GT(made, 0);
    // In a month of 30 days this must be 30: the items are made along with the month, not when
    // hours are first written.
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1"_s.arg(made)),
        today.daysInMonth());
    EXPECT_EQ(page.mdTeamSheet()->value(u"ID"_s).toLongLong(), made) << "the list stands on the new month";
    EXPECT_FALSE(add->isEnabled()) << "the member has the current month";

    // Removing asks for confirmation, so the answer is prepared before the action is triggered.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    ASSERT_TRUE(page.action(u"actSheetDel"_s)->isEnabled());
    page.action(u"actSheetDel"_s)->trigger();
    // The row is kept and only its state changes, which is why it can still be read by its id.
    EXPECT_EQ(db(u"SELECT STATE FROM PP_PROJ_TEAM_SHEET WHERE ID = %1"_s.arg(made)).toString(), u"N"_s);
    EXPECT_TRUE(add->isEnabled()) << "an archived month does not count";
}

// A member typed in by hand keeps no work reports, and the contract's tab has no page for them.
TEST_F(TeamOnServer, TypedInMembersAndTheContractLook)
{
    const Team team = teamWithMonths();
    auto tab = tabOf(team);
    // Members typed in by hand have a negative contact identity. The version may have none; the id
    // is then 0 and the first part of the test is passed over.
    const qint64 typedIn = number(
        u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND ID_AUTH < 0 AND STATE = 'A' LIMIT 1"_s.arg(
            team.version));
    if (typedIn > 0) {
        ASSERT_TRUE(findMember(*tab->view(), typedIn));
        TTeamSheetPage& page = showSheets(*tab);
        for (const char* name : { "actSheetNew", "actSheetDel", "actSheetListEdit" })
            EXPECT_FALSE(page.action(QLatin1String(name))->isEnabled()) << name;
        EXPECT_TRUE(page.action(u"actSheetExport"_s)->isEnabled());
    }
    // Page 0 is the member list and page 1 the work reports. The page is checked as visible first,
    // so that hiding it is seen to be the work of LookAsContract().
    EXPECT_TRUE(tab->pageControl()->isTabVisible(1));
    tab->LookAsContract();
    EXPECT_FALSE(tab->pageControl()->isTabVisible(1)) << "no work reports on a contract";
    EXPECT_EQ(tab->pageControl()->tabText(0), u"Realizační tým"_s);
    EXPECT_EQ(tab->windowTitle(), u"Realizační tým smlouvy"_s);
}

// Members: one from the address book and one typed in by hand are added, one is archived and
// renewed, and the picker hands back the member chosen in it.
TEST_F(TeamOnServer, MembersAreAddedArchivedRenewedAndPicked)
{
    const Team team = teamWithMonths();
    auto tab = tabOf(team);
    TRegisterView& view = *tab->view();
    const QString active
        = u"SELECT COUNT(*) FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND STATE = 'A'"_s.arg(team.version);
    // Counted before anything is added; after both additions the number must have grown by exactly
    // 2.
    const qint64 before = number(active);

    // By hand.
    setModalRunner([&](QDialog& window) {
        auto& card = dynamic_cast<TdlgRegister&>(window);
        auto* const name = qobject_cast<QLineEdit*>(card.control(u"FULL_NAME"_s));
        name->setText(u"Ing. Radek Vlček"_s);
        // setText does not emit textEdited, so the signal is sent by hand to make the card take
        // the name as the user's input.
        emit name->textEdited(name->text());
        auto* const gsm = qobject_cast<QLineEdit*>(card.control(u"GSM"_s));
        gsm->setText(u"+420 606 777 888"_s);
        emit gsm->textEdited(gsm->text());
        return int(QDialog::Accepted);
    });
    view.action(New)->trigger();
    const qint64 byHand
        = number(u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND FULL_NAME = 'Ing. Radek Vlček'"_s.arg(
            team.version));
    ASSERT_GT(byHand, 0);
    // The stored identity -1 marks a member without a contact behind him.
    EXPECT_EQ(number(u"SELECT ID_AUTH FROM PP_PROJ_TEAM WHERE ID = %1"_s.arg(byHand)), -1);
    EXPECT_EQ(view.dmData()->md()->value(u"ID"_s).toLongLong(), byHand) << "the list moved to the new member";

    // From the address book: a person with a login who is not in the team yet.
    qint64 picked = 0;
    // This runner is entered twice, once inside the other. The member's card comes first, and the
    // click on its contact button opens the address book, which calls the runner again. The type
    // of the window tells the two apart.
    setModalRunner([&](QDialog& window) {
        if (auto* people = dynamic_cast<TfrmContact*>(&window)) {
            platform::DataSet& rows = *people->view()->dmData()->md();
            for (int row = 0; row < rows.recordCount() && picked == 0; ++row) {
                // A suitable person has an identity, is active and has no row in this version, not
                // even an archived one. The search covers the loaded page and stops at the first
                // match.
                const qint64 identity = rows.value(row, u"ID_AUTH"_s).toLongLong();
                if (identity > 0 && rows.value(row, u"STATE"_s).toString() == u"A"_s
                    && number(u"SELECT COUNT(*) FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND ID_AUTH = %2"_s
                                  .arg(team.version)
                                  .arg(identity))
                        == 0) {
                    picked = identity;
                    // Rows are read with numbers from 0, while record numbers start at 1, hence
                    // the added one.
                    rows.setRecNo(row + 1);
                }
            }
            // The choice is judged again for the row just set before the select action is
            // triggered.
            people->view()->UpdateControls();
            people->view()->action(Select)->trigger();
            return window.result();
        }
        auto& card = dynamic_cast<TdlgRegister&>(window);
        // click() returns only when the address book has been closed again, so the contact's data
        // is already in the card for the checks that follow.
        card.findChild<QPushButton*>(u"btnContact"_s)->click();
        EXPECT_FALSE(card.control(u"FULL_NAME"_s)->isEnabled()) << "the contact's name";
        EXPECT_TRUE(card.btnOk()->isEnabled());
        return int(QDialog::Accepted);
    });
    view.action(New)->trigger();
    // A 0 here means that the loop met nobody suitable, so the test stops with that reason instead
    // of failing on a missing member.
    ASSERT_GT(picked, 0) << "the first page of the address book has a person to add";
    const qint64 fromBook = number(
        u"SELECT ID FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND ID_AUTH = %2"_s.arg(team.version).arg(picked));
    ASSERT_GT(fromBook, 0);
    EXPECT_EQ(number(active), before + 2);

    // Archive and renew the one typed in.
    ASSERT_TRUE(findMember(view, byHand));
    // findMember() moves the cursor only; the actions are worked out anew here for the row it
    // found.
    tab->UpdateControls();
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    view.action(Delete)->trigger();
    EXPECT_EQ(db(u"SELECT STATE FROM PP_PROJ_TEAM WHERE ID = %1"_s.arg(byHand)).toString(), u"N"_s);
    // The member is looked up again after archiving because the list may have been read afresh. An
    // archived member is still listed, which is what makes renewing him possible.
    ASSERT_TRUE(findMember(view, byHand));
    tab->UpdateControls();
    ASSERT_TRUE(view.action(Renew)->isEnabled());
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    view.action(Renew)->trigger();
    EXPECT_EQ(db(u"SELECT STATE FROM PP_PROJ_TEAM WHERE ID = %1"_s.arg(byHand)).toString(), u"A"_s);

    // The picker of the same version, opened without rights as the schedule opens it, only
    // chooses: it hands back the member from the address book.
    TfrmProjectTeamPicker picker(*env->client.app, nullptr, team.project, team.version);
    for (Action off : { New, Edit, Delete, Renew })
        EXPECT_FALSE(picker.tab()->view()->action(off)->isEnabled());
    ASSERT_TRUE(findMember(*picker.tab()->view(), fromBook));
    picker.tab()->UpdateControls();
    picker.tab()->view()->action(Select)->trigger();
    ASSERT_NE(picker.Selected(), nullptr);
    EXPECT_EQ(picker.Selected()->ID, fromBook);
    EXPECT_EQ(picker.Selected()->IDAuth, picked);
    // Choosing a member closes the picker as accepted, although it was never run as a modal dialog
    // here.
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

// How the tab, the picker, a member's card and an opened month sheet look with demo data (the
// files go to KORMID_SHOT_DIR).
TEST_F(TeamOnServer, Screenshots)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    const Team team = teamWithMonths();
    auto tab = tabOf(team);
    ASSERT_TRUE(findMember(*tab->view(), team.member));
    tab->UpdateControls();
    EXPECT_TRUE(saveShot(*tab, u"team_e2e_tab"_s));
    TTeamSheetPage& page = showSheets(*tab);
    // The earliest active month is used, the same choice as in the test of the opened month.
    ASSERT_TRUE(page.mdTeamSheet()->locate(u"ID"_s,
        { number(u"SELECT ID FROM PP_PROJ_TEAM_SHEET WHERE ID_CON = %1 AND STATE = 'A' ORDER BY SHEET_YEAR, "
                 "SHEET_MONTH LIMIT 1"_s.arg(team.member)) }));
    page.openMonth();
    EXPECT_TRUE(saveShot(*tab, u"team_e2e_sheet"_s));
    // Each runner takes its picture and rejects the window, so the demo data is not changed. It is
    // replaced before the next action, since the file name differs for each dialog.
    setModalRunner([&](QDialog& window) {
        EXPECT_TRUE(saveShot(window, u"team_e2e_editor"_s));
        return int(QDialog::Rejected);
    });
    page.action(u"actSheetListEdit"_s)->trigger();
    setModalRunner([&](QDialog& window) {
        window.adjustSize();
        EXPECT_TRUE(saveShot(window, u"team_e2e_month_card"_s));
        return int(QDialog::Rejected);
    });
    // The action is off when the member already has the current month, for example after an
    // earlier run of a test; the picture of the month card is then left out.
    if (page.action(u"actSheetNew"_s)->isEnabled())
        page.action(u"actSheetNew"_s)->trigger();
    setModalRunner([&](QDialog& window) {
        EXPECT_TRUE(saveShot(window, u"team_e2e_card"_s));
        return int(QDialog::Rejected);
    });
    // Goes back to the member list, whose edit action opens the member's own card.
    tab->pageControl()->setCurrentIndex(0);
    tab->view()->action(Edit)->trigger();
    TfrmProjectTeamPicker picker(*env->client.app, nullptr, team.project, team.version);
    picker.resize(1100, 500);
    EXPECT_TRUE(saveShot(picker, u"team_e2e_picker"_s));
}

namespace {

// The same logged in as a member of teams without rights on their versions.
class TeamAsMember : public TeamOnServer {
protected:
    // This takes the place of the base fixture's set-up, so the suite gets its own server and
    // another login. The inherited tear-down still releases it, because both fill the same
    // pointer.
    static void SetUpTestSuite() { env = std::make_unique<TeamEnvironment>("novak", "Kormid-Novak-2026"); }
};

} // namespace

// A member without the team rights keeps his own work reports: he makes his month and writes his
// hours; another member's months he only opens.
TEST_F(TeamAsMember, AMemberWritesHisOwnMonthOnly)
{
    const QDate today = QDate::currentDate();
    // Looks for a team in which the logged-in user is an active member but not the manager, as a
    // manager could write anyway. The current month must be missing in any state, since the test
    // is going to make it.
    const QStringList ids = db(
        u"SELECT m.ID || ',' || m.ID_VER || ',' || v.ID_PROJ FROM PP_PROJ_TEAM m "
        "JOIN KM_AUTH a ON a.ID = m.ID_AUTH AND a.LOGIN_NAME = 'novak' "
        "JOIN PP_PROJ_VER v ON v.ID = m.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ "
        "WHERE m.STATE = 'A' AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' "
        "AND v.ID_MANAGER <> a.ID AND NOT EXISTS (SELECT 1 FROM PP_PROJ_TEAM_SHEET c WHERE c.ID_CON = m.ID "
        "AND c.SHEET_YEAR = %1 AND c.SHEET_MONTH = %2) ORDER BY m.ID LIMIT 1"_s.arg(today.year())
            .arg(today.month()))
                                .toString()
                                .split(u',');
    ASSERT_EQ(ids.size(), 3) << "the demo has the member in a team";
    const Team team { ids[2].toLongLong(), ids[1].toLongLong(), ids[0].toLongLong() };
    // Both edit rights are off while the version stays open to changes, so what is enabled below
    // comes from the row being his own.
    auto tab = tabOf(team, false);
    ASSERT_TRUE(findMember(*tab->view(), team.member));
    TTeamSheetPage& page = showSheets(*tab);
    ASSERT_TRUE(page.action(u"actSheetNew"_s)->isEnabled()) << "his own row";
    // The month card is confirmed as it opens, with the current month it offers.
    setModalRunner([](QDialog&) { return int(QDialog::Accepted); });
    page.action(u"actSheetNew"_s)->trigger();
    const qint64 made = number(u"SELECT ID FROM PP_PROJ_TEAM_SHEET WHERE ID_CON = %1 AND SHEET_YEAR = %2 AND "
                               "SHEET_MONTH = %3 AND STATE = 'A'"_s.arg(team.member)
                                   .arg(today.year())
                                   .arg(today.month()));
    ASSERT_GT(made, 0);
    // The list already stands on the new month, so it can be opened without searching for it.
    ASSERT_EQ(page.mdTeamSheet()->value(u"ID"_s).toLongLong(), made);
    page.openMonth();
    ASSERT_TRUE(page.action(u"actSheetListEdit"_s)->isEnabled());
    setModalRunner([&](QDialog& window) {
        auto& editor = dynamic_cast<TdlgProjectTeamSheetList&>(window);
        const int row = editor.table()->findRow(u"SHEET_DAY"_s, { 1 });
        auto& model = dynamic_cast<platform::DataSetModel&>(*editor.grid()->model());
        EXPECT_TRUE(model.setData(model.index(row, model.modelColumn(u"WORK_HOUR"_s)), u"8"_s));
        // Hours and description are two cells of the same row and are written by one save.
        EXPECT_TRUE(
            model.setData(model.index(row, model.modelColumn(u"DESCRIPTION"_s)), u"Kontrola faktur"_s));
        window.accept();
        return window.result();
    });
    page.action(u"actSheetListEdit"_s)->trigger();
    // Hours kept as a floating-point number are joined to the text as "8.0". Dropping ".0" before
    // the separator makes both ways of storing them compare equal to "8".
    EXPECT_EQ(
        db(u"SELECT WORK_HOUR || '|' || DESCRIPTION FROM PP_PROJ_TEAM_SHEET_POL WHERE ID_SHEET = %1 AND "
           "SHEET_DAY = 1"_s.arg(made))
            .toString()
            .replace(u".0|"_s, u"|"_s),
        u"8|Kontrola faktur"_s);
    EXPECT_EQ(page.calendar()->marks().at(QDate(today.year(), today.month(), 1)), u"8,00"_s);

    // Another member from the address book on the same team: nothing to write.
    const qint64 other = number(u"SELECT m.ID FROM PP_PROJ_TEAM m WHERE m.ID_VER = %1 AND m.ID <> %2 AND "
                                "m.ID_AUTH > 0 AND m.STATE = 'A' ORDER BY m.ID LIMIT 1"_s.arg(team.version)
                                    .arg(team.member));
    ASSERT_GT(other, 0);
    // The other member is chosen in the list on the first page, and the work reports are then
    // shown again. It is the same page object as before, so the reference to it stays valid.
    tab->pageControl()->setCurrentIndex(0);
    ASSERT_TRUE(findMember(*tab->view(), other));
    showSheets(*tab);
    // The user and the version are the same as before; only the selected member has changed, so
    // the rights follow the row.
    EXPECT_FALSE(page.action(u"actSheetNew"_s)->isEnabled());
    EXPECT_FALSE(page.action(u"actSheetDel"_s)->isEnabled());
    // The other member may have no months at all, and then there is no row to open.
    if (!page.mdTeamSheet()->isEmpty()) {
        page.openMonth();
        EXPECT_TRUE(page.calendar()->isEnabled()) << "his months can be opened";
        EXPECT_FALSE(page.action(u"actSheetListEdit"_s)->isEnabled());
    }
}
