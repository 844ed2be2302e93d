/*
 * Declares the donor record's three wire fields and registers the type under its name during
 * static initialisation; the function-local static makes the declaration once, and later calls
 * return it.
 */
#include "budget/u_RecFinancialDonator.h"

#include "server/FieldCodec.h"

const wire::ClassInfo& TFinancialDonatorRecord::describe()
{
    using T = TFinancialDonatorRecord;
    static const auto& info = wire::declare<T>("u_RecFinancialDonator.TFinancialDonatorRecord",
        wire::field<T, qint64>("ID", &T::ID), wire::field<T, QString>("Name", &T::Name),
        wire::field<T, QString>("Description", &T::Description));
    return info;
}

namespace {
// Readers find the class by its type name.
[[maybe_unused]] const bool recFinancialDonatorRegistered = (TFinancialDonatorRecord::describe(), true);
} // namespace
