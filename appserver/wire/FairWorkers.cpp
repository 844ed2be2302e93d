#include "appserver/wire/FairWorkers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <sys/resource.h>

namespace appserver {

FairWorkers::FairWorkers(int threads, const char* name, int nice)
{
    m_threads.reserve(size_t(std::max(threads, 1)));
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this, name, nice] { loop(name, nice); });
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
        Lane& lane = m_lanes[account];
        if (lane.waiting.empty())
            m_turns.push_back(account);
        lane.waiting.push_back(std::move(task));
        ++m_waiting;
    }
    m_wake.notify_one();
}

int FairWorkers::waiting() const
{
    const std::lock_guard lock(m_lock);
    return m_waiting;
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

qint64 FairWorkers::nextAccount() const
{
    // The accounts with work divide the threads; the first in turn below its share goes first. When
    // every one waiting runs its share already, the rest of the threads are nobody else's.
    const int accounts = int(m_lanes.size());
    const int share = (int(m_threads.size()) + accounts - 1) / accounts;
    for (const qint64 account : m_turns) {
        if (m_lanes.at(account).running < share)
            return account;
    }
    return m_turns.front();
}

void FairWorkers::loop(const char* name, int nice)
{
    pthread_setname_np(pthread_self(), name);
    // Linux sets the calling thread's value: the other threads stay as they are.
    if (nice != 0 && ::setpriority(PRIO_PROCESS, 0, nice) != 0)
        qWarning("kormid-appserver: a worker keeps its priority: %s", std::strerror(errno));
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_waiting > 0 || m_joining; });
        if (m_waiting == 0)
            return; // joining, and nothing is left to run
        const qint64 account = nextAccount();
        Lane& lane = m_lanes.at(account);
        Task task = std::move(lane.waiting.front());
        lane.waiting.pop_front();
        --m_waiting;
        ++lane.running;
        // The account's turn is over: it waits behind the others for its next task, if it has one.
        m_turns.erase(std::find(m_turns.begin(), m_turns.end(), account));
        if (!lane.waiting.empty())
            m_turns.push_back(account);
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            qWarning("kormid-appserver: a worker's task failed: %s", e.what());
        }
        task = nullptr; // what it holds goes before the lock is taken: its end may post more
        lock.lock();
        const auto it = m_lanes.find(account);
        if (--it->second.running == 0 && it->second.waiting.empty())
            m_lanes.erase(it);
    }
}

} // namespace appserver
