#pragma once

// The HTTP transport's own header, of the transport's files only: Boost.Beast over Boost.Asio.

#include "appserver/sched/FairWorkers.h"
#include "appserver/sched/LongCalls.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/AppServer.h"
#include "appserver/wire/LoopInbox.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <list>
#include <memory>
#include <thread>
#include <unistd.h>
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

// A connection waiting for a request's header, to be closed first when the descriptors run out.
class IdleConnection {
public:
    virtual const std::string& address() const = 0;
    virtual void closeIdle() = 0;

protected:
    ~IdleConnection() = default;
};
using IdleConnections = std::list<IdleConnection*>;

struct AppServer::Transport {
    AppServer& server;
    // Of each loop, touched on its thread alone; made before the loops, so it outlives their
    // connections.
    std::vector<IdleConnections> idle;
    // An event loop for each I/O thread, a connection served by one of them in turn: with all the
    // threads on one loop, every event of every connection went through its one lock, and under a
    // flood of connections the threads and the accepting one queued for it.
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> loopsKept; // run until stopped
    // Of each loop: what the workers and the password checks hand to its connections. Made after the
    // loops, and gone before them with the connections it still holds.
    std::vector<std::unique_ptr<LoopInbox>> inboxes;
    std::atomic<size_t> nextLoop = 0;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor;
    // Connections are accepted on a thread of their own: on the I/O threads, busy with thousands of
    // flooding connections, the accept waited its turn while the kernel's queue of connections
    // filled, and a user's connect waited behind the whole queue or was dropped and retried a second
    // later.
    std::thread acceptThread;
    // An eventfd, written to end the accept thread, and by a connection's end while the thread waits
    // for a descriptor to come free.
    int acceptWake = -1;
    std::atomic<bool> awaitingRoom = false;
    SteadyClock::time_point lastRoomMade; // when idle connections were last closed for room
    net::steady_timer quietCheck;
    std::atomic<quint64> requests = 0; // headers read so far
    quint64 requestsSeen = 0; // at the last check
    quint64 requestsGivenBack = 0; // when memory was last given back
    static constexpr int BulkThreads = 2;
    // How long the accept thread, out of descriptors, waits at most, and how often it closes idle
    // connections for room.
    static constexpr std::chrono::milliseconds RoomRound { 100 };
    // The slots of the calls that run long, of every pool: made before them, gone after them.
    LongCalls longCalls;
    FairWorkers workers;
    // The calls of large bodies, and the uploads, one a place: long from their first step of SQLite's,
    // and on background threads, so that neither their database work nor the reading of their bodies
    // takes a processor from the short calls of others.
    FairWorkers bulk;
    FairWorkers uploads;
    // The logins the guard remembers, a read and a digest each: beside the calls' workers, which
    // a session's opening never waits for, and beside the password checks' slow hashes.
    FairWorkers rememberedLogins;
    static constexpr int RememberedLoginThreads = 2;
    std::vector<std::thread> ioThreads;
    std::mutex runMutex;
    std::atomic<bool> stopped = false;
    std::thread runner; // start()'s own

    Transport(AppServer& s, int workerCount, int longCallSlots)
        : server(s)
        , idle(size_t(ioThreadCount(s.m_config.ioThreads)))
        , loops(makeLoops(int(idle.size()), size_t(s.m_config.reservedConnections)))
        , acceptor(*loops.front())
        , quietCheck(*loops.front())
        , longCalls(longCallSlots)
        , workers(workerCount, "kormid-work", &longCalls, LongCalls::BudgetMicros, {}, Turns::Usual,
              &Storage::giveBackThreadMemory)
        , bulk(BulkThreads, "kormid-bulk", &longCalls, 0, {}, Turns::Background,
              &Storage::giveBackThreadMemory)
        , uploads(s.m_config.uploadsAtOnce, "kormid-upload", &longCalls, 0, {}, Turns::Background,
              &Storage::giveBackThreadMemory)
        , rememberedLogins(RememberedLoginThreads, "kormid-login-r", &longCalls, LongCalls::BudgetMicros, {},
              Turns::Usual, &Storage::giveBackThreadMemory)
    {
        for (const auto& loop : loops) {
            loopsKept.push_back(net::make_work_guard(*loop));
            inboxes.push_back(std::make_unique<LoopInbox>(*loop));
        }
    }
    ~Transport()
    {
        if (acceptWake >= 0)
            ::close(acceptWake); // only now: a connection that ends may still write to it
    }
    // The loops, each with its poller and its share of the records of `reserved` connections made
    // now (no more than the open-file limit allows).
    static std::vector<std::unique_ptr<net::io_context>> makeLoops(int count, size_t reserved);
    // The threads that may have made an answer just freed give back what they hold once idle.
    void giveBackWhenIdle()
    {
        workers.giveBackWhenIdle();
        bulk.giveBackWhenIdle();
        uploads.giveBackWhenIdle();
        server.m_storage.giveBackWhenIdle();
    }
    size_t loopInTurn() { return nextLoop.fetch_add(1, std::memory_order_relaxed) % loops.size(); }
    void startAccepting();
    void stopAccepting();
    void acceptLoop();
    // A connection has ended: the accept thread, waiting for a descriptor, takes the next.
    void roomFreed();
    // Out of descriptors: the address that holds the most connections loses a part of those of them
    // that wait for a request, so a new user is served at once.
    void makeRoom();
    // A connection counted for its address (connectionOpened), served on the loop until it ends.
    void serve(tcp::socket socket, std::string address, size_t loop);
    void watchForQuiet();
};

} // namespace appserver
