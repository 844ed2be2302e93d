// The obligations tab of a demo contract on the substitute server: an obligation with a new task,
// a linked schedule step and two obliged subjects, what a step's link offers, the description kept
// by an edit, and who may do what by demo account on the card.
#include "app/ClientOnServer.h"
#include "contracts/u_ContractWindows.h"
#include "contracts/u_frmProjectBond.h"
#include "contracts/u_frmProjectSubj.h"
#include "lists/u_dmDictionary.h"
#include "planning/u_frmProjectTask.h"
#include "planning/u_frmProjectTeam.h"
#include "platform/DataSet.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/DateEdit.h"
#include "project/u_Project.h"
#include "project/u_frmProjectList.h"
#include "support/WindowShots.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace registers;
using platform::MessageBoxes;

namespace {

// Drives the obligations tab and its modal cards through their commands and compares the lists,
// the enabled commands and the database after the steps. One client with its dictionary cache is
// shared by the suite; before each test the administrator logs in and one contract version gets
// fixed parties, roles and a schedule step. Helpers that run SQL write past the client, so the tab
// has to be opened or reloaded after them. A modal window is answered by a runner installed before
// the command that opens it. Error boxes fail a test unless it announced them.
const char* const DemoPassword = "Kormid-Demo-2026";

// The order of the members matters: the cache is built from the client's app, so client must be
// declared first, and it is then also destroyed last.
struct ObligationsEnvironment {
    // The text gives one "login = password" line to each of three accounts. It starts with a
    // QByteArray because two plain character pointers cannot be joined with +.
    ClientOnServer client { QByteArray("[accounts]\nsvobodova = ") + DemoPassword
        + "\ncerna = " + DemoPassword + "\ndvorak = " + DemoPassword + "\n" };
    std::unique_ptr<TdmDictionary> cache = std::make_unique<TdmDictionary>(*client.app);
};
// Created and deleted with the suite and null outside it, so the helpers that go through it can be
// called only while the suite is running.
ObligationsEnvironment* obligationsEnv = nullptr;

// Each test starts from the same contract with no obligations. SetUp fills version, project and
// step, and the insert helpers and openTab() work with these, so they cannot be used before it has
// run.
class ObligationsOnServer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        obligationsEnv = new ObligationsEnvironment;
        registerProjectWindows();
        registerContractWindows();
    }
    static void TearDownTestSuite()
    {
        delete obligationsEnv;
        obligationsEnv = nullptr;
    }
    void SetUp() override
    {
        // Logging in here makes each test start as the administrator, even after one that ended in
        // the middle of switching accounts.
        logIn(AppServerProcess::AdminLogin, AppServerProcess::AdminPassword);
        MessageBoxes::reset();
        version
            = number(u"SELECT v.ID FROM PP_PROJ_VER v JOIN PP_PROJ p ON p.ID = v.ID_PROJ WHERE p.ID_CAT = 2 "
                     "AND p.ACTIVE_VERSION = v.VERSION AND p.STATE = 'A' AND v.STATE = 'A' AND "
                     "v.ID_STATE = 30 ORDER BY v.ID LIMIT 1"_s);
        // Stops the set-up before anything is deleted when no contract fits the query.
        ASSERT_GT(version, 0);
        project = number(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version));
        // Kept as text and placed into the two deletes below. The links must go before the
        // obligations, because once those are deleted this subquery finds nothing.
        const QString bonds = u"SELECT ID FROM PP_PROJ_BOND WHERE ID_VER = %1"_s.arg(version);
        sql(u"DELETE FROM PP_PROJ_BOND_SUBJ WHERE ID_BOND IN (%1)"_s.arg(bonds));
        sql(u"DELETE FROM PP_PROJ_BOND_TASK WHERE ID_BOND IN (%1)"_s.arg(bonds));
        sql(u"DELETE FROM PP_PROJ_BOND WHERE ID_VER = %1"_s.arg(version));
        sql(u"DELETE FROM PP_PROJ_SUBJ WHERE ID_VER = %1"_s.arg(version));
        // The two parties share the address, phone and ICO and differ only in their name, which is
        // what pickParty() looks for.
        for (const char* firm : { "Stavby Kormidov s.r.o.", "Projekce Novotný a syn" })
            sql(u"INSERT INTO PP_PROJ_SUBJ (ID_VER, ID_SUBJ, EXTERNAL_FLAG, SUBJ_TYPE, BUSSINESS_NAME, "
                u"ADDRESS, "
                "PHONE, ICO, STATE, CREATE_ID_AUTH, CREATE_TIME) VALUES (%1, 1, 'A', 'MEMB', '%2', "
                "'Lipová 12, Kormidov', '777 123 456', '12345678', 'A', 1, '2026-01-05 09:00:00.000')"_s
                    .arg(version)
                    .arg(QString::fromUtf8(firm)));
        // The roles on the contract: novak created it, svobodova edits it, cerna is on its team.
        const qint64 novak = authOf("novak"), svobodova = authOf("svobodova"), cerna = authOf("cerna");
        // The creator is set on the project and on its version alike, and ID_MANAGER is cleared
        // there, so none of the accounts is the version's manager.
        sql(u"UPDATE PP_PROJ SET CREATE_ID_AUTH = %1 WHERE ID = %2"_s.arg(novak).arg(project));
        sql(u"UPDATE PP_PROJ_VER SET CREATE_ID_AUTH = %1, ID_MANAGER = NULL WHERE ID = %2"_s.arg(novak).arg(
            version));
        // All editors of the version are removed first, which leaves svobodova as the only one.
        sql(u"DELETE FROM PP_PROJ_EDITOR WHERE ID_VER = %1"_s.arg(version));
        sql(u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) VALUES (%1, %2, 'A')"_s.arg(version).arg(
            svobodova));
        // Just these two memberships are removed before they are inserted again, so neither
        // account is listed twice and the rest of the team stays.
        sql(u"DELETE FROM PP_PROJ_TEAM WHERE ID_VER = %1 AND ID_AUTH IN (%2, %3)"_s.arg(version)
                .arg(cerna)
                .arg(obligationsEnv->client.app->Identity()));
        sql(u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (%1, %2, 'Lucie Černá', "
            "'A')"_s.arg(version)
                .arg(cerna));
        // The administrator solves the tasks made here.
        sql(u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FULL_NAME, STATE) VALUES (%1, %2, 'Správce "
            u"systému', "
            "'A')"_s.arg(version)
                .arg(obligationsEnv->client.app->Identity()));
        step = number(u"SELECT MIN(ID) FROM PP_PROJ_TSH WHERE ID_VER = %1 AND STATE = 'A'"_s.arg(version));
        // MIN over no rows is NULL, which reads as 0, so this branch means that the version has no
        // active step and needs one.
        if (step <= 0) {
            sql(u"INSERT INTO PP_PROJ_TSH (ID_VER, STEP_NUMBER, NAME, START_DATE, STOP_DATE, STEP_LEVEL, "
                "STEP_TYPE, STEP_CODE, STATE, NOTIF) VALUES (%1, 1, 'Realizace stavby', "
                "'2026-04-01 00:00:00.000', '2026-09-30 00:00:00.000', 1, 'MAIN', 0, 'A', 'N')"_s.arg(
                    version));
            // The highest ID belongs to the step just inserted, as long as IDs grow and nothing
            // else writes in between.
            step = number(u"SELECT MAX(ID) FROM PP_PROJ_TSH"_s);
        }
    }
    void TearDown() override
    {
        // Runners hold references to local variables of the test that set them, so the last one is
        // dropped before a window of a later test could call it.
        setModalRunner({});
        // The boxes were reset in SetUp, so one shown during an earlier test is not counted
        // against this one.
        for (const auto& box : MessageBoxes::shown())
            if (box.kind == MessageBoxes::Kind::Error && !errorsExpected)
                ADD_FAILURE() << "error box: " << box.text.toStdString();
    }

    static QVariant sql(const QString& statement)
    {
        return obligationsEnv->client.behindTheClient(statement);
    }
    // NULL or a value that is not a number gives 0, which the callers treat as not found.
    static qint64 number(const QString& statement) { return sql(statement).toLongLong(); }
    static QString text(const QString& statement) { return sql(statement).toString(); }
    static qint64 authOf(const char* login)
    {
        return number(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = '%1'"_s.arg(QLatin1String(login)));
    }
    static void logIn(const char* login, const char* password)
    {
        obligationsEnv->client.logIn(login, password);
    }

    // Rows inserted before the call are in the list; those inserted later need ReloadData(). The
    // rights are given by hand here, whereas the account test gets its tab from a project card
    // that works them out.
    std::unique_ptr<TfrmProjectBond> openTab() const
    {
        auto tab = std::make_unique<TfrmProjectBond>(*obligationsEnv->client.app, nullptr, project, version);
        tab->resize(1300, 620);
        tab->setProjectID(u"S2026-004"_s);
        tab->setEditable(true);
        tab->setCanEditProject(true);
        return tab;
    }
    // The default 1 = 1 keeps the statement valid when no condition is given and counts all
    // obligations of the version. A condition with OR needs its own brackets, as it is joined by
    // AND.
    qint64 bondRows(const QString& where = u"1 = 1"_s) const
    {
        return number(
            u"SELECT COUNT(*) FROM PP_PROJ_BOND WHERE ID_VER = %1 AND %2"_s.arg(version).arg(where));
    }
    // The new obligation is in state 1, active, with notification on and a fixed description,
    // which the edit test later expects unchanged. The returned ID is the table's highest, so
    // nothing else may insert obligations in between.
    qint64 insertBond(const QString& name) const
    {
        sql(u"INSERT INTO PP_PROJ_BOND (ID_VER, ID_STATE, NAME, DESCRIPTION, TEXT_DURATION, NOTIF, STATE, "
            "CREATE_ID_AUTH, CREATE_TIME) VALUES (%1, 1, '%2', 'Popis z evidence smluv', 'do předání díla', "
            "'A', 'A', 1, '2026-05-04 10:00:00.000')"_s.arg(version)
                .arg(name));
        return number(u"SELECT MAX(ID) FROM PP_PROJ_BOND"_s);
    }
    // The solver and the creator are the same account, since one arg() replaces both places marked
    // %3. The tests call this while the administrator is logged in.
    qint64 insertTask(const QString& name) const
    {
        sql(u"INSERT INTO PP_PROJ_TASK (ID_VER, NAME, DESCRIPTION, SOLVER_ID_AUTH, DATE_SUBMISSION, "
            "DATE_SOLUTION, ID_SOLVE, NOTIF, ID_TYPE, PERIOD, PERIOD_TYPE, STATE, CREATE_ID_AUTH) VALUES "
            "(%1, "
            "'%2', '', %3, '2026-05-05 00:00:00.000', '2026-07-31 00:00:00.000', 1, 'N', 1, 0, 1, 'A', %3)"_s
                .arg(version)
                .arg(name)
                .arg(obligationsEnv->client.app->Identity()));
        return number(u"SELECT MAX(ID) FROM PP_PROJ_TASK"_s);
    }
    // The type says which table the task argument points to: "TASK" goes with an ID from
    // PP_PROJ_TASK and "TSH" with one from PP_PROJ_TSH, though both are stored in ID_TASK.
    void linkBehindTheClient(qint64 bond, qint64 task, const char* type) const
    {
        sql(u"INSERT INTO PP_PROJ_BOND_TASK (ID_BOND, ID_TASK, ID_VER, TASK_TYPE, CREATE_ID_AUTH, "
            u"CREATE_TIME) "
            "VALUES (%1, %2, %3, '%4', 1, '2026-05-06 08:00:00.000')"_s.arg(bond)
                .arg(task)
                .arg(version)
                .arg(QLatin1String(type)));
    }

    static QAction* act(TRegisterView* view, const char* name) { return view->command(QLatin1String(name)); }
    // Gathers the names of the enabled commands from the three views, so a test can compare the
    // whole set at once. The result is sorted, and the expected lists have to be in alphabetical
    // order too.
    static QStringList enabledOf(TfrmProjectBond& tab)
    {
        QStringList on;
        for (QAction* a :
            { tab.bondView()->action(New), tab.bondView()->action(Edit), tab.bondView()->action(Delete) })
            if (a->isEnabled())
                on << a->objectName();
        // Only direct children whose name starts with actBond are taken, which keeps out other
        // actions of the view and those of widgets inside it.
        for (TRegisterView* view : { tab.subjView(), tab.taskView() })
            for (QAction* a : view->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
                if (a->objectName().startsWith(u"actBond"_s) && a->isEnabled())
                    on << a->objectName();
        on.sort();
        return on;
    }

    // Answers the party picker with the party of that name.
    static ModalRunner pickParty(const QString& name)
    {
        // The name is copied because the runner is called after this function has returned. A
        // window of another type is recorded as a failure and rejected, so the command is
        // cancelled and not left waiting for an answer.
        return [name](QDialog& window) {
            auto* picker = dynamic_cast<TRegisterPicker*>(&window);
            EXPECT_NE(picker, nullptr);
            if (!picker)
                return int(QDialog::Rejected);
            TRegisterView* const view = picker->tab()->view();
            EXPECT_TRUE(view->dmData()->md()->locate(u"BUSSINESS_NAME"_s, { name })) << name.toStdString();
            view->UpdateControls();
            view->action(Select)->trigger();
            return int(QDialog::Accepted);
        };
    }

    qint64 version = 0, project = 0, step = 0;
    // Set by a test that provokes an error box. GoogleTest makes a new fixture object for each
    // test, so the next one starts with false again.
    bool errorsExpected = false;
};

// Answers the task card: a name and a due date, the administrator as the solver from the team.
ModalRunner taskCard(const QString& name, int& cards)
{
    // Answers two kinds of window: the task card, and the team picker that the card opens from its
    // solver button while the first call is still running. cards is a reference and must outlive
    // the use of the runner.
    return [name, &cards](QDialog& window) {
        if (auto* picker = dynamic_cast<TRegisterPicker*>(&window)) {
            TRegisterView* const view = picker->tab()->view();
            // This is the name under which SetUp put the administrator into the team.
            EXPECT_TRUE(view->dmData()->md()->locate(u"FULL_NAME"_s, { u"Správce systému"_s }));
            view->UpdateControls();
            view->action(Select)->trigger();
            return int(QDialog::Accepted);
        }
        ++cards;
        auto& card = dynamic_cast<TdlgProjectTask&>(window);
        card.findChild<QLineEdit*>(u"edtNAME"_s)->setText(name);
        // A task that already has a solver keeps him, so the picker is opened only for a card
        // without one.
        if (card.mdData()->value(u"SOLVER_ID_AUTH"_s).toLongLong() <= 0)
            card.findChild<QAbstractButton*>(u"btnSOLVER_PERSON_NAMEPick"_s)->click();
        card.findChild<platform::widgets::DateEdit*>(u"edtDATE_SOLUTION"_s)
            ->setDateTime(*platform::DateTime::fromParts(2026, 8, 31));
        // The fields were filled from code, so the card is refreshed by hand before its OK button
        // is read.
        card.UpdateControls();
        EXPECT_TRUE(card.btnOk()->isEnabled());
        return int(QDialog::Accepted);
    };
}

} // namespace

// An obligation made in the card, two obliged subjects from the contract's parties (one removed
// again after a question), a new task made for it, a task linked and a schedule step's link,
// which offers only its unlinking; each task operation leaves the links list on the link's row.
TEST_F(ObligationsOnServer, AnObligationWithItsTasksAStepAndTwoObligedSubjects)
{
    const auto tab = openTab();
    EXPECT_EQ(tab->pageControl()->currentIndex(), 0);
    EXPECT_EQ(tab->pageControl()->tabText(1), u"Povinné subjekty"_s);
    EXPECT_EQ(tab->pageControl()->tabText(2), u"Úkoly"_s);
    // Subjects and tasks belong to a current obligation, so on an empty list creating one is the
    // only command that may be on.
    EXPECT_EQ(enabledOf(*tab), QStringList { u"actBondNew"_s }) << "no obligation yet";

    // The card: content and a term save a new obligation.
    int cards = 0;
    // The card requires both the content and a term: OK is off when it opens, still off with the
    // content alone, and on once both are filled.
    setModalRunner([&](QDialog& window) {
        ++cards;
        auto& card = dynamic_cast<TdlgProjectBond&>(window);
        EXPECT_FALSE(card.btnOk()->isEnabled());
        card.findChild<QPlainTextEdit*>(u"memNAME"_s)->setPlainText(u"Předání staveniště zhotoviteli"_s);
        EXPECT_FALSE(card.btnOk()->isEnabled()) << "no term yet";
        card.findChild<QLineEdit*>(u"edtTEXT_DURATION"_s)->setText(u"do zahájení stavby"_s);
        EXPECT_TRUE(card.btnOk()->isEnabled());
        card.adjustSize();
        shootWindow(card, u"dlgProjectBond"_s);
        return int(QDialog::Accepted);
    });
    tab->bondView()->action(New)->trigger();
    EXPECT_EQ(cards, 1);
    // The runner entered neither the notification nor the state, so 'A' and 1 are what a new
    // obligation gets without the user's choice.
    ASSERT_EQ(bondRows(u"NAME = 'Předání staveniště zhotoviteli' AND NOTIF = 'A' AND ID_STATE = 1"_s), 1);
    // No condition on the name is needed, because SetUp removed the version's obligations and this
    // one is alone.
    const qint64 bond = number(u"SELECT ID FROM PP_PROJ_BOND WHERE ID_VER = %1"_s.arg(version));
    EXPECT_EQ(tab->dmData()->currentBond(), bond);
    EXPECT_EQ(tab->contentMemo()->toPlainText(), u"Předání staveniště zhotoviteli"_s);
    EXPECT_EQ(tab->dmData()->bond()->md()->value(u"NAME_STATE"_s).toString(),
        text(u"SELECT NAME FROM PP_BOND_STATE WHERE ID = 1"_s));

    // Two obliged subjects from the parties.
    tab->pageControl()->setCurrentIndex(1);
    EXPECT_TRUE(tab->dmData()->bondSubj()->md()->isEmpty());
    for (const QString& firm : { u"Stavby Kormidov s.r.o."_s, u"Projekce Novotný a syn"_s }) {
        setModalRunner(pickParty(firm));
        act(tab->subjView(), "actBondSubjNew")->trigger();
    }
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_BOND_SUBJ WHERE ID_BOND = %1"_s.arg(bond)), 2);
    // A reference to the tab's own list and not a copy, so the checks after the removal below read
    // its content at that time.
    const platform::DataSet& subjects = *tab->dmData()->bondSubj()->md();
    ASSERT_EQ(subjects.recordCount(), 2);
    EXPECT_EQ(subjects.value(u"BUSSINESS_NAME"_s).toString(), u"Projekce Novotný a syn"_s) << "the new row";
    EXPECT_EQ(subjects.value(u"ADDRESS"_s).toString(), u"Lipová 12, Kormidov"_s);
    shootWindow(*tab, u"frmProjectBond-subjects"_s);

    // Removing one asks first; No keeps it.
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    act(tab->subjView(), "actBondSubjDel")->trigger();
    // last() must not be called on an empty list, so a missing question ends the test here.
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    EXPECT_EQ(MessageBoxes::shown().last().text, u"Opravdu chcete povinný subjekt odebrat ze závazku?"_s);
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_BOND_SUBJ WHERE ID_BOND = %1"_s.arg(bond)), 2);
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    // The link is deleted and not archived: the count, which has no condition on state, falls from
    // 2 to 1.
    act(tab->subjView(), "actBondSubjDel")->trigger();
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_BOND_SUBJ WHERE ID_BOND = %1"_s.arg(bond)), 1);
    EXPECT_EQ(subjects.recordCount(), 1);

    // A new task for the obligation, linked by the server.
    tab->pageControl()->setCurrentIndex(2);
    const platform::DataSet& links = *tab->dmData()->bondTask()->md();
    EXPECT_TRUE(links.isEmpty());
    cards = 0;
    setModalRunner(taskCard(u"Zápis o předání staveniště"_s, cards));
    act(tab->taskView(), "actBondTaskNew")->trigger();
    EXPECT_EQ(cards, 1);
    const qint64 made = number(
        u"SELECT ID FROM PP_PROJ_TASK WHERE ID_VER = %1 AND NAME = 'Zápis o předání staveniště'"_s.arg(
            version));
    ASSERT_GT(made, 0);
    // The test inserted no link itself, so this row came from creating the task with the tab's
    // command.
    ASSERT_EQ(links.recordCount(), 1);
    EXPECT_EQ(links.value(u"ID_TASK"_s).toLongLong(), made);
    EXPECT_EQ(links.value(u"TASK_TYPE"_s).toString(), u"TASK"_s);

    // A task of the version linked through the picker.
    const qint64 other = insertTask(u"Kontrola BOZP na staveništi"_s);
    setModalRunner([&](QDialog& window) {
        auto& picker = dynamic_cast<TRegisterPicker&>(window);
        TRegisterView* const view = picker.tab()->view();
        // The task was inserted past the client, and the picker must list it without a reload of
        // the tab.
        EXPECT_TRUE(view->dmData()->md()->locate(u"ID"_s, { other }));
        view->UpdateControls();
        view->action(Select)->trigger();
        return int(QDialog::Accepted);
    });
    act(tab->taskView(), "actBondTaskAttach")->trigger();
    ASSERT_EQ(links.recordCount(), 2);
    EXPECT_EQ(links.value(u"ID_TASK"_s).toLongLong(), other) << "the new link is the current row";

    // A schedule step's link offers only its unlinking, and a double click on it opens nothing.
    linkBehindTheClient(bond, step, "TSH");
    tab->ReloadData();
    // The new task's link, the one attached through the picker and the step's link written
    // directly.
    ASSERT_EQ(links.recordCount(), 3);
    // The cast is needed to move the current row, since links is a const reference; no value in
    // the list is changed.
    ASSERT_TRUE(const_cast<platform::DataSet&>(links).locate(u"TASK_TYPE"_s, { u"TSH"_s }));
    tab->UpdateControls();
    // The reload read the shown page afresh; the subjects wait for their page.
    EXPECT_TRUE(tab->dmData()->bondSubj()->md()->isEmpty());
    // With the step's link current, the commands to edit, work on and archive a task are off,
    // while Detach stays on. actBondSubjDel is missing for another reason: the list of subjects is
    // empty after the reload, so there is no row to remove.
    EXPECT_EQ(enabledOf(*tab),
        (QStringList { u"actBondDel"_s, u"actBondEdit"_s, u"actBondNew"_s, u"actBondSubjNew"_s,
            u"actBondTaskAttach"_s, u"actBondTaskDetach"_s, u"actBondTaskNew"_s }));
    cards = 0;
    // Any window would be counted and rejected, so one opened by mistake shows up as a wrong count
    // and does not hold the run in a modal loop.
    setModalRunner([&](QDialog&) {
        ++cards;
        return int(QDialog::Rejected);
    });
    // Record numbers start at 1 and grid rows at 0, so record 3 is row 2; in the same way record
    // 1, set below, is double-clicked as row 0.
    emit tab->taskView()->grid()->rowDoubleClicked(links.recNo() - 1);
    EXPECT_EQ(cards, 0);
    shootWindow(*tab, u"frmProjectBond-tasks"_s);

    // Editing the first link's task keeps the list on that link, whatever the task's place in the
    // task register's own list.
    const_cast<platform::DataSet&>(links).setRecNo(1);
    // The ID of the link and not of the task is remembered, because the list has to stay on the
    // same link after the task is saved.
    const qint64 firstLink = links.value(u"ID"_s).toLongLong();
    tab->UpdateControls();
    cards = 0;
    // The task received its solver when it was made, so this time the runner only changes the name
    // and the date.
    setModalRunner(taskCard(u"Zápis o předání a převzetí staveniště"_s, cards));
    emit tab->taskView()->grid()->rowDoubleClicked(0);
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(links.value(u"ID"_s).toLongLong(), firstLink);
    EXPECT_EQ(links.value(u"NAME"_s).toString(), u"Zápis o předání a převzetí staveniště"_s);
    EXPECT_EQ(text(u"SELECT NAME FROM PP_PROJ_TASK WHERE ID = %1"_s.arg(made)),
        u"Zápis o předání a převzetí staveniště"_s);

    // Archiving the task itself asks, and the list stays on its link.
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    // Only the state of the task changes. Its link stays in place, so the list still has three
    // rows until the step is unlinked below.
    act(tab->taskView(), "actBondTaskDel")->trigger();
    EXPECT_EQ(text(u"SELECT STATE FROM PP_PROJ_TASK WHERE ID = %1"_s.arg(made)), u"N"_s);
    EXPECT_EQ(links.value(u"ID"_s).toLongLong(), firstLink);

    // Unlinking the step asks, and the link goes.
    ASSERT_TRUE(const_cast<platform::DataSet&>(links).locate(u"TASK_TYPE"_s, { u"TSH"_s }));
    tab->UpdateControls();
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    act(tab->taskView(), "actBondTaskDetach")->trigger();
    EXPECT_EQ(MessageBoxes::shown().last().text, u"Opravdu chcete úkol odpojit od závazku?"_s);
    EXPECT_EQ(number(u"SELECT COUNT(*) FROM PP_PROJ_BOND_TASK WHERE ID_BOND = %1 AND TASK_TYPE = 'TSH'"_s.arg(
                  bond)),
        0);
    // The link to the archived task and the link to the attached one remain.
    EXPECT_EQ(links.recordCount(), 2);

    tab->pageControl()->setCurrentIndex(0);
    shootWindow(*tab, u"frmProjectBond"_s);
}

// An edit of an obligation changes what the card shows and keeps the description it has no
// control for; a stored obligation without notification can be saved; an archived one is not
// edited, but still takes tasks and subjects.
TEST_F(ObligationsOnServer, AnEditKeepsTheDescriptionAndAnArchivedObligationStillTakesTasks)
{
    const qint64 bond = insertBond(u"Dodání projektové dokumentace"_s);
    // insertBond() stores the notification as 'A', so it is switched off here, before the tab
    // reads the row.
    sql(u"UPDATE PP_PROJ_BOND SET NOTIF = 'N' WHERE ID = %1"_s.arg(bond));
    const auto tab = openTab();
    ASSERT_EQ(tab->dmData()->currentBond(), bond);
    int cards = 0;
    setModalRunner([&](QDialog& window) {
        ++cards;
        auto& card = dynamic_cast<TdlgProjectBond&>(window);
        EXPECT_TRUE(card.btnOk()->isEnabled()) << "a stored obligation without notification";
        // Only the content is changed, so the old description found after the save shows that the
        // card passed on a value it does not display.
        card.findChild<QPlainTextEdit*>(u"memNAME"_s)->setPlainText(u"Dodání prováděcí dokumentace"_s);
        return int(QDialog::Accepted);
    });
    tab->bondView()->action(Edit)->trigger();
    EXPECT_EQ(cards, 1);
    EXPECT_EQ(
        text(u"SELECT NAME FROM PP_PROJ_BOND WHERE ID = %1"_s.arg(bond)), u"Dodání prováděcí dokumentace"_s);
    EXPECT_EQ(
        text(u"SELECT DESCRIPTION FROM PP_PROJ_BOND WHERE ID = %1"_s.arg(bond)), u"Popis z evidence smluv"_s);
    EXPECT_EQ(tab->contentMemo()->toPlainText(), u"Dodání prováděcí dokumentace"_s);

    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    // The obligation is archived with STATE 'N' but remains in the list as the current row, which
    // the last check depends on.
    tab->bondView()->action(Delete)->trigger();
    EXPECT_EQ(text(u"SELECT STATE FROM PP_PROJ_BOND WHERE ID = %1"_s.arg(bond)), u"N"_s);
    ASSERT_EQ(tab->dmData()->currentBond(), bond);
    tab->UpdateControls();
    // Edit and Delete are off, while the commands that add something stay on. Those that need a
    // subject or a link to work on are off because this obligation has none.
    EXPECT_EQ(enabledOf(*tab),
        (QStringList { u"actBondNew"_s, u"actBondSubjNew"_s, u"actBondTaskAttach"_s, u"actBondTaskNew"_s }));
}

// Removing an obliged subject the server no longer has shows the server's refusal.
TEST_F(ObligationsOnServer, AFailedRemovalOfAnObligedSubjectIsShown)
{
    const qint64 bond = insertBond(u"Předání staveniště"_s);
    const qint64 party = number(u"SELECT MIN(ID) FROM PP_PROJ_SUBJ WHERE ID_VER = %1"_s.arg(version));
    sql(u"INSERT INTO PP_PROJ_BOND_SUBJ (ID_BOND, ID_PROJECT_SUBJ, CREATE_ID_AUTH, CREATE_TIME) VALUES (%1, "
        u"%2, "
        "1, '2026-05-04 10:00:00.000')"_s.arg(bond)
            .arg(party));
    const auto tab = openTab();
    // The subjects are read when their page is shown, so the page must be opened while the row
    // still exists.
    tab->pageControl()->setCurrentIndex(1);
    ASSERT_EQ(tab->dmData()->bondSubj()->md()->recordCount(), 1);
    // Deleted past the client after the list was loaded, so the tab still offers a subject that
    // the server can no longer find.
    sql(u"DELETE FROM PP_PROJ_BOND_SUBJ WHERE ID_BOND = %1"_s.arg(bond));
    // TearDown would otherwise fail the test for the very box it provokes.
    errorsExpected = true;
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    act(tab->subjView(), "actBondSubjDel")->trigger();
    ASSERT_FALSE(MessageBoxes::shown().isEmpty());
    // The question shown before the removal is in the same list, so the last box is the one to
    // look at.
    EXPECT_EQ(MessageBoxes::shown().last().kind, MessageBoxes::Kind::Error);
}

// The card hands its rights to the tab: the contract's owner and its editor change obligations,
// a member of its team and an outsider only look.
TEST_F(ObligationsOnServer, WhoMayChangeObligationsByDemoAccount)
{
    const qint64 bond = insertBond(u"Předání staveniště"_s);
    // The linked task, like the subject inserted below, gives the commands that need a current row
    // something to work on; without them the full list of commands could not be reached.
    linkBehindTheClient(bond, insertTask(u"Zápis o předání staveniště"_s), "TASK");
    const qint64 party = number(u"SELECT MIN(ID) FROM PP_PROJ_SUBJ WHERE ID_VER = %1"_s.arg(version));
    sql(u"INSERT INTO PP_PROJ_BOND_SUBJ (ID_BOND, ID_PROJECT_SUBJ, CREATE_ID_AUTH, CREATE_TIME) VALUES (%1, "
        u"%2, "
        "1, '2026-05-04 10:00:00.000')"_s.arg(bond)
            .arg(party));
    // Written in alphabetical order, as enabledOf() returns it.
    const QStringList everything = { u"actBondDel"_s, u"actBondEdit"_s, u"actBondNew"_s, u"actBondSubjDel"_s,
        u"actBondSubjNew"_s, u"actBondTaskAttach"_s, u"actBondTaskDel"_s, u"actBondTaskDetach"_s,
        u"actBondTaskEdit"_s, u"actBondTaskNew"_s, u"actBondTaskWork"_s };
    // One account for each role set up above: novak is the creator, svobodova the editor and cerna
    // a member of the team, while dvorak is given no role.
    const struct {
        const char* login;
        const char* password;
        bool changes;
    } cases[] = { { "novak", "Kormid-Novak-2026", true }, { "svobodova", DemoPassword, true },
        { "cerna", DemoPassword, false }, { "dvorak", DemoPassword, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        // The login comes before the card is created, so the rights the card passes to the tab are
        // those of this account.
        logIn(c.login, c.password);
        TfrmProjectList card(*obligationsEnv->client.app, nullptr, project, version);
        ASSERT_NE(card.action(u"actContractBond"_s), nullptr);
        card.action(u"actContractBond"_s)->trigger();
        auto* const tab = qobject_cast<TfrmProjectBond*>(card.tab(u"TfrmProjectBond"_s));
        // The cast gives null when the command opened no such tab, and the lines below would then
        // use a null pointer.
        ASSERT_NE(tab, nullptr);
        ASSERT_EQ(tab->dmData()->currentBond(), bond);
        // Each page is shown once so that its list gets loaded. The counts below also confirm that
        // turning to the tasks leaves the subjects in place, as the removal of a subject can be
        // enabled only with a row there.
        for (int page : { 1, 2 })
            tab->pageControl()->setCurrentIndex(page);
        EXPECT_EQ(tab->dmData()->bondTask()->md()->recordCount(), 1);
        EXPECT_EQ(tab->dmData()->bondSubj()->md()->recordCount(), 1);
        tab->UpdateControls();
        // The outcome is all or nothing: accounts without the right to change still see the
        // obligation, its task and its subject, but no command is on.
        EXPECT_EQ(enabledOf(*tab), c.changes ? everything : QStringList());
    }
    // The client is shared by the suite, so it is left with the administrator logged in.
    logIn(AppServerProcess::AdminLogin, AppServerProcess::AdminPassword);
}

// The demo contracts come with obligations whose states, linked tasks and steps and obliged
// subjects the tab shows as the server joins them.
TEST_F(ObligationsOnServer, ADemoContractShowsItsObligationsWithTheirLinksAndSubjects)
{
    // The version that SetUp empties is left out of the search, since its obligations are not
    // those of the demo data.
    const qint64 bond = number(u"SELECT b.ID FROM PP_PROJ_BOND b WHERE b.STATE = 'A' AND b.ID_VER <> %1 AND "
                               "EXISTS (SELECT 1 FROM PP_PROJ_BOND_TASK t WHERE t.ID_BOND = b.ID AND "
                               "t.TASK_TYPE = 'TSH') AND EXISTS (SELECT 1 FROM PP_PROJ_BOND_SUBJ s WHERE "
                               "s.ID_BOND = b.ID) ORDER BY b.ID LIMIT 1"_s.arg(version));
    ASSERT_GT(bond, 0) << "a demo obligation with a step and a subject";
    const qint64 demoVersion = number(u"SELECT ID_VER FROM PP_PROJ_BOND WHERE ID = %1"_s.arg(bond));
    const qint64 demoProject = number(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(demoVersion));
    // No rights are set on this tab, as the test only reads what it shows.
    TfrmProjectBond tab(*obligationsEnv->client.app, nullptr, demoProject, demoVersion);
    tab.resize(1300, 620);
    platform::DataSet& bonds = *tab.dmData()->bond()->md();
    ASSERT_FALSE(bonds.isEmpty());
    for (int row = 0; row < bonds.recordCount(); ++row) {
        EXPECT_FALSE(bonds.value(row, u"NAME"_s).toString().isEmpty());
        EXPECT_FALSE(bonds.value(row, u"NAME_STATE"_s).toString().isEmpty()) << "a state from the code list";
    }
    shootWindow(tab, u"frmProjectBond-demo"_s);
    // The found obligation becomes the current one, so the pages opened next load its links and
    // its subjects.
    ASSERT_TRUE(bonds.locate(u"ID"_s, { bond }));
    tab.pageControl()->setCurrentIndex(2);
    const platform::DataSet& links = *tab.dmData()->bondTask()->md();
    QStringList kinds;
    // The rows are read by number, which leaves the current row where it is.
    for (int row = 0; row < links.recordCount(); ++row) {
        kinds << links.value(row, u"TASK_TYPE"_s).toString();
        EXPECT_FALSE(links.value(row, u"NAME"_s).toString().isEmpty()) << "the task's or step's name";
    }
    // The query at the start asked for an obligation with a linked step, so this kind must be
    // among the links whatever else is there.
    EXPECT_TRUE(kinds.contains(u"TSH"_s));
    shootWindow(tab, u"frmProjectBond-demo-tasks"_s);
    tab.pageControl()->setCurrentIndex(1);
    const platform::DataSet& subjects = *tab.dmData()->bondSubj()->md();
    // The next line reads the current row, which an empty list does not have.
    ASSERT_FALSE(subjects.isEmpty());
    EXPECT_FALSE(subjects.value(u"BUSSINESS_NAME"_s).toString().isEmpty()) << "the party's data, joined";
    shootWindow(tab, u"frmProjectBond-demo-subjects"_s);
}
