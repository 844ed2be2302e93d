#pragma once

#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>
#include <QString>

namespace appserver {

// Links a project task ("TASK") or a schedule step ("TSH") of the obligation's version to the
// obligation, for who edits that version; refuses anything else and a second link of the same
// one. Returns the link's id.
qint64 linkToBond(QSqlDatabase& db, qint64 bond, const QString& type, qint64 task, const UserIdentity& user);

} // namespace appserver
