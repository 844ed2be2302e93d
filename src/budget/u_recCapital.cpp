/*
 * Ties each data member of the capital proposal record to the name it is declared under, and makes
 * that declaration during static initialisation so that lookups by type name can find the class.
 */
#include "budget/u_recCapital.h"

#include "server/FieldCodec.h"

const wire::ClassInfo& TCapitalRecord::describe()
{
    using T = TCapitalRecord;
    // The static local runs the declaration once; later calls return the same object.
    static const auto& info
        = wire::declare<T>("u_recCapital.TCapitalRecord", wire::field<T, qint64>("ID", &T::ID),
            wire::field<T, QString>("Name", &T::Name), wire::field<T, qint32>("BudgetYear", &T::BudgetYear),
            wire::field<T, QString>("Description", &T::Description),
            wire::field<T, platform::DateTime>("DeadLineDate", &T::DeadLineDate),
            wire::field<T, QString>("Notification", &T::Notification),
            wire::field<T, platform::DateTime>("NotificationDate", &T::NotificationDate),
            wire::field<T, qint64>("IDNotification", &T::IDNotification));
    return info;
}

namespace {
// Readers find the class by its type name.
[[maybe_unused]] const bool recCapitalRegistered = (TCapitalRecord::describe(), true);
} // namespace
