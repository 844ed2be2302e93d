/*
 * Binds the members of a team member record to their wire names, once, at start-up.
 */
#include "server/u_RecProjectTeam.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectSourceRecord::describe()
{
    using T = TProjectSourceRecord;
    // The wire name joins the unit u_RecProjectTeam with the class TProjectSourceRecord, so it
    // can't be derived from the class name alone.
    static const auto& info = wire::declare<T>("u_RecProjectTeam.TProjectSourceRecord", field("ID", &T::ID),
        field("IDVer", &T::IDVer), field("IDAuth", &T::IDAuth), field("SourceType", &T::SourceType),
        field("FullName", &T::FullName), field("Phone", &T::Phone), field("Gsm", &T::Gsm),
        field("Email", &T::Email), field("Name", &T::Name), field("FuncPosition", &T::FuncPosition));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectTeamRegistered = (TProjectSourceRecord::describe(), true);
} // namespace
