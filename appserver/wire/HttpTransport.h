#pragma once

// The HTTP transport's own header, of the transport's files only: Boost.Beast over Boost.Asio.

#include "appserver/wire/Allocator.h"
#include "appserver/wire/AppServer.h"
#include "appserver/wire/FairWorkers.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>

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
    net::io_context ioc;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor;
    net::steady_timer acceptPause;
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
        , ioc(ioThreadCount(s.m_config.ioThreads))
        , acceptor(ioc)
        , acceptPause(ioc)
        , quietCheck(ioc)
        , workers(workerCount, "kormid-work")
        , bulk(BulkThreads, "kormid-bulk", BulkNice)
        , uploads(s.m_config.uploadsAtOnce, "kormid-bulk", BulkNice)
    {
    }
    void accept();
    void serve(tcp::socket socket);
    void watchForQuiet();
};

} // namespace appserver
