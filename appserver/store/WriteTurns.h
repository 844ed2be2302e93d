#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace appserver {

// Turns at the server's one write transaction, shared out by account as the workers are: of the
// accounts whose saves wait, the one whose saves have held the turns the shortest time goes next
// (weighted fair queueing on the time held), so one account's many or costly saves never keep
// another's one waiting behind them all. An account that starts anew (nothing of it holding or
// waiting) counts from the least of the others; on equal times the account served longest ago goes
// first. One account's saves go in the order they came.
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
    struct Lane {
        std::deque<quint64> tickets; // its saves waiting, the first to be served first
        qint64 charged = 0; // the time its turns were held, from where it started counting
        quint64 served = 0; // when it was served last, of m_served; 0: never
    };

    qint64 now() const;
    // Under m_lock: the account whose save goes next, or none.
    std::optional<qint64> next(qint64 now) const;
    qint64 cost(qint64 account, const Lane& lane, qint64 now) const;

    mutable std::mutex m_lock;
    std::condition_variable m_turnOver;
    std::map<qint64, Lane> m_lanes; // the accounts holding or waiting
    std::optional<qint64> m_holder;
    qint64 m_heldSince = 0;
    quint64 m_tickets = 0;
    quint64 m_served = 0;
    int m_waiting = 0;
    Clock m_clock;
};

} // namespace appserver
