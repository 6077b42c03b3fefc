// The task runtime: ring queues, promises, workers and their limits.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AlignedBlock.h"
#include "CAVCMeMd3Resources_CPU.h"
#include "TaskRuntime.h"

using namespace tvcore;
using namespace std::chrono_literals;

namespace {

// A unit that answers its request's first word plus one, counting calls.
class EchoUnit : public CTQRWorker {
public:
    static std::atomic<int> calls;
    static std::atomic<int> withoutPayload;
    uint32_t HandleRequest(MpxMsgPayload& reply, const MpxMsgPayload* request) override
    {
        ++calls;
        if (!request) {
            ++withoutPayload;
            std::memset(reply.bytes, 0xEE, sizeof reply.bytes);
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, request->bytes, 4);
        ++v;
        std::memcpy(reply.bytes, &v, 4);
        std::memset(reply.bytes + 4, 0x11, sizeof reply.bytes - 4);
        return 0;
    }
    static CTQRWorker* Create(void* block, void*) { return new (block) EchoUnit(); }
    static void Destroy(CTQRWorker* u) { u->~CTQRWorker(); }
};
std::atomic<int> EchoUnit::calls{0};
std::atomic<int> EchoUnit::withoutPayload{0};

MpxMsgPayload Word(uint32_t v)
{
    MpxMsgPayload p{};
    std::memcpy(p.bytes, &v, 4);
    return p;
}

uint32_t WordOf(const MpxMsgPayload& p)
{
    uint32_t v;
    std::memcpy(&v, p.bytes, 4);
    return v;
}

// Plans units 0..units-1 and starts workers.
uint32_t Start(CTQRRuntime_TP& rt, int workers, int units, uint64_t heapShort = 0, std::vector<uint8_t>* heap = nullptr)
{
    if (!rt.BeginPlanning(workers))
        return 0xFFFFFFFF;
    for (int u = 0; u < units; ++u)
        EXPECT_EQ(0u, rt.RegisterUnit(u, 0, &EchoUnit::Create, &EchoUnit::Destroy, sizeof(EchoUnit), nullptr));
    EXPECT_EQ(0u, rt.RegisterMemoryRow(4, 100));
    EXPECT_EQ(0u, rt.PlanMemory());
    if (!heap)
        return rt.StartWorkers(nullptr, 0);
    heap->assign(size_t(rt.HeapSize() + 32), 0);
    return rt.StartWorkers(heap->data(), rt.HeapSize() - heapShort);
}

// A unit that holds its request until the test opens its gate (at most
// 30 s), then answers its id plus 100.
class GateUnit : public CTQRWorker {
public:
    static std::mutex mutex;
    static std::condition_variable opened;
    static bool open[8];
    static void Open(int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        open[id] = true;
        opened.notify_all();
    }
    uint32_t HandleRequest(MpxMsgPayload& reply, const MpxMsgPayload*) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait_for(lock, 30s, [this] { return open[identifier]; });
        reply = Word(uint32_t(identifier + 100));
        return 0;
    }
    static CTQRWorker* Create(void* block, void*) { return new (block) GateUnit(); }
    static void Destroy(CTQRWorker* u) { u->~CTQRWorker(); }
};
std::mutex GateUnit::mutex;
std::condition_variable GateUnit::opened;
bool GateUnit::open[8];

} // namespace

TEST(TvcoreQueues, RingWrapsAndASyncPushBlocksUntilAPop)
{
    uint32_t storage[3];
    TCQueue_ExtMem<uint32_t> q;
    q.SetStorage(storage, 3);
    for (uint32_t v : {1u, 2u, 3u})
        ASSERT_TRUE(q.Push(v));
    EXPECT_EQ(0, q.Tail()); // wrapped after the third push
    EXPECT_FALSE(q.Push(4));
    uint32_t v;
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(1u, v);
    ASSERT_TRUE(q.Push(4));
    EXPECT_EQ(1, q.Tail());
    for (uint32_t want : {2u, 3u, 4u}) {
        ASSERT_TRUE(q.Pop(v));
        EXPECT_EQ(want, v);
    }
    EXPECT_FALSE(q.Pop(v));

    uint32_t syncStorage[3];
    TCQueueSync_ExtMem<uint32_t> s;
    s.SetStorage(syncStorage, 3);
    for (uint32_t x : {1u, 2u, 3u})
        s.Push(x);
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        s.Push(4);
        pushed = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(pushed.load());
    s.Pop(v);
    EXPECT_EQ(1u, v);
    pusher.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(3, s.Count());
    EXPECT_TRUE(s.TryPop(v));
    EXPECT_EQ(2u, v);
}

TEST(TvcoreRuntime, PlanningLimitsAndRows)
{
    CTQRRuntime_TP rt;
    EXPECT_FALSE(rt.BeginPlanning(129));
    EXPECT_EQ(CTQRRuntime_TP::Idle, rt.GetState());
    EXPECT_EQ(uint32_t(kRuntimeWrongState), rt.RegisterMemoryRow(1, 10));
    ASSERT_TRUE(rt.BeginPlanning(128));
    for (int id = 0; id < 16; ++id)
        ASSERT_EQ(0u, rt.RegisterMemoryRow(id * 3, 10));
    EXPECT_EQ(0u, rt.RegisterMemoryRow(3, 1000)); // an existing row changes its size
    EXPECT_EQ(uint32_t(kRuntimeTableFull), rt.RegisterMemoryRow(100, 10));
    ASSERT_EQ(0u, rt.PlanMemory());
    EXPECT_GE(rt.HeapSize(), 1000u + 15 * 32 + 1024 + 32);
}

TEST(TvcoreRuntime, AHeapOneByteShortStartsNoThread)
{
    std::vector<uint8_t> heap; // outlives the runtime laid out in it
    CTQRRuntime_TP rt;
    EXPECT_EQ(uint32_t(kRuntimeTableFull), Start(rt, 4, 2, 1, &heap));
    EXPECT_EQ(0u, rt.ThreadsStarted());
    EXPECT_EQ(CTQRRuntime_TP::Planning, rt.GetState());
    // The same plan with the whole heap starts.
    EXPECT_EQ(0u, rt.StartWorkers(heap.data(), rt.HeapSize()));
    EXPECT_TRUE(rt.IsRunning());
    EXPECT_NE(nullptr, rt.MemoryRow(4));
}

TEST(TvcoreRuntime, PromisesCarryRepliesAndAQuitIsAcknowledgedWithZeros)
{
    CTQRRuntime_TP rt;
    ASSERT_EQ(0u, Start(rt, 1, 1));
    CTQRWorker* unit = rt.FindUnit(0);
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(nullptr, rt.FindUnit(5));
    const MpxMsgPayload request = Word(41);
    MpxMsgPayload reply;
    rt.WaitPromise(rt.PostRequest(unit, &request), reply);
    EXPECT_EQ(42u, WordOf(reply));
    const int before = EchoUnit::withoutPayload.load();
    rt.WaitPromise(rt.PostRequest(unit, nullptr), reply);
    EXPECT_EQ(before + 1, EchoUnit::withoutPayload.load());
    EXPECT_EQ(0xEE, reply.bytes[100]);
    // The one promise held a reply before; the quit leaves 128 zero bytes.
    MpxMsgPayload ack;
    std::memset(ack.bytes, 0x55, sizeof ack.bytes);
    rt.QuitOneWorker(ack);
    for (uint8_t b : ack.bytes)
        ASSERT_EQ(0, b);
    EXPECT_EQ(0, rt.LiveThreads());
}

// Waiting for any of several tasks answers the one whose reply came, in
// whatever order the tasks finish; entries without a promise are skipped.
TEST(TvcoreRuntime, WaitAnyReplyAnswersTheTaskThatFinished)
{
    CTQRRuntime_TP rt;
    ASSERT_TRUE(rt.BeginPlanning(4));
    for (int u = 0; u < 4; ++u)
        ASSERT_EQ(0u, rt.RegisterUnit(u, 0, &GateUnit::Create, &GateUnit::Destroy, sizeof(GateUnit), nullptr));
    ASSERT_EQ(0u, rt.PlanMemory());
    ASSERT_EQ(0u, rt.StartWorkers(nullptr, 0));
    EXPECT_EQ(-1, rt.WaitAnyReply(nullptr, 0));
    CTQRPromise_TP* none[2] = {nullptr, nullptr};
    EXPECT_EQ(-1, rt.WaitAnyReply(none, 2));

    // Index 1 has no promise; tasks of units 0, 2 and 3 are in flight.
    CTQRPromise_TP* inFlight[4] = {rt.PostRequest(rt.FindUnit(0), nullptr), nullptr,
                                   rt.PostRequest(rt.FindUnit(2), nullptr), rt.PostRequest(rt.FindUnit(3), nullptr)};
    struct Step {
        int open;     // the gate opened before waiting
        int expected; // the entry answered
    };
    for (const Step& step : {Step{2, 2}, Step{0, 0}, Step{3, 3}}) {
        GateUnit::Open(step.open);
        const int found = rt.WaitAnyReply(inFlight, 4);
        ASSERT_EQ(step.expected, found);
        MpxMsgPayload reply;
        rt.WaitPromise(inFlight[found], reply);
        EXPECT_EQ(uint32_t(step.open + 100), WordOf(reply));
        inFlight[found] = nullptr;
    }
    EXPECT_EQ(-1, rt.WaitAnyReply(inFlight, 4));
    // One promise alone: its reply is waited for on its own waitable.
    CTQRPromise_TP* one = rt.PostRequest(rt.FindUnit(1), nullptr);
    GateUnit::Open(1);
    EXPECT_EQ(0, rt.WaitAnyReply(&one, 1));
    MpxMsgPayload reply;
    rt.WaitPromise(one, reply);
    EXPECT_EQ(101u, WordOf(reply));
    rt.Reset();
}

TEST(TvcoreRuntime, AHundredThousandMessagesOverEightWorkers)
{
    CTQRRuntime_TP rt;
    ASSERT_EQ(0u, Start(rt, 8, 8));
    EXPECT_EQ(8, rt.WorkerCount());
    const int perPoster = 25000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> posters;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            CTQRWorker* unit = rt.FindUnit(t);
            for (int i = 0; i < perPoster; ++i) {
                const MpxMsgPayload request = Word(uint32_t(i));
                MpxMsgPayload reply;
                rt.WaitPromise(rt.PostRequest(unit, &request), reply);
                if (WordOf(reply) != uint32_t(i + 1))
                    ++wrong;
            }
        });
    }
    for (auto& p : posters)
        p.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    rt.Reset();
    EXPECT_EQ(0, rt.LiveThreads());
}

// Workers count themselves once released; give them a moment.
bool LiveThreadsReach(const CTQRRuntime_TP& rt, int n)
{
    for (int i = 0; i < 2000 && rt.LiveThreads() != n; ++i)
        std::this_thread::sleep_for(1ms);
    return rt.LiveThreads() == n;
}

TEST(TvcoreRuntime, ARuntimeThatRanStartsFreshThreads)
{
    CTQRRuntime_TP rt;
    ASSERT_EQ(0u, Start(rt, 3, 1));
    EXPECT_TRUE(LiveThreadsReach(rt, 3));
    rt.Reset();
    EXPECT_EQ(0, rt.LiveThreads());
    ASSERT_EQ(0u, Start(rt, 2, 1));
    const MpxMsgPayload request = Word(1);
    MpxMsgPayload reply;
    rt.WaitPromise(rt.PostRequest(rt.FindUnit(0), &request), reply);
    EXPECT_EQ(2u, WordOf(reply));
    EXPECT_TRUE(LiveThreadsReach(rt, 2));
    EXPECT_EQ(5u, rt.ThreadsStarted());
}

TEST(TvcoreObjects, AlignedBlocksKeepTheirDistanceInTheByteBefore)
{
    for (size_t size : {1u, 31u, 32u, 1000u}) {
        auto* p = static_cast<uint8_t*>(AlignedAlloc(size));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 32);
        EXPECT_GE(p[-1], 1);
        EXPECT_LE(p[-1], 32);
        std::memset(p, 0x7F, size);
        AlignedFree(p);
    }
    AlignedFree(nullptr);
}

TEST(TvcoreObjects, HostMotionResultsOverAnEvenGrid)
{
    CAVCMeMd3Resources_CPU r;
    EXPECT_EQ(0u, r.Allocate(7, 5));
    EXPECT_EQ(8, r.Width());
    r.SetWord1(7, 5, 11);
    r.SetWord2(3, 2, 22);
    EXPECT_EQ(11u, r.GetWord1(7, 5));
    EXPECT_EQ(22u, r.GetWord2(3, 2));
    EXPECT_EQ(0u, r.GetWord1(6, 5));
    // Cell (x, y) lies at x + y * w2 of a plane; plane p starts at p * w2 * h2.
    EXPECT_EQ(r.PlaneEntries(2) + 3 + 4 * 8, r.CellEntry(2, 3, 4));
    EXPECT_EQ(r.PlaneEntries(0) + 8 * 6, r.PlaneEntries(1));
    EXPECT_EQ(r.CellBlock(0, 0) + 4 * (1 + 8), r.CellBlock(1, 1));
    EXPECT_EQ(0x81000000u, r.Allocate(0, 4));
    EXPECT_EQ(0, r.Width());
}
