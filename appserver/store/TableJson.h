#pragma once

#include "appserver/store/Catalogue.h"

#include <QSqlQuery>
#include <QString>
#include <string>
#include <vector>

namespace appserver {

// A column of a table answer: the query's column at its place, typed as declared.
struct TableColumn {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0;
};

// The rows of the query as the wire's column-major table, written straight from the query into
// one text per column and joined once: no table, JSON tree or reordering in between.
// expectedRows, when known, lets each column's text be sized once. The text keeps a little spare
// room, so an answer can wrap it without copying it.
std::string tableJson(const std::vector<TableColumn>& columns, QSqlQuery& query, size_t expectedRows = 0);

// Appends text as a JSON string (quotes included), UTF-8.
void appendJsonString(std::string& out, QStringView text);

} // namespace appserver
