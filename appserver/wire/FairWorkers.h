#pragma once

#include "appserver/wire/HandOverList.h"

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

namespace appserver {

// The threads that run the calls, shared out by account by what their calls cost. Each account's
// calls wait in a queue of their own, and a free thread takes the call of the waiting account whose
// calls have held threads the shortest time, counting those running (weighted fair queueing on run
// time): an account whose calls run long waits behind those whose calls are short, and one account's
// many calls never keep another's waiting behind them all. An account that starts anew (nothing of
// it running or waiting) counts from the least of the others, neither ahead of them nor behind; on
// equal times the accounts are served in turn. While another account's call waits, an account gets
// no thread more once it runs its fair share of them (the threads divided among the accounts with
// calls running or waiting); a thread nobody else waits for goes to whoever waits. But the last
// free threads (the reserve, a quarter of them) go only to an account running nothing: an account
// alone, or a few together, never hold them, and another account's call starts at once.
// Every call starts at the pool's priority and is lowered as it runs long (CallPriority, at SQLite's
// steps), on its worker and on the helpers that read for it: where the processors are short, a new
// short call of anyone runs at once ahead of the long ones, whatever slot it finds. A thread cannot
// raise its priority again unprivileged, so a thread lowered by its call ends after it, and the
// pool's keeper, a thread that stays at the pool's priority, makes another in its place. While
// calls so lowered fill every thread, the keeper makes another beside each (up to the reserve's
// size) for an account running nothing, and it ends once they have: long calls filling every
// thread keep no new call of someone else's waiting for one of them to end, and an account's own
// calls still take no more than their share. A lowered thread never takes the pool's lock, which
// the connections' threads take to post every call: preempted by the threads above it while it
// held the lock, it would hold every new call back with it. It hands what it has to tell (lowered,
// ended) to the keeper, which takes it in. Nor does a call posted while another holds the lock
// wait for it (a connection's thread serves many connections): it is handed over the same way, and
// taken in by whoever takes the lock next, the keeper at the latest.
class FairWorkers {
public:
    using Task = std::function<void()>;

    // Microseconds of a steady clock: a test's own in place of the system's.
    using Clock = std::function<qint64()>;

    // `name` is the threads' own (a profile finds them by it); `nice` lowers their priority.
    FairWorkers(int threads, const char* name, int nice = 0, Clock clock = {});
    ~FairWorkers();
    FairWorkers(const FairWorkers&) = delete;
    FairWorkers& operator=(const FairWorkers&) = delete;

    // Runs the task on one of the threads, in the account's turn.
    void post(qint64 account, Task task);
    // The tasks waiting for a thread.
    int waiting() const;
    // The threads waiting for a task.
    int idle() const;
    int threads() const { return m_size; }
    // The threads that only an account running nothing takes.
    int reserve() const { return m_reserve; }
    // Runs what waits, then ends the threads; post() then does nothing.
    void join();

private:
    struct Lane {
        std::deque<Task> waiting;
        int running = 0;
        qint64 charged = 0; // the run time of its tasks that ended, from where it started counting
        qint64 startsSum = 0; // the start times of its running tasks, summed
    };

    void loop();
    // Makes the threads that take the place of those that ended lowered, and ends them.
    void keep();
    qint64 now() const;
    // What the account's tasks have cost so far: the ended ones' run time and the running ones' till now.
    static qint64 cost(const Lane& lane, qint64 now);
    // Under m_lock: the account whose waiting task a free thread takes now, or none.
    std::optional<qint64> nextAccount(qint64 now) const;
    // Under m_lock: wakes an idle thread when one may take a waiting task.
    void wakeOne();
    // What is told the pool without its lock, taken in in the order told.
    struct Handoff {
        enum class Kind { Posted, Lowered, Ended };
        Handoff* next = nullptr;
        Kind kind = Kind::Posted;
        qint64 account = 0;
        Task task; // posted
        bool wasLowered = false; // of an ended task: it told so before
        qint64 started = 0;
        qint64 endedAt = 0;
        std::thread::id thread; // of an ended task: the thread, which ends with it
    };
    // Under m_lock: the task waits in the account's turn.
    void queue(qint64 account, Task task);
    // On a worker whose task it lowered: another account's task may start beside it.
    void lowered();
    // Told to the keeper without the pool's lock.
    void handOff(Handoff* h);
    // Under m_lock: what was handed over, taken in.
    void takeHandoffs();
    // Under m_lock: a task that ran on a thread ends.
    void ended(qint64 account, qint64 started, qint64 endedAt, bool wasLowered);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::counting_semaphore<> m_wakeKeeper { 0 };
    HandOverList<Handoff> m_handoffs;
    int m_idle = 0; // threads waiting for a task
    std::map<qint64, Lane> m_lanes; // the accounts with tasks running or waiting
    std::deque<qint64> m_turns; // the accounts with tasks waiting, the next to be served first
    int m_waiting = 0;
    int m_running = 0;
    int m_loweredRunning = 0; // of m_running: tasks that lowered their thread
    int m_extraWanted = 0; // threads asked of the keeper beside the lowered ones
    int m_reserve = 0;
    int m_size = 0;
    const char* m_name;
    int m_nice;
    Clock m_clock;
    qint64 m_epoch = 0;
    std::atomic<bool> m_joining = false; // set under m_lock; a lowered thread reads it without
    std::vector<std::thread::id> m_ended; // threads that ended lowered, for the keeper to join
    std::vector<std::thread> m_threads; // under m_lock while the keeper runs
    std::thread m_keeper;
};

} // namespace appserver
