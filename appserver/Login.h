#pragma once

#include "appserver/Sessions.h"

#include <QString>

namespace appserver {

class Storage;
struct ServerConfig;

// The Basic user name "version@profile@login" (a fourth "@identity" part is ignored: the
// identity comes from the login alone). Throws ServerError: 101 for a refused client version.
UserIdentity authenticate(
    Storage& storage, const ServerConfig& config, const QString& user, const QString& password);

// -1, 0 or 1 comparing dotted versions part by part; false in ok when either is not numeric.
int compareVersions(const QString& a, const QString& b, bool* ok);

} // namespace appserver
