/*
 * Runs named tasks one after another on a thread of its own. schedule() files a task under m_lock
 * and wakes loop(), which picks the earliest due, sleeps until its time, runs it with the lock
 * released and files it again if it returned a time. stop() clears the list and joins the thread.
 */
#include "appserver/wire/JobRunner.h"

#include "appserver/sched/Threads.h"

#include <QDateTime>
#include <chrono>
#include <exception>

namespace appserver {

// The thread enters loop() at once, so m_thread is declared last: the lock, the condition and the
// map are built by then.
JobRunner::JobRunner()
    : m_thread(startThread("kormid-jobs", [this] { loop(); }))
{
}

JobRunner::~JobRunner()
{
    stop();
}

void JobRunner::schedule(const QString& name, qint64 dueMs, Task task)
{
    {
        const std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        addWaiting(name, dueMs, std::move(task));
    }
    m_wake.notify_one();
}

void JobRunner::stop()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
        m_waiting.clear();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void JobRunner::loop()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        if (m_waiting.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto next = m_waiting.begin();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->second.dueMs < next->second.dueMs)
                next = it;
        }
        const qint64 wait = next->second.dueMs - QDateTime::currentMSecsSinceEpoch();
        if (wait > 0) {
            m_wake.wait_for(lock, std::chrono::milliseconds(wait));
            continue; // a new task may be due sooner
        }
        const QString name = next->first;
        Task task = std::move(next->second.task);
        // Off the list before it runs, so that a request made meanwhile gets an entry of its own;
        // unlocked, so that the task itself may call schedule().
        m_waiting.erase(next);
        lock.unlock();
        std::optional<qint64> again;
        try {
            again = task();
        } catch (const std::exception& e) {
            qWarning("%s failed: %s", qPrintable(name), e.what());
        }
        lock.lock();
        // A request made while the task ran is served by the task's next run.
        if (again && !m_stopping)
            addWaiting(name, *again, std::move(task));
    }
}

// For a name already waiting the passed task is dropped: one waiting for 5000 and asked for 3000
// runs its first task at 3000.
void JobRunner::addWaiting(const QString& name, qint64 dueMs, Task task)
{
    const auto found = m_waiting.find(name);
    if (found == m_waiting.end())
        m_waiting.emplace(name, Waiting { dueMs, std::move(task) });
    else
        found->second.dueMs = std::min(found->second.dueMs, dueMs);
}

} // namespace appserver
