#include "platform/MemoryReuse.h"
#include "support/Sanitized.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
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

TEST(MemoryReuse, TheNextListOfTheSameSizeTakesTheFreedPagesAgain)
{
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "the sanitizer's allocator replaces the C library's heap and keeps freed blocks "
                        "in quarantine: neither its settings nor its reuse are there to measure";
    ASSERT_TRUE(platform::keepFreedMemoryForReuse());
    // 8,192 pages were written: taken again, hardly any of them faults in anew.
    EXPECT_LT(faultsOfASecondList(), 256);
}

} // namespace
