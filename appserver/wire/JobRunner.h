#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace appserver {

// Work the server does after the call that asked for it has answered (an import from the
// accounting system), on a thread of its own, one task at a time, each once its time has come.
// A call only starts such work and asks for its state: it never waits for it.
class JobRunner {
public:
    // A task returns when it wants to run again (ms since the epoch), or nothing.
    using Task = std::function<std::optional<qint64>()>;

    JobRunner();
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Runs the task at dueMs. A task of the same name that waits already keeps waiting, for the
    // earlier of the two times: the named work is done once for every request made meanwhile.
    void schedule(const QString& name, qint64 dueMs, Task task);
    // Lets the running task end and drops the waiting ones; schedule() then does nothing.
    void stop();

private:
    void loop();
    // Under m_lock: the task waits for dueMs, or the one of that name waiting already for the
    // earlier of the two times.
    void addWaiting(const QString& name, qint64 dueMs, Task task);

    struct Waiting {
        qint64 dueMs;
        Task task;
    };
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<QString, Waiting> m_waiting;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace appserver
