#include "appserver/store/Collation.h"
#include "appserver/store/Storage.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Frames of the log past which a commit checkpoints it, as SQLite's own automatic checkpoint does,
// or fewer where half the log's bound holds fewer.
constexpr int mostCheckpointFrames = 1000;
// How long no write of the server's has come when the log past its bound is truncated, and how
// often that is looked at.
constexpr std::chrono::milliseconds quietLog { 1000 };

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
    // In place of SQLite's automatic checkpoint, which says nothing of a checkpoint held back.
    sqlite3_wal_hook(sqliteHandle(db), &Storage::logWritten, this);
}

int Storage::logWritten(void* storage, sqlite3* db, const char*, int frames)
{
    auto* s = static_cast<Storage*>(storage);
    s->m_lastCommitMs = steadyMs();
    if (frames < s->m_checkpointFrames)
        return SQLITE_OK;
    int inLog = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &inLog, &copied);
    s->judgeLog(rc == SQLITE_OK && copied >= inLog);
    return SQLITE_OK;
}

void Storage::judgeLog(bool checkpointed)
{
    const qint64 bytes = QFileInfo(m_path + u"-wal"_s).size();
    const std::lock_guard lock(m_logLock);
    if (bytes <= m_logBytes) {
        if (checkpointed)
            logUnderBound();
        return;
    }
    if (!checkpointed && !m_logHeldTold) {
        m_logHeldTold = true;
        qWarning("Storage: the write-ahead log has grown to %lld MB, past its bound of %lld MB: a long "
                 "read (the server's or another program's) holds its checkpoint back",
            bytes >> 20, m_logBytes >> 20);
    }
    if (m_logPast || m_logStop)
        return;
    m_logPast = true;
    if (!m_logKeeper.joinable())
        m_logKeeper = std::thread([this] { keepLog(); });
    m_logWake.notify_all();
}

void Storage::logUnderBound()
{
    m_logPast = false;
    if (std::exchange(m_logHeldTold, false))
        qInfo("Storage: the write-ahead log is back under its bound");
}

void Storage::keepLog()
{
    std::unique_lock lock(m_logLock);
    for (;;) {
        m_logWake.wait_for(lock, quietLog, [&] { return m_logStop; });
        if (m_logStop)
            return;
        if (!m_logPast) {
            m_logWake.wait(lock, [&] { return m_logStop || m_logPast; });
            continue;
        }
        if (steadyMs() - m_lastCommitMs.load() < quietLog.count())
            continue;
        lock.unlock();
        const bool truncated = truncateLog();
        lock.lock();
        if (truncated)
            logUnderBound();
    }
}

bool Storage::truncateLog()
{
    QSqlDatabase db = connection();
    sqlite3* handle = sqliteHandle(db);
    // Nothing waits here: a write or a read in the way is left to its end, and tried again later.
    sqlite3_busy_timeout(handle, 0);
    // Copied first without the write lock, so that the truncation holds it only for a moment.
    int inLog = 0;
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &inLog, &copied) != SQLITE_OK
        || copied < inLog)
        return false;
    return sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)
        == SQLITE_OK;
}

} // namespace appserver
