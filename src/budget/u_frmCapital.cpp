#include "budget/u_frmCapital.h"

#include "app/u_dmApp.h"
#include "budget/u_dmCapital.h"
#include "registers/u_dmRegister.h"

#include <QAction>

using namespace Qt::StringLiterals;

TfrmCapital::TfrmCapital(QWidget* Owner, bool Dialog)
    : TfrmCapital(budget::capitalProposals(), budget::capitalProjects(), Owner, Dialog)
{
}

TfrmCapital::TfrmCapital(const registers::Declaration& proposals, const registers::Declaration& projects,
    QWidget* Owner, bool Dialog)
    : TfrmMasterDetail(proposals, projects, { u"Návrhy"_s, u"Projekty"_s }, *dmApp, Owner, Dialog)
{
    setMinimumSize(780, 650);
    // A double click on an empty list starts a new proposal.
    masterView()->setDoubleClick([this, Dialog] {
        if (Dialog || !masterView()->dmData()->md()->isEmpty())
            return false;
        if (QAction* add = masterView()->action(registers::New); add && add->isEnabled())
            add->trigger();
        return true;
    });
}
