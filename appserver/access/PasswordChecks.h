#pragma once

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
// checks; past it a login is refused at once, and the client asks again.
class PasswordChecks {
public:
    enum class Lane { Known, Stranger };
    using Check = std::function<void()>;

    // `threads` for either lane, and one more for the known lane alone.
    PasswordChecks(int threads, int waitingPerLane);
    ~PasswordChecks();
    PasswordChecks(const PasswordChecks&) = delete;
    PasswordChecks& operator=(const PasswordChecks&) = delete;

    // Queues the check in its lane; false, the check dropped, when the lane is full or stopped.
    bool post(Lane lane, Check check);
    // Lets the running checks end and drops the waiting ones; post() then refuses.
    void stop();

private:
    void loop(bool knownOnly);

    const std::size_t m_waitingPerLane;
    std::mutex m_lock;
    std::condition_variable m_wake; // the threads of either lane
    std::condition_variable m_wakeKnownOnly;
    std::deque<Check> m_known;
    std::deque<Check> m_strangers;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace appserver
