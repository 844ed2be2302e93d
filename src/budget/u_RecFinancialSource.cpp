/*
 * Declares the financial source record's six fields by name and member; the call that sets the
 * static flag registers the type at start-up, and each later call to describe returns the same
 * function-local static.
 */
#include "budget/u_RecFinancialSource.h"

#include "server/FieldCodec.h"

const wire::ClassInfo& TFinancialSourceRecord::describe()
{
    using T = TFinancialSourceRecord;
    static const auto& info = wire::declare<T>("u_RecFinancialSource.TFinancialSourceRecord",
        wire::field<T, qint64>("ID", &T::ID), wire::field<T, qint64>("IDDonator", &T::IDDonator),
        wire::field<T, qint64>("IDGroup", &T::IDGroup), wire::field<T, QString>("Name", &T::Name),
        wire::field<T, QString>("Description", &T::Description),
        wire::field<T, QString>("ExternalSource", &T::ExternalSource));
    return info;
}

namespace {
// Readers find the class by its type name.
[[maybe_unused]] const bool recFinancialSourceRegistered = (TFinancialSourceRecord::describe(), true);
} // namespace
