#include "appserver/store/Collation.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Schema.h"
#include "appserver/store/Storage.h"
#include "appserver/store/StorageState.h"

#include <QSqlDatabase>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>

using namespace Qt::StringLiterals;

namespace appserver {

constinit thread_local std::map<QString, ChangedRows>* t_changed = nullptr;
constinit thread_local qint64 t_hooked = 0;

namespace {

// The most rows of one table a write's log keeps; a larger write is noted as one of the table.
constexpr size_t maxChangedRows = 1024;

// The table of the hook's last call: a write changes many rows of one table in a row.
thread_local std::string t_lastTable;
thread_local ChangedRows* t_lastRows = nullptr;

// The latest writes whose rows are kept for bringing lists up to date.
constexpr size_t maxLoggedWrites = 4096;
constexpr size_t maxLoggedRows = 65536;

} // namespace

void noteChange(void*, int, const char*, const char* table, sqlite3_int64 row)
{
    if (!t_changed)
        return;
    ++t_hooked;
    // The count of the rows written goes with every write: no list reads it.
    if (std::strcmp(table, WritesTable) == 0)
        return;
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

quint64 Storage::generation() const
{
    return t_current == this && t_readGeneration ? *t_readGeneration : m_generation.load();
}

bool Storage::settledHere() const
{
    return t_current != this || !t_readUnsettled;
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
    // Sorted before the lock every reader takes, and what leaves the log freed after it.
    for (auto& [table, changed] : *t_changed) {
        std::sort(changed.rows.begin(), changed.rows.end());
        changed.rows.erase(std::unique(changed.rows.begin(), changed.rows.end()), changed.rows.end());
    }
    std::vector<Written> left;
    const MutexLock lock(m_keptLock);
    const quint64 committed = m_generation + 1;
    if (counted > t_hooked)
        m_kept.writtenAll = committed;
    for (auto& [table, changed] : *t_changed) {
        m_kept.written[table] = committed;
        if (changed.all)
            m_kept.writtenWhole[table] = committed;
        m_kept.logRows += changed.rows.size();
        m_kept.log.push_back({ committed, table, changed.all, std::move(changed.rows) });
    }
    // The log keeps the latest writes: a list older than they are is read anew.
    while (m_kept.log.size() > maxLoggedWrites || m_kept.logRows > maxLoggedRows) {
        m_kept.logFrom = std::max(m_kept.logFrom, m_kept.log.front().generation);
        m_kept.logRows -= m_kept.log.front().rows.size();
        left.push_back(std::move(m_kept.log.front()));
        m_kept.log.pop_front();
    }
}

void Storage::beginWrite(QSqlDatabase& db)
{
    // No one else commits until ours: what the watcher sees now is all of it, judged before the
    // write's generation, and the writing connection's version moves from here only by a commit of
    // another program's after ours.
    try {
        m_writerVersion = dataVersion(db);
    } catch (...) {
        db.rollback();
        throw;
    }
    {
        const MutexLock lock(m_watchLock);
        judgeOtherWriters();
    }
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
        const MutexLock lock(m_watchLock);
        m_watcher.committing = true;
    }
    std::exception_ptr failed;
    try {
        commit(db);
    } catch (...) {
        failed = std::current_exception();
    }
    step(Step::Committed);
    {
        const MutexLock lock(m_watchLock);
        m_watcher.committing = false;
        // The watcher first: a commit of another program's after this look is then either seen by
        // the writing connection below or left to the watcher's next look.
        if (const std::optional<qint64> version = watchedVersion())
            m_watcher.seen = *version;
        // Our own rows written are counted now, not taken for another program's at the next look.
        tablesWrittenSince();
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
            const MutexLock memoLock(m_keptLock);
            m_kept.writtenAll = moved;
        }
    }
    if (failed)
        std::rethrow_exception(failed);
    judgeLog(db);
}

Storage::Look Storage::lookBeforeRead()
{
    const MutexLock lock(m_watchLock);
    Look look;
    // A commit of ours under way may have changed the file before its generation moves: a read
    // begun now is unsettled, and the file is judged by a later look.
    look.committing = m_watcher.committing;
    if (!look.committing)
        look.version = judgeOtherWriters();
    look.generation = m_generation.load();
    return look;
}

bool Storage::settledSince(const Look& look)
{
    if (look.committing || !look.version)
        return false;
    // Every commit moves the watcher's version, ours and others' alike (the watcher's own
    // truncation of the log aside, which changes no data).
    const MutexLock lock(m_watchLock);
    return watchedVersion() == look.version;
}

std::optional<qint64> Storage::judgeOtherWriters()
{
    // The version moves for every commit but the watcher's own. Ours are taken in as they end,
    // so every move the watcher finds is another program's; a look that failed is taken for one,
    // and the next look is judged against the last version seen.
    const std::optional<qint64> version = watchedVersion();
    if (m_watcher.seen >= 0 && version != m_watcher.seen) {
        // What the other program wrote: its tables' lists are read anew, the others' are kept.
        const std::optional<std::vector<QString>> tables = tablesWrittenSince();
        const quint64 moved = ++m_generation;
        const MutexLock memoLock(m_keptLock);
        if (!tables) {
            m_kept.writtenAll = moved;
        } else {
            for (const QString& table : *tables) {
                m_kept.written[table] = moved;
                m_kept.writtenElsewhere[table] = moved;
            }
            m_kept.writtenUncounted = moved;
        }
    } else if (m_watcher.seen < 0) {
        tablesWrittenSince(); // the first count, against which the next look's is told
    }
    if (version)
        m_watcher.seen = *version;
    return version;
}

std::optional<std::vector<QString>> Storage::tablesWrittenSince()
{
    std::optional<qint64> schema;
    if (sqlite3_step(m_watcher.schema) == SQLITE_ROW)
        schema = sqlite3_column_int64(m_watcher.schema, 0);
    sqlite3_reset(m_watcher.schema);
    std::map<QString, qint64> now;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(m_watcher.writes)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(m_watcher.writes, 0));
        now[QString::fromUtf8(name ? name : "").toUpper()] = sqlite3_column_int64(m_watcher.writes, 1);
    }
    sqlite3_reset(m_watcher.writes);
    const std::optional<std::map<QString, qint64>> before = std::exchange(m_watcher.written, std::nullopt);
    const qint64 schemaBefore = std::exchange(m_watcher.schemaVersion, schema.value_or(-1));
    if (rc != SQLITE_DONE || !schema)
        return std::nullopt;
    m_watcher.written = std::move(now);
    if (!before || schemaBefore != *schema)
        return std::nullopt;
    std::vector<QString> changed;
    const std::map<QString, qint64>& after = *m_watcher.written;
    for (const auto& [table, writes] : after) {
        const auto it = before->find(table);
        if (it == before->end() || it->second != writes)
            changed.push_back(table);
    }
    for (const auto& [table, writes] : *before) {
        if (!after.count(table))
            changed.push_back(table); // its count taken away: told as written
    }
    return changed;
}

std::optional<qint64> Storage::watchedVersion()
{
    std::optional<qint64> version;
    if (sqlite3_step(m_watcher.version) == SQLITE_ROW)
        version = sqlite3_column_int64(m_watcher.version, 0);
    sqlite3_reset(m_watcher.version);
    return version;
}

} // namespace appserver
