/*
 * Binds the members of an indicator to their wire names, once, at start-up.
 */
#include "server/u_RecProjectIndicator.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectIndicatorRecord::describe()
{
    using T = TProjectIndicatorRecord;
    // The id names are in capitals here, "ID" and "IDVer", where the opinion record has "Id" and
    // "IdVer"; they are not interchangeable as strings.
    static const auto& info = wire::declare<T>("u_RecProjectIndicator.TProjectIndicatorRecord",
        field("ID", &T::ID), field("IDVer", &T::IDVer), field("Name", &T::Name), field("Code", &T::Code),
        field("ValueRquired", &T::ValueRquired), field("ValueFilled", &T::ValueFilled),
        field("DeadLine", &T::DeadLine));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectIndicatorRegistered = (TProjectIndicatorRecord::describe(), true);
} // namespace
