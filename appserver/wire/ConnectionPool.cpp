#include "appserver/wire/ConnectionPool.h"

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>

namespace appserver {

namespace {

constexpr auto AddedWorkerIdle = std::chrono::seconds(5);
constexpr auto WatchInterval = std::chrono::milliseconds(200);

long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int localPort(int fd)
{
    sockaddr_storage a {};
    socklen_t length = sizeof a;
    char port[NI_MAXSERV];
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0
        || (a.ss_family != AF_INET && a.ss_family != AF_INET6)
        || ::getnameinfo(
               reinterpret_cast<const sockaddr*>(&a), length, nullptr, 0, port, sizeof port, NI_NUMERICSERV)
            != 0)
        return -1;
    return std::atoi(port);
}

bool peerOf(int fd, std::string& address, int& port)
{
    sockaddr_storage a {};
    socklen_t length = sizeof a;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0
        || ::getnameinfo(reinterpret_cast<const sockaddr*>(&a), length, host, sizeof host, service,
               sizeof service, NI_NUMERICHOST | NI_NUMERICSERV)
            != 0)
        return false;
    address = host;
    port = std::atoi(service);
    return true;
}

} // namespace

thread_local ConnectionPool::Connection* ConnectionPool::t_current = nullptr;

ConnectionPool::ConnectionPool(size_t core, size_t max, ConnectionLimits limits)
    : m_max(std::max(core, max))
    , m_limits(limits)
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < core; ++i)
        addWorker(true);
    if (m_limits.port > 0)
        m_watcher = std::thread([this] { watch(); });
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

std::shared_ptr<ConnectionPool::Connection> ConnectionPool::newest()
{
    // The library hands over a job, not its socket; but accept() gives the lowest free number,
    // and no other socket of the process is bound to the server's port with a peer.
    const int highest = m_connections.empty() ? 0 : m_connections.rbegin()->first;
    auto make = [](int fd, const std::string& address, int port) {
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        c->address = address;
        c->peerPort = port;
        return c;
    };
    std::string address;
    int port = 0;
    for (int fd = 0; fd <= highest + 1024; ++fd) {
        if (!m_connections.count(fd) && localPort(fd) == m_limits.port && peerOf(fd, address, port))
            return make(fd, address, port);
    }
    // A number freed by a connection that has ended but is not released yet.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        const std::shared_ptr<Connection>& old = it->second;
        if (localPort(it->first) == m_limits.port && peerOf(it->first, address, port)
            && (address != old->address || port != old->peerPort)) {
            if (old->counted)
                --m_perAddress[old->address];
            old->counted = false;
            old->fd = -1;
            const int fd = it->first;
            m_connections.erase(it);
            return make(fd, address, port);
        }
    }
    return nullptr;
}

void ConnectionPool::release(const std::shared_ptr<Connection>& c)
{
    std::lock_guard lock(m_mutex);
    if (c->counted) {
        const auto n = m_perAddress.find(c->address);
        if (n != m_perAddress.end() && --n->second <= 0)
            m_perAddress.erase(n);
        c->counted = false;
    }
    const auto it = m_connections.find(c->fd);
    if (it != m_connections.end() && it->second == c)
        m_connections.erase(it);
}

void ConnectionPool::enqueue(std::function<void()> fn)
{
    std::list<Worker> finished;
    std::shared_ptr<Connection> refused;
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Connection> c = m_limits.port > 0 ? newest() : nullptr;
        if (c) {
            int& open = m_perAddress[c->address];
            c->counted = open < m_limits.perAddress;
            if (c->counted) {
                ++open;
                c->headerSeconds = m_limits.headerSeconds;
                c->deadlineMs = steadyMs() + 1000LL * m_limits.headerSeconds;
            } else {
                // Over its address's share: the library's first read ends it.
                ::shutdown(c->fd, SHUT_RDWR);
            }
            m_connections[c->fd] = c;
            if (!c->counted)
                refused = c;
        }
        if (!refused)
            m_jobs.push_back([this, c, fn = std::move(fn)] {
                t_current = c.get();
                fn();
                t_current = nullptr;
                if (c)
                    release(c);
            });
        // With a watcher, ended workers are joined there: a burst of them, each trimming the
        // allocator on its way out, would keep this thread (the one that accepts) from accepting.
        if (!m_watcher.joinable())
            takeFinished(finished);
        if (!m_stopping && m_jobs.size() > m_idle && m_workers.size() < m_max)
            addWorker(false);
    }
    if (refused) {
        // Its socket is shut, so the library closes it at its first read: done here at once,
        // instead of on a worker that a flood of refused connections would have to start.
        fn();
        release(refused);
        return;
    }
    m_ready.notify_one();
    for (Worker& w : finished)
        w.thread.join();
}

void ConnectionPool::takeFinished(std::list<Worker>& finished)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        auto next = std::next(it);
        if (it->done)
            finished.splice(finished.end(), m_workers, it);
        it = next;
    }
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
            const bool burstEnded = !m_stopping;
            lock.unlock();
            // What a burst of connections took stays with the allocator otherwise. A server that
            // stops leaves that to its owner: each of its workers trimming every arena on its way
            // out cost more than the server's own work in a short session.
            if (burstEnded)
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

void ConnectionPool::watch()
{
    pthread_setname_np(pthread_self(), "kormid-watch");
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_watchWake.wait_for(lock, WatchInterval);
        std::list<Worker> finished;
        takeFinished(finished);
        if (!finished.empty()) {
            lock.unlock();
            for (Worker& w : finished)
                w.thread.join();
            lock.lock();
            // Once a burst has ended, what its workers freed goes back to the system; each
            // trimmed on its way out, but others freed more after.
            if (!m_stopping) {
                lock.unlock();
                ::malloc_trim(0);
                lock.lock();
            }
        }
        const long long now = steadyMs();
        for (const auto& [fd, c] : m_connections) {
            const long long deadline = c->deadlineMs;
            std::string address;
            int port = 0;
            if (deadline == 0 || now < deadline)
                continue;
            c->deadlineMs = 0;
            // Still the same connection: its number is not reused before it is released.
            if (peerOf(fd, address, port) && address == c->address && port == c->peerPort)
                ::shutdown(fd, SHUT_RDWR);
        }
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
    m_watchWake.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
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

size_t ConnectionPool::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections.size();
}

void ConnectionPool::headerArrived()
{
    if (t_current)
        t_current->deadlineMs = 0;
}

void ConnectionPool::answered()
{
    if (t_current)
        t_current->deadlineMs = steadyMs() + 1000LL * t_current->headerSeconds;
}

bool ConnectionPool::endCurrent()
{
    if (!t_current || t_current->fd < 0)
        return false;
    ::shutdown(t_current->fd, SHUT_RDWR);
    return true;
}

} // namespace appserver
