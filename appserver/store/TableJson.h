#pragma once

#include "appserver/store/Catalogue.h"

#include <QSqlQuery>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace appserver {

// A text produced block by block: each call appends the next block to out and returns true;
// once the text is complete it returns false and appends nothing.
using TextBlocks = std::function<bool(std::string& out)>;

// A column of a table answer: the query's column at its place, typed as declared.
struct TableColumn {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0;
};

// The rows of the query as the wire's column-major table, written straight from the query into
// blocks of text per column: no table, JSON tree or reordering in between. tableJsonPieces gives
// the blocks to be sent one after another, so that no one text holds a large answer whole;
// tableJson joins them once, with a little spare room so an answer can wrap the text without
// copying it.
std::vector<std::string> tableJsonPieces(const std::vector<TableColumn>& columns, QSqlQuery& query);

// The rows of a query as one part of a table's rows, each value's text preceded by a comma, in
// blocks per column; parts written side by side (of ranges of the rows) make one answer in order.
struct TableJsonPart {
    std::vector<std::vector<std::string>> columns;
    size_t rows = 0;
};
TableJsonPart tableJsonPart(const std::vector<TableColumn>& columns, QSqlQuery& query);
std::vector<std::string> tableJsonPieces(
    const std::vector<TableColumn>& columns, std::vector<TableJsonPart> parts);
std::string tableJson(const std::vector<TableColumn>& columns, QSqlQuery& query);

// Appends text as a JSON string (quotes included), UTF-8.
void appendJsonString(std::string& out, QStringView text);

} // namespace appserver
