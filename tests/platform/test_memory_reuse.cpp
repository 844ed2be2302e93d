#include "platform/MemoryReuse.h"
#include "support/Resident.h"
#include "support/Sanitized.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

long pageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A list's columns: blocks of a few megabytes, written once, all freed together, then taken
// again for the next list of the same size.
long faultsOfASecondList()
{
    constexpr size_t Columns = 16;
    constexpr size_t Size = 2 * 1024 * 1024;
    const auto fill = [] {
        std::vector<char*> blocks;
        for (size_t c = 0; c < Columns; ++c) {
            char* block = static_cast<char*>(std::malloc(Size));
            for (size_t at = 0; at < Size; at += 4096)
                block[at] = char(c);
            blocks.push_back(block);
        }
        return blocks;
    };
    for (char* block : fill())
        std::free(block);
    const long before = pageFaults();
    const std::vector<char*> again = fill();
    const long faults = pageFaults() - before;
    for (char* block : again)
        std::free(block);
    return faults;
}

// Heap settings given from outside (fixed thresholds keep the freed blocks; huge pages fault in a
// few times for 32 MB): with them the test would pass whatever the program sets itself.
bool heapSetFromOutside()
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, "glibc.malloc.") != nullptr;
}

TEST(MemoryReuse, TheNextListOfTheSameSizeTakesTheFreedPagesAgain)
{
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's allocator replaces the C library's heap and keeps freed blocks "
                        "in quarantine: neither its settings nor its reuse are there to measure";
    ASSERT_FALSE(heapSetFromOutside()) << "GLIBC_TUNABLES sets the heap: " << std::getenv("GLIBC_TUNABLES");
    ASSERT_TRUE(platform::keepFreedMemoryForReuse());
    // 8,192 pages were written: taken again, hardly any of them faults in anew.
    EXPECT_LT(faultsOfASecondList(), 256);
}

// In the C library's place: where each give-back runs, how many run at once, and each is held
// until the test lets it go.
struct GiveBackProbe {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool held = true;
    static inline int running = 0;
    static inline int mostAtOnce = 0;
    static inline int runs = 0;
    static inline std::vector<std::thread::id> threads;

    static void giveBack()
    {
        std::unique_lock lock(mutex);
        threads.push_back(std::this_thread::get_id());
        mostAtOnce = std::max(mostAtOnce, ++running);
        changed.notify_all();
        changed.wait(lock, [] { return !held; });
        --running;
        ++runs;
    }
};

// Runs the events until the condition holds, for at most five seconds.
template <typename Condition> bool processEventsUntil(Condition condition)
{
    const QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

TEST(MemoryReuse, MemoryIsGivenBackOffTheUserInterfaceThreadOnePassAtATime)
{
    // Also when a check fails: the probe lets its give-backs go and the C library's comes back.
    struct Restore {
        platform::MemoryGiveBack original = platform::setMemoryGiveBack(&GiveBackProbe::giveBack);
        ~Restore()
        {
            {
                const std::lock_guard lock(GiveBackProbe::mutex);
                GiveBackProbe::held = false;
                GiveBackProbe::changed.notify_all();
            }
            platform::waitForFreedMemoryGivenBack();
            platform::setMemoryGiveBack(original);
        }
    } restore;
    platform::giveFreedMemoryBackSoon();
    ASSERT_TRUE(processEventsUntil([] {
        const std::lock_guard lock(GiveBackProbe::mutex);
        return GiveBackProbe::running == 1;
    })) << "the give-back never started";

    // While a give-back runs, the user-interface thread runs its events, and asks for more.
    bool eventRan = false;
    QTimer::singleShot(0, [&] { eventRan = true; });
    EXPECT_TRUE(processEventsUntil([&] { return eventRan; }));
    platform::giveFreedMemoryBackSoon();
    platform::giveFreedMemoryBackSoon();
    QCoreApplication::processEvents();
    {
        const std::lock_guard lock(GiveBackProbe::mutex);
        GiveBackProbe::held = false;
        GiveBackProbe::changed.notify_all();
    }
    platform::waitForFreedMemoryGivenBack();

    const std::lock_guard lock(GiveBackProbe::mutex);
    EXPECT_EQ(GiveBackProbe::runs, 2) << "the requests made during a give-back are answered by one more";
    EXPECT_EQ(GiveBackProbe::mostAtOnce, 1);
    for (const std::thread::id thread : GiveBackProbe::threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

// A reading of the memory kept after a window went must not be taken while the window's
// give-back is still to come: the wait says whether every one asked for has run.
TEST(MemoryReuse, TheWaitSaysWhetherAGiveBackStillWaitsForItsEvents)
{
    static std::atomic<int> runs { 0 };
    struct Restore {
        platform::MemoryGiveBack original = platform::setMemoryGiveBack([] { ++runs; });
        ~Restore()
        {
            QCoreApplication::processEvents();
            platform::waitForFreedMemoryGivenBack();
            platform::setMemoryGiveBack(original);
        }
    } restore;
    QCoreApplication::processEvents();
    ASSERT_TRUE(platform::waitForFreedMemoryGivenBack())
        << "a give-back of an earlier test is still asked for";
    const int before = runs;

    platform::giveFreedMemoryBackSoon();
    EXPECT_FALSE(platform::waitForFreedMemoryGivenBack())
        << "a give-back whose events have not run counted as run";
    EXPECT_EQ(runs, before);

    QCoreApplication::processEvents();
    EXPECT_TRUE(platform::waitForFreedMemoryGivenBack());
    EXPECT_EQ(runs, before + 1);
}

// The heap a closed window's small blocks leave, kept for reuse, goes back to the system.
TEST(MemoryReuse, TheKeptHeapGoesBackToTheSystem)
{
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's allocator replaces the C library's heap";
    ASSERT_TRUE(platform::keepFreedMemoryForReuse());
    const auto giveBack = [] {
        platform::giveFreedMemoryBackSoon();
        QCoreApplication::processEvents();
        platform::waitForFreedMemoryGivenBack();
    };
    giveBack(); // what the tests before kept
    constexpr size_t Block = 1000;
    constexpr size_t Blocks = 48 * 1000;
    std::vector<char*> blocks;
    blocks.reserve(Blocks);
    const long before = residentKb();
    for (size_t i = 0; i < Blocks; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(Block)));
        std::fill_n(blocks.back(), Block, char(i));
    }
    for (char* block : blocks)
        std::free(block);
    const long kept = residentKb();
    ASSERT_GT(kept - before, 40 * 1024) << "the heap did not keep the freed blocks for reuse";

    giveBack();
    // Of the 48 MB the heap kept, most go back.
    EXPECT_LT(residentKb(), kept - 32 * 1024) << "kept " << kept << " KB";
}

} // namespace
