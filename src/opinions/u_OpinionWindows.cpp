/*
 * Hooks the opinion registers and the project card's opinions tab into the application. The
 * declarations go in by address, which holds because each accessor returns a function-local static
 * that lives until the program ends.
 */
#include "opinions/u_OpinionWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "opinions/u_frmApproach.h"
#include "opinions/u_frmProjectAppr.h"
#include "toolkit/u_Registers.h"

using namespace Qt::StringLiterals;

void registerOpinionWindows()
{
    registers::addDeclaredRegisters({ &registers::approach(), &registers::approachPerson(),
        &registers::approachOO(), &registers::approachOOPerson(), &registers::projectAppr() });
    TWindowCatalog& catalog = TWindowCatalog::instance();
    catalog.projectTabs[u"TfrmProjectAppr"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        // dmApp is dereferenced when a tab is made, not at registration.
        return new TfrmProjectAppr(*dmApp, owner, ID, IDVer);
    };
}
