/*
 * Declares the four budget records for the wire codec, each under its unit-qualified type name
 * with a list pairing wire names and members. Each describe() holds its declaration in a static
 * local, and the constant at the end calls all four during static initialisation, so lookup by
 * type name doesn't depend on a record having been used first. The records refer to one another by
 * plain ids, and nothing here checks that a parent exists.
 */
#include "budget/u_recProjectBill.h"

#include "server/FieldCodec.h"

const wire::ClassInfo& TProjectBillRecord::describe()
{
    using T = TProjectBillRecord;
    // "Id" and "ID" spellings both occur in this list; each string matches its member letter for
    // letter.
    static const auto& info = wire::declare<T>("u_recProjectBill.TProjectBillRecord",
        wire::field<T, qint64>("Id", &T::Id), wire::field<T, qint64>("IdVer", &T::IdVer),
        wire::field<T, qint32>("Version", &T::Version), wire::field<T, qint64>("IDCapital", &T::IDCapital),
        wire::field<T, QString>("CapitalYes", &T::CapitalYes),
        wire::field<T, qint32>("BudgetYear", &T::BudgetYear), wire::field<T, QString>("Lock", &T::Lock),
        wire::field<T, QString>("FinalReport", &T::FinalReport),
        wire::field<T, qint64>("IDCapitalOO", &T::IDCapitalOO),
        wire::field<T, QString>("CapitalOOYes", &T::CapitalOOYes),
        wire::field<T, qint64>("IDSubjOO", &T::IDSubjOO),
        wire::field<T, QString>("OODisable", &T::OODisable));
    return info;
}

const wire::ClassInfo& TProjectBillSrcRecord::describe()
{
    using T = TProjectBillSrcRecord;
    // The type argument of each field is the member's own type, so change both together when an
    // amount or id changes type.
    static const auto& info = wire::declare<T>("u_recProjectBill.TProjectBillSrcRecord",
        wire::field<T, qint64>("Id", &T::Id), wire::field<T, qint64>("IDBudg", &T::IDBudg),
        wire::field<T, qint64>("IDSrc", &T::IDSrc), wire::field<T, qint64>("IDPhase", &T::IDPhase),
        wire::field<T, Extended>("CostRequired", &T::CostRequired),
        wire::field<T, Extended>("CostAccepted", &T::CostAccepted),
        wire::field<T, Extended>("CostPumped", &T::CostPumped),
        wire::field<T, Extended>("CostCarried", &T::CostCarried), wire::field<T, qint64>("IDCat", &T::IDCat));
    return info;
}

const wire::ClassInfo& TProjectBillPolRecord::describe()
{
    using T = TProjectBillPolRecord;
    static const auto& info = wire::declare<T>("u_recProjectBill.TProjectBillPolRecord",
        wire::field<T, qint64>("Id", &T::Id), wire::field<T, qint64>("IDSrc", &T::IDSrc),
        wire::field<T, Extended>("CostRequired", &T::CostRequired),
        wire::field<T, Extended>("CostAccepted", &T::CostAccepted),
        wire::field<T, Extended>("CostPumped", &T::CostPumped),
        wire::field<T, Extended>("CostCarried", &T::CostCarried),
        wire::field<T, qint32>("PolYear", &T::PolYear));
    return info;
}

const wire::ClassInfo& TProjectBillCovRecord::describe()
{
    using T = TProjectBillCovRecord;
    // IDPol ties the coverage line to one yearly item. The line has no source or year of its own,
    // so both are reached through that item.
    static const auto& info = wire::declare<T>("u_recProjectBill.TProjectBillCovRecord",
        wire::field<T, qint64>("Id", &T::Id), wire::field<T, qint64>("IDPol", &T::IDPol),
        wire::field<T, QString>("CoverParagraph", &T::CoverParagraph),
        wire::field<T, QString>("CoverPol", &T::CoverPol), wire::field<T, QString>("CoverOrj", &T::CoverOrj),
        wire::field<T, Extended>("CostRequired", &T::CostRequired),
        wire::field<T, Extended>("CostAccepted", &T::CostAccepted),
        wire::field<T, Extended>("CostPumped", &T::CostPumped),
        wire::field<T, Extended>("CostCarried", &T::CostCarried),
        wire::field<T, QString>("CapitalYes", &T::CapitalYes),
        wire::field<T, qint64>("IdAction", &T::IdAction));
    return info;
}

namespace {
// Readers find the classes by their type names.
[[maybe_unused]] const bool recProjectBillRegistered
    = (TProjectBillRecord::describe(), TProjectBillSrcRecord::describe(), TProjectBillPolRecord::describe(),
        TProjectBillCovRecord::describe(), true);
} // namespace
