#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <httplib.h>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace appserver {

// What one client may hold of the server's connections.
struct ConnectionLimits {
    int port = 0; // the server's own port, to tell its accepted sockets from others of the process
    int perAddress = 64; // open connections from one address; more are closed at once
    int headerSeconds = 10; // from the connection's start or its previous answer to a complete header
};

// The server's connections, each on a worker of its own while it lasts. A kept-alive or slow
// connection holds its worker, so a fixed pool is starved by a few hundred clients that send
// slowly; this one keeps `core` workers and adds more while every worker is busy, up to `max`.
// Added workers end after a few idle seconds. Each connection is also held to the limits: one
// address cannot take more than its share, and a header that has not arrived in time ends the
// connection however steadily its bytes trickle in.
class ConnectionPool : public httplib::TaskQueue {
public:
    ConnectionPool(size_t core, size_t max, ConnectionLimits limits = {});
    ~ConnectionPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    size_t workers() const;
    // Connections open now, as the pool counts them.
    size_t connections() const;

    // Called on the worker that serves a connection: its request's header is complete; its answer
    // is out (the next request's header is awaited from now); it is to end after this answer.
    static void headerArrived();
    static void answered();
    static bool endCurrent();

private:
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    struct Connection {
        int fd = -1;
        std::string address;
        int peerPort = 0;
        std::atomic<long long> deadlineMs { 0 }; // 0: none
        bool counted = false; // within its address's share; otherwise closed at once
        int headerSeconds = 0;
    };
    static thread_local Connection* t_current;
    void work(Worker* self, bool core);
    void addWorker(bool core);
    void takeFinished(std::list<Worker>& finished); // under the lock
    // The socket accept() has just returned, found by its number: the lowest one free.
    std::shared_ptr<Connection> newest();
    void release(const std::shared_ptr<Connection>& c);
    void watch();

    const size_t m_max;
    const ConnectionLimits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::list<Worker> m_workers;
    size_t m_idle = 0;
    bool m_stopping = false;
    std::map<int, std::shared_ptr<Connection>> m_connections; // by socket
    std::map<std::string, int> m_perAddress;
    std::condition_variable m_watchWake;
    std::thread m_watcher;
};

} // namespace appserver
