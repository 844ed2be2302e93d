#include "server/u_RecContact.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TRightField::describe()
{
    static const auto& info = wire::declare<TRightField>("u_RecContact.TRightField", field("ID", &TRightField::ID),
                                                         field("IDRight", &TRightField::IDRight),
                                                         field("Name", &TRightField::Name));
    return info;
}

const wire::ClassInfo& TRightList::describe()
{
    static const auto& info = wire::declare<TRightList>("u_RecContact.TRightList", field("Rights", &TRightList::Rights));
    return info;
}

namespace {
[[maybe_unused]] const bool registered = (TRightField::describe(), TRightList::describe(), true);
} // namespace
