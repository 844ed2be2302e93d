#include "budget/u_BudgetWindows.h"

#include "app/u_WindowCatalog.h"
#include "app/u_dmApp.h"
#include "budget/u_frmCapitalBudgetDraft.h"

void registerBudgetWindows()
{
    TWindowCatalog::instance().capitalReport
        = [](QWidget* owner) -> QWidget* { return new TfrmCapitalBudgetDraft(*dmApp, owner); };
}
