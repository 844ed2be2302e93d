#include "appserver/sched/TimeBound.h"
#include "appserver/store/Storage.h"
#include "appserver/store/StorageState.h"
#include "appserver/store/TableJson.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

namespace appserver {

std::vector<Storage::Helper*> Storage::helpers(size_t count)
{
    // Each helper serves one readTogether at a time; a caller that finds fewer free reads alone.
    const MutexLock lock(m_helpersLock);
    if (m_freeHelpers.size() < count)
        return {};
    std::vector<Helper*> out(m_freeHelpers.end() - qsizetype(count), m_freeHelpers.end());
    m_freeHelpers.resize(m_freeHelpers.size() - count);
    return out;
}

void Storage::giveBackWhenIdle()
{
    for (const auto& h : m_helpers)
        h->giveBackWhenIdle();
}

void Storage::giveBack(const std::vector<Helper*>& helpers)
{
    const MutexLock lock(m_helpersLock);
    m_freeHelpers.insert(m_freeHelpers.end(), helpers.begin(), helpers.end());
    Q_ASSERT(m_freeHelpers.size() <= m_helpers.size());
}

namespace {

// A helper's work as the caller's: what it spills counts as the caller's, its time is the caller's,
// and it works in the caller's long-call slot. The helper's thread keeps its own priority for life.
std::function<void(QSqlDatabase&)> asCallers(std::function<void(QSqlDatabase&)> work)
{
    return [work = std::move(work), room = SpillScope::current(), bound = TimeBound::current(),
               call = LongCalls::Call::current()](QSqlDatabase& db) {
        const SpillScope scope(room);
        const TimeBound within(bound);
        const LongCalls::Call working(call);
        work(db);
    };
}

} // namespace

void Storage::beginTogether(QSqlDatabase& db, size_t helpers, std::function<void(QSqlDatabase&)> first,
    std::optional<Snapshot>& snapshot, std::optional<Together>& together)
{
    // The helpers are the caller's until the reads end, begun again or not: none is sought inside
    // the window between the looks, and none is made.
    std::vector<Helper*> taken = this->helpers(helpers);
    if (!taken.empty()) {
        // No work is given before the reads have begun on one state, and the time they take to
        // begin is a wait, not the call's work: a read begun again cannot bring the call to its
        // bound and have it answered as a query too long.
        const TimeBound::Waiting beginning;
        for (int begins = 0; begins < maxTogetherBegins; ++begins) {
            ++m_togetherBegins;
            // Every commit, ours or another program's, moves the watcher's version: reads begun
            // while it stood still all see the state it stood for. Each connection's own version
            // is of no use here, since it counts only the commits of others than itself.
            const Look look = lookBeforeRead();
            step(Step::Looked);
            snapshot.emplace(this, db, &look);
            step(Step::TogetherBegun);
            together.emplace(this, taken);
            if (settledSince(look)) {
                snapshot->settle(true);
                if (first)
                    together->run(0, std::move(first));
                return;
            }
            // A commit fell between the begins: the helpers end their reads, which did nothing.
            together->end(false);
            together.reset();
            snapshot.reset();
        }
        giveBack(taken);
    }
    // Begun again as often as it may, or no helpers free: one read on this thread's connection, with
    // no parts and no page beside.
    snapshot.emplace(this, db);
    together.emplace(db, 0);
}

Storage::Together::Together(Storage* storage, std::vector<Helper*> helpers)
    : m_size(helpers.size())
    , m_storage(storage)
    , m_helpers(std::move(helpers))
{
    // Woken together, then waited for: each begins its read on its own processor meanwhile.
    for (Helper* h : m_helpers)
        h->ask();
    m_reading = m_helpers.size();
    std::exception_ptr failed;
    for (Helper* h : m_helpers) {
        if (std::exception_ptr e = h->begun(); e && !failed)
            failed = e;
    }
    if (failed) {
        end(true);
        std::rethrow_exception(failed);
    }
}

Storage::Together::Together(QSqlDatabase& db, size_t helpers)
    : m_size(helpers)
    , m_inline(&db)
{
}

Storage::Together::~Together()
{
    try {
        wait();
    } catch (...) {
        // A destructor lets nothing out; when it runs on an exception, that one is the first.
        qWarning("Storage::Together: a helper failed while the call was left");
    }
}

void Storage::Together::run(size_t helper, std::function<void(QSqlDatabase&)> work)
{
    if (m_inline)
        work(*m_inline);
    else if (helper < m_reading)
        m_helpers[helper]->give(asCallers(std::move(work)));
    else
        throw std::out_of_range("Storage::Together::run: no such helper");
}

void Storage::Together::wait()
{
    if (std::exception_ptr first = end(true))
        std::rethrow_exception(first);
}

std::exception_ptr Storage::Together::end(bool giveBack)
{
    std::exception_ptr first;
    for (size_t i = 0; i < m_reading; ++i) {
        if (std::exception_ptr e = m_helpers[i]->end(); e && !first)
            first = e;
    }
    m_reading = 0;
    if (m_storage && giveBack)
        m_storage->giveBack(m_helpers);
    m_helpers.clear();
    return first;
}

} // namespace appserver
