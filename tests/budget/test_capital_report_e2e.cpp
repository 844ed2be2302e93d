// The capital budget report window against the substitute server and its demo budgets.
#include "addressbook/u_frmOrganization.h"
#include "app/ClientOnServer.h"
#include "budget/u_BudgetWindows.h"
#include "budget/u_frmCapitalBudgetDraft.h"
#include "lists/u_dmDictionary.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBoxes.h"
#include "platform/Sheet.h"
#include "platform/widgets/SheetView.h"
#include "support/SheetDrawn.h"
#include "support/WindowShots.h"
#include "toolkit/u_TreeList.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <functional>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

// The year of the demo's first proposals, which hold budgets.
constexpr int kYear = 2026;

// Every test starts with the window on kYear and amounts in whole crowns. Expected figures come
// from sql(), which asks the database directly, so a mistake in the window's own query or layout
// cannot slip into both sides of a comparison.
class CapitalReportOnServer : public WindowOnServer<TfrmCapitalBudgetDraft> {
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base class's one, so the base set-up has to be called by
        // name before env is used.
        WindowOnServer::SetUpTestSuite();
        env->cache->loadOrganizations();
        registerBudgetWindows();
    }
    void SetUp() override
    {
        WindowOnServer::SetUp();
        window->parameters().edit();
        window->parameters().setValue(u"CALC_YEAR"_s, kYear);
        window->parameters().post();
        // The SQL sums are in crowns. With thousands switched on, the grid values would be a
        // thousand times smaller than what they are compared with.
        window->findChild<QCheckBox*>(u"chbThousands"_s)->setChecked(false);
    }

    // The statement must yield one number. A result that does not convert to a number becomes 0,
    // so a comparison alone does not prove that data was found.
    double sql(const QString& statement) const { return env->client.behindTheClient(statement).toDouble(); }
};

// The coverage lines offered to the year's city proposals, capital ("6") or current ("5")
// items; %1 adds a condition on the line.
QString offeredLines(const char* itemClass, const QString& more)
{
    // The text starts at FROM: callers put their SELECT in front and may append further AND
    // conditions or a GROUP BY. Of each proposal version only the bill with the highest VERSION in
    // state 'A' counts. The year is filled in first, then the class and the extra condition
    // together, so the condition's own text is not searched for place markers. With "6" and no
    // condition the text ends in LIKE '6%' AND 1, which leaves the lines as they are.
    return u"FROM PP_BILL b JOIN PP_CALC k ON k.ID = b.ID_CALC AND k.STATE = 'A' AND k.CALC_YEAR = %1 "
           "JOIN PP_PROJ_VER v ON v.ID = b.ID_VER JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND p.STATE = 'A' "
           "JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID AND s.STATE = 'A' JOIN PP_BILL_POL i ON i.ID_SRC = s.ID "
           "JOIN PP_BILL_COV c ON c.ID_POL = i.ID AND c.STATE = 'A' AND c.CALC_YES = 'A' "
           "WHERE b.STATE = 'A' AND b.VERSION = (SELECT MAX(cb.VERSION) FROM PP_BILL cb WHERE cb.ID_VER = "
           "b.ID_VER "
           "AND cb.STATE = 'A') AND b.CALC_YES = 'A' AND c.COVER_POL LIKE '%2%' AND %3"_s.arg(kYear)
               .arg(QLatin1String(itemClass), more.isEmpty() ? u"1"_s : more);
}

// What one layout needs for the shared test: how to build it, where its amounts stand, and how to
// recognise and count its lines.
struct LayoutCase {
    const char* name;
    void (TfrmCapitalBudgetDraft::*build)();
    const char* itemClass;
    int yearColumn; // requested in year Y for source category 1; categories 2 to 4 follow
    // An SQL expression over the aliases of offeredLines, put into COUNT(DISTINCT ...).
    QString lineKey; // what sets one grid line apart
    // Has to reject the total rows, whose amounts would otherwise be added a second time.
    std::function<bool(const platform::Sheet&, int row)> isLine;
};

// Looks at the cell's text and not at its computed value, so a prefix such as "=J" matches the
// formula itself.
bool startsWith(const platform::Sheet& grid, int row, int column, const QString& text)
{
    return grid.cell(row, column).text.startsWith(text);
}

class CapitalLayouts : public CapitalReportOnServer, public testing::WithParamInterface<LayoutCase> { };

// Each layout's lines add up to the year's requested amounts by source category, and the server
// delivers the rows of one line together (as many lines as keys).
TEST_P(CapitalLayouts, LinesAddUpToTheDatabaseSums)
{
    const LayoutCase& c = GetParam();
    // offeredLines joins only through PP_CALC. The department proposals come through PP_OO_CALC
    // and must stay out of the grid for the sums to agree.
    window->findChild<QCheckBox*>(u"chbID_SUBJ_OWNER_YES"_s)->setChecked(false);
    (window.get()->*c.build)();
    const platform::Sheet& grid = window->grid();
    double shown[4] = {};
    int lines = 0;
    // The captions end in row 5, so the data begin in row 6.
    for (int row = 6; row < grid.rowCount(); ++row) {
        if (!c.isLine(grid, row))
            continue;
        ++lines;
        // Four neighbouring columns hold the categories: with yearColumn 14, category 1 is in
        // column 14 and category 4 in column 17.
        for (int k = 0; k < 4; ++k)
            shown[k] += grid.value(row, c.yearColumn + k);
    }
    for (int k = 0; k < 4; ++k) {
        // Inside this loop the name means the SQL text and hides the counter of grid lines, which
        // is needed again after the loop.
        const QString lines
            = offeredLines(c.itemClass, u"i.POL_YEAR = %1 AND s.ID_CAT = %2"_s.arg(kYear).arg(k + 1));
        // Whole crowns row by row; a half may go the other way.
        const double expected = sql(u"SELECT COALESCE(SUM(ROUND(c.COST_REQ)), 0) "_s + lines);
        // Counts the amounts that end in exactly half a crown. For 12.50 the difference is 1250 -
        // 1300 = -50, so it counts; for 12.49 it is 1249 - 1200 = 49, so it does not.
        const double halves = sql(
            u"SELECT COUNT(*) "_s + lines + u" AND ABS(c.COST_REQ * 100 - ROUND(c.COST_REQ) * 100) = 50"_s);
        // Each half may be rounded up on one side and down on the other, a difference of one
        // crown, so the tolerance grows by one crown per half. With no halves only 0.01 is left
        // for floating-point error.
        EXPECT_NEAR(shown[k], expected, halves + 0.01) << c.name << " category " << k + 1;
    }
    // Without this an empty grid would agree with an empty query.
    EXPECT_GT(shown[0] + shown[1] + shown[2] + shown[3], 0) << c.name;
    // A line whose rows arrived apart would be started twice and push the count above the number
    // of distinct keys. No year or category is given here, because a line is also shown when it
    // has no amount in the year itself.
    EXPECT_EQ(
        lines, qint64(sql(u"SELECT COUNT(DISTINCT %1) "_s.arg(c.lineKey) + offeredLines(c.itemClass, {}))))
        << c.name;
}

// The separators keep different parts from running into the same key: 22 with 120 and 221 with 20
// would both give 22120 without them.
const QString kDetailKey = u"c.COVER_PAR || '|' || c.COVER_ORJ || '|' || p.ID"_s;

// The two detailed layouts know a line by the "=J" formula in column 9, the sums by the label in
// column 1. The tests are named by index, because the case names contain spaces, which GoogleTest
// does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(Demo, CapitalLayouts,
    testing::Values(LayoutCase { "by paragraph", &TfrmCapitalBudgetDraft::repDlePar, "6", 14, kDetailKey,
                        [](const platform::Sheet& g, int r) { return startsWith(g, r, 9, u"=J"_s); } },
        LayoutCase { "by budget unit", &TfrmCapitalBudgetDraft::repDleOrj, "6", 14, kDetailKey,
            [](const platform::Sheet& g, int r) { return startsWith(g, r, 9, u"=J"_s); } },
        LayoutCase { "sums by budget unit", &TfrmCapitalBudgetDraft::repDleOrjSum, "6", 3, u"c.COVER_ORJ"_s,
            [](const platform::Sheet& g, int r) { return startsWith(g, r, 1, u"ORJ "_s); } },
        LayoutCase { "sums by paragraph", &TfrmCapitalBudgetDraft::repDleParSum, "6", 3, u"c.COVER_PAR"_s,
            [](const platform::Sheet& g, int r) { return startsWith(g, r, 1, u"§"_s); } },
        LayoutCase { "current expenditure", &TfrmCapitalBudgetDraft::repBeznyDleProjekt, "5", 7,
            u"c.COVER_ORJ || '|' || p.ID || '|' || c.COVER_PAR"_s,
            [](const platform::Sheet& g, int r) {
                // A total row can carry a "=G" formula too, so its label in column 1 has to rule
                // it out.
                return startsWith(g, r, 6, u"=G"_s) && !startsWith(g, r, 1, u"Celkem"_s);
            } }),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::to_string(info.index); });

// The sectoral departments' proposals add their budgets only when asked to.
TEST_F(CapitalReportOnServer, DepartmentProposalsCountOnlyWhenAsked)
{
    // Rebuilds the sums by budget unit with the box set as asked and returns column 3 of the first
    // total row, the year's requested amount for source category 1. If there is no such row, the
    // failure is recorded and 0 returned, so the test runs on.
    const auto total = [&](bool includeOO) {
        window->findChild<QCheckBox*>(u"chbID_SUBJ_OWNER_YES"_s)->setChecked(includeOO);
        window->repDleOrjSum();
        for (int row = 6; row < window->grid().rowCount(); ++row)
            if (window->grid().cell(row, 1).text == u"Celkem"_s)
                return window->grid().value(row, 3);
        ADD_FAILURE() << "no total row";
        return 0.0;
    };
    const double city = total(false);
    const double withDepartments = total(true);
    // The amount the box should add: bills offered through PP_OO_CALC for the year, limited to
    // category 1 like column 3. The closing NOT leaves out bills that already count through
    // PP_CALC for the same year, since the report must not add those twice. One arg call fills
    // every %1 with the year.
    const double departmentsOnly = sql(
        u"SELECT COALESCE(SUM(ROUND(c.COST_REQ)), 0) FROM PP_BILL b JOIN PP_OO_CALC k ON k.ID = b.ID_OO_CALC "
        "AND k.STATE = 'A' AND k.CALC_YEAR = %1 JOIN PP_PROJ_VER v ON v.ID = b.ID_VER JOIN PP_PROJ p ON p.ID "
        "= "
        "v.ID_PROJ AND p.STATE = 'A' JOIN PP_BILL_SRC s ON s.ID_BUDG = b.ID AND s.STATE = 'A' AND s.ID_CAT = "
        "1 "
        "JOIN PP_BILL_POL i ON i.ID_SRC = s.ID AND i.POL_YEAR = %1 JOIN PP_BILL_COV c ON c.ID_POL = i.ID AND "
        "c.STATE = 'A' AND c.CALC_YES = 'A' AND c.COVER_POL LIKE '6%' WHERE b.STATE = 'A' AND b.VERSION = "
        "(SELECT "
        "MAX(cb.VERSION) FROM PP_BILL cb WHERE cb.ID_VER = b.ID_VER AND cb.STATE = 'A') AND "
        "b.CALC_OO_YES = 'A' AND NOT (b.CALC_YES = 'A' AND EXISTS (SELECT 1 FROM PP_CALC k2 WHERE "
        "k2.ID = b.ID_CALC AND k2.STATE = 'A' AND k2.CALC_YEAR = %1))"_s.arg(kYear));
    // The relative part allows for floating-point error in large totals: at 2 000 000 000 crowns
    // the tolerance is 0.5 + 2 = 2.5.
    EXPECT_NEAR(withDepartments - city, departmentsOnly, 0.5 + departmentsOnly * 1e-9);
}

// The report filter: one project number keeps only that project's lines.
TEST_F(CapitalReportOnServer, ProjectNumberNarrowsTheReport)
{
    // Takes the project with the most offered lines, so the filtered report has something to show.
    const QString project = env->client
                                .behindTheClient(u"SELECT p.PROJECT_ID "_s + offeredLines("6", {})
                                    + u" GROUP BY p.ID ORDER BY COUNT(*) DESC LIMIT 1"_s)
                                .toString();
    ASSERT_FALSE(project.isEmpty());
    auto* const edit = window->findChild<QLineEdit*>(u"edtProjectListPROJECT_ID"_s);
    edit->setText(project);
    // setText does not emit textEdited, so the signal is sent by hand, as typing would do.
    emit edit->textEdited(project);
    window->findChild<QCheckBox*>(u"chbID_SUBJ_OWNER_YES"_s)->setChecked(false);
    window->repDlePar();
    const QString name
        = env->client.behindTheClient(u"SELECT NAME FROM PP_PROJ WHERE PROJECT_ID = '%1'"_s.arg(project))
              .toString();
    int lines = 0;
    for (int row = 6; row < window->grid().rowCount(); ++row)
        if (window->grid().cell(row, 9).text.startsWith(u"=J"_s)) {
            ++lines;
            // Column 4 holds the project's name. The database value is trimmed before the
            // comparison, so outer spaces in it do not matter.
            EXPECT_EQ(window->grid().cell(row, 4).text, name.trimmed());
        }
    // The check inside the loop passes when no line is found, so at least one is required.
    EXPECT_GT(lines, 0);
}

// The submitter's organisation: the chosen department's people's projects only.
TEST_F(CapitalReportOnServer, SubmitterOrganisationNarrowsTheReport)
{
    // Finds the department whose people own the most offered lines. The join to RO_PERSON is
    // inserted before PP_PROJ because it refers to v, which must be joined by then. Only
    // departments with no child in RO_SUBJ qualify, so the expected sum below needs just the
    // people assigned directly to it.
    const qint64 department
        = env->client
              .behindTheClient(u"SELECT pe.ID_SUBJ_DEPT "_s
                  + offeredLines("6", {}).replace(
                      u"JOIN PP_PROJ p"_s, u"JOIN RO_PERSON pe ON pe.ID = v.ID_OWNER JOIN PP_PROJ p"_s)
                  + u" AND NOT EXISTS (SELECT 1 FROM RO_SUBJ ch WHERE ch.ID_PARENT = pe.ID_SUBJ_DEPT)"_s
                  + u" GROUP BY pe.ID_SUBJ_DEPT ORDER BY COUNT(*) DESC LIMIT 1"_s)
              .toLongLong();
    ASSERT_GT(department, 0);
    // Takes the place of the user in the modal dialog: selects the department in the tree,
    // confirms and hands back the dialog's result. The cast to a reference throws if some other
    // dialog is opened.
    registers::setModalRunner([&](QDialog& d) {
        auto& picker = dynamic_cast<TfrmOrganization&>(d);
        EXPECT_TRUE(picker.tree()->showId(department));
        picker.action(u"actSelect"_s)->trigger();
        return picker.result();
    });
    window->findChild<QAction*>(u"actParamsBUSSINESS_NAME"_s)->trigger();
    // The runner refers to local variables of this test, so it must not stay installed after it.
    registers::setModalRunner({});
    // Two boxes with similar names: this one applies the chosen organisation as the submitter, the
    // next one decides whether the department proposals are added.
    window->findChild<QCheckBox*>(u"chbParamsID_SUBJ_OWNER_YES"_s)->setChecked(true);
    window->findChild<QCheckBox*>(u"chbID_SUBJ_OWNER_YES"_s)->setChecked(false);
    window->repDleOrjSum();
    double shown = 0;
    for (int row = 6; row < window->grid().rowCount(); ++row)
        if (window->grid().cell(row, 1).text == u"Celkem"_s)
            shown = window->grid().value(row, 3);
    // The same sum worked out from the people: only versions whose ID_OWNER belongs to the chosen
    // department.
    const double expected = sql(u"SELECT COALESCE(SUM(ROUND(c.COST_REQ)), 0) "_s
        + offeredLines("6",
            u"i.POL_YEAR = %1 AND s.ID_CAT = 1 AND v.ID_OWNER IN (SELECT ID FROM RO_PERSON WHERE ID_SUBJ_DEPT = %2)"_s
                .arg(kYear)
                .arg(department)));
    const double all = sql(u"SELECT COALESCE(SUM(ROUND(c.COST_REQ)), 0) "_s
        + offeredLines("6", u"i.POL_YEAR = %1 AND s.ID_CAT = 1"_s.arg(kYear)));
    EXPECT_NEAR(shown, expected, 0.5 + expected * 1e-9);
    // The department's share must be smaller than the whole; otherwise a filter that did nothing
    // would pass as well.
    EXPECT_LT(expected, all);
}

// The organisation button opens the organisation picker for organisations and departments only;
// the next click clears the choice without opening it.
TEST_F(CapitalReportOnServer, OrganisationButtonPicksAnOrganisationOrDepartment)
{
    const qint64 folder = env->folderBelowRoot();
    const qint64 department
        = env->client
              .behindTheClient(
                  u"SELECT ID FROM RO_SUBJ WHERE ID_TYPE = 3 AND STATE = 'A' ORDER BY ID LIMIT 1"_s)
              .toLongLong();
    ASSERT_GT(folder, 0);
    int opened = 0;
    // Tries the folder first, where the select action must be disabled, then the department, which
    // is confirmed. UpdateControls is called so that the action's state is up to date for the
    // selected folder before it is checked.
    registers::setModalRunner([&](QDialog& d) {
        auto& picker = dynamic_cast<TfrmOrganization&>(d);
        ++opened;
        EXPECT_TRUE(picker.tree()->showId(folder));
        picker.UpdateControls();
        EXPECT_FALSE(picker.action(u"actSelect"_s)->isEnabled());
        EXPECT_TRUE(picker.tree()->showId(department));
        picker.action(u"actSelect"_s)->trigger();
        return picker.result();
    });
    QAction* const button = window->findChild<QAction*>(u"actParamsBUSSINESS_NAME"_s);
    button->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(qRound64(window->parameters().value(u"ID_SUBJ_YES"_s).toDouble()), department);
    const QString name
        = env->client.behindTheClient(u"SELECT BUSSINESS_NAME FROM RO_SUBJ WHERE ID = %1"_s.arg(department))
              .toString();
    EXPECT_EQ(window->findChild<QLineEdit*>(u"edtParamsBUSSINESS_NAME"_s)->text(), name);
    // The runner is still installed at this click, so a picker opened by mistake would raise the
    // count to 2.
    button->trigger();
    registers::setModalRunner({});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(window->parameters().value(u"ID_SUBJ_YES"_s).toDouble(), 0.0);
    // A cleared choice shows a single space, not an empty text.
    EXPECT_EQ(window->findChild<QLineEdit*>(u"edtParamsBUSSINESS_NAME"_s)->text(), u" "_s);
}

// The report by budget unit of the demo's coming year in whole crowns, as a clerk reads it through
// the grid's own painting: every amount, paragraph, budget unit and organisation whole, every
// caption whole on its lines; in a column the clerk narrowed, the spreadsheet's overflow mark and
// the whole amount in the cell's tooltip.
TEST_F(CapitalReportOnServer, ReportByBudgetUnitDrawsEveryAmountCodeAndCaptionWhole)
{
    // Replaces the year from SetUp. Thousands stay off, so the amounts are drawn at their full
    // length.
    window->findChild<QSpinBox*>(u"edtParamsCALC_YEAR"_s)->setValue(2027);
    window->resize(1900, 1000);
    window->show();
    window->repDleOrj();
    auto* const view = window->findChild<platform::SheetView*>();
    ASSERT_NE(view, nullptr);
    const platform::Sheet& grid = window->grid();
    const QChar decimal = platform::FormatSettings::current().decimalSeparator;
    const auto drawn = drawnCells(*view);
    const WholeCells seen = wholeCells(grid, drawn, 6, { 1, 2, 3 }, decimal);
    // More than 880 cells must have been compared, so an empty or nearly empty grid cannot pass.
    EXPECT_GT(seen.checked, 22 * 40) << "the demo's lines with their amounts";
    // Comparing the joined list with an empty text makes a failure print the cells that were cut.
    EXPECT_EQ(seen.cut.join(u'\n').toStdString(), "");
    // The captions of rows 3 to 5 read whole, on as many lines as they wrap to.
    const auto letters = [](QString text) { return text.remove(u' ').toStdString(); };
    int captions = 0;
    for (int r = 3; r <= 5; ++r)
        for (int c = 1; c < grid.columnCount(); ++c)
            if (const platform::SheetCell& cell = grid.cell(r, c); cell.kind == platform::SheetCell::Text) {
                ++captions;
                // A wrapped caption may differ from the cell's text in its spaces, so both sides
                // are compared without them.
                EXPECT_EQ(letters(drawn.at({ r, c })), letters(cell.text)) << r << "," << c;
            }
    EXPECT_GE(captions, 30);
    EXPECT_TRUE(saveShot(*window, u"capital-report-orj-2027"_s));

    // The whole need of the year, column 12, narrowed.
    view->setColumnWidth(12 - 1, 24);
    // The view counts columns from 0, hence 12 - 1 above for the sheet's column 12. The cells have
    // to be read again, since the first reading shows the old width.
    const auto narrowed = drawnCells(*view);
    int marked = 0;
    for (int r = 6; r < grid.rowCount(); ++r) {
        const platform::SheetCell& cell = grid.cell(r, 12);
        if (cell.kind != platform::SheetCell::Formula)
            continue;
        const QString shown = narrowed.at({ r, 12 });
        // An empty text also has as many marks as characters, namely none, so it is excluded
        // separately.
        EXPECT_TRUE(!shown.isEmpty() && shown.count(u'#') == shown.size())
            << r << ": " << shown.toStdString();
        ++marked;
        // One tooltip is enough. It has two decimals, the local decimal separator and no grouping:
        // 1250000 with a comma reads 1250000,00.
        if (marked == 1)
            EXPECT_EQ(tooltipOver(*view, r, 12).toStdString(),
                QString::number(grid.value(r, 12), 'f', 2).replace(u'.', decimal).toStdString());
    }
    EXPECT_GT(marked, 40);
}

// Pictures of every layout from the demo data, written only when KORMID_SHOT_DIR names a folder.
TEST_F(CapitalReportOnServer, ScreenshotsOfEveryLayout)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    window->findChild<QCheckBox*>(u"chbThousands"_s)->setChecked(true);
    window->show();
    const std::pair<const char*, void (TfrmCapitalBudgetDraft::*)()> layouts[] = {
        { "demo_repDleOrj", &TfrmCapitalBudgetDraft::repDleOrj },
        { "demo_repDleOrjSum", &TfrmCapitalBudgetDraft::repDleOrjSum },
        { "demo_repDlePar", &TfrmCapitalBudgetDraft::repDlePar },
        { "demo_repDleParSum", &TfrmCapitalBudgetDraft::repDleParSum },
        { "demo_repBeznyDleProjekt", &TfrmCapitalBudgetDraft::repBeznyDleProjekt },
    };
    for (const auto& [name, run] : layouts) {
        (window.get()->*run)();
        // Lets pending layout and paint events run, so the picture shows the layout just built.
        QApplication::processEvents();
        EXPECT_TRUE(saveShot(*window, QLatin1String(name)));
    }
}

} // namespace
