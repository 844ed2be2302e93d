#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace appserver {

// Threads at the process's priority that run work for threads below it, as many at once as are
// asked for, and the caller waits. A save holds what every other save waits for: on a thread
// lowered for its call's length, or on a worker kept below the others (the uploads', the large
// bodies'), it would hold it at that low priority behind every busy thread of the machine. A thread
// cannot raise its priority again unprivileged, and one it makes inherits its priority, so these
// are made by a keeper thread made here.
class FullPriorityThreads {
public:
    // On a thread at the process's priority.
    FullPriorityThreads();
    ~FullPriorityThreads();
    FullPriorityThreads(const FullPriorityThreads&) = delete;
    FullPriorityThreads& operator=(const FullPriorityThreads&) = delete;

    // Runs `work` on one of the threads and waits for it; its exception is thrown here.
    void run(const std::function<void()>& work);
    // Whether this thread is one of them (of any instance).
    static bool onOne();

private:
    struct Task {
        const std::function<void()>* work;
        std::exception_ptr failure;
        bool done = false;
    };
    void keep();
    void loop();

    std::mutex m_lock;
    std::condition_variable m_wake; // the threads, for a task
    std::condition_variable m_wakeKeeper; // the keeper, for a thread more
    std::condition_variable m_done; // the callers, for their task's end
    std::deque<Task*> m_tasks;
    int m_idle = 0; // threads waiting for a task, and those being made
    bool m_stopping = false;
    std::vector<std::thread> m_threads; // under m_lock
    std::thread m_keeper;
};

} // namespace appserver
