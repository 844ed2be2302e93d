#include "appserver/store/Collation.h"
#include "appserver/store/Storage.h"
#include "appserver/store/StorageState.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Frames of the log past which a commit checkpoints it, as SQLite's own automatic checkpoint does,
// or fewer where half the log's bound holds fewer.
constexpr int mostCheckpointFrames = 1000;
// How long no write of the server's has come when the log past its bound is truncated, and how
// often that is looked at.
constexpr std::chrono::milliseconds quietLog { 1000 };

// The log file's size, or 0 where there is none; by the system's call alone, since the keeper may
// look while a process ends and Qt's own state goes.
qint64 fileBytes(const QByteArray& path)
{
    struct stat st { };
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void Storage::keepLogOf(QSqlDatabase& db)
{
    if (m_checkpointFrames == 0) {
        // A frame is a page and its header.
        const qint64 frameBytes = scalar(db, u"PRAGMA page_size"_s).toLongLong() + 24;
        m_checkpointFrames = int(std::clamp<qint64>(m_logBytes / 2 / frameBytes, 1, mostCheckpointFrames));
    }
    run(db, u"PRAGMA journal_size_limit = %1"_s.arg(m_logBytes));
    run(db, u"PRAGMA wal_autocheckpoint = %1"_s.arg(m_checkpointFrames.load()));
}

void Storage::judgeLog(QSqlDatabase& db)
{
    m_lastCommitMs = steadyMs();
    const qint64 bytes = fileBytes(m_walPath);
    if (bytes <= m_logBytes) {
        const MutexLock lock(m_logLock);
        logUnderBound();
        return;
    }
    {
        const MutexLock lock(m_logLock);
        if (m_log.heldTold || m_log.stop)
            return;
    }
    // Past its bound after SQLite's own checkpoint of the commit: whether a read holds it back (a
    // checkpoint that copies everything lets the next write start the log anew, within its bound).
    int inLog = 0;
    int copied = 0;
    const int rc
        = sqlite3_wal_checkpoint_v2(sqliteHandle(db), nullptr, SQLITE_CHECKPOINT_PASSIVE, &inLog, &copied);
    const MutexLock lock(m_logLock);
    if ((rc != SQLITE_OK || copied < inLog) && !std::exchange(m_log.heldTold, true))
        qWarning("Storage: the write-ahead log has grown to %lld MB, past its bound of %lld MB: a long "
                 "read (the server's or another program's) holds its checkpoint back",
            bytes >> 20, m_logBytes >> 20);
    m_log.past = true;
}

void Storage::logUnderBound()
{
    m_log.past = false;
    if (std::exchange(m_log.heldTold, false))
        qInfo("Storage: the write-ahead log is back under its bound");
}

void Storage::keepLog()
{
    // Its own connection for the checkpoints that copy the log, made now; on a failure (no
    // descriptor free, the file unreadable) it is told once and tried again at the next pass.
    std::optional<QSqlDatabase> db;
    bool failureTold = false;
    MutexLock lock(m_logLock);
    for (;;) {
        if (!db) {
            lock.unlock();
            try {
                db = connection();
                failureTold = false;
            } catch (const std::exception& e) {
                if (!std::exchange(failureTold, true))
                    qWarning("Storage: the write-ahead log's keeper has no connection: %s", e.what());
            }
            lock.lock();
            // The storage is made once its keeper has tried.
            m_log.ready = true;
            m_logWake.notifyAll();
        }
        const auto until = std::chrono::steady_clock::now() + quietLog;
        while (!m_log.stop && std::chrono::steady_clock::now() < until)
            m_logWake.waitUntil(lock, until);
        if (m_log.stop)
            return;
        // Past its bound: by a commit's look, or found here (another program's writes).
        if (!m_log.past && fileBytes(m_walPath) > m_logBytes)
            m_log.past = true;
        if (!db || !m_log.past || steadyMs() - m_lastCommitMs.load() < quietLog.count())
            continue;
        lock.unlock();
        bool truncated = false;
        try {
            truncated = truncateLog(*db);
        } catch (const std::exception& e) {
            if (!std::exchange(failureTold, true))
                qWarning("Storage: the write-ahead log was not truncated: %s", e.what());
        }
        lock.lock();
        if (truncated)
            logUnderBound();
    }
}

bool Storage::truncateLog(QSqlDatabase& db)
{
    sqlite3* handle = sqliteHandle(db);
    // Nothing waits here: a write or a read in the way is left to its end, and tried again later.
    sqlite3_busy_timeout(handle, 0);
    // Copied first without the write lock, so that the truncation holds it only for a moment.
    int inLog = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &inLog, &copied);
    sqlite3_busy_timeout(handle, ConnectionBusyMs);
    if (rc != SQLITE_OK || copied < inLog)
        return false;
    // Truncated by the watcher, whose own version it does not move (it moves every other
    // connection's): no read takes it for another program's commit. Not while a commit of ours
    // is being told from others'.
    const MutexLock watchLock(m_watchLock);
    if (m_watcher.committing)
        return false;
    sqlite3* watch = sqliteHandle(m_watcher.db);
    sqlite3_busy_timeout(watch, 0);
    const int truncated
        = sqlite3_wal_checkpoint_v2(watch, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(watch, ConnectionBusyMs);
    return truncated == SQLITE_OK;
}

} // namespace appserver
