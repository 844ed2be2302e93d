#include "appserver/wire/Allocator.h"

#include <algorithm>
#include <malloc.h>
#include <sched.h>

namespace appserver {

void tuneAllocator()
{
    // A fixed threshold stops glibc raising it after each freed answer, which would move the
    // next large answers into the arenas where their memory stays after free.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // One arena per processor instead of eight, enough for the bounded workers.
    cpu_set_t set;
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 8;
    mallopt(M_ARENA_MAX, std::max(2, cpus));
}

void giveBackAfterAnswer(size_t bytes)
{
    // Below this an answer leaves too little to be worth the walk over every arena.
    constexpr size_t largeAnswer = 4 * 1024 * 1024;
    if (bytes >= largeAnswer)
        malloc_trim(0);
}

int boundedWorkers(int configured)
{
    cpu_set_t set;
    const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 8;
    // A worker waits on its connection between a client's calls, so keep several per processor.
    return std::clamp(configured, 1, std::max(8, cpus * 4));
}

} // namespace appserver
