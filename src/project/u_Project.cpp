#include "project/u_Project.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "project/u_frmProject.h"

void registerProjectWindows()
{
    TWindowCatalog::instance().projectList
        = [](QWidget* owner) -> QWidget* { return new TfrmProject(*dmApp, owner); };
}
