#pragma once

// A mutex whose holders the compiler checks (clang's -Wthread-safety): what it guards is declared
// GUARDED_BY it, what must hold it REQUIRES it, and the order of two ACQUIRED_BEFORE. libstdc++'s
// std::mutex carries no such attributes. Header only.

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define KORMID_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define KORMID_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) KORMID_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY KORMID_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) KORMID_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) KORMID_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) KORMID_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) KORMID_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define REQUIRES(...) KORMID_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KORMID_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KORMID_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KORMID_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KORMID_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS KORMID_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace appserver {

class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

// Holds a Mutex for its scope, or for part of it (unlock() and lock() again); a condition waits on
// it (Condition), letting it go meanwhile.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex)
        : m_mutex(mutex)
    {
        m_mutex.lock();
    }
    ~MutexLock() RELEASE()
    {
        if (m_owns)
            m_mutex.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() ACQUIRE()
    {
        m_mutex.lock();
        m_owns = true;
    }
    void unlock() RELEASE()
    {
        m_owns = false;
        m_mutex.unlock();
    }

private:
    Mutex& m_mutex;
    bool m_owns = true;
};

// A condition waited for under a MutexLock, in a loop that looks at what it waits for (under the
// lock, where the compiler sees it held).
class Condition {
public:
    void wait(MutexLock& lock) { m_cv.wait(lock); }
    template <typename TimePoint> void waitUntil(MutexLock& lock, const TimePoint& until)
    {
        m_cv.wait_until(lock, until);
    }
    void notifyAll() { m_cv.notify_all(); }

private:
    std::condition_variable_any m_cv;
};

} // namespace appserver
