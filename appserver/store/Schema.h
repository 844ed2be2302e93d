#pragma once

#include <QSqlDatabase>

namespace appserver {

// Creates the server's own tables and one table per catalogue module, where missing.
void createSchema(QSqlDatabase& db);
// The indexes the lists page by, derived from each module's order, scope, filters and columns.
void createListIndexes(QSqlDatabase& db);

} // namespace appserver
