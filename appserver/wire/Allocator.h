#pragma once

#include <cstddef>

namespace appserver {

// glibc's allocator set for a server of many threads and large, short-lived answers: few arenas,
// and large blocks mapped and unmapped at once instead of kept in a thread's arena.
void tuneAllocator();

// After a large answer has gone out: the many small blocks it was built of, freed, stay in the
// allocator's arenas (below the mapping threshold, between blocks still in use) until trimmed.
// Gives them back to the system when the answer had `bytes` of at least a few megabytes.
void giveBackAfterAnswer(size_t bytes);

// Worker threads for the machine: what the configuration asks, at most a few per processor the
// process may run on, so idle threads do not each hold an arena of freed answers.
int boundedWorkers(int configured);

} // namespace appserver
