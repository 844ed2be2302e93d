#pragma once

namespace platform {

// Keeps the memory of a large list, once freed, for the next one instead of giving it back to
// the system at once. The C library gives back every block above a size it adjusts itself, and
// the next list of the same size then faults each of its pages in again: refilling a list of
// 100,000 rows spent four fifths of its time there. Call once, before the first list.
// Returns false where the C library has no such settings.
bool keepFreedMemoryForReuse();

// Gives the free memory the program keeps back to the system once the events now waiting have run
// (a closed window's parts go with them): what a large window held is not kept for a list of its
// size that may never come. Call when such a window goes. The give-back runs on a worker thread of
// its own, never two at once: after a few hundred megabytes of small blocks it takes from tens of
// milliseconds to seconds, which the user-interface thread does not wait for. Requests made while
// it runs are answered by one more give-back after it.
void giveFreedMemoryBackSoon();

// Waits until every give-back asked for so far has run, and says so: a benchmark's figure of the
// memory kept after a window closed is read once this returns true. Returns false at once while
// a give-back asked for still waits for the events before it: run them, then wait again.
bool waitForFreedMemoryGivenBack();

// What gives the memory back: the C library's trim; a test puts a probe in its place. Returns the
// one it replaces.
using MemoryGiveBack = void (*)();
MemoryGiveBack setMemoryGiveBack(MemoryGiveBack giveBack);

} // namespace platform
