#include "appserver/store/Storage.h"

#include "appserver/store/CallPriority.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Schema.h"
#include "appserver/store/TableJson.h"
#include "appserver/store/TimeBound.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlResult>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

QAtomicInt g_storageCount;

// Whether QtSql's registry of connections still exists, and what a thread ending after it leaves to
// the ending process, since their driver went with the registry. Made once and never destroyed, so
// usable however late a thread ends; what it leaves is held to the end, not dropped on the floor,
// where the leak checker rightly reports it. Its lock makes the look at `alive` and the use of the
// registry one step: the registry cannot go between them.
struct RegistryLife {
    std::mutex lock;
    bool alive = false;
    std::vector<std::unique_ptr<QSqlDatabase>> connections;
    std::vector<std::unique_ptr<Prepared::Slot>> statements;
};

RegistryLife& registryLife()
{
    static RegistryLife* const life = new RegistryLife;
    return *life;
}

// Marks the registry alive with a guard made just after the registry's first use, which therefore
// goes before the registry at exit.
void keepRegistryLife()
{
    static const struct Guard {
        Guard() { mark(true); }
        ~Guard() { mark(false); }
        static void mark(bool alive)
        {
            RegistryLife& life = registryLife();
            const std::lock_guard hold(life.lock);
            life.alive = alive;
        }
    } guard;
}

// Drops a connection, the registry's life held: its handle first, so the registry sees it unused.
// After the registry (a thread that a static object stops at exit) it is left to the process.
void dropConnection(RegistryLife& life, QSqlDatabase& db)
{
    if (!life.alive) {
        life.connections.push_back(std::make_unique<QSqlDatabase>(db));
        return;
    }
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void dropConnection(QSqlDatabase& db)
{
    RegistryLife& life = registryLife();
    const std::lock_guard hold(life.lock);
    dropConnection(life, db);
}

// Closes this thread's connections when the thread ends, their kept statements first.
struct ThreadConnections {
    std::map<QString, QSqlDatabase> connections;
    std::unordered_map<QString, std::unique_ptr<Prepared::Slot>> statements;
    ~ThreadConnections()
    {
        RegistryLife& life = registryLife();
        const std::lock_guard hold(life.lock);
        if (!life.alive) {
            for (auto& [key, slot] : statements)
                life.statements.push_back(std::move(slot));
        }
        statements.clear();
        for (auto& [name, db] : connections)
            dropConnection(life, db);
    }
    // This thread's statements kept for the connection `name`, finished and dropped.
    void dropStatements(const QString& name)
    {
        const QString prefix = name + QLatin1Char('\n');
        for (auto it = statements.begin(); it != statements.end();)
            it = it->first.startsWith(prefix) ? statements.erase(it) : std::next(it);
    }
};
thread_local ThreadConnections t_connections;
thread_local Storage* t_current = nullptr;
// The generation a read on this thread started at, or none.
thread_local std::optional<quint64> t_readGeneration;
// The most rows of one table a write's log keeps; a larger write is noted as one of the table.
constexpr size_t maxChangedRows = 1024;

// The rows of one table that a write changed, or `all` of them.
struct ChangedRows {
    bool all = false;
    std::vector<qint64> rows;
};

// The tables the write on this thread changed with their rows, and how many row changes the hook
// saw.
thread_local std::map<QString, ChangedRows>* t_changed = nullptr;
thread_local qint64 t_hooked = 0;
// The table of the hook's last call: a write changes many rows of one table in a row.
thread_local std::string t_lastTable;
thread_local ChangedRows* t_lastRows = nullptr;

void noteChange(void*, int, const char*, const char* table, sqlite3_int64 row)
{
    if (!t_changed)
        return;
    ++t_hooked;
    if (!t_lastRows || t_lastTable != table) {
        t_lastRows = &(*t_changed)[QString::fromUtf8(table).toUpper()];
        t_lastTable = table;
    }
    ChangedRows& changed = *t_lastRows;
    if (changed.all)
        return;
    if (changed.rows.size() >= maxChangedRows) {
        changed.all = true;
        changed.rows = {};
        return;
    }
    changed.rows.push_back(row);
}

int noteRead(void* tables, int action, const char* table, const char*, const char*, const char*)
{
    if (action == SQLITE_READ && table)
        static_cast<std::set<QString>*>(tables)->insert(QString::fromUtf8(table).toUpper());
    return SQLITE_OK;
}

// Enough for every list and record statement of the catalogue on one connection.
constexpr size_t maxStatements = 512;
constexpr size_t maxRememberedIds = 4'000'000;
constexpr size_t maxRememberedValues = 1024;
// New searches' first pages kept for their next call, of a hundred rows at most: a hundred
// kilobytes each.
constexpr size_t maxRememberedPages = 32;
// Lists remembered at most: each search typed leaves one.
constexpr size_t maxRememberedLists = 512;
// The latest writes whose rows are kept for bringing lists up to date.
constexpr size_t maxLoggedWrites = 4096;
constexpr size_t maxLoggedRows = 65536;

QSqlDatabase open(const QString& name, const QString& path)
{
    QSqlDatabase db;
    {
        // Every use of the registry under one lock of ours: its own lock's free list lies inside Qt,
        // where the thread sanitizer cannot see the order of its uses.
        RegistryLife& life = registryLife();
        const std::lock_guard hold(life.lock);
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
    }
    keepRegistryLife();
    db.setDatabaseName(path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=10000"_s);
    if (!db.open()) {
        // The path and SQLite's own words are the operator's, in the log; the user is told in Czech.
        qWarning("cannot open the database %s: %s", qPrintable(path), qPrintable(db.lastError().text()));
        throw ServerError(CodeGeneral, u"Databáze: spojení s databází nelze otevřít."_s);
    }
    run(db, u"PRAGMA journal_mode=WAL"_s);
    run(db, u"PRAGMA synchronous=NORMAL"_s);
    installCzech(db);
    sqlite3_update_hook(sqliteHandle(db), noteChange, nullptr);
    watchTimeBound(sqliteHandle(db));
    return db;
}

} // namespace

struct Prepared::Slot {
    QSqlQuery query;
    bool busy = false;
};

Storage::Inside::Inside(Storage* s)
    : outer(t_current)
{
    t_current = s;
}

Storage::Inside::~Inside()
{
    t_current = outer;
}

Storage* Storage::current()
{
    return t_current;
}

void Storage::releaseThreadCaches()
{
    for (auto& [name, db] : t_connections.connections) {
        if (db.isOpen())
            sqlite3_db_release_memory(sqliteHandle(db));
    }
}

quint64 Storage::generation() const
{
    return t_current == this && t_readGeneration ? *t_readGeneration : m_generation.load();
}

Storage::Snapshot::Snapshot(Storage* s, QSqlDatabase& db)
    : db(db)
{
    // Taken before the transaction sees any data, so what the read remembers is never newer
    // than the generation it is remembered under.
    t_readGeneration = s->m_generation.load();
    if (!db.transaction()) {
        t_readGeneration.reset();
        throw ServerError(CodeGeneral, u"Databáze: čtení nelze zahájit."_s);
    }
    // The view is taken now: a write committed before the read looks at the write log is in the
    // log it finds, and one after is in neither.
    try {
        fixView(db);
    } catch (...) {
        t_readGeneration.reset();
        db.rollback();
        throw;
    }
}

Storage::Snapshot::~Snapshot()
{
    t_readGeneration.reset();
    // A read changes nothing; ending it lets the log be checkpointed past what it saw.
    if (!db.commit())
        db.rollback();
}

bool Storage::holds(const Remembered& r, quint64 generation) const
{
    // Inside a write, its own changes are not yet marked.
    if (t_changed && t_current == this) {
        for (const QString& table : r.tables) {
            if (t_changed->count(table))
                return false;
        }
    }
    if (r.generation == generation)
        return true;
    if (r.tables.isEmpty())
        return false;
    const quint64 earlier = std::min(r.generation, generation);
    if (m_writtenAll > earlier)
        return false;
    for (const QString& table : r.tables) {
        const auto it = m_written.find(table);
        if (it != m_written.end() && it->second > earlier)
            return false;
    }
    return true;
}

Storage::Changes::Changes(QSqlDatabase& db)
    : db(db)
    , before(sqlite3_total_changes64(sqliteHandle(db)))
{
    t_changed = new std::map<QString, ChangedRows>;
    t_hooked = 0;
    t_lastTable.clear();
    t_lastRows = nullptr;
}

Storage::Changes::~Changes()
{
    delete t_changed;
    t_changed = nullptr;
    t_lastTable.clear();
    t_lastRows = nullptr;
}

void Storage::publish(const Changes& changes)
{
    // The write's last changes, so that they are marked with the rest.
    refreshCollationKeys(changes.db);
    // Rows changed by statements but not seen by the hook (a table emptied whole, a table
    // without row ids) leave the changed tables unknown.
    const qint64 counted = sqlite3_total_changes64(sqliteHandle(changes.db)) - changes.before;
    std::lock_guard lock(m_memoLock);
    const quint64 committed = m_generation + 1;
    if (counted > t_hooked)
        m_writtenAll = committed;
    for (auto& [table, changed] : *t_changed) {
        m_written[table] = committed;
        if (changed.all)
            m_writtenWhole[table] = committed;
        std::sort(changed.rows.begin(), changed.rows.end());
        changed.rows.erase(std::unique(changed.rows.begin(), changed.rows.end()), changed.rows.end());
        m_logRows += changed.rows.size();
        m_log.push_back({ committed, table, changed.all, std::move(changed.rows) });
    }
    // The log keeps the latest writes: a list older than they are is read anew.
    while (m_log.size() > maxLoggedWrites || m_logRows > maxLoggedRows) {
        m_logFrom = std::max(m_logFrom, m_log.front().generation);
        m_logRows -= m_log.front().rows.size();
        m_log.pop_front();
    }
}

bool Storage::writesKnownSince(const Remembered& r) const
{
    return !writesUnknownSince(r);
}

std::optional<Storage::ListAnswer> Storage::writesUnknownSince(const Remembered& r) const
{
    if (!r.updatable || r.tables.isEmpty())
        return ListAnswer::NotUpdatable;
    if (m_writtenAll > r.generation)
        return ListAnswer::UnknownWrite;
    if (m_logFrom > r.generation)
        return ListAnswer::LogDropped;
    for (const QString& table : r.tables) {
        const auto it = m_writtenWhole.find(table);
        if (it != m_writtenWhole.end() && it->second > r.generation)
            return ListAnswer::LargeWrite;
    }
    return std::nullopt;
}

std::variant<std::map<QString, std::vector<qint64>>, Storage::ListAnswer> Storage::writtenSince(
    const Remembered& r) const
{
    if (const auto unknown = writesUnknownSince(r))
        return *unknown;
    std::map<QString, std::vector<qint64>> out;
    // The log is in the order of the writes: the latest, back to the list's data.
    for (auto w = m_log.rbegin(); w != m_log.rend() && w->generation > r.generation; ++w) {
        if (!r.tables.contains(w->table))
            continue;
        if (w->all)
            return ListAnswer::LargeWrite;
        std::vector<qint64>& rows = out[w->table];
        rows.insert(rows.end(), w->rows.begin(), w->rows.end());
    }
    // A row written by several writes is one row of the list.
    for (auto& [table, rows] : out) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    return out;
}

Storage::IdsLookup Storage::lookUpIds(const QString& key)
{
    IdsLookup out;
    std::unique_lock lock(m_memoLock);
    const quint64 now = generation();
    // Inside a write, what it reads may be its own changes, which no other reader sees.
    const bool writing = t_changed && t_current == this;
    for (;;) {
        const auto it = m_memo.find(key);
        if (it != m_memo.end() && holds(it->second, now)) {
            it->second.lastUse = ++m_memoClock;
            out.ids = it->second.ids;
            return out;
        }
        const auto making = m_making.find(key);
        if (writing || making == m_making.end() || making->second != now) {
            if (writing) {
                out.readWhole = ListAnswer::InsideWrite;
            } else if (it != m_memo.end() && it->second.generation < now) {
                auto rows = writtenSince(it->second);
                if (auto* known = std::get_if<0>(&rows))
                    out.since = Since { it->second.ids, std::move(*known) };
                else
                    out.readWhole = std::get<1>(rows);
            }
            break;
        }
        // Another reader of the same data makes it: remembered when it is done (unless too large).
        m_made.wait(lock);
    }
    if (!writing && !m_making.count(key)) {
        m_making[key] = now;
        out.m_storage = this;
        out.m_key = key;
    }
    lock.unlock();
    step(Step::LogRead);
    return out;
}

Storage::IdsLookup::IdsLookup(IdsLookup&& other) noexcept
    : ids(std::move(other.ids))
    , since(std::move(other.since))
    , readWhole(other.readWhole)
    , m_storage(std::exchange(other.m_storage, nullptr))
    , m_key(std::move(other.m_key))
{
}

Storage::IdsLookup::~IdsLookup()
{
    if (!m_storage)
        return;
    {
        const std::lock_guard lock(m_storage->m_memoLock);
        m_storage->m_making.erase(m_key);
    }
    m_storage->m_made.notify_all();
}

QStringList Storage::tablesRead(QSqlDatabase& db, const QString& sql)
{
    sqlite3* handle = sqliteHandle(db);
    std::set<QString> tables;
    sqlite3_set_authorizer(handle, noteRead, &tables);
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &statement, nullptr);
    sqlite3_finalize(statement);
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return {};
    return QStringList(tables.begin(), tables.end());
}

QStringList Storage::tablesReadBy(QSqlDatabase& db, const QString& sql)
{
    {
        std::lock_guard lock(m_memoLock);
        if (const auto it = m_tablesRead.find(sql); it != m_tablesRead.end())
            return it->second;
    }
    QStringList tables = tablesRead(db, sql);
    if (tables.isEmpty())
        return tables; // told nothing: asked again next time
    std::lock_guard lock(m_memoLock);
    // The texts are the catalogue's lists under the shapes of their filters: a few hundred.
    if (m_tablesRead.size() >= maxStatements)
        m_tablesRead.clear();
    m_tablesRead.emplace(sql, tables);
    return tables;
}

Storage::Value Storage::remembered(Values& values, const QString& key)
{
    std::lock_guard lock(m_memoLock);
    const auto it = values.find(key);
    return it == values.end() || it->second.generation != generation() ? nullptr : it->second.value;
}

void Storage::remember(Values& values, const QString& key, Value value, quint64 generation, size_t most)
{
    if (TimeBound::interruptedHere())
        return;
    std::lock_guard lock(m_memoLock);
    if (generation != m_generation)
        return;
    // Values of older data go first; a few hundred keys are enough.
    for (auto it = values.begin(); it != values.end();)
        it = it->second.generation != m_generation ? values.erase(it) : std::next(it);
    if (values.size() >= most)
        values.clear();
    values[key] = RememberedValue { generation, std::move(value) };
}

Storage::Value Storage::rememberedValue(const QString& key)
{
    return remembered(m_values, key);
}

void Storage::rememberValue(const QString& key, Value value, quint64 generation)
{
    remember(m_values, key, std::move(value), generation, maxRememberedValues);
}

std::optional<qint64> Storage::countedList(const QString& key)
{
    const Value counted = remembered(m_counted, key);
    return counted ? std::optional<qint64>(*static_cast<const qint64*>(counted.get())) : std::nullopt;
}

void Storage::rememberCount(const QString& key, qint64 count, quint64 generation)
{
    remember(m_counted, key, std::make_shared<const qint64>(count), generation, maxRememberedValues);
}

bool Storage::knowsList(const QString& key)
{
    {
        std::lock_guard lock(m_memoLock);
        if (m_memo.contains(key))
            return true;
    }
    return countedList(key).has_value();
}

std::optional<std::string> Storage::firstPage(const QString& key, qint64 caller, qint64 rows)
{
    const Value kept = remembered(m_firstPages, key);
    const auto* page = static_cast<const FirstPage*>(kept.get());
    if (!page || page->caller != caller || page->rows != rows)
        return std::nullopt;
    return page->text;
}

void Storage::rememberFirstPage(const QString& key, FirstPage page, quint64 generation)
{
    remember(m_firstPages, key, std::make_shared<const FirstPage>(std::move(page)), generation,
        maxRememberedPages);
}

void Storage::beginWrite(QSqlDatabase& db)
{
    if (sqlite3_exec(sqliteHandle(db), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning("SQL failed: %s [BEGIN IMMEDIATE]", sqlite3_errmsg(sqliteHandle(db)));
        throw ServerError(CodeGeneral, u"Databáze: transakci nelze zahájit."_s);
    }
    // No one else commits until ours: what the watcher sees now is all of it, judged before the
    // write's generation, and the writing connection's version moves from here only by a commit of
    // another program's after ours.
    try {
        m_writerVersion = dataVersion(db);
    } catch (...) {
        db.rollback();
        throw;
    }
    noticeOtherWriters();
    // Readers that start now may see the data before or after the commit: what they remember
    // is of this generation, which the commit leaves behind.
    ++m_generation;
}

qint64 Storage::dataVersion(QSqlDatabase& db)
{
    return scalar(db, u"PRAGMA data_version"_s).toLongLong();
}

void Storage::commitAndJudge(QSqlDatabase& db)
{
    step(Step::Committing);
    // The commit itself runs outside the watcher's lock: it may checkpoint the log, and every read
    // looks at the watcher first.
    {
        const std::lock_guard lock(m_watchLock);
        m_committing = true;
    }
    std::exception_ptr failed;
    try {
        commit(db);
    } catch (...) {
        failed = std::current_exception();
    }
    step(Step::Committed);
    {
        const std::lock_guard lock(m_watchLock);
        m_committing = false;
        // The watcher first: a commit of another program's after this look is then either seen by
        // the writing connection below or left to the watcher's next look.
        if (const std::optional<qint64> version = watchedVersion())
            m_seenVersion = *version;
        qint64 writerVersion = -1;
        try {
            writerVersion = dataVersion(db);
        } catch (...) {
            qWarning("Storage: the commit is not told from another program's; every list is read anew");
        }
        // A failed commit changed nothing: the write's rollback moves the generation on.
        if (!failed)
            ++m_generation;
        if (writerVersion != m_writerVersion) {
            const quint64 moved = ++m_generation;
            const std::lock_guard memoLock(m_memoLock);
            m_writtenAll = moved;
        }
    }
    if (failed)
        std::rethrow_exception(failed);
}

void Storage::noticeOtherWriters()
{
    std::lock_guard lock(m_watchLock);
    // A commit of ours in progress may or may not have changed the file yet: look again later.
    if (m_committing)
        return;
    // The version moves for every commit but the watcher's own. Ours are taken in as they end,
    // so every move the watcher finds is another program's; a look that failed is taken for one,
    // and the next look is judged against the last version seen.
    const std::optional<qint64> version = watchedVersion();
    if (m_seenVersion >= 0 && version != m_seenVersion) {
        const quint64 moved = ++m_generation;
        std::lock_guard memoLock(m_memoLock);
        m_writtenAll = moved;
    }
    if (version)
        m_seenVersion = *version;
}

std::optional<qint64> Storage::watchedVersion()
{
    std::optional<qint64> version;
    if (sqlite3_step(m_watchVersion) == SQLITE_ROW)
        version = sqlite3_column_int64(m_watchVersion, 0);
    sqlite3_reset(m_watchVersion);
    return version;
}

void Storage::rememberIds(
    const QString& key, IdList ids, quint64 generation, QStringList tables, bool updatable)
{
    // A read cut short by its call's time bound may have seen only some of the rows.
    if (!ids || ids->size() > maxRememberedIds / 4 || TimeBound::interruptedHere())
        return;
    std::lock_guard lock(m_memoLock);
    Remembered entry { generation, ++m_memoClock, std::move(ids), std::move(tables), updatable };
    if (!holds(entry, m_generation))
        return;
    // Lists of older data that cannot be brought up to date go first, then the least recently
    // used.
    for (auto it = m_memo.begin(); it != m_memo.end();) {
        if (!holds(it->second, m_generation) && !writesKnownSince(it->second)) {
            m_memoIds -= it->second.ids->size();
            it = m_memo.erase(it);
        } else {
            ++it;
        }
    }
    if (const auto old = m_memo.find(key); old != m_memo.end()) {
        m_memoIds -= old->second.ids->size();
        m_memo.erase(old);
    }
    while (!m_memo.empty()
        && (m_memoIds + entry.ids->size() > maxRememberedIds || m_memo.size() >= maxRememberedLists)) {
        auto oldest = m_memo.begin();
        for (auto it = m_memo.begin(); it != m_memo.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        m_memoIds -= oldest->second.ids->size();
        m_memo.erase(oldest);
        ++m_listsEvicted;
    }
    m_memoIds += entry.ids->size();
    m_memo[key] = std::move(entry);
}

quint64 Storage::listAnswers(ListAnswer answer) const
{
    return m_listAnswers[size_t(answer)];
}

quint64 Storage::listsEvicted() const
{
    return m_listsEvicted;
}

void Storage::countListAnswer(ListAnswer answer)
{
    ++m_listAnswers[size_t(answer)];
}

Storage::Storage(const QString& path)
    : m_path(path)
    , m_name(u"kormid-appserver-%1"_s.arg(g_storageCount.fetchAndAddOrdered(1)))
{
    // SQLite counts its memory under one process-wide lock, taken by every allocation of every
    // connection: the server's threads would queue on it. Only possible before its first use.
    static const int memoryCounting = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memoryCounting);
    // The database holds password hashes: create it readable by its owner only. SQLite gives the
    // journal files the same permissions.
    if (!path.isEmpty() && path != QLatin1String(":memory:") && !QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw ServerError(CodeGeneral, u"Databáze: nelze založit %1: %2"_s.arg(path, file.errorString()));
    }
    const QString setupName = m_name + u"-setup"_s;
    {
        QSqlDatabase db = open(setupName, path);
        createSchema(db);
        // Statements kept for this connection go before it does.
        t_connections.dropStatements(setupName);
        dropConnection(db);
    }
    // One connection of any thread's, used through SQLite under a lock, sees other programs' commits.
    m_watch = open(m_name + u"-watch"_s, path);
    if (sqlite3_prepare_v2(sqliteHandle(m_watch), "PRAGMA data_version", -1, &m_watchVersion, nullptr)
        != SQLITE_OK)
        throw ServerError(CodeGeneral, u"Databáze: dotaz nelze připravit."_s);
    noticeOtherWriters();
}

Storage::~Storage()
{
    m_helpers.clear(); // their threads end, and with them their connections
    sqlite3_finalize(m_watchVersion);
    dropConnection(m_watch);
    // This thread's own connection goes with the storage; another thread's goes when it ends.
    const QString own = connectionName();
    if (const auto it = t_connections.connections.find(own); it != t_connections.connections.end()) {
        t_connections.dropStatements(own);
        dropConnection(it->second);
        t_connections.connections.erase(it);
    }
}

QString Storage::connectionName() const
{
    return m_name + u"-%1"_s.arg(quintptr(QThread::currentThreadId()));
}

QSqlDatabase Storage::connection()
{
    const QString name = connectionName();
    auto& connections = t_connections.connections;
    if (const auto it = connections.find(name); it != connections.end())
        return it->second;
    return connections.emplace(name, open(name, m_path)).first->second;
}

void Storage::commit(QSqlDatabase& db)
{
    // A statement the call's time bound interrupted left the write unfinished.
    if (TimeBound::interruptedHere())
        throw tooLong();
    if (!db.commit())
        throw ServerError(CodeGeneral, u"Databáze: změny nelze uložit."_s);
}

void Storage::fixView(QSqlDatabase& db)
{
    // SQLite takes a deferred transaction's view at its first read; this one reads no table.
    dataVersion(db);
}

// One read at a time: begun on request, then the work given to it, then ended.
struct Storage::Helper {
    explicit Helper(Storage* storage)
        : thread([this, storage] { loop(storage); })
    {
    }
    ~Helper()
    {
        {
            const std::lock_guard lock(m);
            stop = true;
        }
        cv.notify_all();
        thread.join();
    }

    // Begins the read, with its work where given; its failure is rethrown. With its work, the read
    // may be done already, and a failure of either is handed back by end().
    void begin(std::function<void(QSqlDatabase&)> w = {})
    {
        std::unique_lock lock(m);
        const bool withWork = bool(w);
        state = State::Asked;
        error = nullptr;
        given = withWork;
        work = std::move(w);
        cv.notify_all();
        cv.wait(lock, [&] { return state != State::Asked; });
        if (state == State::Done && !withWork)
            std::rethrow_exception(std::exchange(error, nullptr));
    }
    void give(std::function<void(QSqlDatabase&)> w)
    {
        const std::lock_guard lock(m);
        work = std::move(w);
        given = true;
        cv.notify_all();
    }
    // Waits for the read's end; the work's failure, if any, is handed back.
    std::exception_ptr end()
    {
        std::unique_lock lock(m);
        if (state == State::Reading && !given) {
            given = true; // no work: the read just ends
            cv.notify_all();
        }
        cv.wait(lock, [&] { return state == State::Done || state == State::Idle; });
        state = State::Idle;
        return std::exchange(error, nullptr);
    }

private:
    enum class State { Idle, Asked, Reading, Done };

    void loop(Storage* storage)
    {
        for (;;) {
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return stop || state == State::Asked; });
                if (stop)
                    return;
            }
            std::exception_ptr failure;
            try {
                const Inside inside(storage);
                QSqlDatabase db = storage->connection();
                const Snapshot snapshot(storage, db);
                std::function<void(QSqlDatabase&)> w;
                {
                    std::unique_lock lock(m);
                    state = State::Reading;
                    cv.notify_all();
                    cv.wait(lock, [&] { return given; });
                    w = std::exchange(work, nullptr);
                }
                if (w)
                    w(db);
            } catch (...) {
                failure = std::current_exception();
            }
            // Handed over whole, so that the exception is freed on the thread that reads it: the
            // reference count that orders a free here after the caller's reads lives in libstdc++,
            // which ThreadSanitizer does not see into, and it reported the two as a race.
            const std::lock_guard lock(m);
            error = std::move(failure);
            given = false;
            state = State::Done;
            // Lowered for a long call, it could not serve the next at its priority: it ends, and
            // the storage makes another when one is needed.
            spent = CallPriority::loweredHere();
            cv.notify_all();
            if (spent)
                return;
        }
    }

public:
    bool taken = false; // by a readTogether; under the storage's m_helpersLock
    bool spent = false; // its thread has ended; read once end() has returned

private:
    std::mutex m;
    std::condition_variable cv;
    State state = State::Idle;
    bool stop = false;
    bool given = false;
    std::function<void(QSqlDatabase&)> work;
    std::exception_ptr error;
    std::thread thread;
};

std::vector<Storage::Helper*> Storage::helpers(size_t count)
{
    // Each helper serves one readTogether at a time; more are made while two run at once.
    const std::lock_guard lock(m_helpersLock);
    std::vector<Helper*> out;
    for (const auto& h : m_helpers) {
        if (out.size() < count && !h->taken)
            out.push_back(h.get());
    }
    while (out.size() < count)
        out.push_back(m_helpers.emplace_back(std::make_unique<Helper>(this)).get());
    for (Helper* h : out)
        h->taken = true;
    return out;
}

void Storage::giveBack(const std::vector<Helper*>& helpers)
{
    const std::lock_guard lock(m_helpersLock);
    for (Helper* h : helpers)
        h->taken = false;
    std::erase_if(m_helpers, [](const std::unique_ptr<Helper>& h) { return !h->taken && h->spent; });
}

namespace {

// A helper's work as the caller's: what it spills counts as the caller's, its time is the caller's,
// and it runs at the caller's priority.
std::function<void(QSqlDatabase&)> asCallers(std::function<void(QSqlDatabase&)> work)
{
    return [work = std::move(work), room = SpillScope::current(), bound = TimeBound::current(),
               call = CallPriority::current()](QSqlDatabase& db) {
        const SpillScope scope(room);
        const TimeBound within(bound);
        const CallPriority priority(call);
        work(db);
    };
}

} // namespace

Storage::Together::Together(Storage* storage, size_t helpers, std::function<void(QSqlDatabase&)> first)
    : m_size(helpers)
    , m_storage(storage)
    , m_helpers(storage->helpers(helpers))
    , m_reading(0)
{
    try {
        for (Helper* h : m_helpers) {
            h->begin(m_reading == 0 && first ? asCallers(std::move(first)) : nullptr);
            ++m_reading;
        }
    } catch (...) {
        wait();
        throw;
    }
}

Storage::Together::Together(QSqlDatabase& db, size_t helpers)
    : m_size(helpers)
    , m_inline(&db)
{
}

Storage::Together::~Together()
{
    try {
        wait();
    } catch (...) {
        // A destructor lets nothing out; when it runs on an exception, that one is the first.
        qWarning("Storage::Together: a helper failed while the call was left");
    }
}

void Storage::Together::run(size_t helper, std::function<void(QSqlDatabase&)> work)
{
    if (m_inline)
        work(*m_inline);
    else if (helper < m_reading)
        m_helpers[helper]->give(asCallers(std::move(work)));
    else
        throw std::out_of_range("Storage::Together::run: no such helper");
}

void Storage::Together::wait()
{
    std::exception_ptr first;
    for (size_t i = 0; i < m_reading; ++i) {
        if (std::exception_ptr e = m_helpers[i]->end(); e && !first)
            first = e;
    }
    m_reading = 0;
    if (m_storage)
        m_storage->giveBack(std::exchange(m_helpers, {}));
    if (first)
        std::rethrow_exception(first);
}

void Storage::touch(QSqlDatabase& db, const QString& table)
{
    // Strictly later than the last change, so a reader never misses a write in the same millisecond.
    platform::DateTime now = platform::DateTime::currentDateTime();
    const platform::DateTime last = lastChange(db, table);
    if (now <= last)
        now = platform::DateTime::fromMsecs(last.msecs() + 1);
    run(db, u"INSERT OR REPLACE INTO SYS_TABLE_CHANGE (TABLE_NAME, CHANGED) VALUES (?, ?)"_s,
        { table.toUpper(), now.toWireText() });
}

platform::DateTime Storage::lastChange(QSqlDatabase& db, const QString& table)
{
    const QVariant v
        = scalar(db, u"SELECT CHANGED FROM SYS_TABLE_CHANGE WHERE TABLE_NAME = ?"_s, { table.toUpper() });
    if (!v.isValid())
        return {};
    return platform::DateTime::fromWireText(v.toString()).value_or(platform::DateTime());
}

namespace {

std::mutex g_observerLock;
std::function<void(const QString&)> g_observer;
std::atomic<bool> g_observed = false;

void prepare(QSqlQuery& q, const QString& sql)
{
    if (g_observed) {
        const std::lock_guard lock(g_observerLock);
        if (g_observer)
            g_observer(sql);
    }
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        qWarning("SQL prepare failed: %s [%s]", qPrintable(q.lastError().text()), qPrintable(sql));
        throw ServerError(CodeGeneral, u"Databáze: dotaz nelze připravit."_s);
    }
}

void exec(QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    if (!q.exec()) {
        if (TimeBound::interruptedHere())
            throw tooLong();
        qWarning("SQL failed: %s [%s]", qPrintable(q.lastError().text()), qPrintable(sql));
        throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
    }
}

} // namespace

void observeStatements(std::function<void(const QString& sql)> observer)
{
    const std::lock_guard lock(g_observerLock);
    g_observer = std::move(observer);
    g_observed = bool(g_observer);
}

QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q(db);
    prepare(q, sql);
    exec(q, sql, binds);
    return q;
}

Prepared::Prepared(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    take(db, sql);
    try {
        exec(*m_query, sql, binds);
    } catch (...) {
        m_query->finish();
        if (m_slot)
            m_slot->busy = false;
        throw;
    }
}

Prepared::Prepared(QSqlDatabase& db, const QString& sql, const QVariantList& binds, Stepped)
    : m_sql(sql)
{
    take(db, sql);
    const QVariant handle = m_query->result()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
        m_stepped = *static_cast<sqlite3_stmt* const*>(handle.data());
    int bound = m_stepped ? SQLITE_OK : SQLITE_MISUSE;
    for (int i = 0; i < binds.size() && bound == SQLITE_OK; ++i) {
        const QVariant& v = binds.at(i);
        switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
        case QMetaType::UnknownType:
            bound = sqlite3_bind_null(m_stepped, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            bound = sqlite3_bind_int64(m_stepped, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            bound = sqlite3_bind_double(m_stepped, i + 1, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            bound = sqlite3_bind_blob64(
                m_stepped, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            bound = sqlite3_bind_text64(m_stepped, i + 1, text.constData(), sqlite3_uint64(text.size()),
                SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    if (bound != SQLITE_OK) {
        qWarning("SQL bind failed: %d [%s]", bound, qPrintable(sql));
        if (m_stepped)
            sqlite3_clear_bindings(m_stepped);
        if (m_slot)
            m_slot->busy = false;
        throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
    }
}

bool Prepared::step()
{
    const int stepped = sqlite3_step(m_stepped);
    if (stepped == SQLITE_ROW)
        return true;
    if (stepped == SQLITE_DONE)
        return false;
    if (TimeBound::interruptedHere())
        throw tooLong();
    qWarning("SQL failed: %s [%s]", sqlite3_errmsg(sqlite3_db_handle(m_stepped)), qPrintable(m_sql));
    throw ServerError(CodeGeneral, u"Databáze: dotaz selhal."_s);
}

qint64 Prepared::int64(int column) const
{
    return sqlite3_column_int64(m_stepped, column);
}

void Prepared::take(QSqlDatabase& db, const QString& sql)
{
    auto& statements = t_connections.statements;
    const QString key = db.connectionName() + QLatin1Char('\n') + sql;
    auto it = statements.find(key);
    if (it == statements.end() && statements.size() < maxStatements) {
        auto slot = std::make_unique<Slot>();
        slot->query = QSqlQuery(db);
        prepare(slot->query, sql);
        it = statements.emplace(key, std::move(slot)).first;
    }
    if (it != statements.end() && !it->second->busy) {
        m_slot = it->second.get();
        m_slot->busy = true;
        m_query = &m_slot->query;
    } else {
        // The same statement is in use further up this thread's stack, or too many are kept.
        m_own = std::make_unique<QSqlQuery>(db);
        prepare(*m_own, sql);
        m_query = m_own.get();
    }
}

Prepared::~Prepared()
{
    // QtSql binds anew before it runs the statement again; its reset leaves the read ended.
    if (m_stepped) {
        sqlite3_reset(m_stepped);
        sqlite3_clear_bindings(m_stepped);
    }
    m_query->finish();
    if (m_slot)
        m_slot->busy = false;
}

QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    Prepared p(db, sql, binds);
    return p.query().next() ? p.query().value(0) : QVariant();
}

} // namespace appserver
