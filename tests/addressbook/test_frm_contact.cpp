// Who may do what with the current contact: the contact codes for the list's own actions, the
// administrator for logins and rights, an archived contact keeping only the removal of its login.
#include "addressbook/u_frmContact.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace registers;

TEST(ContactActions, FollowStateLoginAndRole)
{
    struct Case {
        const char* what;
        // The same letters mean different things in the two columns: "N" here is an archived
        // contact, while "N" in disable is a login in use.
        QString state;
        QString disable; // "N" while the contact has an active login
        QStringList rights;
        bool edit, renew, setLogin, removeLogin, rights_, select;
    };
    // The editor holds both contact codes but not the administrator's, so the last case repeats
    // the second one's contact and differs only in the three login and rights actions, all
    // refused.
    const QStringList admin { u"Role_Admin"_s }, editor { u"Role_Contact_Edit"_s, u"Role_Contact_Delete"_s };
    const Case cases[] = {
        { "active without login, administrator", u"A"_s, u"A"_s, admin, true, false, true, false, true,
            true },
        { "active with login, administrator", u"A"_s, u"N"_s, admin, true, false, true, true, true, true },
        { "archived with login, administrator", u"N"_s, u"N"_s, admin, false, true, false, true, false,
            false },
        { "archived without login, administrator", u"N"_s, u"A"_s, admin, false, true, false, false, false,
            false },
        { "active with login, contact editor", u"A"_s, u"N"_s, editor, true, false, false, false, false,
            true },
    };
    const Declaration& d = contact();
    // Returns a reference into the declaration, so the return type is spelled out to avoid a copy.
    // An unknown name throws with that name, which fails the test instead of leaving nothing to
    // return.
    auto command = [&](const char* name) -> const Command& {
        for (const Command& c : d.commands)
            if (c.name == QLatin1String(name))
                return c;
        throw std::logic_error(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RightsContext context;
        context.loaded = true;
        context.hasRow = true;
        context.state = c.state;
        // The lambdas hold the current case by reference, which is enough as the context lives no
        // longer than one pass of the loop.
        context.hasRights = [&](const QString& code) { return c.rights.contains(code); };
        // Every column but DISABLE answers with the state, so a rule that starts reading another
        // column would get "A" or "N" from here.
        context.value = [&](const QString& column) {
            return column == u"DISABLE"_s ? QVariant(c.disable) : QVariant(c.state);
        };
        EXPECT_EQ(d.rights(Edit, context), c.edit);
        EXPECT_EQ(d.rights(Renew, context), c.renew);
        EXPECT_EQ(d.rights(Select, context), c.select);
        // Expected in all the cases, archived or not and for either role, so the table has no
        // column for it.
        EXPECT_TRUE(d.rights(Export, context));
        EXPECT_EQ(command("actContactSetLogin").enabled(context), c.setLogin);
        EXPECT_EQ(command("actContactRemoveLogin").enabled(context), c.removeLogin);
        EXPECT_EQ(command("actContactRights").enabled(context), c.rights_);
    }
}
