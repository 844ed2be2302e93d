#pragma once

// The HTTP transport's own header, of the transport's files only: Boost.Beast over Boost.Asio.

#include "appserver/wire/Allocator.h"
#include "appserver/wire/AppServer.h"
#include "appserver/wire/FairWorkers.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace appserver {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// The turn of the server's own work on the workers (memory given back), apart from every account's.
inline constexpr qint64 ServerTasks = -1;

struct AppServer::Transport {
    AppServer& server;
    // An event loop for each I/O thread, a connection served by one of them in turn: with all the
    // threads on one loop, every event of every connection went through its one lock, and under a
    // flood of connections the threads and the accepting one queued for it.
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> loopsKept; // run until stopped
    std::atomic<size_t> nextLoop = 0;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor;
    // Connections are accepted on a thread of their own: on the I/O threads, busy with thousands of
    // flooding connections, the accept waited its turn while the kernel's queue of connections
    // filled, and a user's connect waited behind the whole queue or was dropped and retried a second
    // later.
    std::thread acceptThread;
    int acceptWake = -1; // an eventfd: written to end the accept thread
    net::steady_timer quietCheck;
    std::atomic<quint64> requests = 0; // headers read so far
    quint64 requestsSeen = 0; // at the last check
    quint64 requestsGivenBack = 0; // when memory was last given back
    static constexpr int BulkThreads = 2;
    // A bulk worker's priority, below the other workers.
    static constexpr int BulkNice = 10;
    FairWorkers workers;
    FairWorkers bulk; // the calls of large bodies, below the workers
    FairWorkers uploads; // the uploads, one a place, below the workers too
    std::vector<std::thread> ioThreads;
    std::mutex runMutex;
    std::atomic<bool> stopped = false;
    std::thread runner; // start()'s own

    Transport(AppServer& s, int workerCount)
        : server(s)
        , loops(makeLoops(ioThreadCount(s.m_config.ioThreads)))
        , acceptor(*loops.front())
        , quietCheck(*loops.front())
        , workers(workerCount, "kormid-work")
        , bulk(BulkThreads, "kormid-bulk", BulkNice)
        , uploads(s.m_config.uploadsAtOnce, "kormid-bulk", BulkNice)
    {
        for (const auto& loop : loops)
            loopsKept.push_back(net::make_work_guard(*loop));
    }
    // The loops, each with its poller and a record of each connection it may hold made now.
    static std::vector<std::unique_ptr<net::io_context>> makeLoops(int count);
    net::io_context& loopInTurn()
    {
        return *loops[nextLoop.fetch_add(1, std::memory_order_relaxed) % loops.size()];
    }
    void startAccepting();
    void stopAccepting();
    void acceptLoop();
    // A connection counted for its address (connectionOpened), served until it ends.
    void serve(tcp::socket socket, std::string address);
    void watchForQuiet();
};

} // namespace appserver
