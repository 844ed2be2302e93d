#include "platform/HttpServerChannel.h"

#include "platform/JsonDepth.h"
#include "platform/MethodWire.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <httplib.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const std::string restRoot = "/datasnap/rest/";

bool isIdentifier(const QString& s)
{
    if (s.isEmpty() || s.front().isDigit())
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
    });
}

// "dssession=<id>,dssessionexpires=<ms>"; the id goes back into our own header, so it must be
// a plain token.
std::string sessionFrom(const std::string& pragma)
{
    static const QRegularExpression re(u"(?:^|[,;\\s])dssession=([A-Za-z0-9._~+/=-]+)"_s);
    const QRegularExpressionMatch m = re.match(QString::fromStdString(pragma));
    return m.hasMatch() ? m.captured(1).toStdString() : std::string();
}

QString describe(httplib::Error error, const QString& address, std::chrono::milliseconds timeout)
{
    switch (error) {
    case httplib::Error::Connection:
    case httplib::Error::ConnectionTimeout:
        return u"server %1 nelze zastihnout"_s.arg(address);
    case httplib::Error::Read:
        return u"server %1 neodpověděl do %2 ms"_s.arg(address).arg(timeout.count());
    case httplib::Error::Write:
        return u"požadavek se nepodařilo odeslat na server %1"_s.arg(address);
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification:
        return u"zabezpečené spojení se serverem %1 nelze navázat (certifikát)"_s.arg(address);
    default:
        return u"spojení se serverem %1 selhalo (%2)"_s.arg(
            address, QString::fromStdString(httplib::to_string(error)));
    }
}

// A body goes out a piece at a time, and before each piece the channel looks whether the server
// has already answered: one that refuses a call from its header or its first bytes answers, closes
// its side and reads no further, and a body written on regardless ends in a broken pipe.
constexpr size_t BodyPiece = 64 * 1024;
// An answer read beside the library is a refusal, a few hundred bytes; more is not an answer.
constexpr size_t LargestEarlyAnswer = 1024 * 1024;

// The socket in non-blocking mode while the object lives.
class NonBlocking {
public:
    explicit NonBlocking(int fd)
        : m_fd(fd)
        , m_flags(::fcntl(fd, F_GETFL))
    {
        if (m_flags != -1)
            ::fcntl(fd, F_SETFL, m_flags | O_NONBLOCK);
    }
    ~NonBlocking()
    {
        if (m_flags != -1)
            ::fcntl(m_fd, F_SETFL, m_flags);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    int m_fd;
    int m_flags;
};

bool waitReadable(int fd, int ms)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, ms) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

enum class Parsed { More, Whole, Bad };

struct RawAnswer {
    int status = 0;
    httplib::Headers headers;
    std::string body;
};

// An HTTP answer read so far; `closed`: nothing more will come.
Parsed parseAnswer(const std::string& raw, bool closed, RawAnswer& out)
{
    const size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return closed ? Parsed::Bad : Parsed::More;
    const std::string_view head(raw.data(), headEnd);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, lineEnd);
    // "HTTP/1.1 503 Service Unavailable"
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' '
        || !std::all_of(
            statusLine.begin() + 9, statusLine.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
        return Parsed::Bad;
    out.status = std::stoi(std::string(statusLine.substr(9, 3)));
    out.headers.clear();
    size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        size_t next = head.find("\r\n", at);
        if (next == std::string_view::npos)
            next = head.size();
        const std::string_view line = head.substr(at, next - at);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return Parsed::Bad;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        out.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
        at = next + 2;
    }
    // A refusal comes whole with its length; another framing is not read here.
    if (out.headers.count("Transfer-Encoding") > 0)
        return Parsed::Bad;
    out.body = raw.substr(headEnd + 4);
    const auto length = out.headers.find("Content-Length");
    if (length == out.headers.end())
        return closed ? Parsed::Whole : Parsed::More;
    bool ok = false;
    const qulonglong expected = QString::fromStdString(length->second).toULongLong(&ok);
    if (!ok)
        return Parsed::Bad;
    if (out.body.size() < expected)
        return closed ? Parsed::Bad : Parsed::More;
    out.body.resize(size_t(expected));
    return Parsed::Whole;
}

} // namespace

// The library's client with a look at its connection while a body is sent: whether the server
// has answered (or closed) before the body is all out, and its answer then.
class ChannelLink {
public:
    virtual ~ChannelLink() = default;
    virtual httplib::ClientImpl& http() = 0;

    // The server has sent something or closed the connection.
    bool serverSpoke()
    {
        const int fd = socket();
        if (fd < 0)
            return false;
        SSL* ssl = tls();
        if (ssl && SSL_pending(ssl) > 0)
            return true;
        if (!waitReadable(fd, 0))
            return false;
        if (!ssl)
            return true;
        // Over TLS the server's own records (session tickets after the handshake) make the socket
        // readable too: only application data or the end of the connection counts.
        const NonBlocking nb(fd);
        char c = 0;
        const int n = SSL_peek(ssl, &c, 1);
        return n > 0 || SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ;
    }

    // What the server answered before it took the whole body, read beside the library, which
    // only reads an answer after the body is out.
    std::optional<RawAnswer> earlyAnswer(std::chrono::milliseconds timeout)
    {
        const int fd = socket();
        if (fd < 0)
            return std::nullopt;
        SSL* ssl = tls();
        const NonBlocking nb(fd);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string raw;
        RawAnswer answer;
        char buffer[16 * 1024];
        for (;;) {
            const int n
                = ssl ? SSL_read(ssl, buffer, int(sizeof buffer)) : int(::recv(fd, buffer, sizeof buffer, 0));
            bool closed = n == 0;
            if (n > 0) {
                raw.append(buffer, size_t(n));
                if (raw.size() > LargestEarlyAnswer)
                    return std::nullopt;
            } else if (n < 0) {
                const bool again = ssl ? SSL_get_error(ssl, n) == SSL_ERROR_WANT_READ
                                       : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
                closed = !again;
            }
            const Parsed p = parseAnswer(raw, closed, answer);
            if (p == Parsed::Whole)
                return answer;
            if (p == Parsed::Bad || closed)
                return std::nullopt;
            if (n > 0)
                continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !waitReadable(fd, int(left.count())))
                return std::nullopt;
        }
    }

protected:
    virtual int socket() const = 0;
    virtual SSL* tls() const = 0;
};

namespace {

template <class Client> class LinkOver final : public Client, public ChannelLink {
public:
    using Client::Client;
    httplib::ClientImpl& http() override { return *this; }

protected:
    int socket() const override { return this->socket_.is_open() ? int(this->socket_.sock) : -1; }
    SSL* tls() const override { return this->socket_.ssl; }
};

} // namespace

void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

HttpServerChannel::HttpServerChannel(ChannelSettings settings)
    : m_settings(std::move(settings))
{
    ignoreBrokenPipes();
}

HttpServerChannel::~HttpServerChannel()
{
    close();
}

QStringList HttpServerChannel::filterIds() const
{
    QStringList ids;
    for (const auto& f : m_filters)
        ids << f->Id();
    return ids;
}

void HttpServerChannel::connectClient(const ConnectionParams& params)
{
    const QString host = params.value(ConnectionParams::HostName).trimmed();
    if (host.isEmpty())
        throw ServerError::noConnection(u"není zadán server"_s);
    bool ok = false;
    const int port = params.value(ConnectionParams::Port).trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw ServerError::noConnection(u"port serveru není platný"_s);
    QString protocol = params.value(ConnectionParams::CommunicationProtocol).trimmed().toLower();
    if (protocol.isEmpty())
        protocol = u"http"_s;
    if (protocol != QLatin1String("http") && protocol != QLatin1String("https"))
        throw ServerError::noConnection(u"protokol %1 není podporován"_s.arg(protocol));

    m_address = host + QLatin1Char(':') + QString::number(port);
    // A name or an address, an IPv6 one in brackets; nothing that would change the request's target.
    static const QRegularExpression hostForm(u"^(?:\\[[0-9A-Fa-f:.]+\\]|[^\\s/?#@\\[\\]:]+)$"_s);
    if (!hostForm.match(host).hasMatch())
        throw ServerError::noConnection(u"adresa serveru %1 není platná"_s.arg(m_address));
    const std::string name
        = (host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2) : host).toStdString();
    std::unique_ptr<ChannelLink> link;
    if (protocol == QLatin1String("https"))
        link = std::make_unique<LinkOver<httplib::SSLClient>>(name, port);
    else
        link = std::make_unique<LinkOver<httplib::ClientImpl>>(name, port);
    httplib::ClientImpl* client = &link->http();
    if (!client->is_valid())
        throw ServerError::noConnection(u"adresa serveru %1 není platná"_s.arg(m_address));
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(m_settings.timeout);
    const auto usecs = std::chrono::duration_cast<std::chrono::microseconds>(m_settings.timeout - secs);
    client->set_connection_timeout(time_t(secs.count()), time_t(usecs.count()));
    client->set_read_timeout(time_t(secs.count()), time_t(usecs.count()));
    client->set_write_timeout(time_t(secs.count()), time_t(usecs.count()));
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    if (protocol == QLatin1String("https")) {
        client->enable_server_certificate_verification(true);
        if (!m_settings.caCertFile.isEmpty())
            client->set_ca_cert_path(m_settings.caCertFile.toStdString());
    }
    m_link = std::move(link);
}

void HttpServerChannel::open(const ConnectionParams& params)
{
    close();
    connectClient(params);
    try {
        const QByteArray credentials = (params.values(ConnectionParams::User).value(0) + QLatin1Char(':')
            + params.value(ConnectionParams::Password))
                                           .toUtf8();
        const std::string authorization = "Basic " + credentials.toBase64().toStdString();
        const Answer a
            = post(restRoot + "DSAdmin/%22GetPlatformName%22/", wire::encodeCall({}), false, authorization);
        if (a.status != 200)
            throw wire::decodeError(a.status, a.body);
        m_session = sessionFrom(a.pragma);
        if (m_session.empty())
            throw ServerError::noConnection(u"server nezaložil relaci"_s);
        takeFilters(a.body);
    } catch (...) {
        close();
        throw;
    }
}

void HttpServerChannel::takeFilters(const std::string& openingBody)
{
    const auto body = wire::jsonDepthWithin(openingBody)
        ? nlohmann::ordered_json::parse(openingBody, nullptr, false)
        : nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    if (body.is_discarded() || !body.is_object())
        throw ServerError::noConnection(u"odpověď serveru na přihlášení nelze přečíst"_s);
    // [ext] The largest document the server takes, so an upload over it is refused before it is sent.
    const auto limit = body.find("maxDocumentBytes");
    m_maxDocumentBytes = limit != body.end() && limit->is_number_integer() && limit->get<qint64>() > 0
        ? limit->get<qint64>()
        : 0;
    if (!body.contains("filters") || body["filters"].is_null())
        return;
    const auto& filters = body["filters"];
    if (!filters.is_object())
        throw ServerError::noConnection(u"seznam filtrů serveru nelze přečíst"_s);
    for (const auto& [id, parameters] : filters.items()) {
        const QString name = QString::fromStdString(id);
        std::unique_ptr<TransportFilter> filter;
        try {
            filter = TransportFilterRegistry::instance().create(name);
        } catch (const std::exception& e) {
            // The only setting a filter takes from the configuration is its key.
            throw ServerError::noConnection(
                u"filtr %1 nelze založit, zkontrolujte klíč šifrování přenosu v konfiguraci (%2)"_s.arg(
                    name, QString::fromUtf8(e.what())));
        }
        if (!filter)
            throw ServerError::noConnection(u"server žádá neznámý filtr %1"_s.arg(name));
        if (!parameters.is_null() && !parameters.is_object())
            throw ServerError::noConnection(u"parametry filtru %1 nelze přečíst"_s.arg(name));
        if (parameters.is_object()) {
            for (const auto& [param, value] : parameters.items()) {
                const QString text
                    = QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
                if (!filter->SetParameterValue(QString::fromStdString(param), text))
                    throw ServerError::noConnection(
                        u"filtr %1 odmítl parametr %2"_s.arg(name, QString::fromStdString(param)));
            }
        }
        m_filters.push_back(std::move(filter));
    }
}

HttpServerChannel::Answer HttpServerChannel::post(
    const std::string& path, std::string body, bool filtered, const std::string& authorization)
{
    httplib::Headers headers { { "Accept", "application/json" } };
    if (!m_session.empty())
        headers.emplace("Pragma", "dssession=" + m_session);
    if (!authorization.empty())
        headers.emplace("Authorization", authorization);
    if (filtered && !m_filters.empty()) {
        try {
            QByteArray data = QByteArray::fromStdString(body);
            for (const auto& f : m_filters)
                data = f->ProcessInput(data);
            body = data.toStdString();
        } catch (const std::exception& e) {
            throw ServerError::noConnection(
                u"požadavek nelze zašifrovat (%1)"_s.arg(QString::fromUtf8(e.what())));
        }
        headers.emplace("X-DS-Filtered", "1");
    }
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    req.headers = std::move(headers);
    req.set_header("Content-Type", "text/plain;charset=UTF-8");
    // The body a piece at a time; an answer that comes before it is all out is taken as the
    // call's answer, the rest of the body unsent.
    std::optional<RawAnswer> early;
    bool closedEarly = false;
    if (!body.empty()) {
        req.content_length_ = body.size();
        req.content_provider_ = [&](size_t offset, size_t length, httplib::DataSink& sink) {
            if (!m_link->serverSpoke()) {
                if (sink.write(body.data() + offset, std::min(length, BodyPiece)))
                    return true;
                // Not written while the server is silent (it took nothing within the timeout):
                // the library reports its failed write.
                if (!m_link->serverSpoke())
                    return true;
            }
            closedEarly = true;
            early = m_link->earlyAnswer(m_settings.timeout);
            return false;
        };
    }
    // A large answer goes into one buffer of its announced length instead of one grown (and
    // copied) as its bytes arrive; an announcement past any answer is not trusted for that.
    constexpr uint64_t kLargestReserve = uint64_t(1) << 30;
    std::string received;
    req.content_receiver = [&received](const char* data, size_t length, uint64_t, uint64_t total) {
        if (total <= kLargestReserve && received.capacity() < total)
            received.reserve(size_t(total));
        received.append(data, length);
        return true;
    };
    httplib::Result res = m_link->http().send(req);
    if (early) {
        const auto header = [&](const char* name) {
            const auto it = early->headers.find(name);
            return it == early->headers.end() ? std::string() : it->second;
        };
        return answerOf(early->status, header("Content-Type"), header("Pragma"),
            header("X-DS-Filtered") == "1", std::move(early->body));
    }
    if (closedEarly)
        throw ServerError::noConnection(u"spojení bylo ukončeno serverem"_s);
    if (!res)
        throw ServerError::noConnection(describe(res.error(), m_address, m_settings.timeout));
    // Room past the answer for a parser's look-ahead, so a large answer is read where it is.
    constexpr size_t kReadAhead = 64;
    if (received.capacity() < received.size() + kReadAhead)
        received.reserve(received.size() + kReadAhead);
    return answerOf(res->status, res->get_header_value("Content-Type"), res->get_header_value("Pragma"),
        res->get_header_value("X-DS-Filtered") == "1", std::move(received));
}

HttpServerChannel::Answer HttpServerChannel::answerOf(
    int status, const std::string& contentType, std::string pragma, bool filteredBody, std::string body) const
{
    Answer a;
    a.status = status;
    a.pragma = std::move(pragma);
    a.octetStream = contentType.rfind("application/octet-stream", 0) == 0;
    if (filteredBody) {
        if (m_filters.empty())
            throw ServerError::noConnection(u"server poslal šifrovanou odpověď bez filtru"_s);
        try {
            QByteArray data = QByteArray::fromStdString(body);
            for (const auto& f : m_filters)
                data = f->ProcessOutput(data);
            a.body = data.toStdString();
        } catch (const std::exception& e) {
            throw ServerError::noConnection(
                u"odpověď serveru nelze dešifrovat (%1)"_s.arg(QString::fromUtf8(e.what())));
        }
    } else {
        a.body = std::move(body);
    }
    return a;
}

namespace {

std::mutex observerLock;
CallObserver callObserver;

void tellObserver(const QString& method, const std::vector<MethodValue>& params, const MethodValue& answer)
{
    CallObserver observer;
    {
        const std::lock_guard lock(observerLock);
        observer = callObserver;
    }
    if (observer)
        observer(method, params, answer);
}

} // namespace

void observeCalls(CallObserver observer)
{
    const std::lock_guard lock(observerLock);
    callObserver = std::move(observer);
}

MethodValue HttpServerChannel::call(
    const QString& method, const std::vector<MethodValue>& params, ResultKind result)
{
    if (!isOpen())
        throw ServerError::noConnection(u"spojení se serverem není otevřené"_s);
    const qsizetype dot = method.indexOf(QLatin1Char('.'));
    const QString module = method.left(dot);
    const QString name = dot < 0 ? QString() : method.mid(dot + 1);
    if (dot < 0 || !isIdentifier(module) || !isIdentifier(name))
        throw ServerError(
            ServerError::Unspecified, u"Chyba volání: %1 není jméno metody serveru"_s.arg(method));

    const Answer a = post(restRoot + module.toStdString() + "/%22" + name.toStdString() + "%22/",
        wire::encodeCall(params), true);
    if (a.status != 200)
        throw wire::decodeError(a.status, a.body);
    MethodValue answer = wire::decodeAnswer(a.body, a.octetStream, result);
    tellObserver(method, params, answer);
    return answer;
}

void HttpServerChannel::close()
{
    if (!m_link)
        return;
    if (!m_session.empty()) {
        try {
            post(restRoot + "CloseSession/", std::string(), true);
        } catch (const std::exception& e) {
            // The server lets a session it does not hear from expire.
            qWarning("CloseSession: %s", e.what());
        }
    }
    reset();
}

void HttpServerChannel::reset()
{
    m_link.reset();
    m_session.clear();
    m_filters.clear();
}

} // namespace platform
