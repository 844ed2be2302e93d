#include "appserver/wire/Allocator.h"

#include "platform/HeapTrim.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>

namespace appserver {

namespace {

// glibc maps a block of its own from this size on; untuned, the threshold moves up to 32 MB.
constexpr size_t TunedMappingThreshold = 256 * 1024;
constexpr size_t LargestMappingThreshold = 32 * 1024 * 1024;
std::atomic<bool> g_tuned = false;

int processors()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 8;
}

} // namespace

// mimalloc's, where the server's program runs on it: linked there, not in this library, so weak, and
// null in a process on glibc's allocator.
extern "C" void mi_collect(bool force) __attribute__((weak));

void tuneAllocator()
{
    // A fixed threshold stops glibc raising it after each freed answer, which would move the
    // next large answers into the arenas where their memory stays after free.
    mallopt(M_MMAP_THRESHOLD, int(TunedMappingThreshold));
    g_tuned = true;
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // One arena per processor instead of eight, enough for the bounded workers.
    mallopt(M_ARENA_MAX, std::max(2, processors()));
}

void giveBackAfterAnswer(size_t bytes)
{
    // Below this an answer leaves too little to be worth the walk over every arena.
    constexpr size_t largeAnswer = 4 * 1024 * 1024;
    if (bytes >= largeAnswer)
        platform::trimFreeHeap();
}

void giveBackWhenQuiet()
{
    platform::trimFreeHeap();
}

void giveBackThisThread()
{
    // mimalloc keeps each thread's freed pages in its own heap, and an ended thread's in segments
    // left for others: collected with force, both go back to the system.
    if (mi_collect)
        mi_collect(true);
}

void preferHugePages(void* data, size_t capacity, size_t from)
{
    if (capacity < (g_tuned ? TunedMappingThreshold : LargestMappingThreshold) || capacity <= from)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + from + HugePageBytes - 1) & ~std::uintptr_t(HugePageBytes - 1);
    const std::uintptr_t end = (start + capacity) & ~std::uintptr_t(HugePageBytes - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // a hint: failure is no fault
}

int boundedWorkers(int configured)
{
    // A worker waits on its connection between a client's calls, so keep several per processor.
    return std::clamp(configured, 1, std::max(8, processors() * 4));
}

int ioThreadCount(int configured)
{
    return configured > 0 ? configured : std::min(16, 4 * processors());
}

} // namespace appserver
