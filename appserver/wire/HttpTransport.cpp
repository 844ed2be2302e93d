#include "appserver/wire/HttpTransport.h"

#include "appserver/sched/Threads.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/HttpConnection.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// The transport's sockets: the connections accepted and served, and the memory given back when the
// server is quiet.

namespace appserver {

namespace {

// A connection accepted, counted for its address, and not yet a socket of its loop: closed and
// uncounted if it never becomes one (its loop ended first).
class AcceptedSocket {
public:
    AcceptedSocket(AppServer& server, int fd, std::string address)
        : m_server(&server)
        , m_fd(fd)
        , m_address(std::move(address))
    {
    }
    AcceptedSocket(AcceptedSocket&& other) noexcept
        : m_server(other.m_server)
        , m_fd(std::exchange(other.m_fd, -1))
        , m_address(std::move(other.m_address))
    {
    }
    AcceptedSocket(const AcceptedSocket&) = delete;
    AcceptedSocket& operator=(const AcceptedSocket&) = delete;
    AcceptedSocket& operator=(AcceptedSocket&&) = delete;
    ~AcceptedSocket()
    {
        if (m_fd < 0)
            return;
        ::close(m_fd);
        m_server->connectionClosed(m_address);
    }
    int fd() const { return m_fd; }
    // The socket now owns the descriptor, and the connection the address's count.
    std::string release()
    {
        m_fd = -1;
        return std::move(m_address);
    }

private:
    AppServer* m_server;
    int m_fd;
    std::string m_address;
};

// A loop's poller keeps a record of each connection it serves, in a pool that never frees them: made
// one by one while a flood of connections came and went, they lay scattered between the connections
// freed and held hundreds of their pages after the flood. They are made at start instead, side by
// side, for the loop's share of the connections reserved. A file that cannot be polled stands for
// each, and is released, not closed: the poller keeps the record although the system refuses to
// watch the file, one refused call (EPERM) a record.
void reserveConnectionRecords(net::io_context& loop, size_t count)
{
    const int standIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (standIn < 0)
        return;
    std::vector<net::posix::stream_descriptor> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        beast::error_code ec;
        records.emplace_back(loop).assign(standIn, ec);
        if (ec) {
            records.pop_back();
            break;
        }
    }
    for (auto& record : records)
        record.release();
    ::close(standIn);
}

} // namespace

std::vector<std::unique_ptr<net::io_context>> AppServer::Transport::makeLoops(int count, size_t reserved)
{
    rlimit files {};
    const size_t connections = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? std::min<size_t>(files.rlim_cur, reserved)
        : reserved;
    std::vector<std::unique_ptr<net::io_context>> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(std::make_unique<net::io_context>(1));
        reserveConnectionRecords(*made.back(), connections / size_t(count));
    }
    return made;
}

void AppServer::Transport::startAccepting()
{
    acceptWake = ::eventfd(0, EFD_CLOEXEC);
    if (acceptWake < 0)
        throw std::runtime_error("cannot start accepting connections: " + std::string(std::strerror(errno)));
    // It takes a connection and counts it, a moment's work each time it wakes, under the lock a
    // connection's end takes on its I/O thread.
    acceptThread = startThread(
        "kormid-accept", [this] { acceptLoop(); }, Turns::Short);
}

void AppServer::Transport::stopAccepting()
{
    if (!acceptThread.joinable())
        return;
    stopped = true;
    const std::uint64_t one = 1;
    while (::write(acceptWake, &one, sizeof one) < 0 && errno == EINTR) { }
    acceptThread.join();
}

void AppServer::Transport::roomFreed()
{
    if (!awaitingRoom.exchange(false))
        return;
    const std::uint64_t one = 1;
    while (::write(acceptWake, &one, sizeof one) < 0 && errno == EINTR) { }
}

void AppServer::Transport::makeRoom()
{
    // A round at a time: the connections it closes free their descriptors in a moment.
    const auto now = SteadyClock::now();
    if (now - lastRoomMade < RoomRound)
        return;
    lastRoomMade = now;
    const auto busiest = server.busiestAddress();
    const std::string& address = busiest.first;
    const int open = busiest.second;
    if (open == 0)
        return;
    const size_t each = (size_t(std::max(1, open / 4)) + loops.size() - 1) / loops.size();
    for (size_t i = 0; i < loops.size(); ++i) {
        net::post(*loops[i], [this, i, address, each] {
            IdleConnections& waiting = idle[i];
            size_t closed = 0;
            for (auto it = waiting.begin(); it != waiting.end() && closed < each;) {
                IdleConnection* c = *it++; // closing takes it off the list
                if (c->address() == address) {
                    c->closeIdle();
                    ++closed;
                }
            }
        });
    }
}

void AppServer::Transport::acceptLoop()
{
    const int listening = acceptor.native_handle();
    const tcp protocol = acceptor.local_endpoint().protocol();
    bool told = false;
    // Out of descriptors: the listening socket, readable all the while, is not watched (the thread
    // spun on it), only the wake of a connection's end, or a pause.
    bool full = false;
    for (;;) {
        pollfd waits[2] = { { acceptWake, POLLIN, 0 }, { listening, POLLIN, 0 } };
        awaitingRoom = full;
        const int ready = ::poll(waits, full ? 1 : 2, full ? int(RoomRound.count()) : -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (waits[0].revents != 0) {
            std::uint64_t woken = 0;
            while (::read(acceptWake, &woken, sizeof woken) < 0 && errno == EINTR) { }
        }
        if (stopped)
            return;
        full = false;
        // Every connection waiting is taken at once. This thread only takes and counts them; each
        // is made a socket and served on its loop's thread, so setting up a connection never holds
        // up the accepting of the next.
        while (!stopped) {
            // The descriptors under the limit are the database's and the answers' files: a
            // connection never takes them.
            if (server.connectionsFull()) {
                full = true;
                break;
            }
            sockaddr_storage from {};
            socklen_t fromSize = sizeof from;
            const int fd = ::accept4(
                listening, reinterpret_cast<sockaddr*>(&from), &fromSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                if (errno == ECONNABORTED || errno == EINTR || errno == EPROTO)
                    continue;
                // Out of descriptors, most likely: the connections waiting are taken once some close.
                const int error = errno;
                if (!std::exchange(told, true))
                    qWarning("kormid-appserver: cannot accept a connection: %s", std::strerror(error));
                if (error == EMFILE) // the limit lowered since the start
                    server.measureConnectionRoom();
                full = true;
                break;
            }
            tcp::endpoint remote;
            if (fromSize > remote.capacity()) {
                ::close(fd);
                continue;
            }
            std::memcpy(remote.data(), &from, fromSize);
            remote.resize(fromSize);
            // Counted here, in the order the connections came: the one past an address's share is
            // the one closed.
            std::string address = remote.address().to_string();
            if (!server.connectionOpened(address)) {
                ::close(fd);
                continue;
            }
            const size_t at = loopInTurn();
            net::io_context& loop = *loops[at];
            net::post(loop,
                [this, &loop, at, protocol,
                    accepted = AcceptedSocket(server, fd, std::move(address))]() mutable {
                    beast::error_code ec;
                    tcp::socket socket(net::make_strand(loop));
                    socket.assign(protocol, accepted.fd(), ec);
                    if (!ec)
                        serve(std::move(socket), accepted.release(), at);
                });
        }
        // Closing idle connections only for one that waits (a look, not a watch).
        pollfd waiting { listening, POLLIN, 0 };
        if (full && ::poll(&waiting, 1, 0) > 0)
            makeRoom();
    }
}

bool AppServer::connectionOpened(const std::string& address)
{
    std::lock_guard lock(m_addressMutex);
    int& open = m_perAddress[address];
    if (open >= m_addressShare) {
        if (open == 0)
            m_perAddress.erase(address);
        return false;
    }
    ++open;
    ++m_connections;
    return true;
}

void AppServer::connectionClosed(const std::string& address)
{
    {
        std::lock_guard lock(m_addressMutex);
        const auto it = m_perAddress.find(address);
        if (it == m_perAddress.end())
            return;
        --m_connections;
        if (--it->second <= 0)
            m_perAddress.erase(it);
    }
    if (m_transport)
        m_transport->roomFreed();
}

bool AppServer::connectionsFull() const
{
    return m_connections >= m_connectionRoom;
}

std::pair<std::string, int> AppServer::busiestAddress() const
{
    std::lock_guard lock(m_addressMutex);
    std::pair<std::string, int> most;
    for (const auto& [address, open] : m_perAddress) {
        if (open > most.second)
            most = { address, open };
    }
    return most;
}

// Memory freed under a load stays with the allocator, scattered between what lives on (sessions,
// staged rows): once no request has come for a while after some did, it goes back to the system,
// once, each connection's thread its own heap, and the rest on one worker; the calls' threads close
// their database connections.
void AppServer::Transport::watchForQuiet()
{
    quietCheck.expires_after(std::chrono::seconds(2));
    quietCheck.async_wait([this](beast::error_code ec) {
        if (ec || stopped)
            return;
        const quint64 now = requests.load();
        if (now == requestsSeen && now != requestsGivenBack) {
            requestsGivenBack = now;
            // A connection's thread collects its own heap too: a body it read and a worker freed
            // stays there otherwise.
            for (const auto& loop : loops)
                net::post(*loop, [] { giveBackThreadHeap(); });
            workers.post(ServerTasks, [] { giveBackWhenQuiet(); });
            // Every call's thread closes its database connections, each once it has waited a moment.
            Storage::closeConnectionsAtNextGiveBack();
            giveBackWhenIdle();
            rememberedLogins.giveBackWhenIdle();
        }
        requestsSeen = now;
        watchForQuiet();
    });
}

void AppServer::Transport::serve(tcp::socket socket, std::string address, size_t loop)
{
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec); // an answer goes out in several writes
    // A client that does not read holds what the kernel buffers for it: bounded, not grown to
    // megabytes a connection.
    if (server.config().sendBufferBytes > 0)
        socket.set_option(net::socket_base::send_buffer_size(server.config().sendBufferBytes), ec);
    if (tls) {
        std::make_shared<Connection<ssl::stream<tcp::socket>>>(
            server, *this, loop, std::move(address), std::move(socket), *tls)
            ->start();
    } else {
        std::make_shared<Connection<tcp::socket>>(server, *this, loop, std::move(address), std::move(socket))
            ->start();
    }
}

} // namespace appserver
