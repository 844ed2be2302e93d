/*
 * Turns the facts of a card into one rights record, with no lookup beyond the role callback. The
 * test canEdit is worked out once and feeds the flags of the tabs, which the team and economy
 * flags then widen or narrow. Editable judges the project and its version, the CanEdit flags judge
 * the user, and neither is folded into the other here.
 */
#include "project/u_ProjectCardRights.h"

using namespace Qt::StringLiterals;

ProjectRights projectCardRights(const TProjectCardFacts& f)
{
    // Calling an empty std::function throws, so without a callback no role counts as held.
    const auto has = [&f](const QString& code) { return f.hasRights && f.hasRights(code); };
    const bool admin = has(u"Role_Project_Admin"_s);
    // Creator and manager ids default to 0, so an identity of 0 would otherwise match them and
    // pass for the creator.
    const bool me = f.identity > 0;
    ProjectRights r;
    const auto set = [&r](ProjectFlag which, bool value) { r.flags[static_cast<size_t>(which)] = value; };
    // Only the project's active version, with neither it nor the project archived, is edited.
    set(ProjectFlag::Editable,
        f.projectLoaded && f.versionLoaded && f.activeVersion == f.version && f.projectState == u"A"_s
            && f.versionState == u"A"_s);
    set(ProjectFlag::DeMinimsEnable, f.projectLoaded && f.idPub == 3);
    const bool canEdit = (me && f.projectLoaded && f.projectCreator == f.identity)
        || (me && f.versionLoaded && f.versionCreator == f.identity) || f.editorRows > 0 || admin;
    set(ProjectFlag::CanEditProject, canEdit);
    // Without a loaded version both read -1, whatever the facts carry.
    r.state = f.versionLoaded ? f.idState : -1;
    r.type = f.versionLoaded ? f.idType : -1;
    for (ProjectFlag same :
        { ProjectFlag::CanEditProjectAppr, ProjectFlag::CanEditProjectIndicator,
            ProjectFlag::CanEditProjectDecision, ProjectFlag::CanEditProjectDeMinimis,
            ProjectFlag::CanEditProjectOrg, ProjectFlag::CanEditProjectPlan,
            ProjectFlag::CanEditProjectTimeSheet, ProjectFlag::CanEditProjectIncident,
            ProjectFlag::CanEditProjectBill, ProjectFlag::CanEditProjectCost, ProjectFlag::CanEditProjectTask,
            ProjectFlag::CanEditProjectDoc, ProjectFlag::CanEditProjectSheet })
        set(same, canEdit);
    set(ProjectFlag::CanEditProjectTeam, canEdit || (me && f.versionLoaded && f.manager == f.identity));
    set(ProjectFlag::InProjectTeam, f.teamRows > 0);
    set(ProjectFlag::IsEditor, f.editorRows > 0 && !admin);
    set(ProjectFlag::CanEditProjectEconomy, canEdit && has(u"Role_Project_Economy_Edit"_s));
    set(ProjectFlag::CanViewProjectEconomy, canEdit && has(u"Role_Project_Economy_View"_s));
    return r;
}
