#include "project/u_Project.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "planning/u_frmProjectTimeSheet.h"
#include "project/u_frmProject.h"
#include "project/u_frmProjectEditor.h"
#include "project/u_frmProjectList.h"
#include "project/u_frmProjectPlan.h"
#include "project/u_frmProjectView.h"
#include "project/u_frmStrategicPlan.h"
#include "registers/u_ModalRunner.h"
#include "registers/u_Registers.h"
#include "registers/u_frmContact.h"
#include "registers/u_frmProjectAction.h"
#include "registers/u_frmProjectAddition.h"
#include "registers/u_frmProjectAppr.h"
#include "registers/u_frmProjectBond.h"
#include "registers/u_frmProjectInci.h"
#include "registers/u_frmProjectIndicator.h"
#include "registers/u_frmProjectSubj.h"
#include "registers/u_frmProjectTask.h"
#include "registers/u_frmProjectTeam.h"

void registerProjectWindows()
{
    registers::addDeclaredRegisters({ &registers::projectEditor(), &registers::projectPlan(),
        &registers::strategicPlan(), &registers::strategicPlanDomain(), &registers::strategicPlanGoal(),
        &registers::strategicPlanAction() });
    TWindowCatalog& catalog = TWindowCatalog::instance();
    catalog.projectList = [](QWidget* owner) -> QWidget* { return new TfrmProject(*dmApp, owner); };
    catalog.projectCard = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectList(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectView"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectView(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectEditor"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectEditor(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectAction"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectAction(*dmApp, owner, ID, IDVer, false);
    };
    catalog.projectTabs[u"TfrmProjectPlan"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectPlan(*dmApp, owner, ID, IDVer, false);
    };
    // The strategic plan from the main window's menu, for any of its rights.
    catalog.setModal(u"actStrategicPlain"_s,
        [](QWidget* owner) {
            TfrmStrategicPlan window(*dmApp, owner, false);
            registers::execModal(window);
        },
        { u"Role_Strategic_Plan_New"_s, u"Role_Strategic_Plan_Edit"_s, u"Role_Strategic_Plan_Delete"_s,
            u"Role_Strategic_Plan_Domain_New"_s, u"Role_Strategic_Plan_Domain_Edit"_s,
            u"Role_Strategic_Plan_Domain_Delete"_s, u"Role_Strategic_Plan_Goal_New"_s,
            u"Role_Strategic_Plan_Goal_Edit"_s, u"Role_Strategic_Plan_Goal_Delete"_s,
            u"Role_Strategic_Plan_Action_New"_s, u"Role_Strategic_Plan_Action_Edit"_s,
            u"Role_Strategic_Plan_Action_Delete"_s, u"Role_Admin"_s });
    catalog.projectTabs[u"TfrmProjectTeam"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectTeam(*dmApp, owner, ID, IDVer, false);
    };
    catalog.projectTabs[u"TfrmProjectTimeSheet"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectTimeSheet(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectAppr"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectAppr(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectTask"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectTask(*dmApp, owner, ID, IDVer, false);
    };
    catalog.projectTabs[u"TfrmProjectIndicator"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectIndicator(*dmApp, owner, ID, IDVer, false);
    };
    catalog.projectTabs[u"TfrmProjectInci"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectInci(*dmApp, owner, ID, IDVer, false);
    };
    catalog.projectTabs[u"TfrmProjectSubj"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectSubj(*dmApp, owner, ID, IDVer, false);
    };
    catalog.projectTabs[u"TfrmProjectBond"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectBond(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectAddition"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectAddition(*dmApp, owner, ID, IDVer, false);
    };
    // The contracts' person filter picks from the address book's contacts.
    TfrmProject::setPersonPicker([](QWidget* owner, qint64& identity, QString& name) {
        TfrmContact picker(*dmApp, owner, true);
        if (registers::execModal(picker) != QDialog::Accepted || !picker.Selected())
            return false;
        identity = picker.Selected()->Identity;
        name = picker.Selected()->FullName;
        return true;
    });
}
