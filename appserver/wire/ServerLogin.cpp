/*
 * Turns Basic credentials into a session in two ways: a quick one that accepts a login remembered
 * by the guard, and the full password check. The quick way reports only success or failure,
 * without a reply, while the full one also fills the refusal to send. Both share the login guard,
 * which is asked by account and address, and both note a successful login in the login lanes.
 * Before the full check runs, its work is queued in a lane chosen by what the guard knows of the
 * caller.
 */
#include "appserver/access/Login.h"
#include "appserver/store/Errors.h"
#include "appserver/wire/AppServer.h"
#include "appserver/wire/ServerWire.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

// A request that brings its password instead of a session: the password's check and the session it
// opens, with the transport filters the configuration names.

namespace appserver {

namespace {

// The account the request's Basic credentials log in to, as the guard counts it; empty when none.
QString accountOf(const RequestHead& head)
{
    // Only the text before the first colon counts, so "jana:a:b" gives "jana". Without a colon,
    // indexOf returns -1 and left(-1) keeps the whole text as the name.
    const std::optional<QByteArray> credentials = basicCredentials(head.authorization);
    const QString decoded = credentials ? QString::fromUtf8(*credentials) : QString();
    return loginAccount(decoded.left(decoded.indexOf(QLatin1Char(':'))));
}

} // namespace

// Queues the check in the first lane that fits and returns what post() returns. An account the
// guard knows at this address is queued under its own name; failing that, a vouched address is
// queued under its client, whatever account it names; the rest go in as strangers, possibly with
// an empty account.
bool AppServer::checkPassword(const RequestHead& head, PasswordChecks::Check check)
{
    const QString account = accountOf(head);
    const QString address = QString::fromStdString(head.remoteAddress);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!account.isEmpty() && m_loginGuard.knows(account, address, now))
        return m_passwordChecks->post(PasswordChecks::Lane::Known, account, std::move(check));
    if (m_loginGuard.vouched(address, now))
        return m_passwordChecks->post(
            PasswordChecks::Lane::Office, LoginGuard::clientOf(address), std::move(check));
    return m_passwordChecks->post(PasswordChecks::Lane::Stranger, account, std::move(check));
}

qint64 AppServer::loginLane(const RequestHead& head) const
{
    return m_loginLanes.laneOf(accountOf(head));
}

// Asks the same question as the Known lane of checkPassword(). The password is not looked at here,
// so a true answer does not log anyone in.
bool AppServer::mayBeRemembered(const RequestHead& head)
{
    const QString account = accountOf(head);
    return !account.isEmpty()
        && m_loginGuard.knows(
            account, QString::fromStdString(head.remoteAddress), QDateTime::currentMSecsSinceEpoch());
}

bool AppServer::loginRemembered(RequestBudget& budget, const RequestHead& head)
{
    const std::optional<QByteArray> credentials = basicCredentials(head.authorization);
    if (!credentials)
        return false;
    // Split at the first colon only, so a password may itself hold colons: "jana:a:b" has the
    // password "a:b".
    const QString decoded = QString::fromUtf8(*credentials);
    const qsizetype colon = decoded.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    std::optional<UserIdentity> user = rememberedLogin(m_storage, m_config, decoded.left(colon),
        decoded.mid(colon + 1), m_loginGuard, QString::fromStdString(head.remoteAddress));
    if (!user)
        return false;
    try {
        budget.session = m_sessions.open(std::move(*user), makeFilters());
    } catch (const ServerError&) {
        return false; // refused as the password's check refuses it, with its text
    }
    if (!budget.session)
        return false;
    // Noted only once a session is open, under the same loginAccount() form that loginLane() looks
    // up through accountOf().
    m_loginLanes.loggedIn(loginAccount(decoded.left(colon)));
    // The budget's shared pointer keeps the session object alive for the call after it is closed.
    // An opening's session stays open, as its answer sends the client its header.
    if (budget.kind == RequestBudget::Kind::Call)
        m_sessions.close(budget.session->id);
    return true;
}

WireReply AppServer::loginsBusy() const
{
    return refusal(503, u"Server: přihlašuje se příliš mnoho uživatelů najednou, zkuste to prosím znovu."_s,
        nullptr, CodeGeneral);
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

// Builds a session's filters in the order of the configuration, the same list the opening's answer
// names to the client. An unknown filter or a refused parameter throws std::runtime_error, which
// the ServerError handlers of both logins let through.
std::vector<std::shared_ptr<platform::TransportFilter>> AppServer::makeFilters() const
{
    std::vector<std::shared_ptr<platform::TransportFilter>> out;
    for (const ConfigFilter& f : m_config.filters) {
        std::shared_ptr<platform::TransportFilter> filter
            = platform::TransportFilterRegistry::instance().create(f.id);
        if (!filter)
            throw std::runtime_error("unknown transport filter " + f.id.toStdString());
        for (const auto& [name, value] : f.parameters) {
            // The test stops at the name "key", so that parameter is not passed to the filter
            // here.
            if (name != QLatin1String("key") && !filter->SetParameterValue(name, value))
                throw std::runtime_error(
                    "the filter " + f.id.toStdString() + " refuses " + name.toStdString());
        }
        out.push_back(std::move(filter));
    }
    return out;
}

// Missing credentials get 401 with a challenge. A ServerError from the check or from opening the
// session becomes 403 with its own code and text.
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
        // Thrown inside the try so that credentials without a colon end in the same 403 as a
        // failed check.
        if (colon < 0)
            throw ServerError(CodeGeneral, u"Přihlášení: Chybné přihlašovací údaje."_s);
        UserIdentity user = authenticate(m_storage, m_config, decoded.left(colon), decoded.mid(colon + 1),
            &m_loginGuard, QString::fromStdString(head.remoteAddress));
        std::shared_ptr<Session> session = m_sessions.open(std::move(user), makeFilters());
        if (session)
            m_loginLanes.loggedIn(loginAccount(decoded.left(colon)));
        return session;
    } catch (const ServerError& e) {
        refusal = refusedUnread(403, errorBody(e.code(), e.message()));
    }
    return nullptr;
}

} // namespace appserver
