/*
 * Makes the contract tabs known to the program: five register declarations go to the register
 * list, and three factories go into the window catalogue under their form's class name. The tabs
 * are created later, when a factory is called.
 */
#include "contracts/u_ContractWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "contracts/u_dmProjectBond.h"
#include "contracts/u_frmProjectAddition.h"
#include "contracts/u_frmProjectBond.h"
#include "contracts/u_frmProjectSubj.h"
#include "toolkit/u_Registers.h"

using namespace Qt::StringLiterals;

void registerContractWindows()
{
    registers::addDeclaredRegisters({ &registers::projectSubj(), &registers::projectAddition(),
        &registers::projectBond(), &registers::projectBondTask(), &registers::projectBondSubj() });
    TWindowCatalog& catalog = TWindowCatalog::instance();
    // The factories read dmApp when they run, so the session must exist by the time a tab is
    // opened, not already at registration.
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
}
