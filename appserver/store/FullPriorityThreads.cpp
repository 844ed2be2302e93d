/*
 * Runs callers' work on a growing pool of threads while each caller blocks until its task ends.
 * Callers queue tasks, a keeper adds a thread when tasks outnumber idle ones, and threads are
 * reused; one mutex guards queue, idle count and done flags.
 */
#include "appserver/store/FullPriorityThreads.h"

#include <pthread.h>

namespace appserver {

namespace {

constinit thread_local bool t_onOne = false;

} // namespace

bool FullPriorityThreads::onOne()
{
    return t_onOne;
}

FullPriorityThreads::FullPriorityThreads()
    : m_keeper([this] { keep(); })
{
}

FullPriorityThreads::~FullPriorityThreads()
{
    {
        const std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_wakeKeeper.notify_all();
    m_keeper.join();
    // The keeper made no thread more once it saw the stop.
    for (std::thread& t : m_threads)
        t.join();
}

void FullPriorityThreads::run(const std::function<void()>& work)
{
    // Lives on the caller's stack; the queued pointer stays valid because the wait below lasts
    // until the task is done.
    Task task { &work, nullptr };
    {
        std::unique_lock lock(m_lock);
        m_tasks.push_back(&task);
        // With one idle thread and two queued tasks, 1 < 2 asks the keeper for another.
        if (m_idle < int(m_tasks.size()))
            m_wakeKeeper.notify_one();
        else
            m_wake.notify_one();
        m_done.wait(lock, [&] { return task.done; });
    }
    if (task.failure)
        std::rethrow_exception(task.failure);
}

void FullPriorityThreads::keep()
{
    pthread_setname_np(pthread_self(), "kormid-writer-k");
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wakeKeeper.wait(lock, [&] { return m_stopping || m_idle < int(m_tasks.size()); });
        if (m_stopping)
            return;
        ++m_idle; // counted from now, so that one task asks for one thread
        m_threads.emplace_back([this] { loop(); });
        m_wake.notify_one();
    }
}

void FullPriorityThreads::loop()
{
    pthread_setname_np(pthread_self(), "kormid-writer");
    t_onOne = true;
    std::unique_lock lock(m_lock);
    for (;;) {
        // Tasks already queued at a stop still run: a thread leaves only on an empty queue.
        m_wake.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
        if (m_tasks.empty())
            return; // stopping
        Task* task = m_tasks.front();
        m_tasks.pop_front();
        --m_idle;
        lock.unlock();
        try {
            (*task->work)();
        } catch (...) {
            task->failure = std::current_exception();
        }
        lock.lock();
        task->done = true;
        ++m_idle;
        // Callers share this condition, so waking one could miss the task's owner.
        m_done.notify_all();
    }
}

} // namespace appserver
