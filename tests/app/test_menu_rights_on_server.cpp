// The main menu of each demo account, logged in to the substitute server with every subsystem's
// windows registered as the program registers them.
#include "MainWindowOnServer.h"
#include "app/u_SessionWindows.h"
#include "budget/u_frmCapital.h"
#include "budget/u_frmCapitalOO.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_RegisterView.h"
#include "toolkit/u_dmRegister.h"
#include "u_SubsystemWindows.h"

#include <QAction>
#include <map>
#include <set>

namespace {

struct Account {
    const char* login;
    const char* password;
};

// The test server's configuration gives passwords to admin and novak; the others take novak's.
const Account kAdmin { "admin", "Kormid-Admin-2026" };
const Account kNovak { "novak", "Kormid-Novak-2026" };
const Account kVesely { "vesely", "Kormid-Novak-2026" };
const Account kSvobodova { "svobodova", "Kormid-Novak-2026" };
const Account kCerna { "cerna", "Kormid-Novak-2026" };
const Account kDvorak { "dvorak", "Kormid-Novak-2026" };

// Every item of the main menu with its action, and the accounts that find it enabled. All six
// hold "Role_I_Am_Contact" and "Role_Notification"; beyond that: admin every code, novak the
// departments' capital codes and "Role_Contract_View", vesely "Role_Project_Admin", svobodova
// the financial sources' and donors' codes and the city's capital New and Edit, dvorak the
// places' codes, cerna nothing more.
struct Item {
    const char* action;
    std::set<std::string> enabledFor;
};

const std::set<std::string> kAll = { "admin", "novak", "vesely", "svobodova", "cerna", "dvorak" };

const std::vector<Item> kMenu = {
    { "actLogin", {} },
    { "actLogout", kAll },
    { "actFinish", kAll },
    { "actProjectList", kAll },
    { "actStrategicPlain", { "admin" } },
    { "actProjectIPR", { "admin" } },
    { "actCapital", kAll },
    { "actCapitalOO", kAll },
    { "actCapitalReport", kAll },
    { "actFinancial", { "admin", "svobodova" } },
    { "actProjectPlaces", { "admin", "dvorak" } },
    { "actProjectTenab", { "admin" } },
    { "actProjectRatio", { "admin" } },
    { "actApproach", { "admin" } },
    { "actApproachOO", { "admin" } },
    { "actOrganization", kAll },
    { "actContact", { "admin" } },
    { "actExtOrganization", { "admin", "novak", "vesely" } },
    { "actChangePassword", kAll },
    { "actClearUserSettings", kAll },
    { "actNotification", kAll },
    { "miWindowsCascade", kAll },
    { "miWindowsTile", kAll },
    { "actAbout", kAll },
    { "actHelp", kAll },
    { "actHelpContract", kAll },
};

class MenuRightsOnServer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        env = new MainWindowOnServer(
            [] {
                registerSessionWindows();
                registerSubsystemWindows();
            },
            QSize(1020, 629));
        env->client.behindTheClient(
            u"UPDATE KM_AUTH SET PASSWORD_HASH = (SELECT PASSWORD_HASH FROM KM_AUTH WHERE LOGIN_NAME = "
            "'novak') WHERE LOGIN_NAME IN ('vesely', 'svobodova', 'cerna', 'dvorak')"_s);
    }
    static void TearDownTestSuite()
    {
        delete env;
        env = nullptr;
    }
    void TearDown() override { registers::setModalRunner({}); }

    static void logIn(const Account& a)
    {
        env->client.logIn(a.login, a.password);
        env->main->UpdateControls();
    }
    static QAction* item(const char* name)
    {
        return env->main->findChild<QAction*>(QLatin1String(name), Qt::FindChildrenRecursively);
    }

    static inline MainWindowOnServer* env = nullptr;
};

TEST_F(MenuRightsOnServer, EveryItemFollowsTheRightsOfEachDemoAccount)
{
    for (const Account& a : { kAdmin, kNovak, kVesely, kSvobodova, kCerna, kDvorak }) {
        SCOPED_TRACE(a.login);
        logIn(a);
        for (const Item& i : kMenu) {
            QAction* const action = item(i.action);
            ASSERT_NE(action, nullptr) << i.action;
            EXPECT_EQ(action->isEnabled(), i.enabledFor.count(a.login) == 1) << i.action;
        }
    }
}

// A contact without any capital code opens both registers and reads their proposals; the
// writes stay disabled.
TEST_F(MenuRightsOnServer, AContactWithoutCapitalCodesReadsBothProposalRegisters)
{
    logIn(kCerna);
    struct Case {
        const char* action;
        bool department;
    };
    for (const Case& c : { Case { "actCapital", false }, Case { "actCapitalOO", true } }) {
        SCOPED_TRACE(c.action);
        bool shown = false;
        registers::setModalRunner([&](QDialog& window) {
            auto* const capital = dynamic_cast<TfrmCapital*>(&window);
            EXPECT_NE(capital, nullptr);
            if (!capital)
                return int(QDialog::Rejected);
            shown = true;
            EXPECT_EQ(dynamic_cast<TfrmCapitalOO*>(&window) != nullptr, c.department);
            if (!c.department)
                EXPECT_GT(capital->masterView()->dmData()->md()->recordCount(), 0);
            EXPECT_FALSE(capital->masterView()->action(registers::New)->isEnabled());
            EXPECT_FALSE(capital->masterView()->action(registers::Edit)->isEnabled());
            EXPECT_FALSE(capital->masterView()->action(registers::Delete)->isEnabled());
            return int(QDialog::Rejected);
        });
        item(c.action)->trigger();
        EXPECT_TRUE(shown);
    }
}

} // namespace
