#include "appserver/wire/AppServer.h"

#include "appserver/access/Login.h"
#include "appserver/store/Clock.h"
#include "appserver/store/Errors.h"
#include "appserver/store/Storage.h"
#include "appserver/wire/Allocator.h"
#include "appserver/wire/ByteArrayParam.h"
#include "appserver/wire/RequestJson.h"
#include "platform/JsonDepth.h"
#include "server/filters/CipherFilters.h"

#include <QByteArray>
#include <QRegularExpression>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <pthread.h>
#include <strings.h>
#include <sys/resource.h>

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
QString sessionIdOf(const std::string& pragma)
{
    static const QRegularExpression re(u"(?:^|,)\\s*dssession=([0-9a-fA-F]{32})\\s*(?:,|$)"_s);
    const auto m = re.match(QString::fromStdString(pragma));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// A request that names a session at all, well formed or not, is judged by that session.
bool namesSession(const std::string& pragma)
{
    return pragma.find("dssession") != std::string::npos;
}

// The credentials of a Basic header; the scheme name is case-insensitive. Empty when none.
std::optional<QByteArray> basicCredentials(const std::string& authorization)
{
    const QByteArray auth = QByteArray::fromStdString(authorization).trimmed();
    const qsizetype space = auth.indexOf(' ');
    if (space < 0 || auth.left(space).toLower() != "basic")
        return std::nullopt;
    return QByteArray::fromBase64(auth.mid(space + 1).trimmed());
}

// A call whose body is this large (a document's upload) spends most of its processor time on its
// bytes: it runs on the bulk workers, below the others, so that under load the page turns and
// saves of everybody else do not wait behind it for a processor.
constexpr size_t BulkBodyBytes = 1024 * 1024;
constexpr int BulkNice = 10;

// The workers carry the server's name as its I/O threads do, so a profile or a benchmark counting
// the server's threads (kormid-…) finds them; a bulk worker also takes its lower priority, once.
void nameWorkerThread(bool bulk = false)
{
    thread_local bool named = false;
    if (named)
        return;
    named = true;
    pthread_setname_np(pthread_self(), bulk ? "kormid-bulk" : "kormid-work");
    // Linux sets the calling thread's value: the other workers stay as they are.
    if (bulk && ::setpriority(PRIO_PROCESS, 0, BulkNice) != 0)
        qWarning("kormid-appserver: a bulk worker keeps its priority: %s", std::strerror(errno));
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

// An answer through the session's filters when it has any; moved, not copied, when it has none, so
// a large answer is in memory once.
WireReply reply(Session* s, int status, std::string body, const char* type)
{
    WireReply r;
    r.status = status;
    r.headers.emplace_back("Content-Type", type);
    if (s && !s->filters.empty()) {
        r.body = filterOut(*s, QByteArray::fromStdString(body)).toStdString();
        r.headers.emplace_back("X-DS-Filtered", "1");
    } else {
        r.body = std::move(body);
    }
    return r;
}

WireReply refusedUnread(int status, std::string body)
{
    WireReply r;
    r.status = status;
    r.headers.emplace_back("Content-Type", jsonType);
    r.body = std::move(body);
    r.close = true; // the body is not read, so the connection cannot carry another request
    return r;
}

// A body of no call of ours is larger than this: the opening and the closing of a session.
constexpr qint64 SmallBodyBytes = 64 * 1024;

// The route of a request's path, the quotes around the method written raw or escaped.
struct Route {
    RequestBudget::Kind kind = RequestBudget::Kind::Refused;
    QString module;
    QString method;
};

// The path of a target in absolute form (the scheme and the authority before it, as a client
// sends it through a proxy), which names the same resource as the path alone; other forms as
// they are. Without a path the target names no method.
std::string originFormOf(const std::string& target)
{
    for (const std::string_view scheme : { "http://", "https://" }) {
        if (target.size() < scheme.size() || ::strncasecmp(target.data(), scheme.data(), scheme.size()) != 0)
            continue;
        const size_t end = target.find_first_of("/?#", scheme.size());
        return end != std::string::npos && target[end] == '/' ? target.substr(end) : std::string();
    }
    return target;
}

Route routeOf(const std::string& target)
{
    static const std::string prefix = "/datasnap/rest/";
    const std::string origin = originFormOf(target);
    std::string path = origin.substr(0, origin.find('?'));
    if (path.rfind(prefix, 0) != 0)
        return {};
    QString rest = QString::fromStdString(path.substr(prefix.size()));
    rest.replace(u"%22"_s, u"\""_s);
    static const QRegularExpression close(u"^CloseSession/?$"_s);
    static const QRegularExpression open(u"^DSAdmin/\"?GetPlatformName\"?/?$"_s);
    static const QRegularExpression call(u"^([A-Za-z0-9_]+)/\"?([A-Za-z0-9_]+)\"?/?$"_s);
    if (close.match(rest).hasMatch())
        return { RequestBudget::Kind::Close, {}, {} };
    if (open.match(rest).hasMatch())
        return { RequestBudget::Kind::Open, {}, {} };
    const auto m = call.match(rest);
    if (m.hasMatch())
        return { RequestBudget::Kind::Call, m.captured(1), m.captured(2) };
    return {};
}

// Counts a call against its session until the token goes; null when the session has its most.
std::shared_ptr<void> enterCall(const std::shared_ptr<Session>& s, int most)
{
    if (s->callsInFlight.fetch_add(1) >= most) {
        s->callsInFlight.fetch_sub(1);
        return nullptr;
    }
    return std::shared_ptr<void>(s.get(), [s](void*) { s->callsInFlight.fetch_sub(1); });
}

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

} // namespace

AppServer::AppServer(ServerConfig config, Storage& storage)
    : m_config(std::move(config))
    , m_storage(storage)
    , m_sessions(m_config.sessionIdleSeconds, m_config.maxSessionsPerAccount, m_config.maxAccountStagedRows)
    , m_passwordCalls(
          std::make_shared<AccountBound>(m_config.maxCallsPerSession, std::numeric_limits<qint64>::max()))
    , m_answers(std::make_shared<AccountBound>(m_config.answerBytesPerAccount, m_config.answerBytesTotal))
    , m_spill(std::make_shared<AccountBound>(m_config.spillBytesPerAccount, m_config.spillBytesTotal))
    , m_bodies(std::make_shared<AccountBound>(m_config.bodyBytesPerAccount, m_config.bodyBytesTotal))
    , m_bulk(std::make_shared<AccountBound>(m_config.bulkQueue, m_config.bulkQueue))
    , m_uploadPlaces(std::make_shared<AccountBound>(m_config.uploadsAtOnce, m_config.uploadsAtOnce))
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

WireReply AppServer::refusal(int status, const QString& message, const Session* session, int code) const
{
    WireReply r = reply(const_cast<Session*>(session), status, errorBody(code, message), jsonType);
    r.close = true;
    return r;
}

RequestBudget AppServer::judge(const RequestHead& head)
{
    // Decided on the header alone, before a byte of the body is read.
    RequestBudget b;
    const Route route = head.method == "POST" ? routeOf(head.target) : Route();
    if (route.kind == RequestBudget::Kind::Refused) {
        b.refusal = refusedUnread(404, errorBody(CodeUnknownMethod, u"Metoda: neznámá adresa."_s));
        return b;
    }
    if (namesSession(head.pragma)) {
        const QString sid = sessionIdOf(head.pragma);
        b.session = sid.isEmpty() ? nullptr : m_sessions.find(sid);
        if (!b.session) {
            b.refusal = refusedUnread(403, sessionExpired);
            return b;
        }
    } else if (!basicCredentials(head.authorization)) {
        if (route.kind == RequestBudget::Kind::Close) {
            b.refusal = refusedUnread(200, R"({"result":[]})"); // nothing of its own to close
            return b;
        }
        b.refusal = refusedUnread(401, errorBody(CodeGeneral, u"Přihlášení: Chybí přihlašovací údaje."_s));
        b.refusal.headers.emplace_back("WWW-Authenticate", "Basic realm=\"REST\"");
        return b;
    }
    b.bodyLimit = SmallBodyBytes;
    b.seconds = m_config.requestSeconds;
    if (route.kind == RequestBudget::Kind::Open)
        b.session = nullptr; // the opening logs in with its password, whatever it names
    if (route.kind == RequestBudget::Kind::Call) {
        b.module = route.module;
        b.method = route.method;
        b.found = m_methods.find(route.module, route.method);
        if (!b.found) {
            b.refusal = reply(b.session.get(), 500,
                errorBody(
                    CodeUnknownMethod, u"Metoda: neznámá metoda %1.%2."_s.arg(route.module, route.method)),
                jsonType);
            b.refusal.close = true;
            return b;
        }
        // A document's bytes at their longest form, "255," each, and the rest of the call beside.
        b.upload = bytesParameter(b.found->signature).has_value();
        b.bodyLimit
            = b.upload ? 4 * m_config.maxDocumentBytes + m_config.maxBodyBytes : m_config.maxBodyBytes;
        if (b.upload)
            b.seconds = m_config.uploadSeconds;
    }
    if (head.contentLength && *head.contentLength > quint64(b.bodyLimit)) {
        b.refusal = refusal(413, u"Chybný požadavek: tělo požadavku je příliš velké."_s, b.session.get());
        return b;
    }
    if (b.session) {
        b.inFlight = enterCall(b.session, m_config.maxCallsPerSession);
        if (!b.inFlight) {
            b.refusal = refusal(429,
                u"Server: relace má rozpracováno příliš mnoho volání najednou, zkuste to prosím znovu."_s,
                b.session.get(), CodeGeneral);
            return b;
        }
    }
    b.kind = route.kind;
    return b;
}

bool AppServer::loginFor(RequestBudget& budget, const RequestHead& head, WireReply& refusal)
{
    budget.session = login(head, refusal);
    if (!budget.session)
        return false;
    if (budget.kind == RequestBudget::Kind::Call) {
        // A call that brings its password instead of a session leaves no session behind.
        m_sessions.close(budget.session->id);
    }
    return true;
}

std::optional<WireReply> AppServer::admit(RequestBudget& budget, const RequestHead& head)
{
    if (budget.kind != RequestBudget::Kind::Call || !budget.session)
        return std::nullopt;
    const Session* s = budget.session.get();
    const qint64 account = s->user.authId;
    const auto busy = [&](const QString& message) { return refusal(503, message, s, CodeGeneral); };
    // A call with its password has no session of its own to be counted in: its account's calls of
    // that kind count together, as one session's.
    if (!budget.inFlight) {
        budget.accountCall = m_passwordCalls->hold(account, 1);
        if (!budget.accountCall)
            return busy(
                u"Server: účet má rozpracováno příliš mnoho volání najednou, zkuste to prosím znovu."_s);
    }
    // Answers not taken yet: a client that does not read cannot pile up more of them.
    if (m_answers->held(account) + m_spill->held(account) >= m_config.answerBytesPerAccount
        || m_answers->held() + m_spill->held() >= m_config.answerBytesTotal)
        return busy(
            u"Server: odpovědi čekající na převzetí zabírají příliš mnoho místa, zkuste to prosím znovu."_s);
    if (budget.upload)
        return std::nullopt; // bounded by the upload places, taken once the upload may go on
    // The room a body may take, as its header announces it (or its limit, when chunked).
    const qint64 bytes = head.contentLength
        ? qint64(std::min<quint64>(*head.contentLength, quint64(budget.bodyLimit)))
        : budget.bodyLimit;
    budget.bodyRoom = m_bodies->hold(account, bytes);
    if (!budget.bodyRoom)
        return busy(
            u"Server: rozpracované požadavky zabírají příliš mnoho paměti, zkuste to prosím znovu."_s);
    if (head.contentLength && bytes >= qint64(BulkBodyBytes)) {
        budget.bulkPlace = bulkPlace();
        if (!budget.bulkPlace)
            return busy(u"Server: čeká příliš mnoho velkých požadavků najednou, zkuste to prosím znovu."_s);
    }
    return std::nullopt;
}

// The server's places (bulk, uploads) are counted under no account: only their total bounds them.
std::shared_ptr<void> AppServer::bulkPlace()
{
    return m_bulk->hold(0, 1);
}

std::shared_ptr<void> AppServer::bulkPlaceAnyway()
{
    return m_bulk->holdAnyway(0, 1);
}

std::shared_ptr<void> AppServer::uploadPlace()
{
    return m_uploadPlaces->hold(0, 1);
}

std::shared_ptr<void> AppServer::holdAnswer(const RequestBudget& budget, const WireReply& answer)
{
    // A spilled answer's file counts in the room of the temporary folder, its memory here.
    return m_answers->holdAnyway(
        budget.session ? budget.session->user.authId : 0, qint64(answer.body.size()));
}

bool AppServer::connectionOpened(const std::string& address)
{
    if (m_config.connectionsPerAddress <= 0)
        return true;
    std::lock_guard lock(m_addressMutex);
    int& open = m_perAddress[address];
    if (open >= m_config.connectionsPerAddress) {
        if (open == 0)
            m_perAddress.erase(address);
        return false;
    }
    ++open;
    return true;
}

void AppServer::connectionClosed(const std::string& address)
{
    if (m_config.connectionsPerAddress <= 0)
        return;
    std::lock_guard lock(m_addressMutex);
    const auto it = m_perAddress.find(address);
    if (it != m_perAddress.end() && --it->second <= 0)
        m_perAddress.erase(it);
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

std::pair<std::string, std::string> AppServer::sessionHeader(const Session& session) const
{
    return { "Pragma",
        u"dssession=%1,dssessionexpires=%2"_s.arg(session.id).arg(m_sessions.expiresInMs()).toStdString() };
}

std::shared_ptr<Session> AppServer::login(const RequestHead& head, WireReply& refusal)
{
    const std::optional<QByteArray> credentials = basicCredentials(head.authorization);
    if (!credentials) {
        refusal = refusedUnread(401, errorBody(CodeGeneral, u"Přihlášení: Chybí přihlašovací údaje."_s));
        refusal.headers.emplace_back("WWW-Authenticate", "Basic realm=\"REST\"");
        return nullptr;
    }
    const QString decoded = QString::fromUtf8(*credentials);
    const qsizetype colon = decoded.indexOf(QLatin1Char(':'));
    try {
        if (colon < 0)
            throw ServerError(CodeGeneral, u"Přihlášení: Chybné přihlašovací údaje."_s);
        UserIdentity user = authenticate(m_storage, m_config, decoded.left(colon), decoded.mid(colon + 1),
            &m_loginGuard, QString::fromStdString(head.remoteAddress));
        return m_sessions.open(std::move(user), makeFilters());
    } catch (const ServerError& e) {
        refusal = refusedUnread(403, errorBody(e.code(), e.message()));
    }
    return nullptr;
}

bool AppServer::hasPrecheck(const RequestBudget& budget)
{
    // Through a session's filters the body is cipher text until it has come whole.
    return budget.upload && budget.found && budget.found->precheck && budget.session
        && budget.session->filters.empty();
}

std::optional<WireReply> AppServer::precheck(RequestBudget& budget, std::string_view first)
{
    if (!wire::jsonDepthWithin(first))
        return std::nullopt; // the checks of the whole call tell what is wrong
    const nlohmann::json record = nlohmann::json::parse(first, nullptr, false);
    if (record.is_discarded())
        return std::nullopt;
    Session& session = *budget.session;
    try {
        CallContext ctx { m_storage, m_sessions, m_config, session.user, session, m_jobs };
        budget.found->precheck(ctx, record);
        return std::nullopt;
    } catch (const ServerError& e) {
        WireReply r = reply(&session, 500, errorBody(e.code(), e.message()), jsonType);
        if (budget.inFlight != nullptr)
            r.headers.push_back(sessionHeader(session));
        r.close = true; // the document's bytes go unread
        return r;
    }
}

WireReply AppServer::answer(RequestBudget& budget, std::string body)
{
    if (budget.kind == RequestBudget::Kind::Open) {
        nlohmann::ordered_json out;
        out["result"] = { "Linux" };
        nlohmann::ordered_json filters = nlohmann::ordered_json::object();
        for (const ConfigFilter& f : m_config.filters)
            filters[f.id.toStdString()] = nlohmann::ordered_json::object();
        out["filters"] = filters;
        // [ext] So that the client refuses a larger document before it sends it.
        out["maxDocumentBytes"] = m_config.maxDocumentBytes;
        WireReply r = reply(nullptr, 200, out.dump(), jsonType);
        r.headers.push_back(sessionHeader(*budget.session));
        return r;
    }
    if (budget.kind == RequestBudget::Kind::Close) {
        // Only the session the request names as its own; an unknown one was refused in front.
        if (budget.session)
            m_sessions.close(budget.session->id);
        return reply(nullptr, 200, R"({"result":[]})", jsonType);
    }
    return call(budget, std::move(body));
}

WireReply AppServer::call(RequestBudget& budget, std::string received)
{
    Session& session = *budget.session;
    const QString& module = budget.module;
    const QString& method = budget.method;
    const Method& found = *budget.found;
    // A call with its own password answers without the session it had for itself.
    const bool named = budget.inFlight != nullptr;
    WireReply r;
    try {
        if (!session.filters.empty())
            received = filterIn(session, QByteArray::fromStdString(received)).toStdString();
        // A document's bytes go straight into bytes; the rest of the text is parsed as usual.
        QByteArray bytes;
        bool bytesTaken = false;
        if (const auto at = bytesParameter(found.signature))
            bytesTaken = takeByteArray(received, *at, m_config.maxDocumentBytes, bytes);
        const std::string_view body = received;
        if (!wire::jsonDepthWithin(body))
            throw badRequest(u"JSON je zanořen hlouběji než %1 úrovní."_s.arg(wire::MaxJsonDepth));
        // A tree costs tens of bytes a value, whatever the text spends on it.
        if (!jsonValuesWithin(body, m_config.maxJsonValues))
            throw badRequest(u"požadavek má více než %1 hodnot JSON."_s.arg(m_config.maxJsonValues));
        const nlohmann::json request = parseRequestJson(body);
        std::string().swap(received); // the tree holds what is left of it
        if (request.is_discarded() || !request.is_object())
            throw badRequest(u"tělo požadavku není objekt JSON."_s);
        static const nlohmann::json noParameters = nlohmann::json::array();
        const nlohmann::json& parameters
            = request.contains("_parameters") ? request["_parameters"] : noParameters;
        if (!parameters.is_array())
            throw badRequest(u"_parameters není pole."_s);
        CallContext ctx { m_storage, m_sessions, m_config, session.user, session, m_jobs };
        const SpillScope spill(m_spill, session.user.authId);
        Answer a = found.handler(ctx, Params(found.signature, parameters, bytesTaken ? &bytes : nullptr));
        if (a.isStream) {
            r = reply(&session, 200, a.stream.toStdString(), "application/octet-stream");
        } else if (a.streamed() && session.filters.empty()) {
            // A large answer leaves block by block as the socket takes it, each block read back from
            // its spill file by the connection. Through a session's filters it is joined first, as
            // they need it whole.
            r.headers.emplace_back("Content-Type", jsonType);
            r.blocks = a.bodyBlocks();
        } else {
            r = reply(&session, 200, a.body(), jsonType);
        }
    } catch (const ServerBusy& e) {
        r = reply(&session, 503, errorBody(e.code(), e.message()), jsonType);
    } catch (const ServerError& e) {
        r = reply(&session, 500, errorBody(e.code(), e.message()), jsonType);
    } catch (const std::exception& e) {
        qWarning("%s.%s failed: %s", qPrintable(module), qPrintable(method), e.what());
        r = reply(&session, 500, errorBody(CodeGeneral, u"Server: vnitřní chyba serveru."_s), jsonType);
    }
    if (named)
        r.headers.push_back(sessionHeader(session));
    return r;
}

// ---- The transport: Boost.Beast over Boost.Asio.

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// A request body held as text, grown as it arrives: a slow client that announces a large body
// costs only what it has sent. Once a body of a declared length has come this far, the rest is
// room taken at once, in huge pages past its first ones: growing a large body step by step copied
// it into ever new small pages, whose first touch cost a 60 MB upload over a second of an I/O
// thread. The room is address space; only the pages the body fills are memory. (The header's
// length is within the method's limit, or the request was refused before its body was read.)
constexpr std::size_t RoomAfterBytes = 64 * 1024;

struct TextBody {
    using value_type = std::string;
    static std::uint64_t size(const value_type& v) { return v.size(); }

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields>&, value_type& body)
            : m_body(body)
        {
        }
        void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec)
        {
            if (length) {
                m_length = *length;
                m_body.reserve(size_t(std::min<std::uint64_t>(*length, 4096)));
            }
            ec = {};
        }
        template <class Buffers> std::size_t put(const Buffers& buffers, beast::error_code& ec)
        {
            const std::size_t n = beast::buffer_bytes(buffers);
            if (m_length > m_body.capacity() && m_body.size() + n > RoomAfterBytes) {
                try {
                    m_body.reserve(size_t(m_length));
                    preferHugePages(m_body.data(), m_body.capacity());
                } catch (const std::bad_alloc&) {
                    qWarning(
                        "kormid-appserver: no room for a body of %llu bytes at once, it grows as it comes",
                        static_cast<unsigned long long>(m_length));
                    m_length = 0;
                }
            }
            for (const auto b : beast::buffers_range_ref(buffers))
                m_body.append(static_cast<const char*>(b.data()), b.size());
            ec = {};
            return n;
        }
        void finish(beast::error_code& ec) { ec = {}; }

    private:
        value_type& m_body;
        std::uint64_t m_length = 0;
    };
};

// Malformed input, as opposed to a connection that ended.
bool isParseError(const beast::error_code& ec)
{
    return ec.category() == http::make_error_code(http::error::bad_target).category()
        && ec != http::error::end_of_stream;
}

constexpr std::size_t HeaderLimit = 16 * 1024;
// A request line longer than this is refused as naming too long an address (ours name a module and
// a method); a header past HeaderLimit with a shorter line, as too long a header.
constexpr std::size_t RequestLineLimit = 8 * 1024;

// Whether the request line (the method, the target, the version and the spaces between) is past
// its limit: as read, or, when the header ran past its own limit before the line was read, in what
// the buffer holds of it.
template <class Parser, class Buffer> bool addressTooLong(const Parser& parser, const Buffer& buffer)
{
    const auto& req = parser.get();
    if (!req.target().empty())
        return req.method_string().size() + req.target().size() + 10 > RequestLineLimit;
    const auto data = buffer.data();
    const std::string_view read(static_cast<const char*>(data.data()), data.size());
    return read.substr(0, RequestLineLimit + 2).find('\n') == std::string_view::npos;
}

// Whether the body's end can be told from the header: by its length, or by chunked as the one
// transfer coding. With another coding, or one after chunked, the body's bytes would be read as the
// next request (RFC 7230 3.3.3); a length beside a coding is read one way here and maybe another way
// by a proxy in front.
bool framingKnown(const http::fields& fields)
{
    bool coded = false;
    int chunked = 0;
    int others = 0;
    const auto [first, last] = fields.equal_range(http::field::transfer_encoding);
    for (auto field = first; field != last; ++field) {
        coded = true;
        const http::opt_token_list codings(field->value());
        if (!http::validate_list(codings))
            return false;
        for (const auto coding : codings)
            ++(beast::iequals(coding, "chunked") ? chunked : others);
    }
    return !coded || (chunked == 1 && others == 0 && fields.count(http::field::content_length) == 0);
}

// What a connection reads at once; a trickling one holds only what it has sent.
constexpr std::size_t ReadChunk = 64 * 1024;
// An upload's first parameter (its record) is looked for within this much of its body.
constexpr std::size_t PrecheckWithinBytes = 64 * 1024;
// An answer's block: each is due from the client within answerSeconds.
constexpr std::size_t AnswerBlockBytes = 256 * 1024;
// After a refusal the connection stays open this long, unread, so the client takes the answer before
// the close resets it.
constexpr auto RefusalLinger = std::chrono::seconds(2);
// What a lingering connection passes over while it waits for the client to close.
constexpr std::size_t LingerPassOver = 64 * 1024;
// Connections taken at once when the one awaited has come.
constexpr int AcceptAtOnce = 256;

} // namespace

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
    net::thread_pool workers;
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
        , bulk(2)
        , uploads(size_t(s.m_config.uploadsAtOnce))
    {
    }
    void accept();
    void serve(tcp::socket socket);
    void watchForQuiet();
};

namespace {

template <class Stream> class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    template <class... Args>
    Connection(AppServer& server, AppServer::Transport& transport, std::string address, Args&&... args)
        : m_server(server)
        , m_transport(transport)
        , m_stream(std::forward<Args>(args)...)
        , m_buffer(HeaderLimit + ReadChunk)
        , m_timer(m_stream.get_executor())
        , m_address(std::move(address))
    {
    }
    ~Connection() { m_server.connectionClosed(m_address); }

    void start()
    {
        if constexpr (isTls) {
            arm(SteadyClock::now() + std::chrono::seconds(m_server.config().headerSeconds));
            m_stream.async_handshake(
                ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                    if (ec)
                        return self->end();
                    self->readRequest();
                });
        } else {
            readRequest();
        }
    }

private:
    static constexpr bool isTls = !std::is_same_v<Stream, tcp::socket>;

    auto& socket() { return beast::get_lowest_layer(m_stream); }

    // The deadline of what the connection waits for now; past it, the wait ends as timed out.
    void arm(SteadyClock::time_point deadline)
    {
        m_timedOut = false;
        const quint64 generation = ++m_armed;
        m_timer.expires_at(deadline);
        m_timer.async_wait([self = this->shared_from_this(), generation](beast::error_code ec) {
            if (ec || generation != self->m_armed)
                return;
            self->m_timedOut = true;
            beast::error_code ignored;
            self->socket().cancel(ignored);
        });
    }
    void disarm()
    {
        ++m_armed;
        m_timer.cancel();
    }

    void readRequest()
    {
        m_parser.emplace();
        m_prechecked = false;
        m_parser->header_limit(std::uint32_t(HeaderLimit));
        // Unbounded while the header is read: the budget, settled from it, sets the limit.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_start = SteadyClock::now();
        arm(m_start + std::chrono::seconds(m_server.config().headerSeconds));
        http::async_read_header(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec)
    {
        m_transport.requests.fetch_add(1, std::memory_order_relaxed);
        if (ec) {
            if (ec == http::error::end_of_stream || ec == http::error::partial_message
                || (m_timedOut && m_buffer.size() == 0))
                return end(); // closed, or idle between requests
            if (m_timedOut)
                return send(
                    m_server.refusal(408, u"Chybný požadavek: hlavička požadavku nedorazila včas."_s));
            if (ec == http::error::header_limit && addressTooLong(*m_parser, m_buffer))
                return send(m_server.refusal(414, u"Chybný požadavek: adresa požadavku je příliš dlouhá."_s));
            if (ec == http::error::header_limit)
                return send(
                    m_server.refusal(431, u"Chybný požadavek: hlavička požadavku je příliš dlouhá."_s));
            if (isParseError(ec))
                return send(m_server.refusal(400, u"Chybný požadavek: požadavek nelze přečíst."_s));
            return end();
        }
        const auto& req = m_parser->get();
        if (addressTooLong(*m_parser, m_buffer))
            return send(m_server.refusal(414, u"Chybný požadavek: adresa požadavku je příliš dlouhá."_s));
        if (!framingKnown(req))
            return send(
                m_server.refusal(400, u"Chybný požadavek: kódování přenosu těla není podporováno."_s));
        // An HTTP/1.0 client expects nothing (RFC 7231 5.1.1).
        m_continue = req.version() >= 11 && beast::iequals(req[http::field::expect], "100-continue");
        m_head.method = std::string(req.method_string());
        m_head.target = std::string(req.target());
        m_head.pragma = std::string(req[http::field::pragma]);
        m_head.authorization = std::string(req[http::field::authorization]);
        const auto length = m_parser->content_length();
        m_head.contentLength = length ? std::optional<quint64>(*length) : std::nullopt;
        m_head.chunked = m_parser->chunked();
        m_head.remoteAddress = m_address;
        m_budget = m_server.judge(m_head);
        if (m_budget.kind == RequestBudget::Kind::Refused)
            return send(std::move(m_budget.refusal));
        if (!m_budget.session && m_budget.kind != RequestBudget::Kind::Close) {
            // The password is checked on a worker (it costs a hash and a read) before the body is read.
            disarm();
            net::post(m_transport.workers, [self = this->shared_from_this()] {
                nameWorkerThread();
                WireReply refusal;
                bool ok = false;
                try {
                    ok = self->m_server.loginFor(self->m_budget, self->m_head, refusal);
                } catch (const std::exception& e) {
                    qWarning("login failed: %s", e.what());
                    refusal = self->m_server.refusal(
                        500, u"Server: vnitřní chyba serveru."_s, nullptr, CodeGeneral);
                }
                net::post(self->m_stream.get_executor(), [self, ok, refusal = std::move(refusal)]() mutable {
                    if (ok)
                        self->accepted();
                    else
                        self->send(std::move(refusal));
                });
            });
            return;
        }
        accepted();
    }

    // The caller is known: the call takes its share of the server's bounds, and an upload that no
    // check of its record precedes its place, before its body is read.
    void accepted()
    {
        if (auto refused = m_server.admit(m_budget, m_head))
            return send(std::move(*refused));
        if (m_budget.upload && !AppServer::hasPrecheck(m_budget) && !placeTaken())
            return;
        readBody();
    }

    // An upload takes one of the server's places once it may go on; the refusal is sent when none
    // is free. True when it holds one (or is no upload).
    bool placeTaken()
    {
        if (!m_budget.upload || m_budget.uploadPlace)
            return true;
        m_budget.uploadPlace = m_server.uploadPlace();
        if (!m_budget.uploadPlace) {
            send(m_server.refusal(503,
                u"Server: právě se nahrává příliš mnoho dokumentů najednou, zkuste to prosím znovu."_s,
                m_budget.session.get(), CodeGeneral));
            return false;
        }
        return true;
    }

    void readBody()
    {
        m_parser->body_limit(std::uint64_t(m_budget.bodyLimit));
        m_bodyDeadline = m_start + std::chrono::seconds(m_budget.seconds);
        armBodyBlock();
        if (!m_continue || m_parser->is_done())
            return readSome();
        // The request is accepted: a client that asked waits for this before it sends the body.
        static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
        net::async_write(m_stream, net::buffer(interim.data(), interim.size()),
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec)
                    return self->end();
                self->readSome();
            });
    }

    // The next block of the body is due within bodyBlockSeconds, the whole body by its deadline: a
    // client that stops sending is refused then, and gives back what it holds.
    void armBodyBlock()
    {
        m_blockBytes = 0;
        arm(std::min(
            m_bodyDeadline, SteadyClock::now() + std::chrono::seconds(m_server.config().bodyBlockSeconds)));
    }

    // The body a read at a time. A read takes at most what the buffer has room for, and the buffer
    // holds what the header needed: a client that fills it gets a larger one for its next read, up
    // to ReadChunk, while a trickling one keeps its small buffer (a 60 MB body took 120,000 reads).
    void readSome()
    {
        if (m_parser->is_done())
            return onBody({});
        http::async_read_some(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                if (ec)
                    return self->onBody(ec);
                const std::size_t room = self->m_buffer.capacity();
                if (n >= room / 2 && room < ReadChunk)
                    self->m_buffer.reserve(std::min(2 * std::max<std::size_t>(room, 4096), ReadChunk));
                self->m_blockBytes += n;
                if (self->m_blockBytes >= ReadChunk)
                    self->armBodyBlock();
                if (!self->startPrecheck())
                    self->readSome();
            });
    }

    // Once an upload's first parameter has arrived whole, the method's check of it runs on a
    // worker while reading waits: an upload the user may not make is refused before its bytes come,
    // and takes no upload place. True while the check runs, or when the upload was refused.
    bool startPrecheck()
    {
        if (m_prechecked || !AppServer::hasPrecheck(m_budget))
            return false;
        const std::string& body = m_parser->get().body();
        const auto first = leadingParameter(body);
        if (!first) {
            // A record is far shorter: a body of another form is left to the call's own parse.
            m_prechecked = body.size() >= PrecheckWithinBytes;
            return m_prechecked && !placeTaken();
        }
        m_prechecked = true;
        // On the uploads' own workers, below the rest: a flood of uploads the user may not make
        // costs a check each, which must not take the processors from everybody else's calls.
        net::post(m_transport.uploads, [self = this->shared_from_this(), first = std::string(*first)] {
            nameWorkerThread(true);
            std::optional<WireReply> refused;
            try {
                refused = self->m_server.precheck(self->m_budget, first);
            } catch (const std::exception& e) {
                qWarning("an upload's check failed: %s", e.what()); // the call checks it all again
            }
            net::post(self->m_stream.get_executor(), [self, refused = std::move(refused)]() mutable {
                if (refused)
                    return self->send(std::move(*refused));
                if (self->m_timedOut) // the deadline passed while the check ran: the body's own refusal
                    return self->onBody(net::error::timed_out);
                if (self->placeTaken())
                    self->readSome();
            });
        });
        return true;
    }

    void onBody(beast::error_code ec)
    {
        if (ec) {
            const Session* s = m_budget.session.get();
            if (ec == http::error::body_limit)
                return send(m_server.refusal(413, u"Chybný požadavek: tělo požadavku je příliš velké."_s, s));
            if (m_timedOut)
                return send(m_server.refusal(408, u"Chybný požadavek: požadavek nedorazil celý včas."_s, s));
            if (isParseError(ec) && ec != http::error::partial_message)
                return send(m_server.refusal(400, u"Chybný požadavek: tělo požadavku nelze přečíst."_s, s));
            return end();
        }
        disarm();
        m_keepAlive = m_parser->get().keep_alive();
        std::string body = std::move(m_parser->get().body());
        m_parser.reset();
        m_buffer.shrink_to_fit();
        // Uploads run on workers of their own, as many as their places, so they never wait behind
        // other large bodies; those run on the bulk workers, below the rest.
        const bool upload = m_budget.upload;
        const bool large = !upload && body.size() >= BulkBodyBytes;
        if (large && !m_budget.bulkPlace)
            m_budget.bulkPlace = m_server.bulkPlaceAnyway(); // chunked, so not counted from its header
        net::post(upload ? m_transport.uploads
                : large  ? m_transport.bulk
                         : m_transport.workers,
            [self = this->shared_from_this(), bulk = upload || large, body = std::move(body)]() mutable {
                nameWorkerThread(bulk);
                WireReply r;
                try {
                    r = self->m_server.answer(self->m_budget, std::move(body));
                } catch (const std::exception& e) {
                    qWarning("a call failed: %s", e.what());
                    r = self->m_server.refusal(
                        500, u"Server: vnitřní chyba serveru."_s, nullptr, CodeGeneral);
                }
                // The body is gone and the document in the database or refused: what they held is
                // free for the next call. The answer is counted until its client has taken it.
                self->m_budget.bodyRoom.reset();
                self->m_budget.bulkPlace.reset();
                self->m_budget.uploadPlace.reset();
                self->m_budget.answerHeld = self->m_server.holdAnswer(self->m_budget, r);
                // The worker is free now: the connection sends the answer as its client takes it.
                net::post(self->m_stream.get_executor(),
                    [self, r = std::move(r)]() mutable { self->send(std::move(r)); });
            });
    }

    template <class Response> void setHeaders(Response& res, const WireReply& r, bool keepAlive)
    {
        res.result(unsigned(r.status));
        res.version(11);
        for (const auto& [name, value] : r.headers)
            res.insert(name, value);
        res.keep_alive(keepAlive);
    }

    // Whether the connection carries another request after this answer; the answer's deadline runs.
    bool beginAnswer(const WireReply& r)
    {
        const bool keepAlive = !r.close && m_keepAlive && ++m_served < m_server.config().keepAliveMaxRequests;
        m_keepAlive = true;
        m_unread = r.close;
        armAnswerBlock();
        return keepAlive;
    }

    // The client takes each block of the answer within answerSeconds, however long the whole takes.
    void armAnswerBlock()
    {
        m_blockBytes = 0;
        arm(SteadyClock::now() + std::chrono::seconds(m_server.config().answerSeconds));
    }

    // An answer held in memory, and one made as it is sent.
    struct Whole {
        http::response<http::string_body> response;
        http::response_serializer<http::string_body> serializer { response };
        bool keepAlive = false;
    };

    struct Blocks {
        TextBlocks blocks;
        http::response<http::buffer_body> response;
        http::response_serializer<http::buffer_body> serializer { response };
        std::string block;
        size_t sent = 0;
        bool keepAlive = false;
    };

    // A refused request gives back what it holds at once, not after its linger: its body as far as
    // it came, its room and its upload place.
    void dropRequest()
    {
        m_parser.reset();
        m_budget.bodyRoom.reset();
        m_budget.bulkPlace.reset();
        m_budget.uploadPlace.reset();
    }

    void send(WireReply r)
    {
        dropRequest();
        if (r.blocks)
            return sendBlocks(std::move(r));
        auto out = std::make_shared<Whole>();
        out->keepAlive = beginAnswer(r);
        setHeaders(out->response, r, out->keepAlive);
        out->response.body() = std::move(r.body);
        out->response.prepare_payload();
        out->serializer.limit(AnswerBlockBytes);
        writeSome(out);
    }

    // An answer held in memory (a document) goes a block at a time, as the socket takes it.
    void writeSome(const std::shared_ptr<Whole>& out)
    {
        http::async_write_some(m_stream, out->serializer,
            [self = this->shared_from_this(), out](beast::error_code ec, std::size_t n) {
                if (ec || out->serializer.is_done())
                    return self->written(ec, out->keepAlive);
                self->m_blockBytes += n;
                if (self->m_blockBytes >= AnswerBlockBytes)
                    self->armAnswerBlock();
                self->writeSome(out);
            });
    }

    // An answer made as it is sent (read back from its spill file, never from the database): each
    // block is made once the socket has taken the one before, so the server holds one block of the
    // answer at a time and no worker waits for the client. The body goes chunked, its length unknown
    // ahead.
    void sendBlocks(WireReply r)
    {
        auto out = std::make_shared<Blocks>();
        out->blocks = std::move(r.blocks);
        out->keepAlive = beginAnswer(r);
        setHeaders(out->response, r, out->keepAlive);
        out->response.chunked(true);
        out->response.body().data = nullptr;
        out->response.body().more = true;
        http::async_write_header(m_stream, out->serializer,
            [self = this->shared_from_this(), out](beast::error_code ec, std::size_t) {
                if (ec)
                    return self->written(ec, out->keepAlive);
                self->nextBlock(out);
            });
    }

    void nextBlock(const std::shared_ptr<Blocks>& out)
    {
        out->block.clear();
        bool more = true;
        try {
            while (more && out->block.empty())
                more = out->blocks(out->block);
        } catch (const std::exception& e) {
            // The status is out already: the answer breaks off, and the client reports it.
            qWarning("an answer broke off while being written: %s", e.what());
            return written(net::error::operation_aborted, out->keepAlive);
        }
        out->sent += out->block.size();
        if (!more) {
            out->blocks = nullptr; // its file goes now, not with the connection
            if (out->sent >= AnswerBlockBytes) // the memory a large answer was made in goes back
                net::post(m_transport.workers, [sent = out->sent] { giveBackAfterAnswer(sent); });
        }
        auto& body = out->response.body();
        body.data = more ? out->block.data() : nullptr;
        body.size = more ? out->block.size() : 0;
        body.more = more;
        armAnswerBlock();
        http::async_write(m_stream, out->serializer,
            [self = this->shared_from_this(), out, more](beast::error_code ec, std::size_t) {
                if (ec == http::error::need_buffer)
                    ec = {};
                if (ec || !more)
                    return self->written(ec, out->keepAlive);
                self->nextBlock(out);
            });
    }

    void written(beast::error_code ec, bool keepAlive)
    {
        disarm();
        m_budget = {}; // the call's count against its session ends with its answer
        if (ec)
            return end();
        if (!keepAlive && m_unread)
            return linger();
        if (!keepAlive) {
            beast::error_code ignored;
            socket().shutdown(tcp::socket::shutdown_both, ignored);
            return end();
        }
        readRequest();
    }

    // The answer is out and nothing more is read: the sending side closes now, the socket a little
    // later, so the client reads the answer before any reset.
    void linger()
    {
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_send, ignored);
        ++m_armed;
        m_timer.expires_after(RefusalLinger);
        m_timer.async_wait([self = this->shared_from_this()](beast::error_code) { self->end(); });
        m_lingerBytes = LingerPassOver;
        awaitClose(std::make_shared<std::array<char, 1024>>());
    }

    // While it lingers, a client that has taken the answer and closed frees its connection at once:
    // thousands of refused connections a second each held a descriptor for the whole linger, and
    // the server ran out of them. What the client still sends is passed over unread as a request,
    // up to a bound; past it the linger's end closes the connection.
    void awaitClose(std::shared_ptr<std::array<char, 1024>> scratch)
    {
        socket().async_read_some(net::buffer(*scratch),
            [self = this->shared_from_this(), scratch](beast::error_code ec, std::size_t n) {
                if (ec)
                    return self->end(); // closed by the client, or the linger is over
                if (n >= self->m_lingerBytes)
                    return;
                self->m_lingerBytes -= n;
                self->awaitClose(scratch);
            });
    }

    void end()
    {
        beast::error_code ignored;
        socket().close(ignored);
        m_timer.cancel();
    }

    AppServer& m_server;
    AppServer::Transport& m_transport;
    Stream m_stream;
    beast::flat_buffer m_buffer;
    net::steady_timer m_timer;
    std::string m_address;
    std::optional<http::request_parser<TextBody>> m_parser;
    RequestHead m_head;
    RequestBudget m_budget;
    SteadyClock::time_point m_start;
    quint64 m_armed = 0;
    bool m_timedOut = false;
    bool m_prechecked = false; // an upload's first parameter was checked, or will not be
    SteadyClock::time_point m_bodyDeadline;
    std::size_t m_blockBytes = 0; // of the body, resp. the answer, since its block's deadline was set
    bool m_keepAlive = true;
    bool m_unread = false; // the request was refused before its body was read
    bool m_continue = false; // the client waits for a 100 Continue before it sends the body
    int m_served = 0;
    std::size_t m_lingerBytes = 0;
};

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
            net::post(workers, [] { giveBackWhenQuiet(); });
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

AppServer::~AppServer()
{
    stop();
    m_transport.reset();
}

int AppServer::bind(const QString& address, int port, const QString& certFile, const QString& keyFile)
{
    raiseOpenFileLimit();
    m_transport = std::make_unique<Transport>(*this, boundedWorkers(m_config.workerThreads));
    Transport& t = *m_transport;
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
    t.accept();
    t.watchForQuiet();
    return t.acceptor.local_endpoint().port();
}

void AppServer::run()
{
    Transport& t = *m_transport;
    {
        std::lock_guard lock(t.runMutex);
        if (t.stopped)
            return;
        for (int i = 1; i < ioThreadCount(m_config.ioThreads); ++i) {
            t.ioThreads.emplace_back([&t] {
                pthread_setname_np(pthread_self(), "kormid-io");
                t.ioc.run();
            });
        }
    }
    t.ioc.run();
}

void AppServer::start()
{
    m_transport->runner = std::thread([this] {
        pthread_setname_np(pthread_self(), "kormid-io");
        run();
    });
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
    t.ioc.stop();
    if (t.runner.joinable())
        t.runner.join();
    for (std::thread& io : t.ioThreads) {
        if (io.joinable())
            io.join();
    }
    t.workers.join();
    t.bulk.join();
    t.uploads.join();
    m_jobs.stop();
}

} // namespace appserver
