/*
 * Declares the JSON mapping of a contract addendum and runs that declaration at program start
 * through the constant below.
 */
#include "server/u_recProjectAddition.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectAdditionRecord::describe()
{
    using T = TProjectAdditionRecord;
    // A member added to the class stays out of this mapping until it gets a field entry here.
    static const auto& info
        = wire::declare<T>("u_recProjectAddition.TProjectAdditionRecord", field("ID", &T::ID),
            field("IDVer", &T::IDVer), field("Name", &T::Name), field("AdditionNum", &T::AdditionNum),
            field("AdditionDate", &T::AdditionDate), field("State", &T::State));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectAdditionRegistered = (TProjectAdditionRecord::describe(), true);
} // namespace
