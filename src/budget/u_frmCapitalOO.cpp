#include "budget/u_frmCapitalOO.h"

#include "app/u_WindowCatalog.h"
#include "budget/u_dmCapital.h"

using namespace Qt::StringLiterals;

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
