#pragma once

#include "appserver/sched/LongCalls.h"
#include "appserver/sched/Mutex.h"
#include "appserver/sched/WriteTurns.h"
#include "appserver/store/CountParts.h"
#include "platform/DateTime.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace appserver {

// How long a statement waits for a lock of another connection's (a checkpoint's, rarely met in the
// write-ahead log's mode); a write's begin waits as Storage::setLockWait() says.
constexpr int ConnectionBusyMs = 10'000;

// The SQLite file behind the server. QtSql connections belong to one thread, so every thread
// gets its own. Writers take turns by account (WriteTurns) and take the file's write lock as they
// begin; another program's write is waited for, holding nothing of the server's meanwhile, for the
// bound setLockWait() sets. Readers take neither: each read sees one committed state of the file
// (the write-ahead log keeps it), and uses what was kept of that state only when no commit fell
// between its look at the file and its begin. Reads side by side on several connections begin
// again a few times until they have begun on the same state, and read on one connection after.
class Storage {
public:
    // `logBytes`: what the write-ahead log returns under once no read holds it back. `readHelpers`:
    // the threads, each with its connection, that read beside a caller (readTogether); all of them,
    // and the log's keeper, are made here and live as long as the storage.
    explicit Storage(const QString& path, qint64 logBytes = 64LL * 1024 * 1024, int readHelpers = 3);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    template <typename F> auto read(F&& f)
    {
        QSqlDatabase db = connection();
        if (current() == this) // inside a read or write of this storage already
            return f(db);
        const Inside inside(this);
        const Snapshot snapshot(this, db);
        return f(db);
    }

    // Reads side by side. f(db, together) runs on this thread as a read, and together.run(i, g)
    // runs g(db) on the connection of helper i (i < helpers) meanwhile; together.wait() waits
    // for them and rethrows the first failure. All of them read one committed state: their
    // transactions begin between two looks at the file's version, and begin again (at most
    // maxTogetherBegins times in all) when a commit fell between the looks; no writer is waited
    // for. Past that, or with no helpers free, the read is on this thread's connection alone:
    // together.size() is 0 and each g runs at once on it. Inside another read or write of this
    // storage, each g runs at once on this thread, within it.
    class Together;
    static constexpr int maxTogetherBegins = 3;
    // `first`, where given, is helper 0's work as soon as the reads have begun on one state
    // (run(0) is not to be called then); read alone, it is not done.
    template <typename F>
    auto readTogether(size_t helpers, F&& f, std::function<void(QSqlDatabase&)> first = {});

    // Runs f in one transaction; an exception rolls it back. What was remembered of the tables it
    // changes no longer holds once it commits (a list is brought up to date by its next reader
    // from the rows it changed); what f remembers after its changes holds once committed.
    // Past the bound on waiting for another program's write, ServerBusy, nothing begun. It runs on
    // the calling thread, and never waits for a long call's slot: others' writes wait for it.
    template <typename F> auto write(F&& f) -> std::invoke_result_t<F&, QSqlDatabase&>
    {
        const LongCalls::Held held;
        const Inside inside(this);
        QSqlDatabase db = connection();
        const Writing writing(this, db);
        const Changes changes(db);
        try {
            if constexpr (std::is_void_v<decltype(f(db))>) {
                f(db);
                publish(changes);
                commitAndJudge(db);
            } else {
                auto result = f(db);
                publish(changes);
                commitAndJudge(db);
                return result;
            }
        } catch (...) {
            db.rollback();
            ++m_generation;
            throw;
        }
    }

    // The storage whose read or write runs on this thread, or null.
    static Storage* current();

    // Points of the storage's work where a test makes another thread's work fall in between.
    enum class Step {
        Beginning, // a write has its turn among the server's writers; the file's write lock comes next
        Committing, // a write's changes are marked, its commit comes next
        Committed, // a write committed, and has not told its commit from others' yet
        LogRead, // a read has looked up a list and the writes since
        TogetherBegun, // a read side by side has begun on its thread; its helpers' reads come next
        OtherProgramsLock, // a write found another program writing, and waits holding nothing
        Looked, // a read has looked at the file's version and taken its generation; it begins next
    };
    // Runs at every step from now on on the thread at it; null stops it. It outlives its use.
    void setStepHook(const std::function<void(Step)>* hook) { m_stepHook = hook; }

    // Ordered ids of a list, remembered by a key naming its query, valid until the next write
    // to one of the tables it reads (any write when they are not named), so that writes elsewhere
    // (an import's batches) do not make the next page turn sort the list again.
    // They are remembered for the generation of the data they were read from.
    using IdList = std::shared_ptr<const std::vector<qint64>>;
    // Inside a read, the generation its view of the data belongs to.
    quint64 generation() const;
    // `updatable`: the list is to be brought up to date after writes whose rows are known.
    void rememberIds(
        const QString& key, IdList ids, quint64 generation, QStringList tables = {}, bool updatable = false);
    // A list remembered for older data, with the rows of its tables (by table, upper case) written
    // since: enough to bring it up to date instead of reading it anew.
    struct Since {
        IdList ids;
        std::map<QString, std::vector<qint64>> rows;
    };
    // How a list was answered: as remembered, brought up to date, or read whole and why.
    enum class ListAnswer {
        Remembered,
        BroughtUpToDate,
        NotRemembered, // never read, or evicted (listsEvicted)
        InsideWrite, // read by a write, which may see its own changes
        NotUpdatable, // its module's writes cannot be followed to its rows
        UnknownWrite, // a write whose rows went unseen (another program, a table emptied whole)
        LargeWrite, // a write of more rows of one table than a write's log keeps
        LogDropped, // the log of writes no longer reaches back to the list's data
        NotFollowed, // a write of a table the list reads but cannot follow to its rows
        RowGone, // a written row gone, whose list row is not known any more
        ManyRows, // more list rows reached than reading anew costs
        PlaceUnknown, // a row whose place in the order could not be told
        Unsettled, // a commit fell between the read's look at the file and its begin
        Count
    };
    // Lists answered so far by each way, and lists evicted from memory: what tests and tools read
    // to tell the fallbacks apart.
    quint64 listAnswers(ListAnswer answer) const;
    quint64 listsEvicted() const;
    void countListAnswer(ListAnswer answer);

    // The ids remembered by key for this read's data, or what the caller is to make them from.
    // While one reader makes a list, another of the same data waits for it instead of making it
    // too (a write that ends a list every reader has open would have each of them read it anew).
    class IdsLookup {
    public:
        IdsLookup() = default;
        IdsLookup(IdsLookup&& other) noexcept;
        IdsLookup& operator=(IdsLookup&&) = delete;
        ~IdsLookup(); // ends this reader's making of the list, remembered or not
        IdList ids; // remembered and valid
        std::optional<Since> since; // when not: what was remembered, and what changed since
        ListAnswer readWhole = ListAnswer::NotRemembered; // why, without ids or since

    private:
        friend class Storage;
        Storage* m_storage = nullptr;
        QString m_key;
    };
    IdsLookup lookUpIds(const QString& key);
    // The tables (upper case) a statement reads, views resolved; empty when it cannot be told.
    // It sets an authorizer on the connection for a prepare, which marks every statement kept
    // on it to be prepared again.
    static QStringList tablesRead(QSqlDatabase& db, const QString& sql);
    // The same, remembered by the statement's text (the schema is made before any list is
    // read): a list under a new value of its filter keeps the connection's statements prepared.
    QStringList tablesReadBy(QSqlDatabase& db, const QString& sql);
    // Any other value read from the data, remembered the same way (inside a read, so that
    // another program's writes are noticed first); the caller knows the type behind its key.
    using Value = std::shared_ptr<const void>;
    Value rememberedValue(const QString& key);
    void rememberValue(const QString& key, Value value, quint64 generation);
    // A list's count by its key, where it was counted without its ids being read (a new
    // search's first answer) for this read's data; none when not, or for older data.
    std::optional<qint64> countedList(const QString& key);
    // Whether a list is kept (for any data) or counted for the data now: false for a new search.
    bool knowsList(const QString& key);
    void rememberCount(const QString& key, qint64 count, quint64 generation);
    // A new search's first page, read beside its count for the caller's next call: the answer's
    // text, by the list's key, the reader and the rows, for this read's data; none when not.
    struct FirstPage {
        qint64 caller = 0;
        qint64 rows = 0;
        std::string text;
    };
    std::optional<std::string> firstPage(const QString& key, qint64 caller, qint64 rows);
    void rememberFirstPage(const QString& key, FirstPage page, quint64 generation);

    // Records a write to a table for lastTableChange; inside write().
    static void touch(QSqlDatabase& db, const QString& table);
    static platform::DateTime lastChange(QSqlDatabase& db, const QString& table);

    // Where a new search's count is split into parts read side by side.
    CountParts& countParts() { return m_countParts; }
    // The reads under way on every thread, helpers' included.
    int readsUnderWay() const { return m_readsUnderWay.load(); }
    // The helpers that read beside a caller, made as the storage was.
    int readHelpers() const { return int(m_helpers.size()); }
    // What this thread's connections cache and its heap hold free goes back to the system: called by
    // a thread fallen idle after work, outside any read or write of its own. Each connection's cache
    // of pages and each thread's heap are given back by their own thread only.
    static void giveBackThreadMemory();
    // Once asked (the server fell quiet), a call's thread closes its connections at its next give-back:
    // each holds its own copy of the schema, a megabyte on a large database, and a thread that served
    // a load may serve nothing for hours. It opens one again at its next call. The read helpers keep
    // theirs: they must open none while they read beside a call.
    static void closeConnectionsAtNextGiveBack();
    // Every read helper gives back what it holds once it has waited IdleBeforeGiveBack for a read:
    // what others freed of what it read (a grid's part, sent and freed by a connection's thread).
    void giveBackWhenIdle();
    // How many times reads side by side have begun, for tests: every begin and every begin again.
    quint64 togetherBegins() const { return m_togetherBegins.load(); }

    const QString& path() const { return m_path; }
    // Longest a write waits for another program's write to end; 10 s unless set.
    void setLockWait(std::chrono::milliseconds wait) { m_lockWaitMs = wait.count(); }
    // The writes waiting for their turn.
    int writesWaiting() const { return m_turns.waiting(); }

private:
    QSqlDatabase connection();
    QString connectionName() const; // this thread's connection
    // A read's look at the file before it begins: the file's version, and the generation what the
    // read keeps belongs to. Another program that wrote the file (the sqlite3 shell, a test) makes
    // what was remembered old as the look finds its commit.
    struct Look {
        std::optional<qint64> version;
        quint64 generation = 0;
        bool committing = false; // a commit of ours was under way: its generation had not moved yet
    };
    Look lookBeforeRead() EXCLUDES(m_watchLock);
    // Whether the state a read began on after `look` is the one the look's generation stands for:
    // no commit of ours was under way at the look, and none of anybody's fell after it.
    bool settledSince(const Look& look) EXCLUDES(m_watchLock);
    // Another program that wrote the file makes what was remembered old; the version seen, or none
    // when it cannot tell.
    std::optional<qint64> judgeOtherWriters() REQUIRES(m_watchLock);
    // The file's version as the watcher sees it now, or none when it cannot tell.
    std::optional<qint64> watchedVersion() REQUIRES(m_watchLock);
    // The tables whose rows were written since the watcher last counted, now counted; none when it
    // cannot tell (no count before, the schema changed, the count failed).
    std::optional<std::vector<QString>> tablesWrittenSince() REQUIRES(m_watchLock);
    // Whether this thread's read may use and keep what is kept for its generation.
    bool settledHere() const;
    // A write's hold from its begin to its end: the account's turn and the file's write lock, taken
    // as the transaction begins (a transaction that read before it wrote could not wait for another
    // program's write: it would fail). The turn lets one write of the server's run at a time.
    // Another program's write is waited for with the turn given back, trying again in turn, up to
    // m_lockWaitMs; the wait does not count against the call's time bound.
    struct Writing {
        Writing(Storage* s, QSqlDatabase& db);
        ~Writing();
        Storage* storage;
    };
    // A write begun: judges what others committed before this write's generation is set.
    void beginWrite(QSqlDatabase& db);
    // The write-ahead log kept within its bound by SQLite's own automatic checkpoint after commits
    // and its journal size limit, which truncates the log to the bound as a writer starts it anew.
    // A commit that leaves the log past its bound looks whether a read (the server's or another
    // program's) holds the checkpoint back, which is logged once; and the log's keeper, a thread
    // made with the storage, truncates the log whenever no write has come for a moment and no read
    // holds it. The truncation is the watcher's own (its version does not move for it), under its
    // lock: no read takes it for another program's commit.
    void keepLogOf(QSqlDatabase& db);
    void judgeLog(QSqlDatabase& db);
    void logUnderBound() REQUIRES(m_logLock);
    void keepLog();
    bool truncateLog(QSqlDatabase& db);
    // Makes the read transaction on db take its view of the data now, not at its first read.
    static void fixView(QSqlDatabase& db);
    void step(Step s) const
    {
        if (const auto* hook = m_stepHook.load())
            (*hook)(s);
    }
    struct Helper; // a thread with a connection of its own, reading for readTogether
    // `count` helpers free now, or none.
    std::vector<Helper*> helpers(size_t count);
    void giveBack(const std::vector<Helper*>& helpers);
    void commit(QSqlDatabase& db);
    // Commits, and moves the generation to the write's. The watcher judges no change of the file
    // while the commit runs (a read that looked in between would take ours for another program's
    // and forget every list); a commit of another program's right after ours is told by the
    // writing connection's own version, which only others' commits move.
    void commitAndJudge(QSqlDatabase& db);
    static qint64 dataVersion(QSqlDatabase& db);

    // The rows a write changes by table, seen by the connection's update hook while it runs.
    struct Changes {
        explicit Changes(QSqlDatabase& db);
        ~Changes();
        QSqlDatabase& db;
        qint64 before = 0;
    };
    // Marks the changed tables as written at the generation the commit makes (every table when
    // some change went unseen); before the commit, so no reader sees the change unmarked.
    void publish(const Changes& changes);

    // A read's transaction: one committed state for all its statements, taken as it begins, before
    // the read looks at what was remembered and written since; ended when it goes.
    struct Snapshot {
        // A read of its own: looks at the file, begins, and tells whether it is settled.
        Snapshot(Storage* s, QSqlDatabase& db);
        // Begun at the look's generation, unsettled until settle() (a read side by side, whose
        // helpers begin after it); a helper's (no look) never uses or keeps anything kept.
        Snapshot(Storage* s, QSqlDatabase& db, const Look* look);
        ~Snapshot();
        void settle(bool settled);
        Storage* storage;
        QSqlDatabase& db;

    private:
        void begin(const Look* look, bool settleNow);
    };
    struct Inside {
        explicit Inside(Storage* s);
        ~Inside();
        Storage* outer;
    };
    // The read on db and its helpers' reads begun on one committed state, or the read on db alone;
    // `first` given to helper 0 once they have.
    void beginTogether(QSqlDatabase& db, size_t helpers, std::function<void(QSqlDatabase&)> first,
        std::optional<Snapshot>& snapshot, std::optional<Together>& together);
    struct Remembered {
        quint64 generation = 0;
        quint64 lastUse = 0;
        IdList ids;
        QStringList tables;
        bool updatable = false;
    };
    // Whether ids read at one generation hold at another.
    bool holds(const Remembered& r, quint64 generation) const REQUIRES(m_keptLock);
    // Whether another program committed after `generation`, and the table's rows written are not
    // counted (made after the start): it may have written the table.
    bool writtenUncountedSince(const QString& table, quint64 generation) const REQUIRES(m_keptLock);
    // Whether every write of its tables since it was read is known by its rows.
    bool writesKnownSince(const Remembered& r) const REQUIRES(m_keptLock);
    // Why writes since it was read are not all known by their rows, or nullopt.
    std::optional<ListAnswer> writesUnknownSince(const Remembered& r) const REQUIRES(m_keptLock);
    // The rows of its tables written since it was read, unsorted and perhaps repeated, when every
    // write since is known; otherwise why not.
    std::variant<std::map<QString, std::vector<qint64>>, ListAnswer> writtenSince(const Remembered& r) const
        REQUIRES(m_keptLock);

    QString m_path;
    QString m_name;
    std::atomic<quint64> m_generation = 0;
    std::atomic<const std::function<void(Step)>*> m_stepHook = nullptr;
    CountParts m_countParts;
    std::atomic<int> m_readsUnderWay = 0;
    std::atomic<quint64> m_togetherBegins = 0;

    // The storage's parts, each with the lock that guards it declared just before it. The locks are
    // taken in this order, never against it, as the compiler checks: the version watcher's, then the
    // kept lists'. The read helpers' and the log keeper's are taken alone, and so is each helper's
    // own and the write turns'.

    // The write gate: one write of the server's at a time, in its account's turn (WriteTurns' own
    // lock), which guards what the write holding it uses.
    WriteTurns m_turns;
    std::atomic<qint64> m_lockWaitMs = 10'000;
    // The writing connection's version as the write began; of the write holding the turn.
    qint64 m_writerVersion = -1;

    // The version watcher: one connection of any thread's, used through SQLite under its lock,
    // that sees every commit but its own.
    Mutex m_watchLock;
    struct Watcher {
        QSqlDatabase db;
        sqlite3_stmt* version = nullptr;
        // The file's version as the watcher last saw it, our commits included.
        qint64 seen = -1;
        // Every table's rows written, and the schema's version, as last counted; our commits included.
        sqlite3_stmt* writes = nullptr;
        sqlite3_stmt* schema = nullptr;
        std::optional<std::map<QString, qint64>> written;
        qint64 schemaVersion = -1;
        bool committing = false; // a commit of ours is under way, not yet told from others'
    };
    Watcher m_watcher GUARDED_BY(m_watchLock);

    // The kept lists, counts, pages and values, and the writes they are judged by.
    Mutex m_keptLock ACQUIRED_AFTER(m_watchLock);
    // Values of one generation: a newer one replaces them whole, so that a call's remembering
    // never walks or frees the older ones under the lock every reader takes.
    struct Values {
        quint64 generation = 0;
        std::unordered_map<QString, Value> byKey;
    };
    // The latest writes' rows by table, for lists to be brought up to date; `all` when they were
    // too many or went unseen. Writes marked at or below logFrom have left it.
    struct Written {
        quint64 generation = 0;
        QString table;
        bool all = false;
        std::vector<qint64> rows;
    };
    struct Kept {
        std::unordered_map<QString, Remembered> lists;
        size_t ids = 0; // of every list
        quint64 clock = 0; // of the lists' uses
        // Lists being made, by key, for the generation of their data.
        std::unordered_map<QString, quint64> making;
        Values values;
        Values counted; // lists' counts, apart: searches never push out the logins
        Values firstPages; // fewer: each holds a page's text
        std::unordered_map<QString, QStringList> tablesRead;
        std::unordered_map<QString, quint64> written; // table -> generation of its last write
        quint64 writtenAll = 0; // a change whose tables are unknown
        std::deque<Written> log;
        std::unordered_map<QString, quint64> writtenWhole; // table -> its last write of rows unknown
        // Another program's writes: table -> generation of its last; and of its last commit, for the
        // tables whose rows written are not counted (made after the server started).
        std::unordered_map<QString, quint64> writtenElsewhere;
        quint64 writtenUncounted = 0;
        size_t logRows = 0;
        quint64 logFrom = 0;
    };
    Kept m_kept GUARDED_BY(m_keptLock);
    // The tables whose rows written are counted (WritesTable), and the views, as made at start.
    std::set<QString> m_countedTables;
    Condition m_made; // a list being made is
    std::array<std::atomic<quint64>, size_t(ListAnswer::Count)> m_listAnswers {};
    std::atomic<quint64> m_listsEvicted = 0;
    Value remembered(Values Kept::*values, const QString& key) EXCLUDES(m_keptLock);
    void remember(Values Kept::*values, const QString& key, Value value, quint64 generation, size_t most)
        EXCLUDES(m_keptLock);

    // The read helpers, made with the storage, never more; those free to take.
    std::vector<std::unique_ptr<Helper>> m_helpers;
    Mutex m_helpersLock;
    std::vector<Helper*> m_freeHelpers GUARDED_BY(m_helpersLock);

    // The log keeper.
    qint64 m_logBytes = 0;
    QByteArray m_walPath;
    std::atomic<int> m_checkpointFrames = 0; // set as the first connection opens
    std::atomic<qint64> m_lastCommitMs = 0; // of the steady clock
    Mutex m_logLock;
    struct LogState {
        bool past = false; // the log is past its bound
        bool heldTold = false; // a held-back checkpoint was logged
        bool stop = false;
        bool ready = false; // the keeper has tried its connection
    };
    LogState m_log GUARDED_BY(m_logLock);
    Condition m_logWake;
    std::thread m_logKeeper; // made with the storage
};

class Storage::Together {
public:
    // The helpers' reads, woken together and begun; on failure none is left running.
    Together(Storage* storage, std::vector<Helper*> helpers);
    // Inside another read or write, or read alone (no helpers): the work runs on this thread's
    // connection.
    explicit Together(QSqlDatabase& db, size_t helpers);
    ~Together(); // waits for every helper, ending the reads of those given no work
    Together(const Together&) = delete;
    Together& operator=(const Together&) = delete;

    size_t size() const { return m_size; }
    void run(size_t helper, std::function<void(QSqlDatabase&)> work);
    void wait();

private:
    friend class Storage;
    // Waits for every helper, as wait() does, and hands back the first failure instead; the
    // helpers stay taken unless `giveBack`.
    std::exception_ptr end(bool giveBack);

    size_t m_size = 0;
    Storage* m_storage = nullptr;
    std::vector<Helper*> m_helpers;
    size_t m_reading = 0; // the first helpers, whose reads have begun
    QSqlDatabase* m_inline = nullptr;
};

template <typename F>
auto Storage::readTogether(size_t helpers, F&& f, std::function<void(QSqlDatabase&)> first)
{
    QSqlDatabase db = connection();
    if (current() == this) {
        Together together(db, helpers);
        if (first)
            first(db);
        return f(db, together);
    }
    const Inside inside(this);
    std::optional<Snapshot> snapshot;
    std::optional<Together> together;
    beginTogether(db, helpers, std::move(first), snapshot, together);
    // A helper's failure is never left behind unseen, nor its work running past the return.
    if constexpr (std::is_void_v<decltype(f(db, *together))>) {
        f(db, *together);
        together->wait();
    } else {
        auto result = f(db, *together);
        together->wait();
        return result;
    }
}

// A prepared statement the thread's connection keeps for its SQL text, run with its values
// bound; released (finished, kept for the next use) when it goes out of scope.
class Prepared {
public:
    Prepared(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
    // Bound and stepped by SQLite's own calls (step(), int64()), texts bound as UTF-8: QtSql
    // binds them as UTF-16, which SQLite converts as it compares them, some tenth of a search's
    // scan of every row. query() is not to be used then.
    struct Stepped { };
    Prepared(QSqlDatabase& db, const QString& sql, const QVariantList& binds, Stepped);
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    QSqlQuery& query() { return *m_query; }
    // The next row of a stepped statement; false past the last. Throws ServerError on failure.
    bool step();
    qint64 int64(int column) const;
    // SQLite's steps of a stepped statement since they were last asked for (a measure of its work
    // that no clock or load changes).
    qint64 stepsTaken() const;

    struct Slot; // a kept statement and whether it is in use

private:
    void take(QSqlDatabase& db, const QString& sql);

    Slot* m_slot = nullptr;
    std::unique_ptr<QSqlQuery> m_own;
    QSqlQuery* m_query = nullptr;
    sqlite3_stmt* m_stepped = nullptr;
    QString m_sql;
};

// Sees the text of every statement the server prepares from now on, on whichever thread; an empty
// function stops it. For tools that check what the server asks of the database (query plans).
void observeStatements(std::function<void(const QString& sql)> observer);

// Prepares, binds every value positionally and runs; throws ServerError on failure.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});
// The first column of the first row, or an invalid value.
QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

} // namespace appserver
