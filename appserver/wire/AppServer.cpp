#include "appserver/wire/AppServer.h"

#include "appserver/access/Login.h"
#include "appserver/store/Clock.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/ByteArrayParam.h"
#include "appserver/wire/ConnectionPool.h"
#include "appserver/wire/DuplicateKeys.h"
#include "platform/JsonDepth.h"
#include "server/filters/CipherFilters.h"

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <cstdlib>
#include <httplib.h>
#include <netdb.h>
#include <optional>
#include <pthread.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

const char* const jsonType = "application/json";

std::string errorBody(int code, const QString& message)
{
    nlohmann::ordered_json e;
    e["error"] = message.toStdString();
    e["code"] = code;
    return e.dump();
}

// The id stands as one whole item of the Pragma list: "dssession=<32 hex digits>".
QString sessionIdOf(const httplib::Request& req)
{
    static const QRegularExpression re(u"(?:^|,)\\s*dssession=([0-9a-fA-F]{32})\\s*(?:,|$)"_s);
    const auto m = re.match(QString::fromStdString(req.get_header_value("Pragma")));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// A request that names a session at all, well formed or not, is judged by that session.
bool namesSession(const httplib::Request& req)
{
    return req.get_header_value("Pragma").find("dssession") != std::string::npos;
}

// The credentials of a Basic header; the scheme name is case-insensitive. Empty when none.
std::optional<QByteArray> basicCredentials(const httplib::Request& req)
{
    const QByteArray auth = QByteArray::fromStdString(req.get_header_value("Authorization")).trimmed();
    const qsizetype space = auth.indexOf(' ');
    if (space < 0 || auth.left(space).toLower() != "basic")
        return std::nullopt;
    return QByteArray::fromBase64(auth.mid(space + 1).trimmed());
}

std::pair<std::string, int> numericAddress(const sockaddr_storage& a, socklen_t length)
{
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a), length, host, sizeof host, port, sizeof port,
            NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return { {}, -1 };
    return { host, std::atoi(port) };
}

// The library keeps a connection open after any answer, and would go on to read a refused body
// as further requests. Its socket is not handed to us, so once the answer is out, find the socket
// by its two addresses and shut it: the library's next read ends the connection.
void endConnection(const httplib::Request& req)
{
    QDir fds(u"/proc/self/fd"_s);
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok)
            continue;
        sockaddr_storage peer {};
        sockaddr_storage local {};
        socklen_t peerLength = sizeof peer;
        socklen_t localLength = sizeof local;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
            continue;
        if (numericAddress(peer, peerLength) == std::pair(req.remote_addr, req.remote_port)
            && numericAddress(local, localLength) == std::pair(req.local_addr, req.local_port)) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

void refuseEarly(httplib::Response& res, int status, const std::string& body)
{
    // The body is not read, so the connection cannot carry another request: see the logger.
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(body, jsonType);
}

// True when the text holds at most `most` JSON values, counting each array and object, each item
// after the first (a comma) and each member's value (a colon): an upper bound of the nodes of its
// tree. One pass, skipping string contents; it does not check that the text is JSON.
bool jsonValuesWithin(std::string_view text, qint64 most)
{
    qint64 values = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{' || c == ',' || c == ':') {
            if (++values > most)
                return false;
        }
    }
    return true;
}

const char* const sessionExpired = R"({"SessionExpired":"Relace: Relace vypršela nebo neexistuje."})";

QByteArray filterIn(Session& s, QByteArray body)
{
    std::lock_guard lock(s.filterMutex);
    for (auto it = s.filters.rbegin(); it != s.filters.rend(); ++it)
        body = (*it)->ProcessOutput(body);
    return body;
}

QByteArray filterOut(Session& s, QByteArray body)
{
    std::lock_guard lock(s.filterMutex);
    for (auto it = s.filters.rbegin(); it != s.filters.rend(); ++it)
        body = (*it)->ProcessInput(body);
    return body;
}

// The one place an answer leaves block by block (chunked): each block is asked of the answer as
// the socket has taken the one before, so the server holds one block of it at a time. The blocks
// are made on this thread, the one that made the answer. Through a session's filters an answer is
// joined first, as they need it whole.
void replyBlocks(httplib::Response& res, TextBlocks blocks)
{
    res.status = 200;
    auto next = std::make_shared<TextBlocks>(std::move(blocks));
    auto block = std::make_shared<std::string>();
    auto sent = std::make_shared<size_t>(0);
    res.set_chunked_content_provider(
        jsonType,
        [next, block, sent](size_t, httplib::DataSink& sink) {
            block->clear();
            try {
                if (!*next || !(*next)(*block)) {
                    sink.done();
                    return true;
                }
            } catch (const std::exception& e) {
                // The status is sent already: the answer breaks off, and the client reports it.
                qWarning("an answer broke off while being written: %s", e.what());
                return false;
            }
            *sent += block->size();
            return block->empty() || sink.write(block->data(), block->size());
        },
        // What the answer held goes once it is sent or dropped, and the memory a large one was
        // built in goes back to the system.
        [next, block, sent](bool) {
            *next = nullptr;
            std::string().swap(*block);
            giveBackAfterAnswer(*sent);
        });
}

void reply(httplib::Response& res, Session* s, int status, std::string body, const char* type)
{
    res.status = status;
    if (s && !s->filters.empty()) {
        const QByteArray out = filterOut(*s, QByteArray::fromStdString(body));
        res.set_header("X-DS-Filtered", "1");
        res.set_content(out.toStdString(), type);
    } else {
        // Moved, not copied: a large answer is in memory once.
        res.body = std::move(body);
        res.set_header("Content-Type", type);
    }
}

} // namespace

AppServer::AppServer(ServerConfig config, Storage& storage)
    : m_config(std::move(config))
    , m_storage(storage)
    , m_sessions(m_config.sessionIdleSeconds, m_config.maxSessionsPerAccount)
{
    addAllMethods(m_methods);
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

AppServer::~AppServer()
{
    stop();
}

int AppServer::bind(const QString& address, int port, const QString& certFile, const QString& keyFile)
{
    if (!certFile.isEmpty() || !keyFile.isEmpty()) {
        auto ssl = std::make_unique<httplib::SSLServer>(
            certFile.toLocal8Bit().constData(), keyFile.toLocal8Bit().constData());
        if (!ssl->is_valid())
            throw std::runtime_error("the certificate or the key cannot be read");
        m_http = std::move(ssl);
    } else {
        m_http = std::make_unique<httplib::Server>();
    }
    m_http->set_payload_max_length(size_t(m_config.maxBodyBytes));
    // A kept-alive connection holds its worker, so the pool must cover the concurrent clients.
    const size_t workers = size_t(boundedWorkers(m_config.workerThreads));
    const size_t most = size_t(m_config.connectionThreads);
    m_http->new_task_queue = [this, workers, most] {
        return new ConnectionPool(workers, most,
            ConnectionLimits { m_port, m_config.connectionsPerAddress, m_config.headerSeconds });
    };
    // The library bounds each wait for the socket, not a whole request: a client that trickles
    // bytes loses its worker after one silent read timeout, and a kept-alive connection is let go
    // after a few idle seconds and a bounded number of requests.
    m_http->set_keep_alive_max_count(size_t(m_config.keepAliveMaxRequests));
    m_http->set_keep_alive_timeout(m_config.keepAliveSeconds);
    m_http->set_tcp_nodelay(true); // an answer goes out in several writes; do not wait between them
    m_http->set_read_timeout(m_config.readTimeoutSeconds, 0);
    m_http->set_write_timeout(m_config.readTimeoutSeconds, 0);
    // The library calls its logger once an answer is written.
    m_http->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        ConnectionPool::answered();
        if (res.get_header_value("Connection") == "close" && !ConnectionPool::endCurrent())
            endConnection(req);
    });
    m_http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        ConnectionPool::headerArrived();
        return frontCheck(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                    : httplib::Server::HandlerResponse::Handled;
    });
    m_http->Post("/datasnap/rest/CloseSession/?",
        [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            skipBody(req, res, read);
            handleClose(req, res);
        });
    m_http->Post(R"(/datasnap/rest/DSAdmin/(%22|")?GetPlatformName(%22|")?/?)",
        [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            handleOpen(req, res, read);
        });
    m_http->Post(R"(/datasnap/rest/([A-Za-z0-9_]+)/(%22|")?([A-Za-z0-9_]+)(%22|")?/?)",
        [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
            handleCall(req, res, read);
        });
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(errorBody(CodeGeneral, u"Server: vnitřní chyba serveru."_s), jsonType);
    });
    int listening = -1;
    m_http->set_socket_options([&listening](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    const std::string host = address.toStdString();
    const int bound
        = port == 0 ? m_http->bind_to_any_port(host) : (m_http->bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    m_port = bound;
    // The library listens with a backlog of 5, which drops connections when many clients
    // connect at once; widen it on the same socket.
    if (listening >= 0)
        ::listen(listening, SOMAXCONN);
    return bound;
}

void AppServer::run()
{
    m_http->listen_after_bind();
}

void AppServer::start()
{
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "kormid-listen");
        run();
    });
    // stop() does nothing before the loop runs, so wait for it.
    while (!m_http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AppServer::stop()
{
    if (m_http)
        m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_jobs.stop();
}

bool AppServer::frontCheck(const httplib::Request& req, httplib::Response& res)
{
    // Decided on the headers alone, before a byte of the body is read. A request that is to be
    // refused but brings a small body of known length goes on, so its answer keeps the connection.
    const bool small = smallBody(req);
    if (req.method != "POST" || req.path.rfind("/datasnap/rest/", 0) != 0) {
        if (small)
            return true;
        refuseEarly(res, 404, errorBody(CodeUnknownMethod, u"Metoda: neznámá adresa."_s));
        return false;
    }
    if (req.has_header("Content-Length")
        && std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10)
            > quint64(m_config.maxBodyBytes)) {
        refuseEarly(
            res, 413, errorBody(CodeBadRequest, u"Chybný požadavek: tělo požadavku je příliš velké."_s));
        return false;
    }
    if (namesSession(req)) {
        const QString sid = sessionIdOf(req);
        if (small || (!sid.isEmpty() && m_sessions.find(sid)))
            return true;
        refuseEarly(res, 403, sessionExpired);
        return false;
    }
    if (small || basicCredentials(req))
        return true;
    if (req.path.rfind("/datasnap/rest/CloseSession", 0) == 0) {
        refuseEarly(res, 200, R"({"result":[]})"); // nothing of its own to close
        return false;
    }
    refuseEarly(res, 401, errorBody(CodeGeneral, u"Přihlášení: Chybí přihlašovací údaje."_s));
    res.set_header("WWW-Authenticate", "Basic realm=\"REST\"");
    return false;
}

bool AppServer::smallBody(const httplib::Request& req)
{
    return !req.has_header("Transfer-Encoding")
        && std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) <= SmallBodyBytes;
}

void AppServer::skipBody(
    const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read)
{
    if (smallBody(req))
        read([](const char*, size_t) { return true; });
    else
        res.set_header("Connection", "close");
}

bool AppServer::readBody(const httplib::Request& req, httplib::Response& res,
    const httplib::ContentReader& read, std::string* body) const
{
    // The library holds only a body with a length to its limit; a chunked one is held here.
    std::string received;
    bool tooLarge = false;
    const size_t limit = size_t(m_config.maxBodyBytes);
    // A body of known length is held in one piece from the start, not regrown as it arrives.
    bool lengthKnown = false;
    const qulonglong length
        = QByteArray::fromStdString(req.get_header_value("Content-Length")).toULongLong(&lengthKnown);
    if (lengthKnown)
        received.reserve(size_t(std::min<qulonglong>(limit, length)));
    const bool complete = read([&](const char* data, size_t length) {
        if (received.size() + length > limit) {
            tooLarge = true;
            return false;
        }
        received.append(data, length);
        return true;
    });
    if (complete) {
        if (body)
            *body = std::move(received);
        return true;
    }
    refuseEarly(res, tooLarge ? 413 : 400,
        errorBody(CodeBadRequest,
            tooLarge ? u"Chybný požadavek: tělo požadavku je příliš velké."_s
                     : u"Chybný požadavek: tělo požadavku nelze přečíst."_s));
    return false;
}

std::vector<std::shared_ptr<platform::TransportFilter>> AppServer::makeFilters() const
{
    std::vector<std::shared_ptr<platform::TransportFilter>> out;
    for (const ConfigFilter& f : m_config.filters) {
        std::shared_ptr<platform::TransportFilter> filter
            = platform::TransportFilterRegistry::instance().create(f.id);
        if (!filter)
            throw std::runtime_error("unknown transport filter " + f.id.toStdString());
        for (const auto& [name, value] : f.parameters) {
            if (name != QLatin1String("key") && !filter->SetParameterValue(name, value))
                throw std::runtime_error(
                    "the filter " + f.id.toStdString() + " refuses " + name.toStdString());
        }
        out.push_back(std::move(filter));
    }
    return out;
}

void AppServer::setSessionHeader(httplib::Response& res, const Session& session) const
{
    res.set_header("Pragma",
        u"dssession=%1,dssessionexpires=%2"_s.arg(session.id).arg(m_sessions.expiresInMs()).toStdString());
}

std::shared_ptr<Session> AppServer::login(const httplib::Request& req, httplib::Response& res)
{
    const std::optional<QByteArray> credentials = basicCredentials(req);
    if (!credentials) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"REST\"");
        res.set_content(errorBody(CodeGeneral, u"Přihlášení: Chybí přihlašovací údaje."_s), jsonType);
        return nullptr;
    }
    const QString decoded = QString::fromUtf8(*credentials);
    const qsizetype colon = decoded.indexOf(QLatin1Char(':'));
    try {
        if (colon < 0)
            throw ServerError(CodeGeneral, u"Přihlášení: Chybné přihlašovací údaje."_s);
        UserIdentity user = authenticate(m_storage, m_config, decoded.left(colon), decoded.mid(colon + 1),
            &m_loginGuard, QString::fromStdString(req.remote_addr));
        auto session = m_sessions.open(std::move(user), makeFilters());
        setSessionHeader(res, *session);
        return session;
    } catch (const ServerError& e) {
        res.status = 403;
        res.set_content(errorBody(e.code(), e.message()), jsonType);
    }
    return nullptr;
}

void AppServer::handleOpen(
    const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read)
{
    const auto session = login(req, res);
    if (!session) {
        skipBody(req, res, read);
        return;
    }
    if (!readBody(req, res, read))
        return;
    nlohmann::ordered_json body;
    body["result"] = { "Linux" };
    nlohmann::ordered_json filters = nlohmann::ordered_json::object();
    for (const ConfigFilter& f : m_config.filters)
        filters[f.id.toStdString()] = nlohmann::ordered_json::object();
    body["filters"] = filters;
    res.set_content(body.dump(), jsonType);
}

void AppServer::handleClose(const httplib::Request& req, httplib::Response& res)
{
    // Only the session the request names as its own in Pragma; an unknown one was refused in front.
    m_sessions.close(sessionIdOf(req));
    res.set_content(R"({"result":[]})", jsonType);
}

void AppServer::handleCall(
    const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read)
{
    const QString module = QString::fromStdString(req.matches[1].str());
    const QString method = QString::fromStdString(req.matches[3].str());

    // Who calls is settled before the body is read.
    std::shared_ptr<Session> session;
    const QString sid = sessionIdOf(req);
    if (namesSession(req)) {
        session = sid.isEmpty() ? nullptr : m_sessions.find(sid);
        if (!session) {
            skipBody(req, res, read);
            res.status = 403;
            res.set_content(sessionExpired, jsonType);
            return;
        }
        setSessionHeader(res, *session);
    } else {
        session = login(req, res);
        if (!session) {
            skipBody(req, res, read);
            return;
        }
        // A call that brings its password instead of a session leaves no session behind.
        m_sessions.close(session->id);
        res.headers.erase("Pragma");
    }
    std::string received;
    if (!readBody(req, res, read, &received))
        return;

    try {
        if (!session->filters.empty())
            received = filterIn(*session, QByteArray::fromStdString(received)).toStdString();
        const Method* found = m_methods.find(module, method);
        if (!found)
            throw ServerError(CodeUnknownMethod, u"Metoda: neznámá metoda %1.%2."_s.arg(module, method));
        // A document's bytes go straight into bytes; the rest of the text is parsed as usual.
        QByteArray bytes;
        bool bytesTaken = false;
        if (const auto at = bytesParameter(found->signature))
            bytesTaken = takeByteArray(received, *at, m_config.maxDocumentBytes, bytes);
        const std::string_view body = received;
        if (!wire::jsonDepthWithin(body))
            throw badRequest(u"JSON je zanořen hlouběji než %1 úrovní."_s.arg(wire::MaxJsonDepth));
        // A tree costs tens of bytes a value, whatever the text spends on it.
        if (!jsonValuesWithin(body, m_config.maxJsonValues))
            throw badRequest(u"požadavek má více než %1 hodnot JSON."_s.arg(m_config.maxJsonValues));
        const nlohmann::json request
            = nlohmann::json::parse(body.begin(), body.end(), refuseDuplicateKeys(), false);
        std::string().swap(received); // the tree holds what is left of it
        if (request.is_discarded() || !request.is_object())
            throw badRequest(u"tělo požadavku není objekt JSON."_s);
        static const nlohmann::json noParameters = nlohmann::json::array();
        const nlohmann::json& parameters
            = request.contains("_parameters") ? request["_parameters"] : noParameters;
        if (!parameters.is_array())
            throw badRequest(u"_parameters není pole."_s);
        CallContext ctx { m_storage, m_sessions, m_config, session->user, *session, m_jobs };
        Answer a = found->handler(ctx, Params(found->signature, parameters, bytesTaken ? &bytes : nullptr));
        if (a.isStream) {
            reply(res, session.get(), 200, a.stream.toStdString(), "application/octet-stream");
        } else if (a.streamed() && session->filters.empty()) {
            replyBlocks(res, a.bodyBlocks());
        } else {
            reply(res, session.get(), 200, a.body(), jsonType);
        }
    } catch (const ServerError& e) {
        reply(res, session.get(), 500, errorBody(e.code(), e.message()), jsonType);
    } catch (const std::exception& e) {
        qWarning("%s.%s failed: %s", qPrintable(module), qPrintable(method), e.what());
        reply(res, session.get(), 500, errorBody(CodeGeneral, u"Server: vnitřní chyba serveru."_s), jsonType);
    }
}

} // namespace appserver
