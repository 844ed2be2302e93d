#include "appserver/store/CallPriority.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

namespace appserver {

struct CallPriority::State {
    Clock clock;
    qint64 startedMicros = 0;

    qint64 now() const
    {
        if (clock)
            return clock();
        // The coarse clock: a few nanoseconds to read at every look, exact to some milliseconds.
        timespec t {};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
        return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
    }
};

namespace {

// This thread's priority as getpriority() tells it: Linux sets and reads the calling thread's.
int threadNice()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// The process's priority as it started, read before any thread of its own was made.
const int g_processNice = threadNice();

thread_local std::shared_ptr<CallPriority::State> t_call;
// Where this thread started, and where it is now (INT_MIN: not read yet).
thread_local int t_startNice = INT_MIN;
thread_local int t_nice = INT_MIN;
thread_local int t_held = 0; // the Held living on this thread

int startNice()
{
    return t_startNice == INT_MIN ? g_processNice : t_startNice;
}

int niceNow()
{
    if (t_nice == INT_MIN)
        t_nice = threadNice();
    return t_nice;
}

// Lowers this thread to `nice` (never raises it).
void lowerTo(int nice)
{
    nice = std::min(nice, 19);
    if (nice <= niceNow())
        return;
    if (::setpriority(PRIO_PROCESS, 0, nice) != 0) {
        qWarning("kormid-appserver: a thread keeps its priority: %s", std::strerror(errno));
        return;
    }
    t_nice = nice;
}

} // namespace

CallPriority::CallPriority(Clock clock)
    : m_state(std::make_shared<State>())
    , m_before(t_call)
{
    m_state->clock = std::move(clock);
    m_state->startedMicros = m_state->now();
    t_call = m_state;
}

CallPriority::CallPriority(std::shared_ptr<State> carried)
    : m_state(std::move(carried))
    , m_before(t_call)
{
    t_call = m_state;
}

CallPriority::~CallPriority()
{
    t_call = std::move(m_before);
}

std::shared_ptr<CallPriority::State> CallPriority::current()
{
    return t_call;
}

void CallPriority::follow()
{
    const State* call = t_call.get();
    if (!call || t_held > 0)
        return;
    const qint64 ran = call->now() - call->startedMicros;
    int below = 0;
    for (const Level& level : levels) {
        if (ran >= level.fromMicros)
            below = level.nice;
    }
    if (below > 0)
        lowerTo(startNice() + below);
}

CallPriority::Held::Held()
{
    ++t_held;
}

CallPriority::Held::~Held()
{
    --t_held;
}

void CallPriority::startHere(int nice)
{
    t_startNice = std::min(g_processNice + nice, 19);
    lowerTo(t_startNice);
}

bool CallPriority::loweredHere()
{
    return niceNow() > startNice();
}

} // namespace appserver
