#pragma once

#include "server/u_RecProjectPlan.h"
#include "toolkit/u_frmRegister.h"

namespace registers {
// The measures of a project version: the actions of the strategic plan it contributes to.
const Declaration& projectPlan();
} // namespace registers

// "Opatření" on the project card; its card picks the action in the strategic plan window.
using TfrmProjectPlan = TRegisterTabOf<TProjectPlanRecord, &registers::projectPlan>;
