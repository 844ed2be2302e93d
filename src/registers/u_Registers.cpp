/*
 * Keeps one list of register declarations for the whole program and turns it into windows that can
 * be opened by menu action. The list is built on first use, addDeclaredRegisters appends to it,
 * and registerRegisterWindows walks it once, so a declaration added after that walk gets no window
 * entry. The list and the window callbacks hold plain pointers, so a declaration has to live as
 * long as they can be used.
 */
#include "registers/u_Registers.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "registers/u_ProjectCodeLists.h"
#include "registers/u_dmProjectBond.h"
#include "registers/u_frmApproach.h"
#include "registers/u_frmContact.h"
#include "registers/u_frmExtOrganization.h"
#include "registers/u_frmOrganization.h"
#include "registers/u_frmPersonalSource.h"
#include "registers/u_frmProjectAction.h"
#include "registers/u_frmProjectAddition.h"
#include "registers/u_frmProjectAppr.h"
#include "registers/u_frmProjectInci.h"
#include "registers/u_frmProjectIndicator.h"
#include "registers/u_frmProjectSubj.h"
#include "registers/u_frmProjectTask.h"
#include "registers/u_frmProjectTeam.h"
#include "registers/u_frmRegister.h"

#include <algorithm>

namespace {
std::vector<const registers::Declaration*>& catalogue()
{
    // The lambda runs on the first call only. Later calls return the same vector, which is why
    // declarations pushed onto it from outside stay there.
    static std::vector<const registers::Declaration*> all = [] {
        std::vector<const registers::Declaration*> list;
        for (const registers::Declaration* d : registers::projectCodeLists())
            list.push_back(d);
        list.push_back(&registers::contact());
        list.push_back(&registers::extOrganization());
        list.push_back(&registers::personalSource());
        list.push_back(&registers::projectAction());
        list.push_back(&registers::projectTeam());
        list.push_back(&registers::approach());
        list.push_back(&registers::approachPerson());
        list.push_back(&registers::approachOO());
        list.push_back(&registers::approachOOPerson());
        list.push_back(&registers::projectAppr());
        list.push_back(&registers::projectSubj());
        list.push_back(&registers::projectAddition());
        list.push_back(&registers::projectInci());
        list.push_back(&registers::projectIndicator());
        list.push_back(&registers::projectTask());
        list.push_back(&registers::projectBond());
        list.push_back(&registers::projectBondTask());
        list.push_back(&registers::projectBondSubj());
        return list;
    }();
    return all;
}
} // namespace

const std::vector<const registers::Declaration*>& registers::declaredRegisters()
{
    return catalogue();
}

void registers::addDeclaredRegisters(const std::vector<const Declaration*>& more)
{
    // Duplicates are recognised by address, not by content: passing the same declaration twice
    // leaves one entry.
    for (const Declaration* d : more)
        if (std::find(catalogue().begin(), catalogue().end(), d) == catalogue().end())
            catalogue().push_back(d);
}

void registerRegisterWindows()
{
    for (const registers::Declaration* declaration : registers::declaredRegisters()) {
        // A declaration without a menu action gets no window here but stays in declaredRegisters
        // for other callers.
        if (declaration->menuAction.isEmpty())
            continue;
        TWindowCatalog::instance().setModal(
            declaration->menuAction,
            [declaration](QWidget* owner) {
                // This runs when the window is opened, not when it is registered, so dmApp is
                // dereferenced only then. A declaration with its own window function takes over
                // completely; the others share the general TfrmRegister, which lives on the stack
                // until execModal returns.
                if (declaration->window) {
                    declaration->window(owner);
                    return;
                }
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
