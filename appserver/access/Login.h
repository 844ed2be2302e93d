#pragma once

#include "appserver/store/UserIdentity.h"

#include <QString>
#include <optional>

namespace appserver {

class LoginGuard;
class Storage;
struct ServerConfig;

// The Basic user name "version@profile@login" (a fourth "@identity" part is ignored: the
// identity comes from the login alone). Throws ServerError: 101 for a refused client version.
// With a guard, failures are throttled per account from an address and per address (`address`
// is the client's), and a credential verified a moment ago is taken without hashing it again.
UserIdentity authenticate(Storage& storage, const ServerConfig& config, const QString& user,
    const QString& password, LoginGuard* guard = nullptr, const QString& address = {});

// The login without the slow hash, where it can be taken so: the account's, from an address it
// logged in from lately, with the password the guard verified a moment ago and the guard letting
// it in. Nothing otherwise (authenticate() decides), and nothing counted against anyone.
std::optional<UserIdentity> rememberedLogin(Storage& storage, const ServerConfig& config, const QString& user,
    const QString& password, LoginGuard& guard, const QString& address);

// The account a Basic user name logs in to, as the guard counts it ("profile@login" in small
// letters); empty when the name has not its three parts.
QString loginAccount(const QString& user);

// -1, 0 or 1 comparing dotted versions part by part; false in ok when either is not numeric.
int compareVersions(const QString& a, const QString& b, bool* ok);

} // namespace appserver
