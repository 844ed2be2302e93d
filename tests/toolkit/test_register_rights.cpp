/*
 * Checks the permission rules and the declaration helpers of registers as plain values, with no
 * window, session or server. A rights test fills one RightsContext per table row, asks the rule
 * about several actions and compares the answers with the flags expected in that row. The
 * stand-alone rule learns the user's rights through a callback on the context, while the team and
 * the gated rule read flags from a card placed in it. The declaration tests check how log names
 * are derived and how export columns are picked from a list. A scoped trace carries the case's
 * name, so a failure in a loop can be told apart.
 */
#include "platform/ColumnBuilder.h"
#include "toolkit/u_RegisterDecl.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace registers;
using namespace Qt::StringLiterals;

namespace {

// One table row: the codes held, the load state and the current row's state, followed by the four
// expected answers. The initialisers are positional, so the outcome order of new, edit, delete and
// renew must stay as declared.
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
    // Edit and delete need a row in state A, and renew needs a row in state N together with the
    // delete code. New needs no row: the admin on an empty list still gets it, yet gets nothing
    // while the list is not loaded.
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
    // One rule serves all the cases, so whatever differs between them has to reach it through the
    // context. It is bound to the word Place, which is why the three Role_Tenab codes grant
    // nothing.
    const RightsRule rule = standaloneRights(u"Place"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSet<QString> held(c.codes.begin(), c.codes.end());
        RightsContext context;
        context.loaded = c.loaded;
        context.hasRow = c.state != nullptr;
        context.state = c.state ? QString::fromLatin1(c.state) : QString();
        // The callback holds a reference to held, so the set must outlive the four questions
        // below.
        context.hasRights = [&held](const QString& code) { return held.contains(code); };
        EXPECT_EQ(rule(New, context), c.newOk);
        EXPECT_EQ(rule(Edit, context), c.editOk);
        EXPECT_EQ(rule(Delete, context), c.deleteOk);
        EXPECT_EQ(rule(Renew, context), c.renewOk);
    }
}

TEST(RegisterDeclaration, LogNamesFollowTheHandlersUnlessARegisterNamesItsOwn)
{
    // The word and the name feed different operations: with ProjectInci and Inci, reading records
    // logs under the name, while ordering, new and edit log under the shorter word.
    Declaration d;
    d.name = u"ProjectInci"_s;
    d.word = u"Inci"_s;
    EXPECT_EQ(d.logName(Operation::GetRecords), u"pgntnProjectInciGetRecords"_s);
    EXPECT_EQ(d.logName(Operation::SetOrder), u"InciSetOrder"_s);
    EXPECT_EQ(d.logName(Operation::TitleClick), u"dbgProjectInciTitleBtnClick"_s);
    EXPECT_EQ(d.logName(Operation::New), u"actInciNewExecute"_s);
    EXPECT_EQ(d.logName(Operation::Edit), u"actInciEditExecute"_s);
    // The entry is set after the derived name was already asked for, so the lookup has to happen
    // at each call and not once at the start.
    d.logNames[Operation::Edit] = u"btnProjectInciEditClick"_s;
    EXPECT_EQ(d.logName(Operation::Edit), u"btnProjectInciEditClick"_s);
    EXPECT_EQ(d.windowName(), u"frmProjectInci"_s);
}

// An export's columns come in the order asked, retitled; an empty title hides one, a name the
// list lacks is left out, and nothing else of the list's column changes.
TEST(RegisterDeclaration, ExportColumnsAreTheListsRetitledInTheirOwnOrder)
{
    using platform::ColumnType;
    const std::vector<platform::Column> list = { platform::column(u"ID"_s, ColumnType::Id, 0, {}, 0, false),
        platform::column(u"NAME"_s, ColumnType::Text, 200, u"Název akce"_s, 200),
        platform::column(u"ADDRESS"_s, ColumnType::Text, 120, u"Adresa"_s, 150),
        platform::column(u"STATE"_s, ColumnType::Text, 1, u"<>"_s, 18) };
    // Four names are asked for and three come back: MISSING drops out without leaving a gap. ID
    // keeps its place in the result although its empty title hides it.
    const auto exported = exportColumnsOf(list,
        { { u"STATE"_s, u"Stav"_s }, { u"MISSING"_s, u"Nic"_s }, { u"NAME"_s, u"Název"_s },
            { u"ID"_s, {} } });
    // A wrong size must end the test here, because the loop indexes three arrays of three entries
    // by the same counter.
    ASSERT_EQ(exported.size(), 3u);
    const char* const names[] = { "STATE", "NAME", "ID" };
    const char16_t* const titles[] = { u"Stav", u"Název", u"" };
    const bool visible[] = { true, true, false };
    for (size_t i = 0; i < exported.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(exported[i].name, QLatin1String(names[i]));
        EXPECT_EQ(exported[i].label, QString::fromUtf16(titles[i]));
        EXPECT_EQ(exported[i].visible, visible[i]);
    }
    EXPECT_EQ(exported[1].size, 200);
    EXPECT_EQ(exported[1].width, 200);
}

// The rule of rows a version's team writes too, over the card's rights, its state and the row.
TEST(RegisterRights, TeamRowsAreWrittenByTheEditorsAndByAMemberOnHisOwn)
{
    // Two states meet here: state belongs to the card, rowState to the current row. The three
    // flags before them become the card's flags.
    struct Row {
        const char* name;
        bool editable, editor, member;
        qint64 state;
        const char* rowState; // nullptr: no current row
        bool own;
        bool add, change, select;
    };
    // Adding asks the card alone: it must be editable, not in state 40, and the user an editor or
    // a member. Changing also wants an active row, and for a plain member his own. Selecting asks
    // just for an active row, so even the outsider passes.
    const Row cases[] = {
        { "editor, another's row", true, true, false, 30, "A", false, true, true, true },
        { "member, his own row", true, false, true, 30, "A", true, true, true, true },
        { "member, another's row", true, false, true, 30, "A", false, true, false, true },
        { "outsider", true, false, false, 30, "A", true, false, false, true },
        { "editor, finished version", true, true, false, 40, "A", false, false, false, true },
        { "editor, version closed", false, true, false, 30, "A", false, false, false, true },
        { "editor, archived row", true, true, false, 30, "N", false, true, false, false },
        { "editor, no row", true, true, false, 30, nullptr, false, true, false, false },
    };
    for (const Row& r : cases) {
        SCOPED_TRACE(r.name);
        RightsContext c;
        c.loaded = true;
        c.hasRow = r.rowState != nullptr;
        c.state = r.rowState ? QLatin1String(r.rowState) : QString();
        c.identity = 5;
        // Ownership is the match of these two ids: 5 against 5 is his own row, 5 against 6 is
        // somebody else's.
        c.createdBy = r.own ? 5 : 6;
        ProjectRights card;
        card.flags[static_cast<size_t>(ProjectFlag::Editable)] = r.editable;
        card.flags[static_cast<size_t>(ProjectFlag::CanEditProject)] = r.editor;
        card.flags[static_cast<size_t>(ProjectFlag::InProjectTeam)] = r.member;
        card.state = r.state;
        // Without the card in the context the rule refuses, as the check after the loop shows.
        c.card = card;
        EXPECT_EQ(teamRowRights(New, c), r.add);
        EXPECT_EQ(teamRowRights(Edit, c), r.change);
        EXPECT_EQ(teamRowRights(Delete, c), r.change);
        EXPECT_EQ(teamRowRights(Select, c), r.select);
        // Export is granted and renew refused whatever the flags say, so neither has a column in
        // the table.
        EXPECT_TRUE(teamRowRights(Export, c));
        EXPECT_FALSE(teamRowRights(Renew, c));
    }
    EXPECT_FALSE(teamRowRights(New, RightsContext {})) << "off a project card";
}

// A card tab behind one gate: the gate alone for new, an active row for edit and delete, an
// archived one for renew; the gate is the card's edit right, the project's or the register's own.
TEST(RegisterRights, AGatedTabAsksItsGateAndTheRowsState)
{
    struct Row {
        const char* name;
        bool editable, projectRight, ownRight;
        const char* rowState; // nullptr: no current row
        bool add, change, renew;
    };
    // The gate opens when the card is editable and either right is held. The row's state then
    // divides the rest: A allows edit and delete, N allows renew, and no row leaves new alone.
    const Row cases[] = {
        { "project editor, active row", true, true, false, "A", true, true, false },
        { "register's own right, archived row", true, false, true, "N", true, false, true },
        { "no right", true, false, false, "A", false, false, false },
        { "version closed", false, true, true, "A", false, false, false },
        { "editor, no row", true, true, false, nullptr, true, false, false },
    };
    // The gate is a plain function of the context that gatedRights turns into a rule. The flag
    // passed in is the register's own right; the project's edit right opens the gate as well, as
    // the first case shows.
    const RightsRule rule = gatedRights(
        [](const RightsContext& c) { return cardEditRight(c, ProjectFlag::CanEditProjectOrg); });
    for (const Row& r : cases) {
        SCOPED_TRACE(r.name);
        RightsContext c;
        c.loaded = true;
        c.hasRow = r.rowState != nullptr;
        c.state = r.rowState ? QLatin1String(r.rowState) : QString();
        ProjectRights card;
        card.flags[static_cast<size_t>(ProjectFlag::Editable)] = r.editable;
        card.flags[static_cast<size_t>(ProjectFlag::CanEditProject)] = r.projectRight;
        card.flags[static_cast<size_t>(ProjectFlag::CanEditProjectOrg)] = r.ownRight;
        c.card = card;
        EXPECT_EQ(rule(New, c), r.add);
        EXPECT_EQ(rule(Edit, c), r.change);
        EXPECT_EQ(rule(Delete, c), r.change);
        EXPECT_EQ(rule(Renew, c), r.renew);
        // Export passes by the gate, so it holds even for the user without a right, while select
        // is refused in each of these cases.
        EXPECT_TRUE(rule(Export, c));
        EXPECT_FALSE(rule(Select, c));
    }
    EXPECT_FALSE(rule(New, RightsContext {})) << "off a project card";
}
