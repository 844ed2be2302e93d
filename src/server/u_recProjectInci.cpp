/*
 * Ties the incident record's members, its two dates included, to wire keys spelled like the
 * members.
 */
#include "server/u_recProjectInci.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectInciRecord::describe()
{
    using T = TProjectInciRecord;
    static const auto& info = wire::declare<T>("u_recProjectInci.TProjectInciRecord", field("ID", &T::ID),
        field("IDVer", &T::IDVer), field("Name", &T::Name), field("Action", &T::Action),
        field("Description", &T::Description), field("IncidentDate", &T::IncidentDate),
        field("SolveDate", &T::SolveDate), field("IDCoge", &T::IDCoge));
    return info;
}

namespace {
// The comma expression calls describe() for its effect and yields true, the constant itself
// carrying no information.
[[maybe_unused]] const bool recProjectInciRegistered = (TProjectInciRecord::describe(), true);
} // namespace
