#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <httplib.h>
#include <list>
#include <mutex>
#include <thread>

namespace appserver {

// The server's connections, each on a worker of its own while it lasts. A kept-alive or slow
// connection holds its worker, so a fixed pool is starved by a few hundred clients that send
// slowly; this one keeps `core` workers and adds more while every worker is busy, up to `max`.
// Added workers end after a few idle seconds.
class ConnectionPool : public httplib::TaskQueue {
public:
    ConnectionPool(size_t core, size_t max);
    ~ConnectionPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    size_t workers() const;

private:
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    void work(Worker* self, bool core);
    void addWorker(bool core);

    const size_t m_max;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::list<Worker> m_workers;
    size_t m_idle = 0;
    bool m_stopping = false;
};

} // namespace appserver
