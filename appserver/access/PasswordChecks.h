#pragma once

#include <QHash>
#include <QString>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

// Password checks (a slow hash each) on a few threads of their own: a flood of logins costs these
// threads, never the workers that run the calls of open sessions. Checks wait in three lanes: the
// logins of an account from an address it logged in from lately, served first; those of others from
// an address where some account logged in lately (an office behind one shared address, where a
// newcomer must not wait behind invented logins from everywhere); and the rest. The last two are
// served in turn: an office lane kept full (one account's addresses) holds strangers back no more
// than strangers hold the office back. One thread more
// than asked for takes the first lane's checks only: strangers never hold every thread, so a flood
// of invented logins from any number of addresses leaves a known user waiting only for other known
// users' checks, and those in turn: the known lane serves its accounts one check each in turn, so
// one account's many logins (a script with a stale password, from every address it used) keep
// another known user waiting for one of its checks at most, not for all of them. Each lane holds a
// bounded number of waiting checks; the first a bounded number of one account's and the second of
// one address's (waiting or running), so an account that logged in from many addresses, or one
// machine of an office, cannot fill its lane and keep the others out. Past a bound a login is
// refused at once, and the client asks again.
class PasswordChecks {
public:
    enum class Lane { Known, Office, Stranger };
    using Check = std::function<void()>;

    // `threads` for any lane, in the background (Turns::Background), and one more for the known lane
    // alone, a usual thread. `perHolder` bounds one account's checks in the known lane and one
    // address's in the office lane.
    PasswordChecks(int threads, int waitingPerLane, int perHolder);
    ~PasswordChecks();
    PasswordChecks(const PasswordChecks&) = delete;
    PasswordChecks& operator=(const PasswordChecks&) = delete;

    // Queues the check in its lane; false, the check dropped, when the lane is full, its holder holds
    // its share of the lane, or the checks are stopped. `holder` names whose check it is: the
    // account in the known lane, the client address in the office lane (the stranger lane's are not
    // counted).
    bool post(Lane lane, const QString& holder, Check check);
    // Lets the running checks end and drops the waiting ones; post() then refuses.
    void stop();

private:
    static constexpr int Lanes = 3;
    struct Waiting {
        Check check;
        QString holder;
        Lane lane = Lane::Stranger;
    };
    void loop(bool knownOnly);
    // Under m_lock: the next check of the lane, the known lane's of the account whose turn it is.
    Waiting takeNext(const std::unique_lock<std::mutex>& held, Lane lane);
    static bool counted(Lane lane) { return lane != Lane::Stranger; }

    const std::size_t m_waitingPerLane;
    const int m_perHolder;
    std::mutex m_lock;
    std::condition_variable m_wake; // the threads of every lane
    std::condition_variable m_wakeKnownOnly;
    std::deque<Waiting> m_waiting[Lanes]; // by lane, in the order they are served
    QHash<QString, int> m_held[Lanes]; // checks of a counted lane waiting or running, by holder
    std::deque<QString> m_knownTurns; // the accounts with known checks waiting, the next served first
    bool m_stopping = false;
    Lane m_lastShared = Lane::Stranger; // the lane of the last check taken besides the known ones
    std::vector<std::thread> m_threads;
};

} // namespace appserver
