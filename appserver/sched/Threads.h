#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace appserver {

// The system refused the server a thread (its process limit, its memory): the server does not start
// without the threads it needs, and never makes one once it serves.
class ThreadRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a thread takes its turns of the processors: the scheduler's usual, short (shortTurnsHere(),
// set before the thread has its name, so that every thread so named has them), or in the background:
// a weight below every usual thread's (ten below the process's nice value, at most 19), set as the
// thread starts and kept for its life, for work known to be heavy before it starts (a slow hash, a
// large body), which may wait for the processors while the others' calls run.
enum class Turns { Usual, Short, Background };

// Every thread of the server is made here: named `name` (at most 15 characters, what a profile
// shows), running `body`. A refusal is thrown as ThreadRefused, saying which thread and why.
std::thread startThread(const char* name, std::function<void()> body, Turns turns = Turns::Usual);

// A test's seam: after the next `after` thread starts, `count` are refused as the system refuses
// them (EAGAIN); a negative count refuses every one from then on, 0 none again.
void refuseThreadStarts(int count, int after = 0);

// The processors the process may run on (its affinity, as taskset or a container's cpuset sets it),
// at least 1.
int affinityProcessors();

// Asks short turns of the processors for this thread, at its priority: a thread that does a little
// each time it is woken (a connection's) then runs at once ahead of those that use whole turns,
// where the processors are short, and is no sooner put back. The fair scheduler's own slice of a
// thread (Linux 6.12 and later); an older kernel keeps its one slice for all. Set once, as the
// thread starts.
void shortTurnsHere();

// How long a thread of the server's own (a worker, a read helper) waits for work after it did some
// before it gives back what it holds free (Storage::giveBackThreadMemory).
inline constexpr std::chrono::seconds IdleBeforeGiveBack { 1 };

// What this thread's heap holds free goes back to the system. mimalloc gives each thread a heap of
// its own, and only the thread collects it: what others freed there (an answer made on a worker,
// sent and freed by a connection's thread) stays until then. Elsewhere (a sanitized build) nothing.
void giveBackThreadHeap();

} // namespace appserver
