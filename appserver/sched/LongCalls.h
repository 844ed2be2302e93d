#pragma once

#include "appserver/sched/FairShare.h"

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace appserver {

// Long calls bounded by slots: a call runs freely for its budget of processor time, then holds one of
// a few slots for the rest of it, so that long calls take no more than the slots' processors and a
// short call of anyone finds one free at once. Every thread keeps its priority. A call's class is
// set as it is posted (its budget: a usual call's, or none for a call known to be long); it takes a
// slot at SQLite's steps (TimeBound's progress handler), where a call past its budget with no slot
// free waits, holding no lock of the server's and its wait not counted against its time bound.
// Slots go to the waiting calls by account (FairShare, by the time each account's calls held them),
// and come free as calls end. The helpers reading for a call work in the call's own slot.
class LongCalls {
public:
    // Processor time a usual call runs before it needs a slot: a page, a count or a save takes
    // milliseconds; the grids of every project a second or two.
    static constexpr qint64 BudgetMicros = 200'000;

    // Microseconds of a steady clock: a test's own in place of the system's.
    using Clock = std::function<qint64()>;

    explicit LongCalls(int slotCount, Clock clock = {});
    LongCalls(const LongCalls&) = delete;
    LongCalls& operator=(const LongCalls&) = delete;

    int slotCount() const { return m_slots; }
    // Calls holding a slot, and calls waiting for one.
    int holding() const;
    int waiting() const;

    struct State;
    // A call run on this thread from now on, until it goes (its slot, if it took one, with it).
    class Call {
    public:
        // A call of `account` posted with `budgetMicros` of processor time before it needs a slot of
        // `owner` (none: never); its processor time by `ran` where given (a test's: the time it says
        // the call has taken).
        Call(LongCalls* owner, qint64 account, qint64 budgetMicros, Clock ran = {});
        // The call of another thread, carried to one that works for it.
        explicit Call(std::shared_ptr<State> carried);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        // The call this thread works for, to be carried to a helper; null outside one.
        static std::shared_ptr<State> current();

    private:
        std::shared_ptr<State> m_state;
        std::shared_ptr<State> m_before;
        qint64 m_cpuBefore = 0;
        bool m_own = false;
    };

    // At SQLite's steps on this thread: a call past its budget takes a slot, waiting for one.
    static void step();

    // Whether this thread's call was posted as long (no budget: a large body, an upload): it may
    // wait for a slot at its first step, and runs in the background.
    static bool longFromStart();

    // While one lives, this thread's call never waits for a slot: it holds what others wait for (the
    // write turn, from before it is taken to its commit).
    class Held {
    public:
        Held();
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };

    // This thread's call gives back its slot, about to wait for another call's work (which may itself
    // wait for a slot); it takes one again at its next step.
    static void stepAside();

private:
    qint64 now() const;
    // The call's slot, taken or waited for.
    void take(State& call);
    void release(State& call);
    // Under m_lock: free slots to the calls waiting, by account.
    void grant();

    const int m_slots;
    Clock m_clock;
    mutable std::mutex m_lock;
    std::condition_variable m_granted;
    FairShare m_share; // under m_lock
    std::map<qint64, std::deque<State*>> m_queued; // each account's calls waiting, the first first
    int m_holding = 0;
    int m_waiting = 0;
};

} // namespace appserver
