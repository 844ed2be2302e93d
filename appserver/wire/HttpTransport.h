#pragma once

// The HTTP transport's own header, of the transport's files only: Boost.Beast over Boost.Asio.

#include "appserver/wire/Allocator.h"
#include "appserver/wire/AppServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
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
    net::thread_pool workers;
    const int workerCount;
    net::thread_pool bulk; // the calls of large bodies, below the workers
    net::thread_pool uploads; // the uploads, one a place, below the workers too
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
        , workers(size_t(workerCount))
        , workerCount(workerCount)
        , bulk(BulkThreads)
        , uploads(size_t(s.m_config.uploadsAtOnce))
    {
    }
    void accept();
    void serve(tcp::socket socket);
    void watchForQuiet();
};

} // namespace appserver
