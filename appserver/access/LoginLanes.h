#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>

namespace appserver {

// The fair-share lanes of the logins that bring a password, as the connections' threads post them:
// an account that has logged in since the server started has a lane of its own, and every other name
// shares one. The name is the client's to choose, and a new lane is charged least: 2,048 logins of
// invented names in flight, each in a lane of its own, all went before the one of an account that
// logs in for each operation, hundreds of milliseconds behind them. Read without a lock (a
// connection's thread never waits for the login threads); a name's bit is never cleared, and one
// shared by another name's hash only gives that name a lane of its own.
class LoginLanes {
public:
    // The lane of the name's login (loginAccount's form), below every account's id.
    qint64 laneOf(const QString& account) const
    {
        const quint32 hash = hashOf(account);
        return isKnown(hash) ? -1 - qint64(hash) : Others;
    }
    // The name logged in: its logins take its own lane from now on.
    void loggedIn(const QString& account)
    {
        const quint32 hash = hashOf(account);
        m_known[wordOf(hash)].fetch_or(bitOf(hash), std::memory_order_relaxed);
    }
    // The lane of every name that has not logged in.
    static constexpr qint64 Others = -1 - qint64(0x80000000);

private:
    static constexpr quint32 Bits = 1 << 16;
    static quint32 hashOf(const QString& account) { return quint32(qHash(account) & 0x7fffffff); }
    static size_t wordOf(quint32 hash) { return hash % Bits / 64; }
    static quint64 bitOf(quint32 hash) { return quint64(1) << (hash % 64); }
    bool isKnown(quint32 hash) const
    {
        return m_known[wordOf(hash)].load(std::memory_order_relaxed) & bitOf(hash);
    }

    std::array<std::atomic<quint64>, Bits / 64> m_known {};
};

} // namespace appserver
