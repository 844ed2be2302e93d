#pragma once

// What the storage's files share: each thread's connections and kept statements, the storage whose
// read or write runs on the thread, the rows the thread's write changes, and the helpers of
// readTogether. Of the storage's own files only.

#include "appserver/store/Storage.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <thread>
#include <unordered_map>

namespace appserver {

struct Prepared::Slot {
    QSqlQuery query;
    bool busy = false;
};

// Closes this thread's connections when the thread ends, their kept statements first.
struct ThreadConnections {
    std::map<QString, QSqlDatabase> connections;
    std::unordered_map<QString, std::unique_ptr<Prepared::Slot>> statements;
    ~ThreadConnections();
    // This thread's statements kept for the connection `name`, finished and dropped.
    void dropStatements(const QString& name)
    {
        const QString prefix = name + QLatin1Char('\n');
        for (auto it = statements.begin(); it != statements.end();)
            it = it->first.startsWith(prefix) ? statements.erase(it) : std::next(it);
    }
};
extern thread_local ThreadConnections t_connections;
extern constinit thread_local Storage* t_current;
// The generation a read on this thread started at, or none.
extern constinit thread_local std::optional<quint64> t_readGeneration;

// The rows of one table that a write changed, or `all` of them.
struct ChangedRows {
    bool all = false;
    std::vector<qint64> rows;
};

// The tables the write on this thread changed with their rows, and how many row changes the hook
// saw.
extern constinit thread_local std::map<QString, ChangedRows>* t_changed;
extern constinit thread_local qint64 t_hooked;
// SQLite's update hook of every connection: notes the rows the write on this thread changes.
void noteChange(void*, int, const char*, const char* table, sqlite3_int64 row);

// Enough for every list and record statement of the catalogue on one connection.
constexpr size_t maxStatements = 512;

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
                bool callerWaits = false;
                {
                    std::unique_lock lock(m);
                    state = State::Reading;
                    cv.notify_all();
                    callerWaits = given; // the work came with the begin, whose caller waits for this
                    cv.wait(lock, [&] { return given; });
                    w = std::exchange(work, nullptr);
                }
                // The caller, woken just now, may have been queued on this processor: behind the
                // work it waited out the whole of it (a count 1-3 ms late to begin beside its first
                // page). It goes first; the work follows here or on a processor that is free.
                if (callerWaits && w)
                    std::this_thread::yield();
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
            cv.notify_all();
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

} // namespace appserver
