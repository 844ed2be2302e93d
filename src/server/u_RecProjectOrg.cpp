/*
 * Binds the three members of a project's identifier record to their wire names and has that done
 * at start-up.
 */
#include "server/u_RecProjectOrg.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectOrgRecord::describe()
{
    using T = TProjectOrgRecord;
    static const auto& info = wire::declare<T>("u_RecProjectOrg.TProjectOrgRecord", field("Id", &T::Id),
        field("IdProj", &T::IdProj), field("Org", &T::Org));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectOrgRegistered = (TProjectOrgRecord::describe(), true);
} // namespace
