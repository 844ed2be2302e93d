#pragma once

#include <QtGlobal>
#include <array>
#include <cstddef>

// The user's rights on one project as its card holds them: the flags the card sets and the
// version's state and type. A plain value, so rules read it without a window.
enum class ProjectFlag {
    Editable,
    DeMinimsEnable,
    CanEditProject,
    CanEditProjectTeam,
    CanEditProjectIndicator,
    CanEditProjectDecision,
    InProjectTeam,
    IsEditor,
    CanEditProjectAppr,
    CanEditProjectDeMinimis,
    CanEditProjectOrg,
    CanEditProjectPlan,
    CanEditProjectTimeSheet,
    CanEditProjectBill,
    CanEditProjectCost,
    CanEditProjectTask,
    CanEditProjectDoc,
    CanEditProjectEconomy,
    CanViewProjectEconomy,
    CanEditProjectIncident,
    CanEditProjectSheet,
    Count
};

struct ProjectRights {
    std::array<bool, static_cast<size_t>(ProjectFlag::Count)> flags {};
    qint64 state = -1; // 10, 20, 30 or 40 once known
    qint64 type = -1;

    bool flag(ProjectFlag which) const { return flags[static_cast<size_t>(which)]; }
};
