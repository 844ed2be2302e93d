#include "appserver/wire/ConnectionPool.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

// Connections that hold their worker (slow or kept-alive clients) must not keep the next one
// waiting: the pool adds workers while every one is busy, up to its bound.
TEST(ConnectionPool, AddsWorkersWhileAllAreBusyUpToItsBound)
{
    appserver::ConnectionPool pool(1, 4);
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool release = false;
    for (int i = 0; i < 6; ++i) {
        pool.enqueue([&] {
            std::unique_lock lock(mutex);
            ++running;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
    }
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, HangGuard, [&] { return running == 4; }));
    }
    EXPECT_EQ(pool.workers(), 4u);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    {
        // The two that waited for a worker run as soon as one is free.
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, HangGuard, [&] { return running == 6; }));
    }
    pool.shutdown();
}
