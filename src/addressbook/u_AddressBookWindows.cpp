#include "addressbook/u_AddressBookWindows.h"

#include "addressbook/u_frmContact.h"
#include "addressbook/u_frmExtOrganization.h"
#include "addressbook/u_frmOrganization.h"
#include "addressbook/u_frmPersonalSource.h"
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_Registers.h"

using namespace Qt::StringLiterals;

void registerAddressBookWindows()
{
    registers::addDeclaredRegisters(
        { &registers::contact(), &registers::extOrganization(), &registers::personalSource() });
    // The organization tree is a window of its own; the main window reloads the cache after it.
    TWindowCatalog::instance().setModal(u"actOrganization"_s, [](QWidget* owner) {
        TfrmOrganization window(*dmApp, owner);
        registers::execModal(window);
    });
}
