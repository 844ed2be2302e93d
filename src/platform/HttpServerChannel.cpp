#include "platform/HttpServerChannel.h"

#include "platform/EditKey.h"
#include "platform/HttpLink.h"
#include "platform/JsonDepth.h"
#include "platform/JsonText.h"
#include "platform/MethodWire.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <new>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const std::string restRoot = "/datasnap/rest/";

// What a refusal without an answer, and an answer cut short, tell the user.
const QString closedByServer = u"spojení bylo ukončeno serverem"_s;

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

// A span in the genitive that follows "do" and "za": "1 sekundy", "30 sekund", "0,5 sekundy".
QString czechSeconds(std::chrono::milliseconds span)
{
    const qint64 ms = span.count();
    if (ms % 1000 == 0)
        return u"%1 %2"_s.arg(ms / 1000).arg(ms == 1000 ? u"sekundy"_s : u"sekund"_s);
    QString number = QString::number(double(ms) / 1000.0, 'f', 3);
    while (number.endsWith(u'0'))
        number.chop(1);
    return number.replace(u'.', u',') + u" sekundy"_s;
}

// What the user may do after a call that went unanswered: the windows keep what was typed.
const QString tryAgain = u"Nic z toho, co jste zadali, se neztratilo; zkuste to prosím znovu."_s;
// After a write that went out unanswered: the server may have done it, or may still do it.
const QString maybeSaved
    = u"Uložení možná proběhlo; než budete ukládat znovu, zkontrolujte prosím uložené údaje."_s;

// The failures after which the request may have reached the server and run there.
bool mayHaveRun(HttpFailure::Kind kind)
{
    return kind == HttpFailure::TimedOut || kind == HttpFailure::Slow || kind == HttpFailure::Closed
        || kind == HttpFailure::Unreadable || kind == HttpFailure::TooLarge;
}

// The failures of a server that does not answer at all: a second request would wait as long again.
bool silent(HttpFailure::Kind kind)
{
    return kind == HttpFailure::TimedOut || kind == HttpFailure::Slow || kind == HttpFailure::NotSent
        || kind == HttpFailure::Unreachable;
}

// The user reads Czech only: what the library said goes to the log.
QString describe(
    const HttpFailure& failure, const QString& address, std::chrono::milliseconds timeout, bool write)
{
    qWarning("HTTP link to %s: %s", qUtf8Printable(address), failure.what());
    const QString& next = write ? maybeSaved : tryAgain;
    switch (failure.kind()) {
    case HttpFailure::Unreachable:
        return u"server %1 nelze zastihnout"_s.arg(address);
    case HttpFailure::TimedOut:
        return u"server %1 neodpověděl do %2. %3"_s.arg(address, czechSeconds(timeout), next);
    case HttpFailure::Slow:
        return u"server %1 posílal odpověď příliš pomalu (méně než %2 kB za %3). %4"_s.arg(address,
            QString::number(std::max<qint64>(1, qint64(LinkRateFloor) * timeout.count() / 1000 / 1024)),
            czechSeconds(timeout), next);
    case HttpFailure::NotSent:
        return u"požadavek se nepodařilo odeslat na server %1"_s.arg(address);
    case HttpFailure::Insecure:
        return u"zabezpečené spojení se serverem %1 nelze navázat (certifikát)"_s.arg(address);
    case HttpFailure::NoTls:
        return u"zabezpečené spojení se serverem %1 nelze navázat, modul TLS se nepodařilo načíst"_s.arg(
            address);
    case HttpFailure::Closed:
        return write ? closedByServer + u". "_s + maybeSaved : closedByServer;
    case HttpFailure::TooLarge:
        return u"odpověď serveru %1 je větší, než klient přijme"_s.arg(address);
    case HttpFailure::Unreadable:
        break;
    }
    const QString unreadable = u"odpověď serveru %1 nelze přečíst (není to odpověď HTTP)"_s.arg(address);
    return write ? unreadable + u". "_s + maybeSaved : unreadable;
}

// A document at the server's upload limit travels as its bytes, or twice as many through the
// transport filters; answers are bound above that, and never far past what the default takes.
std::uint64_t answerLimitFor(qint64 maxDocumentBytes)
{
    constexpr std::uint64_t Most = std::uint64_t(1) << 30;
    const std::uint64_t document = std::uint64_t(std::max<qint64>(0, maxDocumentBytes));
    return std::max(DefaultAnswerLimit, std::min(Most, 2 * document + (std::uint64_t(8) << 20)));
}

const QString outOfMemory = u"na odpověď serveru nestačí paměť počítače, operace nebyla dokončena"_s;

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
    HttpLinkSettings link;
    link.host = (host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2) : host).toStdString();
    link.port = static_cast<unsigned short>(port);
    link.tls = protocol == QLatin1String("https");
    link.timeout = m_settings.timeout;
    link.caCertFile = m_settings.caCertFile.toStdString();
    m_link = std::make_unique<HttpLink>(std::move(link));
    m_answerLimit = DefaultAnswerLimit;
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
    } catch (const std::bad_alloc&) {
        reset();
        throw ServerError::noConnection(outOfMemory);
    } catch (...) {
        close();
        throw;
    }
}

void HttpServerChannel::takeFilters(const std::string& openingBody)
{
    // The opening's answer is a few hundred bytes.
    constexpr size_t LargestOpening = 1 << 20;
    const auto body = openingBody.size() <= LargestOpening && wire::jsonDepthWithin(openingBody)
        ? wire::parseWhole<nlohmann::ordered_json>(openingBody)
        : nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    if (body.is_discarded() || !body.is_object())
        throw ServerError::noConnection(u"odpověď serveru na přihlášení nelze přečíst"_s);
    // [ext] The largest document the server takes, so an upload over it is refused before it is sent.
    const auto limit = body.find("maxDocumentBytes");
    m_maxDocumentBytes = limit != body.end() && limit->is_number_integer() && limit->get<qint64>() > 0
        ? limit->get<qint64>()
        : 0;
    m_answerLimit = answerLimitFor(m_maxDocumentBytes);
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
                u"filtr %1 nelze založit, zkontrolujte klíč šifrování přenosu v konfiguraci"_s.arg(name),
                QString::fromUtf8(e.what()));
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

HttpServerChannel::Answer HttpServerChannel::post(const std::string& path, std::string body, bool filtered,
    const std::string& authorization, const std::string& writeKey)
{
    HttpRequest request;
    request.target = path;
    request.headers = { { "Accept", "application/json" }, { "Content-Type", "text/plain;charset=UTF-8" } };
    if (!m_session.empty())
        request.headers.push_back({ "Pragma", "dssession=" + m_session });
    if (!authorization.empty())
        request.headers.push_back({ "Authorization", authorization });
    // [ext] The write's key in a header of its own, so that the body's parameters stay as they are.
    if (!writeKey.empty())
        request.headers.push_back({ "X-Kormid-Request-Key", writeKey });
    if (filtered && !m_filters.empty()) {
        try {
            QByteArray data = QByteArray::fromStdString(body);
            for (const auto& f : m_filters)
                data = f->ProcessInput(data);
            body = data.toStdString();
        } catch (const std::exception& e) {
            throw ServerError::noConnection(u"požadavek nelze zašifrovat"_s, QString::fromUtf8(e.what()));
        }
        request.headers.push_back({ "X-DS-Filtered", "1" });
    }
    request.body = body;
    request.answerLimit = m_answerLimit;
    HttpAnswer received;
    try {
        received = m_link->exchange(request);
    } catch (const HttpFailure& failure) {
        // The server lets a session it does not hear from expire: closing it would wait as long again.
        if (silent(failure.kind()))
            m_silent = true;
        const bool write = !writeKey.empty();
        const QString shown = describe(failure, m_address, m_settings.timeout, write);
        if (write && mayHaveRun(failure.kind()))
            throw ServerError::unansweredWrite(shown);
        throw ServerError::noConnection(shown);
    }

    Answer a;
    a.status = received.status;
    a.pragma = received.header("Pragma");
    a.octetStream = received.header("Content-Type").rfind("application/octet-stream", 0) == 0;
    if (received.header("X-DS-Filtered") != "1") {
        a.body = std::move(received.body);
        return a;
    }
    if (m_filters.empty())
        throw ServerError::noConnection(u"server poslal šifrovanou odpověď bez filtru"_s);
    try {
        QByteArray data = QByteArray::fromStdString(received.body);
        std::string().swap(received.body);
        for (const auto& f : m_filters)
            data = f->ProcessOutput(data);
        a.body = data.toStdString();
    } catch (const std::exception& e) {
        throw ServerError::noConnection(u"odpověď serveru nelze dešifrovat"_s, QString::fromUtf8(e.what()));
    }
    return a;
}

namespace {

std::mutex observerLock;
CallObserver callObserver;
std::atomic<bool> observed { false };

void tellObserver(const QString& method, const std::vector<MethodValue>& params, const MethodValue& answer)
{
    if (!observed.load(std::memory_order_acquire))
        return;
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
    observed.store(bool(observer), std::memory_order_release);
    callObserver = std::move(observer);
}

MethodValue HttpServerChannel::call(
    const QString& method, const std::vector<MethodValue>& params, ResultKind result)
{
    if (!isOpen())
        throw ServerError::noConnection(u"spojení se serverem není otevřené"_s);
    // A list asks for its pages by one method after another: its path is made once.
    if (method != m_lastMethod) {
        const qsizetype dot = method.indexOf(QLatin1Char('.'));
        const QString module = method.left(dot);
        const QString name = dot < 0 ? QString() : method.mid(dot + 1);
        if (dot < 0 || !isIdentifier(module) || !isIdentifier(name))
            throw ServerError(
                ServerError::Unspecified, u"Chyba volání: %1 není jméno metody serveru"_s.arg(method));
        m_lastPath = restRoot + module.toStdString() + "/%22" + name.toStdString() + "%22/";
        m_lastMethod = method;
    }

    const std::shared_ptr<EditKey>& edit = editKey();
    const bool write = isWriteMethod(method);
    const std::string writeKey
        = !write ? std::string() : (edit ? edit->nextWrite(method) : singleWriteKey()).toStdString();
    bool done = false; // the server answered that the call ran
    try {
        Answer a = post(m_lastPath, wire::encodeCall(params), true, {}, writeKey);
        if (a.status != 200) {
            if (write && edit)
                edit->refused();
            throw wire::decodeError(a.status, a.body);
        }
        done = true;
        MethodValue answer = wire::decodeAnswer(a.body, a.octetStream, result);
        std::string().swap(a.body);
        if (write && edit)
            edit->written();
        tellObserver(method, params, answer);
        return answer;
    } catch (const ServerError& e) {
        // A write done whose answer could not be read counts as one never answered.
        if (write && edit && (e.writeUnanswered() || done))
            edit->unanswered();
        // The user reads Czech only: the reader's or the library's words go to the log.
        if (!e.detail().isEmpty())
            qWarning("%s: %s", qUtf8Printable(method), qUtf8Printable(e.detail()));
        throw;
    } catch (const std::bad_alloc&) {
        // Out of memory anywhere in the call ends the call, not the program; its connection goes.
        m_link->drop();
        qWarning("%s: out of memory", qUtf8Printable(method));
        throw ServerError::noConnection(outOfMemory);
    }
}

void HttpServerChannel::close()
{
    if (!m_link)
        return;
    if (!m_session.empty() && !m_silent) {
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
    m_answerLimit = DefaultAnswerLimit;
    m_link.reset();
    m_session.clear();
    m_filters.clear();
    m_silent = false;
}

} // namespace platform
