/*
 * Runs the import actions of the economy tab against one ClientOnServer that the whole suite
 * shares, with a new TdmQueue for each test. openTab builds a tab, plugs the actions into it and
 * then sets the rights, so a test can trigger an action straight away. Results are read back from
 * the queue's table, from the enabled state of the actions and, past the client, from the
 * database. Nothing here resets the database between tests, so the project a test picks matters:
 * what one test imports is still there for the next.
 */
#include "app/ClientOnServer.h"
#include "economy/u_EcoImportActions.h"
#include "economy/u_ProjectEcoKinds.h"
#include "economy/u_dmQueue.h"
#include "economy/u_frmProjectEcoDocs.h"
#include "economy/u_frmProjectEconomy.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "support/HangGuard.h"
#include "support/WindowShots.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;

namespace {

class EcoImportActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = new ClientOnServer("importDelayMs = 300\n"); }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void SetUp() override
    {
        MessageBoxes::reset();
        // The lowest project id with source documents serves most tests; the test that waits for a
        // finished import takes the highest one instead.
        project = env->behindTheClient(u"SELECT MIN(ID_PROJ) FROM EC_SOURCE_DOC"_s).toLongLong();
        queue.setCheckInterval(200);
    }
    void TearDown() override
    {
        // The runner is global and its lambda captures a test's locals by reference, so it has to
        // go before those locals could be used from another test.
        registers::setModalRunner({});
        MessageBoxes::reset();
    }

    // The tab as the card hands it down, with the import actions on it.
    struct Tab {
        // Only the form is owned here. The actions pointer is what plugInto returned, and Tab
        // never deletes it.
        std::unique_ptr<TfrmProjectEconomy> form;
        TEcoImportActions* actions;
        // Gives the form without const, so even a const Tab allows tab->UpdateControls() or a
        // change of rights.
        TfrmProjectEconomy* operator->() const { return form.get(); }
    };
    // The actions are plugged in before the rights are set, so they have to follow the later
    // setters. The defaults grant everything; a test takes away just what it is about.
    static Tab openTab(qint64 id, bool editable = true, bool economy = true, bool project = true)
    {
        Tab tab { std::make_unique<TfrmProjectEconomy>(*env->app, nullptr, id, id), nullptr };
        tab.actions = TEcoImportActions::plugInto(*tab.form);
        tab->setProjectID(u"P-TEST"_s);
        tab->setEditable(editable);
        tab->setCanEditProjectEconomy(economy);
        tab->setCanEditProject(project);
        return tab;
    }

    static inline ClientOnServer* env = nullptr;
    // openTab does not pass the queue to the actions, yet the tests find the triggered imports in
    // it.
    TdmQueue queue;
    qint64 project = 0;
};

// The first three flags are openTab's arguments in the same order; enabled is the expected
// outcome.
struct RightsCase {
    bool editable, economy, project, enabled;
};

TEST_F(EcoImportActionsTest, ImportNeedsAnEditableTabAndBothEditRights)
{
    // Besides all and nothing, each right is missing once on its own. If the action ignored the
    // economy right, for instance, only the third row would fail.
    const RightsCase cases[] = {
        { true, true, true, true },
        { false, true, true, false },
        { true, false, true, false },
        { true, true, false, false },
        { false, false, false, false },
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.editable << c.economy << c.project);
        const Tab tab = openTab(project, c.editable, c.economy, c.project);
        for (const auto& kind : economy::ecoKinds())
            EXPECT_EQ(tab.actions->load(kind.infix)->isEnabled(), c.enabled) << qPrintable(kind.infix);
        EXPECT_EQ(tab.actions->loadAll()->isEnabled(), c.enabled);
    }
}

TEST_F(EcoImportActionsTest, ActionsStandOnTheirPagesBeforeTheExport)
{
    const Tab tab = openTab(project);
    for (const auto& kind : economy::ecoKinds()) {
        SCOPED_TRACE(kind.infix.toStdString());
        const TRegisterView* view = tab->view(kind.infix);
        const QList<QAction*> bar = view->toolbar()->actions();
        const qsizetype load = bar.indexOf(tab.actions->load(kind.infix));
        // Must stop here: for a missing action indexOf gives -1, so load + 1 would point at the
        // first button and the check against the export would pass.
        ASSERT_GE(load, 0);
        EXPECT_EQ(bar.value(load + 1), tab.actions->loadAll());
        EXPECT_EQ(bar.contains(tab.actions->showDocs()), kind.infix == u"Con"_s);
        EXPECT_LT(load, bar.indexOf(view->action(registers::Export)));
        const QList<QAction*> popup = view->popupMenu()->actions();
        EXPECT_TRUE(popup.contains(tab.actions->load(kind.infix)));
        EXPECT_TRUE(popup.contains(tab.actions->loadAll()));
        EXPECT_FALSE(popup.contains(tab.actions->showDocs()));
    }
}

TEST_F(EcoImportActionsTest, ImportOfOneKindQueuesItAndDisablesItAndTheImportOfAll)
{
    const Tab tab = openTab(project);
    tab.actions->load(u"Bil"_s)->trigger();
    EXPECT_TRUE(MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(queue.isEcoDocExecute(project, u"BIL"_s));
    // This is the text id that openTab set, not the numeric project id used for the lookup above.
    EXPECT_EQ(queue.queueTable()->value(u"PROJECT_ID"_s).toString(), u"P-TEST"_s);
    EXPECT_FALSE(tab.actions->load(u"Bil"_s)->isEnabled());
    // One outstanding kind is enough to block the import of all, while the other kinds stay free.
    EXPECT_FALSE(tab.actions->loadAll()->isEnabled());
    EXPECT_TRUE(tab.actions->load(u"Con"_s)->isEnabled());
    EXPECT_EQ(
        env->behindTheClient(
               u"SELECT COUNT(*) FROM EC_IMPORT_JOB WHERE ID_PROJ = %1 AND DOC_TYPE = 'BIL' AND RESULT = 'RUN'"_s
                   .arg(project))
            .toLongLong(),
        1);

    // A card of the same project (another version, say) sees the import outstanding as well.
    const Tab other = openTab(project);
    // openTab grants this second tab all rights, so only the outstanding import can have disabled
    // the action.
    EXPECT_FALSE(other.actions->load(u"Bil"_s)->isEnabled());
}

TEST_F(EcoImportActionsTest, ImportOfAllKindsQueuesEveryKindOnce)
{
    const Tab tab = openTab(project);
    tab.actions->loadAll()->trigger();
    // The number is written out, so a new kind has to be counted here as well.
    EXPECT_EQ(queue.queueTable()->recordCount(), 11);
    for (const auto& kind : economy::ecoKinds())
        EXPECT_FALSE(tab.actions->load(kind.infix)->isEnabled()) << qPrintable(kind.infix);
    EXPECT_FALSE(tab.actions->loadAll()->isEnabled());
}

TEST_F(EcoImportActionsTest, RefusedImportQueuesNothing)
{
    // A project that does not exist: the server refuses the request.
    const Tab tab = openTab(987654321);
    // Opening a tab on an unknown project may already show messages. Dropping them leaves the
    // trigger's own error as the one counted below.
    MessageBoxes::clearShown();
    tab.actions->load(u"Ord"_s)->trigger();
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown()[0].kind, MessageBoxes::Kind::Error);
    EXPECT_TRUE(queue.queueTable()->isEmpty());
    // A refused import is not outstanding, so the user can try again.
    EXPECT_TRUE(tab.actions->load(u"Ord"_s)->isEnabled());
}

TEST_F(EcoImportActionsTest, FinishedImportShowsInTheListAndItsLastImport)
{
    // The spy has to exist before Start(), or an early signal would be missed.
    QSignalSpy checked(&queue, &TdmQueue::checked);
    queue.Start();
    ASSERT_TRUE(checked.wait(HangGuardMs));
    // A project whose documents no other test imports.
    const Tab tab = openTab(env->behindTheClient(u"SELECT MAX(ID_PROJ) FROM EC_SOURCE_DOC"_s).toLongLong());
    TRegisterView* bills = tab->view(u"Bil"_s);
    tab->pages()->setCurrentWidget(bills);
    auto* lastImport = bills->findChild<QLineEdit*>(u"edtEcoBilLastUpdate"_s);
    ASSERT_NE(lastImport, nullptr);
    const QString before = lastImport->text();
    const int rows = bills->dmData()->md()->recordCount();

    tab.actions->load(u"Bil"_s)->trigger();
    // qWaitFor keeps processing events while it polls, which lets the queue notice the end of the
    // job.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.queueTable()->isEmpty(); }, HangGuardMs));
    tab->UpdateControls();
    EXPECT_TRUE(tab.actions->load(u"Bil"_s)->isEnabled()) << "the import action is back once the job ended";
    bills->moveTo(1);
    EXPECT_NE(lastImport->text(), before);
    EXPECT_FALSE(lastImport->text().isEmpty());
    EXPECT_GT(bills->dmData()->md()->recordCount(), rows);
    if (!shotFolder().isEmpty()) {
        tab->resize(1100, 420);
        saveShot(*tab.form, u"tab-after-import"_s);
    }
    queue.Stop();
}

TEST_F(EcoImportActionsTest, DocumentsNeedACurrentImportedContract)
{
    // A project with both an imported contract and one entered by hand.
    const qint64 both
        = env->behindTheClient(
                 u"SELECT ID_PROJ FROM PP_PROJ_ECO_CON GROUP BY ID_PROJ HAVING "
                 "SUM(COALESCE(ID_DOC, 0) <> 0) > 0 AND SUM(COALESCE(ID_DOC, 0) = 0) > 0 LIMIT 1"_s)
              .toLongLong();
    // In the query a comparison counts as 1 or 0, so each SUM is a number of rows; COALESCE puts a
    // NULL ID_DOC with the contracts entered by hand.
    ASSERT_GT(both, 0);
    const Tab tab = openTab(both);
    platform::DataSet* contracts = tab->view(u"Con"_s)->dmData()->md();
    qint64 imported = 0;
    for (int row = 1; row <= contracts->recordCount(); ++row) {
        contracts->setRecNo(row);
        // Moving the record alone is not relied on: the rule is evaluated again for the row just
        // chosen.
        tab->UpdateControls();
        const bool isImported = contracts->value(u"ID_DOC"_s).toLongLong() != 0;
        EXPECT_EQ(tab.actions->showDocs()->isEnabled(), isImported) << row;
        if (isImported && imported == 0)
            imported = contracts->value(u"ID"_s).toLongLong();
    }
    ASSERT_GT(imported, 0);
    // The loop left the cursor on the last row, which may be one entered by hand.
    contracts->locate(u"ID"_s, { imported });
    tab->UpdateControls();
    // -1 means that no documents window came up, which keeps that apart from a window with 0
    // documents.
    qint64 opened = -1;
    registers::setModalRunner([&](QDialog& window) {
        if (auto* docs = qobject_cast<TfrmProjectEcoDocs*>(&window))
            opened = docs->documents()->recordCount();
        return int(QDialog::Rejected);
    });
    tab.actions->showDocs()->trigger();
    EXPECT_GE(opened, 0) << "the documents window opened for the imported contract";

    const qint64 none = env->behindTheClient(u"SELECT MIN(ID) FROM PP_PROJ WHERE ID_CAT = 1 AND ID NOT IN "
                                             "(SELECT ID_PROJ FROM PP_PROJ_ECO_CON)"_s)
                            .toLongLong();
    const Tab empty = openTab(none);
    EXPECT_FALSE(empty.actions->showDocs()->isEnabled()) << "an empty contracts list";
}

} // namespace
