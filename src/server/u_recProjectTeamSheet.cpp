/*
 * Declares two linked wire classes, the month sheet and its day items, each by its own describe()
 * and both at static initialization if not called before.
 */
#include "server/u_recProjectTeamSheet.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectTeamSheetRecord::describe()
{
    using T = TProjectTeamSheetRecord;
    static const auto& info = wire::declare<T>("u_recProjectTeamSheet.TProjectTeamSheetRecord",
        field("ID", &T::ID), field("IDSource", &T::IDSource), field("SheetYear", &T::SheetYear),
        field("SheetMonth", &T::SheetMonth));
    return info;
}

const wire::ClassInfo& TProjectTeamSheetPolRecord::describe()
{
    using T = TProjectTeamSheetPolRecord;
    static const auto& info = wire::declare<T>("u_recProjectTeamSheet.TProjectTeamSheetPolRecord",
        field("ID", &T::ID), field("IDSheet", &T::IDSheet), field("SheetDay", &T::SheetDay),
        field("SheetHour", &T::SheetHour), field("Description", &T::Description));
    return info;
}

namespace {
// The comma operator works from left to right: the sheet is declared, then its day item, and true
// is the value kept.
[[maybe_unused]] const bool recProjectTeamSheetRegistered
    = (TProjectTeamSheetRecord::describe(), TProjectTeamSheetPolRecord::describe(), true);
} // namespace
