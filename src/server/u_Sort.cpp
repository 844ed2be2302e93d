/*
 * Maps a sort order and its columns to JSON and builds such lists from code or from received JSON.
 * Each describe method builds its class info on the first call and returns the same object
 * afterwards; a constant at the end makes those first calls at program start.
 */
#include "server/u_Sort.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TSortField::describe()
{
    static const auto& info = wire::declare<TSortField>(
        "u_Sort.TSortField", field("Field", &TSortField::Field), field("Sorting", &TSortField::Sorting));
    return info;
}

const wire::ClassInfo& TSortList::describe()
{
    static const auto& info
        = wire::declare<TSortList>("u_Sort.TSortList", field("Fields", &TSortList::Fields));
    return info;
}

void TSortList::AddField(std::unique_ptr<TSortField> field)
{
    // A null pointer is dropped, so this overload adds no empty entry to Fields.
    if (field)
        Fields.push_back(std::move(field));
}

void TSortList::AddField(const QString& fieldName, TSorting sortingType)
{
    auto f = std::make_unique<TSortField>();
    f->Field = fieldName;
    f->Sorting = sortingType;
    // Columns keep the order of the calls; a repeated name is appended again, not merged.
    Fields.push_back(std::move(f));
}

std::unique_ptr<TSortList> TSortList::FromJSON(const wire::Json& value)
{
    if (value.is_null())
        return std::make_unique<TSortList>();
    return wire::fromJson<TSortList>(value);
}

namespace {
[[maybe_unused]] const bool sortClassesRegistered = (TSortField::describe(), TSortList::describe(), true);
} // namespace
