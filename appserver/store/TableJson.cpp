#include "appserver/store/TableJson.h"

#include "appserver/store/AccountBound.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/store/Values.h"
#include "platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QSqlResult>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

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
        wire::appendJsonAscii(out, c);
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

// The statement behind a query of the QtSql SQLite driver, or null for another driver: the handle
// and the check of its type name are Qt's documented way to reach it (QSqlResult::handle()).
sqlite3_stmt* sqliteStatement(const QSqlQuery& q)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

} // namespace

namespace {

// The room the spill files made on this thread count against, and whose; none outside a scope.
thread_local SpillScope::Room t_spillRoom;

} // namespace

SpillScope::SpillScope(std::shared_ptr<AccountBound> room, qint64 account)
    : SpillScope(Room { std::move(room), account, {} })
{
}

SpillScope::SpillScope(Room room)
    : m_before(std::exchange(t_spillRoom, std::move(room)))
{
}

SpillScope::~SpillScope()
{
    t_spillRoom = std::move(m_before);
}

SpillScope::Room SpillScope::current()
{
    return t_spillRoom;
}

QString answersFullMessage()
{
    return u"Server: odpovědi čekající na převzetí zabírají příliš mnoho místa, zkuste to prosím znovu."_s;
}

QString answerTooLargeMessage()
{
    return u"Server: odpověď je pro server příliš velká, zužte prosím výběr."_s;
}

namespace {

// Refuses an answer that finds no room for `more` bytes besides what its share holds. Where those
// pass what one account may ever hold, asking again cannot help, and `tooLarge` says what may;
// otherwise others hold the room, and the user may try again.
[[noreturn]] void refuseRoom(const BoundShare& share, qint64 more, const QString& tooLarge)
{
    throw NoAnswerRoom(
        NoAnswerRoom::Bound::Answers, share.fitsAlone(share.held() + more) ? answersFullMessage() : tooLarge);
}

} // namespace

void reserveAnswerBytes(qint64 n)
{
    // A document is sent whole: nothing of it can be left out.
    if (t_spillRoom.answer && !t_spillRoom.answer->grow(n))
        refuseRoom(
            *t_spillRoom.answer, n, u"Server: dokument je pro server příliš velký, nelze ho odeslat."_s);
}

namespace {

// A table's text counted in its answer's share a step ahead of what is made: the bytes are held
// for before they exist, in memory or in the spill file. Once a step finds no room, shorter steps
// are taken as the room left allows, and a value is counted as made where none fits: an answer is
// refused for what it is, not for a step past its end.
class TextShare {
public:
    TextShare()
        : m_share(t_spillRoom.answer)
    {
    }
    void made(size_t n)
    {
        m_made += n;
        if (!m_share || m_made + Step / 2 <= m_ahead)
            return;
        if (!m_near) {
            const size_t step = std::max(Step, m_made + Step / 2 - m_ahead);
            if (m_share->grow(qint64(step))) {
                m_ahead += step;
                return;
            }
            m_near = true;
        }
        if (m_made <= m_ahead)
            return;
        // Ahead by half the room left, where that is more than what was made: the bound's lock,
        // which the answers of every account take, is then taken a few times more near the bound,
        // not at every value.
        const qint64 more = qint64(m_made - m_ahead);
        const qint64 ahead = std::min<qint64>(qint64(Step), m_share->room() / 2);
        if (ahead > more && m_share->grow(ahead)) {
            m_ahead += size_t(ahead);
            return;
        }
        if (!m_share->grow(more))
            refuseRoom(*m_share, more, answerTooLargeMessage());
        m_ahead = m_made;
    }

private:
    static constexpr size_t Step = 256 * 1024;
    std::shared_ptr<BoundShare> m_share;
    size_t m_made = 0;
    size_t m_ahead = 0;
    bool m_near = false; // near the bound: counted as made, or a little ahead
};

} // namespace

// An anonymous file in the temporary folder that takes an answer's text at its end and gives it
// back: it has no name, so nothing is left behind when the answer ends or the server dies.
class SpillFile {
public:
    SpillFile()
        : m_room(t_spillRoom)
    {
        // Empty when the folder does not exist: opening it fails and says so.
        const QByteArray dir = QFile::encodeName(QDir::tempPath());
        m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // A file system without anonymous files: a named one, unlinked at once.
            QByteArray name = dir + "/kormid-answer-XXXXXX";
            m_fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_fd >= 0 && ::unlink(name.constData()) != 0) {
                const int e = errno;
                ::close(m_fd);
                m_fd = -1;
                errno = e;
            }
        }
        if (m_fd < 0)
            fail("cannot be made in ", dir.isEmpty() ? qgetenv("TMPDIR") : dir, made);
    }
    ~SpillFile()
    {
        ::close(m_fd);
        if (m_room.bound)
            m_room.bound->giveBack(m_room.account, qint64(m_size));
    }
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Appends the text, extending the last extent when the text follows it in the file.
    void append(std::string_view text, std::vector<TableJsonPart::Extent>& extents)
    {
        if (text.empty())
            return;
        if (m_room.bound && !m_room.bound->take(m_room.account, qint64(text.size()))) {
            qWarning("a large answer finds no room in the temporary folder: %lld bytes held there",
                static_cast<long long>(m_room.bound->held()));
            throw NoAnswerRoom(NoAnswerRoom::Bound::Spill, QString::fromUtf16(noRoom));
        }
        const uint64_t offset = m_size;
        for (size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                if (m_room.bound)
                    m_room.bound->giveBack(m_room.account, qint64(text.size()));
                fail("cannot be written", {}, made);
            }
            done += size_t(n);
        }
        m_size += text.size();
        if (!extents.empty() && extents.back().offset + extents.back().length == offset)
            extents.back().length += text.size();
        else
            extents.push_back({ offset, text.size() });
    }

    // Appends the extent's bytes to out.
    void read(const TableJsonPart::Extent& extent, std::string& out) const
    {
        const size_t start = out.size();
        out.resize(start + extent.length);
        for (size_t done = 0; done < extent.length;) {
            const ssize_t n
                = ::pread(m_fd, out.data() + start + done, extent.length - done, off_t(extent.offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                out.resize(start);
                if (n == 0)
                    errno = EIO; // shorter than written
                fail("cannot be read back", {}, readBack);
            }
            done += size_t(n);
        }
    }

private:
    static constexpr auto made = u"Server: velkou odpověď nelze připravit, dočasný soubor nelze zapsat.";
    static constexpr auto readBack = u"Server: velkou odpověď nelze dočíst z dočasného souboru.";
    static constexpr auto noRoom
        = u"Server: pro velké odpovědi teď není místo v dočasné složce, zkuste to prosím znovu.";

    [[noreturn]] static void fail(const char* what, const QByteArray& dir, const char16_t* message)
    {
        const int e = errno;
        qWarning("a large answer's temporary file %s%s: %s", what, dir.constData(),
            qPrintable(qt_error_string(e)));
        if (e == EMFILE || e == ENFILE) // out of descriptors for a moment
            throw ServerBusy(CodeGeneral, u"Server: je právě přetížen, zkuste to prosím znovu."_s);
        throw ServerError(CodeGeneral, QString::fromUtf16(message));
    }

    SpillScope::Room m_room;
    int m_fd = -1;
    uint64_t m_size = 0; // what the room holds for the file
};

namespace {

// A column's values as blocks of text: a full block is left as it is and a new one begun, so
// that a large column is never copied as it grows. Once the answer spills, the column keeps one
// block, which goes to the file whenever it is full.
class ColumnText {
public:
    std::string& room()
    {
        if (m_spill > 0)
            return m_blocks.back();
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

    // What the column holds goes to the file; blocks of `block` bytes follow it there.
    void spill(SpillFile& file, size_t block)
    {
        for (const std::string& b : m_blocks)
            file.append(b, m_extents);
        m_spill = std::max<size_t>(block, 1);
        m_blocks.assign(1, {});
        m_blocks.back().reserve(m_spill + 8 * 1024);
    }

    // After a value: a full block goes to the file.
    void written(SpillFile& file)
    {
        std::string& b = m_blocks.back();
        if (b.size() < m_spill)
            return;
        file.append(b, m_extents);
        b.clear();
        if (b.capacity() > 4 * m_spill + 8 * 1024) // a long value grew it
            std::string().swap(b);
    }

    TableJsonPart::Column take()
    {
        std::erase_if(m_blocks, [](const std::string& b) { return b.empty(); });
        return { std::move(m_extents), std::move(m_blocks) };
    }

private:
    std::vector<std::string> m_blocks;
    std::vector<TableJsonPart::Extent> m_extents;
    size_t m_spill = 0; // the block size once spilled
};

} // namespace

TableJsonPart tableJsonPart(
    const std::vector<TableColumn>& columns, QSqlQuery& q, const TableAnswerSizes& sizes)
{
    std::vector<ColumnText> values(columns.size());
    TableJsonPart part;
    TextShare share;
    size_t bytes = 0;
    const auto row = [&](const auto& appendValue) {
        for (size_t i = 0; i < columns.size(); ++i) {
            ColumnText& column = values[i];
            std::string& out = column.room();
            const size_t before = out.size();
            out += ',';
            appendValue(out, i);
            share.made(out.size() - before);
            if (part.file) {
                column.written(*part.file);
            } else if ((bytes += out.size() - before) > sizes.whole) {
                part.file = std::make_shared<SpillFile>();
                for (ColumnText& c : values)
                    c.spill(*part.file, sizes.spill);
            }
        }
        ++part.rows;
    };
    if (sqlite3_stmt* st = sqliteStatement(q)) {
        // Read from SQLite itself, past the driver's copy of every value as a QVariant. The driver
        // has run the first step already when a row is current; the query is finished by its owner.
        const auto cell
            = [&](std::string& out, size_t i) { appendSqliteCell(out, columns[i].type, st, int(i)); };
        int rc = sqlite3_data_count(st) > 0 ? SQLITE_ROW : sqlite3_step(st);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(st))
            row(cell);
        if (rc != SQLITE_DONE)
            throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
    } else {
        while (q.next())
            row([&](std::string& out, size_t i) { appendCell(out, columns[i].type, q.value(int(i))); });
    }
    part.columns.reserve(columns.size());
    for (ColumnText& c : values)
        part.columns.push_back(c.take());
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

// A table held whole: its pieces joined once, with room for an answer's envelope.
std::string joined(const std::vector<TableColumn>& columns, std::vector<TableJsonPart>& parts)
{
    const std::string head = tableHead(columns);
    size_t total = answerRoom + head.size() + 1;
    for (size_t i = 0; i < columns.size(); ++i) {
        total += columns[i].name.size() * 3 + 6;
        for (const TableJsonPart& part : parts) {
            for (const std::string& b : part.columns[i].held)
                total += b.size();
        }
    }
    std::string out;
    out.reserve(total);
    out += head;
    for (size_t i = 0; i < columns.size(); ++i) {
        out += columnHead(columns[i]);
        for (TableJsonPart& part : parts) {
            for (std::string& b : part.columns[i].held) {
                out += b;
                std::string().swap(b); // give each block's memory back as soon as it is joined
            }
        }
        out += ']';
    }
    out += '}';
    return out;
}

// A table whose text spilled, as it is sent: the head, then each column's text from every part in
// order, what is in the file read back a block at a time, then the end.
class SpilledTable {
public:
    SpilledTable(std::vector<TableColumn> columns, std::vector<TableJsonPart> parts, size_t block)
        : m_columns(std::move(columns))
        , m_parts(std::move(parts))
        , m_block(std::max<size_t>(block, 1))
    {
    }

    bool operator()(std::string& out)
    {
        if (m_done)
            return false;
        const size_t start = out.size();
        if (!m_headed) {
            out += tableHead(m_columns);
            m_headed = true;
        }
        while (out.size() - start < m_block && !m_done)
            next(out, m_block - (out.size() - start));
        return true;
    }

private:
    // The next piece of the text, of at most `room` bytes from the file.
    void next(std::string& out, size_t room)
    {
        if (m_column == m_columns.size()) {
            out += '}';
            m_done = true;
            m_parts.clear(); // the files close with the answer's last block
            return;
        }
        if (!m_open) {
            out += columnHead(m_columns[m_column]);
            m_open = true;
            return;
        }
        if (m_part == m_parts.size()) {
            out += ']';
            m_open = false;
            m_part = 0;
            ++m_column;
            return;
        }
        TableJsonPart& part = m_parts[m_part];
        TableJsonPart::Column& column = part.columns[m_column];
        if (m_extent < column.spilled.size()) {
            const TableJsonPart::Extent& extent = column.spilled[m_extent];
            const size_t n = std::min(extent.length - m_at, room);
            part.file->read({ extent.offset + m_at, n }, out);
            m_at += n;
            if (m_at == extent.length) {
                ++m_extent;
                m_at = 0;
            }
            return;
        }
        if (m_held < column.held.size()) {
            out += column.held[m_held];
            std::string().swap(column.held[m_held++]);
            return;
        }
        ++m_part;
        m_extent = 0;
        m_held = 0;
    }

    std::vector<TableColumn> m_columns;
    std::vector<TableJsonPart> m_parts;
    size_t m_block;
    size_t m_column = 0, m_part = 0, m_extent = 0, m_at = 0, m_held = 0;
    bool m_headed = false, m_open = false, m_done = false;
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
    const std::vector<TableColumn>& columns, std::vector<TableJsonPart> parts, const TableAnswerSizes& sizes)
{
    std::erase_if(parts, [](const TableJsonPart& p) { return p.rows == 0; });
    if (!parts.empty()) {
        // The first value follows the bracket, not a comma.
        for (TableJsonPart::Column& c : parts.front().columns) {
            if (!c.spilled.empty()) {
                ++c.spilled.front().offset;
                --c.spilled.front().length;
            } else if (!c.held.empty()) {
                c.held.front().erase(0, 1);
            }
        }
    }
    const bool spilled
        = std::any_of(parts.begin(), parts.end(), [](const TableJsonPart& p) { return p.file; });
    if (!spilled)
        return { joined(columns, parts), {} };
    auto table = std::make_shared<SpilledTable>(columns, std::move(parts), sizes.block);
    return { {}, [table](std::string& out) { return (*table)(out); } };
}

TableAnswer tableAnswer(
    const std::vector<TableColumn>& columns, QSqlQuery& query, const TableAnswerSizes& sizes)
{
    std::vector<TableJsonPart> parts;
    parts.push_back(tableJsonPart(columns, query, sizes));
    return tableAnswer(columns, std::move(parts), sizes);
}

TableAnswer tableAnswer(
    QSqlDatabase& db, const std::vector<TableColumn>& columns, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = run(db, sql, binds);
    return tableAnswer(columns, q);
}

std::optional<TableAnswer> storedBytes(QSqlDatabase& db, const QString& table, const QString& column,
    const QString& where, const QVariantList& binds, size_t heldBytes)
{
    qint64 rowid = 0;
    {
        // Neither typeof() nor the rowid reads the value itself.
        QSqlQuery found
            = run(db, u"SELECT rowid, typeof(%1) FROM %2 WHERE %3"_s.arg(column, table, where), binds);
        if (!found.next())
            return std::nullopt;
        if (found.value(1).toString() == u"null"_s)
            return TableAnswer();
        rowid = found.value(0).toLongLong();
    }
    sqlite3_blob* opened = nullptr;
    const int status = sqlite3_blob_open(
        sqliteHandle(db), "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid, 0, &opened);
    // Closed however the read ends.
    const std::unique_ptr<sqlite3_blob, decltype(&sqlite3_blob_close)> blob(opened, &sqlite3_blob_close);
    const auto unreadable = [&] {
        qWarning(
            "a stored value of %s cannot be read: %s", qPrintable(table), sqlite3_errmsg(sqliteHandle(db)));
        return ServerError(CodeGeneral, u"Server: uložená data nelze přečíst."_s);
    };
    if (status != SQLITE_OK)
        throw unreadable();
    const size_t size = size_t(std::max(sqlite3_blob_bytes(blob.get()), 0));
    reserveAnswerBytes(qint64(size));
    TableAnswer out;
    if (size <= heldBytes) {
        out.whole.resize(size);
        if (size > 0 && sqlite3_blob_read(blob.get(), out.whole.data(), int(size), 0) != SQLITE_OK)
            throw unreadable();
        return out;
    }
    static constexpr size_t Block = 256 << 10;
    auto file = std::make_shared<SpillFile>();
    std::vector<TableJsonPart::Extent> extents;
    std::string block(Block, '\0');
    for (size_t at = 0; at < size; at += Block) {
        const size_t n = std::min(Block, size - at);
        if (sqlite3_blob_read(blob.get(), block.data(), int(n), int(at)) != SQLITE_OK)
            throw unreadable();
        file->append(std::string_view(block.data(), n), extents);
    }
    // The file holds these bytes alone, from its start.
    out.blocks = [file = std::move(file), size, sent = size_t(0)](std::string& o) mutable {
        if (sent == size)
            return false;
        const size_t n = std::min(Block, size - sent);
        file->read({ sent, n }, o);
        sent += n;
        return true;
    };
    return out;
}

std::string tableJson(const std::vector<TableColumn>& columns, QSqlQuery& q)
{
    return tableAnswer(columns, q, { SIZE_MAX }).text();
}

} // namespace appserver
