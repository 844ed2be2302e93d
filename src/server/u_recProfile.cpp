/*
 * Declares the JSON mapping of the login profile and registers it at program start.
 */
#include "server/u_recProfile.h"

#include "server/FieldCodec.h"

using wire::field;

const wire::ClassInfo& TAuthProfileRecord::describe()
{
    using T = TAuthProfileRecord;
    // Password and PasswordRe are mapped whatever ChangePassword holds; this table makes no field
    // conditional and does not compare the two.
    static const auto& info = wire::declare<T>("u_recProfile.TAuthProfileRecord", field("ID", &T::ID),
        field("IDProfile", &T::IDProfile), field("LoginName", &T::LoginName),
        field("ChangePassword", &T::ChangePassword), field("Password", &T::Password),
        field("PasswordRe", &T::PasswordRe), field("Locked", &T::Locked));
    return info;
}

namespace {
[[maybe_unused]] const bool recProfileRegistered = (TAuthProfileRecord::describe(), true);
} // namespace
