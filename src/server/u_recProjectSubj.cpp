/*
 * Ties the contracting party's members to their wire keys, once, during static initialization or
 * at an earlier call.
 */
#include "server/u_recProjectSubj.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectSubjRecord::describe()
{
    using T = TProjectSubjRecord;
    // A key is a string of its own: renaming a member such as BussinessName leaves the key
    // unchanged, and changing the string changes the wire.
    static const auto& info = wire::declare<T>("u_recProjectSubj.TProjectSubjRecord", field("ID", &T::ID),
        field("IDVer", &T::IDVer), field("IDSubj", &T::IDSubj), field("ExternalFlag", &T::ExternalFlag),
        field("SubjType", &T::SubjType), field("IDForm", &T::IDForm),
        field("BussinessName", &T::BussinessName), field("Ico", &T::Ico), field("Dic", &T::Dic),
        field("Phone", &T::Phone), field("Gsm", &T::Gsm), field("Fax", &T::Fax), field("Email", &T::Email),
        field("Web", &T::Web), field("Address", &T::Address), field("State", &T::State));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectSubjRegistered = (TProjectSubjRecord::describe(), true);
} // namespace
