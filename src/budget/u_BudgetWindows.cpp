#include "budget/u_BudgetWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "budget/u_dmCapital.h"
#include "budget/u_dmFinancial.h"
#include "budget/u_frmCapitalBudgetDraft.h"
#include "registers/u_Registers.h"
#include "registers/u_frmOrganization.h"

void registerBudgetWindows()
{
    registers::addDeclaredRegisters(
        { &budget::financialDonators(), &budget::financialSources(), &budget::capitalProposals(),
            &budget::capitalProjects(), &budget::capitalOOProposals(), &budget::capitalOOProjects() });
    TWindowCatalog::instance().capitalReport
        = [](QWidget* owner) -> QWidget* { return new TfrmCapitalBudgetDraft(*dmApp, owner); };
    // The report's organisation: organisations and departments only.
    TfrmCapitalBudgetDraft::setOrganizationChooser(
        [](QWidget* owner) -> std::optional<TfrmCapitalBudgetDraft::Organization> {
            const std::unique_ptr<TOrganizationRecord> chosen = TfrmOrganization::pick(*dmApp, owner, false);
            if (!chosen)
                return std::nullopt;
            return TfrmCapitalBudgetDraft::Organization { chosen->ID, chosen->BussinessName };
        });
}
