#include "appserver/wire/ConnectionPool.h"

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <pthread.h>

namespace appserver {

namespace {

constexpr auto AddedWorkerIdle = std::chrono::seconds(5);

} // namespace

ConnectionPool::ConnectionPool(size_t core, size_t max)
    : m_max(std::max(core, max))
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < core; ++i)
        addWorker(true);
}

ConnectionPool::~ConnectionPool()
{
    shutdown();
}

void ConnectionPool::addWorker(bool core)
{
    Worker& w = m_workers.emplace_back();
    w.thread = std::thread([this, self = &w, core] { work(self, core); });
}

void ConnectionPool::enqueue(std::function<void()> fn)
{
    std::list<Worker> finished;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            auto next = std::next(it);
            if (it->done)
                finished.splice(finished.end(), m_workers, it);
            it = next;
        }
        if (!m_stopping && m_jobs.size() > m_idle && m_workers.size() < m_max)
            addWorker(false);
    }
    m_ready.notify_one();
    for (Worker& w : finished)
        w.thread.join();
}

void ConnectionPool::work(Worker* self, bool core)
{
    // Named, so that top and perf tell the server's work from its clients' in one process.
    pthread_setname_np(pthread_self(), "kormid-conn");
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken = core
            ? (m_ready.wait(lock, [&] { return m_stopping || !m_jobs.empty(); }), true)
            : m_ready.wait_for(lock, AddedWorkerIdle, [&] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_jobs.empty() && (m_stopping || !woken)) {
            self->done = true; // joined by the next enqueue or by shutdown
            lock.unlock();
            // What a burst of connections took stays with the allocator otherwise.
            ::malloc_trim(0);
            return;
        }
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

void ConnectionPool::shutdown()
{
    std::list<Worker> all;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            all.splice(all.end(), m_workers);
        }
        if (all.empty())
            return;
        for (Worker& w : all)
            w.thread.join();
        all.clear();
    }
}

size_t ConnectionPool::workers() const
{
    std::lock_guard lock(m_mutex);
    return m_workers.size();
}

} // namespace appserver
