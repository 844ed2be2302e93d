/*
 * Fills the window catalogue by calling one registration function per subsystem and then the one
 * for the registers' menu entries, which works from the declarations made by the calls before it,
 * so a new subsystem's call belongs above that final step.
 */
#include "u_SubsystemWindows.h"

#include "addressbook/u_AddressBookWindows.h"
#include "budget/u_BudgetWindows.h"
#include "codelists/u_CodeListWindows.h"
#include "contracts/u_ContractWindows.h"
#include "economy/u_EconomyWindows.h"
#include "opinions/u_OpinionWindows.h"
#include "planning/u_PlanningWindows.h"
#include "project/u_Project.h"
#include "projectinfo/u_ProjectInfoWindows.h"
#include "strategy/u_StrategyWindows.h"
#include "toolkit/u_Registers.h"

void registerSubsystemWindows()
{
    registerBudgetWindows();
    registerEconomyWindows();
    registerProjectInfoWindows();
    registerCodeListWindows();
    registerAddressBookWindows();
    registerPlanningWindows();
    registerOpinionWindows();
    registerContractWindows();
    registerStrategyWindows();
    registerProjectWindows();
    // Last: the menu entries of every register the subsystems declared above.
    registerRegisterWindows();
}
