/*
 * Hands one turn to one thread at a time. take() queues a ticket under its account and sleeps
 * until nobody holds the turn, its ticket heads that queue and FairShare picks the account;
 * giveBack() then charges the time held. It must follow a take(), since it dereferences the
 * holder.
 */
#include "appserver/sched/WriteTurns.h"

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
    return m_clock ? m_clock() : steadyMicros();
}

void WriteTurns::take(qint64 account)
{
    std::unique_lock lock(m_lock);
    const quint64 ticket = ++m_lastTicket;
    std::deque<quint64>& mine = m_tickets[account];
    mine.push_back(ticket);
    m_share.arrive(account);
    ++m_waiting;
    m_turnOver.wait(
        lock, [&] { return !m_holder && mine.front() == ticket && m_share.next(now()) == account; });
    mine.pop_front();
    if (mine.empty())
        m_tickets.erase(account);
    --m_waiting;
    m_holder = account;
    m_heldSince = now();
    m_share.start(account, m_heldSince);
}

void WriteTurns::giveBack()
{
    {
        const std::lock_guard lock(m_lock);
        m_share.end(*m_holder, m_heldSince, now());
        m_holder.reset();
    }
    // Wakes every waiter, as just one of them can meet the condition; a single wakeup might reach
    // another, which would sleep again.
    m_turnOver.notify_all();
}

int WriteTurns::waiting() const
{
    const std::lock_guard lock(m_lock);
    return m_waiting;
}

} // namespace appserver
