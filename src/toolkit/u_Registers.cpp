/*
 * Keeps the program's one list of register declarations and puts those with a menu action into the
 * window catalogue. The list is read once for that, so a register added afterwards gets no window.
 * Plain pointers are stored here and in the window openers, so the declarations must live as long
 * as the program.
 */
#include "toolkit/u_Registers.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "toolkit/u_frmRegister.h"

#include <algorithm>

namespace {
std::vector<const registers::Declaration*>& catalogue()
{
    // Built at the first call, so it is ready whichever source file asks first.
    static std::vector<const registers::Declaration*> all;
    return all;
}
} // namespace

const std::vector<const registers::Declaration*>& registers::declaredRegisters()
{
    return catalogue();
}

void registers::addDeclaredRegisters(const std::vector<const Declaration*>& more)
{
    for (const Declaration* d : more)
        if (std::find(catalogue().begin(), catalogue().end(), d) == catalogue().end())
            catalogue().push_back(d);
}

void registerRegisterWindows()
{
    for (const registers::Declaration* declaration : registers::declaredRegisters()) {
        if (declaration->menuAction.isEmpty())
            continue;
        TWindowCatalog::instance().setModal(
            declaration->menuAction,
            [declaration](QWidget* owner) {
                if (declaration->window) {
                    declaration->window(owner);
                    return;
                }
                TfrmRegister window(*declaration, *dmApp, owner);
                registers::execModal(window);
            },
            declaration->menuRights());
    }
}
