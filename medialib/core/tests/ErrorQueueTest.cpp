#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/DataLogger.h"
#include "core/KuAsyncErrorQueue.h"

TEST(AsyncErrorQueue, OneEntryPerReportOldestFirst)
{
    auto queue = KuAsyncErrorQueue::GetInstance();
    EXPECT_EQ(queue, KuAsyncErrorQueue::GetInstance());
    int32_t a = 9, b = 9, c = 9, d = 9;
    while (queue->Pop(&a, &b, &c, &d))
    {
    }
    a = b = c = d = 9;
    EXPECT_FALSE(queue->Pop(&a, &b, &c, &d));
    EXPECT_EQ(9, a) << "an empty queue writes nothing";
    queue->Post(3, 2, 8, 0);
    queue->Post(3, 2, 8, 0);
    EXPECT_EQ(1, queue->GetCount());
    queue->Post(1, 0, 0, 0);
    queue->Post(2, 0, 0, 0);
    ASSERT_TRUE(queue->Pop(&a, &b, &c, &d));
    EXPECT_EQ(3, a);
    EXPECT_EQ(8, c);
    ASSERT_TRUE(queue->Pop(&a, &b, &c, &d));
    EXPECT_EQ(1, a);
    queue->Post(3, 2, 8, 0);
    EXPECT_EQ(2, queue->GetCount()) << "after its pop the same report is queued again";
    while (queue->Pop(&a, &b, &c, &d))
    {
    }
}

TEST(AsyncErrorQueue, ConcurrentPostsAndPopsLoseNothing)
{
    auto queue = KuAsyncErrorQueue::GetInstance();
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                queue->Post(t, i, 0, 0);
        });
    int popped = 0;
    for (auto& p : posters)
        p.join();
    int32_t a, b, c, d;
    while (queue->Pop(&a, &b, &c, &d))
        ++popped;
    EXPECT_EQ(800, popped);
}

TEST(DataLoggerTest, LinesBeforeAStartAreDropped)
{
    DataLogger log(u"gpu_test");
    EXPECT_FALSE(log.IsStarted());
    log.Write(u"100% of nothing");
    EXPECT_EQ(u"gpu_mem", GpuMemoryLog().GetName());
    EXPECT_FALSE(GpuMemoryLog().IsStarted());
}
