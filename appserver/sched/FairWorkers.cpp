#include "appserver/sched/FairWorkers.h"

#include "appserver/sched/Threads.h"

#include <algorithm>
#include <exception>

namespace appserver {

FairWorkers::FairWorkers(int threads, const char* name, LongCalls* longCalls, qint64 budgetMicros,
    Clock clock, Turns turns, Task whenIdle)
    : m_longCalls(longCalls)
    , m_budget(budgetMicros)
    , m_clock(std::move(clock))
    , m_whenIdle(std::move(whenIdle))
{
    m_size = std::max(threads, 1);
    m_reserve = m_size >= 2 ? std::max(1, m_size / 4) : 0;
    m_epoch = now();
    m_threads.reserve(size_t(m_size));
    try {
        for (int i = 0; i < m_size; ++i)
            m_threads.push_back(startThread(
                name, [this] { loop(); }, turns));
    } catch (const ThreadRefused&) {
        join(); // those made end, and no thread is left joinable
        throw;
    }
}

FairWorkers::~FairWorkers()
{
    join();
}

void FairWorkers::post(qint64 account, Task task)
{
    const std::lock_guard lock(m_lock);
    if (m_joining)
        return;
    m_tasks[account].push_back(std::move(task));
    m_share.arrive(account);
    ++m_waiting;
    wakeOne();
}

void FairWorkers::giveBackWhenIdle()
{
    {
        const std::lock_guard lock(m_lock);
        ++m_giveBacksAsked;
    }
    m_wake.notify_all();
}

int FairWorkers::waiting() const
{
    const std::lock_guard lock(m_lock);
    return m_waiting;
}

int FairWorkers::idle() const
{
    const std::lock_guard lock(m_lock);
    return m_idle;
}

void FairWorkers::join()
{
    {
        const std::lock_guard lock(m_lock);
        m_joining = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) {
        if (t.joinable())
            t.join();
    }
}

qint64 FairWorkers::now() const
{
    return (m_clock ? m_clock() : steadyMicros()) - m_epoch;
}

std::optional<qint64> FairWorkers::nextAccount(qint64 now) const
{
    // The accounts with work divide the threads; of those waiting below their share, the one whose
    // tasks cost least goes first. When every one waiting runs its share already, the rest of the
    // threads are nobody else's. The reserve is kept for an account running nothing, but for the
    // tasks that wait at the join.
    if (m_running >= m_size)
        return std::nullopt;
    const bool reserveOnly = !m_joining && m_size - m_running <= m_reserve;
    const int share = (m_size + m_share.active() - 1) / std::max(m_share.active(), 1);
    // The reserve is for an account running nothing whose calls have not held threads for longer
    // than a usual call's budget beyond the others': a light user's call, not the next of a costly
    // search's many, each begun while its account ran nothing. Or whose calls usually end within
    // that budget: the virtual time moves only as work starts, and while long calls held every
    // other thread, one slow call of a page-turning user (under a busy processor, 0.3 s) left it
    // past the line with the reserve idle, for 6.4 s.
    const qint64 lightUpTo = m_share.virtualTime() + m_budget;
    const auto belowShare = m_share.next(now, [&](qint64 account, int running) {
        return running < share
            && (!reserveOnly
                || (running == 0
                    && (m_share.charge(account, now) <= lightUpTo || m_share.usualRun(account) <= m_budget)));
    });
    if (belowShare || !reserveOnly)
        return belowShare ? belowShare : m_share.next(now);
    return std::nullopt;
}

void FairWorkers::wakeOne()
{
    if (m_waiting > 0 && m_idle > 0 && nextAccount(now()))
        m_wake.notify_one();
}

void FairWorkers::loop()
{
    std::unique_lock lock(m_lock);
    bool holding = false; // ran a task, or was asked, since it last gave back
    quint64 asked = m_giveBacksAsked;
    for (;;) {
        std::optional<qint64> next;
        for (;;) {
            next = m_waiting > 0 ? nextAccount(now()) : std::nullopt;
            if (next || (m_joining && m_waiting == 0))
                break;
            if (asked != m_giveBacksAsked) {
                asked = m_giveBacksAsked;
                holding = true;
            }
            ++m_idle;
            if (holding && m_whenIdle) {
                const bool quiet = m_wake.wait_for(lock, IdleBeforeGiveBack) == std::cv_status::timeout;
                --m_idle;
                if (quiet) {
                    holding = false;
                    lock.unlock();
                    m_whenIdle();
                    lock.lock();
                }
                continue;
            }
            m_wake.wait(lock);
            --m_idle;
        }
        if (!next)
            return; // joining, and nothing is left to run
        const qint64 account = *next;
        const auto queued = m_tasks.find(account);
        Task task = std::move(queued->second.front());
        queued->second.pop_front();
        if (queued->second.empty())
            m_tasks.erase(queued);
        --m_waiting;
        ++m_running;
        const qint64 started = now();
        m_share.start(account, started);
        wakeOne(); // for what else may start
        lock.unlock();
        try {
            // Its run time by the pool's clock where a test gives one.
            const LongCalls::Call call(m_longCalls, account, m_budget,
                m_clock ? LongCalls::Clock([this, started] { return now() - started; }) : nullptr);
            task();
        } catch (const std::exception& e) {
            qWarning("kormid-appserver: a worker's task failed: %s", e.what());
        }
        task = nullptr; // what it holds goes before the lock is taken: its end may post more
        holding = true;
        lock.lock();
        m_share.end(account, started, now());
        --m_running;
        wakeOne(); // a thread kept for the reserve, or an account below its share again
    }
}

} // namespace appserver
