/*
 * Declares the two running cost records for the wire codec and registers both during static
 * initialisation, the source row first and then its yearly item.
 */
#include "budget/u_recProjectCost.h"

#include "server/FieldCodec.h"

const wire::ClassInfo& TProjectCostSrcRecord::describe()
{
    using T = TProjectCostSrcRecord;
    static const auto& info = wire::declare<T>("u_recProjectCost.TProjectCostSrcRecord",
        wire::field<T, qint64>("Id", &T::Id), wire::field<T, qint64>("IDVer", &T::IDVer),
        wire::field<T, qint64>("IDSrc", &T::IDSrc), wire::field<T, Extended>("CostSum", &T::CostSum));
    return info;
}

const wire::ClassInfo& TProjectCostPolRecord::describe()
{
    using T = TProjectCostPolRecord;
    // IDSrc is the Id of a TProjectCostSrcRecord row here, while that record's own IDSrc names the
    // financial source.
    static const auto& info = wire::declare<T>("u_recProjectCost.TProjectCostPolRecord",
        wire::field<T, qint64>("Id", &T::Id), wire::field<T, qint64>("IDSrc", &T::IDSrc),
        wire::field<T, qint32>("Year", &T::Year), wire::field<T, Extended>("Cost", &T::Cost));
    return info;
}

namespace {
// Readers find the classes by their type names.
[[maybe_unused]] const bool recProjectCostRegistered
    = (TProjectCostSrcRecord::describe(), TProjectCostPolRecord::describe(), true);
} // namespace
