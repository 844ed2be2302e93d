#include "appserver/wire/FairWorkers.h"

#include "appserver/store/CallPriority.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <pthread.h>

namespace appserver {

FairWorkers::FairWorkers(int threads, const char* name, int nice, Clock clock)
    : m_name(name)
    , m_nice(nice)
    , m_clock(std::move(clock))
{
    m_size = std::max(threads, 1);
    m_reserve = m_size >= 2 ? std::max(1, m_size / 4) : 0;
    m_epoch = now();
    m_threads.reserve(size_t(m_size));
    // The keeper first: the threads it makes take its priority.
    m_keeper = std::thread([this] { keep(); });
}

FairWorkers::~FairWorkers()
{
    join();
}

void FairWorkers::post(qint64 account, Task task)
{
    std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock()) {
        auto* h = new Handoff;
        h->account = account;
        h->task = std::move(task);
        return handOff(h);
    }
    takeHandoffs(); // those handed over before it go first
    queue(account, std::move(task));
}

void FairWorkers::queue(qint64 account, Task task)
{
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
        takeHandoffs(); // posted before the join: run at it
        m_joining = true;
    }
    m_wake.notify_all();
    m_wakeKeeper.release();
    // Once the keeper has ended, no thread ends or starts but at the join.
    if (m_keeper.joinable())
        m_keeper.join();
    for (std::thread& t : m_threads) {
        if (t.joinable())
            t.join();
    }
    // A thread that ended lowered as the join began may have left tasks: one more runs them.
    bool left = false;
    {
        const std::lock_guard lock(m_lock);
        left = m_waiting > 0;
        m_threads.clear();
    }
    if (left)
        std::thread([this] { loop(); }).join();
}

void FairWorkers::keep()
{
    pthread_setname_np(pthread_self(), m_name);
    CallPriority::startHere(m_nice);
    std::unique_lock lock(m_lock);
    for (int i = 0; i < m_size; ++i)
        m_threads.emplace_back([this] { loop(); });
    for (;;) {
        if (!m_joining) {
            lock.unlock();
            m_wakeKeeper.acquire();
            lock.lock();
        }
        takeHandoffs();
        if (m_joining && m_ended.empty())
            return; // the threads end at the join
        std::vector<std::thread> ended;
        for (const std::thread::id id : std::exchange(m_ended, {})) {
            const auto it = std::find_if(
                m_threads.begin(), m_threads.end(), [id](const std::thread& t) { return t.get_id() == id; });
            ended.push_back(std::move(*it));
            m_threads.erase(it);
        }
        // The pool's own count again, and those asked for beside lowered tasks.
        const int wanted = std::max(m_size - int(m_threads.size()), 0) + std::exchange(m_extraWanted, 0);
        for (int i = 0; i < wanted && !m_joining; ++i)
            m_threads.emplace_back([this] { loop(); });
        lock.unlock();
        for (std::thread& t : ended)
            t.join(); // it has left the loop, and ends with its connections closed
        lock.lock();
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

std::optional<qint64> FairWorkers::nextAccount(qint64 now) const
{
    // The accounts with work divide the threads; of those waiting below their share, the one whose
    // tasks cost least goes first. When every one waiting runs its share already, the rest of the
    // threads are nobody else's. The reserve is kept for an account running nothing, but for the
    // tasks that wait at the join.
    // Past the pool's count a task starts only beside tasks that lowered their threads (up to the
    // reserve's size), and only an account running nothing: beside long calls, a new call of someone
    // else's starts at once, and an account's own calls never take more than their share.
    if (!m_joining && (m_running - m_loweredRunning >= m_size || m_running >= m_size + m_reserve))
        return std::nullopt;
    const bool reserveOnly = !m_joining && m_size - m_running <= m_reserve;
    const int accounts = int(m_lanes.size());
    const int share = (m_size + accounts - 1) / accounts;
    std::optional<qint64> belowShare, any;
    qint64 belowCost = 0, anyCost = 0;
    for (const qint64 account : m_turns) {
        const Lane& lane = m_lanes.at(account);
        if (reserveOnly && lane.running > 0)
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
    if (m_waiting == 0 || !nextAccount(now()))
        return;
    if (m_idle > 0) {
        m_wake.notify_one();
        return;
    }
    // Every thread busy, some with lowered tasks: one more beside them. Those that ended lowered
    // are made again anyway.
    const int threads = std::max(int(m_threads.size() - m_ended.size()), m_size) + m_extraWanted;
    if (!m_joining && threads < m_size + std::min(m_loweredRunning, m_reserve)) {
        ++m_extraWanted;
        m_wakeKeeper.release();
    }
}

void FairWorkers::lowered()
{
    if (m_joining) {
        const std::lock_guard lock(m_lock);
        ++m_loweredRunning;
        return;
    }
    auto* h = new Handoff;
    h->kind = Handoff::Kind::Lowered;
    handOff(h);
}

void FairWorkers::handOff(Handoff* h)
{
    m_handoffs.push(h);
    m_wakeKeeper.release();
}

void FairWorkers::takeHandoffs()
{
    for (Handoff* ordered = m_handoffs.takeAll(); ordered;) {
        const std::unique_ptr<Handoff> told(std::exchange(ordered, ordered->next));
        switch (told->kind) {
        case Handoff::Kind::Posted:
            queue(told->account, std::move(told->task));
            break;
        case Handoff::Kind::Lowered:
            ++m_loweredRunning;
            wakeOne();
            break;
        case Handoff::Kind::Ended:
            ended(told->account, told->started, told->endedAt, told->wasLowered);
            m_ended.push_back(told->thread);
            wakeOne(); // what waits, for another thread
            break;
        }
    }
}

void FairWorkers::ended(qint64 account, qint64 started, qint64 endedAt, bool wasLowered)
{
    if (wasLowered)
        --m_loweredRunning;
    const auto it = m_lanes.find(account);
    it->second.charged += endedAt - started;
    it->second.startsSum -= started;
    --m_running;
    if (--it->second.running == 0 && it->second.waiting.empty())
        m_lanes.erase(it);
}

void FairWorkers::loop()
{
    pthread_setname_np(pthread_self(), m_name);
    // Made by the keeper, it starts where the keeper is: at the pool's priority.
    CallPriority::startHere(m_nice);
    std::unique_lock lock(m_lock);
    for (;;) {
        std::optional<qint64> next;
        for (;;) {
            takeHandoffs();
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
        bool wasLowered = false;
        const std::function<void()> onLowered = [&] {
            wasLowered = true;
            lowered();
        };
        CallPriority::setLoweredHook(&onLowered);
        try {
            // Its run time by the pool's clock where a test gives one.
            const CallPriority priority(m_clock ? CallPriority::Clock([this] { return now(); }) : nullptr);
            task();
        } catch (const std::exception& e) {
            qWarning("kormid-appserver: a worker's task failed: %s", e.what());
        }
        CallPriority::setLoweredHook(nullptr);
        task = nullptr; // what it holds goes before the lock is taken: its end may post more
        // Lowered by its task, the thread would run the next one below the pool's priority: it ends,
        // and the keeper puts another in its place. At the join it runs what is left as it is.
        if (CallPriority::loweredHere() && !m_joining) {
            auto* h = new Handoff;
            h->kind = Handoff::Kind::Ended;
            h->account = account;
            h->started = started;
            h->endedAt = now();
            h->thread = std::this_thread::get_id();
            h->wasLowered = wasLowered;
            handOff(h);
            return;
        }
        lock.lock();
        takeHandoffs();
        ended(account, started, now(), wasLowered);
        // One made beside lowered tasks that have ended since: it ends too.
        if (!m_joining
            && int(m_threads.size() - m_ended.size()) > m_size + std::min(m_loweredRunning, m_reserve)) {
            m_ended.push_back(std::this_thread::get_id());
            m_wakeKeeper.release();
            return;
        }
    }
}

} // namespace appserver
