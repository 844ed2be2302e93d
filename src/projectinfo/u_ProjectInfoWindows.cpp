/*
 * Connects the tabs of a project card to the rest of the program by name. A tab is stored in the
 * catalogue as a function that builds it for a given project and version, so code that opens one
 * needs the name and not the class. The registers are declared first, then the tab factories are
 * stored.
 */
#include "projectinfo/u_ProjectInfoWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "projectinfo/u_frmProjectDeci.h"
#include "projectinfo/u_frmProjectDemini.h"
#include "projectinfo/u_frmProjectDocs.h"
#include "projectinfo/u_frmProjectInci.h"
#include "projectinfo/u_frmProjectIndicator.h"
#include "projectinfo/u_frmProjectOrg.h"
#include "toolkit/u_Registers.h"

using namespace Qt::StringLiterals;

void registerProjectInfoWindows()
{
    // The pointers are kept beyond this call, so each function must return an object that lives
    // on; projectDemini and projectDeci return function-local statics.
    registers::addDeclaredRegisters({ &registers::projectDemini(), &registers::projectDeci(),
        &registers::projectOrg(), &registers::projectInci(), &registers::projectIndicator() });
    // The lambda reads dmApp when a tab is opened, not now, so dmApp must be set by then.
    // Assigning through the key replaces an earlier factory of the same name.
    TWindowCatalog::instance().projectTabs[u"TfrmProjectDemini"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectDemini(*dmApp, owner, ID, IDVer);
    };
    TWindowCatalog::instance().projectTabs[u"TfrmProjectDeci"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectDeci(*dmApp, owner, ID, IDVer);
    };
    TWindowCatalog::instance().projectTabs[u"TfrmProjectDocs"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectDocs(*dmApp, owner, ID, IDVer);
    };
    TWindowCatalog::instance().projectTabs[u"TfrmProjectOrg"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectOrg(*dmApp, owner, ID, IDVer);
    };
    TWindowCatalog::instance().projectTabs[u"TfrmProjectIndicator"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectIndicator(*dmApp, owner, ID, IDVer, false);
    };
    TWindowCatalog::instance().projectTabs[u"TfrmProjectInci"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectInci(*dmApp, owner, ID, IDVer, false);
    };
}
