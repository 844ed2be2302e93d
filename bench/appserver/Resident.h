#pragma once

#include "support/Resident.h"

#include <malloc.h>
#ifdef KORMID_SERVER_MIMALLOC
#include <mimalloc.h>
#endif

// What the allocator holds for the blocks it has handed out, in bytes: mimalloc's memory taken from
// the system (it gives back a page as soon as it is free), or glibc's blocks in use over every arena
// and mapped on their own.
inline double heapInUseBytes()
{
#ifdef KORMID_SERVER_MIMALLOC
    size_t committed = 0;
    mi_process_info(nullptr, nullptr, nullptr, nullptr, nullptr, &committed, nullptr, nullptr);
    return double(committed);
#else
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks + heap.hblkhd);
#endif
}
