#include "platform/HeapTrim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORMID_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KORMID_SANITIZED_HEAP 1
#endif
#endif

namespace platform {

void trimFreeHeap()
{
#if defined(__GLIBC__) && !defined(KORMID_SANITIZED_HEAP)
    ::malloc_trim(0);
#endif
}

} // namespace platform
