/*
 * Declares the JSON mapping of a project action, built on the first describe call and reused
 * afterwards.
 */
#include "server/u_recProjectAction.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectActionRecord::describe()
{
    using T = TProjectActionRecord;
    // Each key stands beside its member pointer; the compiler checks the pointer, but not that the
    // key matches it.
    static const auto& info = wire::declare<T>("u_recProjectAction.TProjectActionRecord", field("ID", &T::ID),
        field("IDVer", &T::IDVer), field("Name", &T::Name), field("StartDate", &T::StartDate),
        field("StopDate", &T::StopDate), field("IdSubj", &T::IdSubj), field("IdPlace", &T::IdPlace),
        field("State", &T::State));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectActionRegistered = (TProjectActionRecord::describe(), true);
} // namespace
