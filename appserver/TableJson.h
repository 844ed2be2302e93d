#pragma once

#include "appserver/Catalogue.h"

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
std::string tableJson(const std::vector<TableColumn>& columns, QSqlQuery& query);

// Appends text as a JSON string (quotes included), UTF-8.
void appendJsonString(std::string& out, QStringView text);

} // namespace appserver
