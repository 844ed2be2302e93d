#include "registers/u_Registers.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "registers/u_ProjectCodeLists.h"
#include "registers/u_frmRegister.h"

const std::vector<const registers::Declaration*>& registers::declaredRegisters()
{
    static const std::vector<const Declaration*> all = [] {
        std::vector<const Declaration*> list;
        for (const Declaration* d : projectCodeLists())
            list.push_back(d);
        return list;
    }();
    return all;
}

void registerRegisterWindows()
{
    for (const registers::Declaration* declaration : registers::declaredRegisters()) {
        if (declaration->menuAction.isEmpty())
            continue;
        TWindowCatalog::instance().setModal(
            declaration->menuAction,
            [declaration](QWidget* owner) {
                TfrmRegister window(*declaration, *dmApp, owner);
                window.exec();
            },
            declaration->menuRights());
    }
}
