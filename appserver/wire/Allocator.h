#pragma once

namespace appserver {

// glibc's allocator set for a server of many threads and large, short-lived answers: few arenas,
// and large blocks mapped and unmapped at once instead of kept in a thread's arena.
void tuneAllocator();

// Worker threads for the machine: what the configuration asks, at most a few per processor the
// process may run on, so idle threads do not each hold an arena of freed answers.
int boundedWorkers(int configured);

} // namespace appserver
