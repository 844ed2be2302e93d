/*
 * Announces the strategic plan's windows to the application: five register declarations, a tab of
 * the project card and a modal window under a menu action. The rights listed for the menu are the
 * New, Edit and Delete rights of the four plan levels plus the administrator's, the same ones the
 * levels test for their own actions.
 */
#include "strategy/u_StrategyWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "strategy/u_frmProjectPlan.h"
#include "strategy/u_frmStrategicPlan.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_Registers.h"

using namespace Qt::StringLiterals;

void registerStrategyWindows()
{
    registers::addDeclaredRegisters(
        { &registers::projectPlan(), &registers::strategicPlan(), &registers::strategicPlanDomain(),
            &registers::strategicPlanGoal(), &registers::strategicPlanAction() });
    TWindowCatalog& catalog = TWindowCatalog::instance();
    // The lambda reads dmApp when a tab is opened, so the session need not exist yet at
    // registration.
    catalog.projectTabs[u"TfrmProjectPlan"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectPlan(*dmApp, owner, ID, IDVer, false);
    };
    // The strategic plan from the main window's menu, for any of its rights.
    catalog.setModal(u"actStrategicPlain"_s,
        [](QWidget* owner) {
            // False opens it as a plain window; the measure card passes true to use it as a
            // picker.
            TfrmStrategicPlan window(*dmApp, owner, false);
            registers::execModal(window);
        },
        { u"Role_Strategic_Plan_New"_s, u"Role_Strategic_Plan_Edit"_s, u"Role_Strategic_Plan_Delete"_s,
            u"Role_Strategic_Plan_Domain_New"_s, u"Role_Strategic_Plan_Domain_Edit"_s,
            u"Role_Strategic_Plan_Domain_Delete"_s, u"Role_Strategic_Plan_Goal_New"_s,
            u"Role_Strategic_Plan_Goal_Edit"_s, u"Role_Strategic_Plan_Goal_Delete"_s,
            u"Role_Strategic_Plan_Action_New"_s, u"Role_Strategic_Plan_Action_Edit"_s,
            u"Role_Strategic_Plan_Action_Delete"_s, u"Role_Admin"_s });
}
