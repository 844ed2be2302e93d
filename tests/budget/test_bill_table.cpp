// The budget's table view end to end against the substitute server.
#include "BudgetOnServer.h"
#include "budget/u_dmProjectBill.h"
#include "budget/u_frmProjectBillTable.h"
#include "lists/u_Pagination.h"
#include "support/WindowShots.h"
#include "toolkit/u_EditableGridModel.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

using platform::MessageBoxes;

namespace {

// What the table says of one coverage line, compared after a save and a fresh read.
using Line = std::vector<QString>;
// The line's own ID is left out on purpose: a new row has ID 0 until it is saved, so lines can be
// compared across a save only by content. Counted from 1, the positions here agree with the column
// numbers the tests use, for example 7 for CALC_YES, 8 for COVER_ORJ and 11 for COST_REQ. lines()
// treats names beginning with COST as amounts.
const char* const LineFields[] = { "ID_CAT", "ID_FS_DON", "ID_FS_SRC", "EXTERNAL_SRC", "ID_PHASE", "POL_YEAR",
    "CALC_YES", "COVER_ORJ", "COVER_POL", "COVER_PAR", "COST_REQ", "COST_CARE", "ID_ACTION" };

// The current, open version of a demo budget with at least three coverage lines, shown by the
// table view over the budget data module.
class BillTable : public BudgetSuite {
protected:
    // A failed ASSERT in here makes the test framework skip the test body but still run TearDown,
    // so the tests can rely on a budget, a tab, a table and at least three rows.
    void SetUp() override
    {
        BudgetSuite::SetUp();
        // The joins give one row per coverage line, so COUNT(*) >= 3 counts those lines. The
        // budget must be the highest active version of its project version, and that one the
        // project's active version. A NULL department lock counts as "N". The smallest id is
        // taken, which makes the choice the same on each run over the same data.
        m_budget
            = env->sql(u"SELECT b.ID FROM PP_BILL b JOIN PP_PROJ_VER v ON v.ID = b.ID_VER JOIN PP_PROJ p ON "
                       "p.ID = v.ID_PROJ AND p.ACTIVE_VERSION = v.VERSION JOIN PP_BILL_SRC s ON s.ID_BUDG = "
                       "b.ID JOIN PP_BILL_POL i ON i.ID_SRC = s.ID JOIN PP_BILL_COV c ON c.ID_POL = i.ID "
                       "WHERE b.STATE = 'A' AND p.STATE = 'A' AND v.STATE = 'A' AND b.BUDG_LOCK = 'N' AND "
                       "COALESCE(b.BUDG_OO_LOCK, 'N') = 'N' AND b.VERSION = (SELECT MAX(b2.VERSION) FROM "
                       "PP_BILL b2 WHERE b2.ID_VER = b.ID_VER AND b2.STATE = 'A') GROUP BY b.ID HAVING "
                       "COUNT(*) >= 3 ORDER BY b.ID LIMIT 1"_s)
                  .toLongLong();
        ASSERT_GT(m_budget, 0);
        const qint64 version
            = env->sql(u"SELECT ID_VER FROM PP_BILL WHERE ID = %1"_s.arg(m_budget)).toLongLong();
        const qint64 project
            = env->sql(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version)).toLongLong();
        // Must be set before the tab is built: the tab gets its table view through this function,
        // and the lookup by findChild further down fails if none was made.
        budget::billTableView() = [](QWidget* parent, TdmProjectBill& dm) -> TBillTableView* {
            return new TfrmProjectBillTable(dm, *env->app, parent);
        };
        m_tab
            = std::make_unique<TfrmProjectBill>(nullptr, project, version, *env->app, env->dictionary.get());
        // Both rights are needed for the edit action; without them the triggers in the tests would
        // start nothing.
        m_tab->setEditable(true);
        m_tab->setCanEditProjectBill(true);
        m_dm = m_tab->dm();
        m_table = m_tab->findChild<TfrmProjectBillTable*>();
        ASSERT_NE(m_table, nullptr) << "the tab hosts the table view";
        enter();
        ASSERT_GE(rows(), 3);
    }
    // The tab was built on env's app and dictionary, so it goes before the base suite's teardown.
    // The view function is shared by the whole program and is emptied so that other tests do not
    // get this table.
    void TearDown() override
    {
        m_tab.reset();
        budget::billTableView() = {};
        BudgetSuite::TearDown();
    }

    // The budget's items page, on the table view: the table read afresh in its first order.
    void enter()
    {
        // Going back to page 0 first makes the switch to page 1 a real change each time, even when
        // the items page was already showing. The budget is located and the table view chosen in
        // between, so the items page opens on the right budget and in the right view.
        m_tab->pgcProjectBill()->setCurrentIndex(0);
        ASSERT_TRUE(m_dm->mdProjectBill->locate(u"ID"_s, { m_budget }));
        m_tab->pcBillView()->setCurrentIndex(1);
        m_tab->pgcProjectBill()->setCurrentIndex(1);
        ASSERT_EQ(m_dm->currentBill(), m_budget);
    }

    int rows() const { return m_dm->mdBillFull->recordCount(); }
    // Rows count from 1, as the cursor does, while the model counts from 0. The column is a
    // position on screen that the header turns into the model's own column, so the tests name
    // columns as the user sees them.
    QModelIndex cell(int row, int column) const
    {
        return m_table->model()->index(row - 1, m_table->grid()->horizontalHeader()->logicalIndex(column));
    }
    // Returns the model's own answer, false when the cell refuses the value, so a test can check a
    // refusal as well as a change.
    bool set(int row, int column, const QVariant& value, int role = Qt::EditRole)
    {
        return m_table->model()->setData(cell(row, column), value, role);
    }
    QString shown(int row, int column) const { return cell(row, column).data().toString(); }
    // Reads the data set behind the table and not the cell's text: for a column with a code list
    // this is the id, where shown() gives the name.
    QVariant value(int row, const char* field) const
    {
        return m_dm->mdBillFull->value(row - 1, QLatin1String(field));
    }
    void trigger(const char* name) { m_table->action(QLatin1String(name))->trigger(); }

    // Everything stored of the budget's lines, to see that nothing changed.
    QString stored() const
    {
        // Read straight from the database, past the data module, and ordered by coverage id so
        // that the same rows give the same text. The leading count shows an added or a lost line
        // at once.
        return env
            ->sql(
                u"SELECT COUNT(*) || '|' || GROUP_CONCAT(x, ';') FROM (SELECT c.ID || ':' || c.COVER_ORJ || "
                "':' || c.COVER_POL || ':' || c.COVER_PAR || ':' || c.COST_REQ || ':' || c.COST_CARE || ':' "
                "|| c.CALC_YES || ':' || i.POL_YEAR || ':' || s.ID_SRC || ':' || s.ID_PHASE || ':' || "
                "s.ID_CAT AS x FROM PP_BILL_COV c JOIN PP_BILL_POL i ON i.ID = c.ID_POL JOIN PP_BILL_SRC s "
                "ON s.ID = i.ID_SRC WHERE s.ID_BUDG = %1 ORDER BY c.ID)"_s.arg(m_budget))
            .toString();
    }

    std::vector<Line> lines() const
    {
        // The result is sorted, so two reads compare equal whatever order the rows stand in.
        // Amounts are brought to two decimals, which makes a typed 5 and a stored 5.00 the same
        // "5.00", and other texts are trimmed.
        std::vector<Line> out;
        for (int row = 1; row <= rows(); ++row) {
            Line line;
            for (const char* field : LineFields) {
                const QVariant v = value(row, field);
                line.push_back(QString::fromLatin1(field).startsWith(u"COST"_s)
                        ? QString::number(v.toDouble(), 'f', 2)
                        : v.toString().trimmed());
            }
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The first id of a code-list table other than `not`, with the column's value when given.
    static qint64 anyId(const QString& table, qint64 notId = 0, const QString& where = u"1"_s)
    {
        // The condition is pasted into the statement as it stands, and the default "1" lets all
        // active rows through. Callers that need a row check that the id is above 0.
        return env
            ->sql(u"SELECT ID FROM %1 WHERE STATE = 'A' AND ID <> %2 AND %3 ORDER BY ID LIMIT 1"_s.arg(table)
                      .arg(notId)
                      .arg(where))
            .toLongLong();
    }

    qint64 m_budget = 0;
    // Owns the tab. m_dm and m_table point into it and are no longer valid once TearDown has reset
    // it.
    std::unique_ptr<TfrmProjectBill> m_tab;
    TdmProjectBill* m_dm = nullptr;
    TfrmProjectBillTable* m_table = nullptr;
};

} // namespace

// Each case starts from a fresh read, spoils one or two cells and saves. The client must stop at
// the first bad cell by itself, so the stored text is compared as well as the message and the
// cursor.
TEST_F(BillTable, EachBadCellIsNamedWithTheCursorOnItAndNothingIsSent)
{
    const QString before = stored();
    struct Case {
        const char* what;
        std::function<void()> change;
        int row;
        int column;
        const char* message;
    };
    // In the first case the row is added with the cursor on row 2 and the fault is expected on row
    // 2: adding puts the new row at the cursor and moves the old one down. The year is missed only
    // when the line carries something, here an amount of 0.01 or a ticked box. In the last case
    // row 3 is spoilt before row 2, so the order of rows decides and not the order of typing.
    const Case cases[] = {
        { "a new row without a category",
            [this] {
                m_table->setCursor(2, 4);
                trigger("actProjectBillSmallAdd");
            },
            2, 1, "Povinná hodnota" },
        { "no donor", [this] { set(1, 2, 0); }, 1, 2, "Povinná hodnota" },
        { "no source", [this] { set(2, 3, 0); }, 2, 3, "Povinná hodnota" },
        { "no phase", [this] { set(3, 5, 0); }, 3, 5, "Povinná hodnota" },
        { "no year with an amount",
            [this] {
                set(3, 6, u""_s);
                set(3, 11, u"0.01"_s);
            },
            3, 6, "Rok musí být uveden." },
        { "no year with a ticked box",
            [this] {
                set(2, 6, u""_s);
                set(2, 7, Qt::Checked, Qt::CheckStateRole);
            },
            2, 6, "Rok musí být uveden." },
        { "the first bad row wins",
            [this] {
                set(3, 5, 0);
                set(2, 3, 0);
            },
            2, 3, "Povinná hodnota" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter();
        trigger("actProjectBillSmallEdit");
        ASSERT_TRUE(m_table->editing());
        c.change();
        // Cleared just before saving, so the count of one covers the save's message alone.
        MessageBoxes::clearShown();
        trigger("actProjectBillSmallSave");
        ASSERT_EQ(MessageBoxes::shown().size(), 1);
        EXPECT_EQ(MessageBoxes::shown().back().text, QString::fromUtf8(c.message));
        EXPECT_EQ(m_table->cursorRow(), c.row);
        EXPECT_EQ(m_table->cursorColumn(), c.column);
        EXPECT_TRUE(m_table->editing()) << "the user's rows stay for mending";
        EXPECT_EQ(stored(), before);
        // Cancelling with changed rows asks first; the answer has to be set before the trigger,
        // which does not return until the question is answered. The edits are then gone before the
        // next case enters the page again.
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        trigger("actProjectBillSmallCancel");
        EXPECT_FALSE(m_table->editing());
    }
}

TEST_F(BillTable, AWholeVersionIsEditedSavedAndReadBackEqual)
{
    trigger("actProjectBillSmallEdit");
    // Every row's amounts, texts and box; a stored row moved to another year.
    for (int row = 1; row <= rows(); ++row) {
        // Values differ from row to row, for example 1000.25 in row 1 and 2000.25 in row 2, so
        // lines swapped or mixed up by the save would show.
        EXPECT_TRUE(set(row, 11, QString::number(1000 * row) + u".25"_s));
        EXPECT_TRUE(set(row, 12, QString::number(row)));
        EXPECT_TRUE(set(row, 8, u"ORJ%1"_s.arg(row)));
        EXPECT_TRUE(set(row, 9, u"61%1"_s.arg(row)));
        EXPECT_TRUE(set(row, 10, u"22%1"_s.arg(row)));
        // Odd rows are ticked and even ones unticked, so both states pass through the save.
        EXPECT_TRUE(set(row, 7, row % 2 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    }
    EXPECT_TRUE(set(1, 6, u"2031"_s));
    // A new row of another category, donor, source and phase; a copy of row 2; row 3 deleted.
    m_table->setCursor(1, 0);
    // The new row comes after the cursor's row 1 and becomes row 2; the stored rows from the
    // second on each move down by one.
    trigger("actProjectBillSmallAddAfter");
    EXPECT_EQ(m_table->cursorRow(), 2);
    const qint64 category = anyId(u"PP_BILL_CAT"_s);
    // Source and phase are both picked with EXTERNAL_SRC 'N' so that they belong together, and the
    // donor is read from the source so that this pair fits too.
    const qint64 source = anyId(u"FS_SRC"_s, 0, u"EXTERNAL_SRC = 'N'"_s);
    const qint64 donor = env->sql(u"SELECT ID_DON FROM FS_SRC WHERE ID = %1"_s.arg(source)).toLongLong();
    const qint64 phase = anyId(u"PP_BILL_PHA"_s, 0, u"EXTERNAL_SRC = 'N'"_s);
    ASSERT_TRUE(category > 0 && source > 0 && phase > 0);
    EXPECT_TRUE(set(2, 1, category));
    // The donor goes first, then the source, then the phase: a change of donor empties the other
    // two, so the opposite order would lose them.
    EXPECT_TRUE(set(2, 2, donor));
    EXPECT_TRUE(set(2, 3, source));
    EXPECT_EQ(value(2, "EXTERNAL_SRC").toString(), u"N"_s) << "the source's type";
    EXPECT_TRUE(set(2, 5, phase));
    EXPECT_TRUE(set(2, 6, u"2029"_s));
    EXPECT_TRUE(set(2, 11, u"777.5"_s));
    EXPECT_TRUE(set(2, 8, u"NOVY"_s));
    // Row 3 is now the line that stood second at the start. The copy takes its place as row 3 and
    // the original moves to row 4.
    m_table->setCursor(3, 2);
    trigger("actProjectBillSmallCopy");
    EXPECT_EQ(m_table->cursorRow(), 3);
    // Gives the copy an amount of its own, so it can be told from the line it was made from.
    EXPECT_TRUE(set(3, 11, u"5"_s));
    // Row 4 holds the original of the copy just made, so the delete removes a stored line while
    // its copy, a new line, stays.
    m_table->setCursor(4, 8);
    const int before = rows();
    trigger("actProjectBillSmallDel");
    EXPECT_EQ(rows(), before - 1);
    // Taken before the save and compared after it, when the table has been read again.
    const std::vector<Line> edited = lines();

    MessageBoxes::clearShown();
    trigger("actProjectBillSmallSave");
    EXPECT_TRUE(MessageBoxes::shown().isEmpty())
        << qPrintable(MessageBoxes::shown().isEmpty() ? QString() : MessageBoxes::shown().back().text);
    EXPECT_FALSE(m_table->editing());
    EXPECT_EQ(m_table->cursorRow(), 0);
    EXPECT_EQ(lines(), edited) << "read back from the server";
    // A second data module shares nothing of the first one's loaded rows, so its count comes from
    // the server. The budget must be located in the list before its lines are loaded.
    TdmProjectBill fresh(*env->app, m_dm->IDProject(), m_dm->IDVersion(), nullptr, env->dictionary.get());
    fresh.initModule();
    fresh.pgntnProjectBill->FirstPage();
    ASSERT_TRUE(fresh.mdProjectBill->locate(u"ID"_s, { m_budget }));
    fresh.loadFullBill();
    EXPECT_EQ(fresh.mdBillFull->recordCount(), int(edited.size()));
}

// Rows 1 and 3 are valid and row 2 is not, so this shows that a row taken before the refusal is
// not left behind in the store. The message must name the row and the column, and the typed values
// stay in the table for another try.
TEST_F(BillTable, ARowTheServerRefusesInTheMiddleLeavesTheStoredVersionUnchanged)
{
    const QString before = stored();
    trigger("actProjectBillSmallEdit");
    EXPECT_TRUE(set(1, 11, u"123"_s));
    EXPECT_TRUE(set(2, 6, u"1800"_s)); // a year the client takes and the server does not
    EXPECT_TRUE(set(3, 8, u"ZMENA"_s));
    MessageBoxes::clearShown();
    trigger("actProjectBillSmallSave");
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(MessageBoxes::shown().back().text.contains(u"Řádek 2 (Rok)"_s))
        << qPrintable(MessageBoxes::shown().back().text);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(m_table->editing());
    EXPECT_DOUBLE_EQ(value(1, "COST_REQ").toDouble(), 123) << "the user's rows are kept";
    EXPECT_EQ(value(3, "COVER_ORJ").toString(), u"ZMENA"_s);
}

TEST_F(BillTable, CellsFollowTheirDonorAndSourceAndTheBoxOnlyTicksWhileEditing)
{
    const QString any = env->app->getMess(u"frmProjectBill\\Select_any"_s);
    // Outside edit mode nothing takes a value, the box included.
    const QString box = value(1, "CALC_YES").toString();
    // The opposite of the present state is sent, so a box that did take the value would be
    // noticed.
    EXPECT_FALSE(set(1, 7, box == u"A"_s ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(value(1, "CALC_YES").toString(), box);
    EXPECT_FALSE(set(1, 11, u"5"_s));

    trigger("actProjectBillSmallEdit");
    EXPECT_FALSE(cell(1, 1).flags() & Qt::ItemIsEditable) << "a stored line keeps its category";
    // Excludes the present donor, because choosing the same one again would be no change and would
    // not have to empty anything.
    const qint64 otherDonor = anyId(u"FS_DON"_s, value(1, "ID_FS_DON").toLongLong());
    EXPECT_TRUE(set(1, 2, otherDonor));
    EXPECT_EQ(value(1, "ID_FS_SRC").toLongLong(), 0);
    EXPECT_EQ(value(1, "ID_PHASE").toLongLong(), 0);
    EXPECT_EQ(value(1, "EXTERNAL_SRC").toString(), QString());
    // An id of 0 is shown as the text for no choice and not as an empty cell.
    EXPECT_EQ(shown(1, 3), any);
    EXPECT_EQ(shown(1, 5), any);
    // The source list offers the donor's sources only.
    const auto choices = m_table->model()->choices(cell(1, 3));
    EXPECT_EQ(choices.front().name, any);
    // One is taken off because the first choice is the "any" entry and not a source.
    EXPECT_EQ(int(choices.size()) - 1,
        env->sql(u"SELECT COUNT(*) FROM FS_SRC WHERE STATE = 'A' AND ID_DON = %1"_s.arg(otherDonor)).toInt());

    // A new row's category is chosen; copying row 2 puts the copy before it.
    m_table->setCursor(2, 0);
    const int count = rows();
    // Two fields joined to one text, compared with the copy and enough to tell that row 2 was the
    // one copied.
    const QString line2 = value(2, "COVER_ORJ").toString() + value(2, "COST_REQ").toString();
    trigger("actProjectBillSmallCopy");
    EXPECT_EQ(rows(), count + 1);
    EXPECT_EQ(m_table->cursorRow(), 2);
    // The cursor lands on the category, the cell that can be changed only on a line not yet
    // stored.
    EXPECT_EQ(m_table->cursorColumn(), 1);
    EXPECT_EQ(value(2, "ID").toLongLong(), 0) << "the copy is a new line";
    EXPECT_EQ(value(2, "COVER_ORJ").toString() + value(2, "COST_REQ").toString(), line2);
    EXPECT_GT(value(3, "ID").toLongLong(), 0) << "the copied row moved down";
    EXPECT_TRUE(cell(2, 1).flags() & Qt::ItemIsEditable);

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    trigger("actProjectBillSmallCancel");
    EXPECT_EQ(rows(), count) << "dropped and read again";

    // A title click sorts by that column's field.
    const int kr = m_table->grid()->horizontalHeader()->logicalIndex(7);
    // Sends the header's signal as a click would, with the model's column number and not the
    // position on screen.
    emit m_table->grid()->horizontalHeader()->sectionClicked(kr);
    EXPECT_EQ(m_dm->BillSort, u"CALC_YES"_s);
    for (int row = 2; row <= rows(); ++row)
        EXPECT_LE(value(row - 1, "CALC_YES").toString(), value(row, "CALC_YES").toString());
}

TEST_F(BillTable, AReloadFromAnotherWindowAsksBeforeDroppingEditsOrWaitsForThem)
{
    // Reads the year from the loaded data module and not from the database, so it tells whether
    // the reload has taken place.
    const auto yearShown = [&] { return m_dm->mdProjectBill->value(u"BUDG_YEAR"_s).toInt(); };
    const int year = yearShown();
    trigger("actProjectBillSmallEdit");
    ASSERT_TRUE(m_table->editing());
    EXPECT_TRUE(set(1, 8, u"ROZPRAC"_s));
    // Another window changed the budget and reloads the card.
    env->sql(u"UPDATE PP_BILL SET BUDG_YEAR = %1 WHERE ID = %2"_s.arg(year + 1).arg(m_budget));
    MessageBoxes::clearShown();
    // Answering No keeps the edits and puts the reload off; it is not dropped, for it runs when
    // the cancel further down ends the editing.
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    m_tab->ReloadData();
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().back().kind, MessageBoxes::Kind::QuestionYesNo);
    EXPECT_TRUE(m_table->editing());
    EXPECT_EQ(value(1, "COVER_ORJ").toString(), u"ROZPRAC"_s) << "the edits stay";
    EXPECT_EQ(yearShown(), year) << "the reload waits";
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    trigger("actProjectBillSmallCancel");
    EXPECT_FALSE(m_table->editing());
    EXPECT_EQ(yearShown(), year + 1) << "the reload ran once the edits were gone";

    // Answered Yes, the edits go and the card reloads at once.
    enter();
    trigger("actProjectBillSmallEdit");
    EXPECT_TRUE(set(1, 8, u"ROZPRAC"_s));
    // Puts the first year back, so the card still shows year + 1 and a reload is visible as a
    // change to year.
    env->sql(u"UPDATE PP_BILL SET BUDG_YEAR = %1 WHERE ID = %2"_s.arg(year).arg(m_budget));
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    m_tab->ReloadData();
    EXPECT_FALSE(m_table->editing());
    EXPECT_EQ(yearShown(), year);
    // Without edits a reload asks nothing.
    MessageBoxes::clearShown();
    m_tab->ReloadData();
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());

    enter();
    m_tab->resize(1500, 700);
    m_tab->show();
    trigger("actProjectBillSmallEdit");
    saveShot(*m_tab, u"bill-table"_s);
}
