/*
 * Binds the members of a version's opinion to their wire names, once, and triggers that at
 * start-up through the constant below.
 */
#include "server/u_RecProjectAppr.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectApprRecord::describe()
{
    using T = TProjectApprRecord;
    static const auto& info = wire::declare<T>("u_RecProjectAppr.TProjectApprRecord", field("Id", &T::Id),
        field("IdVer", &T::IdVer), field("IdAppr", &T::IdAppr), field("RequiredAppr", &T::RequiredAppr),
        field("IdAuth", &T::IdAuth), field("PersonName", &T::PersonName), field("Approach", &T::Approach),
        field("IdVerdict", &T::IdVerdict), field("Generated", &T::Generated));
    return info;
}

namespace {
// Without this call the description would first be built when some other code calls describe().
[[maybe_unused]] const bool recProjectApprRegistered = (TProjectApprRecord::describe(), true);
} // namespace
