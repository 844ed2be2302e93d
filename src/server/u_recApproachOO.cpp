/*
 * Declares the JSON mapping of the sectoral opinion entries and their authorized persons, and runs
 * both declarations at program start.
 */
#include "server/u_recApproachOO.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TApproachOORecord::describe()
{
    using T = TApproachOORecord;
    static const auto& info = wire::declare<T>("u_recApproachOO.TApproachOORecord", field("ID", &T::ID),
        field("Name", &T::Name), field("Description", &T::Description), field("IdSubjOO", &T::IdSubjOO));
    return info;
}

const wire::ClassInfo& TApproachOOPersonRecord::describe()
{
    using T = TApproachOOPersonRecord;
    // The keys equal those of the person record in u_recApproach; the unit prefix and class name
    // in the type string tell the two apart.
    static const auto& info = wire::declare<T>("u_recApproachOO.TApproachOOPersonRecord", field("ID", &T::ID),
        field("IDAppr", &T::IDAppr), field("IDAuth", &T::IDAuth));
    return info;
}

namespace {
[[maybe_unused]] const bool recApproachOORegistered
    = (TApproachOORecord::describe(), TApproachOOPersonRecord::describe(), true);
} // namespace
