/*
 * Describes an external organization to the wire codec as a flat list of named fields, made once
 * and requested at startup by the constant at the end.
 */
#include "server/u_RecExtOrganization.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TExtOrganizationRecord::describe()
{
    using T = TExtOrganizationRecord;
    static const auto& info
        = wire::declare<T>("u_RecExtOrganization.TExtOrganizationRecord", field("ID", &T::ID),
            field("IDForm", &T::IDForm), field("BussinessName", &T::BussinessName), field("ICO", &T::ICO),
            field("DIC", &T::DIC), field("Phone", &T::Phone), field("Gsm", &T::Gsm), field("Fax", &T::Fax),
            field("Email", &T::Email), field("Web", &T::Web), field("Address", &T::Address));
    return info;
}

namespace {
// The initializer matters for its call of describe, not for its value.
[[maybe_unused]] const bool recExtOrganizationRegistered = (TExtOrganizationRecord::describe(), true);
} // namespace
