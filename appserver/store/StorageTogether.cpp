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
    // Each helper serves one readTogether at a time; more are made while two run at once.
    const std::lock_guard lock(m_helpersLock);
    std::vector<Helper*> out;
    for (const auto& h : m_helpers) {
        if (out.size() < count && !h->taken)
            out.push_back(h.get());
    }
    while (out.size() < count)
        out.push_back(m_helpers.emplace_back(std::make_unique<Helper>(this)).get());
    for (Helper* h : out)
        h->taken = true;
    return out;
}

void Storage::giveBack(const std::vector<Helper*>& helpers)
{
    const std::lock_guard lock(m_helpersLock);
    for (Helper* h : helpers)
        h->taken = false;
    std::erase_if(m_helpers, [](const std::unique_ptr<Helper>& h) { return !h->taken && h->spent; });
}

namespace {

// A helper's work as the caller's: what it spills counts as the caller's, its time is the caller's,
// and it works in the caller's long-call slot.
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

void Storage::beginTogether(QSqlDatabase& db, size_t helpers, const std::function<void(QSqlDatabase&)>& first,
    std::optional<Snapshot>& snapshot, std::optional<Together>& together)
{
    for (;;) {
        noticeOtherWriters();
        // Every commit, ours or another program's, moves the watcher's version: reads begun while
        // it stood still all see the state it stood for. Each connection's own version is of no
        // use here, since it counts only the commits of others than itself.
        const std::optional<qint64> before = fileVersion();
        snapshot.emplace(this, db);
        step(Step::TogetherBegun);
        together.emplace(this, helpers, first);
        const std::optional<qint64> after = fileVersion();
        if (!before || !after || *before == *after)
            return; // a watcher that cannot tell leaves the reads as they began
        // A commit fell between the begins: the helpers' work given so far is done again, and its
        // failure on the state left behind is of no account.
        together->end();
        together.reset();
        snapshot.reset();
    }
}

Storage::Together::Together(Storage* storage, size_t helpers, std::function<void(QSqlDatabase&)> first)
    : m_size(helpers)
    , m_storage(storage)
    , m_helpers(storage->helpers(helpers))
    , m_reading(0)
{
    try {
        for (Helper* h : m_helpers) {
            h->begin(m_reading == 0 && first ? asCallers(std::move(first)) : nullptr);
            ++m_reading;
        }
    } catch (...) {
        wait();
        throw;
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
    if (std::exception_ptr first = end())
        std::rethrow_exception(first);
}

std::exception_ptr Storage::Together::end()
{
    std::exception_ptr first;
    for (size_t i = 0; i < m_reading; ++i) {
        if (std::exception_ptr e = m_helpers[i]->end(); e && !first)
            first = e;
    }
    m_reading = 0;
    if (m_storage)
        m_storage->giveBack(std::exchange(m_helpers, {}));
    return first;
}

} // namespace appserver
