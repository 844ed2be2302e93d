/*
 * Logs in with different sets of rights and checks which menu items the main window then enables.
 * Each test starts from a cleared catalogue filled by three registration calls. A case goes
 * through logIn and UpdateControls in that order, then collects those watched items that are
 * enabled and compares them as a set. The comparison is exact, so an item enabled beyond the
 * expected ones fails a case just as a missing one does.
 */
#include "addressbook/u_AddressBookWindows.h"
#include "app/MainWindowFixture.h"
#include "codelists/u_CodeListWindows.h"
#include "codelists/u_ProjectCodeLists.h"
#include "toolkit/u_Registers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class CodeListMenu : public MainWindowFixture {
protected:
    // Who is logged in, and which of the watched menu items that enables.
    struct Case {
        const char* name;
        QStringList rights;
        std::set<QString> enabled;
    };

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The catalogue is one shared instance that outlives a test, so entries left by an earlier
        // one are dropped before the windows register again.
        TWindowCatalog::instance().clear();
        registerCodeListWindows();
        registerAddressBookWindows();
        registerRegisterWindows();
    }

    // Looks only at the menu actions of the project code lists; other items may be enabled without
    // showing in the result.
    std::set<QString> enabledCodeLists(const QStringList& rights)
    {
        // The cases of a test share one fixture, so an item left enabled by the previous case
        // would show up in this one's set.
        logIn(rights);
        window().UpdateControls();
        std::set<QString> enabled;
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
    const QString contact = u"Role_I_Am_Contact"_s;
    // Codes count for their own list only: the case with two codes opens two lists and leaves the
    // other two shut.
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

// The address book's items: contacts for any contact code or the administrator, external
// organizations for contract viewers and project administrators, the tree for every contact.
TEST_F(CodeListMenu, AddressBookItemsFollowTheirRules)
{
    const QString contact = u"Role_I_Am_Contact"_s;
    const QString tree = u"actOrganization"_s, persons = u"actContact"_s, firms = u"actExtOrganization"_s;
    // The last case tells the rules apart: without the contact right the tree is shut, while
    // contacts and external organizations still open by their own codes.
    const Case cases[] = {
        { "contact only", { contact }, { tree } },
        { "administrator", { contact, u"Role_Admin"_s }, { tree, persons } },
        { "contact editor", { contact, u"Role_Contact_Edit"_s }, { tree, persons } },
        { "contract viewer", { contact, u"Role_Contract_View"_s }, { tree, firms } },
        { "project administrator", { contact, u"Role_Project_Admin"_s }, { tree, firms } },
        { "rights without being a contact", { u"Role_Contact_New"_s, u"Role_Contract_View"_s },
            { persons, firms } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logIn(c.rights);
        window().UpdateControls();
        std::set<QString> enabled;
        for (const QString& a : { tree, persons, firms })
            if (enabledActions().count(a))
                enabled.insert(a);
        EXPECT_EQ(enabled, c.enabled);
    }
}
