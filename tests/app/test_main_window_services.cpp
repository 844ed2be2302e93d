/*
 * Exercises the main window as the keeper of its subwindows and the receiver of announcements from
 * other windows. Login and logout start and end the cache, the queue and the project list, and the
 * fakes write each step into calls, so the order can be compared. Cards are opened by project and
 * version, then reloaded, closed or made to fail, either by direct calls or by signals of
 * dmApp->changes(). settle() stands between an action and its checks wherever windows may still be
 * closing. The login timer and the window menu come last.
 */
#include "MainWindowFixture.h"
#include "app/u_dmMain.h"
#include "support/HangGuard.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using MainWindowServices = MainWindowFixture;

// The MDI area wraps each widget in a subwindow, which becomes its parent. The result is null for
// a widget that lies elsewhere; the argument itself must not be null.
QMdiSubWindow* subOf(QWidget* widget)
{
    return qobject_cast<QMdiSubWindow*>(widget->parentWidget());
}

TEST_F(MainWindowServices, LoginLogoutLoginOfAnotherUserLeavesNothingOfTheFirst)
{
    // The rights the next login hands out. Left unset, as in
    // CancelledLoginLeavesEverythingAsItWas, the login counts as cancelled and nothing follows the
    // "login" call.
    m_nextUser = QStringList { u"Role_I_Am_Contact"_s, u"Role_Admin"_s };
    window().action(u"actLogin"_s)->trigger();
    EXPECT_EQ(calls, (QStringList { u"login"_s, u"cache create"_s, u"queue start"_s, u"project list"_s }));
    ASSERT_NE(window().getProjectWindow(), nullptr);
    window().openProjectList(1, 10);
    window().openContractList(2, 20);
    window().action(u"actCapitalReport"_s)->trigger();
    window().addReportPreview(new QWidget);
    // The project list opened by the login, the two cards, the capital report and the preview.
    EXPECT_EQ(window().mdiArea()->subWindowList().size(), 5);

    calls.clear();
    window().action(u"actLogout"_s)->trigger();
    settle();
    // The queue has to stop before the cache is freed.
    EXPECT_EQ(calls, (QStringList { u"queue stop"_s, u"cache free"_s }));
    EXPECT_TRUE(window().mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(dmApp->ServerConnected());
    EXPECT_EQ(enabledActions().count(u"actLogin"_s), 1u);
    EXPECT_EQ(enabledActions().count(u"actLogout"_s), 0u);

    // The second user has no contact role: a fresh cache, no queue and no project list.
    calls.clear();
    m_nextUser = QStringList { u"Role_Contact_Edit"_s };
    window().action(u"actLogin"_s)->trigger();
    // Compared as a whole list, so a queue or project list started by rights left over from the
    // first user would show up here.
    EXPECT_EQ(calls, (QStringList { u"login"_s, u"cache create"_s }));
    EXPECT_EQ(window().getProjectWindow(), nullptr);
    EXPECT_TRUE(window().mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(window().action(u"actProjectList"_s)->isEnabled());
    EXPECT_FALSE(window().action(u"actStrategicPlain"_s)->isEnabled());
    EXPECT_TRUE(window().action(u"actContact"_s)->isEnabled());
}

TEST_F(MainWindowServices, CancelledLoginLeavesEverythingAsItWas)
{
    window().action(u"actLogin"_s)->trigger();
    EXPECT_EQ(calls, QStringList { u"login"_s });
    EXPECT_FALSE(dmApp->ServerConnected());
    EXPECT_TRUE(window().action(u"actLogin"_s)->isEnabled());
}

TEST_F(MainWindowServices, ProjectListIsSingleRestoredAndPlacedBelowTheClientArea)
{
    logIn({ u"Role_I_Am_Contact"_s });
    window().UpdateControls();
    window().show();
    // A client area of 1020 x 615 below the menu bar, the status bar included.
    window().resize(1020, 615 + window().menuWidget()->height());
    settle();
    // Makes sure the window really got the height asked for, since the geometry below is derived
    // from it.
    ASSERT_EQ(window().centralWidget()->height() + window().statusBar()->height(), 615);
    window().action(u"actProjectList"_s)->trigger();
    QWidget* const list = window().getProjectWindow();
    ASSERT_NE(list, nullptr);
    // The list is 50 smaller than the client area each way: 1020 - 50 = 970 and 615 - 50 = 565.
    EXPECT_EQ(subOf(list)->geometry(), QRect(0, 0, 970, 565));

    // A second trigger must restore the minimized list, not make another: the pointer stays the
    // same and the fake counts one creation.
    subOf(list)->showMinimized();
    window().action(u"actProjectList"_s)->trigger();
    EXPECT_FALSE(subOf(list)->isMinimized());
    EXPECT_EQ(window().getProjectWindow(), list);
    EXPECT_EQ(calls.count(u"project list"_s), 1);
}

TEST_F(MainWindowServices, CardsAreOnePerProjectAndVersion)
{
    window().openProjectList(1, 10);
    window().openProjectList(1, 10);
    EXPECT_EQ(cards().size(), 1u);
    window().openProjectList(1, 11);
    window().openContractList(2, 20);
    window().openContractList(1, 10);
    // Five calls give three cards: (1,10) is asked for three times, twice as a project and once as
    // a contract, and (1,11) and (2,20) once each.
    ASSERT_EQ(cards().size(), 3u);
    // Only a new card takes the contract look; an open one is shown unchanged.
    EXPECT_FALSE(cards()[0]->contractLook);
    EXPECT_TRUE(cards()[2]->contractLook);

    // Takes the project alone, so both versions of project 1 close and project 2 stays.
    window().closeProjectList(1);
    settle();
    ASSERT_EQ(cards().size(), 1u);
    EXPECT_EQ(cards()[0]->IDProject(), 2);
}

TEST_F(MainWindowServices, ReloadsReachTheRightCards)
{
    window().openProjectList(1, 10);
    window().openProjectList(1, 11);
    window().openProjectList(1, 12);
    window().openProjectList(2, 10);
    const auto open = cards();

    // The version passed in is the one left out, so (1,10) must not reload. The sum accepts either
    // of the other two versions, but exactly one reload in total.
    window().updateOtherProjectList(1, 10);
    EXPECT_EQ(open[0]->reloads, 0);
    EXPECT_EQ(open[1]->reloads + open[2]->reloads, 1);
    EXPECT_EQ(open[3]->reloads, 0);

    window().updateCurrentProjectList(2, 10);
    // No card shows project 3, so this call must pass without effect and the count stays at one.
    window().updateCurrentProjectList(3, 10);
    EXPECT_EQ(open[3]->reloads, 1);
}

// What a window announces reaches the cards and the project list the main window keeps: which of
// the open cards (project, version) reload, which close, and which grid of the list reloads.
TEST_F(MainWindowServices, AnnouncedChangesReachTheSubscribedWindows)
{
    using Table = TChangeNotifier::Table;
    struct Case {
        const char* name;
        std::function<void(TChangeNotifier&)> announce;
        std::vector<int> reloads; // of the cards (1,10), (1,11), (2,10)
        std::vector<bool> open;
        int projectGrid;
        int contractGrid;
    };
    // projectChanged() spares the version it names: (1, 10) reloads (1,11) alone. With -1 no
    // version is spared, so (2,10) reloads. projectRemoved(1) closes both cards of project 1
    // without reloading them.
    const std::vector<Case> cases {
        { "a version", [](TChangeNotifier& c) { emit c.versionChanged(2, 10); }, { 0, 0, 1 },
            { true, true, true }, 0, 0 },
        { "a version not open", [](TChangeNotifier& c) { emit c.versionChanged(1, 12); }, { 0, 0, 0 },
            { true, true, true }, 0, 0 },
        { "the other versions", [](TChangeNotifier& c) { emit c.projectChanged(1, 10); }, { 0, 1, 0 },
            { true, true, true }, 0, 0 },
        { "any version", [](TChangeNotifier& c) { emit c.projectChanged(2, -1); }, { 0, 0, 1 },
            { true, true, true }, 0, 0 },
        { "the projects", [](TChangeNotifier& c) { emit c.tableChanged(Table::Projects); }, { 0, 0, 0 },
            { true, true, true }, 1, 0 },
        { "the contracts", [](TChangeNotifier& c) { emit c.tableChanged(Table::Contracts); }, { 0, 0, 0 },
            { true, true, true }, 0, 1 },
        { "a project archived", [](TChangeNotifier& c) { emit c.projectRemoved(1); }, { 0, 0, 0 },
            { false, false, true }, 0, 0 },
        { "the project list closing", [](TChangeNotifier& c) { emit c.allCardsClosing(); }, { 0, 0, 0 },
            { false, false, false }, 0, 0 },
    };
    logIn({ u"Role_I_Am_Contact"_s });
    window().UpdateControls();
    window().action(u"actProjectList"_s)->trigger();
    auto* const list = qobject_cast<FakeProjectList*>(window().getProjectWindow());
    ASSERT_NE(list, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the cards of the previous case but not the project list, which is opened once and
        // shared by the cases. That is why its two counters are set back to zero below.
        window().CloseAllProjectList();
        settle();
        list->projectGridReloads = list->contractGridReloads = 0;
        window().openProjectList(1, 10);
        window().openProjectList(1, 11);
        window().openProjectList(2, 10);
        // A QPointer turns null when its card is deleted, so a closed card can be recognized
        // without touching freed memory.
        std::vector<QPointer<FakeCard>> open;
        for (FakeCard* card : cards())
            open.emplace_back(card);
        ASSERT_EQ(open.size(), 3u);
        c.announce(dmApp->changes());
        settle();
        for (size_t i = 0; i < open.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(!open[i].isNull(), c.open[i]);
            // Only a card still open can be asked for its reloads; for a closed one the zero in
            // the table is not checked.
            if (open[i])
                EXPECT_EQ(open[i]->reloads, c.reloads[i]);
        }
        EXPECT_EQ(list->projectGridReloads, c.projectGrid);
        EXPECT_EQ(list->contractGridReloads, c.contractGrid);
    }
}

TEST_F(MainWindowServices, RequestedCardsAndPreviewsOpenInTheMainWindow)
{
    // The last argument decides the contract look of the new card.
    emit dmApp->changes().cardRequested(3, 30, true);
    emit dmApp->changes().cardRequested(4, 40, false);
    ASSERT_EQ(cards().size(), 2u);
    EXPECT_EQ(cards()[0]->IDProject(), 3);
    EXPECT_TRUE(cards()[0]->contractLook);
    EXPECT_FALSE(cards()[1]->contractLook);

    auto* const preview = new QWidget;
    EXPECT_TRUE(dmApp->changes().offerPreview(preview));
    EXPECT_EQ(window().mdiArea()->subWindowList().size(), 3);
    EXPECT_EQ(subOf(preview)->widget(), preview);

    // Nobody shows a preview without the main window: the report shows it itself.
    m_window.reset();
    settle();
    QWidget alone;
    // With the window gone nobody takes the widget, and false tells the caller that it still owns
    // it. This is why a widget on the stack will do here; a taker would own and delete it.
    EXPECT_FALSE(dmApp->changes().offerPreview(&alone));
}

TEST_F(MainWindowServices, CardFailingToReloadKeepsTheAnnouncerGoing)
{
    window().openProjectList(1, 10);
    cards()[0]->failingReload = true;
    // The slot runs inside the emit, so an exception leaving it would hit the window that
    // announced the change. The reload count shows that the card was reached before it failed.
    EXPECT_NO_THROW(emit dmApp->changes().versionChanged(1, 10));
    EXPECT_EQ(cards()[0]->reloads, 1);
}

TEST_F(MainWindowServices, GridReloadsGoToTheOpenProjectList)
{
    // No project list is open yet, so these two calls must do nothing. They are not kept for later
    // either: the counts at the end are 1 and 2, from the calls after the list opened.
    window().updateProjectGrid();
    window().updateContractGrid();
    logIn({ u"Role_I_Am_Contact"_s });
    window().UpdateControls();
    window().action(u"actProjectList"_s)->trigger();
    auto* const list = qobject_cast<FakeProjectList*>(window().getProjectWindow());
    ASSERT_NE(list, nullptr);
    window().updateProjectGrid();
    window().updateContractGrid();
    window().updateContractGrid();
    EXPECT_EQ(list->projectGridReloads, 1);
    EXPECT_EQ(list->contractGridReloads, 2);
}

TEST_F(MainWindowServices, FailingCardDoesNotKeepTheOthersFromUpdating)
{
    window().openProjectList(1, 10);
    window().openProjectList(2, 10);
    auto open = cards();
    // The failing card was opened first, ahead of the one that is checked.
    open[0]->failing = true;
    // Opening may already have updated the card, so the increase counts, not the total.
    const int before = open[1]->updates;
    EXPECT_NO_THROW(window().UpdateControls());
    EXPECT_EQ(open[1]->updates, before + 1);
}

TEST_F(MainWindowServices, LoginTimerRunsTheLoginAction)
{
    // The login module has to exist before the window, because making the window is what arms the
    // module's timer. The fixture's own window is therefore dropped and a new one made below.
    m_window.reset();
    TdmMain loginModule;
    QTimer* const timer = loginModule.timerShowLogin();
    EXPECT_FALSE(timer->isActive()) << "the module alone does not arm it";
    m_window = std::make_unique<TfrmMain>();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_TRUE(calls.isEmpty()) << "the login waits for the message loop";
    // HangGuardMs is just an upper limit; the wait ends as soon as the login is recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, HangGuardMs));
    EXPECT_EQ(calls, QStringList { u"login"_s });
    EXPECT_FALSE(timer->isActive()) << "it fires once";
}

TEST_F(MainWindowServices, WindowMenuListsTheOpenWindowsAndActivatesTheChosenOne)
{
    window().openProjectList(1, 10);
    window().openProjectList(2, 20);
    auto* const menu = window().findChild<QMenu*>(u"miWindows"_s);
    ASSERT_NE(menu, nullptr);
    // The second round shows that the list is rebuilt, not extended: entries left from the first
    // would push the count above five.
    for (int round = 0; round < 2; ++round) {
        // The entries are filled in when the menu is about to show, so the signal stands in for
        // opening it.
        emit menu->aboutToShow();
        const auto entries = menu->actions();
        ASSERT_EQ(entries.size(), 5); // cascade, tile, separator and the two cards
        EXPECT_EQ(entries[0]->objectName(), u"miWindowsCascade"_s);
        EXPECT_EQ(entries[1]->objectName(), u"miWindowsTile"_s);
        entries[3]->trigger();
        // Index 3 is the first entry after the separator and belongs to the card opened first,
        // which is also first in subWindowList().
        EXPECT_EQ(window().mdiArea()->activeSubWindow(), window().mdiArea()->subWindowList().first());
    }
}

} // namespace
