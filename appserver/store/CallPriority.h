#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

namespace appserver {

// A call's priority on the threads that work for it, the worker that runs it and the helpers that
// read for it, following how long the call has run (a multilevel feedback queue): at the thread's
// own priority for its first moments, then lower, then lower still, so that a long call yields the
// processors to everybody's short ones while it runs. A call's time is the processor time its
// threads took for it, not the time it waited: a short call kept waiting by others is not lowered,
// to hold the next thing others wait for at a low priority. SQLite's progress handler lowers the
// thread at its steps: a long call's time is SQLite's.
// A thread may lower its priority but, without CAP_SYS_NICE or a raised RLIMIT_NICE, never raise it
// again: a thread left lower than it started ends after its work, and one made from a thread still
// at the start's priority takes its place (FairWorkers, Storage's helpers).
class CallPriority {
public:
    // Microseconds of a steady clock: a test's own in place of the system's.
    using Clock = std::function<qint64()>;
    struct State;

    // A call run on this thread from now on; its run time counts by `clock` where given (a test's:
    // the time it says the call has run).
    explicit CallPriority(Clock clock = {});
    // The call of another thread, carried to one that works for it.
    explicit CallPriority(std::shared_ptr<State> carried);
    ~CallPriority(); // the call this thread ran before is back
    CallPriority(const CallPriority&) = delete;
    CallPriority& operator=(const CallPriority&) = delete;

    // The call this thread works for, to be carried to a helper; null outside one.
    static std::shared_ptr<State> current();
    // Lowers this thread as far as the call it works for has run (nothing outside one).
    static void follow();

    // While one lives, this thread is not lowered: it holds what others wait for (a write, the
    // writers' lock), and a lowered holder would keep them waiting behind every other program.
    class Held {
    public:
        Held();
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };

    // Puts this thread `nice` below the process's priority: where it starts, and what loweredHere()
    // compares with. A thread that never called it starts at the process's priority.
    static void startHere(int nice);
    // Asks short turns of the processors for this thread, at its priority: a thread that does a
    // little each time it is woken (a connection's) then runs at once ahead of those that use whole
    // turns, where the processors are short, and is no sooner put back. The fair scheduler's own
    // slice of a thread (Linux 6.12 and later); an older kernel keeps its one slice for all.
    static void shortTurnsHere();
    // Whether this thread runs lower than it started.
    static bool loweredHere();
    // Whether this thread runs below the process's priority: lowered for its call, or started below.
    static bool belowProcess();
    // Called on this thread when it is first lowered below where it started, while set (null: none).
    // The hook outlives its use.
    static void setLoweredHook(const std::function<void()>* hook);

    // The levels: from these microseconds of a call's run time on, this much below the thread's
    // start. A page, a count or a save takes milliseconds; the grids of every project a second or
    // two; a search of every project's texts several.
    struct Level {
        qint64 fromMicros;
        int nice;
    };
    static constexpr Level levels[] = { { 0, 0 }, { 200'000, 5 }, { 2'000'000, 10 } };

private:
    // How long the call has run by its clock: -1 when it was looked at this moment already.
    static qint64 ranMicros(const State& call);

    std::shared_ptr<State> m_state;
    std::shared_ptr<State> m_before;
    qint64 m_cpuBefore; // the processor time the call of before had at its start here
};

} // namespace appserver
