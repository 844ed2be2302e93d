/*
 * Keeps two maps under one mutex: sessions by their random id, and list states by user, module and
 * store. A list state does not depend on a session, so a user's filter and order are still there
 * after close() or expiry and a new login.
 */
#include "appserver/Sessions.h"

#include "appserver/PasswordHash.h"

#include <QDateTime>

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
    // The session is filled before the lock is taken; no other thread can see it until it is in
    // the map.
    auto s = std::make_shared<Session>();
    s->id = randomHex(16);
    s->user = std::move(user);
    s->lastUsedMs = nowMs();
    s->filters = std::move(filters);
    std::lock_guard lock(m_mutex);
    // Drop idle sessions now and then instead of running a timer.
    const qint64 limit = nowMs() - expiresInMs();
    // erase() returns the next iterator, which keeps the walk valid after a removal.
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
    // Looking up and renewing happen under one lock, and each successful find restarts the idle
    // time. With a limit of 600000 ms, a session idle for exactly that long survives and one idle
    // for 600001 ms is removed.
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

// Newlines keep the parts apart. The module is matched without regard to case, the store exactly.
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

// Runs the change on a copy while the mutex is held, so two changes cannot overwrite each other
// and a change that throws leaves the stored state as it was. Keep the callback short: other
// session calls wait for it.
void Sessions::changeListState(
    qint64 authId, const QString& module, const QString& store, const std::function<void(ListState&)>& change)
{
    std::lock_guard lock(m_mutex);
    const QString key = stateKey(authId, module, store);
    ListState state = m_states.count(key) ? m_states[key] : ListState();
    change(state);
    m_states[key] = std::move(state);
}

} // namespace appserver
