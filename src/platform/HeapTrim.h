#pragma once

namespace platform {

// Gives the free memory of the C library's heaps back to the system. Does nothing under a
// sanitizer: its own allocator holds the memory there, and the C library's heaps were never set
// up (their trim read through a null arena).
void trimFreeHeap();

} // namespace platform
