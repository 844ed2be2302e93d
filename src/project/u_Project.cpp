#include "project/u_Project.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "project/u_frmProject.h"
#include "registers/u_frmContact.h"

void registerProjectWindows()
{
    TWindowCatalog::instance().projectList
        = [](QWidget* owner) -> QWidget* { return new TfrmProject(*dmApp, owner); };
    // The contracts' person filter picks from the address book's contacts.
    TfrmProject::setPersonPicker([](QWidget* owner, qint64& identity, QString& name) {
        TfrmContact picker(*dmApp, owner, true);
        if (registers::execModal(picker) != QDialog::Accepted || !picker.Selected())
            return false;
        identity = picker.Selected()->Identity;
        name = picker.Selected()->FullName;
        return true;
    });
}
