// The capital budget proposal registers end to end against the substitute server, whose clock
// stands at 1 March 2027.
#include "BudgetOnServer.h"
#include "app/u_ProjectDetailForm.h"
#include "app/u_WindowCatalog.h"
#include "app/u_frmMain.h"
#include "budget/u_dmCapital.h"
#include "budget/u_frmCapital.h"
#include "budget/u_frmCapitalOO.h"
#include "budget/u_recCapital.h"
#include "budget/u_recCapitalOO.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "server/u_ServerClass.h"
#include "support/WindowShots.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using platform::MessageBoxes;
using registers::Action;

namespace {

// A project card that counts its reloads.
class CountingCard : public TProjectDetailForm {
public:
    using TProjectDetailForm::TProjectDetailForm;
    // Counts instead of reading, so a test can tell which cards were told to reload and how often.
    void ReloadData() override { ++reloads; }
    void UpdateControls() override { }
    int reloads = 0;
};

// The same helpers serve both accounts. Because the base depends on the Account parameter, its
// showName has to be brought in by a using declaration before it can be called by its plain name.
template <class Account> class CapitalOf : public BudgetSuiteOf<Account> {
protected:
    using BudgetSuiteOf<Account>::showName;
    // The master view holds the proposals on page 0 and the detail view the attached budgets on
    // page 1; both helpers hand out the live data set, so moving its cursor moves the window's
    // current row.
    static platform::DataSet& proposals(TfrmCapital& w) { return *w.masterView()->dmData()->md(); }
    static platform::DataSet& budgets(TfrmCapital& w) { return *w.detailView()->dmData()->md(); }
    static void showProposal(TfrmCapital& w, const QString& name)
    {
        // The department box is looked up by its object name, and where there is none that step is
        // skipped. A department is matched by its text inside the proposal's name: "Požadavky -
        // Odbor investic - rok 2028" chooses "Odbor investic". The choice comes before the search,
        // which then filters by both.
        w.pageControl()->setCurrentIndex(0);
        // A department's proposal is listed under its department.
        if (auto* department = w.masterView()->findChild<QComboBox*>(u"cbbID_SUBJ_OO"_s))
            for (int i = 0; i < department->count(); ++i)
                if (name.contains(department->itemText(i)))
                    department->setCurrentIndex(i);
        // Search by the name, as a user would.
        w.masterView()->findChild<QLineEdit*>(u"edtFULL_TEXT"_s)->setText(name);
        w.masterView()->action(registers::Search)->trigger();
        EXPECT_TRUE(showName(proposals(w), name)) << qPrintable(name);
    }
    // The first attached budget whose locks are as given ("" for any), on the "Projekty" page.
    static bool showBudget(TfrmCapital& w, const QString& lock, const QString& departmentLock = {})
    {
        // On success the cursor stays on the row found, and the commands tested afterwards act on
        // that row. Rows are numbered from 1 here. Callers wrap the result in ASSERT_TRUE, as the
        // rest of a test makes no sense without such a budget.
        w.pageControl()->setCurrentIndex(1);
        for (int row = 1; row <= budgets(w).recordCount(); ++row) {
            budgets(w).setRecNo(row);
            if ((lock.isEmpty() || budgets(w).value(u"BUDG_LOCK"_s).toString() == lock)
                && (departmentLock.isEmpty()
                    || budgets(w).value(u"BUDG_OO_LOCK"_s).toString() == departmentLock))
                return true;
        }
        return false;
    }
    static bool enabled(TfrmCapital& w, Action a) { return w.masterView()->action(a)->isEnabled(); }
    // Looked up among the detail view's commands, while enabled() asks the master view's register
    // actions.
    static QAction* command(TfrmCapital& w, const char* name)
    {
        return w.detailView()->command(QLatin1String(name));
    }
};

using Capital = CapitalOf<AdminAccount>;
using CapitalOfNovak = CapitalOf<NovakAccount>;

} // namespace

// Edit and delete belong to an active proposal and renew to one that is not, so a single flag
// describes both cases; new stays open in either.
TEST_F(Capital, TheProposalActionsFollowTheProposalsState)
{
    struct Case {
        const char* proposal;
        bool active;
    };
    // The second argument chooses the mode: false opens the register for work, true opens it for
    // picking a proposal.
    TfrmCapital window(nullptr, false);
    EXPECT_FALSE(window.masterView()->action(registers::Select)->isVisible());
    for (const Case& c : { Case { "Návrh kapitálového rozpočtu na rok 2028", true },
             Case { "Rozpočtové opatření č. 8/2026", false } }) {
        SCOPED_TRACE(c.proposal);
        showProposal(window, QString::fromUtf8(c.proposal));
        EXPECT_TRUE(enabled(window, registers::New));
        EXPECT_EQ(enabled(window, registers::Edit), c.active);
        EXPECT_EQ(enabled(window, registers::Delete), c.active);
        EXPECT_EQ(enabled(window, registers::Renew), !c.active);
    }

    // In pick mode only an active proposal is picked, and attached budgets are left alone.
    TfrmCapital picker(nullptr, true);
    showProposal(picker, u"Rozpočtové opatření č. 8/2026"_s);
    EXPECT_FALSE(enabled(picker, registers::Select));
    showProposal(picker, u"Návrh kapitálového rozpočtu na rok 2028"_s);
    // A budget locked with "A" would have both commands open in the ordinary window, as the next
    // test shows, so it is the pick mode that closes them here.
    ASSERT_TRUE(showBudget(picker, u"A"_s));
    EXPECT_FALSE(command(picker, "actProjectUnlock")->isEnabled());
    EXPECT_FALSE(command(picker, "actProjectRelease")->isEnabled());
    // The proposals page is brought back before picking, since the budget check above left the
    // window on the other page.
    picker.pageControl()->setCurrentIndex(0);
    ASSERT_TRUE(enabled(picker, registers::Select));
    picker.masterView()->action(registers::Select)->trigger();
    ASSERT_NE(picker.Selected(), nullptr);
    EXPECT_EQ(picker.Selected()->Name, u"Návrh kapitálového rozpočtu na rok 2028"_s);
    EXPECT_EQ(picker.Selected()->BudgetYear, 2028);
    EXPECT_EQ(picker.Selected()->DeadLineDate.date(), QDate(2027, 10, 31));
    EXPECT_TRUE(picker.Selected()->Description.isEmpty());
}

TEST_F(Capital, UnlockAndTakeOutFollowTheBudgetsLocks)
{
    struct Case {
        const char* window;
        QString lock, departmentLock;
        bool unlock, release;
    };
    // An empty lock means any value. In the city's window, unlocking follows BUDG_LOCK and taking
    // out is open either way. In the department's window, a city lock closes both commands;
    // without it, unlocking follows BUDG_OO_LOCK and taking out is open.
    const Case cases[] = {
        { "city", u"A"_s, {}, true, true },
        { "city", u"N"_s, {}, false, true },
        { "department", u"A"_s, {}, false, false },
        { "department", u"N"_s, u"A"_s, true, true },
        { "department", u"N"_s, u"N"_s, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.lock.toStdString() + c.departmentLock.toStdString());
        const bool department = QLatin1String(c.window) == QLatin1String("department");
        // The department's window is a kind of the city's, so one pointer and the same helpers
        // serve both; only the command names differ.
        std::unique_ptr<TfrmCapital> window = department ? std::make_unique<TfrmCapitalOO>(nullptr, false)
                                                         : std::make_unique<TfrmCapital>(nullptr, false);
        showProposal(*window,
            department ? u"Požadavky - Odbor investic - rok 2028"_s
                       : u"Návrh kapitálového rozpočtu na rok 2028"_s);
        ASSERT_TRUE(showBudget(*window, c.lock, c.departmentLock));
        const char* unlock = department ? "actProjectOOUnlock" : "actProjectUnlock";
        const char* release = department ? "actProjectOORelease" : "actProjectRelease";
        EXPECT_EQ(command(*window, unlock)->isEnabled(), c.unlock);
        EXPECT_EQ(command(*window, release)->isEnabled(), c.release);
    }
}

TEST_F(Capital, WithoutADepartmentNothingIsWrittenInTheDepartmentsRegister)
{
    TfrmCapitalOO window(nullptr, false);
    // The first department the user may act for is chosen at opening.
    const QString first
        = env->dictionary->table(u"mdOrganizationOOAuth"_s)->value(0, u"BUSSINESS_NAME"_s).toString();
    EXPECT_EQ(window.masterView()->findChild<QComboBox*>(u"cbbID_SUBJ_OO"_s)->currentText(), first);
    showProposal(window, u"Požadavky - Odbor investic - rok 2028"_s);
    // This budget is chosen because its unlock command is open while a department is set; once the
    // filter is emptied, the closed command can be put down to that alone.
    ASSERT_TRUE(showBudget(window, u"N"_s, u"A"_s));
    EXPECT_TRUE(command(window, "actProjectOOUnlock")->isEnabled());
    window.pageControl()->setCurrentIndex(0);
    EXPECT_TRUE(enabled(window, registers::New));

    platform::DataSet& filter = *window.masterView()->dmData()->mdFiltr();
    // The filter is changed in its data set, past the combo box, so UpdateControls() is called by
    // hand to have the actions worked out from the department 0.
    filter.edit();
    filter.setValue(u"ID_SUBJ_OO"_s, 0);
    filter.post();
    window.UpdateControls();
    for (Action a : { registers::New, registers::Edit, registers::Delete, registers::Renew })
        EXPECT_FALSE(enabled(window, a)) << a;
    EXPECT_FALSE(command(window, "actProjectOOUnlock")->isEnabled());
    EXPECT_FALSE(command(window, "actProjectOORelease")->isEnabled());
}

TEST_F(Capital, AProposalCardIsSavedAndReadBackAndAClosedOneIsRefused)
{
    TfrmCapital window(nullptr, false);
    int shown = 0;
    // The runner is called in place of showing the dialog and its return value is taken as the
    // user's answer. So the checks and the typing inside run while the trigger below is still
    // under way, and shown tells how many times the card appeared.
    registers::setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        ++shown;
        // The proposed year is reckoned from this computer's date, so the expected value is
        // computed in the same way and not written as a number.
        EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtCALC_YEAR"_s)->text(),
            QString::number(QDate::currentDate().year() + 1));
        EXPECT_TRUE(dialog.findChild<QCheckBox*>(u"chbNOTIF"_s)->isChecked());
        EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "a name and a closing date first";
        dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u"Rozpočtové opatření č. 9/2027"_s);
        dialog.findChild<QPlainTextEdit*>(u"memDESCRIPTION"_s)->setPlainText(u"Oprava mostu přes Kormidku"_s);
        dialog.findChild<platform::widgets::DateEdit*>(u"edtCALC_DEADLINE"_s)->setDate(QDate(2027, 6, 30));
        // The notification date is entered before the box is unticked. Unticking closes the date
        // field but does not empty it, which is why 2027-06-01 is expected in the store next to
        // NOTIF "N".
        dialog.findChild<platform::widgets::DateEdit*>(u"edtNOTIF_DATE"_s)->setDate(QDate(2027, 6, 1));
        dialog.findChild<QCheckBox*>(u"chbNOTIF"_s)->setChecked(false);
        EXPECT_FALSE(dialog.findChild<platform::widgets::DateEdit*>(u"edtNOTIF_DATE"_s)->isEnabled());
        EXPECT_TRUE(dialog.btnOk()->isEnabled());
        saveShot(dialog, u"capital-card"_s);
        return int(QDialog::Accepted);
    });
    window.masterView()->action(registers::New)->trigger();
    EXPECT_EQ(shown, 1);
    // The newest proposal has the highest id, so this finds the one just saved without relying on
    // the window.
    const QString id = env->sql(u"SELECT MAX(ID) FROM PP_CALC"_s).toString();
    struct Expect {
        const char* column;
        QString value;
    };
    // The column text is pasted into the SELECT, so an expression works too: substr cuts a stored
    // date and time to its first ten characters, the day alone.
    for (const Expect& e : { Expect { "NAME", u"Rozpočtové opatření č. 9/2027"_s },
             Expect { "DESCRIPTION", u"Oprava mostu přes Kormidku"_s },
             Expect { "CALC_YEAR", QString::number(QDate::currentDate().year() + 1) },
             Expect { "substr(CALC_DEADLINE, 1, 10)", u"2027-06-30"_s }, Expect { "NOTIF", u"N"_s },
             Expect { "substr(NOTIF_DATE, 1, 10)", u"2027-06-01"_s }, Expect { "STATE", u"A"_s } }) {
        SCOPED_TRACE(e.column);
        EXPECT_EQ(
            env->sql(u"SELECT %1 FROM PP_CALC WHERE ID = %2"_s.arg(QLatin1String(e.column), id)).toString(),
            e.value);
    }
    // After saving, the list stands on the new proposal.
    EXPECT_EQ(window.masterView()->dmData()->currentId(), id.toLongLong());

    // The server's clock has passed the proposal for 2027: the change is refused, the card comes
    // back with what the user typed, and nothing is stored.
    showProposal(window, u"Návrh kapitálového rozpočtu na rok 2027"_s);
    // Set back to 0 because the next runner tells the first showing of the card from the second by
    // this count.
    shown = 0;
    registers::setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        auto* name = dialog.findChild<QLineEdit*>(u"edtNAME"_s);
        // The first time the card shows the stored values, which are changed and accepted. The
        // second time, after the refusal, it must hold the typed name. Rejecting it there ends the
        // exchange, as accepting again would send the same refused change.
        if (++shown == 1) {
            EXPECT_EQ(name->text(), u"Návrh kapitálového rozpočtu na rok 2027"_s);
            EXPECT_EQ(dialog.findChild<platform::widgets::DateEdit*>(u"edtCALC_DEADLINE"_s)->date(),
                QDate(2026, 10, 31));
            name->setText(u"Návrh na rok 2027 - prodloužený"_s);
            dialog.findChild<platform::widgets::DateEdit*>(u"edtCALC_DEADLINE"_s)
                ->setDate(QDate(2027, 12, 31));
            return int(QDialog::Accepted);
        }
        EXPECT_EQ(name->text(), u"Návrh na rok 2027 - prodloužený"_s);
        return int(QDialog::Rejected);
    });
    window.masterView()->action(registers::Edit)->trigger();
    EXPECT_EQ(shown, 2);
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(MessageBoxes::shown().back().text.contains(u"uzavřen"_s))
        << qPrintable(MessageBoxes::shown().back().text);
    // Counting the old name proves that the row was not renamed: had the change been stored, the
    // count would be 0.
    EXPECT_EQ(
        env->sql(u"SELECT COUNT(*) FROM PP_CALC WHERE NAME = 'Návrh kapitálového rozpočtu na rok 2027'"_s)
            .toInt(),
        1);
}

TEST_F(Capital, ADepartmentsNewProposalBelongsToTheDepartmentOfTheFilter)
{
    TfrmCapitalOO window(nullptr, false);
    auto* combo = window.masterView()->findChild<QComboBox*>(u"cbbID_SUBJ_OO"_s);
    // Choosing in the box does not read the list by itself here; the search is triggered to have
    // the filter taken over and the proposals read for that department.
    combo->setCurrentIndex(combo->findText(u"Odbor dopravy"_s));
    window.masterView()->action(registers::Search)->trigger();
    const qint64 traffic
        = env->sql(u"SELECT ID FROM RO_SUBJ_OO WHERE BUSSINESS_NAME = 'Odbor dopravy'"_s).toLongLong();
    for (int row = 0; row < proposals(window).recordCount(); ++row)
        EXPECT_EQ(proposals(window).value(row, u"ID_SUBJ_OO"_s).toLongLong(), traffic);
    registers::setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        auto* department = dialog.findChild<QComboBox*>(u"cbbID_SUBJ_OO"_s);
        // The card takes the department from the filter and does not let the user change it, so a
        // new proposal cannot be filed elsewhere from this window.
        EXPECT_EQ(department->currentText(), u"Odbor dopravy"_s);
        EXPECT_FALSE(department->isEnabled());
        dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u"Požadavky - Odbor dopravy - chodníky"_s);
        dialog.findChild<platform::widgets::DateEdit*>(u"edtCALC_DEADLINE"_s)->setDate(QDate(2027, 5, 31));
        saveShot(dialog, u"capital-oo-card"_s);
        return int(QDialog::Accepted);
    });
    window.masterView()->action(registers::New)->trigger();
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    // Looked up by the name just typed, so the department is checked as the server stored it and
    // not as the card showed it.
    EXPECT_EQ(
        env->sql(u"SELECT ID_SUBJ_OO FROM PP_OO_CALC WHERE NAME = 'Požadavky - Odbor dopravy - chodníky'"_s)
            .toLongLong(),
        traffic);
    grabPages(window, window.pageControl(), u"capital-oo"_s);
}

TEST_F(Capital, TheAttachedBudgetsSortInTheirOwnStore)
{
    TfrmCapital window(nullptr, false);
    showProposal(window, u"Návrh kapitálového rozpočtu na rok 2027"_s);
    window.pageControl()->setCurrentIndex(1);
    // With more than two budgets the order means something; a single row would pass in any order.
    ASSERT_GT(budgets(window).recordCount(), 2);
    platform::DataGrid* grid = window.detailView()->grid();
    // The first click on the title sorts upwards and the second one turns the order round.
    emit grid->titleClicked(u"PROJECT_ID"_s);
    emit grid->titleClicked(u"PROJECT_ID"_s); // descending
    const qint64 proposal = window.masterView()->dmData()->currentId();
    // The first row must carry the highest project number among this proposal's budgets as the
    // database finds it, which holds only when the second click really sorted downwards.
    EXPECT_EQ(budgets(window).value(0, u"PROJECT_ID"_s).toString(),
        env->sql(
               u"SELECT MAX(p.PROJECT_ID) FROM PP_BILL b JOIN PP_PROJ p ON p.ID = b.ID_PROJ WHERE b.ID_CALC = %1"_s
                   .arg(proposal))
            .toString());
    grabPages(window, window.pageControl(), u"capital"_s);
}

TEST_F(Capital, UnlockAndTakeOutReloadTheCardOfTheBudgetsProject)
{
    // The main window's card service stands in for the project cards.
    TWindowCatalog::instance().projectCard
        = [](QWidget* owner, qint64 id, qint64 version) -> TProjectDetailForm* {
        // The card gets the window that asks for it as its owner, which also lets the test find it
        // later among the main window's children.
        return new CountingCard(owner, id, version);
    };
    TfrmMain main;
    struct Case {
        const char* command;
        QString lock;
    };
    // Unlocking needs a budget locked with "A"; taking out is tried on an unlocked one, so each
    // command is open in its own case.
    for (const Case& c : { Case { "actProjectUnlock", u"A"_s }, Case { "actProjectRelease", u"N"_s } }) {
        SCOPED_TRACE(c.command);
        TfrmCapital window(&main, false);
        showProposal(window, u"Návrh kapitálového rozpočtu na rok 2028"_s);
        ASSERT_TRUE(showBudget(window, c.lock));
        // Not the first row: a budget taken out leaves the list moving to the row before.
        if (budgets(window).recNo() == 1) {
            // Looks from row 2 on for another budget with the same lock, leaving the cursor on it.
            // The check that follows insists on a row past the first.
            for (int row = 2; row <= budgets(window).recordCount(); ++row) {
                budgets(window).setRecNo(row);
                if (budgets(window).value(u"BUDG_LOCK"_s).toString() == c.lock)
                    break;
            }
        }
        ASSERT_GT(budgets(window).recNo(), 1);
        // Project and budget are noted before the command runs, because the command may move the
        // list's cursor or drop the row.
        const qint64 project = budgets(window).value(u"ID_PROJ"_s).toLongLong();
        const qint64 budget = window.detailView()->dmData()->currentId();
        // recNo() counts from 1 and value() from 0, so the row before the current one is recNo() -
        // 2: standing on row 3, it reads index 1, the second row.
        const qint64 before = budgets(window).value(budgets(window).recNo() - 2, u"ID_PROJ"_s).toLongLong();
        // The two rows must belong to different projects, or a reload of the wrong card could not
        // be told from that of the right one.
        ASSERT_NE(project, before);
        main.openProjectList(project, 1);
        main.openProjectList(before, 1);
        const auto cards = main.findChildren<CountingCard*>();
        // Opening the cards may already have reloaded them, so the present counts are kept and
        // only the growth is judged.
        std::map<CountingCard*, int> reloadsBefore;
        for (CountingCard* card : cards)
            reloadsBefore[card] = card->reloads;
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        command(window, c.command)->trigger();
        // Relies on the reset at the end of the pass before; a second message would mean a failure
        // was reported after the question.
        EXPECT_EQ(MessageBoxes::shown().size(), 1) << "the question only";
        int projectReloads = 0;
        // The card of the budget's own project must grow by one, and the others, above all that of
        // the row before, must not move. A command that asked for the project only after the list
        // had moved would fail here.
        for (CountingCard* card : cards) {
            if (card->IDProject() == project)
                projectReloads += card->reloads - reloadsBefore[card];
            else
                EXPECT_EQ(card->reloads, reloadsBefore[card]) << card->IDProject();
        }
        EXPECT_EQ(projectReloads, 1);
        // The store is checked too: unlocking sets BUDG_LOCK to "N", while taking out empties the
        // budget's link to its proposal.
        if (QLatin1String(c.command) == QLatin1String("actProjectUnlock"))
            EXPECT_EQ(
                env->sql(u"SELECT BUDG_LOCK FROM PP_BILL WHERE ID = %1"_s.arg(budget)).toString(), u"N"_s);
        else
            EXPECT_TRUE(env->sql(u"SELECT ID_CALC FROM PP_BILL WHERE ID = %1"_s.arg(budget)).isNull());
        // The cards are closed and the messages and answers reset, so the next command starts with
        // counts of its own.
        main.CloseAllProjectList();
        MessageBoxes::reset();
    }
    // The catalog is shared by the whole program, so the counting cards are taken out again for
    // the tests that follow.
    TWindowCatalog::instance().projectCard = {};
}

// Calls the server's clients directly, without a window, so a field lost on the way out or back is
// not hidden by a form that fills it in.
TEST_F(Capital, BothProposalRecordsRoundTripThroughTheServerFieldByField)
{
    // The channel is taken from the bracket, which therefore has to live until the last call of
    // the test.
    TConnectionBracket bracket(*env->app);
    platform::ServerChannel& channel = bracket.channel();
    // Turns a result into a data set to read one field by name; the columns have to be set up
    // before the rows are appended. An empty result gives a null value, so the comparison fails in
    // the ordinary way instead of reading a row that is not there.
    auto column = [&](const platform::ResultTable& table, const char* name) {
        platform::DataSet row;
        row.setColumnsFrom(table);
        row.appendFrom(table);
        EXPECT_EQ(row.recordCount(), 1);
        return row.isEmpty() ? QVariant() : row.value(0, QLatin1String(name));
    };
    // Compares the day alone and leaves the time of day out.
    auto day = [](const QVariant& v) { return v.value<platform::DateTime>().date(); };

    TCapitalRecord city;
    city.Name = u"Rozpočtové opatření č. 10/2027"_s;
    city.BudgetYear = 2027;
    city.Description = u"Havárie vodovodu"_s;
    city.DeadLineDate = platform::DateTime::fromDate(QDate(2027, 8, 31));
    city.Notification = u"A"_s;
    city.NotificationDate = platform::DateTime::fromDate(QDate(2027, 8, 1));
    // The record goes out as JSON and the id of the stored row comes back; the row is then fetched
    // anew by that id, so what is compared has passed through the server.
    const qint64 cityId = TdsnCapitalClient(channel).addRecord(wire::toJson(&city), u"DEFAULT"_s, false)->ID;
    const platform::ResultTable cityRow = TdsnCapitalClient(channel).getRecord(cityId);
    EXPECT_EQ(column(cityRow, "NAME").toString(), city.Name);
    EXPECT_EQ(column(cityRow, "CALC_YEAR").toInt(), city.BudgetYear);
    EXPECT_EQ(column(cityRow, "DESCRIPTION").toString(), city.Description);
    EXPECT_EQ(day(column(cityRow, "CALC_DEADLINE")), QDate(2027, 8, 31));
    EXPECT_EQ(column(cityRow, "NOTIF").toString(), u"A"_s);
    EXPECT_EQ(day(column(cityRow, "NOTIF_DATE")), QDate(2027, 8, 1));

    TCapitalOORecord department;
    department.IdSubjOO = env->sql(u"SELECT MIN(ID) FROM RO_SUBJ_OO"_s).toLongLong();
    department.Name = u"Požadavky - doplněk"_s;
    department.BudgetYear = 2028;
    department.Description = u"Doplněné akce"_s;
    department.DeadLineDate = platform::DateTime::fromDate(QDate(2027, 9, 30));
    // The notification date is left unset, in contrast to the city's record, to see how a missing
    // date comes back.
    department.Notification = u"N"_s;
    const qint64 departmentId
        = TdsnCapitalOOClient(channel).addRecord(wire::toJson(&department), u"DEFAULT"_s, false)->ID;
    const platform::ResultTable departmentRow = TdsnCapitalOOClient(channel).getRecord(departmentId);
    EXPECT_EQ(column(departmentRow, "ID_SUBJ_OO").toLongLong(), department.IdSubjOO);
    EXPECT_EQ(column(departmentRow, "NAME").toString(), department.Name);
    EXPECT_EQ(column(departmentRow, "CALC_YEAR").toInt(), department.BudgetYear);
    EXPECT_EQ(column(departmentRow, "DESCRIPTION").toString(), department.Description);
    EXPECT_EQ(day(column(departmentRow, "CALC_DEADLINE")), QDate(2027, 9, 30));
    EXPECT_EQ(column(departmentRow, "NOTIF").toString(), u"N"_s);
    // A missing date is recognised by a time value of zero or below, not by a null.
    EXPECT_LE(column(departmentRow, "NOTIF_DATE").value<platform::DateTime>().msecs(), 0)
        << "no date entered";
}

TEST_F(CapitalOfNovak, AnotherDepartmentsProposalIsRefusedByTheServerWhateverTheClientSends)
{
    TfrmCapitalOO window(nullptr, false);
    auto* combo = window.masterView()->findChild<QComboBox*>(u"cbbID_SUBJ_OO"_s);
    // This account may act for one department only, so the box offers no other and the test has to
    // go round it.
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), u"Odbor investic"_s);

    // A client that puts another department into its filter gets none of that department's
    // proposals listed, and the server refuses to write one.
    const qint64 traffic
        = env->sql(u"SELECT ID FROM RO_SUBJ_OO WHERE BUSSINESS_NAME = 'Odbor dopravy'"_s).toLongLong();
    // Writes the other department straight into the filter's data set, past the box, as a changed
    // client could do.
    platform::DataSet& filter = *window.masterView()->dmData()->mdFiltr();
    filter.edit();
    filter.setValue(u"ID_SUBJ_OO"_s, traffic);
    filter.post();
    window.masterView()->dmData()->SetFiltr();
    window.masterView()->moveTo(1);
    // The filter asks for the other department, yet its proposal must not be found, so the listing
    // is limited by more than the filter.
    EXPECT_FALSE(showName(proposals(window), u"Požadavky - Odbor dopravy - rok 2028"_s));
    int shown = 0;
    registers::setModalRunner([&](QDialog& d) {
        auto& dialog = dynamic_cast<TdlgRegister&>(d);
        // Accepts the card the first time and rejects it from the second time on. Without the
        // rejection the refused card would keep coming back.
        if (++shown > 1)
            return int(QDialog::Rejected);
        dialog.findChild<QLineEdit*>(u"edtNAME"_s)->setText(u"Požadavky - převzaté"_s);
        return int(QDialog::Accepted);
    });
    for (Action a : { registers::New }) {
        SCOPED_TRACE(a);
        shown = 0;
        MessageBoxes::reset();
        window.masterView()->action(a)->trigger();
        EXPECT_EQ(shown, 2) << "the card comes back after the refusal";
        // Exactly one message is expected, so the refusal is reported once and nothing else goes
        // wrong on the way.
        ASSERT_EQ(MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(MessageBoxes::shown().front().text.contains(u"nemůžete"_s))
            << qPrintable(MessageBoxes::shown().front().text);
    }
    // The message alone would not prove the refusal; the count shows that no row with the typed
    // name was stored.
    EXPECT_EQ(env->sql(u"SELECT COUNT(*) FROM PP_OO_CALC WHERE NAME = 'Požadavky - převzaté'"_s).toInt(), 0);
}

TEST_F(Capital, TheProposalsResetEmptiesTheSearchAndKeepsTheListUntilTheNextSearch)
{
    TfrmCapital window(nullptr, false);
    showProposal(window, u"Návrh kapitálového rozpočtu na rok 2028"_s);
    // Narrowed to a single proposal, so the list can be seen to keep its filter after the reset
    // and to grow after the next search.
    ASSERT_EQ(proposals(window).recordCount(), 1);
    window.pageControl()->setCurrentIndex(1);
    window.detailView()->findChild<QLineEdit*>(u"edtFULL_TEXT_PROJECT"_s)->setText(u"Zateplení"_s);
    window.detailView()->action(registers::Search)->trigger();
    // Takes the total from the paging and not the number of rows loaded, since the list may show
    // one page at a time.
    const int found = window.detailView()->dmData()->pgntn()->RecordCount();
    window.pageControl()->setCurrentIndex(0);

    window.masterView()->findChild<QAction*>(u"actFiltrReset"_s)->trigger();
    EXPECT_TRUE(window.masterView()->findChild<QLineEdit*>(u"edtFULL_TEXT"_s)->text().isEmpty());
    EXPECT_EQ(proposals(window).recordCount(), 1) << "the list keeps its filter";
    EXPECT_TRUE(window.detailView()->findChild<QLineEdit*>(u"edtFULL_TEXT_PROJECT"_s)->text().isEmpty());
    // The budgets' search is emptied by the same reset, and unlike the proposals they are read
    // again at once, so their total is already higher than the searched one.
    EXPECT_GT(window.detailView()->dmData()->pgntn()->RecordCount(), found)
        << "the budgets of all projects again";
    // Only this search applies the emptied fields to the proposals, and the list grows past the
    // one row.
    window.masterView()->action(registers::Search)->trigger();
    EXPECT_GT(proposals(window).recordCount(), 1);
}
