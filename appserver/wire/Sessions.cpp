#include "appserver/wire/Sessions.h"

#include "appserver/store/Errors.h"
#include "appserver/access/PasswordHash.h"

#include <QDateTime>
#include <QRegularExpression>

namespace appserver {

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

Sessions::Sessions(int idleSeconds)
    : m_idleSeconds(idleSeconds)
{
}

std::shared_ptr<Session> Sessions::open(
    UserIdentity user, std::vector<std::shared_ptr<platform::TransportFilter>> filters)
{
    auto s = std::make_shared<Session>();
    s->id = randomHex(16);
    s->user = std::move(user);
    s->lastUsedMs = nowMs();
    s->filters = std::move(filters);
    std::lock_guard lock(m_mutex);
    // Drop idle sessions now and then instead of running a timer.
    const qint64 limit = nowMs() - expiresInMs();
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it->second->lastUsedMs < limit ? m_sessions.erase(it) : std::next(it);
    m_sessions[s->id] = s;
    return s;
}

std::shared_ptr<Session> Sessions::find(const QString& id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return nullptr;
    const qint64 now = nowMs();
    if (now - it->second->lastUsedMs > expiresInMs()) {
        m_sessions.erase(it);
        return nullptr;
    }
    it->second->lastUsedMs = now;
    return it->second;
}

void Sessions::close(const QString& id)
{
    std::lock_guard lock(m_mutex);
    m_sessions.erase(id);
}

QString Sessions::stateKey(qint64 authId, const QString& module, const QString& store)
{
    return QString::number(authId) + QLatin1Char('\n') + module.toLower() + QLatin1Char('\n') + store;
}

ListState Sessions::listState(qint64 authId, const QString& module, const QString& store) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_states.find(stateKey(authId, module, store));
    return it == m_states.end() ? ListState() : it->second;
}

bool Sessions::knownStore(const QString& store)
{
    // The stores the client names; state is kept for these only, so a client cannot grow it
    // by inventing names.
    static const QSet<QString> names = { u"DEFAULT"_s, u"DICTIONARY"_s, u"CAT_CONTRACT"_s, u"PROJECT_BUDG"_s,
        u"PROJECT_COST"_s, u"PROJECT_LIST_ACTIONS_STORE"_s, u"PROJECT_TEAM"_s, u"PROJECT_EDITOR"_s,
        u"PROJECT_APPR"_s, u"TIMESHEET"_s, u"CAPITAL"_s, u"CAPITAL_OO"_s, u"CAPITAL_REPORT"_s, u"APPROACH"_s,
        u"APPROACH_OO"_s, u"REPORT_CONTRACT_STORE"_s, u"report_project_detail_store"_s };
    static const QRegularExpression budgetSection(u"^PROJECT_BUDG_[0-9]{1,9}$"_s);
    return names.contains(store) || budgetSection.match(store).hasMatch();
}

void Sessions::changeListState(
    qint64 authId, const QString& module, const QString& store, const std::function<void(ListState&)>& change)
{
    if (!knownStore(store))
        throw badRequest(u"neznámý seznam %1."_s.arg(store.left(60)));
    std::lock_guard lock(m_mutex);
    const QString key = stateKey(authId, module, store);
    ListState state = m_states.count(key) ? m_states[key] : ListState();
    change(state);
    m_states[key] = std::move(state);
}

} // namespace appserver
