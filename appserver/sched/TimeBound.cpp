#include "appserver/sched/TimeBound.h"

#include "appserver/sched/LongCalls.h"

#include <atomic>
#include <ctime>
#include <sqlite3.h>

namespace appserver {

namespace {

// SQLite asks whether to go on after this many steps of its machine: some microseconds of work.
constexpr int stepsBetweenLooks = 1000;

// The coarse clock: a few nanoseconds to read, exact to some milliseconds, as a bound of seconds needs.
qint64 coarseNowMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

} // namespace

struct TimeBound::State {
    std::atomic<qint64> untilMs = 0; // moved on by the waits that do not count
    qint64 seconds = 0;
    std::atomic<bool> interrupted = false;
    std::atomic<bool> committed = false;
};

namespace {

thread_local std::shared_ptr<TimeBound::State> t_bound;

int lookAtBound(void*)
{
    TimeBound::State* bound = t_bound.get();
    if (bound && bound->interrupted.load(std::memory_order_relaxed))
        return 1;
    LongCalls::step(); // a call past its budget holds a slot from here on, or waits for one
    if (!bound)
        return 0;
    if (coarseNowMs() < bound->untilMs.load(std::memory_order_relaxed))
        return 0;
    bound->interrupted = true;
    return 1;
}

} // namespace

TimeBound::TimeBound(std::chrono::milliseconds limit)
    : m_before(t_bound)
{
    if (limit.count() > 0) {
        m_state = std::make_shared<State>();
        m_state->untilMs = coarseNowMs() + limit.count();
        m_state->seconds = (limit.count() + 999) / 1000;
    }
    t_bound = m_state;
}

TimeBound::TimeBound(std::shared_ptr<State> carried)
    : m_state(std::move(carried))
    , m_before(t_bound)
{
    t_bound = m_state;
}

TimeBound::~TimeBound()
{
    t_bound = std::move(m_before);
}

bool TimeBound::interrupted() const
{
    return m_state && m_state->interrupted;
}

qint64 TimeBound::seconds() const
{
    return m_state ? m_state->seconds : 0;
}

bool TimeBound::committed() const
{
    return m_state && m_state->committed;
}

std::shared_ptr<TimeBound::State> TimeBound::current()
{
    return t_bound;
}

bool TimeBound::interruptedHere()
{
    return t_bound && t_bound->interrupted;
}

qint64 TimeBound::secondsHere()
{
    return t_bound ? t_bound->seconds : 0;
}

bool TimeBound::committedHere()
{
    return t_bound && t_bound->committed;
}

void TimeBound::noteCommitted()
{
    if (t_bound)
        t_bound->committed = true;
}

TimeBound::Waiting::Waiting()
    : m_state(t_bound)
    , m_sinceMs(coarseNowMs())
{
}

TimeBound::Waiting::~Waiting()
{
    // Once interrupted, the call is over whatever the bound says now.
    if (m_state && !m_state->interrupted)
        m_state->untilMs += coarseNowMs() - m_sinceMs;
}

void watchTimeBound(sqlite3* connection)
{
    sqlite3_progress_handler(connection, stepsBetweenLooks, lookAtBound, nullptr);
}

} // namespace appserver
