#include "appserver/store/TableJson.h"

#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "platform/Utf8.h"

#include <QSqlResult>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Spare room for the envelope {"result":[ … ]} an answer puts around a table.
constexpr size_t answerRoom = 16;

void appendInt(std::string& out, qint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Shortest text that reads back as the same double, with ".0" on whole numbers as the JSON
// library writes them; not-a-number and infinities are null.
void appendDouble(std::string& out, double v)
{
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view text(buf, size_t(r.ptr - buf));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

void appendCell(std::string& out, ColumnType type, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        out += "null";
        return;
    }
    switch (type) {
    case ColumnType::Id:
    case ColumnType::Integer:
        appendInt(out, v.toLongLong());
        return;
    case ColumnType::Money:
        appendDouble(out, std::round(v.toDouble() * 100.0) / 100.0);
        return;
    case ColumnType::Number:
        appendDouble(out, v.toDouble());
        return;
    case ColumnType::Date: {
        const QString stored = v.toString();
        const auto dt = platform::DateTime::fromWireText(stored);
        if (!dt)
            out += "null";
        else if (stored.size() == 23 && stored.at(10) == u' ')
            appendJsonString(out, stored); // written by the server in the wire's form already
        else
            appendJsonString(out, dt->toWireText());
        return;
    }
    case ColumnType::Text:
    case ColumnType::Flag:
        break;
    }
    if (v.typeId() == QMetaType::QString)
        appendJsonString(out, *static_cast<const QString*>(v.constData()));
    else
        appendJsonString(out, v.toString());
}

// A character below 128 as JSON writes it inside a string.
void appendAscii(std::string& out, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\b':
        out += "\\b";
        break;
    case '\f':
        out += "\\f";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    default:
        if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
}

// A text SQLite holds as UTF-8, written without a round trip through UTF-16; false (and nothing
// written) when it is not UTF-8 after all.
bool appendJsonUtf8(std::string& out, std::string_view text)
{
    if (wire::decodeUtf8(text) < 0)
        return false;
    out += '"';
    size_t run = 0; // the start of the bytes not yet written
    for (size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + run, k - run);
        run = k + 1;
        appendAscii(out, c);
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
    return true;
}

// A cell as the QtSql SQLite driver would have read it.
QVariant driverValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default:
        break;
    }
    const auto* text = static_cast<const QChar*>(sqlite3_column_text16(st, i));
    return QVariant(QString(text, sqlite3_column_bytes16(st, i) / qsizetype(sizeof(QChar))));
}

// Whole numbers and texts straight from SQLite; the rest as the driver reads them.
void appendSqliteCell(std::string& out, ColumnType type, sqlite3_stmt* st, int i)
{
    const int storage = sqlite3_column_type(st, i);
    if (storage == SQLITE_NULL) {
        out += "null";
        return;
    }
    if (storage == SQLITE_INTEGER && (type == ColumnType::Id || type == ColumnType::Integer)) {
        appendInt(out, sqlite3_column_int64(st, i));
        return;
    }
    if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
        // The driver's number, read as a double: the same value without a QVariant.
        if (type == ColumnType::Number) {
            appendDouble(out, sqlite3_column_double(st, i));
            return;
        }
        if (type == ColumnType::Money) {
            appendDouble(out, std::round(sqlite3_column_double(st, i) * 100.0) / 100.0);
            return;
        }
    }
    if (storage == SQLITE_TEXT && (type == ColumnType::Text || type == ColumnType::Flag)) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        if (appendJsonUtf8(out, std::string_view(text, size_t(sqlite3_column_bytes(st, i)))))
            return;
    }
    if (storage == SQLITE_TEXT && type == ColumnType::Date) {
        // Stored in the wire's form already (all ASCII once it parses): written as it stands.
        const std::string_view text(
            reinterpret_cast<const char*>(sqlite3_column_text(st, i)), size_t(sqlite3_column_bytes(st, i)));
        if (text.size() == 23 && text[10] == ' ') {
            if (!platform::DateTime::fromWireText(text))
                out += "null";
            else
                appendJsonUtf8(out, text);
            return;
        }
    }
    appendCell(out, type, driverValue(st, i));
}

// The statement behind a query of the QtSql SQLite driver (documented for QSqlResult::handle),
// or null for another driver.
sqlite3_stmt* sqliteStatement(const QSqlQuery& q)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

} // namespace

void appendJsonString(std::string& out, QStringView text)
{
    out += '"';
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            appendAscii(out, static_cast<unsigned char>(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone half of a pair is no character
        }
        if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                out += char(0xE0 | (c >> 12));
            } else {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
            }
            out += char(0x80 | ((c >> 6) & 0x3F));
        }
        out += char(0x80 | (c & 0x3F));
    }
    out += '"';
}

namespace {

// A column's values as blocks of text: a full block is left as it is and a new one begun, so
// that a large column is never copied as it grows.
class ColumnText {
public:
    std::string& room()
    {
        // A block is left once less than a quarter of it (at most 8 KB) is free, so a usual cell
        // fits without its growing; a longer one may still grow it. Small first blocks: a page
        // of a list has a hundred columns of a few values each.
        if (m_blocks.empty()
            || m_blocks.back().size() + std::min<size_t>(m_blocks.back().capacity() / 4, 8 * 1024)
                > m_blocks.back().capacity()) {
            const size_t next
                = m_blocks.empty() ? 512 : std::min<size_t>(m_blocks.back().capacity() * 2, 1 << 20);
            m_blocks.emplace_back().reserve(next);
        }
        return m_blocks.back();
    }
    std::vector<std::string>& blocks() { return m_blocks; }

private:
    std::vector<std::string> m_blocks;
};

} // namespace

TableJsonPart tableJsonPart(const std::vector<TableColumn>& columns, QSqlQuery& q, size_t budget)
{
    std::vector<ColumnText> values(columns.size());
    TableJsonPart part;
    size_t bytes = 0;
    // False once the text has grown past the budget.
    const auto row = [&](const auto& appendValue) {
        for (size_t i = 0; i < columns.size(); ++i) {
            std::string& out = values[i].room();
            const size_t before = out.size();
            out += ',';
            appendValue(out, i);
            bytes += out.size() - before;
        }
        ++part.rows;
        part.cut = bytes > budget;
        return !part.cut;
    };
    if (sqlite3_stmt* st = sqliteStatement(q)) {
        // Read from SQLite itself, past the driver's copy of every value as a QVariant. The driver
        // has run the first step already when a row is current; the query is finished by its owner.
        const auto cell
            = [&](std::string& out, size_t i) { appendSqliteCell(out, columns[i].type, st, int(i)); };
        int rc = sqlite3_data_count(st) > 0 ? SQLITE_ROW : sqlite3_step(st);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            if (!row(cell))
                return part;
        }
        if (rc != SQLITE_DONE)
            throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
    } else {
        while (q.next()) {
            if (!row([&](std::string& out, size_t i) { appendCell(out, columns[i].type, q.value(int(i))); }))
                return part;
        }
    }
    part.columns.reserve(columns.size());
    for (ColumnText& c : values)
        part.columns.push_back(std::move(c.blocks()));
    return part;
}

namespace {

// The table's opening: its column descriptors.
std::string tableHead(const std::vector<TableColumn>& columns)
{
    nlohmann::json descriptors = nlohmann::json::array();
    for (size_t i = 0; i < columns.size(); ++i) {
        const platform::ResultColumn c = wireColumn(columns[i].name, columns[i].type, columns[i].size);
        descriptors.push_back({ c.name.toStdString(), int(c.type), int(i), int(c.subType), c.scale, c.size,
            c.precision, 0, c.nullable, false, 0, false, false });
    }
    return "{\"table\":" + descriptors.dump();
}

// The opening of a column's values.
std::string columnHead(const TableColumn& column)
{
    std::string name = ",";
    appendJsonString(name, column.name);
    name += ":[";
    return name;
}

// Pieces joined once, with room for an answer's envelope.
std::string joined(std::vector<std::string> pieces)
{
    size_t total = answerRoom;
    for (const std::string& p : pieces)
        total += p.size();
    std::string out;
    out.reserve(total);
    for (std::string& p : pieces) {
        out += p;
        std::string().swap(p); // give each block's memory back as soon as it is joined
    }
    return out;
}

// A table answer column by column: the head, then each column's values read by a run of the
// statement of its own, a block at a time, then the end.
class TableBlocks {
public:
    TableBlocks(Storage& storage, std::vector<TableColumn> columns, QueryRun again, size_t block)
        : m_read(std::make_shared<Storage::HeldRead>(storage))
        , m_columns(std::move(columns))
        , m_again(std::move(again))
        , m_block(block)
    {
    }

    bool operator()(std::string& out)
    {
        if (m_done)
            return false;
        if (!m_headed) {
            out += tableHead(m_columns);
            m_headed = true;
            return true;
        }
        if (m_column == m_columns.size()) {
            out += '}';
            m_done = true;
            m_query.reset();
            m_read.reset(); // the read ends with the answer's last block
            return true;
        }
        m_read->step([&](QSqlDatabase& db) { values(db, out); });
        return true;
    }

private:
    // Values of the current column until the block is full or the column ends.
    void values(QSqlDatabase& db, std::string& out)
    {
        const size_t i = m_column;
        const ColumnType type = m_columns[i].type;
        if (!m_query) {
            out += columnHead(m_columns[i]);
            m_query = std::make_shared<QSqlQuery>(m_again(db));
            m_first = true;
            m_stepped = false;
        }
        QSqlQuery& q = *m_query;
        const auto comma = [&] {
            if (!m_first)
                out += ',';
            m_first = false;
        };
        if (sqlite3_stmt* st = sqliteStatement(q)) {
            int rc = !m_stepped && sqlite3_data_count(st) > 0 ? SQLITE_ROW : sqlite3_step(st);
            m_stepped = true;
            for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
                comma();
                appendSqliteCell(out, type, st, int(i));
                if (out.size() >= m_block)
                    return; // the row is read; the next call steps past it
            }
            if (rc != SQLITE_DONE)
                throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
        } else {
            while (q.next()) {
                comma();
                appendCell(out, type, q.value(int(i)));
                if (out.size() >= m_block)
                    return;
            }
        }
        out += ']';
        m_query.reset();
        ++m_column;
    }

    std::shared_ptr<Storage::HeldRead> m_read;
    std::vector<TableColumn> m_columns;
    QueryRun m_again;
    size_t m_block;
    std::shared_ptr<QSqlQuery> m_query;
    size_t m_column = 0;
    bool m_headed = false, m_done = false, m_first = true, m_stepped = false;
};

} // namespace

std::string TableAnswer::text() &&
{
    if (!blocks)
        return std::move(whole);
    std::string out;
    while (blocks(out)) { }
    blocks = nullptr;
    return out;
}

TableAnswer tableAnswer(
    const std::vector<TableColumn>& columns, QSqlQuery& query, QueryRun again, TableAnswerSizes sizes)
{
    // Outside a read there is no state of the data to hold for the blocks: whole, then.
    Storage* storage = Storage::current();
    TableJsonPart part = tableJsonPart(columns, query, storage ? sizes.whole : SIZE_MAX);
    if (!part.cut) {
        std::vector<TableJsonPart> parts;
        parts.push_back(std::move(part));
        return { joined(tableJsonPieces(columns, std::move(parts))), {} };
    }
    // Too large to hold: what was read goes, and the answer is read again block by block.
    part = {};
    query.finish();
    return { {}, TableBlocks(*storage, columns, std::move(again), sizes.block) };
}

TableAnswer tableAnswer(
    QSqlDatabase& db, const std::vector<TableColumn>& columns, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = run(db, sql, binds);
    return tableAnswer(columns, q, [sql, binds](QSqlDatabase& on) { return run(on, sql, binds); });
}

std::vector<std::string> tableJsonPieces(
    const std::vector<TableColumn>& columns, std::vector<TableJsonPart> parts)
{
    std::vector<std::string> pieces = { tableHead(columns) };
    for (size_t i = 0; i < columns.size(); ++i) {
        pieces.push_back(columnHead(columns[i]));
        bool first = true;
        for (TableJsonPart& part : parts) {
            if (part.rows == 0)
                continue;
            std::vector<std::string>& blocks = part.columns.at(i);
            if (first)
                blocks.front().erase(0, 1); // the first value follows the bracket, not a comma
            first = false;
            for (std::string& block : blocks)
                pieces.push_back(std::move(block));
        }
        pieces.emplace_back("]");
    }
    pieces.emplace_back("}");
    return pieces;
}

std::vector<std::string> tableJsonPieces(const std::vector<TableColumn>& columns, QSqlQuery& q)
{
    std::vector<TableJsonPart> parts;
    parts.push_back(tableJsonPart(columns, q));
    return tableJsonPieces(columns, std::move(parts));
}

std::string tableJson(const std::vector<TableColumn>& columns, QSqlQuery& q)
{
    return joined(tableJsonPieces(columns, q));
}

} // namespace appserver
