#include "platform/MemoryReuse.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

bool keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to 32 MB (the most the library takes) come from the heap, and up to 64 MB of
    // free heap stays with the program.
    constexpr int Mapped = 32 * 1024 * 1024;
    constexpr int Kept = 64 * 1024 * 1024;
    return ::mallopt(M_MMAP_THRESHOLD, Mapped) == 1 && ::mallopt(M_TRIM_THRESHOLD, Kept) == 1;
#else
    return false;
#endif
}

void giveFreedMemoryBackSoon()
{
#if defined(__GLIBC__)
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { ::malloc_trim(0); });
#endif
}

} // namespace platform
