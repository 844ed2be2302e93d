/*
 * Runs a real HTTP or HTTPS server inside the test process, on its own thread, and answers from
 * what the test has scripted. The constructor routes the opening call to openSession, which checks
 * credentials and hands out a session id, and the other calls to runMethod, which checks that id,
 * undoes the filters, runs the handler and filters the reply. The test's thread and the server's
 * threads meet in Private, where one mutex guards the scripted answers, the sessions and the
 * recorded requests. Handlers run without that mutex, so they may call back into the server
 * object.
 */
#include "support/FakeAppServer.h"

#include "platform/MethodWire.h"
#include "platform/TransportFilter.h"
#include "support/HangGuard.h"
#include "support/TestCertificate.h"

#include <QByteArray>
#include <httplib.h>
#include <set>

using namespace Qt::StringLiterals;

using namespace platform;
using Json = nlohmann::ordered_json;

struct FakeAppServer::Private {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::unique_ptr<TestCertificate> certificate;

    mutable std::mutex mutex;
    std::map<std::string, Handler> handlers;
    Json filters = Json::object();
    std::optional<std::pair<QString, QString>> login;
    int refusalCode = 100;
    std::set<std::string> sessions;
    int opened = 0;
    // Counts CloseSession calls that carried a live session; expireSessions() does not raise it.
    int closed = 0;
    int nextSession = 1;
    std::vector<Request> requests;

    std::condition_variable hangs;
    bool released = false;

    // Builds fresh filter instances for each message, so none carries state over to the next.
    // Reads `filters`, so the caller must hold the mutex.
    std::vector<std::unique_ptr<TransportFilter>> makeFilters() const
    {
        std::vector<std::unique_ptr<TransportFilter>> out;
        for (const auto& [id, params] : filters.items()) {
            auto f = TransportFilterRegistry::instance().create(QString::fromStdString(id));
            // An id the registry does not know is left out here, although openSession still
            // announces it to the client.
            if (!f)
                continue;
            if (params.is_object()) {
                for (const auto& [name, value] : params.items())
                    f->SetParameterValue(QString::fromStdString(name),
                        QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()));
            }
            out.push_back(std::move(f));
        }
        return out;
    }
    // Expects the mutex to be held, since makeFilters reads shared state. Only the body is
    // filtered; the status and content type go out as scripted.
    void answer(httplib::Response& res, const Reply& reply, bool filter)
    {
        std::string body = reply.body;
        if (filter) {
            auto chain = makeFilters();
            QByteArray data = QByteArray::fromStdString(body);
            // The chain is walked backwards, as in runMethod: with A and B announced in that
            // order, B processes the data first, then A.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                data = (*it)->ProcessInput(data);
            body = data.toStdString();
            res.set_header("X-DS-Filtered", "1");
        }
        res.status = reply.status;
        res.set_content(body, reply.contentType.c_str());
    }
    void openSession(const httplib::Request& req, httplib::Response& res);
    void runMethod(const httplib::Request& req, httplib::Response& res);
};

void FakeAppServer::Private::openSession(const httplib::Request& req, httplib::Response& res)
{
    std::lock_guard lock(mutex);
    const std::string auth = req.get_header_value("Authorization");
    // Recorded before the credentials are checked, so refused openings show up in requests() too.
    // The names are written out because this route captures none.
    requests.push_back({ req.path, "DSAdmin", "GetPlatformName", req.get_header_value("Pragma"), auth, false,
        req.body, req.body, {} });
    // rfind with position 0 is a prefix test; a missing header reads as empty and gets the 401 as
    // well.
    if (auth.rfind("Basic ", 0) != 0) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"REST\"");
        return;
    }
    const QString credentials
        = QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6))));
    // Only the first colon separates, so a password may contain more: "a:b:c" is user "a" with
    // password "b:c". Without requireLogin() the credentials are not compared at all.
    const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
    if (login && (credentials.left(colon) != login->first || credentials.mid(colon + 1) != login->second)) {
        answer(res, { 403, wire::encodeError(refusalCode, u"Login: Neplatné jméno nebo heslo"_s) }, false);
        return;
    }
    const std::string id = "S" + std::to_string(nextSession++);
    sessions.insert(id);
    ++opened;
    res.set_header("Pragma", "dssession=" + id + ",dssessionexpires=1200000");
    Json body = Json::object();
    body["result"] = Json::array({ "Linux" });
    body["filters"] = filters;
    res.status = 200;
    res.set_content(body.dump(), "application/json");
}

void FakeAppServer::Private::runMethod(const httplib::Request& req, httplib::Response& res)
{
    std::unique_lock lock(mutex);
    // The CloseSession route has an empty second group, so both routes supply matches[1] and
    // matches[2]. `body` starts equal to `rawBody` and is replaced once the filters are undone.
    Request r { req.path, req.matches[1], req.matches[2], req.get_header_value("Pragma"),
        req.get_header_value("Authorization"), req.get_header_value("X-DS-Filtered") == "1", req.body,
        req.body, req.get_header_value("X-Kormid-Request-Key") };
    const std::string pragma = r.pragma;
    // The id is everything after the 10 characters of "dssession=", so the client must send it
    // back alone, without the expiry part of the opening's header.
    const std::string session = pragma.rfind("dssession=", 0) == 0 ? pragma.substr(10) : std::string();
    if (!sessions.count(session)) {
        // A call without a live session is recorded with its body still as received, and its
        // refusal is sent unfiltered.
        requests.push_back(r);
        res.status = 403;
        res.set_content(R"({"SessionExpired":"Relace neexistuje"})", "application/json");
        return;
    }
    // The client's header decides for each call: a filtered request gets a filtered reply, a plain
    // one a plain reply, whatever was announced.
    if (r.filtered) {
        auto chain = makeFilters();
        QByteArray data = QByteArray::fromStdString(req.body);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            data = (*it)->ProcessOutput(data);
        r.body = data.toStdString();
    }
    requests.push_back(r);
    const bool filter = r.filtered;
    if (r.module == "CloseSession") {
        sessions.erase(session);
        ++closed;
        answer(res, { 200, "{}" }, filter);
        return;
    }
    const QString key = QString::fromStdString(r.module + "." + r.method).toLower();
    const auto it = handlers.find(key.toStdString());
    if (it == handlers.end()) {
        answer(res, { 500, wire::encodeError(-1, u"Server: unknown method %1"_s.arg(key)) }, filter);
        return;
    }
    // The handler is copied and run unlocked. It may call hang(), on() or requests(), which take
    // the same non-recursive mutex and would deadlock; the copy also survives the test replacing
    // the handler meanwhile.
    Handler handler = it->second;
    lock.unlock();
    Reply reply;
    // A call that cannot be decoded, or a handler that throws a std::exception, reaches the client
    // as a server error instead of leaving this function.
    try {
        reply = handler(wire::decodeCall(r.body));
    } catch (const std::exception& e) {
        reply = { 500, wire::encodeError(-1, QString::fromUtf8(e.what())) };
    }
    // Taken again because answer() reads the filters.
    lock.lock();
    answer(res, reply, filter);
}

FakeAppServer::FakeAppServer()
    : FakeAppServer(Options {})
{
}

FakeAppServer::FakeAppServer(Options options)
    : d(std::make_unique<Private>())
{
    if (options.tls) {
        // The certificate comes first, since the server is constructed from its files.
        d->certificate = std::make_unique<TestCertificate>();
        d->server = std::make_unique<httplib::SSLServer>(d->certificate->certFile().toStdString().c_str(),
            d->certificate->keyFile().toStdString().c_str());
    } else {
        d->server = std::make_unique<httplib::Server>();
    }
    d->server->set_payload_max_length(64 * 1024 * 1024);
    // A busy machine may pause a transfer or the next call of a kept connection for seconds:
    // only a hang ends them.
    d->server->set_read_timeout(HangGuard);
    d->server->set_write_timeout(HangGuard);
    d->server->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(HangGuard).count());
    // Must be registered before the general route below, which matches this path too; httplib
    // takes the first match. Quotes around the method may arrive literally or as %22.
    d->server->Post(R"(/datasnap/rest/DSAdmin/(?:"|%22)GetPlatformName(?:"|%22)/)",
        [this](const httplib::Request& req, httplib::Response& res) { d->openSession(req, res); });
    d->server->Post(R"(/datasnap/rest/(CloseSession)/())",
        [this](const httplib::Request& req, httplib::Response& res) { d->runMethod(req, res); });
    d->server->Post(R"(/datasnap/rest/(\w+)/(?:"|%22)(\w+)(?:"|%22)/)",
        [this](const httplib::Request& req, httplib::Response& res) { d->runMethod(req, res); });
    // Binding before the thread starts makes the port known as soon as the constructor returns.
    m_port = d->server->bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server->listen_after_bind(); });
    // httplib's stop() does nothing on a server that is not yet running, so an early destructor
    // would otherwise wait in join() for good.
    while (!d->server->is_running())
        std::this_thread::yield();
}

FakeAppServer::~FakeAppServer()
{
    // Must precede stop(): a handler still waiting in hang() would keep the listening thread from
    // ending, and join() with it.
    releaseHangs();
    d->server->stop();
    d->thread.join();
}

QString FakeAppServer::certificateFile() const
{
    return d->certificate ? d->certificate->certFile() : QString();
}

ConnectionParams FakeAppServer::params(const QString& user, const QString& password) const
{
    ConnectionParams p;
    p.add(ConnectionParams::HostName, u"127.0.0.1"_s);
    p.add(ConnectionParams::Port, QString::number(m_port));
    p.add(ConnectionParams::CommunicationProtocol, d->certificate ? u"https"_s : u"http"_s);
    p.add(ConnectionParams::User, user);
    p.add(ConnectionParams::Password, password);
    return p;
}

void FakeAppServer::on(const QString& method, Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->handlers[method.toLower().toStdString()] = std::move(handler);
}

void FakeAppServer::announceFilters(Json filters)
{
    // Takes effect at once for sessions already open as well, because each message builds its
    // chain from this value.
    std::lock_guard lock(d->mutex);
    d->filters = std::move(filters);
}

void FakeAppServer::requireLogin(const QString& user, const QString& password, int refusalCode)
{
    // Checked at openings only; sessions already open stay valid.
    std::lock_guard lock(d->mutex);
    d->login = std::make_pair(user, password);
    d->refusalCode = refusalCode;
}

void FakeAppServer::expireSessions()
{
    std::lock_guard lock(d->mutex);
    d->sessions.clear();
}

FakeAppServer::Reply FakeAppServer::hang()
{
    std::unique_lock lock(d->mutex);
    // The wait gives up the mutex, so other requests are served meanwhile. `released` is never
    // reset: after releaseHangs() a later hang() answers at once.
    d->hangs.wait(lock, [this] { return d->released; });
    return result(NoValue {});
}

void FakeAppServer::releaseHangs()
{
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // its test and its sleep.
        std::lock_guard lock(d->mutex);
        d->released = true;
    }
    d->hangs.notify_all();
}

FakeAppServer::Reply FakeAppServer::result(const MethodValue& value)
{
    return { 200, wire::encodeResult(value) };
}

FakeAppServer::Reply FakeAppServer::error(int code, const QString& message)
{
    return { 500, wire::encodeError(code, message) };
}

FakeAppServer::Reply FakeAppServer::stream(const QByteArray& bytes)
{
    return { 200, bytes.toStdString(), "application/octet-stream" };
}

FakeAppServer::Reply FakeAppServer::raw(int status, std::string body, std::string contentType)
{
    return { status, std::move(body), std::move(contentType) };
}

std::vector<FakeAppServer::Request> FakeAppServer::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy, which the test can walk while the server goes on recording.
    return d->requests;
}

int FakeAppServer::openedSessions() const
{
    std::lock_guard lock(d->mutex);
    return d->opened;
}

int FakeAppServer::closedSessions() const
{
    std::lock_guard lock(d->mutex);
    return d->closed;
}
