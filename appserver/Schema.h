#pragma once

#include <QSqlDatabase>

namespace appserver {

// Creates the server's own tables and one table per catalogue module, where missing.
void createSchema(QSqlDatabase& db);

} // namespace appserver
