#include "appserver/store/CallPriority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace appserver {

namespace {

// The coarse clock: a few nanoseconds to read at every look, exact to some milliseconds.
qint64 coarseMicros()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// The processor time this thread has used: a system call, read only when the coarse clock moved.
qint64 threadCpuMicros()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

} // namespace

struct CallPriority::State {
    Clock clock;
    qint64 startedMicros = 0;
    // The processor time of the threads that worked for the call and are done with it.
    std::atomic<qint64> cpuDoneMicros = 0;

    qint64 now() const { return clock ? clock() : coarseMicros(); }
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
thread_local const std::function<void()>* t_loweredHook = nullptr;
// The processor time this thread had used when it took up its call, and when it last looked.
thread_local qint64 t_cpuAtStart = 0;
thread_local qint64 t_lastLookMicros = 0;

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
    const bool first = t_nice <= startNice();
    t_nice = nice;
    if (first && nice > startNice() && t_loweredHook)
        (*t_loweredHook)();
}

} // namespace

CallPriority::CallPriority(Clock clock)
    : m_state(std::make_shared<State>())
    , m_before(t_call)
    , m_cpuBefore(t_cpuAtStart)
{
    m_state->clock = std::move(clock);
    m_state->startedMicros = m_state->now();
    t_call = m_state;
    if (!m_state->clock)
        t_cpuAtStart = threadCpuMicros();
}

CallPriority::CallPriority(std::shared_ptr<State> carried)
    : m_state(std::move(carried))
    , m_before(t_call)
    , m_cpuBefore(t_cpuAtStart)
{
    t_call = m_state;
    if (m_state && !m_state->clock)
        t_cpuAtStart = threadCpuMicros();
}

CallPriority::~CallPriority()
{
    if (m_state && !m_state->clock)
        m_state->cpuDoneMicros += threadCpuMicros() - t_cpuAtStart;
    t_call = std::move(m_before);
    t_cpuAtStart = m_cpuBefore;
}

std::shared_ptr<CallPriority::State> CallPriority::current()
{
    return t_call;
}

qint64 CallPriority::ranMicros(const State& call)
{
    if (call.clock)
        return call.clock() - call.startedMicros;
    // A call that waited (for a turn at the writes, for another reader's list, for a processor)
    // cost nothing meanwhile: it is lowered by the processor time it took, on this thread and on
    // those done working for it. This thread's part is never more than the time since the call
    // started; it is read at most once per tick of the coarse clock.
    const qint64 now = coarseMicros();
    if (now - call.startedMicros < levels[1].fromMicros && call.cpuDoneMicros == 0)
        return 0;
    if (now == t_lastLookMicros)
        return -1;
    t_lastLookMicros = now;
    return call.cpuDoneMicros + threadCpuMicros() - t_cpuAtStart;
}

void CallPriority::follow()
{
    const State* call = t_call.get();
    if (!call || t_held > 0)
        return;
    const qint64 ran = ranMicros(*call);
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

void CallPriority::shortTurnsHere()
{
    // The kernel's struct sched_attr, first version; the header that declares it clashes with
    // <sched.h>.
    struct {
        std::uint32_t size;
        std::uint32_t policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime; // a fair thread's slice, in nanoseconds (0.1 ms at the least)
        std::uint64_t deadline;
        std::uint64_t period;
    } attr {};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    attr.nice = niceNow();
    attr.runtime = 100'000;
    static std::atomic<bool> told = false;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0 && !told.exchange(true))
        qWarning("kormid-appserver: the connections' threads keep the scheduler's usual turns: %s",
            std::strerror(errno));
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

void CallPriority::setLoweredHook(const std::function<void()>* hook)
{
    t_loweredHook = hook;
}

bool CallPriority::belowProcess()
{
    return niceNow() > g_processNice;
}

} // namespace appserver
