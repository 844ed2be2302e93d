/*
 * Binds the members of an aid grant to their wire names; the three amounts are Extended and the
 * date a platform::DateTime, types that field() receives through the member pointers.
 */
#include "server/u_RecProjectDemini.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectDeminiRecord::describe()
{
    using T = TProjectDeminiRecord;
    static const auto& info = wire::declare<T>("u_RecProjectDemini.TProjectDeminiRecord", field("Id", &T::Id),
        field("IdProj", &T::IdProj), field("GrantDate", &T::GrantDate), field("GrantCZK", &T::GrantCZK),
        field("GrantEU", &T::GrantEU), field("GrantExch", &T::GrantExch), field("State", &T::State));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectDeminiRegistered = (TProjectDeminiRecord::describe(), true);
} // namespace
