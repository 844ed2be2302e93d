/*
 * Ties the members of a project record to the names they go by on the wire, so that the codec can
 * handle the record without knowing the class. describe() builds that list at its first call and
 * hands out the same reference from then on. An initializer at the end of the file makes the first
 * call during static initialization, so the description doesn't wait for someone to use the
 * record.
 */
#include "server/u_RecProject.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectRecordInit::describe()
{
    using T = TProjectRecordInit;
    // The quoted name and the member pointer are independent: the compiler checks &T::Id but not
    // "Id". Renaming a member therefore leaves the wire name alone, while a changed string changes
    // the wire format without any compile error.
    static const auto& info = wire::declare<T>("u_RecProject.TProjectRecordInit", field("Id", &T::Id),
        field("IdCat", &T::IdCat), field("IdSubj", &T::IdSubj), field("MsProjectId", &T::MsProjectId),
        field("Name", &T::Name), field("Goal", &T::Goal), field("Description", &T::Description),
        field("ActiveVersion", &T::ActiveVersion), field("ContractNum", &T::ContractNum),
        field("IdVersion", &T::IdVersion), field("Version", &T::Version), field("IdOwner", &T::IdOwner),
        field("IdState", &T::IdState), field("IdManager", &T::IdManager), field("IdCarrier", &T::IdCarrier),
        field("IdPlace", &T::IdPlace), field("Place", &T::Place), field("IdTenab", &T::IdTenab),
        field("IdRatio", &T::IdRatio), field("IdType", &T::IdType), field("IdPub", &T::IdPub),
        field("State", &T::State), field("StateVer", &T::StateVer), field("IdIntf", &T::IdIntf),
        field("ActionDescription", &T::ActionDescription), field("PlaceName", &T::PlaceName),
        field("StateDescription", &T::StateDescription), field("BudgetDescription", &T::BudgetDescription),
        field("OwnerName", &T::OwnerName), field("OwnerPhone", &T::OwnerPhone),
        field("OwnerEmail", &T::OwnerEmail), field("OwnerBussinessNameDept", &T::OwnerBussinessNameDept),
        field("OwnerBussinessNameOrg", &T::OwnerBussinessNameOrg), field("ManagerName", &T::ManagerName),
        field("ManagerPhone", &T::ManagerPhone), field("ManagerEmail", &T::ManagerEmail),
        field("ManagerBussinessNameDept", &T::ManagerBussinessNameDept),
        field("ManagerBussinessNameOrg", &T::ManagerBussinessNameOrg), field("CarrierName", &T::CarrierName),
        field("CarrierPhone", &T::CarrierPhone), field("CarrierEmail", &T::CarrierEmail),
        field("CarrierBussinessNameDept", &T::CarrierBussinessNameDept),
        field("CarrierBussinessNameOrg", &T::CarrierBussinessNameOrg),
        field("StartDatePrepare", &T::StartDatePrepare), field("StartDateRun", &T::StartDateRun),
        field("StopDate", &T::StopDate), field("BillDate", &T::BillDate), field("EcoUcsYes", &T::EcoUcsYes),
        field("EcoUcs", &T::EcoUcs));
    return info;
}

namespace {
// The comma operator runs describe(), drops its result and stores true, so the constant exists for
// the call alone.
[[maybe_unused]] const bool projectRecordRegistered = (TProjectRecordInit::describe(), true);
} // namespace
