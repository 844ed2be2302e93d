#pragma once

#include "appserver/sched/Threads.h"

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
    // Every connection of this thread closed, its statements finished first.
    void closeAll();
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
// The read on this thread may have begun on a state newer than its generation: it neither uses nor
// keeps what is kept for it.
extern constinit thread_local bool t_readUnsettled;
// This thread keeps its connections open when asked to close them (a read helper's).
extern constinit thread_local bool t_keepsConnections;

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

// Whether a statement or commit failed with SQLite's `code` for want of room (SQLITE_FULL): then
// the operator has been told, once while it lasts, and the call answers that nothing was saved.
bool refusedForRoom(int code);
// A commit went through: a full disk, if it was one, has room again.
void roomAgain();

// Enough for every list and record statement of the catalogue on one connection.
constexpr size_t maxStatements = 512;

// One read at a time: asked for, begun, then the work given to it, then ended. Its thread and
// connection are made with the storage and live as long as it does.
struct Storage::Helper {
    // Returns once the thread has opened its connection, or failed to (then it is not usable).
    explicit Helper(Storage* storage)
        : thread(startThread("kormid-read", [this, storage] { loop(storage); }))
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return ready; });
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

    // The thread gives back what it holds once it has waited IdleBeforeGiveBack for a read.
    void giveBackWhenIdle()
    {
        const std::lock_guard lock(m);
        giveBackAsked = true;
        cv.notify_all();
    }
    // Wakes the thread to begin a read, and returns at once: a caller wakes all its helpers first.
    void ask()
    {
        const std::lock_guard lock(m);
        Q_ASSERT(state == State::Idle);
        state = State::Asked;
        error = nullptr;
        given = false;
        work = nullptr;
        cv.notify_all();
    }
    // Waits for the read asked for to begin; its failure to begin is handed back (then the read
    // is over).
    std::exception_ptr begun()
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return state != State::Asked; });
        if (state != State::Done)
            return nullptr;
        state = State::Idle;
        return std::exchange(error, nullptr);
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
        if (state == State::Idle)
            return nullptr;
        if (!given) {
            given = true; // no work: the read just ends
            cv.notify_all();
        }
        cv.wait(lock, [&] { return state == State::Done; });
        state = State::Idle;
        return std::exchange(error, nullptr);
    }

private:
    enum class State { Idle, Asked, Reading, Done };

    void loop(Storage* storage)
    {
        t_keepsConnections = true; // held below for the thread's life
        std::optional<QSqlDatabase> db;
        try {
            db = storage->connection();
        } catch (const std::exception& e) {
            // Short of descriptors at start: the callers read alone more often.
            qWarning("Storage: a read helper has no connection: %s", e.what());
        }
        {
            const std::lock_guard lock(m);
            usable = db.has_value();
            ready = true;
            cv.notify_all();
        }
        bool holding = false; // read, or was asked, since it last gave back
        for (;;) {
            {
                std::unique_lock lock(m);
                const auto woken = [&] { return stop || state == State::Asked || giveBackAsked; };
                for (;;) {
                    holding = std::exchange(giveBackAsked, false) || holding;
                    if (stop || state == State::Asked)
                        break;
                    if (!holding) {
                        cv.wait(lock, woken);
                    } else if (!cv.wait_for(lock, IdleBeforeGiveBack, woken)) {
                        holding = false;
                        lock.unlock();
                        giveBackThreadMemory();
                        lock.lock();
                    }
                }
                if (stop)
                    return;
            }
            holding = true;
            std::exception_ptr failure;
            try {
                const Inside inside(storage);
                const Snapshot snapshot(storage, *db, nullptr);
                std::function<void(QSqlDatabase&)> w;
                {
                    std::unique_lock lock(m);
                    state = State::Reading;
                    cv.notify_all();
                    cv.wait(lock, [&] { return given; });
                    w = std::exchange(work, nullptr);
                }
                if (w)
                    w(*db);
            } catch (...) {
                failure = std::current_exception();
            }
            // Handed over whole, so that the exception is freed on the thread that reads it: the
            // reference count that orders a free here after the caller's reads lives in libstdc++,
            // which ThreadSanitizer does not see into, and it reported the two as a race.
            const std::lock_guard lock(m);
            error = std::move(failure);
            state = State::Done;
            cv.notify_all();
        }
    }

public:
    bool usable = false; // its connection opened; set before the constructor returns

private:
    std::mutex m;
    std::condition_variable cv;
    State state = State::Idle;
    bool ready = false;
    bool stop = false;
    bool given = false;
    bool giveBackAsked = false;
    std::function<void(QSqlDatabase&)> work;
    std::exception_ptr error;
    std::thread thread; // last: it starts once the rest is made
};

} // namespace appserver
