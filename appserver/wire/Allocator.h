#pragma once

#include <cstddef>

namespace appserver {

// Whether malloc is mimalloc's: the server's program, its tests and its benchmarks link it in place
// of glibc's (appserver/CMakeLists.txt says why); a sanitized build keeps its runtime's allocator.
bool onMimalloc();

// The allocator set for a server of many threads and large, short-lived answers, before the first
// of them starts. Under mimalloc, what a thread frees goes back to the system as soon as a page of
// it is free, whichever thread made it. Under glibc's: few arenas, and large blocks mapped and
// unmapped at once instead of kept in a thread's arena.
void tuneAllocator();

// Once the server is quiet after a load: whatever the allocator holds free goes back to the system,
// and the log says how much the server holds now. One give-back runs at a time in the process.
void giveBackWhenQuiet();

// The line giveBackWhenQuiet() logs begins so.
inline constexpr const char* QuietGiveBackLine = "kormid-appserver: quiet, freed memory given back";

// A large buffer just allocated, about to be filled front to back: in huge pages where the system
// offers them (the first touch of each small page of a fresh buffer cost more than the copy into
// it). Only the part from `from` bytes on is advised, so once filled past `from` a buffer holds at
// most one huge page more than it was filled with. Only a buffer the allocator mapped on its own
// is advised (over its mapping threshold), never part of its shared heap, so the advice goes with
// the buffer.
constexpr size_t HugePageBytes = 2 * 1024 * 1024;
void preferHugePages(void* data, size_t capacity, size_t from = HugePageBytes);

// Worker threads for the machine: what the configuration asks, at most a few per processor the
// process may run on, so idle threads do not each hold an arena of freed answers.
int boundedWorkers(int configured);

// I/O threads: what the configuration asks, or with 0 four per processor the process may run on, at
// most sixteen (each idle thread keeps a cache of freed memory of its own).
// Under a load of many connections their events come in bursts (thousands of slow clients sending
// a byte each at once); with a few threads a page turn's read waited behind the whole burst, with
// several per processor the system interleaves it with the burst's.
int ioThreadCount(int configured);

} // namespace appserver
