/*
 * Holds the open sessions and, apart from them, each account's filter and order per list, so
 * closing a session leaves its account's list states in place. One mutex guards both maps, the
 * byte totals and the set counter. Sessions expire without a timer: open() sweeps out the idle
 * ones and find() checks the one it is asked for. List states are read through listState(), which
 * also reports to a StatesRead living on the same thread, and are replaced only by
 * changeListState(), which works on a copy and stores it if nobody else did meanwhile.
 */
#include "appserver/wire/Sessions.h"

#include "appserver/access/PasswordHash.h"
#include "appserver/store/Catalogue.h"
#include "appserver/store/Errors.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <utility>

namespace appserver {

namespace {

// Added to the system clock by epochMs(); atomic because calls on other threads read it while it
// is moved.
std::atomic<qint64> clockMovedMs = 0;

// The innermost StatesRead alive on this thread, null when none is; being per thread, it needs no
// lock.
thread_local Sessions::StatesRead* t_statesRead = nullptr;

qint64 epochMs()
{
    return QDateTime::currentMSecsSinceEpoch() + clockMovedMs;
}

} // namespace

void Sessions::moveClock(qint64 ms)
{
    clockMovedMs += ms;
}

Sessions::Sessions(int idleSeconds, int perAccount, qint64 stagedRowsPerAccount)
    : m_idleSeconds(idleSeconds)
    , m_perAccount(perAccount)
    , m_staged(std::make_shared<AccountBound>(stagedRowsPerAccount, std::numeric_limits<qint64>::max()))
{
}

std::shared_ptr<Session> Sessions::open(
    UserIdentity user, std::vector<std::shared_ptr<platform::TransportFilter>> filters)
{
    auto s = std::make_shared<Session>();
    s->id = randomHex(16);
    s->user = std::move(user);
    s->lastUsedMs = epochMs();
    s->filters = std::move(filters);
    std::lock_guard lock(m_mutex);
    // Needs the lock already held, and comes before the count so that idle sessions do not take up
    // the account's bound.
    dropExpired(epochMs());
    if (m_perAccount > 0) {
        // The account's sessions used longest ago expire, so that the new one is within the bound.
        std::vector<std::map<QString, std::shared_ptr<Session>>::iterator> his;
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if (it->second->user.authId == s->user.authId)
                his.push_back(it);
        }
        if (his.size() >= size_t(m_perAccount)) {
            // Leaves room for the new session: with a bound of 3 and 5 open, excess is 3, so 2
            // stay and the new one makes 3.
            const size_t excess = his.size() - size_t(m_perAccount) + 1;
            // Only the first excess entries need to be in order. Erasing from a std::map leaves
            // the other collected iterators valid, so they can be erased one by one.
            std::partial_sort(his.begin(), his.begin() + qsizetype(excess), his.end(),
                [](const auto& a, const auto& b) { return a->second->lastUsedMs < b->second->lastUsedMs; });
            for (size_t i = 0; i < excess; ++i)
                m_sessions.erase(his[i]);
        }
    }
    m_sessions[s->id] = s;
    return s;
}

void Sessions::dropExpired(qint64 now)
{
    // Idle sessions go now and then instead of on a timer; with them their filters' state.
    const qint64 limit = now - expiresInMs();
    // The same limit as in find(): a session idle for exactly expiresInMs() stays, one millisecond
    // more and it goes.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it->second->lastUsedMs < limit ? m_sessions.erase(it) : std::next(it);
}

std::shared_ptr<Session> Sessions::find(const QString& id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_sessions.find(id);
    if (it == m_sessions.end())
        return nullptr;
    const qint64 now = epochMs();
    // The sweep runs only when a session is opened, so an expired one may still be in the map
    // here.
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
    // The module name is lowered, so its spellings share one state, while the store name keeps its
    // case: account 7 with module "Abc" and store "x" gives "7", "abc" and "x" joined by newlines.
    return QString::number(authId) + QLatin1Char('\n') + module.toLower() + QLatin1Char('\n') + store;
}

ListState Sessions::listState(qint64 authId, const QString& module, const QString& store) const
{
    if (!knownStore(module, store))
        throw badRequest(u"neznámý seznam %1."_s.arg(store.left(60)));
    const QString key = stateKey(authId, module, store);
    std::lock_guard lock(m_mutex);
    const auto it = m_states.find(key);
    // Recorded under the same lock as the copy returned, so the fingerprint belongs to exactly
    // that state. A list without a state is recorded as an empty one, so that a state set later
    // shows as a change.
    if (t_statesRead)
        t_statesRead->m_into.emplace_back(
            key, it == m_states.end() ? fingerprintOf({}) : it->second.fingerprint);
    return it == m_states.end() ? ListState() : it->second.state;
}

Sessions::StatesRead::StatesRead(Fingerprints& into)
    : m_into(into)
    , m_before(std::exchange(t_statesRead, this))
{
}

Sessions::StatesRead::~StatesRead()
{
    t_statesRead = m_before;
}

size_t Sessions::fingerprint(const QString& stateKey) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_states.find(stateKey);
    return it == m_states.end() ? fingerprintOf({}) : it->second.fingerprint;
}

size_t Sessions::fingerprintOf(const ListState& state)
{
    // The client sends the same filter again before a page: the same conditions give the same value.
    size_t seed = qHash(state.filter.size());
    for (const FilterCondition& c : state.filter)
        seed = qHashMulti(seed, c.field, int(c.op), c.value, c.isNot);
    for (const SortKey& k : state.sort)
        seed = qHashMulti(seed, k.field, k.descending);
    return seed;
}

size_t Sessions::bytesOf(const ListState& state)
{
    // A condition with a field of 10 characters and a value of 20 adds its own size and 60 bytes,
    // at two bytes a QChar.
    size_t bytes = sizeof(ListState);
    for (const FilterCondition& c : state.filter)
        bytes += sizeof c + size_t(c.field.size() + c.value.size()) * sizeof(QChar);
    for (const SortKey& k : state.sort)
        bytes += sizeof k + size_t(k.field.size()) * sizeof(QChar);
    return bytes;
}

bool Sessions::knownStore(const QString& module, const QString& store)
{
    // Only the stores the module declares keep or give a state, so a client cannot grow it by
    // inventing names.
    const Module* m = Catalogue::instance().find(module);
    return m != nullptr && m->knowsStore(store);
}

void Sessions::changeListState(
    qint64 authId, const QString& module, const QString& store, const std::function<void(ListState&)>& change)
{
    if (!knownStore(module, store))
        throw badRequest(u"neznámý seznam %1."_s.arg(store.left(60)));
    const QString key = stateKey(authId, module, store);
    // The change is made and weighed outside the lock, which every call's look-up of its session
    // takes: a filter of thousands of values takes a while. Were the state set again meanwhile, the
    // change is made again on what was set.
    for (;;) {
        ListState state;
        // The counter is incremented before its first use, so no stored state has setAt 0 and the
        // value is free to mean none.
        quint64 seen = 0; // the state's setAt where it was, 0 where there was none
        {
            std::lock_guard lock(m_mutex);
            if (const auto found = m_states.find(key); found != m_states.end()) {
                state = found->second.state;
                seen = found->second.setAt;
            }
        }
        // May run several times for one call, so it must depend only on the state it is given. If
        // it or a check below throws, the stored state is untouched.
        change(state);
        if (state.filter.size() > MaxConditions)
            throw badRequest(u"filtr smí mít nejvýše %1 podmínek."_s.arg(MaxConditions));
        if (state.sort.size() > MaxSortKeys)
            throw badRequest(u"řazení smí mít nejvýše %1 polí."_s.arg(MaxSortKeys));
        for (const FilterCondition& c : state.filter) {
            if (c.value.size() > MaxValueChars)
                throw badRequest(u"hodnota podmínky filtru smí mít nejvýše %1 znaků."_s.arg(MaxValueChars));
        }
        const size_t bytes = bytesOf(state);
        if (bytes > MaxStateBytes)
            throw badRequest(u"filtr seznamu je příliš velký."_s);
        const size_t fingerprint = fingerprintOf(state);

        std::lock_guard lock(m_mutex);
        const auto found = m_states.find(key);
        // A different setAt means the state was set, dropped or first created since the copy was
        // taken; continue releases the lock and starts over from the new one.
        if ((found == m_states.end() ? 0 : found->second.setAt) != seen)
            continue;
        size_t& userBytes = m_userBytes[authId];
        // Read before the old entry is erased, so that a new filter or order does not lose the
        // size of the first page.
        const qint64 firstPageRows = found != m_states.end() ? found->second.firstPageRows : 0;
        if (found != m_states.end()) {
            // The state being replaced must not count against the bound together with its
            // successor.
            userBytes -= found->second.bytes;
            m_states.erase(found);
        }
        // Past the user's bound, the states he set longest ago go first.
        while (userBytes + bytes > MaxUserBytes) {
            auto oldest = m_states.end();
            for (auto it = m_states.begin(); it != m_states.end(); ++it) {
                if (it->second.authId == authId
                    && (oldest == m_states.end() || it->second.setAt < oldest->second.setAt))
                    oldest = it;
            }
            if (oldest == m_states.end())
                break;
            userBytes -= oldest->second.bytes;
            m_states.erase(oldest);
        }
        userBytes += bytes;
        // Size and fingerprint were taken above, before the state is moved from.
        m_states[key] = Kept { std::move(state), authId, bytes, ++m_setCounter, fingerprint, firstPageRows };
        return;
    }
}

qint64 Sessions::firstPageRows(qint64 authId, const QString& module, const QString& store) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_states.find(stateKey(authId, module, store));
    return it == m_states.end() ? 0 : it->second.firstPageRows;
}

void Sessions::firstPageAsked(qint64 authId, const QString& module, const QString& store, qint64 rows)
{
    std::lock_guard lock(m_mutex);
    // Without a stated filter or order there is no entry to keep the number in, so it is dropped
    // and firstPageRows() stays 0.
    if (const auto it = m_states.find(stateKey(authId, module, store)); it != m_states.end())
        it->second.firstPageRows = rows;
}

} // namespace appserver
