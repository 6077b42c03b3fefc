#include "IpeEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct ConsumeCase
{
    const char* name;
    bool manual;
    bool secondWaitSees; // after one Set, does a second wait still find the flag
};

TEST(IpeEventTest, SetIsConsumedOnlyByAutoResetEvents)
{
    const ConsumeCase cases[] = {{"auto", false, false}, {"manual", true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ipeEvent event(c.manual);
        EXPECT_EQ(c.manual, event.IsManualReset());
        EXPECT_FALSE(event.Wait(0));
        event.Set();
        EXPECT_TRUE(event.Wait(0));
        EXPECT_EQ(c.secondWaitSees, event.Wait(0));
        event.Set();
        event.Reset();
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(IpeEventTest, ManualEventStartsManualAndMayStartSet)
{
    ipeManualEvent cleared;
    EXPECT_TRUE(cleared.IsManualReset());
    EXPECT_FALSE(cleared.Wait(0));
    ipeManualEvent set(true);
    EXPECT_TRUE(set.Wait(0));
    set.WaitForever(); // stays set: returns at once
    EXPECT_TRUE(set.Wait(0));
}

TEST(IpeEventTest, TimedWaitGivesUpAfterItsTime)
{
    ipeEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(IpeEventTest, SetFromAnotherThreadWakesWaiters)
{
    // A manual-reset event wakes every waiter with one Set; an auto-reset
    // event hands it to its single waiter and is clear afterwards.
    for (bool manual : {false, true})
    {
        SCOPED_TRACE(manual ? "manual" : "auto");
        ipeEvent event(manual);
        const int waiters = manual ? 2 : 1;
        std::atomic<int> woke{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < waiters; ++i)
            threads.emplace_back([&] {
                if (event.Wait(5000))
                    ++woke;
            });
        event.Set();
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(waiters, woke.load());
        EXPECT_EQ(manual, event.Wait(0));
    }
}

} // namespace

namespace {

TEST(IpeEventTest, OneSetReleasesOneOfTwoAutoResetWaiters)
{
    ipeEvent event;
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            if (event.Wait(1500))
                ++woke;
        });
    event.Set();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(1, woke.load());
    EXPECT_FALSE(event.Wait(0));
}

} // namespace
