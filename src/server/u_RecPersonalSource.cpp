/*
 * Describes a personal source record to the wire codec as a flat list of named fields, made once
 * and shared by later calls.
 */
#include "server/u_RecPersonalSource.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TPersonalSourceRecord::describe()
{
    using T = TPersonalSourceRecord;
    static const auto& info
        = wire::declare<T>("u_RecPersonalSource.TPersonalSourceRecord", field("OsCis", &T::OsCis),
            field("Name", &T::Name), field("SurName", &T::SurName), field("DegreeBefore", &T::DegreeBefore),
            field("DegreeAfter", &T::DegreeAfter), field("Phone", &T::Phone), field("Gsm", &T::Gsm),
            field("Fax", &T::Fax), field("Email", &T::Email), field("FuncPlace", &T::FuncPlace));
    return info;
}

namespace {
// The comma discards the result of describe and keeps true; the call is what declares the class at
// startup.
[[maybe_unused]] const bool recPersonalSourceRegistered = (TPersonalSourceRecord::describe(), true);
} // namespace
