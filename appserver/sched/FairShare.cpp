/*
 * Keeps the running charge of each account and picks whose waiting work goes next. Work passes
 * through arrive, then either leave or start and end; those three look the account up with at(),
 * which throws when it is not remembered. An account that loses its last work goes through
 * wentIdle, which either drops it or parks it in m_idle by its charge. The virtual time only
 * rises, and each rise is followed by forgetReached, so a parked account is always charged past
 * it.
 */
#include "appserver/sched/FairShare.h"

#include <algorithm>
#include <chrono>

namespace appserver {

qint64 steadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sums all running work without a list of it: with 100 charged and runs started at 10 and 30, the
// cost at 50 is 100 + 2 * 50 - 40 = 160.
qint64 FairShare::cost(const Account& a, qint64 now)
{
    return a.charged + qint64(a.running) * now - a.startsSum;
}

void FairShare::arrive(qint64 account)
{
    auto [it, added] = m_accounts.try_emplace(account);
    Account& a = it->second;
    if (added) {
        a.charged = m_virtual;
        a.served = ++m_order;
    } else if (a.waiting == 0 && a.running == 0) {
        // Back from idle: no credit for the time away.
        for (auto [at, end] = m_idle.equal_range(a.charged); at != end; ++at) {
            // Several idle accounts may share a charge, so the id decides. A stale entry would let
            // forgetReached erase an account that has work again.
            if (at->second == account) {
                m_idle.erase(at);
                break;
            }
        }
        a.charged = std::max(a.charged, m_virtual);
    }
    if (a.waiting == 0 && a.running == 0)
        ++m_active;
    if (a.waiting++ == 0)
        m_waiting.insert(account);
}

void FairShare::leave(qint64 account)
{
    Account& a = m_accounts.at(account);
    if (--a.waiting == 0) {
        m_waiting.erase(account);
        if (a.running == 0)
            wentIdle(account, a);
    }
}

std::optional<qint64> FairShare::next(qint64 now, const Eligible& eligible) const
{
    std::optional<qint64> best;
    qint64 bestCost = 0;
    quint64 bestServed = 0;
    for (const qint64 account : m_waiting) {
        const Account& a = m_accounts.at(account);
        if (eligible && !eligible(account, a.running))
            continue;
        const qint64 c = cost(a, now);
        // Each served number is handed out once, so equal costs never fall back to the set's order
        // by id.
        if (!best || c < bestCost || (c == bestCost && a.served < bestServed)) {
            best = account;
            bestCost = c;
            bestServed = a.served;
        }
    }
    return best;
}

void FairShare::start(qint64 account, qint64 now)
{
    Account& a = m_accounts.at(account);
    m_virtual = std::max(m_virtual, cost(a, now));
    if (--a.waiting == 0)
        m_waiting.erase(account);
    ++a.running;
    // The cost at `now` stays the same: one more run adds `now`, and this takes it off again.
    a.startsSum += now;
    a.served = ++m_order;
    forgetReached();
}

void FairShare::end(qint64 account, qint64 started, qint64 now)
{
    Account& a = m_accounts.at(account);
    --a.running;
    // `started` must be the time given to start(), or the sum stays wrong for the account's other
    // runs.
    a.startsSum -= started;
    a.charged += now - started;
    // An eighth of the newest run, from none: one slow run among many short ones moves it little,
    // and an account's first (a light one is forgotten as often as it goes idle) no more.
    a.usualRun += (now - started - a.usualRun) / 8;
    if (a.running == 0 && a.waiting == 0)
        wentIdle(account, a);
}

int FairShare::running(qint64 account) const
{
    const auto it = m_accounts.find(account);
    return it == m_accounts.end() ? 0 : it->second.running;
}

qint64 FairShare::usualRun(qint64 account) const
{
    const auto it = m_accounts.find(account);
    return it == m_accounts.end() ? 0 : it->second.usualRun;
}

qint64 FairShare::charge(qint64 account, qint64 now) const
{
    const auto it = m_accounts.find(account);
    if (it == m_accounts.end())
        return m_virtual;
    const Account& a = it->second;
    return a.waiting > 0 || a.running > 0 ? cost(a, now) : std::max(a.charged, m_virtual);
}

// May erase the account, so callers must not touch their reference afterwards.
void FairShare::wentIdle(qint64 account, Account& a)
{
    --m_active;
    if (a.charged <= m_virtual)
        m_accounts.erase(account);
    else
        m_idle.emplace(a.charged, account);
    if (m_active > 0)
        return;
    // Nothing waits or runs: the virtual time moves up to the last charge, and whoever comes next
    // starts equal with the others.
    if (!m_idle.empty())
        m_virtual = std::max(m_virtual, m_idle.rbegin()->first);
    // With charges 300 and 500 parked, the virtual time is now 500 and both are forgotten.
    forgetReached();
}

void FairShare::forgetReached()
{
    while (!m_idle.empty() && m_idle.begin()->first <= m_virtual) {
        m_accounts.erase(m_idle.begin()->second);
        m_idle.erase(m_idle.begin());
    }
}

} // namespace appserver
