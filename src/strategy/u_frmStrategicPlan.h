#pragma once

#include "server/u_RecStrategicPlan.h"
#include "toolkit/u_frmChain.h"

namespace registers {
// The four levels of the strategic plan, each listing the children of the level above's row.
const Declaration& strategicPlan();
const Declaration& strategicPlanDomain();
const Declaration& strategicPlanGoal();
const Declaration& strategicPlanAction();
} // namespace registers

// "Strategický plán": plans, domains, goals and actions on four pages. From the menu a modal
// register; with Dialog true the action picker, whose Selected names the action and its plan,
// domain and goal. Closing it refreshes the cached plan tree when the server's plan is newer.
class TfrmStrategicPlan : public TfrmChain {
    Q_OBJECT
public:
    TfrmStrategicPlan(TdmAppSession& app, QWidget* Owner, bool Dialog);

    const TStrategicPlanActionRecord* Selected() const
    {
        return static_cast<const TStrategicPlanActionRecord*>(TfrmChain::Selected());
    }
};
