#pragma once

#include <QSqlDatabase>
#include <QString>
#include <set>

namespace appserver {

// The table of every other table's rows written (TABLE_NAME, WRITES), kept by triggers.
inline constexpr const char* WritesTable = "SYS_TABLE_WRITES";
// Creates the server's own tables and one table per catalogue module, where missing. Answers the
// tables whose rows written are counted, and the views (which hold no rows of their own), by their
// names in capitals.
std::set<QString> createSchema(QSqlDatabase& db);
// The indexes the lists page by, derived from each module's order, scope, filters and columns.
void createListIndexes(QSqlDatabase& db);

// The columns beside a text column that lists sort (a sort key) and search (its case folded) by.
QString sortKeyColumn(const QString& column);
QString foldedColumn(const QString& column);
// Computes the keys of rows whose text changed since: inside a write, before its commit. Other
// programs' writes leave keys empty (a trigger), which readers compute on the fly meanwhile.
void refreshCollationKeys(QSqlDatabase& db);

} // namespace appserver
