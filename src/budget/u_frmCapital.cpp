/*
 * Supplies the two register declarations of the capital proposals window and builds the window on
 * them. Both declarations come out of one static that is built on first use. The public
 * constructor hands them to the protected one, which a derived window can call with its own pair.
 */
#include "budget/u_frmCapital.h"

#include "app/u_dmApp.h"
#include "budget/u_dmCapital.h"
#include "budget/u_recCapital.h"
#include "server/u_ServerClass.h"
#include "toolkit/u_dmRegister.h"

#include <QAction>

using namespace Qt::StringLiterals;

namespace budget {

namespace {
// The city's registers open this window.
const CapitalRegisters& city()
{
    static const CapitalRegisters registers
        = capitalRegistersOf<TdsnCapitalClient, TdsnCapitalProjectClient, TfrmCapital>(
            false, &TCapitalRecord::ID);
    return registers;
}
} // namespace

const registers::Declaration& capitalProposals()
{
    return city().proposals;
}

const registers::Declaration& capitalProjects()
{
    return city().projects;
}

} // namespace budget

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
        // On an empty list the answer is true even when New is missing or disabled; nothing is
        // started then.
        if (Dialog || !masterView()->dmData()->md()->isEmpty())
            return false;
        if (QAction* add = masterView()->action(registers::New); add && add->isEnabled())
            add->trigger();
        return true;
    });
}
