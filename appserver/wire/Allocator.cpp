#include "appserver/wire/Allocator.h"

#include "platform/HeapTrim.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <mimalloc.h>
#include <mutex>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

// mimalloc's, where the program runs on it: linked there, in front of the C library, not in this
// library, so weak, and null in a process on glibc's allocator.
#pragma weak mi_collect
#pragma weak mi_is_in_heap_region
#pragma weak mi_option_set

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// glibc maps a block of its own from this size on; untuned, the threshold moves up to 32 MB.
constexpr size_t TunedMappingThreshold = 256 * 1024;
constexpr size_t LargestMappingThreshold = 32 * 1024 * 1024;
std::atomic<bool> g_tuned = false;

// One give-back at a time: glibc's trim walks every arena, and two at once only wait for each other.
std::mutex g_givingBack;

int processors()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 8;
}

// The process's resident memory in megabytes, for the log.
long long residentMb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) / (1024 * 1024) : -1;
}

// What the allocator holds free goes back to the system, on the calling thread. Under mimalloc its
// own collection: glibc's heap was never set up there, and its trim's first calls from several
// threads at once broke it.
void giveBack()
{
    if (onMimalloc())
        mi_collect(true);
    else
        platform::trimFreeHeap();
}

} // namespace

bool onMimalloc()
{
    static const bool mimalloc = [] {
        if (!mi_is_in_heap_region)
            return false;
        void* block = std::malloc(64);
        const bool ours = mi_is_in_heap_region(block);
        std::free(block);
        return ours;
    }();
    return mimalloc;
}

void tuneAllocator()
{
    if (onMimalloc()) {
        // A page a thread freed goes back to the system at once, not after a delay that only that
        // thread's next allocation would end: a worker idle after a large answer kept it otherwise.
        mi_option_set(mi_option_decommit_delay, 0);
        return;
    }
    // A fixed threshold stops glibc raising it after each freed answer, which would move the
    // next large answers into the arenas where their memory stays after free.
    mallopt(M_MMAP_THRESHOLD, int(TunedMappingThreshold));
    g_tuned = true;
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // One arena per processor instead of eight, enough for the bounded workers.
    mallopt(M_ARENA_MAX, std::max(2, processors()));
}

void giveBackWhenQuiet()
{
    const std::lock_guard alone(g_givingBack);
    const long long before = residentMb();
    giveBack();
    qInfo("%s: resident %lld MB, was %lld MB", QuietGiveBackLine, residentMb(), before);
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
