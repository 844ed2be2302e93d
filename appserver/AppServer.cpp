#include "appserver/AppServer.h"

#include "appserver/Clock.h"
#include "appserver/Errors.h"
#include "appserver/Login.h"
#include "appserver/Storage.h"
#include "server/filters/CipherFilters.h"

#include <QByteArray>
#include <QRegularExpression>
#include <httplib.h>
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

// Takes the hex digits after "dssession=", so "dssession=1a2b,dssessionexpires=900" gives "1a2b".
// An empty result means the request names no session, which handleCall answers by logging in.
QString sessionIdOf(const httplib::Request& req)
{
    static const QRegularExpression re(u"dssession=([0-9a-fA-F]+)"_s);
    const auto m = re.match(QString::fromStdString(req.get_header_value("Pragma")));
    return m.hasMatch() ? m.captured(1) : QString();
}

// Undoes the client's filters on a request body, from the last filter to the first. Requests of
// one session can run on different workers and share its filter objects, so the session's mutex
// lets one body through at a time; it is released before the handler runs.
QByteArray filterIn(Session& s, QByteArray body)
{
    std::lock_guard lock(s.filterMutex);
    for (auto it = s.filters.rbegin(); it != s.filters.rend(); ++it)
        body = (*it)->ProcessOutput(body);
    return body;
}

// Counterpart of filterIn for answers: the same last-to-first walk and the same mutex, but through
// ProcessInput. Changing the order in one of the two without the clients would garble bodies once
// more than one filter is configured.
QByteArray filterOut(Session& s, QByteArray body)
{
    std::lock_guard lock(s.filterMutex);
    for (auto it = s.filters.rbegin(); it != s.filters.rend(); ++it)
        body = (*it)->ProcessInput(body);
    return body;
}

// Sends a body through the session's filters when there are any, and plain otherwise; a null
// session also means plain. The content type describes the body before filtering, and
// X-DS-Filtered marks that the bytes were changed.
void reply(httplib::Response& res, Session* s, int status, const std::string& body, const char* type)
{
    res.status = status;
    if (s && !s->filters.empty()) {
        const QByteArray out = filterOut(*s, QByteArray::fromStdString(body));
        res.set_header("X-DS-Filtered", "1");
        res.set_content(out.toStdString(), type);
    } else {
        res.set_content(body, type);
    }
}

} // namespace

// The session store is built from m_config, not from the moved-from argument, so m_config has to
// stay declared before m_sessions in the class. Filters must be registered before makeFilters()
// looks them up.
AppServer::AppServer(ServerConfig config, Storage& storage)
    : m_config(std::move(config))
    , m_storage(storage)
    , m_sessions(m_config.sessionIdleSeconds)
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
    // A std::thread destroyed while still joinable ends the process, so the loop is stopped and
    // joined first.
    stop();
}

int AppServer::bind(const QString& address, int port, const QString& certFile, const QString& keyFile)
{
    // Either name alone selects TLS, so a half-filled configuration does not quietly fall back to
    // plain HTTP.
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
    const size_t workers = size_t(m_config.workerThreads);
    // The HTTP library owns the pool returned here and deletes it when its loop ends.
    m_http->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    m_http->set_keep_alive_max_count(100000);
    m_http->set_keep_alive_timeout(30);
    m_http->set_tcp_nodelay(true); // an answer goes out in several writes; do not wait between them
    m_http->set_read_timeout(30, 0);
    m_http->Post("/datasnap/rest/CloseSession/?",
        [this](const httplib::Request& req, httplib::Response& res) { handleClose(req, res); });
    // Routes are tried in the order they are registered. The general pattern below also fits
    // DSAdmin/GetPlatformName, so this one must stay ahead of it. Method names may come wrapped in
    // quotes, raw or as %22.
    m_http->Post(R"(/datasnap/rest/DSAdmin/(%22|")?GetPlatformName(%22|")?/?)",
        [this](const httplib::Request& req, httplib::Response& res) { handleOpen(req, res); });
    m_http->Post(R"(/datasnap/rest/([A-Za-z0-9_]+)/(%22|")?([A-Za-z0-9_]+)(%22|")?/?)",
        [this](const httplib::Request& req, httplib::Response& res) { handleCall(req, res); });
    // Catches what handleOpen and handleClose let through, and what login() throws besides
    // ServerError; handleCall turns failures of the call itself into answers on its own.
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(errorBody(CodeGeneral, u"Server: vnitřní chyba serveru."_s), jsonType);
    });
    int listening = -1;
    // Runs while the socket is being bound and keeps its descriptor, so that listen() can be
    // repeated on it below.
    m_http->set_socket_options([&listening](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    const std::string host = address.toStdString();
    // Port 0 lets the system pick a free port, which is then the return value. Failure becomes -1
    // in both branches, so one test covers them.
    const int bound
        = port == 0 ? m_http->bind_to_any_port(host) : (m_http->bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    // The library listens with a backlog of 5, which drops connections when many clients
    // connect at once; widen it on the same socket.
    if (listening >= 0)
        ::listen(listening, SOMAXCONN);
    return bound;
}

void AppServer::run()
{
    // Blocks until stop() is called; start() runs it on a thread of its own.
    m_http->listen_after_bind();
}

void AppServer::start()
{
    m_thread = std::thread([this] { run(); });
    // stop() does nothing before the loop runs, so wait for it.
    while (!m_http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AppServer::stop()
{
    // Ending the loop comes first, as join() waits for run() to return. Calling this again, or
    // without a started thread, does no harm: each part is tested before use.
    if (m_http)
        m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Builds a fresh set of filters in the configured order, one set for each session. The constructor
// discards its set and uses the call only to test the configuration.
std::vector<std::shared_ptr<platform::TransportFilter>> AppServer::makeFilters() const
{
    std::vector<std::shared_ptr<platform::TransportFilter>> out;
    for (const ConfigFilter& f : m_config.filters) {
        std::shared_ptr<platform::TransportFilter> filter
            = platform::TransportFilterRegistry::instance().create(f.id);
        if (!filter)
            throw std::runtime_error("unknown transport filter " + f.id.toStdString());
        for (const auto& [name, value] : f.parameters) {
            // "key" is skipped because the constructor has already handed it to the filter; any
            // other parameter the filter refuses stops the build.
            if (name != QLatin1String("key") && !filter->SetParameterValue(name, value))
                throw std::runtime_error(
                    "the filter " + f.id.toStdString() + " refuses " + name.toStdString());
        }
        out.push_back(std::move(filter));
    }
    return out;
}

// The expiry sent is the idle time allowed in milliseconds, not a point in time.
void AppServer::setSessionHeader(httplib::Response& res, const Session& session) const
{
    res.set_header("Pragma",
        u"dssession=%1,dssessionexpires=%2"_s.arg(session.id).arg(m_sessions.expiresInMs()).toStdString());
}

// Opens a session from Basic credentials, or fills in the error answer and returns null, in which
// case the caller must leave the response alone. Missing credentials give 401 with a challenge;
// malformed or refused ones give 403 with the error's code.
std::shared_ptr<Session> AppServer::login(const httplib::Request& req, httplib::Response& res)
{
    const std::string auth = req.get_header_value("Authorization");
    // rfind limited to position 0 is a test for the prefix; its six characters are cut off before
    // decoding.
    if (auth.rfind("Basic ", 0) != 0) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"REST\"");
        res.set_content(errorBody(CodeGeneral, u"Přihlášení: Chybí přihlašovací údaje."_s), jsonType);
        return nullptr;
    }
    const QString decoded
        = QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6))));
    // The first colon divides the two parts, so a password may contain colons: "1.2@p@jan:a:b"
    // gives the user "1.2@p@jan" and the password "a:b".
    const qsizetype colon = decoded.indexOf(QLatin1Char(':'));
    try {
        if (colon < 0)
            throw ServerError(CodeGeneral, u"Přihlášení: Chybné přihlašovací údaje."_s);
        UserIdentity user = authenticate(m_storage, m_config, decoded.left(colon), decoded.mid(colon + 1));
        auto session = m_sessions.open(std::move(user), makeFilters());
        setSessionHeader(res, *session);
        return session;
    } catch (const ServerError& e) {
        res.status = 403;
        res.set_content(errorBody(e.code(), e.message()), jsonType);
    }
    return nullptr;
}

// Logs in and lists the configured filters by name with empty parameters. The answer itself goes
// out unfiltered.
void AppServer::handleOpen(const httplib::Request& req, httplib::Response& res)
{
    const auto session = login(req, res);
    if (!session)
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
    // An unknown or empty id removes nothing and gets the same answer. A call still running keeps
    // its session alive through its own shared pointer.
    m_sessions.close(sessionIdOf(req));
    res.set_content(R"({"result":[]})", jsonType);
}

void AppServer::handleCall(const httplib::Request& req, httplib::Response& res)
{
    // Groups 2 and 4 are the optional quotes, so the names are in groups 1 and 3.
    const QString module = QString::fromStdString(req.matches[1].str());
    const QString method = QString::fromStdString(req.matches[3].str());

    std::shared_ptr<Session> session;
    const QString sid = sessionIdOf(req);
    if (!sid.isEmpty()) {
        session = m_sessions.find(sid);
        if (!session) {
            // There is no session whose filters could be applied, so this answer goes out plain.
            res.status = 403;
            res.set_content(R"({"SessionExpired":"Relace: Relace vypršela nebo neexistuje."})", jsonType);
            return;
        }
        // Set before the call runs, so that failed answers carry the session too. On the other
        // branch login() has set it.
        setSessionHeader(res, *session);
    } else {
        session = login(req, res);
        if (!session)
            return;
    }

    try {
        const QByteArray body = filterIn(*session, QByteArray::fromStdString(req.body));
        // The last argument turns parse exceptions off; bad JSON comes back as a discarded value
        // and is refused together with values that are not objects.
        const nlohmann::json request
            = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
        if (request.is_discarded() || !request.is_object())
            throw badRequest(u"tělo požadavku není objekt JSON."_s);
        // An absent "_parameters" counts as an empty array. Both choices are const values that
        // outlive the call, so the reference binds without a copy.
        static const nlohmann::json noParameters = nlohmann::json::array();
        const nlohmann::json& parameters
            = request.contains("_parameters") ? request["_parameters"] : noParameters;
        if (!parameters.is_array())
            throw badRequest(u"_parameters není pole."_s);
        const Method* found = m_methods.find(module, method);
        if (!found)
            throw ServerError(CodeUnknownMethod, u"Metoda: neznámá metoda %1.%2."_s.arg(module, method));
        CallContext ctx { m_storage, m_sessions, m_config, session->user };
        const Answer a = found->handler(ctx, Params(found->signature, parameters));
        if (a.isStream) {
            reply(res, session.get(), 200, a.stream.toStdString(), "application/octet-stream");
        } else {
            nlohmann::ordered_json out;
            out["result"] = a.result;
            reply(res, session.get(), 200, out.dump(), jsonType);
        }
    } catch (const ServerError& e) {
        // Errors meant for the client keep their code and text, and are filtered like any other
        // answer.
        reply(res, session.get(), 500, errorBody(e.code(), e.message()), jsonType);
    } catch (const std::exception& e) {
        // The details go to the log; the client gets only the general message.
        qWarning("%s.%s failed: %s", qPrintable(module), qPrintable(method), e.what());
        reply(res, session.get(), 500, errorBody(CodeGeneral, u"Server: vnitřní chyba serveru."_s), jsonType);
    }
}

} // namespace appserver
