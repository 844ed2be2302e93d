#include "appserver/store/Errors.h"
#include "appserver/store/TableJson.h"
#include "appserver/wire/AppServer.h"
#include "appserver/wire/ByteArrayParam.h"
#include "appserver/wire/ServerWire.h"

#include <QRegularExpression>
#include <strings.h>

using namespace Qt::StringLiterals;

// A request is judged by its header alone, before a byte of its body is read, and admitted once
// its caller is known: the bounds of what the server holds for the caller's account and for all.

namespace appserver {

namespace {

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

// A body of no call of ours is larger than this: the opening and the closing of a session.
constexpr qint64 SmallBodyBytes = 64 * 1024;

// The room a call's answer takes once its body has come and it may run: that of a usual answer, and
// of the block a large one is sent in. A larger answer asks for more before it is made.
constexpr qint64 AnswerShareBytes = 256 * 1024;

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

} // namespace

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
        b.requestKey = head.requestKey;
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
    if (budget.upload)
        return std::nullopt; // bounded by the upload places, taken once the upload may go on
    // The room a body may take, as its header announces it (or its limit, when chunked).
    const qint64 bytes = head.contentLength
        ? qint64(std::min<quint64>(*head.contentLength, quint64(budget.bodyLimit)))
        : budget.bodyLimit;
    budget.bodyRoom = m_bodies->share(account, bytes);
    if (!budget.bodyRoom)
        return busy(bodiesFullMessage());
    // A place among the large bodies, within the account's share so that the rest stay for the
    // others. A chunked body counts at its limit: it may grow as large, and its place is taken
    // before it comes, as any other's.
    if (bytes >= qint64(BulkBodyBytes)) {
        budget.bulkPlace = m_bulk->hold(account, 1);
        if (!budget.bulkPlace)
            return busy(m_bulk->held(account) >= m_bulk->perAccount()
                    ? u"Server: účet má příliš mnoho velkých požadavků najednou, zkuste to prosím znovu."_s
                    : u"Server: čeká příliš mnoho velkých požadavků najednou, zkuste to prosím znovu."_s);
    }
    return std::nullopt;
}

std::optional<WireReply> AppServer::roomForAnswer(RequestBudget& budget)
{
    if (budget.kind != RequestBudget::Kind::Call || !budget.session)
        return std::nullopt;
    // The answer's room is taken before the answer is made: what an account's answers hold, made
    // or being made, in memory and in spill files, never passes its bound, however many of its
    // calls are under way. A call that needs more asks for it before it makes it.
    const Session* s = budget.session.get();
    budget.answerHeld = m_answers->share(s->user.authId, AnswerShareBytes);
    if (budget.answerHeld)
        return std::nullopt;
    return refusal(503, answersFullMessage(), s, CodeGeneral);
}

std::optional<QString> AppServer::refusedBefore(RequestBudget& budget, std::string_view body)
{
    if (budget.upload)
        return std::nullopt; // its answer is short
    // One account's list of 50 MB, asked for again and again while its earlier answers filled its
    // room, kept workers making it only to give it up.
    budget.callKey = RefusedAnswers::callKey(budget.module, budget.method, body);
    return m_refusedAnswers.standing(
        budget.session->user.authId, budget.callKey,
        [&](NoAnswerRoom::Bound bound) { return roomBesides(budget, bound); },
        [&](const QString& state) { return m_sessions.fingerprint(state); });
}

void AppServer::answerRefused(RequestBudget& budget, NoAnswerRoom::Bound bound, const QString& message)
{
    const qint64 room = roomBesides(budget, bound);
    // What the answer took goes back now.
    if (budget.answerHeld)
        budget.answerHeld->fit(0);
    if (budget.upload)
        return; // not looked up: uploads are not kept apart by their bodies
    m_refusedAnswers.refused(
        budget.session->user.authId, budget.callKey, std::move(budget.statesRead), bound, room, message);
}

qint64 AppServer::roomBesides(const RequestBudget& budget, NoAnswerRoom::Bound bound) const
{
    // The call's own share of the answers is not counted as held: the same measure whether the call
    // holds it (before it runs) or has given it back (once refused).
    const qint64 own
        = bound == NoAnswerRoom::Bound::Answers && budget.answerHeld ? budget.answerHeld->held() : 0;
    return boundOf(bound).room(budget.session->user.authId, own);
}

AccountBound& AppServer::boundOf(NoAnswerRoom::Bound bound) const
{
    return bound == NoAnswerRoom::Bound::Spill ? *m_spill : *m_answers;
}

std::optional<WireReply> AppServer::takeUploadPlace(RequestBudget& budget)
{
    const Session* s = budget.session.get();
    const qint64 account = s ? s->user.authId : 0;
    budget.uploadPlace = m_uploadPlaces->hold(account, 1);
    if (budget.uploadPlace)
        return std::nullopt;
    return refusal(503,
        m_uploadPlaces->held(account) >= m_uploadPlaces->perAccount()
            ? u"Server: účet právě nahrává příliš mnoho dokumentů najednou, zkuste to prosím znovu."_s
            : u"Server: právě se nahrává příliš mnoho dokumentů najednou, zkuste to prosím znovu."_s,
        s, CodeGeneral);
}

std::shared_ptr<BoundShare> AppServer::holdAnswer(RequestBudget& budget, WireReply& answer)
{
    Session* s = budget.session.get();
    // An opening's, a closing's or a refusal's: small, and made already.
    if (!budget.answerHeld)
        return m_answers->shareAnyway(s ? s->user.authId : 0, qint64(answer.body.size()));
    // Made block by block as it is sent: its text was counted as it was made.
    if (answer.blocks || budget.answerHeld->fit(qint64(answer.body.size())))
        return budget.answerHeld;
    // Made larger than its room and no more fits: the answer is not kept.
    const QString message = budget.answerHeld->fitsAlone(qint64(answer.body.size()))
        ? answersFullMessage()
        : answerTooLargeMessage();
    if (s && answer.status == 200) // not a refusal that found no room for itself
        answerRefused(budget, NoAnswerRoom::Bound::Answers, message);
    answer = reply(s, 503, errorBody(CodeGeneral, message), jsonType);
    if (budget.inFlight)
        answer.headers.push_back(sessionHeader(*s));
    budget.answerHeld->fit(std::min(budget.answerHeld->held(), qint64(answer.body.size())));
    return budget.answerHeld;
}

} // namespace appserver
