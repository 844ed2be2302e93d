#include "appserver/wire/HttpTransport.h"

#include "appserver/store/Storage.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/HttpConnection.h"

#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>

// The transport's sockets: the connections accepted and served, and the memory given back when the
// server is quiet.

namespace appserver {

namespace {

// Connections taken at once when the one awaited has come.
constexpr int AcceptAtOnce = 256;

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

} // namespace

void AppServer::Transport::accept()
{
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors, most likely: the connections waiting are taken once some close.
            static std::atomic<bool> told = false;
            if (!told.exchange(true))
                qWarning("kormid-appserver: cannot accept a connection: %s", ec.message().c_str());
            acceptPause.expires_after(std::chrono::milliseconds(50));
            acceptPause.async_wait([this](beast::error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        serve(std::move(socket));
        // The connections waiting behind it are taken now, not one a turn of the I/O threads: under
        // thousands of reconnections a second each accept waited behind every handler queued
        // meanwhile, and a client's new connection waited for all of them.
        for (int i = 0; i < AcceptAtOnce; ++i) {
            beast::error_code next;
            tcp::socket waiting(net::make_strand(ioc));
            acceptor.accept(waiting, next);
            if (next)
                break; // none waits (the acceptor does not block), or a fault the next wait reports
            serve(std::move(waiting));
        }
        accept();
    });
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

void AppServer::Transport::serve(tcp::socket socket)
{
    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    std::string address = remote.address().to_string();
    if (!server.connectionOpened(address))
        return; // closed as it goes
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
