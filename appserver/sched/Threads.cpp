#include "appserver/sched/Threads.h"

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mimalloc.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

// mimalloc's, where the program runs on it: linked in front of the C library, not in this library.
#pragma weak mi_collect

namespace appserver {

namespace {

// Starts let through before the refusals, and starts still to refuse (negative: all); set together.
std::mutex g_seamLock;
int g_allowed = 0;
int g_refused = 0;
std::atomic<bool> g_seamSet = false;

bool refusedNow()
{
    if (!g_seamSet.load())
        return false;
    const std::lock_guard lock(g_seamLock);
    if (g_allowed > 0) {
        --g_allowed;
        return false;
    }
    if (g_refused == 0)
        return false;
    if (g_refused > 0)
        --g_refused;
    return true;
}

// Below the thread's own nice value, inherited from the one that made it (the process's): a usual
// thread's weight is about nine times a background one's.
constexpr int BackgroundNiceBelow = 10;
constexpr int LowestNice = 19;

void backgroundTurnsHere()
{
    static std::atomic<bool> told = false;
    const auto thread = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if ((errno != 0
            || ::setpriority(PRIO_PROCESS, thread, std::min(nice + BackgroundNiceBelow, LowestNice)) != 0)
        && !told.exchange(true))
        qWarning("kormid-appserver: the background threads keep the usual weight: %s", std::strerror(errno));
}

} // namespace

std::thread startThread(const char* name, std::function<void()> body, Turns turns)
{
    const auto refused = [name](const std::error_code& code) {
        return ThreadRefused("the system refused a thread (" + std::string(name) + "): " + code.message());
    };
    if (refusedNow())
        throw refused(std::make_error_code(std::errc::resource_unavailable_try_again));
    try {
        return std::thread([name, turns, body = std::move(body)] {
            if (turns == Turns::Short)
                shortTurnsHere();
            else if (turns == Turns::Background)
                backgroundTurnsHere();
            pthread_setname_np(pthread_self(), name);
            body();
        });
    } catch (const std::system_error& e) {
        throw refused(e.code());
    }
}

void refuseThreadStarts(int count, int after)
{
    const std::lock_guard lock(g_seamLock);
    g_allowed = count == 0 ? 0 : std::max(after, 0);
    g_refused = count;
    g_seamSet = count != 0;
}

int affinityProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(CPU_COUNT(&set), 1);
}

void shortTurnsHere()
{
    // The kernel's struct sched_attr, first version; the header that declares it clashes with
    // <sched.h>.
    struct {
        std::uint32_t size;
        std::uint32_t policy;
        std::uint64_t flags;
        std::int32_t fairPriority; // the thread's weight among fair threads, -20 to 19
        std::uint32_t realTimePriority;
        std::uint64_t runtime; // a fair thread's slice, in nanoseconds (0.1 ms at the least)
        std::uint64_t deadline;
        std::uint64_t period;
    } attr {};
    attr.size = sizeof attr;
    attr.policy = SCHED_OTHER;
    // The thread's weight as it is: sched_setattr sets it with the slice.
    errno = 0;
    const int weight = ::getpriority(PRIO_PROCESS, 0);
    attr.fairPriority = errno == 0 ? weight : 0;
    attr.runtime = 100'000;
    static std::atomic<bool> told = false;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0 && !told.exchange(true))
        qWarning("kormid-appserver: the connections' threads keep the scheduler's usual turns: %s",
            std::strerror(errno));
}

void giveBackThreadHeap()
{
    if (mi_collect)
        mi_collect(true);
}

} // namespace appserver
