/*
 * Declares the JSON mapping of obligations and of their links to tasks and to obliged subjects.
 * The three are separate flat records: a link names its obligation by IdBond instead of being
 * nested in it. All three are declared at program start.
 */
#include "server/u_recProjectBond.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectBondRecord::describe()
{
    using T = TProjectBondRecord;
    // The spelling differs between keys, DateFulfillment but TextFulfilment, and each key follows
    // its member exactly.
    static const auto& info = wire::declare<T>("u_recProjectBond.TProjectBondRecord", field("ID", &T::ID),
        field("IDVer", &T::IDVer), field("Name", &T::Name), field("Description", &T::Description),
        field("DateFulfillment", &T::DateFulfillment), field("DateDuration", &T::DateDuration),
        field("TextFulfilment", &T::TextFulfilment), field("TextDuration", &T::TextDuration),
        field("Notification", &T::Notification), field("NotificationDate", &T::NotificationDate),
        field("IdState", &T::IdState));
    return info;
}

const wire::ClassInfo& TProjectBondTaskRecord::describe()
{
    using T = TProjectBondTaskRecord;
    // The key here is Id, where the obligation itself uses ID; code handling both by key must keep
    // them apart.
    static const auto& info = wire::declare<T>("u_recProjectBond.TProjectBondTaskRecord", field("Id", &T::Id),
        field("IdBond", &T::IdBond), field("TaskType", &T::TaskType), field("IdTask", &T::IdTask));
    return info;
}

const wire::ClassInfo& TProjectBondSubjRecord::describe()
{
    using T = TProjectBondSubjRecord;
    static const auto& info = wire::declare<T>("u_recProjectBond.TProjectBondSubjRecord", field("Id", &T::Id),
        field("IdBond", &T::IdBond), field("IdProjectSubj", &T::IdProjectSubj));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectBondRegistered = (TProjectBondRecord::describe(),
    TProjectBondTaskRecord::describe(), TProjectBondSubjRecord::describe(), true);
} // namespace
