#pragma once

#include "appserver/sched/FairShare.h"
#include "appserver/sched/LongCalls.h"
#include "appserver/sched/Threads.h"

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace appserver {

// The threads that run the calls, all made as the pool is, shared out by account by what their calls
// cost. Each account's calls wait in a queue of their own, and a free thread takes the call of the
// waiting account whose calls have held threads the shortest time, counting those running
// (FairShare): an account whose calls run long waits behind those whose calls are short, and one
// account's many calls never keep another's waiting behind them all. While another account's call
// waits, an account gets no thread more once it runs its fair share of them (the threads divided
// among the accounts with calls running or waiting); a thread nobody else waits for goes to whoever
// waits. But the last free threads (the reserve, a quarter of them) go only to an account running
// nothing whose calls have cost no more than the others' (within a usual call's budget), or usually
// end within that budget: an account alone, or a few together, never hold them, nor do accounts of
// costly calls one after another, and a light user's call starts at once. Long calls take the
// processors of a few slots only (LongCalls): a call past its budget of processor time waits at
// SQLite's next step for a slot, so a new short call finds a processor too.
class FairWorkers {
public:
    using Task = std::function<void()>;

    // Microseconds of a steady clock: a test's own in place of the system's, both for the turns and
    // for the time a task has run against its budget.
    using Clock = std::function<qint64()>;

    // `threads` made now, named `name` (a profile finds them by it); a refused one is thrown as
    // ThreadRefused, with none left running. A task is a call of its account, posted with
    // `budgetMicros` of processor time before it needs a slot of `longCalls` (none: never). A thread
    // that ran tasks, or was asked to give back, and then waits IdleBeforeGiveBack for the next
    // runs `whenIdle` (what it holds free goes back), once until it runs a task or is asked again.
    FairWorkers(int threads, const char* name, LongCalls* longCalls = nullptr,
        qint64 budgetMicros = LongCalls::BudgetMicros, Clock clock = {}, Turns turns = Turns::Usual,
        Task whenIdle = {});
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
    // Every thread runs `whenIdle` once it has waited IdleBeforeGiveBack for a task: what others
    // freed of its heap since it last did (an answer it made, sent and freed by a connection's
    // thread) goes back.
    void giveBackWhenIdle();
    // Runs what waits, then ends the threads; post() then does nothing.
    void join();

private:
    void loop();
    qint64 now() const;
    // Under m_lock: the account whose waiting task a free thread takes now, or none.
    std::optional<qint64> nextAccount(qint64 now) const;
    // Under m_lock: wakes an idle thread when one may take a waiting task.
    void wakeOne();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    FairShare m_share;
    std::map<qint64, std::deque<Task>> m_tasks; // each account's tasks waiting, the first first
    int m_idle = 0; // threads waiting for a task
    int m_waiting = 0;
    int m_running = 0;
    int m_reserve = 0;
    int m_size = 0;
    bool m_joining = false;
    LongCalls* m_longCalls;
    qint64 m_budget;
    Clock m_clock;
    Task m_whenIdle;
    quint64 m_giveBacksAsked = 0;
    qint64 m_epoch = 0;
    std::vector<std::thread> m_threads;
};

} // namespace appserver
