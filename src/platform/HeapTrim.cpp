/*
 * Asks glibc to release free heap memory; with another C library nothing happens.
 */
#include "platform/HeapTrim.h"

#include "platform/Sanitizers.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void trimFreeHeap()
{
#if defined(__GLIBC__) && !defined(KORMID_SANITIZED)
    ::malloc_trim(0);
#endif
}

} // namespace platform
