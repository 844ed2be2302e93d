#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>
#include <utility>

namespace appserver {

// Slows a password guesser without shutting out the account's owner. Failures are counted per
// account and address together, and per address over all accounts; never per account alone, or
// a guesser anywhere would lock the owner out. At its address an account weighs no more than its
// own free failures: one account's failures, however many, slow that account there and nobody
// else (an office's stale saved password, or a neighbour guessing one colleague's, leaves the
// office's newcomers alone), while tries at many accounts from one address add up and slow the
// address. An account that logged in from an address lately is not held up by that address's
// count: a guesser spraying names behind an office's shared address slows the office's newcomers,
// not those who work there. A login that must wait is refused at once (nothing sleeps) and counts
// against its account there, and against its address while the account still weighs little there:
// a guesser that keeps knocking keeps the account it guesses waiting at its address, a sprayer its
// address. A check not yet decided counts as a
// failure to come: no more run at once than could still fail freely, so guesses sent side by side
// get no more checks than one by one.
// A recently verified credential is remembered for a short while so a page turn does not pay the
// slow hash again. The memory holds only keyed digests of (account, password, stored hash) under
// a key that lives in this process; a changed or removed password changes the stored hash and so
// misses.
class LoginGuard {
public:
    struct Limits {
        int pairFreeFailures = 5; // of one account from one address; also what it weighs there at most
        int addressFreeFailures = 30; // from one address over all its accounts
        qint64 firstDelayMs = 1000; // doubles with each further failure
        qint64 maxDelayMs = 15 * 60 * 1000;
        qint64 forgiveOneAfterMs = 60 * 1000; // the count drops by one for each such quiet stretch
        qint64 forgetAfterMs = 30 * 60 * 1000; // a counter with no failure for this long is dropped
        qint64 trustedForMs = 30LL * 24 * 60 * 60 * 1000; // an account's login vouches for its address
        qint64 credentialTtlMs = 60 * 1000;
        int maxEntries = 20000; // of each table: invented names cannot grow it without bound
    };

    // One login's check: admitted or not, then failed or succeeded. Left undecided (the login
    // ended for another reason) it counts as neither.
    class Attempt {
    public:
        Attempt(Attempt&& other) noexcept;
        Attempt& operator=(Attempt&&) = delete;
        ~Attempt();
        bool admitted() const { return m_guard && m_open; }
        void failed(qint64 nowMs);
        void succeeded(qint64 nowMs);

    private:
        friend class LoginGuard;
        Attempt(LoginGuard* guard, std::pair<QString, QString> pair, bool admitted, bool addressPending);
        void close(int outcome, qint64 nowMs);

        LoginGuard* m_guard;
        std::pair<QString, QString> m_pair; // (account, client)
        bool m_open;
        bool m_addressPending; // counted as undecided at its address too
    };

    struct Sizes {
        qsizetype pairs = 0;
        qsizetype addresses = 0;
        qsizetype trusted = 0;
        qsizetype vouched = 0;
        qsizetype credentials = 0;
    };

    LoginGuard();
    explicit LoginGuard(Limits limits);

    // Whether the password may be checked now. A refused attempt counts against its address.
    Attempt attempt(const QString& account, const QString& address, qint64 nowMs);
    // Whether the account logged in from the address lately: its logins need not wait behind
    // those of strangers. Changes nothing.
    bool knows(const QString& account, const QString& address, qint64 nowMs);
    // Whether some account logged in from the address lately: an office's address, where a
    // newcomer's login need not wait behind strangers' from anywhere. Changes nothing.
    bool vouched(const QString& address, qint64 nowMs);
    // The client an address stands for: an IPv4 address mapped into IPv6 is that IPv4 address, and
    // an IPv6 address its /64 network, which one machine may fill with addresses of its own.
    static QString clientOf(const QString& address);

    QByteArray credentialDigest(
        const QString& account, const QString& password, const QString& storedHash) const;
    bool knownCredential(const QByteArray& digest, qint64 nowMs);
    void rememberCredential(const QByteArray& digest, qint64 nowMs);

    Sizes sizes();

private:
    struct Failures {
        int count = 0;
        int pending = 0; // attempts admitted and not yet decided
        int pendingAtAddress = 0; // of a pair: those of its pending that its address counts too
        qint64 lastFailMs = 0;
        qint64 forgivenMs = 0; // forgiveness is counted from here
        qint64 blockedUntilMs = 0;
    };
    using Pair = std::pair<QString, QString>;

    void settle(Failures& f, qint64 nowMs) const;
    bool admits(Failures& f, int freeFailures, qint64 nowMs) const;
    void fail(Failures& f, int freeFailures, qint64 nowMs) const;
    int overAtLongestDelay() const; // failures past the free ones that wait the longest delay
    bool trusted(const Pair& pair, qint64 nowMs) const;
    // Whether the pair's next failure still adds to its address's count.
    bool weighsAtAddress(QHash<Pair, Failures>::iterator pairIt, qint64 nowMs);
    Failures& addressFailures(const QString& client, qint64 nowMs);
    void finish(const Pair& pair, bool addressPending, int outcome, qint64 nowMs);
    template <typename Key> void makeRoom(QHash<Key, Failures>& table, qint64 nowMs);
    // Keeps a table of logins (the time of each) within its bound, the oldest dropped first.
    template <typename Key> void makeRoomForLogins(QHash<Key, qint64>& table, qint64 nowMs);

    Limits m_limits;
    QByteArray m_key;
    std::mutex m_mutex;
    QHash<Pair, Failures> m_pairs;
    QHash<QString, Failures> m_addresses;
    QHash<Pair, qint64> m_trusted; // (account, client) -> the last login
    QHash<QString, qint64> m_vouched; // client -> the last login of any account from it
    QHash<QByteArray, qint64> m_credentials; // digest -> valid until
};

} // namespace appserver
