#include "projectinfo/u_ProjectInfoWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "projectinfo/u_frmProjectDemini.h"
#include "registers/u_Registers.h"

using namespace Qt::StringLiterals;

void registerProjectInfoWindows()
{
    registers::addDeclaredRegisters({ &registers::projectDemini() });
    TWindowCatalog::instance().projectTabs[u"TfrmProjectDemini"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectDemini(*dmApp, owner, ID, IDVer);
    };
}
