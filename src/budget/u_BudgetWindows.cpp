#include "budget/u_BudgetWindows.h"

#include "budget/u_dmCapital.h"
#include "budget/u_dmFinancial.h"
#include "registers/u_Registers.h"

void registerBudgetWindows()
{
    registers::addDeclaredRegisters(
        { &budget::financialDonators(), &budget::financialSources(), &budget::capitalProposals(),
            &budget::capitalProjects(), &budget::capitalOOProposals(), &budget::capitalOOProjects() });
}
