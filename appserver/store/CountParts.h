#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

class QSqlDatabase;

namespace appserver {

// A new search's count of a large table, read in parts side by side: each part a range of ids that
// SQLite seeks to, so that the count takes about the time of its largest part. The ranges split
// the table's rows into parts of about equal size. A count read whole that took many of SQLite's
// steps learns them for the counts after it; they are kept across writes (new rows make a part
// larger, never a count wrong) and learnt anew after a while.
class CountParts {
public:
    CountParts();

    // The ids between the parts, ascending, for a count of `table` by `rangedCount` (its statement
    // with the conditions "t.ID >= ?" and "t.ID < ?" last); none where the count is read whole, as
    // while the server's other reads (`othersReading`) or its other running calls take the
    // processors its parts would run on.
    std::vector<qint64> bounds(const QString& table, const QString& rangedCount, int othersReading);
    // Whether a count in `parts` parts, with a page read beside it, is split while the server runs
    // `reads` reads besides it and `workers` calls, its own among them, on `processors`: only
    // where the parts find processors no call of the server's takes, a quarter of them left free
    // for the calls that come meanwhile. The server's own state alone: the same on any machine.
    static bool splits(size_t parts, int reads, int workers, size_t processors);
    // Whether a new search's first page is read beside its count read whole, by the same rule: the
    // count and the page take a processor each. Under a load of the server's own, a costly search's
    // page (as long to read as its count) would only take another call's processor: it is read by
    // its own call after the count.
    static bool pageBeside(int reads, int workers, size_t processors);
    bool pageBeside(int othersReading) const;
    // The calls the server's workers run now; none known until set (the storage without a server).
    void setRunningWorkers(std::function<int()> running)
    {
        const std::lock_guard lock(m_lock);
        m_runningWorkers = std::move(running);
    }
    // After a count of the table read whole in `steps` of SQLite's, inside a read: where it was
    // costly, learns whether its parts would seek their ranges (otherwise each would read all the
    // whole count reads) and where the table's rows split. A table too small to gain from parts,
    // or with a row without an id (it would fall in no part), is not split.
    void learn(QSqlDatabase& db, const QString& table, const QString& rangedCount, qint64 steps);

    struct Splitting {
        qint64 leastSteps = 100'000; // a costly count's: about 2 ms of a search's scan
        qint64 leastRowsPerPart = 12'000;
        size_t mostParts = 1;
        size_t processors = 1;
    };
    // Tests split their small tables, on any machine.
    void setSplitting(const Splitting& splitting)
    {
        const std::lock_guard lock(m_lock);
        m_splitting = splitting;
    }

private:
    struct Split {
        std::vector<qint64> bounds;
        std::chrono::steady_clock::time_point read;
    };
    bool fresh(const QString& table, std::chrono::steady_clock::time_point now) const; // under m_lock
    // Whether `reading` reads side by side find processors the server's own reads and running calls
    // leave, a quarter of them kept free.
    static bool leavesRoom(size_t reading, int reads, int workers, size_t processors);
    // The processors and the calls running now.
    struct Load {
        size_t processors = 1;
        int workers = 0;
    };
    Load load() const;
    mutable std::mutex m_lock;
    std::unordered_map<QString, Split> m_splits; // by table
    std::unordered_map<QString, bool> m_seeks; // by statement: whether its parts seek their ranges
    Splitting m_splitting;
    std::function<int()> m_runningWorkers;
};

} // namespace appserver
