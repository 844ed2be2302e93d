#include "appserver/wire/AppServer.h"

#include "appserver/sched/Threads.h"
#include "appserver/store/Clock.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/HttpTransport.h"
#include "appserver/wire/ServerWire.h"
#include "server/filters/CipherFilters.h"

#include <algorithm>
#include <limits>
#include <pthread.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

// The server's parts, its start and its stop.

namespace appserver {

namespace {

// Many slow clients each hold a descriptor: take as many as the system lets the process have.
void raiseOpenFileLimit()
{
    rlimit r {};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &r) != 0)
            qWarning("kormid-appserver: the open-file limit stays at its soft value");
    }
}

// What the server keeps under its descriptor limit for itself, never for connections: each database
// connection a thread may open (its file, its log, its shared memory, a sort's temporary files),
// those of the storage's read helpers and log keeper, the spill files of large answers, and its own
// few (the loops, the log, the listening socket).
constexpr int FilesPerDatabaseConnection = 5;
constexpr int MinConnections = 16;
constexpr int SpillFilesKept = 32;
constexpr int OwnFiles = 32;

// Starts the threads of every loop but the first, which run() runs. A refused thread is thrown with
// the loops stopped and no thread of theirs left running: the server does not start.
void startLoops(AppServer::Transport& t)
{
    std::lock_guard lock(t.runMutex);
    try {
        for (size_t i = 1; i < t.loops.size(); ++i) {
            // A connection's thread does a little each time a client wakes it.
            t.ioThreads.push_back(startThread(
                "kormid-io", [&t, i] { t.loops[i]->run(); }, Turns::Short));
        }
    } catch (const ThreadRefused&) {
        for (const auto& loop : t.loops)
            loop->stop();
        for (std::thread& io : t.ioThreads)
            io.join();
        t.ioThreads.clear();
        throw;
    }
}

int descriptorsKept(const ServerConfig& c, const Storage& storage, int workers, int loops)
{
    const int callThreads = workers + AppServer::Transport::BulkThreads + c.uploadsAtOnce;
    // The login threads, the known lane's own, the jobs', the storage's watch and log keeper, and
    // the main thread's.
    const int connections = callThreads + storage.readHelpers() + c.loginThreads + 5;
    return connections * FilesPerDatabaseConnection + SpillFilesKept + OwnFiles + 2 * loops;
}

} // namespace

AppServer::AppServer(ServerConfig config, Storage& storage)
    : m_config(std::move(config))
    , m_storage(storage)
    , m_sessions(m_config.sessionIdleSeconds, m_config.maxSessionsPerAccount, m_config.maxAccountStagedRows)
    , m_passwordCalls(
          std::make_shared<AccountBound>(m_config.maxCallsPerSession, std::numeric_limits<qint64>::max()))
    , m_answers(std::make_shared<AccountBound>(
          m_config.answerBytesPerAccount, m_config.answerBytesTotal, AccountBound::Sharing::Fair))
    , m_spill(std::make_shared<AccountBound>(
          m_config.spillBytesPerAccount, m_config.spillBytesTotal, AccountBound::Sharing::Fair))
    , m_bodies(std::make_shared<AccountBound>(
          m_config.bodyBytesPerAccount, m_config.bodyBytesTotal, AccountBound::Sharing::Fair))
    , m_bulk(std::make_shared<AccountBound>(
          std::min(m_config.bulkQueuePerAccount, m_config.bulkQueue), m_config.bulkQueue))
    , m_uploadPlaces(std::make_shared<AccountBound>(
          std::min(m_config.uploadsPerAccount, m_config.uploadsAtOnce), m_config.uploadsAtOnce))
    , m_passwordChecks(std::make_unique<PasswordChecks>(
          m_config.loginThreads, m_config.loginQueue, m_config.loginQueuePerAccount))
{
    addAllMethods(m_methods);
    m_storage.setLockWait(std::chrono::seconds(m_config.lockWaitSeconds));
    registerCipherFilters();
    if (!m_config.clock.isEmpty())
        setServerClock(parseClock(m_config.clock));
    // The 3DES key is that filter's only setting; it must match the clients' transport key.
    for (const ConfigFilter& f : m_config.filters) {
        if (f.id == T3DESFilter::Name()) {
            const auto key = f.parameters.find(u"key"_s);
            setT3DESFilterKey(key == f.parameters.end() ? QByteArray() : key->second.toUtf8());
        }
    }
    makeFilters(); // a filter the configuration names but nobody registered fails here, at start
}

void AppServer::addMethod(const QString& module, const QString& method, Signature signature, Handler handler)
{
    m_methods.add(module, method, std::move(signature), std::move(handler));
}

int AppServer::callsWaiting() const
{
    if (!m_transport)
        return 0;
    return m_transport->workers.waiting() + m_transport->bulk.waiting() + m_transport->uploads.waiting();
}

WireReply AppServer::refusal(int status, const QString& message, const Session* session, int code) const
{
    WireReply r = reply(const_cast<Session*>(session), status, errorBody(code, message), jsonType);
    r.close = true;
    return r;
}

std::pair<std::string, std::string> AppServer::sessionHeader(const Session& session) const
{
    return { "Pragma",
        u"dssession=%1,dssessionexpires=%2"_s.arg(session.id).arg(m_sessions.expiresInMs()).toStdString() };
}

AppServer::~AppServer()
{
    stop();
    m_storage.countParts().setRunningWorkers({});
    m_transport.reset();
}

int AppServer::bind(const QString& address, int port, const QString& certFile, const QString& keyFile)
{
    raiseOpenFileLimit();
    const int longCallSlots
        = m_config.longCallSlots > 0 ? m_config.longCallSlots : std::max(1, affinityProcessors() / 2);
    m_transport = std::make_unique<Transport>(*this, boundedWorkers(m_config.workerThreads), longCallSlots);
    Transport& t = *m_transport;
    // A new search's count is split only where the server's own running calls leave processors.
    m_storage.countParts().setRunningWorkers(
        [&workers = t.workers] { return workers.threads() - workers.idle(); });
    measureConnectionRoom();
    if (!certFile.isEmpty() || !keyFile.isEmpty()) {
        t.tls.emplace(ssl::context::tls_server);
        t.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
            | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        beast::error_code ec;
        t.tls->use_certificate_chain_file(certFile.toLocal8Bit().toStdString(), ec);
        if (!ec)
            t.tls->use_private_key_file(keyFile.toLocal8Bit().toStdString(), ssl::context::pem, ec);
        if (ec)
            throw std::runtime_error("the certificate or the key cannot be read");
    }
    beast::error_code ec;
    const auto ip = net::ip::make_address(address.toStdString(), ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + address.toStdString() + ": not an address");
    const tcp::endpoint at(ip, quint16(port));
    t.acceptor.open(at.protocol(), ec);
    if (!ec)
        t.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        t.acceptor.bind(at, ec);
    if (!ec)
        t.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (!ec)
        t.acceptor.non_blocking(true, ec);
    if (ec)
        throw std::runtime_error(
            "cannot listen on " + address.toStdString() + ":" + std::to_string(port) + ": " + ec.message());
    t.startAccepting();
    t.watchForQuiet();
    startLoops(t);
    return t.acceptor.local_endpoint().port();
}

void AppServer::measureConnectionRoom()
{
    rlimit files {};
    const qint64 limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? qint64(files.rlim_cur)
        : qint64(std::numeric_limits<int>::max());
    const qint64 room = limit
        - descriptorsKept(
            m_config, m_storage, m_transport->workers.threads(), int(m_transport->loops.size()));
    if (room < MinConnections)
        qWarning("kormid-appserver: the open-file limit (%lld) leaves room for few connections",
            static_cast<long long>(limit));
    m_connectionRoom = int(std::clamp<qint64>(room, MinConnections, std::numeric_limits<int>::max()));
    // No share of its own by default: an office behind one address, or an attacker's connections
    // next to its users there, would shut those users out. A full room is made by closing the idle
    // connections of the address that holds the most.
    m_addressShare = m_config.connectionsPerAddress > 0 ? m_config.connectionsPerAddress
                                                        : std::numeric_limits<int>::max();
}

void AppServer::run()
{
    Transport& t = *m_transport;
    {
        std::lock_guard lock(t.runMutex);
        if (t.stopped)
            return;
    }
    shortTurnsHere(); // a connection's thread, as the others
    t.loops.front()->run();
}

void AppServer::start()
{
    Transport& t = *m_transport;
    t.runner = startThread(
        "kormid-io", [&t] { t.loops.front()->run(); }, Turns::Short);
}

void AppServer::stop()
{
    if (!m_transport)
        return;
    Transport& t = *m_transport;
    {
        std::lock_guard lock(t.runMutex);
        t.stopped = true;
    }
    t.stopAccepting();
    for (const auto& loop : t.loops)
        loop->stop();
    if (t.runner.joinable())
        t.runner.join();
    for (std::thread& io : t.ioThreads) {
        if (io.joinable())
            io.join();
    }
    // After the I/O threads: the checks that wait hold their connections, which go with them.
    m_passwordChecks->stop();
    t.workers.join();
    t.bulk.join();
    t.uploads.join();
    t.rememberedLogins.join();
    m_jobs.stop();
}

} // namespace appserver
