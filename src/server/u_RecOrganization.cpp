/*
 * Describes a node of the organization tree to the wire codec, with one field list shared by
 * folders, organizations and departments; IDType tells them apart.
 */
#include "server/u_RecOrganization.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TOrganizationRecord::describe()
{
    using T = TOrganizationRecord;
    // IsOO and EcoUcsYes are QString members, so they are described as text, not as booleans. A
    // member left out of this list would not be described.
    static const auto& info = wire::declare<T>("u_RecOrganization.TOrganizationRecord", field("ID", &T::ID),
        field("IDForm", &T::IDForm), field("IDType", &T::IDType), field("BussinessName", &T::BussinessName),
        field("ICO", &T::ICO), field("DIC", &T::DIC), field("Phone", &T::Phone), field("Gsm", &T::Gsm),
        field("Fax", &T::Fax), field("Email", &T::Email), field("Web", &T::Web), field("Code", &T::Code),
        field("IDIntf", &T::IDIntf), field("IDIntfSub", &T::IDIntfSub), field("IsOO", &T::IsOO),
        field("IDSubjOO", &T::IDSubjOO), field("IDParent", &T::IDParent),
        field("BussinessNameOrg", &T::BussinessNameOrg), field("BussinessNameOO", &T::BussinessNameOO),
        field("EcoUcsYes", &T::EcoUcsYes), field("EcoUcs", &T::EcoUcs), field("ExternID", &T::ExternID));
    return info;
}

namespace {
// Calls describe during static initialization, so the class is declared even if nothing else has
// asked for it.
[[maybe_unused]] const bool recOrganizationRegistered = (TOrganizationRecord::describe(), true);
} // namespace
