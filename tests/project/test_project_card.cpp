// The project card with its detail tab, edit dialog, editors and actions, on the substitute server
// behind the real main window.
#include "addressbook/u_frmContact.h"
#include "addressbook/u_frmOrganization.h"
#include "app/MainWindowOnServer.h"
#include "app/u_WindowCatalog.h"
#include "app/u_frmMain.h"
#include "contracts/u_ContractWindows.h"
#include "lists/u_dmDictionary.h"
#include "opinions/u_OpinionWindows.h"
#include "planning/u_PlanningWindows.h"
#include "platform/DataSet.h"
#include "platform/MessageBoxes.h"
#include "platform/ServerError.h"
#include "platform/widgets/DateEdit.h"
#include "project/u_Project.h"
#include "project/u_dlgProject.h"
#include "project/u_dmProjectList.h"
#include "project/u_frmProject.h"
#include "project/u_frmProjectAction.h"
#include "project/u_frmProjectEditor.h"
#include "project/u_frmProjectList.h"
#include "project/u_frmProjectView.h"
#include "projectinfo/u_ProjectInfoWindows.h"
#include "server/u_RecProject.h"
#include "server/u_ServerClass.h"
#include "strategy/u_StrategyWindows.h"
#include "support/WindowShots.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_TreeList.h"
#include "toolkit/u_dlgRegister.h"
#include "toolkit/u_dmRegister.h"
#include "toolkit/u_frmRegister.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using platform::MessageBoxes;
using registers::Action;

namespace {

// The callback given to the base registers the window kinds a card can open as tabs, and a kind
// left out leaves its button hidden. The first test counts on bills, costs and economy being left
// out, so registering one of them here breaks that check. The login defaults to the administrator;
// the clerk suite passes its own.
struct Environment : MainWindowOnServer {
    explicit Environment(const char* login = AppServerProcess::AdminLogin,
        const char* password = AppServerProcess::AdminPassword)
        : MainWindowOnServer(
            [] {
                // The card's own tabs and those of the subsystems it hosts, budget and economy aside.
                registerProjectWindows();
                registerPlanningWindows();
                registerProjectInfoWindows();
                registerOpinionWindows();
                registerContractWindows();
                registerStrategyWindows();
            },
            QSize(1400, 900), login, password)
    {
    }
};
// One environment serves all the tests of a suite: SetUpTestSuite creates it and TearDownTestSuite
// drops it. Nothing in between puts the database back, so a row that one test changes stays
// changed for the tests after it unless that test restores it.
std::unique_ptr<Environment> env;

// Runs SQL past the client, so an open card knows nothing of a change made here until it is
// reloaded. Queries are written to give a single value, which the caller converts; for an UPDATE
// or INSERT the result is ignored.
QVariant behind(const QString& sql)
{
    return env->client.behindTheClient(sql);
}

// A project and its active version: "project id,version id" of the first row the condition gives.
std::pair<qint64, qint64> project(const QString& where, int skip = 0)
{
    // The helper reads one value per query, so both ids travel in one string: "12,34" becomes the
    // pair 12 and 34. The skip counts among the rows that match at the time of the call, so a test
    // that moves a project to another state shifts what later tests get. The condition must hold
    // no unfilled %1 or %2, as the second arg() would fill it.
    const QStringList ids
        = behind(u"SELECT p.ID || ',' || v.ID FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID AND "
                 "v.VERSION = p.ACTIVE_VERSION WHERE p.STATE = 'A' AND v.STATE = 'A' AND %1 ORDER BY p.ID "
                 "LIMIT 1 OFFSET %2"_s.arg(where)
                     .arg(skip))
              .toString()
              .split(u',');
    // An ASSERT cannot stand in a function that returns a value. With no matching row the empty
    // text splits into one part, the test is marked as failed, and the pair 0, 0 goes back to the
    // caller.
    EXPECT_EQ(ids.size(), 2) << "the demo data has " << where.toStdString();
    return ids.size() == 2 ? std::pair { ids[0].toLongLong(), ids[1].toLongLong() } : std::pair { 0LL, 0LL };
}

// The open cards of the main window, in the order they were opened.
std::vector<TfrmProjectList*> cards()
{
    // Carries out the pending deleteLater calls first. The test's steps run without an event loop
    // between them, so a card closed a moment ago could otherwise still be found among the
    // children and be counted as open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<TfrmProjectList*> open;
    // The main window may hold other kinds of windows, which the cast drops; a card whose
    // subwindow is hidden does not count as open either.
    for (QMdiSubWindow* sub : env->main->findChildren<QMdiSubWindow*>())
        if (auto* card = qobject_cast<TfrmProjectList*>(sub->widget()); card && !sub->isHidden())
            open.push_back(card);
    return open;
}

// Looks for both ids, because a project has one card per version once a new version is made. The
// pointer holds only until that card closes, and several commands close cards by themselves, so
// tests open or look up the card again afterwards.
TfrmProjectList* card(qint64 ID, qint64 IDVer)
{
    for (TfrmProjectList* c : cards())
        if (c->IDProject() == ID && c->IDVersion() == IDVer)
            return c;
    return nullptr;
}

// Opens the card through the main window, as the lists would, and then looks it up among the open
// ones. The flag picks the look and not the kind of record: the same contract can be opened either
// way. The result may be null, since the check here does not stop the test.
TfrmProjectList* open(std::pair<qint64, qint64> ids, bool contract = false)
{
    if (contract)
        env->main->openContractList(ids.first, ids.second);
    else
        env->main->openProjectList(ids.first, ids.second);
    TfrmProjectList* const c = card(ids.first, ids.second);
    EXPECT_NE(c, nullptr);
    return c;
}

// Finds the tab by the name of its class. The cast gives null when the tab is missing, and the
// callers use the result unchecked, relying on the card opening with its detail tab in place.
TfrmProjectView* detail(TfrmProjectList* c)
{
    return qobject_cast<TfrmProjectView*>(c->tab(u"TfrmProjectView"_s));
}

bool enabled(TfrmProjectView* view, const char* action)
{
    return view->action(QLatin1String(action))->isEnabled();
}

// What a user types replaces the field's text (the test keyboard has no Czech letters).
void type(QLineEdit* edit, const QString& text)
{
    // QLineEdit::setText sends textChanged but not textEdited, the signal kept for input by the
    // user. It is sent by hand here, so that whatever listens for typing reacts as it would at the
    // keyboard.
    edit->setText(text);
    emit edit->textEdited(text);
}

// A contact picker that chooses the person with this login identity.
registers::ModalRunner pickContact(qint64 identity)
{
    // The runner takes the place of the dialog's own modal loop and must return its result. The
    // identity is captured by value because the runner is called after this function has returned.
    // The cast to a reference throws if any window other than the contact list opens, which fails
    // the test.
    return [identity](QDialog& window) {
        auto& people = dynamic_cast<TfrmContact&>(window);
        // Select works on the current row, so the data set has to stand on the wanted person
        // before the action is triggered.
        EXPECT_TRUE(people.view()->dmData()->md()->locate(u"ID_AUTH"_s, { identity }));
        people.view()->action(registers::Select)->trigger();
        return window.result();
    };
}

void closeAll()
{
    // Closing leaves the cards to a deferred delete, so the posted deletes are carried out
    // straight after. Otherwise old cards would still exist when the test goes on or the next one
    // starts.
    env->main->CloseAllProjectList();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <class Base> class OnServer : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, which is why the bodies use
        // env without checking it.
        ASSERT_TRUE(env && env->client.app->ServerConnected());
        // Drops what earlier tests left, as some tests count the boxes shown: the refused save
        // expects exactly one.
        MessageBoxes::reset();
    }
    void TearDown() override
    {
        // The runners capture local variables of the test body by reference. Those are gone by
        // now, so the runner has to be taken off before anything opens another dialog.
        registers::setModalRunner({});
        closeAll();
    }
};

class ProjectCard : public OnServer<ProjectCard> {
protected:
    static void SetUpTestSuite() { env = std::make_unique<Environment>(); }
    static void TearDownTestSuite() { env.reset(); }
};

// The same fixture under an ordinary login, for rules the administrator cannot show because he may
// edit everything. The first suite drops its environment before this one creates its own, so env
// never has to serve two logins at once.
class ProjectCardAsClerk : public OnServer<ProjectCardAsClerk> {
protected:
    static void SetUpTestSuite() { env = std::make_unique<Environment>("novak", "Kormid-Novak-2026"); }
    static void TearDownTestSuite() { env.reset(); }
};

} // namespace

// Goes from the header to the rights handed down to the detail tab, then to the buttons and the
// reuse of tabs. Expected values are read from the database at run time, so the test does not
// depend on which project the demo data puts first.
TEST_F(ProjectCard, OpensWithItsHeaderItsDetailTabAndOnlyTheTabsThatExist)
{
    const auto ids = project(u"p.ID_CAT = 1 AND v.ID_STATE = 20"_s);
    TfrmProjectList* const c = open(ids);
    ASSERT_NE(c, nullptr);
    const QString projectId
        = behind(u"SELECT PROJECT_ID FROM PP_PROJ WHERE ID = %1"_s.arg(ids.first)).toString();
    const qint64 version
        = behind(u"SELECT VERSION FROM PP_PROJ_VER WHERE ID = %1"_s.arg(ids.second)).toLongLong();
    // The number is trimmed for the title only; ProjectID() below is expected to give it just as
    // the database stores it.
    EXPECT_EQ(c->windowTitle(), u"Karta projektu [%1-%2]"_s.arg(projectId.trimmed()).arg(version));
    EXPECT_EQ(c->findChild<QLineEdit*>(u"edtNAME"_s)->text(),
        behind(u"SELECT NAME FROM PP_PROJ WHERE ID = %1"_s.arg(ids.first)).toString());
    // isVisibleTo asks whether the toolbar would show if the card did. Plain isVisible would be
    // false for both toolbars here, because the main window itself is not on the screen.
    EXPECT_TRUE(c->projectToolbar()->isVisibleTo(c));
    EXPECT_FALSE(c->contractToolbar()->isVisibleTo(c));
    ASSERT_EQ(c->tabs()->count(), 1);
    EXPECT_EQ(c->tabs()->tabText(0), u"Detail projektu"_s);
    EXPECT_EQ(c->ProjectID(), projectId);
    EXPECT_TRUE(c->CanEditProject()) << "the administrator";
    EXPECT_TRUE(c->Editable());
    EXPECT_EQ(c->ProjectState(), 20);
    // The detail tab got the card's rights.
    EXPECT_TRUE(detail(c)->CanEditProject());
    EXPECT_EQ(detail(c)->ProjectState(), 20);
    // The edit right and the state go down to the tab, the economy right does not. The
    // administrator's card is used, so a wrong hand-over would show up as true.
    EXPECT_FALSE(detail(c)->CanViewProjectEconomy()) << "the card keeps it";

    // The buttons of kinds nobody registered are absent, the registered ones are there.
    for (const char* shown : { "actProjectView", "actProjectEditor", "actProjectAction", "actProjectTeam",
             "actProjectTask", "actProjectIndi", "actProjectInci" })
        EXPECT_TRUE(c->action(QLatin1String(shown))->isVisible()) << shown;
    for (const char* absent : { "actProjectBill", "actProjectCost", "actProjectEconomy" })
        EXPECT_FALSE(c->action(QLatin1String(absent))->isVisible()) << absent;
    EXPECT_FALSE(detail(c)->action(u"actContractPreview"_s)->isVisible()) << "a contract's command";

    // A second click activates the existing tab and creates nothing.
    c->action(u"actProjectEditor"_s)->trigger();
    ASSERT_EQ(c->tabs()->count(), 2);
    TProjectDetailForm* const editors = c->tab(u"TfrmProjectEditor"_s);
    ASSERT_NE(editors, nullptr);
    EXPECT_EQ(c->tabs()->tabText(1), u"Editoři"_s);
    EXPECT_TRUE(editors->CanEditProject());
    EXPECT_EQ(editors->ProjectID(), projectId);
    // Goes back to the first tab before the second click. Had the editors stayed current, the
    // click could do nothing at all and the check of the current tab would still pass.
    c->tabs()->setCurrentIndex(0);
    c->action(u"actProjectEditor"_s)->trigger();
    EXPECT_EQ(c->tabs()->count(), 2);
    EXPECT_EQ(c->tabs()->currentWidget(), editors);
    c->action(u"actProjectView"_s)->trigger();
    EXPECT_EQ(c->tabs()->count(), 2);
    EXPECT_EQ(c->tabs()->currentIndex(), 0);

    // The main window shows the open card again rather than a second one.
    env->main->openProjectList(ids.first, ids.second);
    EXPECT_EQ(cards().size(), 1u);
}

// Both economy buttons follow the card's right on every pass, not only when the card opens: a
// reload may take the right away.
TEST_F(ProjectCard, BothEconomyButtonsFollowTheRightOnEveryPass)
{
    // The catalog is shared by the whole program, so the two kinds are entered just for the
    // opening of this card. Their factories may return null because the buttons are never clicked
    // here.
    auto& tabs = TWindowCatalog::instance().projectTabs;
    for (const QString& kind : { u"TfrmProjectEconomy"_s, u"TfrmProjectEcoAll"_s })
        tabs[kind] = [](QWidget*, qint64, qint64) -> TProjectDetailForm* { return nullptr; };
    TfrmProjectList* const c = open(project(u"p.ID_CAT = 1 AND v.ID_STATE = 20"_s));
    // The entries go before the ASSERT below: a failed ASSERT leaves the test at once and would
    // keep them for the tests that expect these buttons to be hidden.
    for (const QString& kind : { u"TfrmProjectEconomy"_s, u"TfrmProjectEcoAll"_s })
        tabs.erase(kind);
    ASSERT_NE(c, nullptr);
    // The right is given, taken and given again, so a button that could only be switched off, or
    // that kept its first state, would fail.
    for (const bool right : { true, false, true }) {
        c->setCanViewProjectEconomy(right);
        EXPECT_EQ(c->action(u"actProjectEconomy"_s)->isEnabled(), right);
        EXPECT_EQ(c->action(u"actProjectEcoAll"_s)->isEnabled(), right);
    }
}

// The look of the card and the content of its detail tab are decided apart: the command that opens
// the card sets the title and the toolbar, while the record itself makes the detail tab show a
// contract. The second half opens the same contract as a project to prove it.
TEST_F(ProjectCard, ContractsShowTheContractLookOnTheCardOrOnlyOnTheDetailTab)
{
    const auto ids = project(u"p.ID_CAT = 2"_s);
    TfrmProjectList* const contract = open(ids, true);
    ASSERT_NE(contract, nullptr);
    EXPECT_EQ(contract->windowTitle(), u"Karta smlouvy se závazky"_s);
    EXPECT_FALSE(contract->projectToolbar()->isVisibleTo(contract));
    EXPECT_TRUE(contract->contractToolbar()->isVisibleTo(contract));
    EXPECT_EQ(contract->tabs()->tabText(0), u"Detail Smlouvy"_s);
    EXPECT_FALSE(detail(contract)->action(u"actProjectVerNew"_s)->isVisible());
    EXPECT_TRUE(detail(contract)->action(u"actContractPreview"_s)->isVisible());
    EXPECT_EQ(detail(contract)->action(u"actProjectVerEdit"_s)->text(), u"Editace smlouvy"_s);
    EXPECT_EQ(detail(contract)->fieldText(u"CONTRACT_NUM"_s, true),
        behind(u"SELECT CONTRACT_NUM FROM PP_PROJ WHERE ID = %1"_s.arg(ids.first)).toString());
    contract->action(u"actContractEditor"_s)->trigger();
    EXPECT_EQ(contract->tabs()->count(), 2);
    // The lookup in open() goes by the ids alone, so the contract card must be gone before the
    // same ids are opened in the other look; otherwise the old card could be taken for the new
    // one.
    closeAll();

    // Opened in the project look, a contract keeps the project toolbar; its detail tab shows a contract.
    TfrmProjectList* const asProject = open(ids, false);
    EXPECT_TRUE(asProject->projectToolbar()->isVisibleTo(asProject));
    EXPECT_TRUE(asProject->windowTitle().startsWith(u"Karta projektu ["_s));
    EXPECT_EQ(asProject->tabs()->tabText(0), u"Detail Smlouvy"_s);
}

// Takes one project through archiving and renewing and leaves it active again, as it was found.
// Both commands close the project's cards, so each stage opens a new card and no pointer from the
// stage before may be used.
TEST_F(ProjectCard, AnArchivedProjectOffersOnlyRenewingWhichClosesItsCards)
{
    const auto ids = project(u"p.ID_CAT = 1 AND v.ID_STATE = 10"_s, 1);
    // Reads the stored letter afresh at each call: A for an active project, N for an archived one.
    const auto archived
        = [&] { return behind(u"SELECT STATE FROM PP_PROJ WHERE ID = %1"_s.arg(ids.first)).toString(); };
    TfrmProjectList* const active = open(ids);
    ASSERT_NE(active, nullptr);
    EXPECT_FALSE(enabled(detail(active), "actProjectVerUndel"));
    // The answer has to be set before the trigger, because the question is asked and answered
    // inside that call.
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    detail(active)->action(u"actProjectVerDel"_s)->trigger();
    EXPECT_EQ(archived(), u"A"_s) << "a declined question sends nothing";
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    detail(active)->action(u"actProjectVerDel"_s)->trigger();
    EXPECT_EQ(archived(), u"N"_s);
    EXPECT_TRUE(cards().empty()) << "archiving closes the project's cards";

    // The ids from the start are used again. The helper that looks for a project takes active ones
    // only and would now pass over this one.
    TfrmProjectList* const c = open(ids);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->Editable());
    TfrmProjectView* const view = detail(c);
    EXPECT_TRUE(enabled(view, "actProjectVerUndel"));
    for (const char* off : { "actProjectVerNew", "actProjectVerEdit", "actProjectVerDel",
             "actProjectVerPrepare", "actProjectVerRun", "actProjectVerFinish" })
        EXPECT_FALSE(enabled(view, off)) << off;

    // Declining the question sends nothing.
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    view->action(u"actProjectVerUndel"_s)->trigger();
    EXPECT_EQ(behind(u"SELECT STATE FROM PP_PROJ WHERE ID = %1"_s.arg(ids.first)).toString(), u"N"_s);
    EXPECT_EQ(cards().size(), 1u);
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    view->action(u"actProjectVerUndel"_s)->trigger();
    EXPECT_EQ(behind(u"SELECT STATE FROM PP_PROJ WHERE ID = %1"_s.arg(ids.first)).toString(), u"A"_s);
    EXPECT_TRUE(cards().empty()) << "renewing closes the project's cards";

    // An active project opens with renewing off.
    TfrmProjectList* const again = open(ids);
    EXPECT_FALSE(enabled(detail(again), "actProjectVerUndel"));
}

// A card whose project cannot be read shows no number and lets nothing change.
TEST_F(ProjectCard, ACardWhoseProjectCannotBeReadOffersNoChange)
{
    // An id well past the highest version, so that nothing can be read: with a highest id of 120
    // it is 1120. The same number serves as project and as version.
    const qint64 missing = behind(u"SELECT MAX(ID) + 1000 FROM PP_PROJ_VER"_s).toLongLong();
    TfrmProjectList* const c = open({ missing, missing });
    ASSERT_NE(c, nullptr);
    // The title keeps its usual form with nothing to fill it: an empty project number before the
    // dash and version 0 after it.
    EXPECT_EQ(c->windowTitle(), u"Karta projektu [-0]"_s);
    EXPECT_FALSE(c->Editable());
    for (const char* off : { "actProjectVerNew", "actProjectVerEdit", "actProjectVerDel",
             "actProjectVerPrepare", "actProjectVerUndel" })
        EXPECT_FALSE(enabled(detail(c), off)) << off;
}

// The state moves the detail tab offers in each state, each answered by the server; what the
// client greys out the server refuses as well.
TEST_F(ProjectCard, StateMovesFollowTheirRulesOnTheCardAndOnTheServer)
{
    const auto ids = project(u"p.ID_CAT = 1 AND v.ID_STATE = 10"_s);
    TfrmProjectList* const c = open(ids);
    ASSERT_NE(c, nullptr);
    // Asks the database and not the card, so the checks below compare what the server stored with
    // what the card shows.
    const auto state = [&] {
        return behind(u"SELECT ID_STATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(ids.second)).toLongLong();
    };
    struct Step {
        const char* action; // the move made from the state before
        qint64 to;
        bool prepare, run, finish; // offered in the new state (the user is the administrator)
    };
    TfrmProjectView* const view = detail(c);
    // From state 10 all three moves are offered, so a project need not pass through each state in
    // turn. The steps below take the long way.
    EXPECT_TRUE(enabled(view, "actProjectVerPrepare"));
    EXPECT_TRUE(enabled(view, "actProjectVerRun"));
    EXPECT_TRUE(enabled(view, "actProjectVerFinish"));
    MessageBoxes::setNextAnswer(MessageBoxes::No);
    view->action(u"actProjectVerPrepare"_s)->trigger();
    EXPECT_EQ(state(), 10) << "a declined question sends nothing";
    // The version goes 10, 20, 30, 40 and back to 30. In 40 the run move is offered again while
    // finishing is not, and the last step uses it. Preparing is not offered again in any of the
    // states reached here.
    for (const Step& s : { Step { "actProjectVerPrepare", 20, false, true, true },
             Step { "actProjectVerRun", 30, false, false, true },
             Step { "actProjectVerFinish", 40, false, true, false },
             Step { "actProjectVerRun", 30, false, false, true } }) {
        SCOPED_TRACE(s.action);
        // An answer is set for each question anew, since each move asks one of its own.
        MessageBoxes::setNextAnswer(MessageBoxes::Yes);
        view->action(QLatin1String(s.action))->trigger();
        EXPECT_EQ(state(), s.to);
        // The card reloaded and handed the new state down.
        EXPECT_EQ(c->ProjectState(), s.to);
        EXPECT_EQ(view->ProjectState(), s.to);
        EXPECT_EQ(enabled(view, "actProjectVerPrepare"), s.prepare);
        EXPECT_EQ(enabled(view, "actProjectVerRun"), s.run);
        EXPECT_EQ(enabled(view, "actProjectVerFinish"), s.finish);
    }
    // One declined question and four accepted moves make at least five boxes. None may be an
    // error, which would mean that the server refused a move the card had offered.
    EXPECT_TRUE(MessageBoxes::shown().size() >= 5);
    for (const auto& box : MessageBoxes::shown())
        EXPECT_NE(box.kind, MessageBoxes::Kind::Error) << box.text.toStdString();

    // Past the client: a move the rules refuse is refused by the server too.
    TProjectRecordInit record;
    // Asks for the move from 30 to 20, which the loop has just shown to be greyed out in state 30.
    // The request goes straight to the server, so it is the server's own rule that answers.
    record.IdVersion = ids.second;
    record.IdState = 20;
    // Holds the connection open for as long as the client object uses its channel; without it the
    // call would have no channel to go through.
    TConnectionBracket bracket(*env->client.app);
    EXPECT_THROW(TdsnProjectClient(bracket.channel())
                     .changeState(TProjectRecordInit::ToJSON(&record), u"DEFAULT"_s, true),
        platform::ServerError);
    EXPECT_EQ(state(), 30);
}

// A new version opens a second card; the main window's services reload the cards of a project
// version by version and close them all.
TEST_F(ProjectCard, ANewVersionOpensASecondCardAndTheMainWindowKeepsBothCurrent)
{
    const auto ids = project(u"p.ID_CAT = 1 AND v.ID_STATE = 20"_s, 1);
    TfrmProjectList* const first = open(ids);
    ASSERT_NE(first, nullptr);
    int shown = 0;
    // The runner stands in for the user: it checks the dialog, fills in one field and returns
    // Accepted, upon which the detail tab saves. The counter proves that the dialog opened exactly
    // once, since a runner that is never called would check nothing.
    registers::setModalRunner([&](QDialog& window) {
        auto& dialog = dynamic_cast<TdlgProject&>(window);
        ++shown;
        EXPECT_FALSE(dialog.findChild<QLineEdit*>(u"edtNAME"_s)->isEnabled()) << "the project's own fields";
        EXPECT_EQ(dialog.pages()->currentWidget()->objectName(), u"tsProjectDetail"_s);
        // The new version starts in state 10 although the one it is made from stands in 20.
        EXPECT_EQ(dialog.data()->value(u"ID_STATE"_s).toLongLong(), 10);
        EXPECT_TRUE(dialog.saveButton()->isEnabled());
        type(dialog.findChild<QLineEdit*>(u"edtPLACE"_s), u"Nové umístění"_s);
        return int(QDialog::Accepted);
    });
    detail(first)->action(u"actProjectVerNew"_s)->trigger();
    EXPECT_EQ(shown, 1);
    // The highest version id of the project is the one just made. The ASSERT below stops the test
    // if it is still the old one, as the remaining checks would then compare a card with itself.
    const qint64 newVersion
        = behind(u"SELECT MAX(ID) FROM PP_PROJ_VER WHERE ID_PROJ = %1"_s.arg(ids.first)).toLongLong();
    ASSERT_NE(newVersion, ids.second);
    EXPECT_EQ(behind(u"SELECT PLACE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(newVersion)).toString(),
        u"Nové umístění"_s);
    EXPECT_EQ(behind(u"SELECT ID_STATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(newVersion)).toLongLong(), 10);
    ASSERT_EQ(cards().size(), 2u);
    TfrmProjectList* const second = card(ids.first, newVersion);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Editable());
    EXPECT_EQ(second->ProjectState(), 10);
    // The old card reloaded: its version is no longer the active one.
    EXPECT_FALSE(first->Editable());
    EXPECT_FALSE(enabled(detail(first), "actProjectVerEdit"));

    // Reloads through the main window reach the card of the version they name, or the other one.
    const auto name = [](TfrmProjectList* c) { return c->findChild<QLineEdit*>(u"edtNAME"_s)->text(); };
    // The name is changed past the client, so both cards still show the old one. That makes it
    // visible which card each of the two calls reloads: the first leaves out the version it is
    // given, the second reloads just that version.
    behind(u"UPDATE PP_PROJ SET NAME = 'Přejmenováno za kartou' WHERE ID = %1"_s.arg(ids.first));
    env->main->updateOtherProjectList(ids.first, newVersion);
    EXPECT_EQ(name(first), u"Přejmenováno za kartou"_s);
    EXPECT_NE(name(second), u"Přejmenováno za kartou"_s);
    env->main->updateCurrentProjectList(ids.first, newVersion);
    EXPECT_EQ(name(second), u"Přejmenováno za kartou"_s);

    // Takes the project without a version, so the cards of both its versions close.
    env->main->closeProjectList(ids.first);
    EXPECT_TRUE(cards().empty());
}

// A save the server refuses shows why and brings the dialog back with what the user typed.
TEST_F(ProjectCard, TheDialogKeepsTheInputAfterARefusedSave)
{
    const auto ids = project(u"p.ID_CAT = 1 AND v.ID_STATE = 20"_s, 2);
    TfrmProjectList* const c = open(ids);
    ASSERT_NE(c, nullptr);
    int shown = 0;
    // The runner is called twice. The first time it types a name and archives the project, so the
    // save fails, an error box appears and the dialog comes back. The second time it checks the
    // text, makes the project active again and accepts, and this save goes through.
    registers::setModalRunner([&](QDialog& window) {
        auto& dialog = dynamic_cast<TdlgProject&>(window);
        auto* const name = dialog.findChild<QLineEdit*>(u"edtNAME"_s);
        if (++shown == 1) {
            type(name, u"Lávka přes Kormidku"_s);
            // Meanwhile someone archives the project: the server refuses the save.
            behind(u"UPDATE PP_PROJ SET STATE = 'N' WHERE ID = %1"_s.arg(ids.first));
        } else {
            EXPECT_EQ(name->text(), u"Lávka přes Kormidku"_s);
            // The input has to survive in the record behind the dialog as well as in the field,
            // because the second save is made without typing anything again.
            EXPECT_EQ(dialog.data()->value(u"NAME"_s).toString(), u"Lávka přes Kormidku"_s);
            behind(u"UPDATE PP_PROJ SET STATE = 'A' WHERE ID = %1"_s.arg(ids.first));
        }
        return int(QDialog::Accepted);
    });
    detail(c)->action(u"actProjectVerEdit"_s)->trigger();
    EXPECT_EQ(shown, 2);
    // One box in all: the refusal. The second save must not add another.
    ASSERT_EQ(MessageBoxes::shown().size(), 1);
    EXPECT_EQ(MessageBoxes::shown().front().kind, MessageBoxes::Kind::Error);
    EXPECT_EQ(behind(u"SELECT NAME FROM PP_PROJ WHERE ID = %1"_s.arg(ids.first)).toString(),
        u"Lávka přes Kormidku"_s);
    EXPECT_EQ(c->findChild<QLineEdit*>(u"edtNAME"_s)->text(), u"Lávka přes Kormidku"_s)
        << "the card reloaded";
}

// The project list's "Nový projekt": the dialog with its defaults and pickers, the save, and the
// list on the new row.
TEST_F(ProjectCard, ANewProjectFromTheListWithItsPickers)
{
    TfrmProject list(*env->client.app, nullptr);
    QAction* const add = list.projectView()->command(u"actProjectNew"_s);
    ASSERT_TRUE(add->isEnabled());
    const qint64 owner = behind(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak'"_s).toLongLong();
    const qint64 investor
        = behind(u"SELECT ID FROM RO_SUBJ WHERE ID_TYPE = 2 AND STATE = 'A' ORDER BY ID LIMIT 1"_s)
              .toLongLong();
    // One runner serves the whole chain of windows. The project dialog is handled at the end, and
    // the buttons clicked there open the contact list or the organisation tree, which call this
    // same runner again from within. The pointer casts sort the windows by type; an unexpected one
    // throws at the last cast.
    registers::setModalRunner([&](QDialog& window) {
        if (dynamic_cast<TfrmContact*>(&window))
            return pickContact(owner)(window);
        if (auto* tree = dynamic_cast<TfrmOrganization*>(&window)) {
            EXPECT_TRUE(tree->tree()->showId(investor));
            tree->action(u"actSelect"_s)->trigger();
            return window.result();
        }
        auto& dialog = dynamic_cast<TdlgProject&>(window);
        EXPECT_EQ(dialog.data()->value(u"ID_STATE"_s).toLongLong(), 10);
        EXPECT_FALSE(dialog.saveButton()->isEnabled()) << "nothing filled yet";
        type(dialog.findChild<QLineEdit*>(u"edtNAME"_s), u"Cyklostezka podél Kormidky"_s);
        dialog.findChild<QPlainTextEdit*>(u"edtDESCRIPTION"_s)->setPlainText(u"   "_s);
        dialog.findChild<QToolButton*>(u"btnBUSSINESS_NAME"_s)->click();
        dialog.findChild<QToolButton*>(u"btnFULL_NAME_OWNER"_s)->click();
        // Fills just the boxes that have no default. The signal activated is sent by hand because
        // Qt sends it for a choice by the user and not for setCurrentIndex.
        for (const char* name : { "cmbID_PUB", "cmbID_TYPE", "cmbID_PLACE", "cmbID_TENAB", "cmbID_RATIO" }) {
            auto* const box = dialog.findChild<QComboBox*>(QLatin1String(name));
            if (box->currentIndex() < 0)
                emit box->activated(0);
        }
        // Every other required field is filled by now, so the three blanks in the description are
        // what keeps the button off. Real text in that one field turns it on just below.
        EXPECT_FALSE(dialog.saveButton()->isEnabled()) << "a description of blanks only";
        dialog.findChild<QPlainTextEdit*>(u"edtDESCRIPTION"_s)->setPlainText(u"Stezka pro kola a pěší"_s);
        EXPECT_TRUE(dialog.saveButton()->isEnabled());
        EXPECT_EQ(dialog.findChild<QLineEdit*>(u"edtFULL_NAME_OWNER"_s)->text(), u"Ing. Jan Novák"_s);
        return int(QDialog::Accepted);
    });
    add->trigger();
    // With no such row the empty value converts to 0, so the ASSERT below tells a project that was
    // never saved.
    const qint64 created
        = behind(u"SELECT ID FROM PP_PROJ WHERE NAME = 'Cyklostezka podél Kormidky'"_s).toLongLong();
    ASSERT_GT(created, 0);
    EXPECT_EQ(behind(u"SELECT ID_SUBJ FROM PP_PROJ WHERE ID = %1"_s.arg(created)).toLongLong(), investor);
    EXPECT_EQ(
        behind(u"SELECT v.ID_OWNER FROM PP_PROJ_VER v WHERE v.ID_PROJ = %1"_s.arg(created)).toLongLong(),
        owner);
    EXPECT_EQ(list.projectView()->dmData()->currentId(), created) << "the list moved to the new project";

    // A new contract: the contract list moves to it, not to a place in the project list.
    registers::setModalRunner([&](QDialog& window) {
        if (dynamic_cast<TfrmContact*>(&window))
            return pickContact(owner)(window);
        auto& dialog = dynamic_cast<TdlgProject&>(window);
        EXPECT_TRUE(dialog.contractLook());
        type(dialog.findChild<QLineEdit*>(u"edtContractNAME"_s), u"Smlouva o čištění Kormidky"_s);
        dialog.findChild<QToolButton*>(u"btnContractFULL_NAME_MANAGER"_s)->click();
        dialog.findChild<QToolButton*>(u"btnContractFULL_NAME_OWNER"_s)->click();
        dialog.findChild<platform::widgets::DateEdit*>(u"edtContractSTART_DATE_PREP"_s)
            ->setDate(QDate(2026, 5, 4));
        EXPECT_TRUE(dialog.saveButton()->isEnabled());
        return int(QDialog::Accepted);
    });
    list.contractView()->command(u"actContractNew"_s)->trigger();
    const qint64 contract
        = behind(u"SELECT ID FROM PP_PROJ WHERE NAME = 'Smlouva o čištění Kormidky' AND ID_CAT = 2"_s)
              .toLongLong();
    ASSERT_GT(contract, 0);
    EXPECT_EQ(list.contractView()->dmData()->currentId(), contract) << "the list moved to the new contract";
}

// A contract starts with the city as its party (a system parameter) and needs a conclusion date;
// the field hints show for three seconds; the public support is chosen only in a new version
// without de minimis records.
TEST_F(ProjectCard, TheDialogsContractLookHintsAndFieldRules)
{
    // The parameter is stored as text and read here as a number. It is the id of the organisation
    // that a new contract gets as its party.
    const qint64 city = behind(u"SELECT VALUE FROM SYS_PARAM WHERE NAME = 'ID_SUBJ_KLV'"_s).toLongLong();
    ASSERT_GT(city, 0);
    const qint64 novak = behind(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak'"_s).toLongLong();
    registers::setModalRunner(pickContact(novak));
    {
        TdlgProject contract(*env->client.app, nullptr);
        contract.LookAsContract();
        EXPECT_EQ(contract.windowTitle(), u"Karta smlouvy se závazky"_s);
        EXPECT_EQ(contract.data()->value(u"ID_SUBJ"_s).toLongLong(), city);
        EXPECT_EQ(contract.pages()->currentWidget()->objectName(), u"tsContractInfo"_s);
        // The dialog holds the pages of both looks and hides those of the other one. The pages are
        // told apart by the start of their object names.
        for (int i = 0; i < contract.pages()->count(); ++i)
            EXPECT_EQ(contract.pages()->isTabVisible(i),
                contract.pages()->widget(i)->objectName().startsWith(u"tsContract"_s));
        type(contract.findChild<QLineEdit*>(u"edtContractNAME"_s), u"Smlouva o údržbě zeleně"_s);
        contract.findChild<QToolButton*>(u"btnContractFULL_NAME_MANAGER"_s)->click();
        contract.findChild<QToolButton*>(u"btnContractFULL_NAME_OWNER"_s)->click();
        EXPECT_EQ(
            contract.findChild<QLineEdit*>(u"edtContractFULL_NAME_OWNER"_s)->text(), u"Ing. Jan Novák"_s);
        EXPECT_FALSE(contract.saveButton()->isEnabled()) << "no conclusion date";
        contract.findChild<platform::widgets::DateEdit*>(u"edtContractSTART_DATE_PREP"_s)
            ->setDate(QDate(2026, 3, 1));
        EXPECT_TRUE(contract.saveButton()->isEnabled());
        // The dialog is driven without its modal loop, so the test saves the record itself and has
        // to hold the connection open around the call.
        TConnectionBracket bracket(*env->client.app);
        EXPECT_GT(contract.SaveRecord(true), 0) << "a new contract answers its place in the list";
        // The marker stands for the column, so the same query checks several columns of the saved
        // contract one after another.
        const QString saved
            = u"SELECT %1 FROM PP_PROJ p JOIN PP_PROJ_VER v ON v.ID_PROJ = p.ID WHERE p.NAME = "
              "'Smlouva o údržbě zeleně'"_s;
        EXPECT_EQ(behind(saved.arg(u"p.ID_CAT"_s)).toLongLong(), 2);
        EXPECT_EQ(behind(saved.arg(u"p.ID_SUBJ"_s)).toLongLong(), city);
        EXPECT_EQ(behind(saved.arg(u"v.ID_MANAGER"_s)).toLongLong(), novak);
        EXPECT_TRUE(behind(saved.arg(u"v.START_DATE"_s)).toString().startsWith(u"2026-03-01"_s));
    }
    // A text that is no number must give -1, meaning no party, and not 0. A new dialog is made for
    // it because the party is filled in when a dialog takes on the contract look.
    behind(u"UPDATE SYS_PARAM SET VALUE = 'město' WHERE NAME = 'ID_SUBJ_KLV'"_s);
    {
        TdlgProject contract(*env->client.app, nullptr);
        contract.LookAsContract();
        EXPECT_EQ(contract.data()->value(u"ID_SUBJ"_s).toLongLong(), -1) << "no number, no party";
    }
    // Puts the old number back, because later tests in the suite share this database and new
    // contracts take their party from it.
    behind(u"UPDATE SYS_PARAM SET VALUE = '%1' WHERE NAME = 'ID_SUBJ_KLV'"_s.arg(city));

    TdlgProject dialog(*env->client.app, nullptr);
    auto* const description = dialog.findChild<QPlainTextEdit*>(u"edtDESCRIPTION"_s);
    // There is no real mouse, so the event that starts the hint is sent by hand.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(description, &enter);
    EXPECT_EQ(dialog.shownHint(),
        u"Uveďte, na co je Váš projekt zaměřen, popřípadě vazby na další projekty, realizované či "
        u"připravované. "
        "\r\nTento popis by měl umožnit vytvořit si představu o Vašem projektu.\r\n"_s);
    auto* const timer = dialog.findChild<QTimer*>(u"tmrHint"_s);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3000);
    // Fires the timer's signal at once, so the test need not wait out the three seconds; the
    // interval is checked separately above.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(dialog.shownHint().isEmpty());

    struct Case {
        qint64 state;
        qint64 deMinimis;
        bool publicSupport;
    };
    auto* const pub = dialog.findChild<QComboBox*>(u"cmbID_PUB"_s);
    // Only state 10 with no de minimis records lets the choice be made. 20 with 0 and 40 with 0
    // fail by the state, 10 with 2 by the count, so each condition is shown to matter by itself.
    for (const Case& c :
        { Case { 10, 0, true }, Case { 20, 0, false }, Case { 10, 2, false }, Case { 40, 0, false } }) {
        // Packs the case into one number for the message of a failure: state 10 with 2 records
        // reads 1002, state 20 with none reads 2000.
        SCOPED_TRACE(c.state * 100 + c.deMinimis);
        // The values are put straight into the record, past the fields, so the dialog is asked by
        // UpdateControls to work out anew what is enabled.
        dialog.data()->edit();
        dialog.data()->setValue(u"ID_STATE"_s, c.state);
        dialog.data()->setValue(u"DEMINI_COUNT"_s, c.deMinimis);
        dialog.data()->post();
        dialog.UpdateControls();
        EXPECT_EQ(pub->isEnabled(), c.publicSupport);
    }
}

// The contract look shows only the conclusion date: a save without a change leaves the other key
// dates as they are stored.
TEST_F(ProjectCard, AContractSavedWithoutAChangeKeepsItsKeyDates)
{
    const auto ids = project(u"p.ID_CAT = 2"_s);
    // Gives all four dates known values past the client. If some were empty, a save that wiped
    // them could go unnoticed.
    behind(u"UPDATE PP_PROJ_VER SET START_DATE = '2025-04-01 00:00:00.000', START_DATE_RUN = '2025-05-02 "
           "00:00:00.000', STOP_DATE = '2027-06-30 00:00:00.000', BILL_DATE = '2027-09-15 00:00:00.000' "
           "WHERE ID = %1"_s.arg(ids.second));
    TdlgProject dialog(*env->client.app, nullptr);
    // The look is set before the record is loaded, so the loading happens with the contract's
    // pages already in use.
    dialog.LookAsContract();
    dialog.LoadRecord(ids.first, ids.second, false);
    ASSERT_TRUE(dialog.saveButton()->isEnabled());
    {
        TConnectionBracket bracket(*env->client.app);
        dialog.SaveRecord(true);
    }
    // The column START_DATE belongs to the conclusion date, as the saved contract in the test
    // before shows; the other three have no field in this look. The comparison takes the day
    // alone, so the way the time is stored does not matter.
    const struct {
        const char* column;
        const char* date;
    } dates[] = { { "START_DATE", "2025-04-01" }, { "START_DATE_RUN", "2025-05-02" },
        { "STOP_DATE", "2027-06-30" }, { "BILL_DATE", "2027-09-15" } };
    for (const auto& d : dates) {
        SCOPED_TRACE(d.column);
        EXPECT_TRUE(
            behind(u"SELECT %1 FROM PP_PROJ_VER WHERE ID = %2"_s.arg(QLatin1String(d.column)).arg(ids.second))
                .toString()
                .startsWith(QLatin1String(d.date)));
    }
}

// The fields "Uložit" waits for show the lists' background; the others keep the usual one.
TEST_F(ProjectCard, TheRequiredFieldsOfTheCardsAreHighlighted)
{
    const QColor required(240, 251, 255);
    // A missing widget is reported and gives an invalid colour, so the loop goes on to the next
    // name without a crash. The report matters most for the fields that must not be highlighted:
    // an invalid colour differs from the required one and would pass by itself.
    const auto base = [](QWidget* w) {
        EXPECT_NE(w, nullptr);
        return w ? w->palette().color(QPalette::Base) : QColor();
    };
    TdlgProject dialog(*env->client.app, nullptr);
    for (const char* name : { "edtNAME", "edtBUSSINESS_NAME", "cmbID_PUB", "edtDESCRIPTION", "cmbID_TYPE",
             "cmbID_PLACE", "cmbID_TENAB", "cmbID_RATIO", "edtFULL_NAME_OWNER" })
        EXPECT_EQ(base(dialog.findChild<QWidget*>(QLatin1String(name))), required) << name;
    for (const char* name : { "edtGOAL", "edtPLACE", "cmbID_INTF", "edtFULL_NAME_CARRIER" })
        EXPECT_NE(base(dialog.findChild<QWidget*>(QLatin1String(name))), required) << name;

    TdlgProject contract(*env->client.app, nullptr);
    contract.LookAsContract();
    for (const char* name : { "edtContractNAME", "edtContractSTART_DATE_PREP", "edtContractFULL_NAME_MANAGER",
             "edtContractFULL_NAME_OWNER" })
        EXPECT_EQ(base(contract.findChild<QWidget*>(QLatin1String(name))), required) << name;
    EXPECT_NE(base(contract.findChild<QWidget*>(u"edtContractCONTRACT_NUM"_s)), required);

    // This dialog is built from the description of the action register, so its fields are found by
    // column name and not by object name.
    TdlgRegister action(registers::projectAction(), *env->client.app, nullptr);
    for (const char* column : { "NAME", "BUSSINESS_NAME", "ID_PLACE", "START_DATE", "STOP_DATE" })
        EXPECT_EQ(base(action.control(QLatin1String(column))), required) << column;
}

// Shows that removing an editor keeps the row: the state changes from A to N and the person stays
// in the list. The tab is then switched to read only, where adding is off but the export still
// works.
TEST_F(ProjectCard, EditorsAreAddedFromTheContactsAndRemovedByArchiving)
{
    const auto ids = project(u"p.ID_CAT = 1 AND v.ID_STATE = 20"_s, 3);
    TfrmProjectList* const c = open(ids);
    ASSERT_NE(c, nullptr);
    c->action(u"actProjectEditor"_s)->trigger();
    auto* const tab = qobject_cast<TfrmProjectEditor*>(c->tab(u"TfrmProjectEditor"_s));
    ASSERT_NE(tab, nullptr);
    const qint64 novak = behind(u"SELECT ID FROM KM_AUTH WHERE LOGIN_NAME = 'novak'"_s).toLongLong();
    QAction* const add = tab->view()->command(u"actEditorNew"_s);
    ASSERT_TRUE(add->isEnabled());
    registers::setModalRunner(pickContact(novak));
    add->trigger();
    // Filled with the version, the person and the state in that order, so one query proves both
    // that the row was added and that it was later archived.
    const QString rows
        = u"SELECT COUNT(*) FROM PP_PROJ_EDITOR WHERE ID_VER = %1 AND ID_AUTH = %2 AND STATE = '%3'"_s;
    EXPECT_EQ(behind(rows.arg(ids.second).arg(novak).arg(u"A"_s)).toLongLong(), 1);
    platform::DataSet* const page = tab->view()->dmData()->md();
    ASSERT_TRUE(page->locate(u"FULL_NAME"_s, { u"Ing. Jan Novák"_s }));
    EXPECT_EQ(page->value(u"STATE"_s).toString(), u"A"_s);
    EXPECT_EQ(page->value(u"CREATE_PERSON_NAME"_s).toString(), u"Správce Systému"_s)
        << "who added the editor";
    EXPECT_EQ(page->column(u"CREATE_PERSON_NAME"_s).label, u"Založil"_s);
    QAction* const remove = tab->view()->action(registers::Delete);
    EXPECT_TRUE(remove->isEnabled());
    MessageBoxes::setNextAnswer(MessageBoxes::Yes);
    remove->trigger();
    EXPECT_EQ(behind(rows.arg(ids.second).arg(novak).arg(u"N"_s)).toLongLong(), 1);
    // Values are read from the current row, and the list may have been reloaded by the removal, so
    // the person is looked up again first.
    ASSERT_TRUE(page->locate(u"FULL_NAME"_s, { u"Ing. Jan Novák"_s }));
    EXPECT_EQ(page->value(u"STATE"_s).toString(), u"N"_s);
    EXPECT_FALSE(remove->isEnabled()) << "an archived editor cannot be removed again";

    // On a card of another version nothing but the export is left.
    tab->setEditable(false);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(tab->view()->action(registers::Export)->isEnabled());
}

// A new action through the tab's dialog, with the investor from the organisation tree; the write
// reloads the whole card.
TEST_F(ProjectCard, ANewActionIsWrittenAndReloadsTheCard)
{
    const auto ids = project(u"p.ID_CAT = 1 AND v.ID_STATE = 20"_s, 5);
    TfrmProjectList* const c = open(ids);
    ASSERT_NE(c, nullptr);
    c->action(u"actProjectAction"_s)->trigger();
    auto* const tab = dynamic_cast<TfrmProjectAction*>(c->tab(u"TfrmProjectAction"_s));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(c->tabs()->tabText(c->tabs()->currentIndex()), u"Akce projektu"_s);
    const qint64 investor
        = behind(u"SELECT ID FROM RO_SUBJ WHERE ID_TYPE = 3 AND STATE = 'A' ORDER BY ID LIMIT 1"_s)
              .toLongLong();
    // Changes the project's name past the client while the card is open. The header can show the
    // new name only if the write of the action reloads the card as a whole and not just the list
    // of actions.
    behind(u"UPDATE PP_PROJ SET NAME = 'Název po zápisu akce' WHERE ID = %1"_s.arg(ids.first));
    registers::setModalRunner([&](QDialog& window) {
        if (auto* tree = dynamic_cast<TfrmOrganization*>(&window)) {
            EXPECT_TRUE(tree->tree()->showId(investor));
            tree->action(u"actSelect"_s)->trigger();
            return window.result();
        }
        auto& dialog = dynamic_cast<TdlgRegister&>(window);
        EXPECT_FALSE(dialog.btnOk()->isEnabled());
        type(qobject_cast<QLineEdit*>(dialog.control(u"NAME"_s)), u"Oprava mostku"_s);
        dialog.findChild<QToolButton*>(u"btnBUSSINESS_NAMEPick"_s)->click();
        auto* const place = qobject_cast<QComboBox*>(dialog.control(u"ID_PLACE"_s));
        if (place->currentIndex() < 0)
            place->setCurrentIndex(0);
        qobject_cast<platform::widgets::DateEdit*>(dialog.control(u"START_DATE"_s))
            ->setDate(QDate(2026, 4, 1));
        EXPECT_FALSE(dialog.btnOk()->isEnabled()) << "no end yet";
        // The end of 1 March lies before the start of 1 April. The button turns on all the same,
        // so the dialog asks for both dates to be present and does not compare them.
        qobject_cast<platform::widgets::DateEdit*>(dialog.control(u"STOP_DATE"_s))
            ->setDate(QDate(2026, 3, 1));
        EXPECT_TRUE(dialog.btnOk()->isEnabled()) << "an end before the start is the user's business";
        return int(QDialog::Accepted);
    });
    tab->view()->action(registers::New)->trigger();
    EXPECT_EQ(behind(u"SELECT COUNT(*) FROM PP_PROJ_ACTION WHERE ID_VER = %1 AND NAME = 'Oprava mostku' AND "
                     "ID_SUBJ = %2 AND STATE = 'A'"_s.arg(ids.second)
                         .arg(investor))
                  .toLongLong(),
        1);
    EXPECT_EQ(c->findChild<QLineEdit*>(u"edtNAME"_s)->text(), u"Název po zápisu akce"_s)
        << "the card reloaded";
    // Read without a lookup first, so the list must already stand on the new action.
    EXPECT_EQ(tab->view()->dmData()->md()->value(u"NAME"_s).toString(), u"Oprava mostku"_s);
}

// The action picker gives only an active action of the list: never an archived one, never none.
TEST_F(ProjectCard, TheActionPickerRefusesArchivedRowsAndAnEmptyList)
{
    // Two actions at least are needed, as the lowest id gets archived and the highest is the one
    // to pick. With ids 7 and 9, row 7 must be refused and row 9 accepted; with a single row they
    // would be the same.
    const qint64 version = behind(u"SELECT ID_VER FROM PP_PROJ_ACTION GROUP BY ID_VER HAVING COUNT(*) >= 2 "
                                  "ORDER BY ID_VER LIMIT 1"_s)
                               .toLongLong();
    ASSERT_GT(version, 0);
    const qint64 archived
        = behind(u"SELECT MIN(ID) FROM PP_PROJ_ACTION WHERE ID_VER = %1"_s.arg(version)).toLongLong();
    behind(u"UPDATE PP_PROJ_ACTION SET STATE = 'N' WHERE ID = %1"_s.arg(archived));
    const qint64 owning
        = behind(u"SELECT ID_PROJ FROM PP_PROJ_VER WHERE ID = %1"_s.arg(version)).toLongLong();
    {
        TfrmProjectActionPicker picker(*env->client.app, nullptr, owning, version);
        TRegisterView* const view = picker.tab()->view();
        QAction* const select = view->action(registers::Select);
        ASSERT_TRUE(select->isVisible());
        for (Action off : { registers::New, registers::Edit, registers::Delete })
            EXPECT_FALSE(view->action(off)->isEnabled()) << "the picker's rights are all false";
        ASSERT_TRUE(view->dmData()->md()->locate(u"ID"_s, { archived }));
        // Works out the state of the buttons for the row just found, so the check does not depend
        // on when the view would do that by itself.
        view->UpdateControls();
        EXPECT_FALSE(select->isEnabled());
        // Triggering a disabled QAction does nothing in Qt, so the picker must be left with no
        // choice and not accepted.
        select->trigger();
        EXPECT_EQ(picker.Selected(), nullptr);
        EXPECT_NE(picker.result(), QDialog::Accepted);

        const qint64 active
            = behind(u"SELECT MAX(ID) FROM PP_PROJ_ACTION WHERE ID_VER = %1"_s.arg(version)).toLongLong();
        ASSERT_TRUE(view->dmData()->md()->locate(u"ID"_s, { active }));
        view->UpdateControls();
        EXPECT_TRUE(select->isEnabled());
        select->trigger();
        // The selection is a pointer that stays null until a row is chosen, so it is checked
        // before the next lines read from it.
        ASSERT_NE(picker.Selected(), nullptr);
        EXPECT_EQ(picker.Selected()->ID, active);
        EXPECT_EQ(picker.Selected()->Name,
            behind(u"SELECT NAME FROM PP_PROJ_ACTION WHERE ID = %1"_s.arg(active)).toString());
        EXPECT_EQ(picker.result(), QDialog::Accepted);
    }
    // Finds a project whose active version has no action at all, for the other half of the rule.
    // With no row to stand on, Select must stay off and the result must stay null.
    const auto empty
        = project(u"p.ID_CAT = 1 AND NOT EXISTS (SELECT 1 FROM PP_PROJ_ACTION a WHERE a.ID_VER = v.ID)"_s);
    TfrmProjectActionPicker picker(*env->client.app, nullptr, empty.first, empty.second);
    QAction* const select = picker.tab()->view()->action(registers::Select);
    EXPECT_TRUE(picker.tab()->view()->dmData()->md()->isEmpty());
    EXPECT_FALSE(select->isEnabled());
    select->trigger();
    EXPECT_EQ(picker.Selected(), nullptr);
}

// A card opens wide enough for each field of its header to show whole (its number, author and
// time; the name on a line of its own), and within the main window, also on a small screen.
TEST_F(ProjectCard, ACardOpensWithItsHeaderWholeWithinTheMainWindow)
{
    // The window belongs to the whole suite, so its size is remembered and put back at the end.
    const QSize before = env->main->size();
    // The sizes measured below are real only once the window has been shown and laid out, hence
    // also the calls that process the waiting events after each resize and each opening.
    env->main->show();
    for (const QSize size : { QSize(1400, 900), QSize(1024, 700) }) {
        env->main->resize(size);
        QCoreApplication::processEvents();
        for (const bool contract : { true, false }) {
            SCOPED_TRACE(testing::Message() << size.width() << (contract ? " contract" : " project"));
            TfrmProjectList* const c
                = open(project(contract ? u"p.ID_CAT = 2"_s : u"p.ID_CAT = 1"_s), contract);
            ASSERT_NE(c, nullptr);
            QCoreApplication::processEvents();
            for (const char* name :
                { "edtPROJECT_ID", "edtCREATE_PERSON_NAME", "edtCREATE_TIME", "edtNAME" }) {
                // Looks among the card's direct children only, so that a field with the same name
                // deeper inside a tab is not measured in place of the one in the header.
                auto* const edit = c->findChild<QLineEdit*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
                ASSERT_NE(edit, nullptr) << name;
                // An empty field would fit into any width and prove nothing.
                ASSERT_FALSE(edit->text().isEmpty()) << name;
                QStyleOptionFrame frame;
                // The option is filled by hand because the method QLineEdit uses for it is
                // protected. The style needs the frame width to tell how much of the field is left
                // for the text.
                frame.initFrom(edit);
                frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
                // The edit leaves two pixels either side of its text within the contents.
                const int room
                    = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit).width() - 4;
                EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(edit->text()))
                    << name << ": " << edit->text().toStdString();
            }
            // The card's parent is its subwindow, and the parent of that is the surface the
            // subwindows lie on. The geometry of a widget is given in its parent's coordinates, so
            // the two rectangles can be compared directly.
            const QWidget* const area = c->parentWidget()->parentWidget();
            EXPECT_TRUE(area->rect().contains(c->parentWidget()->geometry()));
            if (contract && size == QSize(1024, 700))
                EXPECT_TRUE(saveShot(*env->main, u"card-contract-opened"_s));
            // Closed on each pass, so the next card is opened and sized anew for the next look or
            // window size and does not keep the old one.
            closeAll();
        }
    }
    env->main->resize(before);
    env->main->hide();
}

// How a user sees a project card, a contract card and the dialog's pages (under Xvfb the files
// go to KORMID_SHOT_DIR).
TEST_F(ProjectCard, Screenshots)
{
    SKIP_WITHOUT_SHOT_FOLDER();
    env->main->show();
    // Lets the waiting layout and paint events through first; otherwise the picture could show the
    // window as it was before the last change.
    const auto shoot = [&](QWidget* w, const QString& name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(saveShot(*w, name));
    };
    TfrmProjectList* const c = open(project(u"p.ID_CAT = 1 AND v.ID_STATE = 30"_s));
    ASSERT_NE(c, nullptr);
    // The subwindow around the card is what can be maximised within the main window, so the call
    // goes to the parent.
    c->parentWidget()->showMaximized();
    shoot(env->main.get(), u"card-project"_s);
    detail(c)->pages()->setCurrentIndex(1);
    shoot(env->main.get(), u"card-project-detail"_s);
    detail(c)->pages()->setCurrentIndex(2);
    shoot(env->main.get(), u"card-project-people"_s);
    c->action(u"actProjectEditor"_s)->trigger();
    shoot(env->main.get(), u"card-project-editors"_s);
    closeAll();
    // Asks for a project with at least one action, so the picture of that tab shows rows.
    TfrmProjectList* const withActions
        = open(project(u"p.ID_CAT = 1 AND EXISTS (SELECT 1 FROM PP_PROJ_ACTION a WHERE a.ID_VER = v.ID)"_s));
    ASSERT_NE(withActions, nullptr);
    withActions->parentWidget()->showMaximized();
    withActions->action(u"actProjectAction"_s)->trigger();
    shoot(env->main.get(), u"card-project-actions"_s);
    closeAll();
    TfrmProjectList* const contract = open(project(u"p.ID_CAT = 2"_s), true);
    ASSERT_NE(contract, nullptr);
    contract->parentWidget()->showMaximized();
    shoot(env->main.get(), u"card-contract"_s);
    const auto ids = project(u"p.ID_CAT = 1 AND v.ID_STATE = 20"_s, 4);
    TdlgProject dialog(*env->client.app, env->main.get());
    dialog.LoadRecord(ids.first, ids.second, false);
    dialog.show();
    for (int i = 0; i < 3; ++i) {
        dialog.pages()->setCurrentIndex(i);
        shoot(&dialog, u"dialog-page-%1"_s.arg(i + 1));
    }
    TdlgProject contractDialog(*env->client.app, env->main.get());
    contractDialog.LookAsContract();
    contractDialog.show();
    shoot(&contractDialog, u"dialog-contract"_s);
    env->main->hide();
}

// A user who is only an editor has the edit right while the editor row is active; removed, the
// right goes at the card's next reload. Team rows give InProjectTeam.
TEST_F(ProjectCardAsClerk, TheEditRightFollowsTheActiveEditorRowAndTheTeamItsRows)
{
    const qint64 me = env->client.app->Identity();
    // Leaves out projects the clerk created, manages or has an editor row for, in whatever state,
    // so that the row added below is the one thing that can give him the right. A single arg()
    // fills all the places marked %1, and it is done before the condition is handed on.
    const auto ids = project(
        u"p.ID_CAT = 1 AND v.ID_STATE = 20 AND p.CREATE_ID_AUTH <> %1 AND v.CREATE_ID_AUTH <> %1 "
        "AND v.ID_MANAGER <> %1 AND NOT EXISTS (SELECT 1 FROM PP_PROJ_EDITOR e WHERE e.ID_VER = v.ID "
        "AND e.ID_AUTH = %1)"_s.arg(me));
    TfrmProjectList* const c = open(ids);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->CanEditProject());
    EXPECT_FALSE(c->IsEditor());
    EXPECT_FALSE(c->InProjectTeam());
    EXPECT_FALSE(enabled(detail(c), "actProjectVerEdit"));
    // Both rows are written past the client, so the card keeps its old answers until ReloadData
    // reads the rights again and hands them down to the detail tab.
    behind(u"INSERT INTO PP_PROJ_EDITOR (ID_VER, ID_AUTH, STATE) VALUES (%1, %2, 'A')"_s.arg(ids.second)
               .arg(me));
    behind(u"INSERT INTO PP_PROJ_TEAM (ID_VER, ID_AUTH, FUNC_POSITION, STATE) VALUES (%1, %2, 'Člen', 'A')"_s
               .arg(ids.second)
               .arg(me));
    c->ReloadData();
    EXPECT_TRUE(c->CanEditProject());
    EXPECT_TRUE(c->IsEditor());
    EXPECT_TRUE(c->InProjectTeam());
    EXPECT_TRUE(detail(c)->CanEditProject()) << "handed down again";
    EXPECT_TRUE(enabled(detail(c), "actProjectVerEdit"));
    // The rows are archived and not deleted: the right has to depend on the state of a row and not
    // on its mere presence.
    behind(u"UPDATE PP_PROJ_EDITOR SET STATE = 'N' WHERE ID_VER = %1 AND ID_AUTH = %2"_s.arg(ids.second)
               .arg(me));
    behind(
        u"UPDATE PP_PROJ_TEAM SET STATE = 'N' WHERE ID_VER = %1 AND ID_AUTH = %2"_s.arg(ids.second).arg(me));
    c->ReloadData();
    EXPECT_FALSE(c->CanEditProject()) << "a removed editor";
    EXPECT_FALSE(c->IsEditor());
    EXPECT_FALSE(c->InProjectTeam());
    EXPECT_FALSE(enabled(detail(c), "actProjectVerEdit"));

    // Past the client the server refuses the state move too.
    TProjectRecordInit record;
    // The move from 20 to 30 is one the administrator makes in the test of the state moves. The
    // state rules allow it, so here the refusal comes from the clerk's missing right.
    record.IdVersion = ids.second;
    record.IdState = 30;
    {
        TConnectionBracket bracket(*env->client.app);
        EXPECT_THROW(TdsnProjectClient(bracket.channel())
                         .changeState(TProjectRecordInit::ToJSON(&record), u"DEFAULT"_s, true),
            platform::ServerError);
    }
    EXPECT_EQ(behind(u"SELECT ID_STATE FROM PP_PROJ_VER WHERE ID = %1"_s.arg(ids.second)).toLongLong(), 20);
}

// Without "Role_Project_Economy_Edit" the accounting system is not chosen in the dialog; an
// organisation picked as investor still brings its own.
TEST_F(ProjectCardAsClerk, TheAccountingSystemComesOnlyFromTheInvestor)
{
    // A precondition of the test: with this right the box would be enabled and nothing below would
    // show the rule.
    ASSERT_FALSE(env->client.app->hasRights(u"Role_Project_Economy_Edit"_s));
    const qint64 investor
        = behind(u"SELECT ID FROM RO_SUBJ WHERE ID_TYPE = 2 AND STATE = 'A' ORDER BY ID LIMIT 1"_s)
              .toLongLong();
    registers::setModalRunner([&](QDialog& window) {
        auto& tree = dynamic_cast<TfrmOrganization&>(window);
        EXPECT_TRUE(tree.tree()->showId(investor));
        tree.action(u"actSelect"_s)->trigger();
        return window.result();
    });
    TdlgProject dialog(*env->client.app, nullptr);
    // The box must be off while the button for the investor still works, because the accounting
    // system can reach the record by that way alone here.
    EXPECT_FALSE(dialog.findChild<QComboBox*>(u"cmbID_INTF"_s)->isEnabled());
    dialog.findChild<QToolButton*>(u"btnBUSSINESS_NAME"_s)->click();
    EXPECT_EQ(dialog.data()->value(u"ID_SUBJ"_s).toLongLong(), investor);
    // An organisation may have no accounting system. The query then gives 0, and an empty value in
    // the record converts to 0 as well, so the comparison holds in both cases.
    EXPECT_EQ(dialog.data()->value(u"ID_INTF"_s).toLongLong(),
        behind(u"SELECT COALESCE(ID_INTF_SUB, 0) FROM RO_SUBJ WHERE ID = %1"_s.arg(investor)).toLongLong());
}
