#include "appserver/access/PasswordChecks.h"

#include <QtGlobal>
#include <algorithm>
#include <pthread.h>

namespace appserver {

PasswordChecks::PasswordChecks(int threads, int waitingPerLane, int knownPerAccount)
    : m_waitingPerLane(std::size_t(std::max(waitingPerLane, 1)))
    , m_knownPerAccount(std::max(knownPerAccount, 1))
{
    m_threads.emplace_back([this] { loop(true); });
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this] { loop(false); });
}

PasswordChecks::~PasswordChecks()
{
    stop();
}

bool PasswordChecks::post(Lane lane, const QString& account, Check check)
{
    {
        std::lock_guard lock(m_lock);
        std::deque<Waiting>& waiting = lane == Lane::Known ? m_known : m_strangers;
        if (m_stopping || waiting.size() >= m_waitingPerLane)
            return false;
        if (lane == Lane::Known) {
            int& held = m_knownOfAccount[account];
            if (held >= m_knownPerAccount)
                return false;
            ++held;
        }
        waiting.push_back({ std::move(check), account, lane == Lane::Known });
    }
    // A known check may be taken by the thread of its own as well, a stranger's by the others only.
    if (lane == Lane::Known)
        m_wakeKnownOnly.notify_one();
    m_wake.notify_one();
    return true;
}

void PasswordChecks::stop()
{
    std::deque<Waiting> dropped[2];
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_knownOfAccount.clear();
        // Dropped outside the lock: a check may hold what, going, takes other locks.
        dropped[0].swap(m_known);
        dropped[1].swap(m_strangers);
    }
    m_wake.notify_all();
    m_wakeKnownOnly.notify_all();
    for (std::thread& t : m_threads) {
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
    }
}

void PasswordChecks::loop(bool knownOnly)
{
    pthread_setname_np(pthread_self(), knownOnly ? "kormid-login-k" : "kormid-login");
    for (;;) {
        Waiting taken;
        {
            std::unique_lock lock(m_lock);
            (knownOnly ? m_wakeKnownOnly : m_wake).wait(lock, [&] {
                return m_stopping || !m_known.empty() || (!knownOnly && !m_strangers.empty());
            });
            if (m_stopping)
                return;
            std::deque<Waiting>& from = m_known.empty() ? m_strangers : m_known;
            taken = std::move(from.front());
            from.pop_front();
        }
        try {
            taken.check();
        } catch (const std::exception& e) {
            qWarning("a password check failed: %s", e.what());
        }
        taken.check = nullptr; // what it holds goes before its place is given back
        if (!taken.known)
            continue;
        std::lock_guard lock(m_lock);
        const auto held = m_knownOfAccount.find(taken.account);
        if (held != m_knownOfAccount.end() && --held.value() <= 0)
            m_knownOfAccount.erase(held);
    }
}

} // namespace appserver
