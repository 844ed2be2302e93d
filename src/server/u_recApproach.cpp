/*
 * Declares the JSON keys and class names of the opinion catalogue entries and of the persons
 * authorized for them. Each class info is built once, on the first describe call, and shared by
 * later ones.
 */
#include "server/u_recApproach.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TApproachRecord::describe()
{
    using T = TApproachRecord;
    // Keys repeat the members' mixed spelling, IDType but IdOO; JSON keys are case-sensitive, so
    // the difference must stay.
    static const auto& info = wire::declare<T>("u_recApproach.TApproachRecord", field("ID", &T::ID),
        field("Name", &T::Name), field("Description", &T::Description), field("Required", &T::Required),
        field("IDType", &T::IDType), field("Generated", &T::Generated), field("IDState", &T::IDState),
        field("IdOO", &T::IdOO));
    return info;
}

const wire::ClassInfo& TApproachPersonRecord::describe()
{
    using T = TApproachPersonRecord;
    static const auto& info = wire::declare<T>("u_recApproach.TApproachPersonRecord", field("ID", &T::ID),
        field("IDAppr", &T::IDAppr), field("IDAuth", &T::IDAuth));
    return info;
}

namespace {
// The comma expression exists for its calls; its value is simply true.
[[maybe_unused]] const bool recApproachRegistered
    = (TApproachRecord::describe(), TApproachPersonRecord::describe(), true);
} // namespace
