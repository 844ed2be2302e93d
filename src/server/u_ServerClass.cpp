/*
 * Builds the list of server modules that lets code create a module's client from a list entry
 * without naming its class. Two macros turn a module name into an entry that holds the name, the
 * proxy flag and a factory, and serverModuleCatalogue() collects the entries in a vector at its
 * first call. Building the list creates no clients: that happens when a caller invokes an entry's
 * create with a channel. The list is written by hand, so a newly declared module appears in it
 * only after being added here.
 */
#include "server/u_ServerClass.h"

namespace {

// Makes one catalogue entry for the client class Proxy, which must derive from
// platform::ServerMethodClient and be constructible from a ServerChannel&. The class is fixed at
// compile time by the template argument; afterwards it is known only to the factory, which is why
// entries for different classes fit in the same vector.
template <class Proxy> ServerModuleEntry entry(const char* module, bool proxy)
{
    // The factory captures nothing, so an entry can be copied freely, as filling a vector from a
    // braced list requires. Each call makes a new client and passes its ownership to the caller as
    // a base-class pointer. The channel goes to the constructor by reference, so the factory
    // neither owns it nor extends its life.
    return { QString::fromLatin1(module), proxy, [](platform::ServerChannel& channel) {
                return std::unique_ptr<platform::ServerMethodClient>(std::make_unique<Proxy>(channel));
            } };
}

} // namespace

// For example, KORMID_ENTRY(TdsnQueue) becomes entry<TdsnQueueClient>("TdsnQueue", true), followed
// by a comma. Pasting on "Client" matches the class name that KORMID_PROXY forms in the header.
// The comma belongs to the macro, so the entries below stand side by side without separators, and
// the one left after the last entry is allowed in a braced list.
#define KORMID_ENTRY(Module) entry<Module##Client>(#Module, true),
// Here the class has the module's own name and lives in serverTables:
// KORMID_TABLE_ENTRY(TdsnBondState) becomes entry<serverTables::TdsnBondState>("TdsnBondState",
// false). Using the wrong macro for a module looks for a class of another name, so it normally
// fails to compile.
#define KORMID_TABLE_ENTRY(Module) entry<serverTables::Module>(#Module, false),

// Returns a reference to one shared, constant vector, so callers can keep the reference or
// pointers to entries while the program runs, without copying the list.
const std::vector<ServerModuleEntry>& serverModuleCatalogue()
{
    // Built once, at the first call, and the language makes that initialization safe when several
    // threads arrive together. The proxy modules come first and the table modules after them, and
    // the vector keeps this order. Module names must be compared with case: TdsnProjectIpr is a
    // proxy entry and TdsnProjectIPR a table entry, and a search that ignores case would stop at
    // the first. A misspelled module fails to compile, because its class doesn't exist, but one
    // left out of the list gives no error.
    static const std::vector<ServerModuleEntry> catalogue = { KORMID_ENTRY(TdsnSystem) KORMID_ENTRY(
        TdsnActivity) KORMID_ENTRY(TdsnProject) KORMID_ENTRY(TdsnProjectEditor) KORMID_ENTRY(TdsnProjectAudit)
            KORMID_ENTRY(TdsnProjectBill) KORMID_ENTRY(TdsnProjectBillSrc) KORMID_ENTRY(
                TdsnProjectBillPol) KORMID_ENTRY(TdsnProjectBillCov) KORMID_ENTRY(TdsnProjectBillEdit)
                KORMID_ENTRY(TdsnProjectBillApprOO) KORMID_ENTRY(TdsnProjectCostSrc) KORMID_ENTRY(
                    TdsnProjectCostPol) KORMID_ENTRY(TdsnPersonalSource) KORMID_ENTRY(TdsnFinancialDonator)
                    KORMID_ENTRY(TdsnFinancialSource) KORMID_ENTRY(TdsnCapital) KORMID_ENTRY(
                        TdsnCapitalProject) KORMID_ENTRY(TdsnCapitalOO) KORMID_ENTRY(TdsnCapitalOOProject)
                        KORMID_ENTRY(TdsnProjectEcoCon) KORMID_ENTRY(TdsnProjectEcoOrd) KORMID_ENTRY(
                            TdsnProjectEcoBil) KORMID_ENTRY(TdsnProjectEcoTdo) KORMID_ENTRY(TdsnProjectEcoTdi)
                            KORMID_ENTRY(TdsnProjectEcoDou) KORMID_ENTRY(TdsnProjectEcoDin) KORMID_ENTRY(
                                TdsnProjectEcoTrd) KORMID_ENTRY(TdsnProjectEcoDab)
                                KORMID_ENTRY(TdsnProjectEcoAss) KORMID_ENTRY(TdsnProjectEcoBud) KORMID_ENTRY(
                                    TdsnProjectEcoAll) KORMID_ENTRY(TdsnQueue) KORMID_ENTRY(TdsnStrategicPlan)
                                    KORMID_ENTRY(TdsnStrategicPlanDomain) KORMID_ENTRY(TdsnStrategicPlanGoal) KORMID_ENTRY(
                                        TdsnStrategicPlanAction) KORMID_ENTRY(TdsnProjectTeam)
                                        KORMID_ENTRY(TdsnProjectTeamSheet) KORMID_ENTRY(TdsnProjectTeamSheetPol) KORMID_ENTRY(
                                            TdsnProjectIndicator) KORMID_ENTRY(TdsnProjectPlan) KORMID_ENTRY(TdsnProjectTask)
                                            KORMID_ENTRY(TdsnProjectTimeSheet) KORMID_ENTRY(TdsnProjectPlaces) KORMID_ENTRY(
                                                TdsnProjectTenab) KORMID_ENTRY(TdsnProjectRatio) KORMID_ENTRY(TdsnProjectIpr)
                                                KORMID_ENTRY(TdsnProjectOrg) KORMID_ENTRY(TdsnProjectDemini) KORMID_ENTRY(TdsnProjectAppr) KORMID_ENTRY(
                                                    TdsnProjectDeci) KORMID_ENTRY(TdsnProjectInci)
                                                    KORMID_ENTRY(
                                                        TdsnProjectAction) KORMID_ENTRY(TdsnProjectDocs)
                                                        KORMID_ENTRY(TdsnOrganization) KORMID_ENTRY(TdsnContact) KORMID_ENTRY(TdsnExtOrganization) KORMID_ENTRY(
                                                            TdsnApproach) KORMID_ENTRY(TdsnApproachPerson) KORMID_ENTRY(TdsnApproachOO)
                                                            KORMID_ENTRY(TdsnApproachOOPerson) KORMID_ENTRY(TdsnProjectBond) KORMID_ENTRY(
                                                                TdsnProjectBondTask) KORMID_ENTRY(TdsnProjectBondSubj)
                                                                KORMID_ENTRY(
                                                                    TdsnProjectSubj) KORMID_ENTRY(TdsnProjectAddition)
                                                                    KORMID_TABLE_ENTRY(TdsnFinancialSourceGroup) KORMID_TABLE_ENTRY(
                                                                        TdsnProjectTimeSheetPha)
                                                                        KORMID_TABLE_ENTRY(TdsnProjectTaskSolve) KORMID_TABLE_ENTRY(
                                                                            TdsnProjectTaskType) KORMID_TABLE_ENTRY(TdsnProjectPeriodType)
                                                                            KORMID_TABLE_ENTRY(TdsnStrategicPlanTree) KORMID_TABLE_ENTRY(
                                                                                TdsnProjectIPR) KORMID_TABLE_ENTRY(TdsnProjectStates)
                                                                                KORMID_TABLE_ENTRY(TdsnProjectTypes) KORMID_TABLE_ENTRY(
                                                                                    TdsnOrganizationType) KORMID_TABLE_ENTRY(TdsnProjectPub)
                                                                                    KORMID_TABLE_ENTRY(TdsnOrganizationIntf) KORMID_TABLE_ENTRY(
                                                                                        TdsnApprVerdict) KORMID_TABLE_ENTRY(TdsnApprOOVerdict)
                                                                                        KORMID_TABLE_ENTRY(TdsnApproachType) KORMID_TABLE_ENTRY(
                                                                                            TdsnProjectBillCat)
                                                                                            KORMID_TABLE_ENTRY(
                                                                                                TdsnProjectBillPha)
                                                                                                KORMID_TABLE_ENTRY(
                                                                                                    TdsnProjectDeciAgency)
                                                                                                    KORMID_TABLE_ENTRY(
                                                                                                        TdsnProjectDeciType)
                                                                                                        KORMID_TABLE_ENTRY(
                                                                                                            TdsnProjectInciCoge)
                                                                                                            KORMID_TABLE_ENTRY(
                                                                                                                TdsnBondState)
                                                                                                                KORMID_TABLE_ENTRY(
                                                                                                                    TdsnOrganizationForm)
                                                                                                                    KORMID_TABLE_ENTRY(
                                                                                                                        TdsnOrganizationOO) };
    return catalogue;
}
