/*
 * Logs in with sets of right codes and checks which project code lists the main window's menu then
 * offers. The fixture refills the window catalogue before each test, and enabledCodeLists() does
 * the login, refreshes the controls and collects the enabled actions, which the test compares with
 * a table.
 */
#include "app/MainWindowFixture.h"
#include "registers/u_ProjectCodeLists.h"
#include "registers/u_Registers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CodeListMenu : public MainWindowFixture {
protected:
    // The catalogue is a single shared instance, so it is emptied before the registers are added;
    // otherwise entries from earlier would remain beside them.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        TWindowCatalog::instance().clear();
        registerRegisterWindows();
    }

    std::set<QString> enabledCodeLists(const QStringList& rights)
    {
        logIn(rights);
        window().UpdateControls();
        std::set<QString> enabled;
        // Only actions declared by a project code list enter the set, so other menu items that a
        // right enables do not affect the comparison.
        for (const registers::Declaration* d : registers::projectCodeLists())
            if (enabledActions().count(d->menuAction))
                enabled.insert(d->menuAction);
        return enabled;
    }
};

} // namespace

// A list opens for a contact holding any of its three codes; the administrator's code alone
// opens none.
TEST_F(CodeListMenu, EachListOpensWithAnyOfItsCodes)
{
    struct Case {
        const char* name;
        QStringList rights;
        std::set<QString> enabled;
    };
    const QString contact = u"Role_I_Am_Contact"_s;
    const Case cases[] = {
        { "contact only", { contact }, {} },
        { "place edit", { contact, u"Role_Place_Edit"_s }, { u"actProjectPlaces"_s } },
        { "tenab delete", { contact, u"Role_Tenab_Delete"_s }, { u"actProjectTenab"_s } },
        { "ratio new and ipr edit", { contact, u"Role_Ratio_New"_s, u"Role_Ipr_Edit"_s },
            { u"actProjectRatio"_s, u"actProjectIPR"_s } },
        { "admin alone", { contact, u"Role_Admin"_s }, {} },
        { "codes without contact", { u"Role_Place_New"_s, u"Role_Tenab_New"_s }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(enabledCodeLists(c.rights), c.enabled);
    }
}
