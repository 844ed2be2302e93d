#include "appserver/sched/TimeBound.h"
#include "appserver/store/Collation.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/store/TableJson.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// Pauses between tries at another program's write lock, as SQLite's own wait has them: the first
// short, for a write that is just ending.
using namespace std::chrono_literals;
constexpr std::chrono::milliseconds lockTryPauses[] = { 1ms, 2ms, 5ms, 10ms, 20ms, 50ms, 100ms };

// Tries the file's write lock once: a wait here would hold the turn.
int beginImmediately(sqlite3* handle)
{
    sqlite3_busy_timeout(handle, 0);
    const int rc = sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(handle, ConnectionBusyMs);
    return rc;
}

} // namespace

Storage::Writing::Writing(Storage* s, QSqlDatabase& db)
    : storage(s)
{
    const TimeBound::Waiting waiting;
    sqlite3* handle = sqliteHandle(db);
    std::optional<std::chrono::steady_clock::time_point> until;
    size_t tries = 0;
    for (;;) {
        s->m_turns.take(WriteTurns::caller());
        s->step(Step::Beginning);
        const int rc = beginImmediately(handle);
        if (rc == SQLITE_OK)
            break;
        const bool busy = (rc & 0xff) == SQLITE_BUSY; // an extended code of it too
        if (!busy)
            qWarning("SQL failed: %s [BEGIN IMMEDIATE]", sqlite3_errmsg(handle));
        s->m_turns.giveBack();
        if (!busy)
            throw ServerError(CodeGeneral, u"Databáze: transakci nelze zahájit."_s);
        // Another program writes the file: wait for it without holding what the others need.
        const auto now = std::chrono::steady_clock::now();
        if (!until)
            until = now + std::chrono::milliseconds(s->m_lockWaitMs.load());
        if (now >= *until) {
            qWarning("Storage: a save waited %lld ms for another program's write and was refused",
                qint64(s->m_lockWaitMs.load()));
            throw ServerBusy(CodeGeneral,
                u"Databáze: do databáze právě zapisuje jiný program, a proto se nic neuložilo. Zkuste to "
                "prosím za chvíli znovu."_s);
        }
        s->step(Step::OtherProgramsLock);
        const auto pause = lockTryPauses[std::min(tries++, std::size(lockTryPauses) - 1)];
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, *until - now));
    }
    try {
        s->beginWrite(db);
    } catch (...) {
        s->m_turns.giveBack();
        throw;
    }
}

Storage::Writing::~Writing()
{
    storage->m_turns.giveBack();
}

} // namespace appserver
