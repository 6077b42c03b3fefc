// The asynchronous request runner.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/KuAsyncMethod.h"
#include "core/ThreadServices.h"

namespace {

// Runs each request's work, noting the order; can be held inside a run.
struct Target : IKuAsyncCallback
{
    std::mutex lock;
    std::vector<int64_t> order;
    std::atomic<bool> hold{false};
    std::atomic<bool> running{false};

    int32_t Execute(KuAsyncRequest& request) override
    {
        running = true;
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard<std::mutex> guard(lock);
            order.push_back(request.key);
        }
        running = false;
        return request.work ? request.work() : static_cast<int32_t>(request.key * 10);
    }
};

std::shared_ptr<KuAsyncRequest> Request(int64_t key)
{
    auto request = std::make_shared<KuAsyncRequest>();
    request->key = key;
    return request;
}

bool WaitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

} // namespace

TEST(AsyncMethod, RunsInOrderAndStoresResults)
{
    Target target;
    KuAsyncMethod runner(&target);
    runner.Start();
    target.hold = true;
    auto first = Request(1), second = Request(2), third = Request(3);
    ASSERT_TRUE(runner.Post(first));
    ASSERT_TRUE(WaitUntil([&] { return target.running.load(); }));
    ASSERT_TRUE(runner.Post(second));
    ASSERT_TRUE(runner.Post(third));
    // The running request is still queued; a withdrawn one never runs.
    EXPECT_TRUE(runner.IsQueued(*first));
    runner.Remove(*third);
    EXPECT_EQ(third->state, kKuAsyncIdle);
    EXPECT_FALSE(runner.IsQueued(*third));
    EXPECT_EQ(runner.Take(*Request(9)), nullptr);
    EXPECT_EQ(runner.Take(*second), second);
    target.hold = false;
    runner.WaitFor(*second);
    EXPECT_FALSE(runner.IsQueued(*second));
    EXPECT_EQ(second->result, 20);
    EXPECT_EQ(first->result, 10);
    EXPECT_EQ(target.order, (std::vector<int64_t>{1, 2}));
}

TEST(AsyncMethod, StopWhileBusyReleasesTheQueue)
{
    Target target;
    auto runner = std::make_unique<KuAsyncMethod>(&target);
    runner->Start();
    target.hold = true;
    auto busy = Request(1), waiting = Request(2);
    runner->Post(busy);
    ASSERT_TRUE(WaitUntil([&] { return target.running.load(); }));
    runner->Post(waiting);
    // A user waiting for its request when the runner stops is let go.
    std::thread waiter([&] { runner->WaitFor(*waiting); });
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        target.hold = false;
    });
    runner->Stop();
    release.join();
    waiter.join();
    EXPECT_EQ(target.order, std::vector<int64_t>{1});
    EXPECT_EQ(waiting->state, kKuAsyncIdle);
    EXPECT_EQ(waiting.use_count(), 1);
    // After the stop, posts are refused and waits do not block.
    auto late = Request(3);
    EXPECT_FALSE(runner->Post(late));
    EXPECT_EQ(late->state, kKuAsyncIdle);
    EXPECT_EQ(runner->Wait(kKuAsyncFinished), static_cast<uint32_t>(kKuAsyncEnded));
    runner->Stop();
    runner.reset();
}

TEST(AsyncMethod, DestructorJoinsTheWorker)
{
    const uint32_t before = ProcessThreadCount();
    {
        Target target;
        KuAsyncMethod runner(&target);
        runner.Start();
        EXPECT_EQ(ProcessThreadCount(), before + 1);
        for (int i = 0; i < 50; ++i)
            runner.Post(Request(i));
    }
    EXPECT_EQ(ProcessThreadCount(), before);
    // Without a target the requests are only removed.
    KuAsyncMethod bare(nullptr);
    bare.Start();
    auto request = Request(4);
    bare.Post(request);
    bare.WaitFor(*request);
    EXPECT_EQ(request->state, kKuAsyncIdle);
    EXPECT_EQ(request->result, 0);
}
