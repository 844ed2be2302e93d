/*
 * Lets one thread at a time hold the turn, picked by the time each account has held it. take()
 * queues a ticket in its account's lane and sleeps until next() names that account and the ticket
 * is at the front. giveBack() charges the time held to the lane and wakes the waiters to check
 * again, so each take() needs one giveBack().
 */
#include "appserver/store/WriteTurns.h"

#include <chrono>

namespace appserver {

namespace {

thread_local qint64 t_caller = 0;

} // namespace

WriteTurns::WriteTurns(Clock clock)
    : m_clock(std::move(clock))
{
}

WriteTurns::Caller::Caller(qint64 account)
    : m_before(t_caller)
{
    t_caller = account;
}

WriteTurns::Caller::~Caller()
{
    t_caller = m_before;
}

qint64 WriteTurns::caller()
{
    return t_caller;
}

qint64 WriteTurns::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 WriteTurns::cost(qint64 account, const Lane& lane, qint64 now) const
{
    // A turn still running counts up to now: 300 charged and held since 1000 costs 500 at 1200.
    return lane.charged + (m_holder == account ? now - m_heldSince : 0);
}

std::optional<qint64> WriteTurns::next(qint64 now) const
{
    std::optional<qint64> best;
    qint64 bestCost = 0;
    quint64 bestServed = 0;
    for (const auto& [account, lane] : m_lanes) {
        // The holder's lane stays in the map even when no more of its saves wait.
        if (lane.tickets.empty())
            continue;
        const qint64 c = cost(account, lane, now);
        if (!best || c < bestCost || (c == bestCost && lane.served < bestServed)) {
            best = account;
            bestCost = c;
            bestServed = lane.served;
        }
    }
    return best;
}

void WriteTurns::take(qint64 account)
{
    std::unique_lock lock(m_lock);
    if (!m_lanes.contains(account)) {
        // Counted from the least of the others: no credit for the time it was away, no debt for
        // the others' past.
        const qint64 at = now();
        std::optional<qint64> least;
        for (const auto& [other, lane] : m_lanes)
            least = std::min(least.value_or(cost(other, lane, at)), cost(other, lane, at));
        // With others at 500 and 800 it starts at 500.
        m_lanes[account].charged = least.value_or(0);
    }
    const quint64 ticket = ++m_tickets;
    m_lanes[account].tickets.push_back(ticket);
    ++m_waiting;
    m_turnOver.wait(lock,
        [&] { return !m_holder && next(now()) == account && m_lanes[account].tickets.front() == ticket; });
    Lane& lane = m_lanes[account];
    lane.tickets.pop_front();
    lane.served = ++m_served;
    --m_waiting;
    m_holder = account;
    m_heldSince = now();
}

void WriteTurns::giveBack()
{
    {
        const std::lock_guard lock(m_lock);
        // Needs a turn held; the holder's lane is still there, since lanes are erased only here.
        const auto it = m_lanes.find(*m_holder);
        it->second.charged += now() - m_heldSince;
        if (it->second.tickets.empty())
            m_lanes.erase(it);
        m_holder.reset();
    }
    // Waking just one could reach a thread whose turn it is not; it would sleep again and leave
    // the turn unused.
    m_turnOver.notify_all();
}

int WriteTurns::waiting() const
{
    const std::lock_guard lock(m_lock);
    return m_waiting;
}

} // namespace appserver
