#include "platform/MemoryReuse.h"

#include "platform/HeapTrim.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

std::atomic<MemoryGiveBack> giveBackHook { &trimFreeHeap };

// The one thread that gives memory back, started by the first request and ended (after the
// give-back it runs) when the program ends. The C library holds a heap's lock while it gives that
// heap's pages back, so a thread that allocates from it meanwhile waits; the user-interface thread
// rarely does just after a window went.
class GiveBackWorker {
public:
    static GiveBackWorker& instance()
    {
        static GiveBackWorker worker;
        return worker;
    }

    // Asked for by whoever lets a large window go; handed over (request) once the events before
    // it have run.
    void ask()
    {
        const std::lock_guard lock(m_mutex);
        ++m_asked;
    }

    void request()
    {
        const std::lock_guard lock(m_mutex);
        ++m_requested;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_wake.notify_all();
    }

    bool waitUntilDone()
    {
        std::unique_lock lock(m_mutex);
        if (m_requested < m_asked)
            return false;
        const unsigned long long asked = m_requested;
        m_done.wait(lock, [&] { return m_served >= asked || !m_thread.joinable(); });
        return true;
    }

    ~GiveBackWorker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_wake.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    GiveBackWorker() = default;

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || m_served < m_requested; });
            if (m_stopping)
                return;
            // One pass answers every request made before it starts.
            const unsigned long long serving = m_requested;
            lock.unlock();
            giveBackHook.load()();
            lock.lock();
            m_served = serving;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::thread m_thread;
    unsigned long long m_asked = 0;
    unsigned long long m_requested = 0;
    unsigned long long m_served = 0;
    bool m_stopping = false;
};

} // namespace

bool keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to 32 MB (the most the library takes) come from the heap, and up to 64 MB of
    // free heap stays with the program.
    constexpr int Mapped = 32 * 1024 * 1024;
    constexpr int Kept = 64 * 1024 * 1024;
    return ::mallopt(M_MMAP_THRESHOLD, Mapped) == 1 && ::mallopt(M_TRIM_THRESHOLD, Kept) == 1;
#else
    return false;
#endif
}

void giveFreedMemoryBackSoon()
{
    if (!QCoreApplication::instance())
        return;
    GiveBackWorker::instance().ask();
    QTimer::singleShot(0, QCoreApplication::instance(), [] { GiveBackWorker::instance().request(); });
}

bool waitForFreedMemoryGivenBack()
{
    return GiveBackWorker::instance().waitUntilDone();
}

MemoryGiveBack setMemoryGiveBack(MemoryGiveBack giveBack)
{
    return giveBackHook.exchange(giveBack);
}

} // namespace platform
