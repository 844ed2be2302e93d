/*
 * Binds the four levels of the strategic plan to their wire names. The levels are separate flat
 * records linked upwards by id: an action holds IDGoal, a goal IDDomain and a domain IDPlan, so no
 * record contains its children. The constant at the end builds the four descriptions at start-up.
 */
#include "server/u_RecStrategicPlan.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TStrategicPlanRecord::describe()
{
    using T = TStrategicPlanRecord;
    static const auto& info = wire::declare<T>("u_RecStrategicPlan.TStrategicPlanRecord", field("ID", &T::ID),
        field("Name", &T::Name), field("YearFrom", &T::YearFrom), field("YearTo", &T::YearTo),
        field("Description", &T::Description));
    return info;
}

const wire::ClassInfo& TStrategicPlanDomainRecord::describe()
{
    using T = TStrategicPlanDomainRecord;
    // The unit part of the wire name is u_RecStrategicPlanDomain, although the class is declared
    // in u_RecStrategicPlan.h. The goal and action records likewise have unit names of their own,
    // so these strings must not be aligned with the file name.
    static const auto& info
        = wire::declare<T>("u_RecStrategicPlanDomain.TStrategicPlanDomainRecord", field("ID", &T::ID),
            field("IDPlan", &T::IDPlan), field("Name", &T::Name), field("Description", &T::Description));
    return info;
}

const wire::ClassInfo& TStrategicPlanGoalRecord::describe()
{
    using T = TStrategicPlanGoalRecord;
    static const auto& info
        = wire::declare<T>("u_RecStrategicPlanGoal.TStrategicPlanGoalRecord", field("ID", &T::ID),
            field("IDDomain", &T::IDDomain), field("Name", &T::Name), field("Description", &T::Description));
    return info;
}

const wire::ClassInfo& TStrategicPlanActionRecord::describe()
{
    using T = TStrategicPlanActionRecord;
    // The names of the plan, goal and domain are described like the action's own members, so the
    // same type serves both the picker's rows and a saved action.
    static const auto& info = wire::declare<T>("u_RecStrategicPlanAction.TStrategicPlanActionRecord",
        field("ID", &T::ID), field("IDGoal", &T::IDGoal), field("Name", &T::Name),
        field("Description", &T::Description), field("NamePlan", &T::NamePlan),
        field("NameGoal", &T::NameGoal), field("NameDomain", &T::NameDomain));
    return info;
}

namespace {
[[maybe_unused]] const bool recStrategicPlanRegistered
    = (TStrategicPlanRecord::describe(), TStrategicPlanDomainRecord::describe(),
        TStrategicPlanGoalRecord::describe(), TStrategicPlanActionRecord::describe(), true);
} // namespace
