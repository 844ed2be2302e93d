#pragma once

#include <QtGlobal>
#include <chrono>
#include <memory>

struct sqlite3;

namespace appserver {

// A call's bound on its database work. While it lives, SQLite's progress handler on this thread, and
// on the helpers that read for it, looks at the clock every thousand steps of SQLite's machine and,
// once the bound has passed, interrupts the statement running then and every later one: a write
// never commits (its transaction rolls back) and a read's answer is dropped for the call's message
// that it took too long. A short statement (under a thousand steps) runs to its end, and work that is not
// SQLite's runs on. A wait for the write lock does not count (Waiting): it has a bound of its own;
// nor does a long call's wait for its slot (LongCalls), taken in the same handler.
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
    // The bound in whole seconds, and whether a write of the call committed before it was
    // interrupted (what it stored stays): what the call's message says.
    qint64 seconds() const;
    bool committed() const;

    // The bound this thread is under, carried to a thread that works for it.
    static std::shared_ptr<State> current();
    explicit TimeBound(std::shared_ptr<State> carried);
    // Whether this thread's bound has interrupted SQLite's work.
    static bool interruptedHere();
    // seconds() and committed() of this thread's bound (0 and false outside one).
    static qint64 secondsHere();
    static bool committedHere();
    // A write of this thread's call committed: an interruption after it must not say that nothing
    // was stored.
    static void noteCommitted();

    // While it lives, the time passes outside this thread's bound: a wait for a lock, not work.
    class Waiting {
    public:
        Waiting();
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        std::shared_ptr<State> m_state;
        qint64 m_sinceMs = 0;
    };

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<State> m_before;
};

// Lets the bound of the thread running a statement interrupt it (SQLite's progress handler).
void watchTimeBound(sqlite3* connection);

} // namespace appserver
