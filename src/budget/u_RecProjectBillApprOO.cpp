/*
 * Maps the seven fields of a department's opinion on a budget version to their wire names; the
 * declaration is made on the first describe call, which the static flag below triggers at
 * start-up, and is reused after that.
 */
#include "budget/u_RecProjectBillApprOO.h"

#include "server/FieldCodec.h"

const wire::ClassInfo& TProjectBillApprOORecord::describe()
{
    using T = TProjectBillApprOORecord;
    static const auto& info = wire::declare<T>("u_RecProjectBillApprOO.TProjectBillApprOORecord",
        wire::field<T, qint64>("Id", &T::Id), wire::field<T, qint64>("IdBudg", &T::IdBudg),
        wire::field<T, qint64>("IdAppr", &T::IdAppr), wire::field<T, qint64>("IdAuth", &T::IdAuth),
        wire::field<T, QString>("PersonName", &T::PersonName),
        wire::field<T, QString>("Approach", &T::Approach),
        wire::field<T, qint64>("IdVerdict", &T::IdVerdict));
    return info;
}

namespace {
// Readers find the class by its type name.
[[maybe_unused]] const bool recProjectBillApprOORegistered = (TProjectBillApprOORecord::describe(), true);
} // namespace
