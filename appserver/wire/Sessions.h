#pragma once

#include "appserver/store/AccountBound.h"
#include "appserver/store/ListSpec.h"
#include "appserver/store/UserIdentity.h"
#include "platform/TransportFilter.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace appserver {

// Work a session keeps between its calls (a save sent in parts); it goes with the session.
struct SessionWork {
    virtual ~SessionWork() = default;
};

struct Session {
    QString id;
    UserIdentity user;
    qint64 lastUsedMs = 0;
    std::vector<std::shared_ptr<platform::TransportFilter>> filters;
    std::mutex filterMutex; // a filter keeps cipher state while it works
    std::mutex workMutex; // guards work: calls of one session may overlap
    std::map<QString, std::unique_ptr<SessionWork>> work; // by the module that keeps it
    // Calls of this session from their header to their answer's end: bounded, so one session cannot
    // hold the server's workers or buffers.
    std::atomic<int> callsInFlight = 0;
};

// Open sessions, and each user's filter and order per module and store, which outlive them.
class Sessions {
public:
    // perAccount bounds the sessions one account holds open (0: no bound): past it, the one of his
    // used longest ago expires. stagedRowsPerAccount bounds the rows that all of one account's
    // sessions hold staged together (saves sent in parts), so that many sessions of one login cannot
    // hold more than a few saves' worth between them.
    explicit Sessions(int idleSeconds, int perAccount = 0,
        qint64 stagedRowsPerAccount = std::numeric_limits<qint64>::max());

    std::shared_ptr<Session> open(
        UserIdentity user, std::vector<std::shared_ptr<platform::TransportFilter>> filters);
    // The session, touched; null when unknown or idle too long.
    std::shared_ptr<Session> find(const QString& id);
    void close(const QString& id);
    qint64 expiresInMs() const { return qint64(m_idleSeconds) * 1000; }
    // The rows the accounts' sessions hold staged; a staged save keeps it as long as it lives.
    const std::shared_ptr<AccountBound>& stagedRows() const { return m_staged; }
    // Moves the clock that idle time is measured by (of every server in the process) by ms, so
    // that a test sees a session expire without waiting for it.
    static void moveClock(qint64 ms);

    // A store the module declares; no other store is listed or keeps a filter and order.
    static bool knownStore(const QString& module, const QString& store);
    ListState listState(qint64 authId, const QString& module, const QString& store) const;
    // The states listState() gives on this thread while it lives, each by its key with a fingerprint
    // of what it held then: what a call's answer depends on besides the call's body.
    using Fingerprints = std::vector<std::pair<QString, size_t>>;
    class StatesRead {
    public:
        explicit StatesRead(Fingerprints& into);
        ~StatesRead();
        StatesRead(const StatesRead&) = delete;
        StatesRead& operator=(const StatesRead&) = delete;

    private:
        friend class Sessions;
        Fingerprints& m_into;
        StatesRead* m_before;
    };
    // The fingerprint of the state of that key (as StatesRead names it) now.
    size_t fingerprint(const QString& stateKey) const;
    // Changes a copy and keeps it only when change returns normally (change is called again, on the
    // new state, where another call set the state meanwhile); throws ServerError for a
    // store name the client does not use, or a state past the bounds below. A user's states
    // together are bounded too: past that, the ones he set longest ago are forgotten.
    static constexpr size_t MaxConditions = 256;
    static constexpr size_t MaxSortKeys = 64;
    static constexpr qsizetype MaxValueChars = 64 * 1024;
    static constexpr size_t MaxStateBytes = 256 * 1024;
    static constexpr size_t MaxUserBytes = 1024 * 1024;
    void changeListState(qint64 authId, const QString& module, const QString& store,
        const std::function<void(ListState&)>& change);
    // The rows of the first page the account last asked of a store's list it set a state of (0
    // when none): a new search's count reads its first page of as many rows beside it.
    qint64 firstPageRows(qint64 authId, const QString& module, const QString& store) const;
    void firstPageAsked(qint64 authId, const QString& module, const QString& store, qint64 rows);

private:
    static QString stateKey(qint64 authId, const QString& module, const QString& store);
    // What a state costs to keep, roughly.
    static size_t bytesOf(const ListState& state);
    static size_t fingerprintOf(const ListState& state);
    void dropExpired(qint64 now);

    struct Kept {
        ListState state;
        qint64 authId = 0;
        size_t bytes = 0;
        quint64 setAt = 0; // a counter, to find the oldest
        size_t fingerprint = 0;
        qint64 firstPageRows = 0;
    };

    int m_idleSeconds;
    int m_perAccount;
    std::shared_ptr<AccountBound> m_staged;
    mutable std::mutex m_mutex;
    std::map<QString, std::shared_ptr<Session>> m_sessions;
    std::map<QString, Kept> m_states;
    std::map<qint64, size_t> m_userBytes;
    quint64 m_setCounter = 0;
};

} // namespace appserver
