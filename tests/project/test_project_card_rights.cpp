// The user's rights on a project version as the card computes them from its rows.
#include "project/u_ProjectCardRights.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The user under test. facts() makes this the identity, and a case gives the user a part in the
// project by writing the same number into a creator or manager field.
constexpr qint64 Me = 42;
constexpr qint64 Someone = 7;

// The flags that follow the edit right one to one.
const ProjectFlag FollowEdit[] = { ProjectFlag::CanEditProjectAppr, ProjectFlag::CanEditProjectIndicator,
    ProjectFlag::CanEditProjectDecision, ProjectFlag::CanEditProjectDeMinimis, ProjectFlag::CanEditProjectOrg,
    ProjectFlag::CanEditProjectPlan, ProjectFlag::CanEditProjectTimeSheet,
    ProjectFlag::CanEditProjectIncident, ProjectFlag::CanEditProjectBill, ProjectFlag::CanEditProjectCost,
    ProjectFlag::CanEditProjectTask, ProjectFlag::CanEditProjectDoc, ProjectFlag::CanEditProjectSheet };

// An active project on its active version, in preparation, made and managed by someone else.
TProjectCardFacts facts(QStringList rights = {})
{
    // The facts start with a user who has no part in the project, so whatever a case grants comes
    // from what that case changes. The editor and team counts are not set here and stay at the
    // structure's defaults.
    TProjectCardFacts f;
    f.projectLoaded = f.versionLoaded = true;
    // The two numbers agree, which makes this the active version. A case that sets version to 1
    // and leaves activeVersion at 2 describes an older one.
    f.activeVersion = f.version = 2;
    f.projectState = f.versionState = u"A"_s;
    f.idPub = 1;
    f.projectCreator = f.versionCreator = f.manager = Someone;
    f.idState = 20;
    f.idType = 3;
    f.identity = Me;
    // The list is captured by value, because the callback is called long after facts() has
    // returned and its parameter is gone.
    f.hasRights = [rights](const QString& code) { return rights.contains(code); };
    return f;
}

} // namespace

// Who the user is for the version (role codes, creator, editor, manager) against what the card
// hands down.
TEST(ProjectCardRights, TheEditRightAndWhatFollowsFromIt)
{
    // One person in each row: first what the facts say about them, then the flags expected.
    // editorRows is a count and not a yes or no, so that two rows for the same editor can be shown
    // to give the same as one.
    struct Case {
        const char* who;
        QStringList rights;
        bool projectCreator, versionCreator;
        int editorRows;
        bool manager;
        // expected
        bool canEdit, team, isEditor, economyEdit, economyView;
    };
    const QStringList admin = { u"Role_Project_Admin"_s };
    // The economy roles work only on top of the edit right. The same list gives a stranger neither
    // economy flag and gives the project's creator both.
    const QStringList economy = { u"Role_Project_Economy_Edit"_s, u"Role_Project_Economy_View"_s };
    // Two results are easy to miss. The manager alone gets the team flag but not the edit right,
    // and an administrator who also has an editor row may edit but is not flagged as an editor.
    const Case cases[] = {
        { "a stranger", {}, false, false, 0, false, false, false, false, false, false },
        { "a stranger with the economy roles", economy, false, false, 0, false, false, false, false, false,
            false },
        { "the project's creator", {}, true, false, 0, false, true, true, false, false, false },
        { "the version's creator", {}, false, true, 0, false, true, true, false, false, false },
        { "an editor", {}, false, false, 1, false, true, true, true, false, false },
        { "an editor with two rows", {}, false, false, 2, false, true, true, true, false, false },
        { "the administrator", admin, false, false, 0, false, true, true, false, false, false },
        { "an editor who is also administrator", admin, false, false, 1, false, true, true, false, false,
            false },
        { "the manager only", {}, false, false, 0, true, false, true, false, false, false },
        { "the manager and an editor", {}, false, false, 1, true, true, true, true, false, false },
        { "the creator with the economy roles", economy, true, false, 0, false, true, true, false, true,
            true },
        { "the creator who may only view the economy", { u"Role_Project_Economy_View"_s }, true, false, 0,
            false, true, true, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        // Built anew for each person, so that no creator, manager or editor row carries over to
        // the next case.
        TProjectCardFacts f = facts(c.rights);
        if (c.projectCreator)
            f.projectCreator = Me;
        if (c.versionCreator)
            f.versionCreator = Me;
        if (c.manager)
            f.manager = Me;
        f.editorRows = c.editorRows;
        const ProjectRights r = projectCardRights(f);
        EXPECT_EQ(r.flag(ProjectFlag::CanEditProject), c.canEdit);
        // The trace names the person but not the flag, so the flag's number goes into the failure
        // message.
        for (ProjectFlag same : FollowEdit)
            EXPECT_EQ(r.flag(same), c.canEdit) << "flag " << int(same);
        EXPECT_EQ(r.flag(ProjectFlag::CanEditProjectTeam), c.team);
        EXPECT_EQ(r.flag(ProjectFlag::IsEditor), c.isEditor);
        EXPECT_EQ(r.flag(ProjectFlag::CanEditProjectEconomy), c.economyEdit);
        EXPECT_EQ(r.flag(ProjectFlag::CanViewProjectEconomy), c.economyView);
        // Whether the version can change does not depend on the person, so the stranger also sees
        // true here.
        EXPECT_TRUE(r.flag(ProjectFlag::Editable));
        EXPECT_FALSE(r.flag(ProjectFlag::InProjectTeam));
        // State and type come through unchanged from idState and idType, which facts() sets to 20
        // and 3.
        EXPECT_EQ(r.state, 20);
        EXPECT_EQ(r.type, 3);
    }
}

// Only the project's active version, with neither it nor the project archived, can change; the
// edit right does not help.
TEST(ProjectCardRights, EditableVersionsTeamAndDeMinimis)
{
    // Each row changes one thing in the facts through its callback, so a flag that differs from
    // the first row is the effect of that change.
    struct Case {
        const char* what;
        std::function<void(TProjectCardFacts&)> change;
        bool editable, deMinimis, inTeam;
    };
    // The de minimis flag follows idPub: 3 turns it on, while the 1 from facts() leaves it off. A
    // single team row is enough for the team flag.
    const Case cases[] = {
        { "the active version", [](TProjectCardFacts&) {}, true, false, false },
        { "an older version", [](TProjectCardFacts& f) { f.version = 1; }, false, false, false },
        { "an archived project", [](TProjectCardFacts& f) { f.projectState = u"N"_s; }, false, false, false },
        { "an archived version", [](TProjectCardFacts& f) { f.versionState = u"N"_s; }, false, false, false },
        { "nothing loaded", [](TProjectCardFacts& f) { f.projectLoaded = f.versionLoaded = false; }, false,
            false, false },
        { "de minimis support", [](TProjectCardFacts& f) { f.idPub = 3; }, true, true, false },
        { "a team member", [](TProjectCardFacts& f) { f.teamRows = 1; }, true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The administrator holds the edit right throughout, so a false Editable has to come from
        // the version or the project and not from a missing right.
        TProjectCardFacts f = facts({ u"Role_Project_Admin"_s });
        c.change(f);
        const ProjectRights r = projectCardRights(f);
        EXPECT_EQ(r.flag(ProjectFlag::Editable), c.editable);
        EXPECT_EQ(r.flag(ProjectFlag::DeMinimsEnable), c.deMinimis);
        EXPECT_EQ(r.flag(ProjectFlag::InProjectTeam), c.inTeam);
    }
    TProjectCardFacts none = facts();
    // idState still holds 20 here, so the -1 expected below shows that the state is not taken from
    // rows that were not loaded.
    none.versionLoaded = none.projectLoaded = false;
    EXPECT_EQ(projectCardRights(none).state, -1);
    EXPECT_FALSE(projectCardRights(none).flag(ProjectFlag::CanEditProject));
}
