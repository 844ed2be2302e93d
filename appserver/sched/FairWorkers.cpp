#include "appserver/sched/FairWorkers.h"

#include "appserver/sched/Threads.h"

#include <algorithm>
#include <exception>

namespace appserver {

namespace {

// The pool of this thread, a worker's; its task's waits under way, and whether it runs long.
thread_local FairWorkers* t_pool = nullptr;
thread_local int t_waits = 0;
thread_local bool t_long = false;

} // namespace

FairWorkers::FairWorkers(
    int threads, const char* name, LongCalls* longCalls, qint64 budgetMicros, Clock clock, int spare)
    : m_longCalls(longCalls)
    , m_budget(budgetMicros)
    , m_clock(std::move(clock))
{
    m_size = std::max(threads, 1);
    m_reserve = m_size >= 2 ? std::max(1, m_size / 4) : 0;
    m_epoch = now();
    const int made = m_size + std::max(spare, 0);
    m_threads.reserve(size_t(made));
    try {
        for (int i = 0; i < made; ++i)
            m_threads.push_back(startThread(name, [this] { loop(); }));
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

int FairWorkers::aside() const
{
    const std::lock_guard lock(m_lock);
    return m_aside;
}

void FairWorkers::stepAside(int by)
{
    const std::lock_guard lock(m_lock);
    m_aside += by;
    if (by > 0)
        wakeOne();
}

FairWorkers::Waiting::Waiting()
{
    if (!t_pool || t_long)
        return;
    m_counted = true;
    if (t_waits++ == 0)
        t_pool->stepAside(1);
}

FairWorkers::Waiting::~Waiting()
{
    if (!m_counted)
        return;
    // A task that came to run long while it waited stays aside.
    if (--t_waits == 0 && !t_long)
        t_pool->stepAside(-1);
}

void FairWorkers::runsLong()
{
    if (!t_pool || t_long)
        return;
    t_long = true;
    if (t_waits == 0)
        t_pool->stepAside(1);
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
    const int counted = m_running - m_aside;
    if (counted >= m_size)
        return std::nullopt;
    const bool reserveOnly = !m_joining && m_size - counted <= m_reserve;
    const int share = (m_size + m_share.active() - 1) / std::max(m_share.active(), 1);
    const auto belowShare = m_share.next(
        now, [&](qint64, int running) { return running < share && (!reserveOnly || running == 0); });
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
    t_pool = this;
    std::unique_lock lock(m_lock);
    for (;;) {
        std::optional<qint64> next;
        for (;;) {
            next = m_waiting > 0 ? nextAccount(now()) : std::nullopt;
            if (next || (m_joining && m_waiting == 0))
                break;
            ++m_idle;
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
        lock.lock();
        m_share.end(account, started, now());
        --m_running;
        if (t_long || t_waits > 0)
            --m_aside;
        t_long = false;
        t_waits = 0;
        wakeOne(); // a thread kept for the reserve, or an account below its share again
    }
}

} // namespace appserver
