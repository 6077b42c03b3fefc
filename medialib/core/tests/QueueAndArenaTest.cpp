// The asynchronous error queue, the block arena and the stream kind names.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/KuAsyncErrorQueue.h"
#include "core/KuBlockArena.h"
#include "core/StreamKindNames.h"
#include "core/Utf8Text.h"

TEST(AsyncErrorQueue, NoDuplicatesOldestFirst)
{
    auto queue = KuAsyncErrorQueue::GetInstance();
    ASSERT_EQ(queue, KuAsyncErrorQueue::GetInstance());
    int32_t a = 9, b = 9, c = 9, d = 9;
    while (queue->Pop(&a, &b, &c, &d)) {
    }
    a = 9;
    EXPECT_FALSE(queue->Pop(&a, &b, &c, &d));
    EXPECT_EQ(a, 9);
    queue->Post(3, 2, 8, 0);
    queue->Post(3, 2, 8, 0);
    EXPECT_EQ(queue->GetCount(), 1);
    queue->Post(1, 0, 0, 0);
    queue->Post(2, 0, 0, 0);
    ASSERT_TRUE(queue->Pop(&a, &b, &c, &d));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(c, 8);
    queue->Post(3, 2, 8, 0);
    EXPECT_EQ(queue->GetCount(), 3);
    ASSERT_TRUE(queue->Pop(&a, &b, &c, &d));
    EXPECT_EQ(a, 1);
    while (queue->Pop(&a, &b, &c, &d)) {
    }
}

TEST(AsyncErrorQueue, CappedWithTheOldestDropped)
{
    KuAsyncErrorQueue queue;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&queue, t] {
            for (int i = 0; i < 1000; ++i)
                queue.Post(t, i, 0, 0);
        });
    }
    for (auto& thread : posters)
        thread.join();
    EXPECT_EQ(queue.GetCount(), static_cast<int64_t>(KuAsyncErrorQueue::kCapacity));
    EXPECT_EQ(queue.DroppedCount(), 4000 - static_cast<int64_t>(KuAsyncErrorQueue::kCapacity));
}

TEST(BlockArena, BlocksRetireAndReset)
{
    KuBlockArena arena;
    ASSERT_EQ(arena.Init(), 0);
    void* first = arena.Allocate(0x8000);
    void* second = arena.Allocate(0x8000);
    EXPECT_EQ(static_cast<uint8_t*>(second), static_cast<uint8_t*>(first) + 0x8000);
    EXPECT_EQ(arena.RetiredBlocks(), 0u);
    arena.Allocate(1);
    EXPECT_EQ(arena.RetiredBlocks(), 1u);
    EXPECT_EQ(arena.Capacity(), 0x10000u);
    EXPECT_EQ(arena.Used(), 1u);
    arena.Deallocate(first, 0x8000);
    EXPECT_EQ(arena.Used(), 1u);
    ASSERT_EQ(arena.Reset(), 0);
    EXPECT_EQ(arena.RetiredBlocks(), 0u);
    EXPECT_EQ(arena.Capacity(), 0x10001u);
    EXPECT_EQ(arena.Used(), 0u);
    // A request larger than a block gets a block of exactly its size.
    arena.Allocate(0x10001);
    arena.Allocate(0x20000);
    EXPECT_EQ(arena.Capacity(), 0x20000u);
    ASSERT_EQ(arena.Reset(), 0);
    EXPECT_EQ(arena.Capacity(), 0x30001u);
    ASSERT_EQ(arena.Reset(), 0);
    EXPECT_EQ(arena.Capacity(), 0x30001u);
    arena.FreeAll();
    EXPECT_EQ(arena.Capacity(), 0u);

    KuBlockArena vectors;
    vectors.Init();
    std::vector<int, KuArenaAllocator<int>> numbers{KuArenaAllocator<int>(&vectors)};
    for (int i = 0; i < 100000; ++i)
        numbers.push_back(i);
    EXPECT_EQ(numbers[99999], 99999);
}

TEST(StreamKindNames, Table)
{
    const char* expected[] = {"data", "M2V", "AVC", "VC1", "MVC", "data", "AC3", "M2A", "PCM", "AAC", "data"};
    for (int kind = 0; kind <= 10; ++kind)
        EXPECT_EQ(ToUtf8(StreamKindName(kind)), expected[kind]) << kind;
    EXPECT_EQ(ToUtf8(StreamKindName(-1)), "data");
}
