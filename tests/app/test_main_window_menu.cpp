/*
 * Checks what the menu of the main window offers and what its entries do. A table of rights gives
 * the exact set of actions that must be enabled; the later tests trigger single actions and look
 * at the recorded calls, the open subwindows, the stored settings and the message boxes. The usual
 * path is logIn() with some rights, UpdateControls() to work out the menu, then trigger(). Message
 * boxes are answered in advance and read back afterwards, so no test waits for a user.
 */
#include "MainWindowFixture.h"
#include "platform/MessageBoxes.h"
#include "platform/UserStorage.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSettings>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Expected to be enabled in each case of the table, logged in or not; plus() adds them so that a
// case names just what is special to it.
const std::set<QString> kAlways
    = { u"actFinish"_s, u"actAbout"_s, u"actHelp"_s, u"actHelpContract"_s, u"actClearUserSettings"_s };

std::set<QString> plus(std::set<QString> names)
{
    names.insert(kAlways.begin(), kAlways.end());
    return names;
}

// The name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores. The rights count only when loggedIn is true.
struct MenuCase {
    const char* name;
    bool loggedIn;
    QStringList rights;
    std::set<QString> enabled;
};

class MainWindowMenuTest : public MainWindowFixture, public testing::WithParamInterface<MenuCase> { };

TEST_P(MainWindowMenuTest, EnablesExactlyTheActionsTheRightsAllow)
{
    const MenuCase& c = GetParam();
    if (c.loggedIn)
        logIn(c.rights);
    window().UpdateControls();
    // The sets are compared whole, so an action enabled by mistake fails the test just as a
    // missing one does.
    EXPECT_EQ(enabledActions(), c.enabled);
}

// Mixes the Edit, New, Delete and View forms of the codes, as one form is enough to open an entry:
// Role_Place_Delete here and Role_Place_Edit in ContactRoleWithCodeLists both enable
// actProjectPlaces.
const QStringList kEveryCode = { u"Role_Admin"_s, u"Role_I_Am_Contact"_s, u"Role_Strategic_Plan_Goal_Edit"_s,
    u"Role_Financial_Source_New"_s, u"Role_Place_Delete"_s, u"Role_Tenab_Edit"_s, u"Role_Ipr_New"_s,
    u"Role_Ratio_Edit"_s, u"Role_Approach_Person_Edit"_s, u"Role_Approach_OO_Person_Edit"_s,
    u"Role_Notification"_s, u"Role_Contract_View"_s, u"Role_Contact_Delete"_s };

// The closing lambda names each run after its case, as in
// "Rights/MainWindowMenuTest.EnablesExactlyTheActionsTheRightsAllow/Administrator". The effect of
// the contact role shows in pairs: Role_Notification enables actNotification in
// ContactRoleWithCodeLists but not in WithoutContactRole.
INSTANTIATE_TEST_SUITE_P(Rights, MainWindowMenuTest,
    testing::Values(MenuCase { "LoggedOut", false, {}, plus({ u"actLogin"_s }) },
        // Without "Role_I_Am_Contact" the registers stay closed whatever else the user holds.
        MenuCase { "WithoutContactRole", true,
            { u"Role_Contact_Edit"_s, u"Role_Capital_New"_s, u"Role_Place_New"_s,
                u"Role_Strategic_Plan_New"_s, u"Role_Notification"_s, u"Role_Project_Admin"_s },
            plus({ u"actLogout"_s, u"actChangePassword"_s, u"actContact"_s, u"actExtOrganization"_s }) },
        MenuCase { "WithoutAnyCode", true, {}, plus({ u"actLogout"_s, u"actChangePassword"_s }) },
        MenuCase { "ContactRoleOnly", true, { u"Role_I_Am_Contact"_s },
            plus({ u"actLogout"_s, u"actChangePassword"_s, u"actProjectList"_s, u"actCapital"_s,
                u"actCapitalOO"_s, u"actCapitalReport"_s, u"actOrganization"_s }) },
        MenuCase { "ContactRoleWithCodeLists", true,
            { u"Role_I_Am_Contact"_s, u"Role_Place_Edit"_s, u"Role_Ratio_New"_s, u"Role_Notification"_s,
                u"Role_Contract_View"_s },
            plus({ u"actLogout"_s, u"actChangePassword"_s, u"actProjectList"_s, u"actCapital"_s,
                u"actCapitalOO"_s, u"actCapitalReport"_s, u"actOrganization"_s, u"actProjectPlaces"_s,
                u"actProjectRatio"_s, u"actNotification"_s, u"actExtOrganization"_s }) },
        // The administrator code opens the strategic plan, the financial sources and the
        // contacts, but not the code lists that ask for their own codes.
        MenuCase { "Administrator", true, { u"Role_I_Am_Contact"_s, u"Role_Admin"_s },
            plus({ u"actLogout"_s, u"actChangePassword"_s, u"actProjectList"_s, u"actCapital"_s,
                u"actCapitalOO"_s, u"actCapitalReport"_s, u"actOrganization"_s, u"actStrategicPlain"_s,
                u"actFinancial"_s, u"actContact"_s }) },
        MenuCase { "EveryCode", true, kEveryCode,
            plus({ u"actLogout"_s, u"actChangePassword"_s, u"actProjectList"_s, u"actCapital"_s,
                u"actCapitalOO"_s, u"actCapitalReport"_s, u"actOrganization"_s, u"actStrategicPlain"_s,
                u"actFinancial"_s, u"actContact"_s, u"actProjectPlaces"_s, u"actProjectTenab"_s,
                u"actProjectIPR"_s, u"actProjectRatio"_s, u"actApproach"_s, u"actApproachOO"_s,
                u"actNotification"_s, u"actExtOrganization"_s }) },
        // Codes match exactly, case included.
        MenuCase { "CodesAreCaseSensitive", true, { u"role_i_am_contact"_s, u"ROLE_ADMIN"_s },
            plus({ u"actLogout"_s, u"actChangePassword"_s }) }),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowFixture, ItemWhoseWindowIsNotBuiltStaysDisabled)
{
    // The user holds every code needed, so an emptied catalog entry is the one reason left for a
    // disabled action. actCapital keeps its window and shows that the others are not affected.
    TWindowCatalog::instance().setModal(u"actContact"_s, {});
    TWindowCatalog::instance().projectList = {};
    logIn(kEveryCode);
    window().UpdateControls();
    EXPECT_FALSE(window().action(u"actContact"_s)->isEnabled());
    EXPECT_FALSE(window().action(u"actProjectList"_s)->isEnabled());
    EXPECT_TRUE(window().action(u"actCapital"_s)->isEnabled());
}

TEST_F(MainWindowFixture, EveryMenuEntryHasAnObjectName)
{
    for (QAction* action : window().findChildren<QAction*>()) {
        // Actions are looked up and compared by object name here, so one without a name would
        // escape the checks. Separators do nothing and are let off.
        if (!action->isSeparator())
            EXPECT_FALSE(action->objectName().isEmpty()) << action->text().toStdString();
    }
}

TEST_F(MainWindowFixture, ModalRegisterRunsThenCacheReloadsAndMenuIsReevaluated)
{
    logIn({ u"Role_I_Am_Contact"_s, u"Role_Ipr_Edit"_s });
    // A disabled action ignores trigger(), so the menu has to be worked out before the two calls
    // below can have an effect.
    window().UpdateControls();
    window().action(u"actProjectIPR"_s)->trigger();
    window().action(u"actOrganization"_s)->trigger();
    // Each reload comes after its own window and before the next one opens: the register runs
    // modally, and the cache is read again once it has closed.
    EXPECT_EQ(calls,
        (QStringList { u"actProjectIPR"_s, u"reload loadProjectIPR"_s, u"actOrganization"_s,
            u"reload loadOrganizations"_s }));
}

TEST_F(MainWindowFixture, SettingsWipeClosesWindowsKeepsLoginDataAndStaysLoggedIn)
{
    // The login name lies in QSettings, apart from userStorage(), where the windows keep their
    // layouts. The wipe may empty just the second.
    QSettings login(u"Nurv"_s, u"Kormid"_s);
    login.setValue(u"Client/frmLogin/edtName"_s, u"novak"_s);
    platform::userStorage()->setValue(u"frmProject/dbgProject"_s, QByteArray("layout"));
    logIn({ u"Role_I_Am_Contact"_s });
    window().openProjectList(1, 10);
    window().action(u"actProjectList"_s)->trigger();

    window().action(u"actClearUserSettings"_s)->trigger();
    settle();
    EXPECT_TRUE(window().mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(platform::userStorage()->allKeys().isEmpty());
    EXPECT_EQ(QSettings(u"Nurv"_s, u"Kormid"_s).value(u"Client/frmLogin/edtName"_s).toString(), u"novak"_s);
    EXPECT_TRUE(dmApp->ServerConnected());
}

TEST_F(MainWindowFixture, SettingsWipeHoldsAgainstWindowsThatSaveTheirLayoutAsTheyGo)
{
    logIn({ u"Role_I_Am_Contact"_s });
    auto* const child = new QWidget;
    // Stands for a window that saves its layout while being destroyed. WA_DeleteOnClose deletes
    // later, from the event loop, so this write comes after the close itself; a wipe done straight
    // after closing would leave "frmChild/columns" behind.
    QObject::connect(
        child, &QObject::destroyed, [] { platform::userStorage()->setValue(u"frmChild/columns"_s, 1); });
    window().mdiArea()->addSubWindow(child)->setAttribute(Qt::WA_DeleteOnClose);
    child->show();

    window().action(u"actClearUserSettings"_s)->trigger();
    settle();
    EXPECT_TRUE(window().mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(platform::userStorage()->allKeys().isEmpty())
        << qPrintable(platform::userStorage()->allKeys().join(u','));
}

TEST_F(MainWindowFixture, CloseQuestionNoLeavesEverythingYesEndsTheSession)
{
    logIn({ u"Role_I_Am_Contact"_s });
    window().openProjectList(1, 10);
    // Clears earlier boxes, so that the count of one and front() below refer to the close
    // question.
    platform::MessageBoxes::clearShown();

    // The answer must be set before close(), which asks the question and returns false when the
    // window stays open.
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::No);
    EXPECT_FALSE(window().close());
    settle();
    EXPECT_TRUE(dmApp->ServerConnected());
    EXPECT_EQ(window().mdiArea()->subWindowList().size(), 1);
    ASSERT_EQ(platform::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(platform::MessageBoxes::shown().front().kind, platform::MessageBoxes::Kind::QuestionYesNo);
    EXPECT_EQ(platform::MessageBoxes::shown().front().text, dmApp->getMess(u"dmApp\\Close_question"_s));

    // An answer serves for the next question, so the second close needs its own.
    platform::MessageBoxes::setNextAnswer(platform::MessageBoxes::Yes);
    EXPECT_TRUE(window().close());
    settle();
    EXPECT_FALSE(dmApp->ServerConnected());
    EXPECT_TRUE(window().mdiArea()->subWindowList().isEmpty());
    // The queue is not stopped by the close; its module stops its timer when freed.
    EXPECT_FALSE(calls.contains(u"queue stop"_s));
}

TEST_F(MainWindowFixture, AManualThatIsNotThereIsSaidSo)
{
    struct Case {
        const char* action;
        QString file;
    };
    for (const Case& c : { Case { "actHelp", u"KormidClient-Manual.pdf"_s },
             Case { "actHelpContract", u"KormidClient-ManualSmlouvy.pdf"_s } }) {
        SCOPED_TRACE(c.action);
        // A precondition: with the manual in place the action would have no reason to warn, and
        // the case would prove nothing.
        ASSERT_FALSE(QFile::exists(dmApp->ExeDir() + c.file));
        platform::MessageBoxes::clearShown();
        window().action(QString::fromLatin1(c.action))->trigger();
        ASSERT_EQ(platform::MessageBoxes::shown().size(), 1);
        const auto box = platform::MessageBoxes::shown().front();
        EXPECT_EQ(box.kind, platform::MessageBoxes::Kind::Warning);
        EXPECT_TRUE(box.text.startsWith(u"Příručka není k dispozici"_s)) << qPrintable(box.text);
        // The message has to name the file, which also shows that each action looks for its own
        // manual.
        EXPECT_TRUE(box.text.contains(c.file)) << qPrintable(box.text);
    }
}

} // namespace
