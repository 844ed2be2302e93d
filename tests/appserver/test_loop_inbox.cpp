#include "appserver/wire/LoopInbox.h"

#include <boost/asio/executor_work_guard.hpp>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Work handed from many threads at once, as the workers hand their answers: each runs once, on the
// loop's thread, and each thread's work in the order it was handed.
TEST(LoopInbox, WorkHandedFromManyThreadsRunsOnceOnTheLoopsThreadInOrder)
{
    constexpr int Threads = 8;
    constexpr int Each = 5000;
    boost::asio::io_context loop(1);
    auto kept = boost::asio::make_work_guard(loop);
    appserver::LoopInbox inbox(loop);
    std::thread loopThread([&] { loop.run(); });

    std::vector<std::vector<int>> ran(Threads); // touched on the loop's thread alone
    int elsewhere = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < Each; ++i) {
                inbox.post([&, t, i] {
                    if (std::this_thread::get_id() != loopThread.get_id())
                        ++elsewhere;
                    ran[t].push_back(i);
                });
            }
        });
    }
    for (std::thread& p : posters)
        p.join();
    std::promise<void> done;
    inbox.post([&] { done.set_value(); });
    done.get_future().wait();
    kept.reset();
    loop.stop();
    loopThread.join();

    EXPECT_EQ(elsewhere, 0);
    for (int t = 0; t < Threads; ++t) {
        ASSERT_EQ(ran[t].size(), size_t(Each)) << "thread " << t;
        for (int i = 0; i < Each; ++i)
            ASSERT_EQ(ran[t][i], i) << "thread " << t;
    }
}

// Work handed to a loop that ended is not run, and what it holds goes with the inbox.
TEST(LoopInbox, WorkNeverRunGoesWithTheInbox)
{
    boost::asio::io_context loop(1);
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = held;
    bool ran = false;
    {
        appserver::LoopInbox inbox(loop);
        inbox.post([held = std::move(held), &ran] { ran = true; });
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(ran);
}

} // namespace
