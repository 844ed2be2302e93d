#pragma once

#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace appserver {

// Which account's waiting work goes next, by the time each account's work has taken (start-time fair
// queueing): of the accounts with work waiting, the one charged least, counting its work running so
// far; on equal charges the one served longest ago, whatever its id. An account's charge is kept
// while it has nothing waiting or running: one that comes back is raised to the virtual time (the
// charge of the work started last) and never lowered, so it neither saves up credit while away nor
// is taken for the least charged. An idle account is forgotten once its charge is at or below the
// virtual time: it would come back there anyway. Once nothing waits or runs, the virtual time moves
// up to the highest charge, and every account starts equal again. One decides for the workers' threads, the
// write turns and the long calls' slots. Times are the caller's (microseconds); not thread-safe.
class FairShare {
public:
    // Work of the account waits: one more.
    void arrive(qint64 account);
    // Waiting work of the account leaves without running.
    void leave(qint64 account);
    // The account whose waiting work goes next at `now`, of those `eligible` takes (given the account
    // and its work running); none when none waits.
    using Eligible = std::function<bool(qint64 account, int running)>;
    std::optional<qint64> next(qint64 now, const Eligible& eligible = {}) const;
    // Waiting work of the account starts at `now`.
    void start(qint64 account, qint64 now);
    // Work of the account started at `started` ends at `now`: its time is charged.
    void end(qint64 account, qint64 started, qint64 now);

    int running(qint64 account) const;
    // Accounts with work waiting or running.
    int active() const { return m_active; }
    // The charge of the work started last: where an account that comes back is charged from.
    qint64 virtualTime() const { return m_virtual; }
    // Accounts remembered, idle ones included.
    size_t known() const { return m_accounts.size(); }
    // What the account is charged by `now`: its running work's time included, and an idle one's as
    // it would come back.
    qint64 charge(qint64 account, qint64 now) const;
    // How long the account's work usually runs: a moving average of its runs, from 0 (where none
    // ended yet, or the account was forgotten).
    qint64 usualRun(qint64 account) const;

private:
    struct Account {
        int waiting = 0;
        int running = 0;
        qint64 charged = 0; // the time of its work that ended
        qint64 startsSum = 0; // the start times of its work running, summed
        quint64 served = 0; // of m_order: when it last started work, or first came
        qint64 usualRun = 0;
    };
    static qint64 cost(const Account& a, qint64 now);
    // An account that has just gone idle: forgotten, or kept for its charge.
    void wentIdle(qint64 account, Account& a);
    // Forgets the idle accounts whose charge the virtual time has reached.
    void forgetReached();

    std::unordered_map<qint64, Account> m_accounts;
    std::set<qint64> m_waiting; // the accounts with work waiting
    std::multimap<qint64, qint64> m_idle; // charge -> idle account, charged past the virtual time
    qint64 m_virtual = 0;
    quint64 m_order = 0;
    int m_active = 0;
};

// Microseconds of the steady clock: the times a FairShare is given where no test gives its own.
qint64 steadyMicros();

} // namespace appserver
