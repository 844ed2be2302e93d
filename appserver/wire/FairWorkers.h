#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

// The threads that run the calls, shared out by account. Each account's calls wait in a queue of
// its own and a free thread serves the queues in turn (round robin), not in the order the calls
// came: one account's many calls never keep another's waiting behind them all. While another
// account's call waits, an account gets no thread more once it runs its fair share of them (the
// threads divided among the accounts with calls running or waiting); a thread nobody else waits
// for goes to whoever waits, so an account alone has them all.
class FairWorkers {
public:
    using Task = std::function<void()>;

    // `name` is the threads' own (a profile finds them by it); `nice` lowers their priority.
    FairWorkers(int threads, const char* name, int nice = 0);
    ~FairWorkers();
    FairWorkers(const FairWorkers&) = delete;
    FairWorkers& operator=(const FairWorkers&) = delete;

    // Runs the task on one of the threads, in the account's turn.
    void post(qint64 account, Task task);
    // The tasks waiting for a thread.
    int waiting() const;
    int threads() const { return int(m_threads.size()); }
    // Runs what waits, then ends the threads; post() then does nothing.
    void join();

private:
    struct Lane {
        std::deque<Task> waiting;
        int running = 0;
    };

    void loop(const char* name, int nice);
    // Under m_lock, with a task waiting: the account whose task a free thread takes now.
    qint64 nextAccount() const;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<qint64, Lane> m_lanes; // the accounts with tasks running or waiting
    std::deque<qint64> m_turns; // the accounts with tasks waiting, the next to be served first
    int m_waiting = 0;
    bool m_joining = false;
    std::vector<std::thread> m_threads;
};

} // namespace appserver
