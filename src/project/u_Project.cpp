/*
 * Enters the project windows into the application's window catalogue: first their registers, then
 * factories for the list, the card and the tabs, and last the person picker of the list. The
 * factories capture nothing and make a window only when called, so dmApp is read at that moment
 * and not at registration.
 */
#include "project/u_Project.h"

#include "addressbook/u_frmContact.h"
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "project/u_frmProject.h"
#include "project/u_frmProjectAction.h"
#include "project/u_frmProjectEditor.h"
#include "project/u_frmProjectList.h"
#include "project/u_frmProjectView.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_Registers.h"

void registerProjectWindows()
{
    registers::addDeclaredRegisters({ &registers::projectEditor(), &registers::projectAction() });
    TWindowCatalog& catalog = TWindowCatalog::instance();
    catalog.projectList = [](QWidget* owner) -> QWidget* { return new TfrmProject(*dmApp, owner); };
    catalog.projectCard = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectList(*dmApp, owner, ID, IDVer);
    };
    // Each tab is keyed by the name of the class it makes; a lookup needs the same spelling.
    catalog.projectTabs[u"TfrmProjectView"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectView(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectEditor"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectEditor(*dmApp, owner, ID, IDVer);
    };
    catalog.projectTabs[u"TfrmProjectAction"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectAction(*dmApp, owner, ID, IDVer, false);
    };
    // The contracts' person filter picks from the address book's contacts.
    TfrmProject::setPersonPicker([](QWidget* owner, qint64& identity, QString& name) {
        // The picker lives for this one modal run, so the selection is copied out before it goes.
        // Without acceptance or a selected contact, identity and name stay as they were.
        TfrmContact picker(*dmApp, owner, true);
        if (registers::execModal(picker) != QDialog::Accepted || !picker.Selected())
            return false;
        identity = picker.Selected()->Identity;
        name = picker.Selected()->FullName;
        return true;
    });
}
