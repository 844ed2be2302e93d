#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>

namespace appserver {

// Failed logins slow down further guesses per account and per address, and a recently verified
// credential is remembered for a short while so a page turn does not pay the slow hash again.
// The memory holds only keyed digests of (account, password, stored hash) under a key that lives
// in this process; a changed or removed password changes the stored hash and so misses.
class LoginGuard {
public:
    struct Limits {
        int accountFreeFailures = 5;
        int addressFreeFailures = 30;
        qint64 firstDelayMs = 1000; // doubles with each further failure
        qint64 maxDelayMs = 15 * 60 * 1000;
        qint64 forgiveOneAfterMs = 60 * 1000; // the count drops by one for each such quiet stretch
        qint64 forgetAfterMs = 30 * 60 * 1000; // a counter with no failure for this long is dropped
        qint64 credentialTtlMs = 60 * 1000;
        int maxEntries = 20000; // of each table: invented names cannot grow it without bound
    };

    LoginGuard();
    explicit LoginGuard(Limits limits);

    // False while the account or the address must wait after failures.
    bool allowed(const QString& account, const QString& address, qint64 nowMs);
    void failed(const QString& account, const QString& address, qint64 nowMs);
    void succeeded(const QString& account, qint64 nowMs);

    QByteArray credentialDigest(
        const QString& account, const QString& password, const QString& storedHash) const;
    bool knownCredential(const QByteArray& digest, qint64 nowMs);
    void rememberCredential(const QByteArray& digest, qint64 nowMs);

private:
    struct Failures {
        int count = 0;
        qint64 lastMs = 0;
        qint64 blockedUntilMs = 0;
    };
    void fail(QHash<QString, Failures>& table, const QString& key, int freeFailures, qint64 nowMs);
    void prune(qint64 nowMs);

    Limits m_limits;
    QByteArray m_key;
    std::mutex m_mutex;
    QHash<QString, Failures> m_accounts;
    QHash<QString, Failures> m_addresses;
    QHash<QByteArray, qint64> m_credentials; // digest -> valid until
};

} // namespace appserver
