#include "appserver/sched/LongCalls.h"

#include "appserver/sched/TimeBound.h"

#include <atomic>
#include <ctime>
#include <optional>

namespace appserver {

namespace {

// The coarse clock: a few nanoseconds to read at every look, exact to some milliseconds.
qint64 coarseMicros()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// The processor time this thread has used: a system call, read only when the coarse clock moved.
qint64 threadCpuMicros()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

} // namespace

struct LongCalls::State {
    LongCalls* owner = nullptr;
    qint64 account = 0;
    qint64 budget = 0;
    Clock ran;
    qint64 startedMicros = 0;
    // The processor time of the threads that worked for the call and are done with it.
    std::atomic<qint64> cpuDoneMicros = 0;
    std::atomic<bool> holding = false; // written under the slots' lock
    // Under the slots' lock:
    bool queued = false;
    bool ended = false;
    qint64 heldSince = 0;
    int waitingThreads = 0; // of the call's, at its steps
};

namespace {

thread_local std::shared_ptr<LongCalls::State> t_call;
thread_local int t_held = 0; // the Held living on this thread
// The processor time this thread had used when it took up its call, and when it last looked.
thread_local qint64 t_cpuAtStart = 0;
thread_local qint64 t_lastLookMicros = 0;

// The processor time the call has taken, at least; -1 when this thread looked this moment already.
qint64 ranMicros(const LongCalls::State& call)
{
    if (call.ran)
        return call.ran();
    // This thread's part is never more than the time since the call started; the threads done
    // with it told theirs.
    const qint64 now = coarseMicros();
    if (now - call.startedMicros < call.budget && call.cpuDoneMicros == 0)
        return now - call.startedMicros;
    if (now == t_lastLookMicros)
        return -1;
    t_lastLookMicros = now;
    return call.cpuDoneMicros + threadCpuMicros() - t_cpuAtStart;
}

} // namespace

LongCalls::LongCalls(int slotCount, Clock clock)
    : m_slots(std::max(slotCount, 1))
    , m_clock(std::move(clock))
{
}

qint64 LongCalls::now() const
{
    return m_clock ? m_clock() : steadyMicros();
}

int LongCalls::holding() const
{
    const std::lock_guard lock(m_lock);
    return m_holding;
}

int LongCalls::waiting() const
{
    const std::lock_guard lock(m_lock);
    return m_waiting;
}

LongCalls::Call::Call(LongCalls* owner, qint64 account, qint64 budgetMicros, Clock ran)
    : m_state(std::make_shared<State>())
    , m_before(t_call)
    , m_cpuBefore(t_cpuAtStart)
    , m_own(true)
{
    m_state->owner = owner;
    m_state->account = account;
    m_state->budget = budgetMicros;
    m_state->ran = std::move(ran);
    m_state->startedMicros = coarseMicros();
    t_call = m_state;
    t_cpuAtStart = threadCpuMicros();
}

LongCalls::Call::Call(std::shared_ptr<State> carried)
    : m_state(std::move(carried))
    , m_before(t_call)
    , m_cpuBefore(t_cpuAtStart)
{
    t_call = m_state;
    t_cpuAtStart = threadCpuMicros();
}

LongCalls::Call::~Call()
{
    if (m_state) {
        m_state->cpuDoneMicros += threadCpuMicros() - t_cpuAtStart;
        if (m_own && m_state->owner)
            m_state->owner->release(*m_state);
    }
    t_call = std::move(m_before);
    t_cpuAtStart = m_cpuBefore;
}

std::shared_ptr<LongCalls::State> LongCalls::Call::current()
{
    return t_call;
}

void LongCalls::step()
{
    State* call = t_call.get();
    if (!call || !call->owner || t_held > 0 || call->holding.load(std::memory_order_relaxed))
        return;
    const qint64 ran = ranMicros(*call);
    if (ran >= 0 && ran >= call->budget)
        call->owner->take(*call);
}

bool LongCalls::longFromStart()
{
    const State* call = t_call.get();
    return call && call->owner && call->budget <= 0;
}

void LongCalls::take(State& call)
{
    std::unique_lock lock(m_lock);
    if (call.ended || call.holding)
        return;
    if (!call.queued) {
        call.queued = true;
        m_queued[call.account].push_back(&call);
        m_share.arrive(call.account);
        ++m_waiting;
        grant();
        if (call.holding)
            return;
    }
    // The wait is not the call's work: its time bound does not run meanwhile. Its threads all wait
    // until the one grant, so the first to wait counts the wait for them all.
    std::optional<TimeBound::Waiting> waiting;
    if (call.waitingThreads++ == 0)
        waiting.emplace();
    m_granted.wait(lock, [&] { return call.holding.load(); });
    --call.waitingThreads;
}

void LongCalls::release(State& call)
{
    {
        const std::lock_guard lock(m_lock);
        call.ended = true;
        if (call.holding) {
            call.holding = false;
            --m_holding;
            m_share.end(call.account, call.heldSince, now());
        } else if (call.queued) {
            // Only its own threads wait for it, and none is left at its end.
            auto& queue = m_queued[call.account];
            std::erase(queue, &call);
            if (queue.empty())
                m_queued.erase(call.account);
            m_share.leave(call.account);
            --m_waiting;
        }
        call.queued = false;
        grant();
    }
    m_granted.notify_all();
}

void LongCalls::stepAside()
{
    State* call = t_call.get();
    if (!call || !call->owner || !call->holding)
        return;
    LongCalls& owner = *call->owner;
    {
        const std::lock_guard lock(owner.m_lock);
        if (!call->holding) // another thread of the call's stepped aside
            return;
        call->holding = false;
        call->queued = false;
        --owner.m_holding;
        owner.m_share.end(call->account, call->heldSince, owner.now());
        owner.grant();
    }
    owner.m_granted.notify_all();
}

void LongCalls::grant()
{
    bool any = false;
    while (m_holding < m_slots) {
        const qint64 at = now();
        const std::optional<qint64> account = m_share.next(at);
        if (!account)
            break;
        auto& queue = m_queued.at(*account);
        State* call = queue.front();
        queue.pop_front();
        if (queue.empty())
            m_queued.erase(*account);
        m_share.start(*account, at);
        call->queued = false;
        call->holding = true;
        call->heldSince = at;
        ++m_holding;
        --m_waiting;
        any = true;
    }
    if (any)
        m_granted.notify_all();
}

LongCalls::Held::Held()
{
    ++t_held;
}

LongCalls::Held::~Held()
{
    --t_held;
}

} // namespace appserver
