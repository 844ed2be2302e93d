/*
 * Declares the department proposal record for the wire codec under its full type name, once, while
 * static objects are initialised.
 */
#include "budget/u_recCapitalOO.h"

#include "server/FieldCodec.h"

const wire::ClassInfo& TCapitalOORecord::describe()
{
    using T = TCapitalOORecord;
    // The names follow this class's own spelling, "Id" and "IdNotification" where TCapitalRecord
    // has "ID" and "IDNotification", so the two field lists can't be swapped or merged.
    static const auto& info = wire::declare<T>("u_recCapitalOO.TCapitalOORecord",
        wire::field<T, qint64>("Id", &T::Id), wire::field<T, qint64>("IdSubjOO", &T::IdSubjOO),
        wire::field<T, QString>("Name", &T::Name), wire::field<T, qint32>("BudgetYear", &T::BudgetYear),
        wire::field<T, QString>("Description", &T::Description),
        wire::field<T, platform::DateTime>("DeadLineDate", &T::DeadLineDate),
        wire::field<T, QString>("Notification", &T::Notification),
        wire::field<T, platform::DateTime>("NotificationDate", &T::NotificationDate),
        wire::field<T, qint64>("IdNotification", &T::IdNotification));
    return info;
}

namespace {
// Readers find the class by its type name.
[[maybe_unused]] const bool recCapitalOORegistered = (TCapitalOORecord::describe(), true);
} // namespace
