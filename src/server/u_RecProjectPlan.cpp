/*
 * Binds the members of a measure to their wire names, once, at start-up; ids and the names that
 * belong to them are separate entries.
 */
#include "server/u_RecProjectPlan.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectPlanRecord::describe()
{
    using T = TProjectPlanRecord;
    // The last entry is spelled "IDIpr" while the other ids begin with "Id", so copying the common
    // pattern would give a different wire name.
    static const auto& info = wire::declare<T>("u_RecProjectPlan.TProjectPlanRecord", field("Id", &T::Id),
        field("IdAction", &T::IdAction), field("NameAction", &T::NameAction), field("IdVer", &T::IdVer),
        field("IdPlan", &T::IdPlan), field("NamePlan", &T::NamePlan), field("IdDomain", &T::IdDomain),
        field("NameDomain", &T::NameDomain), field("IdGoal", &T::IdGoal), field("NameGoal", &T::NameGoal),
        field("Description", &T::Description), field("IDIpr", &T::IDIpr));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectPlanRegistered = (TProjectPlanRecord::describe(), true);
} // namespace
