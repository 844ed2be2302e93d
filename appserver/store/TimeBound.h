#pragma once

#include "appserver/store/Errors.h"

#include <chrono>
#include <memory>

struct sqlite3;

namespace appserver {

// A call's bound on its running time. While it lives, SQLite's work on this thread, and on the
// helpers that read for it, is interrupted once the bound has passed: the statement running then
// fails, and so does every later one, so a write never commits (its transaction rolls back) and a
// read's answer is dropped for the message of tooLong(). Work that is not SQLite's runs on.
class TimeBound {
public:
    struct State;
    // No bound for a limit of zero or less.
    explicit TimeBound(std::chrono::milliseconds limit);
    ~TimeBound(); // the bound this thread was under before is back
    TimeBound(const TimeBound&) = delete;
    TimeBound& operator=(const TimeBound&) = delete;

    // Whether SQLite's work was interrupted under this bound, here or on a helper.
    bool interrupted() const;

    // The bound this thread is under, carried to a thread that works for it.
    static std::shared_ptr<State> current();
    explicit TimeBound(std::shared_ptr<State> carried);
    // Whether this thread's bound has interrupted SQLite's work.
    static bool interruptedHere();

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<State> m_before;
};

// Lets the bound of the thread running a statement interrupt it (SQLite's progress handler).
void watchTimeBound(sqlite3* connection);

// The message a call interrupted by its bound answers with; `seconds` is the bound.
ServerError tooLong(qint64 seconds);
// The same, of this thread's bound.
ServerError tooLong();

} // namespace appserver
