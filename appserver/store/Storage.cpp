#include "appserver/store/Storage.h"

#include "appserver/sched/Threads.h"
#include "appserver/sched/TimeBound.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Schema.h"
#include "appserver/store/StorageState.h"
#include "appserver/store/TooLong.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <system_error>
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

} // namespace

ThreadConnections::~ThreadConnections()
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

void ThreadConnections::closeAll()
{
    statements.clear();
    for (auto& [name, db] : connections)
        dropConnection(db);
    connections.clear();
}

thread_local ThreadConnections t_connections;
constinit thread_local Storage* t_current = nullptr;
constinit thread_local std::optional<quint64> t_readGeneration;
constinit thread_local bool t_readUnsettled = false;
constinit thread_local bool t_keepsConnections = false;

namespace {

// A full disk refuses every save while it lasts: the operator is told once, not per save.
std::atomic<bool> g_fullTold = false;

} // namespace

bool refusedForRoom(int code)
{
    if ((code & 0xff) != SQLITE_FULL)
        return false;
    if (!g_fullTold.exchange(true))
        qWarning("Storage: the database is full (its disk, or its page limit): saves are refused until "
                 "there is room");
    return true;
}

void roomAgain()
{
    if (g_fullTold.load(std::memory_order_relaxed) && g_fullTold.exchange(false))
        qInfo("Storage: the database takes saves again");
}

namespace {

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
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(ConnectionBusyMs));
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

Storage::Snapshot::Snapshot(Storage* s, QSqlDatabase& db)
    : storage(s)
    , db(db)
{
    const Look look = s->lookBeforeRead();
    s->step(Step::Looked);
    begin(&look, true);
}

Storage::Snapshot::Snapshot(Storage* s, QSqlDatabase& db, const Look* look)
    : storage(s)
    , db(db)
{
    begin(look, false);
}

void Storage::Snapshot::begin(const Look* look, bool settleNow)
{
    // The generation is the look's, taken before the transaction sees any data: what the read
    // remembers is never newer than the generation it is remembered under, once settled.
    if (look)
        t_readGeneration = look->generation;
    t_readUnsettled = true;
    if (!db.transaction()) {
        t_readGeneration.reset();
        t_readUnsettled = false;
        throw ServerError(CodeGeneral, u"Databáze: čtení nelze zahájit."_s);
    }
    // The view is taken now: a write committed before the read looks at the write log is in the
    // log it finds, and one after is in neither.
    try {
        fixView(db);
        if (settleNow)
            settle(storage->settledSince(*look));
    } catch (...) {
        t_readGeneration.reset();
        t_readUnsettled = false;
        db.rollback();
        throw;
    }
    ++storage->m_readsUnderWay;
}

void Storage::Snapshot::settle(bool settled)
{
    Q_ASSERT(t_readGeneration.has_value());
    t_readUnsettled = !settled;
}

Storage::Snapshot::~Snapshot()
{
    --storage->m_readsUnderWay;
    t_readGeneration.reset();
    t_readUnsettled = false;
    // A read changes nothing; ending it lets the log be checkpointed past what it saw.
    if (!db.commit())
        db.rollback();
}

Storage::Storage(const QString& path, qint64 logBytes, int readHelpers)
    : m_path(path)
    , m_name(u"kormid-appserver-%1"_s.arg(g_storageCount.fetchAndAddOrdered(1)))
    , m_logBytes(logBytes)
    , m_walPath(QFile::encodeName(path + u"-wal"_s))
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
        // A view holds no rows: what a list reads through one is read from its tables as well.
        m_countedTables = createSchema(db);
        // Statements kept for this connection go before it does.
        t_connections.dropStatements(setupName);
        dropConnection(db);
    }
    // One connection of any thread's, used through SQLite under a lock, sees other programs' commits.
    m_watcher.db = open(m_name + u"-watch"_s, path);
    const QByteArray writes = QByteArray("SELECT TABLE_NAME, WRITES FROM ") + WritesTable;
    sqlite3* watch = sqliteHandle(m_watcher.db);
    if (sqlite3_prepare_v2(watch, "PRAGMA data_version", -1, &m_watcher.version, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(watch, writes.constData(), -1, &m_watcher.writes, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(watch, "PRAGMA schema_version", -1, &m_watcher.schema, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_watcher.version);
        sqlite3_finalize(m_watcher.writes);
        throw ServerError(CodeGeneral, u"Databáze: dotaz nelze připravit."_s);
    }
    {
        const MutexLock lock(m_watchLock);
        judgeOtherWriters();
    }
    // Every thread that reads for a caller, with its connection, is made now: none is made while
    // the server serves, where a refused thread or a missing descriptor would fail a call.
    for (int i = 0; i < readHelpers; ++i) {
        try {
            m_helpers.push_back(std::make_unique<Helper>(this));
        } catch (const ThreadRefused& e) {
            qWarning("Storage: %d of %d read helpers made: %s", i, readHelpers, e.what());
            break;
        }
    }
    {
        const MutexLock lock(m_helpersLock);
        for (const auto& h : m_helpers) {
            if (h->usable)
                m_freeHelpers.push_back(h.get());
        }
    }
    m_logKeeper = startThread("kormid-wal", [this] { keepLog(); });
    MutexLock lock(m_logLock);
    while (!m_log.ready)
        m_logWake.wait(lock);
}

Storage::~Storage()
{
    {
        const MutexLock lock(m_logLock);
        m_log.stop = true;
    }
    m_logWake.notifyAll();
    if (m_logKeeper.joinable())
        m_logKeeper.join();
    m_helpers.clear(); // their threads end, and with them their connections
    sqlite3_finalize(m_watcher.version);
    sqlite3_finalize(m_watcher.writes);
    sqlite3_finalize(m_watcher.schema);
    dropConnection(m_watcher.db);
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

namespace {

std::atomic<quint64> g_closesAsked = 0;
thread_local quint64 t_closesDone = 0;

} // namespace

void Storage::closeConnectionsAtNextGiveBack()
{
    ++g_closesAsked;
}

void Storage::giveBackThreadMemory()
{
    Q_ASSERT(!t_current);
    const quint64 asked = g_closesAsked.load();
    if (t_closesDone != asked && !t_keepsConnections) {
        t_closesDone = asked;
        t_connections.closeAll();
    }
    for (auto& [name, db] : t_connections.connections)
        sqlite3_db_release_memory(sqliteHandle(db));
    giveBackThreadHeap();
}

QSqlDatabase Storage::connection()
{
    const QString name = connectionName();
    auto& connections = t_connections.connections;
    if (const auto it = connections.find(name); it != connections.end())
        return it->second;
    QSqlDatabase& db = connections.emplace(name, open(name, m_path)).first->second;
    keepLogOf(db);
    return db;
}

void Storage::commit(QSqlDatabase& db)
{
    // A statement the call's time bound interrupted left the write unfinished.
    if (TimeBound::interruptedHere())
        throw tooLong();
    if (!db.commit()) {
        sqlite3* handle = sqliteHandle(db);
        if (!refusedForRoom(sqlite3_extended_errcode(handle)))
            qWarning("Storage: a commit failed: %s", sqlite3_errmsg(handle));
        throw ServerError(CodeGeneral, u"Databáze: změny nelze uložit."_s);
    }
    roomAgain();
    TimeBound::noteCommitted();
}

void Storage::fixView(QSqlDatabase& db)
{
    // SQLite takes a deferred transaction's view at its first read; this one reads no table.
    dataVersion(db);
}

// One read at a time: begun on request, then the work given to it, then ended.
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

} // namespace appserver
