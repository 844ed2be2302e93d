#include "appserver/store/CountParts.h"

#include "appserver/sched/Threads.h"
#include "appserver/sched/TimeBound.h"
#include "appserver/store/Collation.h"
#include "appserver/store/ServerConfig.h"
#include "appserver/store/Storage.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace appserver {

namespace {

// A split is learnt anew after this long: the rows added meanwhile make the last part larger.
constexpr auto splitLasts = std::chrono::minutes(10);
// Statements whose plans are remembered; past it they are forgotten and looked at again.
constexpr size_t mostStatements = 1000;

// Whether the statement's outermost loop seeks to the range of ids. Asked of SQLite directly: its
// values unbound read as NULL, which changes no plan, and the plan is no statement the server runs.
bool seeksRange(QSqlDatabase& db, const QString& sql)
{
    static const QRegularExpression range(u"\\b(ID|rowid)>\\? AND \\1<\\?"_s);
    const QByteArray text = (u"EXPLAIN QUERY PLAN "_s + sql).toUtf8();
    sqlite3_stmt* plan = nullptr;
    if (sqlite3_prepare_v2(sqliteHandle(db), text.constData(), int(text.size()), &plan, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(plan);
        return false;
    }
    bool seeks = false;
    while (sqlite3_step(plan) == SQLITE_ROW) {
        const QString detail = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        if (detail.startsWith(u"SCAN "_s) || detail.startsWith(u"SEARCH "_s)) {
            seeks = range.match(detail).hasMatch();
            break;
        }
    }
    sqlite3_finalize(plan);
    return seeks;
}

std::vector<qint64> split(QSqlDatabase& db, const QString& table, qint64 leastRows, size_t mostParts)
{
    QSqlQuery counted = run(db, u"SELECT COUNT(*), COUNT(t.ID) FROM %1 t"_s.arg(table));
    if (!counted.next())
        return {};
    const qint64 rows = counted.value(0).toLongLong();
    if (rows != counted.value(1).toLongLong())
        return {};
    const size_t parts = std::min<size_t>(mostParts, size_t(rows / std::max<qint64>(leastRows, 1)));
    std::vector<qint64> bounds;
    for (size_t i = 1; i < parts; ++i) {
        const QVariant id = scalar(db, u"SELECT t.ID FROM %1 t ORDER BY t.ID LIMIT 1 OFFSET ?"_s.arg(table),
            { rows * qint64(i) / qint64(parts) });
        if (id.isValid() && (bounds.empty() || id.toLongLong() > bounds.back()))
            bounds.push_back(id.toLongLong());
    }
    return bounds;
}

} // namespace

// Half the processors the process may run on, the rest left to other calls and to the first page
// read beside the count; at most three, whose two helpers and the page's are the three a call's
// read may have.
CountParts::CountParts()
{
    const size_t processors = size_t(affinityProcessors());
    m_splitting.mostParts = std::clamp<size_t>(processors / 2, 1, 3);
    m_splitting.processors = processors;
}

bool CountParts::leavesRoom(size_t reading, int reads, int workers, size_t processors)
{
    // A call running reads or not (building its answer) takes a processor; one reading is in both.
    const size_t busy = size_t(std::max({ reads, workers - 1, 0 }));
    return busy + reading <= processors - processors / 4;
}

bool CountParts::splits(size_t parts, int reads, int workers, size_t processors)
{
    return parts >= 2 && leavesRoom(parts + 1, reads, workers, processors);
}

bool CountParts::pageBeside(int reads, int workers, size_t processors)
{
    return leavesRoom(2, reads, workers, processors);
}

bool CountParts::fresh(const QString& table, std::chrono::steady_clock::time_point now) const
{
    const auto it = m_splits.find(table);
    return it != m_splits.end() && now - it->second.read < splitLasts;
}

CountParts::Load CountParts::load() const
{
    std::function<int()> runningWorkers;
    Load now;
    {
        const std::lock_guard lock(m_lock);
        now.processors = m_splitting.processors;
        runningWorkers = m_runningWorkers;
    }
    // Asked outside the lock: the workers' count takes the pool's own.
    now.workers = runningWorkers ? runningWorkers() : 0;
    return now;
}

bool CountParts::pageBeside(int othersReading) const
{
    const Load now = load();
    return pageBeside(othersReading, now.workers, now.processors);
}

std::vector<qint64> CountParts::bounds(const QString& table, const QString& rangedCount, int othersReading)
{
    std::vector<qint64> bounds;
    {
        const std::lock_guard lock(m_lock);
        const auto seeks = m_seeks.find(rangedCount);
        if (seeks == m_seeks.end() || !seeks->second || !fresh(table, std::chrono::steady_clock::now()))
            return {};
        bounds = m_splits.at(table).bounds;
    }
    if (bounds.empty())
        return {};
    // Under a load of the server's own the parts would only take the processors of other calls: the
    // same work, and everyone slower for it.
    const Load now = load();
    if (!splits(bounds.size() + 1, othersReading, now.workers, now.processors))
        return {};
    return bounds;
}

void CountParts::learn(QSqlDatabase& db, const QString& table, const QString& rangedCount, qint64 steps)
{
    const auto now = std::chrono::steady_clock::now();
    std::optional<bool> seeks;
    qint64 leastRows = 0;
    size_t mostParts = 1;
    {
        const std::lock_guard lock(m_lock);
        if (steps < m_splitting.leastSteps)
            return;
        if (const auto it = m_seeks.find(rangedCount); it != m_seeks.end())
            seeks = it->second;
        if (seeks && (!*seeks || fresh(table, now)))
            return;
        leastRows = m_splitting.leastRowsPerPart;
        mostParts = m_splitting.mostParts;
    }
    std::optional<std::vector<qint64>> bounds;
    try {
        if (!seeks)
            seeks = seeksRange(db, rangedCount);
        if (*seeks)
            bounds = split(db, table, leastRows, mostParts);
    } catch (const std::exception& e) {
        if (TimeBound::interruptedHere())
            throw;
        // Its counts are read whole, as before.
        qWarning("CountParts: %s: %s", qPrintable(table), e.what());
        seeks = false;
    }
    const std::lock_guard lock(m_lock);
    if (m_seeks.size() >= mostStatements)
        m_seeks.clear();
    m_seeks[rangedCount] = *seeks;
    if (bounds)
        m_splits[table] = { std::move(*bounds), now };
}

} // namespace appserver
