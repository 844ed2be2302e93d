// The budget tab end to end against the substitute server, whose clock stands at 1 March 2027:
// a budget built through the cards, the matrix against sums read straight from the database,
// copies, locks, year shifts, cascading deletes and the enabling of the actions.
#include "BudgetOnServer.h"
#include "budget/u_dlgProjectBill.h"
#include "budget/u_dmProjectBill.h"
#include "budget/u_frmProjectBill.h"
#include "budget/u_recProjectBill.h"
#include "lists/u_Pagination.h"
#include "lists/u_frmXLSReport.h"
#include "platform/MessageBoxes.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/SheetView.h"
#include "server/u_ServerClass.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/u_dlgRegister.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <map>

using platform::DataSet;
using platform::MessageBoxes;

namespace {

// Fields stay 0 when a query finds nothing, because number() turns an SQL NULL into 0. Tests
// therefore check id > 0 before they rely on a budget they asked for.
struct Budget {
    qint64 project = 0;
    qint64 version = 0; // the project version
    qint64 id = 0; // the budget version
    int year = 0;
};

// One labelled cell of the matrix with the figures of its row. The column is counted from 0: 3 is
// a source line, 2 a donor, 1 a source type and 0 a category or the project total. A sheet row
// labelled in two columns gives two of these with the same figures.
struct MatrixRow {
    int column; // where the label stands
    QString label;
    std::vector<double> years;
    double summary;
};

// The account is a template parameter so that the same helpers run under different logins. Because
// the base class then depends on that parameter, env has to be brought in by name or the
// unqualified uses below would not compile.
template <class Account> class BillTabOf : public BudgetSuiteOf<Account> {
protected:
    using BudgetSuiteOf<Account>::env;

    void TearDown() override
    {
        BudgetSuiteOf<Account>::TearDown();
        // The pickers are shared by the whole program, and the tests put lambdas there that refer
        // to their own local variables. Putting the real chooser back keeps a later test from
        // calling into a finished one. Only the source picker is restored here, so a test that
        // replaces the proposal picker must restore it itself.
        budget::billPickers().source = chooseFinancialSource;
    }

    // Reads one value. An aggregate over no rows gives NULL, which comes out as 0, so a missing
    // row and a real zero look the same to the caller.
    static qint64 number(const QString& sql) { return env->sql(sql).toLongLong(); }
    static double amount(const QString& sql) { return env->sql(sql).toDouble(); }

    // The current version of a budget nobody locked or offered, with `lines` source lines at least.
    static Budget openBudget(const QString& more = {})
    {
        // The text in more is appended to this condition as it stands, so it has to begin with AND
        // and may use the alias b. The subquery keeps only the highest VERSION among the budgets
        // sharing an ID_VER, as older versions are history and cannot be edited.
        const QString where
            = u"b.BUDG_LOCK = 'N' AND b.BUDG_OO_LOCK = 'N' AND b.CALC_YES = 'N' AND "
              "b.CALC_OO_YES = 'N' AND b.VERSION = (SELECT MAX(x.VERSION) FROM PP_BILL x WHERE "
              "x.ID_VER = b.ID_VER) "_s
            + more;
        Budget b;
        // The smallest ID makes the choice repeatable for the same data. If no budget fits, the id
        // is 0 and the three lookups below find nothing either.
        b.id = number(u"SELECT MIN(b.ID) FROM PP_BILL b WHERE "_s + where);
        b.version = number(u"SELECT ID_VER FROM PP_BILL WHERE ID = %1"_s.arg(b.id));
        b.project = number(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(b.version));
        b.year = int(number(u"SELECT BUDG_YEAR FROM PP_BILL WHERE ID = %1"_s.arg(b.id)));
        return b;
    }

    // Opens the tab on one budget version. The rights argument covers only the right to edit
    // budgets. The card itself is set editable here, and a test wanting it otherwise has to call
    // setEditable again afterwards.
    static std::unique_ptr<TfrmProjectBill> openTab(const Budget& b, bool rights = true)
    {
        auto tab = std::make_unique<TfrmProjectBill>(
            nullptr, b.project, b.version, *env->app, env->dictionary.get());
        tab->setEditable(true);
        tab->setCanEditProjectBill(rights);
        tab->resize(1300, 900);
        // EXPECT is used because an ASSERT can only return from a void function, and this one
        // returns the tab. A budget missing from the list is reported, but the test goes on.
        EXPECT_TRUE(tab->dm()->mdProjectBill->locate(u"ID"_s, { b.id }));
        return tab;
    }

    static void toItems(TfrmProjectBill& tab)
    {
        tab.pcBillView()->setCurrentIndex(0);
        // Setting page 1 while it is already current would change nothing. Going through page 0
        // first makes it a real page change, so the items page is entered anew for the version the
        // cursor now stands on.
        tab.pgcProjectBill()->setCurrentIndex(0);
        tab.pgcProjectBill()->setCurrentIndex(1);
    }

    // Runs an action as a user could, that is only if it is enabled at this moment. A disabled
    // QAction ignores trigger() without a word, so without the check a test would go on as if the
    // action had run. A failed ASSERT leaves just this helper, not the calling test.
    static void trigger(TfrmProjectBill& tab, const QString& name)
    {
        tab.UpdateControls();
        QAction* a = tab.action(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        ASSERT_TRUE(a->isEnabled()) << name.toStdString();
        a->trigger();
    }

    // The matrix as the user reads it: each labelled row with its year cells and summary.
    static std::vector<MatrixRow> matrixRows(const TfrmProjectBill& tab, std::vector<int>* years)
    {
        const platform::Sheet& s = tab.matrix();
        years->clear();
        // Columns 1 to 4 hold the labels and the years begin at column 5. The loop reads the
        // heading in row 1 until a cell is not text or not a number above 1900, which is where the
        // summary column starts. With 2027 to 2029 the years take columns 5 to 7 and the summary
        // stands in 5 + 3 = 8.
        int column = 4;
        while (s.cell(1, column + 1).kind == platform::SheetCell::Text
            && s.cell(1, column + 1).text.toInt() > 1900)
            years->push_back(s.cell(1, ++column).text.toInt());
        std::vector<MatrixRow> rows;
        for (int r = 2; r < s.rowCount(); ++r) {
            for (int c = 0; c < 4; ++c) {
                const QString label = s.cell(r, c + 1).text;
                if (label.isEmpty())
                    continue;
                MatrixRow row { c, label, {}, 0 };
                for (size_t y = 0; y < years->size(); ++y)
                    row.years.push_back(s.value(r, int(5 + y)));
                row.summary = s.value(r, int(5 + years->size()));
                rows.push_back(row);
            }
        }
        return rows;
    }

    // The requested amounts of the budget's items of one year, from the database.
    static double stored(qint64 budget, int year, const QString& condition = u"1 = 1"_s)
    {
        return amount(
            u"SELECT COALESCE(SUM(p.COST_REQ), 0) FROM PP_BILL_POL p JOIN PP_BILL_SRC s ON s.ID = "
            "p.ID_SRC JOIN FS_SRC f ON f.ID = s.ID_SRC WHERE s.ID_BUDG = %1 AND p.POL_YEAR = %2 AND %3"_s
                .arg(budget)
                .arg(year)
                .arg(condition));
    }

    // Every line, donor, type and category row of the matrix and the total against the database.
    static void expectMatrixMatches(const TfrmProjectBill& tab, qint64 budget)
    {
        std::vector<int> years;
        const std::vector<MatrixRow> rows = matrixRows(tab, &years);
        ASSERT_FALSE(rows.empty());
        // The heading has to run without gaps from the first to the last year that has items:
        // items in 2027 and 2029 alone still need three columns, with 2028 at zero. The budget
        // must hold at least one item, since without any both bounds read as 0. The ASSERT on the
        // count also protects the indexing by year further down.
        const int first
            = int(number(u"SELECT MIN(p.POL_YEAR) FROM PP_BILL_POL p JOIN PP_BILL_SRC s ON s.ID = "
                         "p.ID_SRC WHERE s.ID_BUDG = %1"_s.arg(budget)));
        const int last = int(number(u"SELECT MAX(p.POL_YEAR) FROM PP_BILL_POL p JOIN PP_BILL_SRC s ON s.ID = "
                                    "p.ID_SRC WHERE s.ID_BUDG = %1"_s.arg(budget)));
        ASSERT_EQ(int(years.size()), last - first + 1);
        EXPECT_EQ(years.front(), first);
        // Subtotal rows carry this prefix followed by the name of their group. It is taken from
        // the program's own messages so that the check follows the language in use.
        const QString summary = env->app->getMess(u"frmProjectBill\\Summary"_s) + u" - "_s;
        // Line rows: every source line once with its own items, in any order.
        std::multiset<std::pair<QString, std::vector<double>>> shown;
        // Two lines may use the same source and so share a label, and might even have equal
        // amounts. A multiset keeps both, where a set would hide a lost or doubled row. The
        // amounts are compared exactly here, without the tolerance used for the subtotals.
        std::multiset<std::pair<QString, std::vector<double>>> held;
        for (const MatrixRow& r : rows)
            if (r.column == 3)
                shown.insert({ r.label, r.years });
        const qint64 lines = number(u"SELECT COUNT(*) FROM PP_BILL_SRC WHERE ID_BUDG = %1"_s.arg(budget));
        for (qint64 i = 0; i < lines; ++i) {
            // Walks the lines one query at a time by offset. The order by ID is what makes the
            // offsets meet each line exactly once.
            const qint64 line = number(
                u"SELECT ID FROM PP_BILL_SRC WHERE ID_BUDG = %1 ORDER BY ID LIMIT 1 OFFSET %2"_s.arg(budget)
                    .arg(i));
            const QString name
                = env->sql(u"SELECT f.NAME FROM PP_BILL_SRC s JOIN FS_SRC f ON f.ID = s.ID_SRC WHERE "
                           "s.ID = %1"_s.arg(line))
                      .toString();
            std::vector<double> values;
            for (int year : years)
                values.push_back(stored(budget, year, u"s.ID = %1"_s.arg(line)));
            held.insert({ name, values });
        }
        EXPECT_EQ(shown, held);
        // Subtotals: by the group named in the label.
        int checked = 0;
        for (const MatrixRow& r : rows) {
            // Leaves out the line rows, already compared above. Column 0 passes even without the
            // prefix, because the project total stands there under a label of its own, and so do
            // the category headings, which are dropped further down.
            if (!r.label.startsWith(summary) && r.column != 0)
                continue;
            QString condition;
            // The name is meaningful only if the label really begins with the prefix. In columns 1
            // and 2 the check above has made sure of that, and for column 0 it is tested again
            // before the name is used.
            const QString name = r.label.mid(summary.size());
            if (r.column == 2)
                condition = u"f.ID_DON IN (SELECT ID FROM FS_DON WHERE NAME = '%1')"_s.arg(name);
            else if (r.column == 1)
                condition = u"f.EXTERNAL_SRC = '%1'"_s.arg(
                    name == env->app->getMess(u"dmApp\\External"_s) ? u"A"_s : u"N"_s);
            else if (r.label.startsWith(summary))
                condition = u"s.ID_CAT IN (SELECT ID FROM PP_BILL_CAT WHERE NAME = '%1')"_s.arg(name);
            else if (r.label == env->app->getMess(u"frmProjectBill\\Summary_Project"_s))
                condition = u"1 = 1"_s;
            else
                continue; // a category's heading
            // A type's or donor's subtotal counts within its category (and type): compare the
            // project total and categories exactly, the inner groups at most their totals.
            double sum = 0;
            for (size_t y = 0; y < years.size(); ++y) {
                // The query adds up a donor or type over the whole budget, while the matrix splits
                // it by category. A donor with 100 in one category and 50 in another has 150 here
                // and rows of 100 and 50, so each row may only be at most the total. This bound
                // presumes that no amounts are negative.
                const double expected = stored(budget, years[y], condition);
                if (r.column == 0)
                    EXPECT_NEAR(r.years[y], expected, 0.005) << r.label.toStdString() << " " << years[y];
                else
                    EXPECT_LE(r.years[y], expected + 0.005) << r.label.toStdString() << " " << years[y];
                sum += r.years[y];
            }
            // The summary column has to agree with the years shown beside it, a check that also
            // holds exactly for the inner groups, for which only an upper bound is known above.
            EXPECT_NEAR(r.summary, sum, 0.005) << r.label.toStdString();
            ++checked;
        }
        // Guards against a pass without any comparison, for example if the wording of the labels
        // changed and every row was skipped.
        EXPECT_GT(checked, 0);
    }
};

using BillTab = BillTabOf<AdminAccount>;

// The first active source of a kind in the code-list cache.
TFinancialSourceRecord sourceOf(const DataSet& sources, const QString& external)
{
    for (int r = 0; r < sources.recordCount(); ++r)
        if (sources.value(r, u"EXTERNAL_SRC"_s).toString() == external
            && sources.value(r, u"STATE"_s).toString() == u"A"_s) {
            TFinancialSourceRecord s;
            s.ID = sources.value(r, u"ID"_s).toLongLong();
            s.IDDonator = sources.value(r, u"ID_DON"_s).toLongLong();
            s.Name = sources.value(r, u"NAME"_s).toString();
            s.ExternalSource = external;
            return s;
        }
    // With no match the caller gets an empty record, so a test that depends on the source has to
    // check its ID first.
    return {};
}

} // namespace

// Adds two lines of one source, fills them through the cards over three years and compares the
// server's sums, the local copies and the matrix with each other. The budget chosen may already
// hold lines, so counts are taken relative to the start.
TEST_F(BillTab, ABudgetBuiltThroughTheCardsSumsOnEveryLevel)
{
    const Budget b = openBudget();
    ASSERT_GT(b.id, 0);
    auto tab = openTab(b);
    toItems(*tab);
    const int linesBefore = tab->dm()->mdBillSrc->recordCount();

    const TFinancialSourceRecord external = sourceOf(*env->dictionary->mdFinancialSource, u"A"_s);
    ASSERT_GT(external.ID, 0);
    // Takes the place of the dialog for choosing a source, so the pick button on the card returns
    // at once. The lambda refers to a local variable, which must live as long as cards can open.
    budget::billPickers().source = [&](QWidget*, TSourceKind) { return std::optional(external); };
    int cards = 0;
    double nextAmount = 1000;
    // Plays the user for each modal card and returns the result the card would have closed with.
    // Checks inside use EXPECT with an explicit return, as ASSERT cannot leave a lambda that
    // returns a value. The casts to int give all the returns the one type that the lambda needs.
    registers::setModalRunner([&](QDialog& window) {
        ++cards;
        auto* card = qobject_cast<TdlgRegister*>(&window);
        EXPECT_NE(card, nullptr) << window.objectName().toStdString();
        if (!card)
            return int(QDialog::Rejected);
        window.show();
        if (window.objectName() == u"dlgProjectBillPolSource"_s) {
            // OK has to stay disabled until both source and phase are chosen, so it is checked
            // after each step. The category may come preselected, and the first one is taken only
            // when it does not.
            EXPECT_FALSE(card->btnOk()->isEnabled()) << "no source chosen";
            card->findChild<QToolButton*>(u"btnSOURCE_NAMEPick"_s)->click();
            EXPECT_FALSE(card->btnOk()->isEnabled()) << "no phase chosen";
            auto* phase = card->findChild<QComboBox*>(u"cbbID_PHASE"_s);
            EXPECT_GT(phase->count(), 0);
            phase->setCurrentIndex(0);
            auto* category = card->findChild<QComboBox*>(u"cbbID_CAT"_s);
            if (category->currentIndex() < 0)
                category->setCurrentIndex(0);
            if (cards == 1)
                saveShot(window, u"bill-card-source"_s);
        } else if (window.objectName() == u"dlgProjectBillPol"_s) {
            EXPECT_EQ(card->findChild<QLineEdit*>(u"edtPOL_YEAR"_s)->text(),
                QString::number(QDate::currentDate().year()));
            // The number of the card tells which one is open: 1 and 2 are the two source lines, 3
            // is the first item, 4 and 5 are its two coverage lines.
            if (cards == 3)
                saveShot(window, u"bill-card-item"_s);
        } else if (window.objectName() == u"dlgProjectBillCov"_s) {
            card->findChild<QLineEdit*>(u"edtCOVER_PAR"_s)->setText(u"2212"_s);
            card->findChild<QLineEdit*>(u"edtCOVER_POL"_s)->setText(u"6121"_s);
            card->findChild<QLineEdit*>(u"edtCOVER_ORJ"_s)->setText(u"0400"_s);
            // The amount is typed with a decimal comma. Each coverage line gets a different one,
            // 1000,50 then 2000,50 and so on, so that a sum landing on the wrong item shows. The
            // first item must come to 3001.00.
            card->findChild<QLineEdit*>(u"edtCOST_REQ"_s)
                ->setText(QString::number(nextAmount, 'f', 0) + u",50"_s);
            nextAmount += 1000;
            if (cards == 5)
                saveShot(window, u"bill-card-cover"_s);
        }
        EXPECT_TRUE(card->btnOk()->isEnabled()) << window.objectName().toStdString();
        return int(QDialog::Accepted);
    });

    // Two lines of the same source, each with items over three years and two coverage lines each.
    // A new item takes this year; a year shift moves every item of the version, so each round adds
    // this year's items and then shifts them all one year on.
    const int thisYear = QDate::currentDate().year();
    std::vector<qint64> lines;
    for (int line = 0; line < 2; ++line) {
        trigger(*tab, u"actBillSourceAdd"_s);
        // Read directly after adding, while the list stands on the new line. The ID is needed to
        // come back to this line in each round.
        lines.push_back(tab->dm()->mdBillSrc->value(u"ID"_s).toLongLong());
    }
    // The shared tail of the counting and summing queries below. It covers the whole budget,
    // including items that were there before the test, because a year shift moves those too.
    const QString itemsOfBudget
        = u"FROM PP_BILL_POL p JOIN PP_BILL_SRC s ON s.ID = p.ID_SRC WHERE s.ID_BUDG = %1"_s.arg(b.id);
    // Items of the first round are shifted twice, those of the second once and those of the third
    // not at all. If this year is 2027, they end in 2029, 2028 and 2027, which gives each line one
    // item in each of the three years.
    for (int round = 0; round < 3; ++round) {
        for (qint64 line : lines) {
            // A new item belongs to the line under the cursor, so the cursor has to be set first.
            // In the same way the two coverage lines go to the item just added.
            ASSERT_TRUE(tab->dm()->mdBillSrc->locate(u"ID"_s, { line }));
            trigger(*tab, u"actBIllPolNew"_s);
            const qint64 item = tab->dm()->mdBillPol->value(u"ID"_s).toLongLong();
            EXPECT_EQ(number(u"SELECT POL_YEAR FROM PP_BILL_POL WHERE ID = %1"_s.arg(item)), thisYear);
            for (int cover = 0; cover < 2; ++cover)
                trigger(*tab, u"actCovNew"_s);
            ASSERT_EQ(tab->dm()->mdBillCov->recordCount(), 2);
            // The item shows what the server summed from its coverage lines.
            EXPECT_NEAR(tab->dm()->mdBillPol->value(u"COST_REQ"_s).toDouble(),
                amount(u"SELECT SUM(COST_REQ) FROM PP_BILL_COV WHERE ID_POL = %1"_s.arg(item)), 0.005);
        }
        if (round == 2)
            break;
        const qint64 item = tab->dm()->mdBillPol->value(u"ID"_s).toLongLong();
        const qint64 count = number(u"SELECT COUNT(*) "_s + itemsOfBudget);
        // Moving each item by one year raises the sum of the years by the number of items: 10
        // items give exactly 10 more. This catches items left behind without reading them one by
        // one.
        const qint64 yearSum = number(u"SELECT SUM(p.POL_YEAR) "_s + itemsOfBudget);
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        trigger(*tab, u"actBillPolYearAdd"_s);
        EXPECT_EQ(MessageBoxes::shown().back().text, env->app->getMess(u"frmProjectBill\\Year_Move"_s));
        EXPECT_EQ(number(u"SELECT SUM(p.POL_YEAR) "_s + itemsOfBudget), yearSum + count);
        EXPECT_EQ(tab->dm()->mdBillPol->value(u"ID"_s).toLongLong(), item) << "the cursor stays on the item";
        EXPECT_EQ(tab->dm()->mdBillPol->value(u"POL_YEAR"_s).toInt(), thisYear + 1);
    }
    // Back and forth again: a shift back moves every item one year back.
    {
        const qint64 yearSum = number(u"SELECT SUM(p.POL_YEAR) "_s + itemsOfBudget);
        const qint64 count = number(u"SELECT COUNT(*) "_s + itemsOfBudget);
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        trigger(*tab, u"actBillPolYearDel"_s);
        EXPECT_EQ(number(u"SELECT SUM(p.POL_YEAR) "_s + itemsOfBudget), yearSum - count);
        // The cursor still stands on the item added in the last round. It was never shifted
        // forward, so one step back takes it to the year before this one.
        EXPECT_EQ(tab->dm()->mdBillPol->value(u"POL_YEAR"_s).toInt(), thisYear - 1);
        // No changes nothing.
        MessageBoxes::setNextAnswer(MessageBoxes::No);
        trigger(*tab, u"actBillPolYearAdd"_s);
        EXPECT_EQ(number(u"SELECT SUM(p.POL_YEAR) "_s + itemsOfBudget), yearSum - count);
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        trigger(*tab, u"actBillPolYearAdd"_s);
        EXPECT_EQ(number(u"SELECT SUM(p.POL_YEAR) "_s + itemsOfBudget), yearSum);
    }
    // Two source cards, and for each of 2 lines in 3 rounds one item card and two coverage cards:
    // 2 + 18 = 20. The questions about shifting years go through the message boxes and do not
    // count here.
    EXPECT_EQ(cards, 2 + 2 * 3 * 3);
    EXPECT_EQ(tab->dm()->mdBillSrc->recordCount(), linesBefore + 2);
    for (qint64 line : lines)
        for (int year = thisYear; year <= thisYear + 2; ++year)
            EXPECT_EQ(
                number(
                    u"SELECT COUNT(*) FROM PP_BILL_POL WHERE ID_SRC = %1 AND POL_YEAR = %2"_s.arg(line).arg(
                        year)),
                1)
                << line << " " << year;
    // The copies the sums use hold what the server holds.
    for (int year = thisYear; year <= thisYear + 2; ++year)
        EXPECT_NEAR(tab->dm()->sumBillYear(year, u"COST_REQ"_s), stored(b.id, year), 0.005) << year;
    expectMatrixMatches(*tab, b.id);

    // The two lines of one source show each its own amounts, not the sum of both.
    std::vector<int> years;
    // Points into rows, which therefore must stay alive and unchanged until the loop below is
    // done. At least two are expected rather than exactly two, as the budget may already have held
    // a line of this source.
    std::vector<const MatrixRow*> twins;
    const auto rows = matrixRows(*tab, &years);
    for (const MatrixRow& r : rows)
        if (r.column == 3 && r.label == external.Name)
            twins.push_back(&r);
    ASSERT_GE(twins.size(), 2u);
    for (const MatrixRow* r : twins) {
        double total = 0;
        for (double v : r->years)
            total += v;
        EXPECT_NEAR(r->summary, total, 0.005);
    }

    // Looking at it: the full view with the matrix.
    tab->show();
    // Lets the layout and painting run before the pictures are taken.
    QApplication::processEvents();
    saveShot(*tab, u"bill-page-items"_s);
    saveShot(*tab->strgBillView(), u"bill-matrix"_s);
    tab->pgcProjectBill()->setCurrentIndex(0);
    saveShot(*tab, u"bill-page-versions"_s);
    tab->pgcProjectBill()->setCurrentIndex(2);
    saveShot(*tab, u"bill-page-opinions"_s);
}

TEST_F(BillTab, DeletingASourceLineTakesItsItemsAndCoverageEverywhere)
{
    // At least two lines are needed so that one remains after the deletion and the matrix still
    // has something to compare.
    const Budget b = openBudget(u"AND (SELECT COUNT(*) FROM PP_BILL_SRC s WHERE s.ID_BUDG = b.ID) >= 2"_s);
    ASSERT_GT(b.id, 0);
    auto tab = openTab(b);
    toItems(*tab);
    ASSERT_GE(tab->dm()->mdBillSrc->recordCount(), 2);
    tab->dm()->mdBillSrc->last();
    const qint64 line = tab->dm()->mdBillSrc->value(u"ID"_s).toLongLong();
    ASSERT_GT(number(u"SELECT COUNT(*) FROM PP_BILL_POL WHERE ID_SRC = %1"_s.arg(line)), 0);
    // The item IDs have to be noted before the deletion. Afterwards the items are gone, and
    // nothing would lead from the line to the coverage that hung on them.
    std::vector<qint64> items;
    for (int r = 0; r < tab->dm()->mdBillPol->recordCount(); ++r)
        items.push_back(tab->dm()->mdBillPol->value(r, u"ID"_s).toLongLong());

    // No keeps it.
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    trigger(*tab, u"actBillSourceDel"_s);
    EXPECT_EQ(MessageBoxes::shown().back().text, env->app->getMess(u"frmProjectBill\\Delete_source"_s));
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_BILL_SRC WHERE ID = %1"_s.arg(line)), 1);

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    trigger(*tab, u"actBillSourceDel"_s);
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_BILL_SRC WHERE ID = %1"_s.arg(line)), 0);
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_BILL_POL WHERE ID_SRC = %1"_s.arg(line)), 0);
    for (qint64 item : items) {
        EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_BILL_COV WHERE ID_POL = %1"_s.arg(item)), 0);
        // A negative row means not found. The sums are built from these local copies, so a
        // leftover row there would keep deleted amounts in the matrix although the server no
        // longer has them.
        EXPECT_LT(tab->dm()->mdTempBillPol->findRow(u"ID"_s, { item }), 0);
    }
    EXPECT_LT(tab->dm()->mdTempBillSrc->findRow(u"ID"_s, { line }), 0);
    // The cursor went to the new last line.
    EXPECT_EQ(tab->dm()->mdBillSrc->recNo(), tab->dm()->mdBillSrc->recordCount());
    expectMatrixMatches(*tab, b.id);
}

// Runs through three combinations of flags. Coverage without items is not among them, because a
// coverage row points to an item and would have nothing to hang on.
TEST_F(BillTab, ANewVersionCopiesWhatItsFlagsSay)
{
    struct Case {
        bool pol;
        bool cov;
    };
    for (const Case c : { Case { false, false }, Case { true, false }, Case { true, true } }) {
        SCOPED_TRACE(std::to_string(c.pol) + std::to_string(c.cov));
        // Chosen anew in each turn. The budget copied last is no longer the latest version, and
        // its copy was made without coverage in the first two turns, so neither fits this
        // condition again and the next turn works on another budget.
        const Budget b
            = openBudget(u"AND EXISTS (SELECT 1 FROM PP_BILL_COV v JOIN PP_BILL_POL p ON p.ID = "
                         "v.ID_POL JOIN PP_BILL_SRC s ON s.ID = p.ID_SRC WHERE s.ID_BUDG = b.ID)"_s);
        ASSERT_GT(b.id, 0);
        const auto count = [](const QString& table, qint64 budget) {
            const QString sql = table == u"SRC"_s
                ? u"SELECT COUNT(*) FROM PP_BILL_SRC s WHERE s.ID_BUDG = %1"_s
                : table == u"POL"_s
                ? u"SELECT COUNT(*) FROM PP_BILL_POL p JOIN PP_BILL_SRC s ON s.ID = p.ID_SRC WHERE s.ID_BUDG = %1"_s
                : u"SELECT COUNT(*) FROM PP_BILL_COV v JOIN PP_BILL_POL p ON p.ID = v.ID_POL JOIN "
                  u"PP_BILL_SRC s ON "
                  "s.ID = p.ID_SRC WHERE s.ID_BUDG = %1"_s;
            return number(sql.arg(budget));
        };
        auto tab = openTab(b);
        tab->dm()->newBill(b.version, b.id, c.pol, c.cov, false);
        // The copy is recognised as the highest ID in the same project version. If nothing was
        // created this would be the original itself, which the ASSERT below rules out.
        const qint64 copy = number(u"SELECT MAX(ID) FROM PP_BILL WHERE ID_VER = %1"_s.arg(b.version));
        ASSERT_NE(copy, b.id);
        EXPECT_EQ(number(u"SELECT VERSION FROM PP_BILL WHERE ID = %1"_s.arg(copy)),
            number(u"SELECT VERSION FROM PP_BILL WHERE ID = %1"_s.arg(b.id)) + 1);
        // A flag that is off must give exactly 0 rows, one that is on the same number as the
        // original. Comparing counts checks that rows were carried over, not what they contain.
        EXPECT_EQ(count(u"POL"_s, copy), c.pol ? count(u"POL"_s, b.id) : 0);
        EXPECT_EQ(count(u"COV"_s, copy), c.cov ? count(u"COV"_s, b.id) : 0);
        // The copied source version is history now.
        tab->ReloadData();
        // The cursor is put back on the original after reloading. That budget is not locked, so
        // its actions can be off only because a later version now exists.
        ASSERT_TRUE(tab->dm()->mdProjectBill->locate(u"ID"_s, { b.id }));
        tab->UpdateControls();
        EXPECT_FALSE(tab->action(u"actBillSourceAdd"_s)->isEnabled());
        EXPECT_FALSE(tab->action(u"actProjectBillEdit"_s)->isEnabled());
    }
}

// Accepts the options card as it opens, so the test also settles the defaults: items and coverage
// are ticked, and the result is one more version with the list standing on it.
TEST_F(BillTab, TheNewVersionActionOffersTheCopyOfItemsAndCoverage)
{
    const Budget b = openBudget();
    auto tab = openTab(b);
    QStringList captions;
    registers::setModalRunner([&](QDialog& window) {
        auto* options = qobject_cast<TdlgProjectBillCopy*>(&window);
        EXPECT_NE(options, nullptr);
        if (!options)
            return int(QDialog::Rejected);
        captions << window.windowTitle();
        EXPECT_TRUE(options->chbCopyPol()->isChecked());
        EXPECT_TRUE(options->chbCopyCov()->isChecked());
        // Asks whether the box would show once the dialog is shown. The plain isVisible() would be
        // false here in any case, since the window is not yet open.
        EXPECT_FALSE(options->chbCopyPrefin()->isVisibleTo(options));
        window.show();
        saveShot(window, u"bill-card-copy"_s);
        return int(QDialog::Accepted);
    });
    const qint64 versions = number(u"SELECT COUNT(*) FROM PP_BILL WHERE ID_VER = %1"_s.arg(b.version));
    trigger(*tab, u"actProjectBillNew"_s);
    // Proves that the card opened exactly once and makes the calls to front() below valid.
    ASSERT_EQ(captions.size(), 1);
    EXPECT_TRUE(captions.front().startsWith(u"Kopie rozpočtu verze "_s));
    EXPECT_TRUE(captions.front().endsWith(u" pro rok "_s + QString::number(b.year)));
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_BILL WHERE ID_VER = %1"_s.arg(b.version)), versions + 1);
    // The versions list stands on the new version.
    EXPECT_EQ(tab->dm()->mdProjectBill->value(u"ID"_s).toLongLong(),
        number(u"SELECT MAX(ID) FROM PP_BILL WHERE ID_VER = %1"_s.arg(b.version)));
}

// Goes through the whole chain on one budget: choosing a proposal on the card, locking, the
// disabled actions, the server's own refusal and finally the unlocking under an account that has
// the right to it.
TEST_F(BillTab, AVersionOfferedToAProposalLocksAndOnlyTheProposalsRightUnlocksIt)
{
    // A budget of a year that has a proposal still open by the server's clock (a finished
    // project's budget keeps its own past years).
    const Budget b = openBudget(u"AND EXISTS (SELECT 1 FROM PP_CALC c WHERE c.STATE = 'A' AND c.CALC_YEAR = "
                                "b.BUDG_YEAR AND c.CALC_DEADLINE >= '2027-03-02')"_s);
    auto tab = openTab(b);
    // A proposal of the budget's year still open by the server's clock.
    const qint64 proposal = number(u"SELECT MIN(ID) FROM PP_CALC WHERE STATE = 'A' AND CALC_YEAR = %1 AND "
                                   "CALC_DEADLINE >= '2027-03-02'"_s.arg(b.year));
    ASSERT_GT(proposal, 0) << "the demo holds an open proposal for " << b.year;
    TCapitalRecord chosen;
    chosen.ID = proposal;
    chosen.Name = env->sql(u"SELECT NAME FROM PP_CALC WHERE ID = %1"_s.arg(proposal)).toString();
    chosen.BudgetYear = b.year;
    // The record given to the card carries a deadline one year after the local date, so that the
    // card sees an open proposal whatever the deadline stored in the database.
    chosen.DeadLineDate = platform::DateTime::fromDate(QDate::currentDate().addYears(1));
    // Kept because TearDown restores only the source picker. It is put back right after the card
    // closes, before the local record that the lambda refers to goes out of scope.
    const auto pickerBefore = budget::billPickers().proposal;
    budget::billPickers().proposal = [&](QWidget*) { return std::optional(chosen); };
    registers::setModalRunner([&](QDialog& window) {
        auto* card = qobject_cast<TdlgRegister*>(&window);
        EXPECT_NE(card, nullptr);
        if (!card)
            return int(QDialog::Rejected);
        window.show();
        // Ticking the box before picking is deliberate: it shows that OK is blocked while the tick
        // has no proposal, and freed once one is picked.
        card->findChild<QCheckBox*>(u"chbCALC_YES"_s)->setChecked(true);
        EXPECT_FALSE(card->btnOk()->isEnabled()) << "ticked without a proposal";
        card->findChild<QToolButton*>(u"btnCALC_NAMEPick"_s)->click();
        EXPECT_EQ(card->findChild<QLineEdit*>(u"edtCALC_NAME"_s)->text(), chosen.Name);
        EXPECT_TRUE(card->btnOk()->isEnabled());
        saveShot(window, u"bill-card-version"_s);
        return int(QDialog::Accepted);
    });
    trigger(*tab, u"actProjectBillEdit"_s);
    budget::billPickers().proposal = pickerBefore;
    EXPECT_EQ(number(u"SELECT ID_CALC FROM PP_BILL WHERE ID = %1"_s.arg(b.id)), proposal);
    // Locking acts on the version under the cursor, so the budget is looked up again rather than
    // trusting where the save left the list.
    ASSERT_TRUE(tab->dm()->mdProjectBill->locate(u"ID"_s, { b.id }));

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    trigger(*tab, u"actProjectBillLock"_s);
    EXPECT_EQ(env->sql(u"SELECT BUDG_LOCK FROM PP_BILL WHERE ID = %1"_s.arg(b.id)).toString(), u"A"_s);
    ASSERT_TRUE(tab->dm()->mdProjectBill->locate(u"ID"_s, { b.id }));
    tab->UpdateControls();
    for (const char* name : { "actBillSourceAdd", "actProjectBillLock", "actBillSourceDel" })
        EXPECT_FALSE(tab->action(QLatin1String(name))->isEnabled()) << name;
    // The server refuses what the tab greys out.
    {
        TConnectionBracket bracket(*env->app);
        TProjectBillSrcRecord line;
        line.IDBudg = b.id;
        // Calls the server directly, past the disabled action. The lock has to hold on the server
        // too, since the tab is only one way to reach it.
        EXPECT_THROW(TdsnProjectBillSrcClient(bracket.channel())
                         .addRecord(TProjectBillSrcRecord::ToJSON(&line), u"DEFAULT"_s, false),
            platform::ServerError);
    }
    // The proposals' right unlocks.
    {
        TConnectionBracket bracket(*env->app);
        TdsnCapitalProjectClient(bracket.channel()).unlockProject(b.id, u"DEFAULT"_s, false);
    }
    EXPECT_EQ(env->sql(u"SELECT BUDG_LOCK FROM PP_BILL WHERE ID = %1"_s.arg(b.id)).toString(), u"N"_s);
}

TEST_F(BillTab, EnablingFollowsRightsAndTheVersionRow)
{
    // An older version must exist beside the current one for the last case, hence the condition on
    // two versions. The lowest ID serves as the older one.
    const Budget open = openBudget(u"AND (SELECT COUNT(*) FROM PP_BILL x WHERE x.ID_VER = b.ID_VER) >= 2"_s);
    ASSERT_GT(open.id, 0);
    const qint64 older = number(u"SELECT MIN(ID) FROM PP_BILL WHERE ID_VER = %1"_s.arg(open.version));
    ASSERT_NE(older, open.id);
    // One situation and the complete list of actions enabled in it. Actions not listed are
    // expected to be disabled, so a new action that should be on has to be added both here and to
    // the list of all names below.
    struct Case {
        const char* what;
        bool editable;
        bool rights;
        qint64 row;
        QStringList enabled;
    };
    const QStringList exports { u"actProjectBillExport"_s, u"actProjectSrcExport"_s };
    const std::vector<Case> cases {
        { "current version, editor", true, true, open.id,
            exports
                + QStringList { u"actProjectBillNew"_s, u"actProjectBillEdit"_s, u"actBillSourceAdd"_s,
                    u"actBillSourceEdit"_s, u"actBillSourceDel"_s, u"actBIllPolNew"_s, u"actBillPolEdit"_s,
                    u"actBillPolDel"_s, u"actBillPolYearAdd"_s, u"actBillPolYearDel"_s, u"actCovNew"_s,
                    u"actCovEdit"_s, u"actCovDel"_s } },
        { "current version, no budget rights", true, false, open.id, exports },
        { "current version, card not editable", false, true, open.id, exports },
        { "older version, editor", true, true, older, exports + QStringList { u"actProjectBillNew"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tab = openTab(open, c.rights);
        tab->setEditable(c.editable);
        // The version is chosen before the items page is entered, so that the page and the actions
        // belong to this row and not to the one openTab selected.
        ASSERT_TRUE(tab->dm()->mdProjectBill->locate(u"ID"_s, { c.row }));
        toItems(*tab);
        tab->UpdateControls();
        const QStringList all { u"actProjectBillNew"_s, u"actProjectBillEdit"_s, u"actProjectBillLock"_s,
            u"actProjectBillExport"_s, u"actBillSourceAdd"_s, u"actBillSourceEdit"_s, u"actBillSourceDel"_s,
            u"actBIllPolNew"_s, u"actBillPolEdit"_s, u"actBillPolDel"_s, u"actBillPolYearAdd"_s,
            u"actBillPolYearDel"_s, u"actCovNew"_s, u"actCovEdit"_s, u"actCovDel"_s, u"actProjectSrcExport"_s,
            u"actApprSet"_s, u"actApprLock"_s, u"actApprOOYes"_s, u"actApprOONo"_s };
        // Tests both directions at once. The locking action and the four opinion actions stand in
        // no case, so they must be off throughout; openBudget takes only budgets with CALC_YES and
        // CALC_OO_YES at N.
        for (const QString& name : all)
            EXPECT_EQ(tab->action(name)->isEnabled(), c.enabled.contains(name)) << name.toStdString();
    }
}

TEST_F(BillTab, ADoubleClickOnAnEmptyCoverageListOpensANewCard)
{
    const Budget b = openBudget();
    auto tab = openTab(b);
    toItems(*tab);
    // Returns a source marked N whatever kind the card asks for. The other pick button of the card
    // is used below, so this test also covers the second way to a source.
    budget::billPickers().source = [&](QWidget*, TSourceKind) {
        return std::optional(sourceOf(*env->dictionary->mdFinancialSource, u"N"_s));
    };
    QStringList opened;
    registers::setModalRunner([&](QDialog& window) {
        opened << window.objectName();
        auto* card = qobject_cast<TdlgRegister*>(&window);
        if (window.objectName() == u"dlgProjectBillPolSource"_s) {
            card->findChild<QToolButton*>(u"btnSOURCE_NAMEPick2"_s)->click();
            card->findChild<QComboBox*>(u"cbbID_PHASE"_s)->setCurrentIndex(0);
            if (card->findChild<QComboBox*>(u"cbbID_CAT"_s)->currentIndex() < 0)
                card->findChild<QComboBox*>(u"cbbID_CAT"_s)->setCurrentIndex(0);
            return int(QDialog::Accepted);
        }
        // The item has to be saved, as coverage needs one to belong to. The coverage card is
        // refused, because only its opening matters and nothing should be stored.
        return int(window.objectName() == u"dlgProjectBillPol"_s ? QDialog::Accepted : QDialog::Rejected);
    });
    trigger(*tab, u"actBillSourceAdd"_s);
    trigger(*tab, u"actBIllPolNew"_s);
    ASSERT_TRUE(tab->dm()->mdBillCov->isEmpty());
    // The signal is sent directly for row 0 although the list has no rows, just as a double click
    // on the empty area would need to be handled. Comparing the whole list of cards also fails if
    // one opens twice.
    emit tab->grid(u"dbgBillCov"_s)->rowDoubleClicked(0);
    EXPECT_EQ(opened,
        (QStringList { u"dlgProjectBillPolSource"_s, u"dlgProjectBillPol"_s, u"dlgProjectBillCov"_s }));
}

// Both exports of the tab, the list of the budget's versions and the matrix of its sources, are
// spreadsheets a spreadsheet program opens: the amounts are numbers, the years head the matrix.
TEST_F(BillTab, BothExportsAreSpreadsheetsWithTheirAmounts)
{
    // An item with an amount other than zero is required so that the matrix has real figures to
    // export.
    const Budget b
        = openBudget(u"AND EXISTS (SELECT 1 FROM PP_BILL_POL p JOIN PP_BILL_SRC s ON s.ID = p.ID_SRC "
                     "WHERE s.ID_BUDG = b.ID AND p.COST_REQ <> 0)"_s);
    auto tab = openTab(b);
    toItems(*tab);
    QTemporaryDir dir;
    struct Case {
        const char* action;
        const char* file;
    };
    for (const Case c :
        { Case { "actProjectBillExport", "rozpocty.xlsx" }, Case { "actProjectSrcExport", "matice.xlsx" } }) {
        SCOPED_TRACE(c.action);
        const QString path = dir.filePath(QLatin1String(c.file));
        // Two functions replace the desktop: the first answers the question for a file name with
        // the path in the temporary directory, the second does nothing instead of opening the
        // file. The real ones are put back right after the export, since the first refers to a
        // variable of this turn.
        TfrmXLSReport::setDesktop({ [&](const QString&, bool) { return path; }, [](const QString&) {} });
        MessageBoxes::setNextAnswer(MessageBoxes::Save);
        trigger(*tab, QLatin1String(c.action));
        TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());
        MessageBoxes::reset();
        // An unreadable file makes the reader throw. Turning that into a failure with its message
        // lets the loop go on to the second export.
        try {
            const XlsxReader sheet(path);
            int numbers = 0;
            for (const XlsxReader::Cell& cell : sheet.cells())
                numbers += cell.isNumber && !cell.value.isEmpty() ? 1 : 0;
            EXPECT_GT(numbers, 0);
            // Asks for one row beyond the first, so a sheet consisting of a heading alone does not
            // pass.
            EXPECT_GE(sheet.lastRow(), 2);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

namespace {
using DepartmentTab = BillTabOf<NovakAccount>;
} // namespace

// A member of the department's opinion group, without any right on the project, gives the
// opinion, disallows and allows the budget and locks it.
TEST_F(DepartmentTab, AMemberOfTheOpinionsGroupGivesItAndDecidesTheBudget)
{
    const qint64 me = env->app->Identity();
    ASSERT_GT(me, 0);
    // openBudget cannot serve here, as it leaves out budgets held for a department. This one must
    // be offered to and held by the department, still unlocked and allowed, before its deadline,
    // the latest version, and have an opinion whose group includes the account.
    const qint64 held
        = number(u"SELECT MIN(b.ID) FROM PP_BILL b JOIN PP_BILL_APPR_OO o ON o.ID_BUDG = b.ID JOIN "
                 u"PP_APPROACH_OO_PERSON g "
                 "ON g.ID_OO_APPR = o.ID_APPR WHERE g.ID_AUTH = %1 AND b.CALC_OO_YES = 'A' AND "
                 "b.BUDG_OO_LOCK = 'A' AND "
                 "b.BUDG_LOCK = 'N' AND b.OO_DISABLE = 'N' AND b.BUDG_YEAR > 0 AND (SELECT c.CALC_DEADLINE "
                 "FROM PP_OO_CALC c "
                 "WHERE c.ID = b.ID_OO_CALC) >= '2027-03-02' AND b.VERSION = (SELECT MAX(x.VERSION) FROM "
                 "PP_BILL x WHERE x.ID_VER = b.ID_VER)"_s.arg(me));
    ASSERT_GT(held, 0) << "the demo holds a budget held for the department of the account";
    Budget b;
    b.id = held;
    b.version = number(u"SELECT ID_VER FROM PP_BILL WHERE ID = %1"_s.arg(held));
    b.project = number(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(b.version));
    auto tab = openTab(b, false);
    tab->pgcProjectBill()->setCurrentIndex(2);
    DataSet& opinions = *tab->dm()->mdProjectBillAppr;
    ASSERT_GT(opinions.recordCount(), 0);
    bool mine = false;
    // Record numbers start at 1. The condition on mine stops the loop before the cursor moves
    // again, so the list is left standing on the opinion just found.
    for (int r = 1; r <= opinions.recordCount() && !mine; ++r) {
        opinions.setRecNo(r);
        mine = opinions.value(u"CON_IN_GROUP"_s).toLongLong() > 0;
    }
    ASSERT_TRUE(mine);
    const qint64 opinion = opinions.value(u"ID"_s).toLongLong();
    tab->UpdateControls();
    EXPECT_FALSE(tab->action(u"actBillSourceAdd"_s)->isEnabled()) << "the project side is locked";

    int shown = 0;
    registers::setModalRunner([&](QDialog& window) {
        auto* card = qobject_cast<TdlgRegister*>(&window);
        EXPECT_NE(card, nullptr);
        // A second showing means the save failed: the card is back with the input.
        if (!card || ++shown > 1)
            return int(QDialog::Rejected);
        window.show();
        card->findChild<QPlainTextEdit*>(u"memAPPROACH"_s)->setPlainText(u"Souhlasíme s harmonogramem."_s);
        auto* verdict = card->findChild<QComboBox*>(u"cbbID_VERDICT"_s);
        EXPECT_GT(verdict->count(), 0);
        verdict->setCurrentIndex(0);
        EXPECT_TRUE(card->btnOk()->isEnabled());
        saveShot(window, u"bill-card-opinion"_s);
        return int(QDialog::Accepted);
    });
    trigger(*tab, u"actApprSet"_s);
    // On failure the text of the last message box is added, as that is where the reason for a
    // refused save would be shown.
    EXPECT_EQ(shown, 1) << (MessageBoxes::shown().isEmpty()
            ? std::string()
            : MessageBoxes::shown().back().text.toStdString());
    EXPECT_EQ(env->sql(u"SELECT APPROACH FROM PP_BILL_APPR_OO WHERE ID = %1"_s.arg(opinion)).toString(),
        u"Souhlasíme s harmonogramem."_s);
    EXPECT_EQ(number(u"SELECT ID_AUTH FROM PP_BILL_APPR_OO WHERE ID = %1"_s.arg(opinion)), me);
    EXPECT_EQ(tab->dm()->mdProjectBillAppr->value(u"ID"_s).toLongLong(), opinion) << "the list stands on it";

    struct Step {
        const char* action;
        const char* question;
        const char* disabled; // OO_DISABLE afterwards
        const char* lock; // BUDG_LOCK afterwards
    };
    // The order matters. The budget is disallowed and allowed again, which takes OO_DISABLE to A
    // and back to N, and only then locked, because after the lock none of these actions is
    // available.
    const Step steps[] = {
        { "actApprOONo", "frmProjectBill\\Disable_Budget", "A", "N" },
        { "actApprOOYes", "frmProjectBill\\Enable_Budget", "N", "N" },
        { "actApprLock", "frmProjectBill\\Lock_Budget", "N", "A" },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        ASSERT_TRUE(tab->dm()->mdProjectBill->locate(u"ID"_s, { held }));
        // Leaving and entering the opinions page makes it a real page change for the version just
        // located. The cursor is then set on the opinion again, since the actions depend on the
        // row it stands on.
        tab->pgcProjectBill()->setCurrentIndex(0);
        tab->pgcProjectBill()->setCurrentIndex(2);
        ASSERT_TRUE(tab->dm()->mdProjectBillAppr->locate(u"ID"_s, { opinion }));
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        trigger(*tab, QLatin1String(s.action));
        EXPECT_EQ(MessageBoxes::shown().back().text, env->app->getMess(QLatin1String(s.question)));
        EXPECT_EQ(env->sql(u"SELECT OO_DISABLE FROM PP_BILL WHERE ID = %1"_s.arg(held)).toString(),
            QLatin1String(s.disabled));
        EXPECT_EQ(env->sql(u"SELECT BUDG_LOCK FROM PP_BILL WHERE ID = %1"_s.arg(held)).toString(),
            QLatin1String(s.lock));
    }
    tab->show();
    saveShot(*tab, u"bill-page-opinions-department"_s);
    // Locked into the capital budget: the department is done.
    ASSERT_TRUE(tab->dm()->mdProjectBill->locate(u"ID"_s, { held }));
    tab->UpdateControls();
    for (const char* name : { "actApprSet", "actApprLock", "actApprOOYes", "actApprOONo" })
        EXPECT_FALSE(tab->action(QLatin1String(name))->isEnabled()) << name;
}

// The counterpart to the unlocking under the administrator's account: the same call on the same
// kind of budget has to be refused here.
TEST_F(DepartmentTab, UnlockingNeedsTheProposalsRight)
{
    const Budget b = openBudget();
    // The lock is written straight into the database, as this account need not be able to set it
    // through the program. openBudget chose an unlocked budget, so the A checked at the end can
    // only come from this line.
    env->sql(u"UPDATE PP_BILL SET BUDG_LOCK = 'A' WHERE ID = %1"_s.arg(b.id));
    TConnectionBracket bracket(*env->app);
    EXPECT_THROW(TdsnCapitalProjectClient(bracket.channel()).unlockProject(b.id, u"DEFAULT"_s, false),
        platform::ServerError);
    bracket.stop();
    EXPECT_EQ(env->sql(u"SELECT BUDG_LOCK FROM PP_BILL WHERE ID = %1"_s.arg(b.id)).toString(), u"A"_s);
}
