#include "budget/u_frmCapitalOO.h"

#include "app/u_WindowCatalog.h"
#include "budget/u_dmCapital.h"
#include "budget/u_recCapitalOO.h"
#include "server/u_ServerClass.h"

using namespace Qt::StringLiterals;

namespace budget {

namespace {
// The departments' registers open this window.
const CapitalRegisters& departments()
{
    static const CapitalRegisters registers
        = capitalRegistersOf<TdsnCapitalOOClient, TdsnCapitalOOProjectClient, TfrmCapitalOO>(
            true, &TCapitalOORecord::Id);
    return registers;
}
} // namespace

const registers::Declaration& capitalOOProposals()
{
    return departments().proposals;
}

const registers::Declaration& capitalOOProjects()
{
    return departments().projects;
}

} // namespace budget

namespace {

// The departments the user may act for are read afresh each time the window opens.
const registers::Declaration& withAuthorisedDepartments()
{
    if (const auto& reload = TWindowCatalog::instance().codeLists.reload)
        reload(u"loadOrganizationsOOAuth"_s);
    return budget::capitalOOProposals();
}

} // namespace

TfrmCapitalOO::TfrmCapitalOO(QWidget* Owner, bool Dialog)
    : TfrmCapital(withAuthorisedDepartments(), budget::capitalOOProjects(), Owner, Dialog)
{
}
