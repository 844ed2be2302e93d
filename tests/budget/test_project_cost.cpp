// The operating costs tab end to end against the substitute server.
#include "BudgetOnServer.h"
#include "budget/u_ProjectCostPivot.h"
#include "budget/u_dlgProjectCostPol.h"
#include "budget/u_dlgProjectCostPolSource.h"
#include "budget/u_dmProjectCost.h"
#include "budget/u_frmProjectCost.h"
#include "lists/u_frmXLSReport.h"
#include "platform/FormatSettings.h"
#include "platform/widgets/DataGrid.h"
#include "support/WindowShots.h"
#include "support/XlsxReader.h"
#include "toolkit/u_ModalRunner.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

using platform::MessageBoxes;

namespace {

// A financial source as the pivot names it.
struct CostFinancial {
    // 0 stands for "not found": an empty query result converts to 0, which financial() reports as
    // a failure.
    qint64 id = 0;
    qint64 donor = 0;
    QString name;
    QString donorName;
};

// One expected pivot row: a text in a label column and the year cells with the summary last;
// no column for a spacer or an empty row.
struct Row {
    // With -1 no label column matches, so expectPivot() requires all of them to be empty, as in a
    // spacer.
    int column = -1;
    QString text;
    // Empty for a heading or a spacer. Otherwise it needs one value per year plus the summary, so
    // four years take five values.
    std::vector<double> values;
};

// The tab over the active version of one demo project, its costs emptied before each test.
class ProjectCost : public BudgetSuite {
protected:
    // Must stay repeatable, since the pivot test calls it again before each of its cases.
    void SetUp() override
    {
        BudgetSuite::SetUp();
        // Taking the lowest ID makes the choice the same on each call. The join finds the version
        // row whose number the project names as active.
        m_version
            = env->sql(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ AND "
                       "p.ACTIVE_VERSION = v.VERSION WHERE p.STATE = 'A' AND v.STATE = 'A' ORDER BY v.ID "
                       "LIMIT 1"_s)
                  .toLongLong();
        m_project = env->sql(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(m_version)).toLongLong();
        // Without a version the statements below would match nothing and the tests would fail
        // later for unclear reasons.
        ASSERT_GT(m_version, 0);
        // Items go before their sources, because they are found through the source rows. The other
        // order would leave them behind as orphans.
        env->sql(
            u"DELETE FROM PP_COST_POL WHERE ID_SRC IN (SELECT ID FROM PP_COST_SRC WHERE ID_VER = %1)"_s.arg(
                m_version));
        env->sql(u"DELETE FROM PP_COST_SRC WHERE ID_VER = %1"_s.arg(m_version));
        // State 10 is the one in which items can be added, changed and also deleted, so tests
        // start with the actions open and lower the state's freedom themselves.
        setState(10);
    }
    void TearDown() override
    {
        // The runners set by the tests capture local variables by reference. Those are gone by
        // now, so the runner must not survive the test.
        registers::setModalRunner({});
        BudgetSuite::TearDown();
    }

    // Writes straight to the database. An open tab keeps the state it was given in openTab() until
    // setProjectState() is called on it.
    void setState(int state)
    {
        env->sql(u"UPDATE PP_PROJ_VER SET ID_STATE = %1 WHERE ID = %2"_s.arg(state).arg(m_version));
    }

    // The condition is pasted into the query as it stands, and the lowest matching ID wins, so the
    // same condition gives the same source on each call.
    static CostFinancial financial(const QString& where)
    {
        CostFinancial f;
        f.id = env->sql(u"SELECT ID FROM FS_SRC WHERE STATE = 'A' AND %1 ORDER BY ID LIMIT 1"_s.arg(where))
                   .toLongLong();
        f.donor = env->sql(u"SELECT ID_DON FROM FS_SRC WHERE ID = %1"_s.arg(f.id)).toLongLong();
        f.name = env->sql(u"SELECT NAME FROM FS_SRC WHERE ID = %1"_s.arg(f.id)).toString();
        f.donorName = env->sql(u"SELECT NAME FROM FS_DON WHERE ID = %1"_s.arg(f.donor)).toString();
        // EXPECT is used because ASSERT cannot return from a function with a result. The test
        // therefore goes on with id 0 after the failure is recorded.
        EXPECT_GT(f.id, 0) << qPrintable(where);
        return f;
    }

    // A cost source of the version behind the client, with its items by year.
    qint64 addCosts(const CostFinancial& f, const std::map<int, double>& items)
    {
        // COST_SUM is stored as 0, so the sums that the tests expect have to come from the items.
        env->sql(u"INSERT INTO PP_COST_SRC (ID_VER, ID_SRC, COST_SUM, STATE) VALUES (%1, %2, 0, 'A')"_s
                     .arg(m_version)
                     .arg(f.id));
        // The highest ID is taken as the row just inserted, which holds as long as IDs grow and
        // nobody else inserts in between.
        const qint64 source = env->sql(u"SELECT MAX(ID) FROM PP_COST_SRC"_s).toLongLong();
        // QString::number writes a decimal point whatever the current settings are, so the amount
        // stays valid SQL even where the user would type a comma.
        for (const auto& [year, cost] : items)
            env->sql(u"INSERT INTO PP_COST_POL (ID_SRC, COST_YEAR, COST, STATE) VALUES (%1, %2, %3, 'A')"_s
                         .arg(source)
                         .arg(year)
                         .arg(QString::number(cost, 'f', 2)));
        return source;
    }

    // Costs added with addCosts() before this call are seen by the tab; those added later need
    // ReloadData(). The cost right is not set here, the project right is.
    std::unique_ptr<TfrmProjectCost> openTab(bool editable = true)
    {
        auto tab = std::make_unique<TfrmProjectCost>(nullptr, *env->app, m_project, m_version);
        tab->setEditable(editable);
        tab->setCanEditProject(true);
        // The state is read from the database, so a setState() made before opening takes effect in
        // the tab.
        tab->setProjectState(
            env->sql(u"SELECT ID_STATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(m_version)).toLongLong());
        return tab;
    }

    // The tests count rows and columns from 0 with the titles in row 0, while the sheet counts
    // from 1.
    static QString text(const platform::Sheet& sheet, int row, int column)
    {
        return sheet.cell(row + 1, column + 1).text;
    }

    static void expectPivot(
        const platform::Sheet& sheet, int firstYear, int years, const std::vector<Row>& rows)
    {
        // The summary follows the last year directly. With no years it stands in the first year
        // column itself.
        const int summary = costpivot::FirstYearColumn + years;
        for (int y = 0; y < years; ++y)
            EXPECT_EQ(text(sheet, 0, costpivot::FirstYearColumn + y), QString::number(firstYear + y));
        EXPECT_EQ(text(sheet, 0, summary), u"Celkem"_s);
        // The sheet's width grows from the second year on: the compared number is 100 for none or
        // one year and 103 for four.
        EXPECT_EQ(sheet.columnCount() - 1, 100 + std::max(0, years - 1));
        // The sheet has one title row above the expected rows and one more row below them, so
        // seven expected rows mean a rowCount() of nine. A wrong count stops the check here,
        // before cells of shifted rows are compared.
        ASSERT_EQ(sheet.rowCount() - 1, int(rows.size()) + 1);
        for (size_t r = 0; r < rows.size(); ++r) {
            const Row& want = rows[r];
            const int row = int(r) + 1;
            SCOPED_TRACE(row);
            // All label columns are compared, not just the wanted one, so a text that also appears
            // in a wrong column is noticed.
            for (int c = 0; c < costpivot::FirstYearColumn; ++c)
                EXPECT_EQ(text(sheet, row, c), c == want.column ? want.text : QString());
            if (want.values.empty()) {
                // A heading or spacer must leave the summary cell truly empty; a zero there would
                // be a failure.
                EXPECT_EQ(sheet.cell(row + 1, summary + 1).kind, platform::SheetCell::Empty);
                continue;
            }
            ASSERT_EQ(int(want.values.size()), years + 1);
            // The bound includes years itself, which is the summary column.
            for (int y = 0; y <= years; ++y)
                EXPECT_DOUBLE_EQ(
                    sheet.value(row + 1, costpivot::FirstYearColumn + y + 1), want.values[size_t(y)])
                    << "column " << costpivot::FirstYearColumn + y;
        }
    }

    qint64 m_version = 0;
    qint64 m_project = 0;
};

} // namespace

TEST_F(ProjectCost, ThePivotLaysOutSourcesByTypeAndDonorAgainstEveryYearBetweenTheFirstAndTheLast)
{
    // Two external sources of one donor, one of a later donor, and an internal source.
    const CostFinancial a1
        = financial(u"EXTERNAL_SRC = 'A' AND ID_DON = (SELECT ID_DON FROM FS_SRC WHERE STATE "
                    u"= 'A' AND EXTERNAL_SRC = 'A' "
                    "GROUP BY ID_DON HAVING COUNT(*) >= 2 ORDER BY ID_DON LIMIT 1)"_s);
    // The donor was chosen for having at least two sources and a1 is its lowest, so a second one
    // with a higher ID exists.
    const CostFinancial a2
        = financial(u"EXTERNAL_SRC = 'A' AND ID_DON = %1 AND ID > %2"_s.arg(a1.donor).arg(a1.id));
    const CostFinancial b = financial(u"EXTERNAL_SRC = 'A' AND ID_DON > %1"_s.arg(a1.donor));
    const CostFinancial c = financial(u"EXTERNAL_SRC = 'N'"_s);
    const QString total = u"Celkem za projekt"_s;
    // Builds the label of a subtotal row, used for donors as well as for the two types.
    auto sum = [](const QString& name) { return u"Celkem - "_s + name; };
    const Row spacer;

    struct Case {
        const char* what;
        std::vector<std::pair<CostFinancial, std::map<int, double>>> costs;
        // Stays 0 together with years when there are no year columns; expectPivot() then compares
        // no year titles.
        int firstYear;
        int years;
        std::vector<Row> rows;
    };
    // The last case stores its sources in the reverse of the expected order, so the layout cannot
    // simply follow insertion. Its total row adds up as 100 + 7 = 107 for 2027, 30 for 2028, 50 +
    // 1000 = 1050 for 2029, and 1187 in the summary.
    const std::vector<Case> cases = {
        { "without sources: an empty row and the total", {}, 0, 0, { Row {}, { 0, total, { 0 } } } },
        { "sources without items: no year columns, every source a zero row", { { a1, {} } }, 0, 0,
            { { 0, u"Externí"_s, {} }, { 1, a1.donorName, {} }, { 2, a1.name, { 0 } },
                { 1, sum(a1.donorName), { 0 } }, spacer, { 0, sum(u"Externí"_s), { 0 } },
                { 0, total, { 0 } } } },
        { "two years three apart: the years between show zeroes",
            { { a1, { { 2027, 10 }, { 2030, 20.5 } } } }, 2027, 4,
            { { 0, u"Externí"_s, {} }, { 1, a1.donorName, {} }, { 2, a1.name, { 10, 0, 0, 20.5, 30.5 } },
                { 1, sum(a1.donorName), { 10, 0, 0, 20.5, 30.5 } }, spacer,
                { 0, sum(u"Externí"_s), { 10, 0, 0, 20.5, 30.5 } },
                { 0, total, { 10, 0, 0, 20.5, 30.5 } } } },
        { "external before internal, donors in order, subtotals of each",
            { { c, { { 2029, 1000 } } }, { b, { { 2027, 7 } } }, { a2, { { 2028, 30 } } },
                { a1, { { 2027, 100 }, { 2029, 50 } } } },
            2027, 3,
            { { 0, u"Externí"_s, {} }, { 1, a1.donorName, {} }, { 2, a1.name, { 100, 0, 50, 150 } },
                { 2, a2.name, { 0, 30, 0, 30 } }, { 1, sum(a1.donorName), { 100, 30, 50, 180 } }, spacer,
                { 1, b.donorName, {} }, { 2, b.name, { 7, 0, 0, 7 } },
                { 1, sum(b.donorName), { 7, 0, 0, 7 } }, spacer,
                { 0, sum(u"Externí"_s), { 107, 30, 50, 187 } }, { 0, u"Interní"_s, {} },
                { 1, c.donorName, {} }, { 2, c.name, { 0, 0, 1000, 1000 } },
                { 1, sum(c.donorName), { 0, 0, 1000, 1000 } }, spacer,
                { 0, sum(u"Interní"_s), { 0, 0, 1000, 1000 } }, { 0, total, { 107, 30, 1050, 1187 } } } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // gtest has run SetUp() once before the body. This further call empties the costs of the
        // previous case, which would otherwise add to the sums of the next.
        SetUp();
        for (const auto& [source, items] : k.costs)
            addCosts(source, items);
        // Opened after the costs are stored, because the pivot is read without any reload.
        const auto tab = openTab();
        expectPivot(tab->pivot(), k.firstYear, k.years, k.rows);
    }
}

TEST_F(ProjectCost, SourcesAndItemsAreAddedEditedAndDeletedThroughTheirCards)
{
    const CostFinancial f = financial(u"EXTERNAL_SRC = 'A'"_s);
    const auto tab = openTab();
    // The project list shows the items' totals: each item written or deleted is announced to it.
    int listAnnounced = 0;
    // The comparison adds 1 for the project list and 0 for other tables, so announcements about
    // those do not disturb the count.
    QObject::connect(&env->app->changes(), &TChangeNotifier::tableChanged, tab.get(),
        [&listAnnounced](
            TChangeNotifier::Table table) { listAnnounced += table == TChangeNotifier::Table::Projects; });
    EXPECT_TRUE(tab->dmData()->mdCostSrc->isEmpty());
    EXPECT_TRUE(tab->action(u"actCostSourceAdd"_s)->isEnabled());
    EXPECT_FALSE(tab->action(u"actCostPolNew"_s)->isEnabled()) << "no source yet";

    // A source: the card shows the chosen source; its two buttons pick external or internal ones.
    registers::setModalRunner([&](QDialog& window) {
        // The cast to a reference throws if another window opens, so a wrong card cannot pass
        // unnoticed.
        auto& dialog = dynamic_cast<TdlgProjectCostPolSource&>(window);
        EXPECT_EQ(dialog.windowTitle(), u"Finanční zdroj"_s);
        EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "nothing chosen yet";
        EXPECT_NE(dialog.findChild<QWidget*>(u"btnSOURCE_NAMEPick2"_s), nullptr);
        // The row is filled directly, in place of picking a source through the buttons.
        // UpdateControls() is then called by hand so that the OK button reflects the posted
        // values.
        platform::DataSet& row = *dialog.mdData();
        row.edit();
        row.setValue(u"ID_SRC"_s, f.id);
        row.setValue(u"SOURCE_NAME"_s, f.name);
        row.post();
        dialog.UpdateControls();
        EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "a source without its donor";
        row.edit();
        row.setValue(u"ID_DON"_s, f.donor);
        row.post();
        dialog.UpdateControls();
        EXPECT_TRUE(dialog.btnOk()->isEnabled());
        saveShot(dialog, u"project-cost-source-card"_s);
        // Returning Accepted stands for pressing OK and lets the action go on to save.
        return int(QDialog::Accepted);
    });
    tab->action(u"actCostSourceAdd"_s)->trigger();
    ASSERT_EQ(tab->dmData()->mdCostSrc->recordCount(), 1);
    EXPECT_EQ(tab->dmData()->mdCostSrc->value(u"SOURCE_NAME"_s).toString(), f.name);
    // The runner put no donor name into the row, just the donor's ID, so this text must have been
    // filled in by the program.
    EXPECT_EQ(tab->dmData()->mdCostSrc->value(u"DONATOR_NAME"_s).toString(), f.donorName);
    EXPECT_EQ(
        env->sql(u"SELECT ID_SRC FROM PP_COST_SRC WHERE ID_VER = %1"_s.arg(m_version)).toLongLong(), f.id);
    EXPECT_TRUE(tab->action(u"actCostPolNew"_s)->isEnabled());

    // An item starts at the current year, which the user may change.
    const int thisYear = QDate::currentDate().year();
    // The cost is typed the way a user would type it, so its separator has to follow the current
    // settings.
    const QString sep = QString(platform::FormatSettings::current().decimalSeparator);
    // Prepares the answer to the next card and must be called before the action is triggered. The
    // runner copies its values because the parameters are gone when the card opens; offered must
    // point to a variable that still exists then.
    auto typeItem = [&](int year, const QString& cost, int* offered = nullptr) {
        registers::setModalRunner([=](QDialog& window) {
            auto& dialog = dynamic_cast<TdlgProjectCostPol&>(window);
            auto* const yearEdit = dialog.findChild<QLineEdit*>(u"edtCOST_YEAR"_s);
            if (offered) {
                *offered = yearEdit->text().toInt();
                saveShot(dialog, u"project-cost-item-card"_s);
            }
            yearEdit->setText(QString::number(year));
            dialog.findChild<QLineEdit*>(u"edtCOST"_s)->setText(cost);
            return int(QDialog::Accepted);
        });
    };
    int offered = 0;
    // The later year is entered first, so that the order checked below proves sorting and not the
    // order of entry.
    typeItem(thisYear + 2, u"1500"_s + sep + u"50"_s, &offered);
    tab->action(u"actCostPolNew"_s)->trigger();
    EXPECT_EQ(offered, thisYear);
    typeItem(thisYear, u"200"_s);
    tab->action(u"actCostPolNew"_s)->trigger();
    const platform::DataSet& items = *tab->dmData()->mdCostPol;
    ASSERT_EQ(items.recordCount(), 2);
    EXPECT_EQ(items.value(0, u"COST_YEAR"_s).toInt(), thisYear) << "sorted by year";
    EXPECT_DOUBLE_EQ(items.value(1, u"COST"_s).toDouble(), 1500.5);
    // The items span this year to two years ahead, which makes three year columns before the
    // summary. Row 3 is the source, below the titles, the type and the donor, and it sums 200 +
    // 1500.5 = 1700.5.
    const int summary = costpivot::FirstYearColumn + 3;
    EXPECT_DOUBLE_EQ(tab->pivot().value(3 + 1, summary + 1), 1700.5) << "the pivot follows at once";
    EXPECT_EQ(listAnnounced, 2) << "two items";

    // The same year again is refused by the card, which stays open with the input; nothing is sent.
    MessageBoxes::clearShown();
    int shownTimes = 0;
    QString kept;
    registers::setModalRunner([&](QDialog& window) {
        auto& dialog = dynamic_cast<TdlgProjectCostPol&>(window);
        auto* const yearEdit = dialog.findChild<QLineEdit*>(u"edtCOST_YEAR"_s);
        // The first showing accepts the duplicate year. The second records what the field still
        // holds and cancels; accepting again would bring the same refusal and the card once more.
        if (++shownTimes == 1) {
            yearEdit->setText(QString::number(thisYear));
            return int(QDialog::Accepted);
        }
        kept = yearEdit->text();
        return int(QDialog::Rejected);
    });
    tab->action(u"actCostPolNew"_s)->trigger();
    EXPECT_EQ(shownTimes, 2);
    EXPECT_EQ(kept, QString::number(thisYear));
    EXPECT_EQ(listAnnounced, 2) << "nothing written";
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    EXPECT_EQ(MessageBoxes::shown().back().text, u"Provozní náklady roku %1 už zdroj má."_s.arg(thisYear));
    // Counted in the database, not in the tab's list, to show that the refused item was not
    // stored.
    EXPECT_EQ(env->sql(u"SELECT COUNT(*) FROM PP_COST_POL i JOIN PP_COST_SRC s ON s.ID = i.ID_SRC WHERE "
                       "s.ID_VER = %1"_s.arg(m_version))
                  .toInt(),
        2);

    // Editing the current item keeps its own year.
    tab->dmData()->mdCostPol->first();
    // The edited row already holds this year, so a check for duplicates that counted the row
    // itself would refuse the save.
    typeItem(thisYear, u"250"_s);
    tab->action(u"actCostPolEdit"_s)->trigger();
    EXPECT_DOUBLE_EQ(items.value(0, u"COST"_s).toDouble(), 250);
    EXPECT_EQ(items.recordCount(), 2);
    EXPECT_EQ(listAnnounced, 3);

    // In preparation an item may go.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    // The answer to the question has to be set beforehand, since the question is asked while
    // trigger() runs. The current row is still the item of this year, so the one two years ahead
    // remains.
    tab->action(u"actCostPolDel"_s)->trigger();
    EXPECT_EQ(items.recordCount(), 1);
    EXPECT_EQ(items.value(0, u"COST_YEAR"_s).toInt(), thisYear + 2);
    EXPECT_EQ(listAnnounced, 4);

    // Deleting the source takes its items out of the list and the pivot without a reload.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    tab->action(u"actCostSourceDel"_s)->trigger();
    EXPECT_TRUE(tab->dmData()->mdCostSrc->isEmpty());
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(tab->dmData()->mdTempCostPol->isEmpty());
    // The pivot falls back to the layout of a version without sources: an empty row, the total,
    // and no year columns.
    expectPivot(tab->pivot(), 0, 0, { Row {}, { 0, u"Celkem za projekt"_s, { 0 } } });
    EXPECT_EQ(listAnnounced, 5) << "the source's items went with it";
}

TEST_F(ProjectCost, AFailedSaveShowsTheServersReasonAndOpensTheCardAgainWithTheInput)
{
    // The source has no items, so the list checked at the end can be empty only if the failed item
    // was not kept.
    const qint64 source = addCosts(financial(u"EXTERNAL_SRC = 'A'"_s), {});
    const auto tab = openTab();
    // A new item belongs to the current source, so the tab has to stand on this one before the
    // action is triggered.
    ASSERT_EQ(tab->dmData()->currentSourceId(), source);
    // The version was finished meanwhile in another window.
    setState(40);
    MessageBoxes::clearShown();
    // Collects the year found at each opening of the card: first the offered current year, then
    // 2035 as typed, which shows that the failed save did not reset the input.
    std::vector<QString> years;
    registers::setModalRunner([&](QDialog& window) {
        auto* const year = window.findChild<QLineEdit*>(u"edtCOST_YEAR"_s);
        years.push_back(year->text());
        if (years.size() == 1) {
            year->setText(u"2035"_s);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    // The tab was opened in state 10 and has not heard of the change, so the action is still
    // enabled and the refusal has to come from the server.
    tab->action(u"actCostPolNew"_s)->trigger();
    EXPECT_EQ(years, (std::vector<QString> { QString::number(QDate::currentDate().year()), u"2035"_s }));
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().back().kind, MessageBoxes::Kind::Error);
    EXPECT_TRUE(MessageBoxes::shown().back().text.contains(u"ukončeného projektu"_s))
        << qPrintable(MessageBoxes::shown().back().text);
    EXPECT_TRUE(tab->dmData()->mdCostPol->isEmpty());
}

TEST_F(ProjectCost, TheStateAndTheRightsDecideWhichActionsAreOffered)
{
    // With a source and an item present, a disabled action can be explained by the state or the
    // rights alone, not by an empty list.
    addCosts(financial(u"EXTERNAL_SRC = 'A'"_s), { { 2030, 5 } });
    const auto tab = openTab();
    struct Case {
        bool editable;
        bool project;
        bool cost;
        int state;
        // Changing needs an editable tab, at least one of the two rights and a state below 40
        // among those listed. Deleting an item needs state 10 as well: with the project right,
        // state 20 gives change but no deletion.
        bool change;
        bool deleteItem;
    } cases[] = {
        { true, true, false, 10, true, true },
        { true, false, true, 10, true, true },
        { true, true, false, 20, true, false },
        { true, true, false, 30, true, false },
        { true, true, true, 40, false, false },
        { false, true, true, 10, false, false },
        { true, false, false, 10, false, false },
    };
    const QStringList changes = { u"actCostSourceAdd"_s, u"actCostSourceEdit"_s, u"actCostSourceDel"_s,
        u"actCostPolNew"_s, u"actCostPolEdit"_s };
    // One tab serves all cases, so the setters must recompute the actions when called again and
    // also switch them back on.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.editable << c.project << c.cost << " state " << c.state);
        tab->setEditable(c.editable);
        tab->setCanEditProject(c.project);
        tab->setCanEditProjectCost(c.cost);
        tab->setProjectState(c.state);
        for (const QString& name : changes)
            EXPECT_EQ(tab->action(name)->isEnabled(), c.change) << qPrintable(name);
        EXPECT_EQ(tab->action(u"actCostPolDel"_s)->isEnabled(), c.deleteItem);
        // Exporting changes nothing, so it stays available in all cases, even without any right.
        EXPECT_TRUE(tab->action(u"actProjectSrcExport"_s)->isEnabled());
    }
}

TEST_F(ProjectCost, AReloadShowsWhatChangedElsewhereAndTheTabIsLookedAt)
{
    const CostFinancial ext = financial(u"EXTERNAL_SRC = 'A'"_s);
    const CostFinancial in = financial(u"EXTERNAL_SRC = 'N'"_s);
    addCosts(ext, { { 2027, 120000 }, { 2028, 95000 } });
    const auto tab = openTab();
    EXPECT_EQ(tab->dmData()->mdCostSrc->recordCount(), 1);
    // Stored behind the open tab, which shows the second source only after the reload.
    addCosts(in, { { 2029, 40000 } });
    tab->ReloadData();
    EXPECT_EQ(tab->dmData()->mdCostSrc->recordCount(), 2);
    // The yearly sums over every item, whichever source is current.
    const TdmProjectCost& dm = *tab->dmData();
    EXPECT_DOUBLE_EQ(dm.sumCostYear(2027, u"COST"_s), 120000);
    EXPECT_DOUBLE_EQ(dm.sumCostYear(2030, u"COST"_s), 0);
    EXPECT_DOUBLE_EQ(dm.sumCostYearByType(2029, u"N"_s, u"COST"_s), 40000);
    EXPECT_DOUBLE_EQ(dm.sumCostYearByType(2029, u"A"_s, u"COST"_s), 0);
    EXPECT_DOUBLE_EQ(dm.sumCostYearByTypeDon(2028, u"A"_s, u"COST"_s, ext.donor), 95000);
    EXPECT_DOUBLE_EQ(dm.sumCostYearByTypeSrc(2027, u"A"_s, u"COST"_s, ext.id), 120000);
    // The source has costs in 2027 but is external, so asking for it as internal gives 0: the type
    // and the source must both match.
    EXPECT_DOUBLE_EQ(dm.sumCostYearByTypeSrc(2027, u"N"_s, u"COST"_s, ext.id), 0);
    EXPECT_EQ(text(tab->pivot(), 0, costpivot::FirstYearColumn + 2), u"2029"_s);
    // The zero-based row of the grand total, as one more row lies below it. Its summary is 120000
    // + 95000 + 40000 = 255000.
    const int last = tab->pivot().rowCount() - 2;
    EXPECT_DOUBLE_EQ(tab->pivot().value(last + 1, costpivot::FirstYearColumn + 3 + 1), 255000);
    tab->resize(1100, 700);
    tab->show();
    saveShot(*tab, u"project-cost-tab"_s);
}

TEST_F(ProjectCost, ThePivotIsExportedWithItsTitlesMergesAndAmounts)
{
    const CostFinancial ext = financial(u"EXTERNAL_SRC = 'A'"_s);
    addCosts(ext, { { 2027, 120000.5 }, { 2029, 40000 } });
    const auto tab = openTab();
    // The folder is removed when the variable goes out of scope, so the exported file has to be
    // read within this test.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"provozni.xlsx"_s);
    // The replacement returns the path without asking the user, and the second function does
    // nothing with the finished file.
    TfrmXLSReport::setDesktop({ [&](const QString&, bool) { return path; }, [](const QString&) {} });
    MessageBoxes::setNextAnswer(MessageBoxes::Save);
    tab->action(u"actProjectSrcExport"_s)->trigger();
    // The desktop functions are shared by all report windows and the replacement refers to the
    // local path, so they are put back before the test ends.
    TfrmXLSReport::setDesktop(TfrmXLSReport::systemDesktop());

    const XlsxReader sheet(path);
    // The grid's first cell is A1: the merged label titles, the years between, the summary.
    EXPECT_TRUE(sheet.merges().contains(u"A1:C1"_s));
    EXPECT_EQ(sheet.text(u"D1"_s), u"2027"_s);
    EXPECT_EQ(sheet.text(u"E1"_s), u"2028"_s);
    EXPECT_EQ(sheet.text(u"F1"_s), u"2029"_s);
    EXPECT_EQ(sheet.text(u"G1"_s), u"Celkem"_s);
    EXPECT_EQ(sheet.text(u"A2"_s), u"Externí"_s);
    EXPECT_EQ(sheet.text(u"B3"_s), ext.donorName);
    EXPECT_EQ(sheet.text(u"C4"_s), ext.name);
    EXPECT_DOUBLE_EQ(sheet.text(u"D4"_s).toDouble(), 120000.5);
    EXPECT_DOUBLE_EQ(sheet.text(u"E4"_s).toDouble(), 0);
    // 120000.5 for 2027, 0 for 2028 and 40000 for 2029 give 160000.5. With a single source the
    // total row below shows the same sum.
    EXPECT_DOUBLE_EQ(sheet.text(u"G4"_s).toDouble(), 160000.5);
    EXPECT_EQ(sheet.style(u"D4"_s).numberFormat, u"#,##0.00"_s);
    const int last = sheet.lastRow();
    EXPECT_EQ(sheet.text(u"A%1"_s.arg(last)), u"Celkem za projekt"_s);
    EXPECT_DOUBLE_EQ(sheet.text(u"G%1"_s.arg(last)).toDouble(), 160000.5);
}

TEST_F(ProjectCost, ADoubleClickEditsTheCurrentRowOrAddsToAnEmptyList)
{
    const auto tab = openTab();
    std::vector<std::pair<QString, qint64>> opened; // the card and the id of its row
    registers::setModalRunner([&](QDialog& window) {
        // Both cards derive from this class, so one runner can record either of them.
        auto& dialog = dynamic_cast<TdlgRegister&>(window);
        opened.emplace_back(dialog.objectName(), dialog.mdData()->value(u"ID"_s).toLongLong());
        // Cancelling keeps the lists as they were, so the later steps do not depend on what an
        // earlier card would have saved.
        return int(QDialog::Rejected);
    });
    auto doubleClick = [](platform::DataGrid* grid) {
        // The event goes straight to the viewport and is handled before sendEvent() returns, so
        // the opened card can be checked at once.
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5),
            grid->viewport()->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &click);
    };
    doubleClick(tab->sourcesGrid());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.back().first, u"dlgProjectCostPolSource"_s);
    // A row not yet saved carries a negative ID, which tells it from stored rows.
    EXPECT_LT(opened.back().second, 0) << "a new source on an empty list";

    const qint64 source = addCosts(financial(u"EXTERNAL_SRC = 'A'"_s), {});
    tab->ReloadData();
    doubleClick(tab->sourcesGrid());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.back().second, source) << "the current source";
    doubleClick(tab->itemsGrid());
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened.back().first, u"dlgProjectCostPol"_s);
    EXPECT_LT(opened.back().second, 0) << "a new item of the source without items";

    // Nothing opens where nothing may change.
    tab->setProjectState(40);
    doubleClick(tab->sourcesGrid());
    doubleClick(tab->itemsGrid());
    // The count stays at 3, so neither of the two double clicks opened a card in state 40.
    EXPECT_EQ(opened.size(), 3u);
}
