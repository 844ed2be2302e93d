#include "budget/u_BudgetWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "budget/u_dmCapital.h"
#include "budget/u_dmFinancial.h"
#include "budget/u_frmCapitalBudgetDraft.h"
#include "budget/u_frmProjectBill.h"
#include "budget/u_frmProjectBillTable.h"
#include "budget/u_frmProjectCost.h"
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
    budget::billTableView() = [](QWidget* parent, TdmProjectBill& dm) -> TBillTableView* {
        return new TfrmProjectBillTable(dm, *dmApp, parent);
    };
    // The coverage card's action picker comes with the project's actions (budget::billPickers).
    TWindowCatalog::instance().projectTabs[u"TfrmProjectBill"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectBill(owner, ID, IDVer);
    };
    TWindowCatalog::instance().projectTabs[u"TfrmProjectCost"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectCost(owner, *dmApp, ID, IDVer);
    };
}
