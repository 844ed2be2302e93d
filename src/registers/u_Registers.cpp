#include "registers/u_Registers.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "registers/u_ProjectCodeLists.h"
#include "registers/u_frmContact.h"
#include "registers/u_frmExtOrganization.h"
#include "registers/u_frmOrganization.h"
#include "registers/u_frmPersonalSource.h"
#include "registers/u_frmRegister.h"

const std::vector<const registers::Declaration*>& registers::declaredRegisters()
{
    static const std::vector<const Declaration*> all = [] {
        std::vector<const Declaration*> list;
        for (const Declaration* d : projectCodeLists())
            list.push_back(d);
        list.push_back(&contact());
        list.push_back(&extOrganization());
        list.push_back(&personalSource());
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
                registers::execModal(window);
            },
            declaration->menuRights());
    }
    // The organization tree is a window of its own; the main window reloads the cache after it.
    TWindowCatalog::instance().setModal(u"actOrganization"_s, [](QWidget* owner) {
        TfrmOrganization window(*dmApp, owner);
        registers::execModal(window);
    });
}
