/*
 * Declares the JSON mapping of a resolution on a project version, built once and shared by every
 * describe call.
 */
#include "server/u_recProjectDeci.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectDeciRecord::describe()
{
    using T = TProjectDeciRecord;
    static const auto& info = wire::declare<T>("u_recProjectDeci.TProjectDeciRecord", field("ID", &T::ID),
        field("IDVer", &T::IDVer), field("DecisionNumber", &T::DecisionNumber),
        field("DecisionDate", &T::DecisionDate), field("IDAgency", &T::IDAgency), field("IDType", &T::IDType),
        field("Generated", &T::Generated), field("Body", &T::Body));
    return info;
}

namespace {
// Initializing this constant makes the first describe call, so the class does not wait for its
// first use to be declared.
[[maybe_unused]] const bool recProjectDeciRegistered = (TProjectDeciRecord::describe(), true);
} // namespace
