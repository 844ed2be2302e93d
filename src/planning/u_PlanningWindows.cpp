/*
 * Hooks the team, time sheet and task tabs into the window catalogue, each under its class name,
 * and adds the team and task registers to the declared ones. The time sheet gets a tab but no
 * register here. Each factory makes a new tab per call and reads dmApp only then.
 */
#include "planning/u_PlanningWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "planning/u_frmProjectTask.h"
#include "planning/u_frmProjectTeam.h"
#include "planning/u_frmProjectTimeSheet.h"
#include "toolkit/u_Registers.h"

using namespace Qt::StringLiterals;

void registerPlanningWindows()
{
    registers::addDeclaredRegisters({ &registers::projectTeam(), &registers::projectTask() });
    TWindowCatalog& catalog = TWindowCatalog::instance();
    catalog.projectTabs[u"TfrmProjectTeam"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectTeam(*dmApp, owner, ID, IDVer, false);
    };
    catalog.projectTabs[u"TfrmProjectTimeSheet"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectTimeSheet(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectTask"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectTask(*dmApp, owner, ID, IDVer, false);
    };
}
