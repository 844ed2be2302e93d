/*
 * Describes a contact, a granted right and a list of rights to the wire codec, pairing each field
 * name with the member that holds it. Each description is made once and then shared, and the
 * constant at the end requests all three at startup.
 */
#include "server/u_RecContact.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TRightField::describe()
{
    static const auto& info
        = wire::declare<TRightField>("u_RecContact.TRightField", field("ID", &TRightField::ID),
            field("IDRight", &TRightField::IDRight), field("Name", &TRightField::Name));
    return info;
}

// The list has a single field, the vector that owns its TRightField entries.
const wire::ClassInfo& TRightList::describe()
{
    static const auto& info
        = wire::declare<TRightList>("u_RecContact.TRightList", field("Rights", &TRightList::Rights));
    return info;
}

const wire::ClassInfo& TContactRecord::describe()
{
    using T = TContactRecord;
    // Names and members are paired by hand, so a renamed or added member must be changed here as
    // well.
    static const auto& info = wire::declare<T>("u_RecContact.TContactRecord", field("ID", &T::ID),
        field("Name", &T::Name), field("SurName", &T::SurName), field("DegreeBefore", &T::DegreeBefore),
        field("DegreeAfter", &T::DegreeAfter), field("Phone", &T::Phone), field("Gsm", &T::Gsm),
        field("Fax", &T::Fax), field("Email", &T::Email), field("FuncPosition", &T::FuncPosition),
        field("FullName", &T::FullName), field("Identify", &T::Identify), field("Identity", &T::Identity),
        field("IDSubj", &T::IDSubj), field("LoginName", &T::LoginName), field("IDProfile", &T::IDProfile),
        field("Disable", &T::Disable), field("Locked", &T::Locked), field("Organization", &T::Organization),
        field("OrganizationUnit", &T::OrganizationUnit));
    return info;
}

namespace {
// Runs left to right, so the right is declared before the list that contains it; the value itself
// is not used.
[[maybe_unused]] const bool recContactRegistered
    = (TRightField::describe(), TRightList::describe(), TContactRecord::describe(), true);
} // namespace
