#pragma once

#include "appserver/store/Catalogue.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <cstdint>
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
    bool cut = false; // the text grew past the budget and the rest of the rows were left unread
};
TableJsonPart tableJsonPart(
    const std::vector<TableColumn>& columns, QSqlQuery& query, size_t budget = SIZE_MAX);
std::vector<std::string> tableJsonPieces(
    const std::vector<TableColumn>& columns, std::vector<TableJsonPart> parts);
std::string tableJson(const std::vector<TableColumn>& columns, QSqlQuery& query);

// A table answer: its text whole, or, when the text would be large, produced block by block as it
// is sent. Blocks are made column by column, the statement run anew for each column inside one
// read held for the answer (Storage::HeldRead), so that all columns see one state of the data and
// the server holds one block of the answer at a time.
struct TableAnswer {
    std::string whole;
    TextBlocks blocks;
    // The text whole either way (a test's or a benchmark's view of it).
    std::string text() &&;
};
// Runs a table answer's statement anew, positioned before its first row.
using QueryRun = std::function<QSqlQuery(QSqlDatabase&)>;
struct TableAnswerSizes {
    size_t whole = 4 << 20; // an answer's text up to this many bytes is written whole
    size_t block = 256 << 10; // a block ends after the value that reaches this many bytes
};
// Inside a read of the storage: `query` run already (it is read first, up to sizes.whole bytes),
// `again` to run it once a column for the blocks.
TableAnswer tableAnswer(
    const std::vector<TableColumn>& columns, QSqlQuery& query, QueryRun again, TableAnswerSizes sizes = {});
// The same of a statement and its bound values.
TableAnswer tableAnswer(QSqlDatabase& db, const std::vector<TableColumn>& columns, const QString& sql,
    const QVariantList& binds = {});

// Appends text as a JSON string (quotes included), UTF-8.
void appendJsonString(std::string& out, QStringView text);

} // namespace appserver
