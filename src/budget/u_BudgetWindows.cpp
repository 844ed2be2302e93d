/*
 * Connects the budget windows to the rest of the program by storing factory functions in shared
 * catalogues and slots. Registers are added at once, whereas the windows and pickers are created
 * only when a stored function is called. The functions read dmApp at that moment, so it has to be
 * set before the first call, not before the registration.
 */
#include "budget/u_BudgetWindows.h"

#include "addressbook/u_frmOrganization.h"
#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "budget/u_dlgProjectBill.h"
#include "budget/u_dmCapital.h"
#include "budget/u_dmFinancial.h"
#include "budget/u_frmCapitalBudgetDraft.h"
#include "budget/u_frmProjectBill.h"
#include "budget/u_frmProjectBillTable.h"
#include "budget/u_frmProjectCost.h"
#include "project/u_frmProjectAction.h"
#include "toolkit/u_ModalRunner.h"
#include "toolkit/u_Registers.h"

void registerBudgetWindows()
{
    registers::addDeclaredRegisters(
        { &budget::financialDonators(), &budget::financialSources(), &budget::capitalProposals(),
            &budget::capitalProjects(), &budget::capitalOOProposals(), &budget::capitalOOProjects() });
    TWindowCatalog::instance().capitalReport
        = [](QWidget* owner) -> QWidget* { return new TfrmCapitalBudgetDraft(*dmApp, owner); };
    // The coverage card picks from the project's actions.
    budget::billPickers().projectAction
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> std::optional<std::pair<qint64, QString>> {
        TfrmProjectActionPicker picker(*dmApp, owner, ID, IDVer);
        // Accepting without a selected action counts as a cancel. The ID and name are copied into
        // the result because the picker is destroyed when the function returns.
        if (registers::execModal(picker) != QDialog::Accepted || !picker.Selected())
            return std::nullopt;
        return std::pair { picker.Selected()->ID, picker.Selected()->Name };
    };
    // The key is the text by which the tab is looked up, so it has to match the caller's spelling;
    // registering the same key again replaces the factory.
    TWindowCatalog::instance().projectTabs[u"TfrmProjectBill"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectBill(owner, ID, IDVer);
    };
    // The report's organisation: organisations and departments only.
    TfrmCapitalBudgetDraft::setOrganizationChooser(
        [](QWidget* owner) -> std::optional<TfrmCapitalBudgetDraft::Organization> {
            // The record is owned here and freed on return, so only its ID and name leave in a
            // value of their own. No record means that nothing was chosen.
            const std::unique_ptr<TOrganizationRecord> chosen = TfrmOrganization::pick(*dmApp, owner, false);
            if (!chosen)
                return std::nullopt;
            return TfrmCapitalBudgetDraft::Organization { chosen->ID, chosen->BussinessName };
        });
    // billTableView returns a reference to the stored function, so the assignment installs the
    // factory. The caller's dm is handed on to the new view.
    budget::billTableView() = [](QWidget* parent, TdmProjectBill& dm) -> TBillTableView* {
        return new TfrmProjectBillTable(dm, *dmApp, parent);
    };
    TWindowCatalog::instance().projectTabs[u"TfrmProjectCost"_s]
        = [](QWidget* owner, qint64 ID, qint64 IDVer) -> TProjectDetailForm* {
        return new TfrmProjectCost(owner, *dmApp, ID, IDVer);
    };
}
