#pragma once

#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>

namespace appserver {

// Attaches to a version that has just entered `state` every active catalogue entry of that phase
// marked for automatic attachment, once per version and phase.
void attachAutomaticOpinions(QSqlDatabase& db, qint64 version, qint64 state, const UserIdentity& user);

} // namespace appserver
