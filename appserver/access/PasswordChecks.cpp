#include "appserver/access/PasswordChecks.h"

#include "appserver/sched/Threads.h"

#include <QtGlobal>
#include <algorithm>

namespace appserver {

PasswordChecks::PasswordChecks(int threads, int waitingPerLane, int perHolder)
    : m_waitingPerLane(std::size_t(std::max(waitingPerLane, 1)))
    , m_perHolder(std::max(perHolder, 1))
{
    try {
        m_threads.push_back(startThread("kormid-login-k", [this] { loop(true); }));
        // A flood of logins keeps these busy: in the background, their hashes take only the
        // processors the calls of open sessions leave. The known lane's own thread is a usual one.
        for (int i = 0; i < std::max(threads, 1); ++i)
            m_threads.push_back(startThread(
                "kormid-login", [this] { loop(false); }, Turns::Background));
    } catch (const ThreadRefused&) {
        stop(); // those made end, and no thread is left joinable
        throw;
    }
}

PasswordChecks::~PasswordChecks()
{
    stop();
}

bool PasswordChecks::post(Lane lane, const QString& holder, Check check)
{
    {
        std::lock_guard lock(m_lock);
        std::deque<Waiting>& waiting = m_waiting[int(lane)];
        if (m_stopping || waiting.size() >= m_waitingPerLane)
            return false;
        if (counted(lane)) {
            int& held = m_held[int(lane)][holder];
            Q_ASSERT(held >= 0 && held <= m_perHolder);
            if (held >= m_perHolder)
                return false;
            ++held;
        }
        if (lane == Lane::Known
            && std::find(m_knownTurns.begin(), m_knownTurns.end(), holder) == m_knownTurns.end())
            m_knownTurns.push_back(holder);
        waiting.push_back({ std::move(check), holder, lane });
    }
    // A known check may be taken by the thread of its own as well, the others' by the rest only.
    if (lane == Lane::Known)
        m_wakeKnownOnly.notify_one();
    m_wake.notify_one();
    return true;
}

void PasswordChecks::stop()
{
    std::deque<Waiting> dropped[Lanes];
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_knownTurns.clear();
        for (int i = 0; i < Lanes; ++i) {
            m_held[i].clear();
            // Dropped outside the lock: a check may hold what, going, takes other locks.
            dropped[i].swap(m_waiting[i]);
        }
    }
    m_wake.notify_all();
    m_wakeKnownOnly.notify_all();
    for (std::thread& t : m_threads) {
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
    }
}

PasswordChecks::Waiting PasswordChecks::takeNext(const std::unique_lock<std::mutex>& held, Lane lane)
{
    Q_ASSERT(held.owns_lock() && held.mutex() == &m_lock);
    std::deque<Waiting>& from = m_waiting[int(lane)];
    Q_ASSERT(!from.empty());
    auto it = from.begin();
    if (lane == Lane::Known) {
        // The account whose turn it is goes to the back of the turns, if it has more waiting: an
        // account is in the turns exactly while it has a known check waiting.
        Q_ASSERT(!m_knownTurns.empty());
        const QString holder = m_knownTurns.front();
        m_knownTurns.pop_front();
        it = std::find_if(from.begin(), from.end(), [&](const Waiting& w) { return w.holder == holder; });
        Q_ASSERT(it != from.end());
        if (std::any_of(std::next(it), from.end(), [&](const Waiting& w) { return w.holder == holder; }))
            m_knownTurns.push_back(holder);
    }
    Waiting taken = std::move(*it);
    from.erase(it);
    return taken;
}

void PasswordChecks::loop(bool knownOnly)
{
    const int lanes = knownOnly ? 1 : Lanes;
    for (;;) {
        Waiting taken;
        {
            std::unique_lock lock(m_lock);
            // Known users first; the office's and the strangers' checks in turn, so that neither
            // lane, kept full, holds the other back.
            const auto next = [&]() -> std::deque<Waiting>* {
                if (!m_waiting[int(Lane::Known)].empty())
                    return &m_waiting[int(Lane::Known)];
                if (lanes == 1)
                    return nullptr;
                const Lane first = m_lastShared == Lane::Office ? Lane::Stranger : Lane::Office;
                for (const Lane lane : { first, first == Lane::Office ? Lane::Stranger : Lane::Office })
                    if (!m_waiting[int(lane)].empty())
                        return &m_waiting[int(lane)];
                return nullptr;
            };
            (knownOnly ? m_wakeKnownOnly : m_wake).wait(lock, [&] { return m_stopping || next(); });
            if (m_stopping)
                return;
            taken = takeNext(lock, next()->front().lane);
            if (taken.lane != Lane::Known)
                m_lastShared = taken.lane;
        }
        try {
            taken.check();
        } catch (const std::exception& e) {
            qWarning("a password check failed: %s", e.what());
        }
        taken.check = nullptr; // what it holds goes before its place is given back
        if (!counted(taken.lane))
            continue;
        std::lock_guard lock(m_lock);
        QHash<QString, int>& held = m_held[int(taken.lane)];
        const auto it = held.find(taken.holder);
        if (it != held.end() && --it.value() <= 0)
            held.erase(it);
    }
}

} // namespace appserver
