#pragma once

#include "appserver/store/UserIdentity.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace appserver {

// The sectoral departments a user acts for: every one for an administrator, otherwise the one of
// the user's own department. The one rule behind every read and write of a department's rows.
bool mayActFor(QSqlDatabase& db, const UserIdentity& user, qint64 department);
// Throws unless the user acts for the department.
void requireDepartment(QSqlDatabase& db, const UserIdentity& user, qint64 department);
// The same rule as an SQL condition: the user acts for the department `departmentSql` names.
QString departmentSql(const QString& departmentSql, const UserIdentity& user, QVariantList& binds);

} // namespace appserver
