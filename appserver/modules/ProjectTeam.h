#pragma once

#include <QSqlDatabase>

namespace appserver {

// Brings the team members' copies of their contacts' data (name, telephones, e-mail, organisation,
// department) up to date: one member, or with 0 every member taken from the address book.
void copyContactToMembers(QSqlDatabase& db, qint64 memberId);

} // namespace appserver
