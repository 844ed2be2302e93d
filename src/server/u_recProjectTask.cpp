/*
 * Ties the task record's members to their wire keys in one declaration, made at static
 * initialization or at an earlier call.
 */
#include "server/u_recProjectTask.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TProjectTaskRecord::describe()
{
    using T = TProjectTaskRecord;
    // The reference is a local static, so declare() runs on the first call and later calls return
    // the same info, whichever source file calls first.
    static const auto& info = wire::declare<T>("u_recProjectTask.TProjectTaskRecord", field("ID", &T::ID),
        field("IDVer", &T::IDVer), field("IDBond", &T::IDBond), field("Name", &T::Name),
        field("Description", &T::Description), field("IDSolver", &T::IDSolver),
        field("SolverName", &T::SolverName), field("SubmissionDate", &T::SubmissionDate),
        field("SolutionDate", &T::SolutionDate), field("SolvedDate", &T::SolvedDate),
        field("IDSolveState", &T::IDSolveState), field("Notification", &T::Notification),
        field("NotificationDate", &T::NotificationDate), field("IdType", &T::IdType),
        field("Period", &T::Period), field("PeriodType", &T::PeriodType));
    return info;
}

namespace {
[[maybe_unused]] const bool recProjectTaskRegistered = (TProjectTaskRecord::describe(), true);
} // namespace
