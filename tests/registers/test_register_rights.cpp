/*
 * Checks two things a register's declaration provides without a window or a server: the rule that
 * decides which actions are allowed, and the names its operations have in the log. The rule is a
 * function of an action and a context, so the first test builds a context for each row of a table
 * and asks about four actions. The second fills in a declaration's name and word and reads the
 * derived names.
 */
#include "registers/u_RegisterDecl.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace registers;
using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    QStringList codes;
    bool loaded;
    const char* state; // nullptr: no current row
    bool newOk, editOk, deleteOk, renewOk;
};

} // namespace

// The stand-alone rule of the places list over the right codes, the load state and the row.
TEST(RegisterRights, StandaloneActionsFollowTheRightCodesAndTheRowState)
{
    // The row's state decides what the delete code gives: Delete on an "A" row, Renew on an "N"
    // row. New needs no row, so the administrator keeps it in an empty list, but loses it too
    // while nothing is loaded.
    const Case cases[] = {
        { "no rights", {}, true, "A", false, false, false, false },
        { "new only", { u"Role_Place_New"_s }, true, "A", true, false, false, false },
        { "edit only, active row", { u"Role_Place_Edit"_s }, true, "A", false, true, false, false },
        { "edit only, archived row", { u"Role_Place_Edit"_s }, true, "N", false, false, false, false },
        { "delete, active row", { u"Role_Place_Delete"_s }, true, "A", false, false, true, false },
        { "delete, archived row renews", { u"Role_Place_Delete"_s }, true, "N", false, false, false, true },
        { "admin, active row", { u"Role_Admin"_s }, true, "A", true, true, true, false },
        { "admin, archived row", { u"Role_Admin"_s }, true, "N", true, false, false, true },
        { "admin, empty list", { u"Role_Admin"_s }, true, nullptr, true, false, false, false },
        { "admin, nothing loaded", { u"Role_Admin"_s }, false, "A", false, false, false, false },
        { "another list's codes", { u"Role_Tenab_New"_s, u"Role_Tenab_Edit"_s, u"Role_Tenab_Delete"_s }, true,
            "A", false, false, false, false },
        { "codes match case", { u"role_place_new"_s, u"ROLE_ADMIN"_s }, true, "A", false, false, false,
            false },
    };
    // The word becomes the middle of the codes, as in Role_Place_New, so the codes of Tenab give
    // nothing here.
    const RightsRule rule = standaloneRights(u"Place"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSet<QString> held(c.codes.begin(), c.codes.end());
        RightsContext context;
        context.loaded = c.loaded;
        context.hasRow = c.state != nullptr;
        context.state = c.state ? QString::fromLatin1(c.state) : QString();
        // The lookup compares exactly, so "role_place_new" does not answer for Role_Place_New. It
        // refers to `held`, which lives as long as the context does.
        context.hasRights = [&held](const QString& code) { return held.contains(code); };
        EXPECT_EQ(rule(New, context), c.newOk);
        EXPECT_EQ(rule(Edit, context), c.editOk);
        EXPECT_EQ(rule(Delete, context), c.deleteOk);
        EXPECT_EQ(rule(Renew, context), c.renewOk);
    }
}

// Some names are built on the register's name and others on its word: GetRecords gives pgntn +
// ProjectInci + GetRecords, while SetOrder gives Inci + SetOrder. An entry in logNames replaces
// the derived name for that one operation.
TEST(RegisterDeclaration, LogNamesFollowTheHandlersUnlessARegisterNamesItsOwn)
{
    Declaration d;
    d.name = u"ProjectInci"_s;
    d.word = u"Inci"_s;
    EXPECT_EQ(d.logName(Operation::GetRecords), u"pgntnProjectInciGetRecords"_s);
    EXPECT_EQ(d.logName(Operation::SetOrder), u"InciSetOrder"_s);
    EXPECT_EQ(d.logName(Operation::TitleClick), u"dbgProjectInciTitleBtnClick"_s);
    EXPECT_EQ(d.logName(Operation::New), u"actInciNewExecute"_s);
    EXPECT_EQ(d.logName(Operation::Edit), u"actInciEditExecute"_s);
    d.logNames[Operation::Edit] = u"btnProjectInciEditClick"_s;
    EXPECT_EQ(d.logName(Operation::Edit), u"btnProjectInciEditClick"_s);
    EXPECT_EQ(d.windowName(), u"frmProjectInci"_s);
}
