#include "appserver/wire/HttpTransport.h"

#include "appserver/store/Storage.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/HttpConnection.h"

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <cerrno>
#include <condition_variable>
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

// The connections whose records are made at start, at most (a system may allow millions).
constexpr size_t MaxReservedConnections = 65536;

// Each thread of a pool gives back its connections' page caches, then the memory freed goes back to
// the system: one task a thread, each waiting a moment for the others so that no thread takes two
// (a thread still busy with a call takes its task later). The last task to end gives the memory back.
void giveBackOnEveryThread(FairWorkers& pool)
{
    const int threads = pool.threads();
    struct Round {
        std::mutex lock;
        std::condition_variable arrived;
        int waiting = 0;
    };
    auto round = std::make_shared<Round>();
    round->waiting = threads;
    for (int i = 0; i < threads; ++i) {
        pool.post(ServerTasks, [round] {
            Storage::releaseThreadCaches();
            std::unique_lock hold(round->lock);
            if (--round->waiting == 0) {
                round->arrived.notify_all();
                hold.unlock();
                giveBackWhenQuiet();
                return;
            }
            round->arrived.wait_for(
                hold, std::chrono::milliseconds(200), [&] { return round->waiting == 0; });
        });
    }
}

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
// side, for the loop's share of the connections the process may hold. A file that cannot be polled
// stands for each (the poller takes it without a call to the system), and is released, not closed.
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

std::vector<std::unique_ptr<net::io_context>> AppServer::Transport::makeLoops(int count)
{
    rlimit files {};
    const size_t connections = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? std::min<size_t>(files.rlim_cur, MaxReservedConnections)
        : MaxReservedConnections;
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
    acceptThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "kormid-accept");
        acceptLoop();
    });
}

void AppServer::Transport::stopAccepting()
{
    if (!acceptThread.joinable())
        return;
    const std::uint64_t one = 1;
    while (::write(acceptWake, &one, sizeof one) < 0 && errno == EINTR) { }
    acceptThread.join();
    ::close(acceptWake);
    acceptWake = -1;
}

void AppServer::Transport::acceptLoop()
{
    const int listening = acceptor.native_handle();
    const tcp protocol = acceptor.local_endpoint().protocol();
    pollfd waits[2] = { { listening, POLLIN, 0 }, { acceptWake, POLLIN, 0 } };
    int pauseMs = -1; // after a failed accept, how long until the next try
    bool told = false;
    for (;;) {
        const int ready = ::poll(waits, 2, pauseMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (waits[1].revents != 0)
            return; // stopping
        pauseMs = -1;
        // Every connection waiting is taken at once. This thread only takes and counts them; each
        // is made a socket and served on its loop's thread, so setting up a connection never holds
        // up the accepting of the next.
        while (!stopped) {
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
                if (!std::exchange(told, true))
                    qWarning("kormid-appserver: cannot accept a connection: %s", std::strerror(errno));
                pauseMs = 50;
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
            net::io_context& loop = loopInTurn();
            net::post(loop,
                [this, &loop, protocol, accepted = AcceptedSocket(server, fd, std::move(address))]() mutable {
                    beast::error_code ec;
                    tcp::socket socket(net::make_strand(loop));
                    socket.assign(protocol, accepted.fd(), ec);
                    if (!ec)
                        serve(std::move(socket), accepted.release());
                });
        }
    }
}

// Memory freed under a load stays with the allocator, scattered between what lives on (sessions,
// staged rows): once no request has come for a while after some did, it goes back to the system,
// on a worker, so no connection waits for it.
void AppServer::Transport::watchForQuiet()
{
    quietCheck.expires_after(std::chrono::seconds(2));
    quietCheck.async_wait([this](beast::error_code ec) {
        if (ec || stopped)
            return;
        const quint64 now = requests.load();
        if (now == requestsSeen && now != requestsGivenBack) {
            requestsGivenBack = now;
            giveBackOnEveryThread(workers);
            giveBackOnEveryThread(bulk);
            giveBackOnEveryThread(uploads);
        }
        requestsSeen = now;
        watchForQuiet();
    });
}

void AppServer::Transport::serve(tcp::socket socket, std::string address)
{
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec); // an answer goes out in several writes
    // A client that does not read holds what the kernel buffers for it: bounded, not grown to
    // megabytes a connection.
    if (server.config().sendBufferBytes > 0)
        socket.set_option(net::socket_base::send_buffer_size(server.config().sendBufferBytes), ec);
    if (tls) {
        std::make_shared<Connection<ssl::stream<tcp::socket>>>(
            server, *this, std::move(address), std::move(socket), *tls)
            ->start();
    } else {
        std::make_shared<Connection<tcp::socket>>(server, *this, std::move(address), std::move(socket))
            ->start();
    }
}

} // namespace appserver
