#pragma once

#include "appserver/sched/FairShare.h"

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace appserver {

// Turns at the server's one write transaction, shared out by account as the workers are (FairShare):
// of the accounts whose saves wait, the one whose saves have held the turns the shortest time goes
// next, so one account's many or costly saves never keep another's one waiting behind them all, nor
// does an account that saves one at a time get ahead of one whose saves queue. One account's saves
// go in the order they came.
class WriteTurns {
public:
    // Microseconds of a steady clock: a test's own in place of the system's.
    using Clock = std::function<qint64()>;

    explicit WriteTurns(Clock clock = {});
    WriteTurns(const WriteTurns&) = delete;
    WriteTurns& operator=(const WriteTurns&) = delete;

    // Waits for the account's turn, then holds it until giveBack().
    void take(qint64 account);
    void giveBack();
    // The saves waiting for a turn.
    int waiting() const;

    // The account whose call this thread runs, for the turns its saves take; 0, the server's own
    // work (an import, the demo), outside any.
    class Caller {
    public:
        explicit Caller(qint64 account);
        ~Caller(); // the account of before is back
        Caller(const Caller&) = delete;
        Caller& operator=(const Caller&) = delete;

    private:
        qint64 m_before;
    };
    static qint64 caller();

private:
    qint64 now() const;

    mutable std::mutex m_lock;
    std::condition_variable m_turnOver;
    FairShare m_share; // under m_lock
    std::map<qint64, std::deque<quint64>> m_tickets; // each account's saves waiting, the first first
    std::optional<qint64> m_holder;
    qint64 m_heldSince = 0;
    quint64 m_lastTicket = 0;
    int m_waiting = 0;
    Clock m_clock;
};

} // namespace appserver
