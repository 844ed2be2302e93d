#pragma once

#include "appserver/store/Catalogue.h"
#include "platform/Utf8.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

class SpillFile;
class AccountBound;
class BoundShare;

// While it lives, the spill files of the answers made on this thread count against the room in the
// temporary folder of the account and of the server; a file that would pass either is not written
// and its answer is refused (ServerBusy). The text of a table answer, in memory and in its file,
// counts besides in the answer's share of what its account may hold, a step before it is made.
class SpillScope {
public:
    struct Room {
        std::shared_ptr<AccountBound> bound; // none: not counted
        qint64 account = 0;
        std::shared_ptr<BoundShare> answer; // the call's share of its account's answers; none: not counted
    };
    SpillScope(std::shared_ptr<AccountBound> room, qint64 account);
    // The room of the scope this thread is in, carried to a thread that works for it (a helper of
    // a read), so that the answers it makes count alike.
    static Room current();
    explicit SpillScope(Room room);
    ~SpillScope(); // the scope this thread was in before is back
    SpillScope(const SpillScope&) = delete;
    SpillScope& operator=(const SpillScope&) = delete;

private:
    Room m_before;
};

// Takes n bytes more into the share of the answer made on this thread (a document's, read whole),
// before they are made; ServerBusy when its account or the server has no room for them (saying
// that it is too large where it would find none however often it were asked).
void reserveAnswerBytes(qint64 n);
// Why a call is refused while its account's, or the server's, answers not yet taken fill their bound.
QString answersFullMessage();
// Why an answer is refused that alone needs more than its account may hold: asked again, it is
// refused again.
QString answerTooLargeMessage();

// Sizes of a table answer's text.
struct TableAnswerSizes {
    size_t whole = 4 << 20; // an answer's text up to this many bytes is held and written whole
    size_t spill = 64 << 10; // past it, a column's text goes to a file in blocks of this many bytes
    size_t block = 256 << 10; // and is sent in blocks of about this many bytes
};

// The rows of a query as one part of a table's rows, written straight from the query into blocks
// of text per column, each value's text preceded by a comma: no table, JSON tree or reordering in
// between. Parts written side by side (of ranges of the rows) make one answer in order. Once the
// part's text grows past sizes.whole it spills: each column's full blocks go to an anonymous
// temporary file of the part's own, and memory keeps one open block a column.
struct TableJsonPart {
    struct Extent {
        uint64_t offset = 0;
        size_t length = 0;
    };
    struct Column {
        std::vector<Extent> spilled; // the column's text in the file, in order
        std::vector<std::string> held; // then the rest of it
    };
    std::vector<Column> columns;
    std::shared_ptr<SpillFile> file; // none while the text is held whole
    size_t rows = 0;
};
TableJsonPart tableJsonPart(
    const std::vector<TableColumn>& columns, QSqlQuery& query, const TableAnswerSizes& sizes = {});

// A table answer: its text whole, or, once its text spilled to a file, produced block by block from
// the file as it is sent.
struct TableAnswer {
    std::string whole;
    TextBlocks blocks;
    // The text whole either way (a test's or a benchmark's view of it).
    std::string text() &&;
};
// The parts' rows in order as one table.
TableAnswer tableAnswer(const std::vector<TableColumn>& columns, std::vector<TableJsonPart> parts,
    const TableAnswerSizes& sizes = {});
// The rows of a query, read once.
TableAnswer tableAnswer(
    const std::vector<TableColumn>& columns, QSqlQuery& query, const TableAnswerSizes& sizes = {});
// The same of a statement and its bound values.
TableAnswer tableAnswer(QSqlDatabase& db, const std::vector<TableColumn>& columns, const QString& sql,
    const QVariantList& binds = {});
// The bytes of one stored value (a document's file) as an answer; none when no row matches `where`.
// They are taken into the answer's room before they are read. Up to `heldBytes` they are held
// whole; past it they are copied from the database a block at a time into a spill file, inside the
// caller's read (so they are of one version whatever commits meanwhile), and sent from there: an
// answer its client does not take holds the temporary folder, not the server's memory.
std::optional<TableAnswer> storedBytes(QSqlDatabase& db, const QString& table, const QString& column,
    const QString& where, const QVariantList& binds, size_t heldBytes = 1 << 20);
// The rows of a query whole (one record, bounded by its declared fields).
std::string tableJson(const std::vector<TableColumn>& columns, QSqlQuery& query);

using wire::appendJsonString;

} // namespace appserver
