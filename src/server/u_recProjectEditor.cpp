/*
 * Ties the editor record's members to their wire names; the declaration runs once, at static
 * initialization or at an earlier call of describe().
 */
#include "server/u_recProjectEditor.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectEditorRecord::describe()
{
    using T = TProjectEditorRecord;
    static const auto& info = wire::declare<T>("u_recProjectEditor.TProjectEditorRecord", field("ID", &T::ID),
        field("IDVer", &T::IDVer), field("IDAuth", &T::IDAuth), field("FullName", &T::FullName));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectEditorRegistered = (TProjectEditorRecord::describe(), true);
} // namespace
