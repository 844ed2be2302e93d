#pragma once

#include "appserver/store/Catalogue.h"
#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>
#include <nlohmann/json.hpp>

namespace appserver {

// Writes one record of a module from its JSON object form; returns the row's id.
// Fields are matched to columns by name (case and underscores ignored); missing fields are
// left as they are on an update. State, order and audit columns are the server's.
qint64 writeRecord(QSqlDatabase& db, const Module& module, WriteKind kind, const nlohmann::json& record,
    const UserIdentity& user);

} // namespace appserver
