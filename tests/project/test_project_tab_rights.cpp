// Who may do what on the project card's actions and editors tabs, and in the action picker.
#include "project/u_frmProjectAction.h"
#include "project/u_frmProjectEditor.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace registers;
using namespace Qt::StringLiterals;

namespace {

// The user's own id. Rows made by 9 in the cases belong to somebody else.
constexpr qint64 Myself = 5;

// What the card hands down to its tabs. The cases fill it by position: editable, edit right, team
// member, state.
struct Card {
    bool editable = true;
    bool canEdit = false;
    bool inTeam = false;
    qint64 state = 20;
};

struct Row {
    const char* state; // nullptr: an empty list
    qint64 createdBy = 0;
};

// Makes the input of a rights rule. With a card the list is a tab on it; without one it is the
// picker, which runs as a dialog and has no project rights to go by.
RightsContext context(std::optional<Card> card, Row row)
{
    RightsContext c;
    c.loaded = true;
    c.hasRow = row.state != nullptr;
    c.state = row.state ? QString::fromLatin1(row.state) : QString();
    c.createdBy = row.createdBy;
    c.identity = Myself;
    // No role code is granted, so what the rules allow comes from the card, the row and the kind
    // of window.
    c.hasRights = [](const QString&) { return false; };
    if (card) {
        ProjectRights r;
        r.flags[size_t(ProjectFlag::Editable)] = card->editable;
        r.flags[size_t(ProjectFlag::CanEditProject)] = card->canEdit;
        r.flags[size_t(ProjectFlag::InProjectTeam)] = card->inTeam;
        r.state = card->state;
        c.card = r;
        c.asDialog = false;
    } else {
        c.asDialog = true;
    }
    return c;
}

} // namespace

TEST(ProjectTabRights, ActionsOfAVersion)
{
    struct Case {
        const char* who;
        std::optional<Card> card; // none: the budget's picker, which gets no rights
        Row row;
        bool add, edit, select;
    };
    const Card editor { true, true, false, 20 };
    const Card member { true, false, true, 20 };
    // An editor may change rows made by others, a team member only their own: with createdBy 9
    // against identity 5 the member can add but not edit. State 40 stops changes even for an
    // editor. Selecting needs an active row and nothing from the card, so it also works in the
    // picker.
    const Case cases[] = {
        { "an editor, active row", editor, { "A", 9 }, true, true, true },
        { "an editor, archived row", editor, { "N", 9 }, true, false, false },
        { "an editor, empty list", editor, { nullptr }, true, false, false },
        { "an editor of a finished version", Card { true, true, false, 40 }, { "A", 9 }, false, false, true },
        { "an editor of another version", Card { false, true, false, 20 }, { "A", 9 }, false, false, true },
        { "a team member, own row", member, { "A", Myself }, true, true, true },
        { "a team member, another's row", member, { "A", 9 }, true, false, true },
        { "a team member, own archived row", member, { "N", Myself }, true, false, false },
        { "neither editor nor member", Card { true, false, false, 20 }, { "A", Myself }, false, false, true },
        { "the picker, active row", std::nullopt, { "A", 9 }, false, false, true },
        { "the picker, archived row", std::nullopt, { "N", 9 }, false, false, false },
        { "the picker, empty list", std::nullopt, { nullptr }, false, false, false },
    };
    const RightsRule& rule = projectAction().rights;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const RightsContext ctx = context(c.card, c.row);
        EXPECT_EQ(rule(New, ctx), c.add);
        EXPECT_EQ(rule(Edit, ctx), c.edit);
        // Deleting is expected to follow the same conditions as editing, so the table has one
        // column for both.
        EXPECT_EQ(rule(Delete, ctx), c.edit);
        EXPECT_EQ(rule(Select, ctx), c.select);
        // Export stays allowed throughout, also for an empty list and in the picker.
        EXPECT_TRUE(rule(Export, ctx));
    }
}

TEST(ProjectTabRights, EditorsOfAVersion)
{
    struct Case {
        const char* who;
        Card card;
        Row row;
        bool add, remove;
    };
    // Membership of the team does not help on this tab: the last case is a member without the edit
    // right and may neither add nor remove. An archived row can't be removed, though adding stays
    // possible.
    const Case cases[] = {
        { "may edit, active row", { true, true, false, 20 }, { "A" }, true, true },
        { "may edit, archived row", { true, true, false, 20 }, { "N" }, true, false },
        { "may edit, empty list", { true, true, false, 20 }, { nullptr }, true, false },
        { "another version", { false, true, false, 20 }, { "A" }, false, false },
        { "may not edit", { true, false, true, 20 }, { "A" }, false, false },
    };
    const Declaration& d = projectEditor();
    // Adding an editor is a command of its own, so its enabled function is checked and not the
    // rule for New. Removing goes through the ordinary rule for Delete.
    const auto add = std::find_if(
        d.commands.begin(), d.commands.end(), [](const Command& c) { return c.name == u"actEditorNew"_s; });
    // The loop below dereferences this iterator, so a renamed command has to end the test here.
    ASSERT_NE(add, d.commands.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const RightsContext ctx = context(c.card, c.row);
        EXPECT_EQ(add->enabled(ctx), c.add);
        EXPECT_EQ(d.rights(Delete, ctx), c.remove);
        EXPECT_TRUE(d.rights(Export, ctx));
    }
}
