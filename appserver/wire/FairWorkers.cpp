#include "appserver/wire/FairWorkers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <sys/resource.h>

namespace appserver {

FairWorkers::FairWorkers(int threads, const char* name, int nice, Clock clock)
    : m_clock(std::move(clock))
{
    threads = std::max(threads, 1);
    m_reserve = threads >= 2 ? std::max(1, threads / 4) : 0;
    m_epoch = now();
    m_threads.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i) {
        const bool front = i < m_reserve;
        m_threads.emplace_back([this, name, front, nice = front ? nice : std::min(nice + BackNice, 19)] {
            loop(name, nice, front);
        });
    }
}

FairWorkers::~FairWorkers()
{
    join();
}

void FairWorkers::post(qint64 account, Task task)
{
    {
        const std::lock_guard lock(m_lock);
        if (m_joining)
            return;
        const auto found = m_lanes.find(account);
        if (found == m_lanes.end()) {
            // Counted from the least of the others: no credit for the time it was away, no debt
            // for the others' past.
            const qint64 at = now();
            std::optional<qint64> least;
            for (const auto& [other, lane] : m_lanes)
                least = std::min(least.value_or(cost(lane, at)), cost(lane, at));
            m_lanes[account].charged = least.value_or(0);
        }
        Lane& lane = m_lanes[account];
        if (lane.waiting.empty())
            m_turns.push_back(account);
        lane.waiting.push_back(std::move(task));
        ++m_waiting;
        wakeOne();
    }
}

int FairWorkers::waiting() const
{
    const std::lock_guard lock(m_lock);
    return m_waiting;
}

int FairWorkers::idle() const
{
    const std::lock_guard lock(m_lock);
    return m_frontIdle + m_backIdle;
}

void FairWorkers::join()
{
    {
        const std::lock_guard lock(m_lock);
        m_joining = true;
    }
    m_wakeFront.notify_all();
    m_wakeBack.notify_all();
    for (std::thread& t : m_threads) {
        if (t.joinable())
            t.join();
    }
}

qint64 FairWorkers::now() const
{
    if (m_clock)
        return m_clock() - m_epoch;
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count()
        - m_epoch;
}

qint64 FairWorkers::cost(const Lane& lane, qint64 now)
{
    return lane.charged + qint64(lane.running) * now - lane.startsSum;
}

std::optional<qint64> FairWorkers::nextAccount(qint64 now, bool front) const
{
    // The accounts with work divide the threads; of those waiting below their share, the one whose
    // tasks cost least goes first. When every one waiting runs its share already, the rest of the
    // threads are nobody else's. The reserve is kept for an account running nothing, but for the
    // tasks that wait at the join. A front thread takes only an account's first task, which a back
    // thread leaves to an idle front one.
    const bool reserveOnly = !m_joining && int(m_threads.size()) - m_running <= m_reserve;
    const int accounts = int(m_lanes.size());
    const int share = (int(m_threads.size()) + accounts - 1) / accounts;
    std::optional<qint64> belowShare, any;
    qint64 belowCost = 0, anyCost = 0;
    for (const qint64 account : m_turns) {
        const Lane& lane = m_lanes.at(account);
        const bool first = lane.running == 0;
        if (!m_joining && (front ? !first : first && m_frontIdle > 0))
            continue;
        if (reserveOnly && !first)
            continue;
        const qint64 c = cost(lane, now);
        if (lane.running < share && (!belowShare || c < belowCost)) {
            belowShare = account;
            belowCost = c;
        }
        if (!any || c < anyCost) {
            any = account;
            anyCost = c;
        }
    }
    return belowShare ? belowShare : any;
}

void FairWorkers::wakeOne()
{
    if (m_waiting == 0)
        return;
    const qint64 at = now();
    if (m_frontIdle > 0 && nextAccount(at, true))
        m_wakeFront.notify_one();
    else if (m_backIdle > 0 && nextAccount(at, false))
        m_wakeBack.notify_one();
}

void FairWorkers::loop(const char* name, int nice, bool front)
{
    pthread_setname_np(pthread_self(), name);
    // Linux sets the calling thread's value: the other threads stay as they are. Below the priority
    // the process started with: a server started niced keeps its back threads below its front ones.
    if (nice != 0) {
        errno = 0;
        const int started = ::getpriority(PRIO_PROCESS, 0);
        const int lowered = std::min((errno == 0 ? started : 0) + nice, 19);
        if (::setpriority(PRIO_PROCESS, 0, lowered) != 0)
            qWarning("kormid-appserver: a worker keeps its priority: %s", std::strerror(errno));
    }
    int& idle = front ? m_frontIdle : m_backIdle;
    std::condition_variable& wake = front ? m_wakeFront : m_wakeBack;
    std::unique_lock lock(m_lock);
    for (;;) {
        std::optional<qint64> next;
        for (;;) {
            next = m_waiting > 0 ? nextAccount(now(), front) : std::nullopt;
            if (next || (m_joining && m_waiting == 0))
                break;
            // What this thread may not take, an idle thread of the other kind may.
            wakeOne();
            ++idle;
            wake.wait(lock);
            --idle;
        }
        if (!next)
            return; // joining, and nothing is left to run
        const qint64 account = *next;
        Lane& lane = m_lanes.at(account);
        Task task = std::move(lane.waiting.front());
        lane.waiting.pop_front();
        --m_waiting;
        ++m_running;
        ++lane.running;
        const qint64 started = now();
        lane.startsSum += started;
        // The account's turn is over: it waits behind the others for its next task, if it has one.
        m_turns.erase(std::find(m_turns.begin(), m_turns.end(), account));
        if (!lane.waiting.empty())
            m_turns.push_back(account);
        wakeOne(); // for what else may start
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            qWarning("kormid-appserver: a worker's task failed: %s", e.what());
        }
        task = nullptr; // what it holds goes before the lock is taken: its end may post more
        lock.lock();
        const auto it = m_lanes.find(account);
        it->second.charged += now() - started;
        it->second.startsSum -= started;
        --m_running;
        if (--it->second.running == 0 && it->second.waiting.empty())
            m_lanes.erase(it);
    }
}

} // namespace appserver
