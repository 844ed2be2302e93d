#pragma once

#include <QSqlDatabase>

namespace appserver {

// Creates the server's own tables and one table per catalogue module, where missing.
void createSchema(QSqlDatabase& db);
// The table of every other table's rows written (TABLE_NAME, WRITES), kept by triggers.
QString writesTable();
// The indexes the lists page by, derived from each module's order, scope, filters and columns.
void createListIndexes(QSqlDatabase& db);

// The columns beside a text column that lists sort (a sort key) and search (its case folded) by.
QString sortKeyColumn(const QString& column);
QString foldedColumn(const QString& column);
// Computes the keys of rows whose text changed since: inside a write, before its commit. Other
// programs' writes leave keys empty (a trigger), which readers compute on the fly meanwhile.
void refreshCollationKeys(QSqlDatabase& db);

} // namespace appserver
