/*
 * Binds the three record types of a schedule save to their wire names: steps, assignments of team
 * members to steps, and dependencies between steps. The two relation types carry stored ids as
 * well as GUIDs, because a step made in the client has no stored id yet and is found by its key
 * within the save. Each type has its own describe(), and one constant at the end runs all three at
 * start-up.
 */
#include "server/u_RecProjectTimeSheet.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TTimeSheetStepField::describe()
{
    using T = TTimeSheetStepField;
    static const auto& info = wire::declare<T>("u_RecProjectTimeSheet.TTimeSheetStepField",
        field("ID", &T::ID), field("IDVer", &T::IDVer), field("GUID", &T::GUID),
        field("StepNumber", &T::StepNumber), field("Name", &T::Name), field("StepType", &T::StepType),
        field("StepCode", &T::StepCode), field("StartDate", &T::StartDate), field("StopDate", &T::StopDate),
        field("Duration", &T::Duration), field("State", &T::State), field("Level", &T::Level),
        field("Notification", &T::Notification), field("NotificationDate", &T::NotificationDate),
        field("IDNotification", &T::IDNotification), field("HasChild", &T::HasChild),
        field("FinishDate", &T::FinishDate), field("IDPhase", &T::IDPhase));
    return info;
}

const wire::ClassInfo& TTimeSheetSourceRelationField::describe()
{
    using T = TTimeSheetSourceRelationField;
    // For a new step "IDStep" is 0 and "GUIDStep" holds the link, so both entries are needed to
    // find the step.
    static const auto& info = wire::declare<T>("u_RecProjectTimeSheet.TTimeSheetSourceRelationField",
        field("ID", &T::ID), field("IDVer", &T::IDVer), field("IDSource", &T::IDSource),
        field("IDStep", &T::IDStep), field("Snip", &T::Snip), field("State", &T::State),
        field("GUID", &T::GUID), field("GUIDSource", &T::GUIDSource), field("GUIDStep", &T::GUIDStep));
    return info;
}

const wire::ClassInfo& TTimeSheetStepRelationField::describe()
{
    using T = TTimeSheetStepRelationField;
    static const auto& info = wire::declare<T>("u_RecProjectTimeSheet.TTimeSheetStepRelationField",
        field("ID", &T::ID), field("IDVer", &T::IDVer), field("IDParentStep", &T::IDParentStep),
        field("IDChildStep", &T::IDChildStep), field("State", &T::State), field("GUID", &T::GUID),
        field("GUIDParent", &T::GUIDParent), field("GUIDChild", &T::GUIDChild));
    return info;
}

namespace {
// The comma operators run the calls from left to right and keep the final true; a further record
// type in this file would need its own call in this chain.
[[maybe_unused]] const bool recProjectTimeSheetRegistered = (TTimeSheetStepField::describe(),
    TTimeSheetSourceRelationField::describe(), TTimeSheetStepRelationField::describe(), true);
} // namespace
