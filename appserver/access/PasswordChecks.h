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
// threads, never the workers that run the calls of open sessions. Checks wait in two lanes: the
// logins of an account from an address it logged in from lately, and the others. The first lane
// is served first, and one thread more than asked for takes that lane's checks only: strangers
// never hold every thread, so a flood of invented logins from any number of addresses leaves a known
// user waiting only for other known users' checks. Each lane holds a bounded number of waiting
// checks, and the known lane a bounded number of one account's (waiting or running): an account
// that logged in from many addresses cannot fill it with its own logins and keep the others out.
// Past a bound a login is refused at once, and the client asks again.
class PasswordChecks {
public:
    enum class Lane { Known, Stranger };
    using Check = std::function<void()>;

    // `threads` for either lane, and one more for the known lane alone.
    PasswordChecks(int threads, int waitingPerLane, int knownPerAccount);
    ~PasswordChecks();
    PasswordChecks(const PasswordChecks&) = delete;
    PasswordChecks& operator=(const PasswordChecks&) = delete;

    // Queues the check in its lane; false, the check dropped, when the lane is full, the account
    // holds its share of the known lane, or the checks are stopped. `account` names whose check it
    // is (only the known lane's are counted).
    bool post(Lane lane, const QString& account, Check check);
    // Lets the running checks end and drops the waiting ones; post() then refuses.
    void stop();

private:
    struct Waiting {
        Check check;
        QString account;
        bool known = false; // in the known lane: its account's count holds it
    };
    void loop(bool knownOnly);

    const std::size_t m_waitingPerLane;
    const int m_knownPerAccount;
    std::mutex m_lock;
    std::condition_variable m_wake; // the threads of either lane
    std::condition_variable m_wakeKnownOnly;
    std::deque<Waiting> m_known;
    std::deque<Waiting> m_strangers;
    QHash<QString, int> m_knownOfAccount; // checks of the known lane waiting or running, by account
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace appserver
