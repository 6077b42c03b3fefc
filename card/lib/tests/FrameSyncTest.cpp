// Frame sync: new status records read per frame into rings of 16, skipped
// frames counted, subscribers called on the sync thread.
#include "CFSyncMng.h"
#include "CFrmLogChecker.h"
#include "CBbTxChecker.h"
#include "CRxChecker.h"
#include "CVmx214Ctrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <deque>
#include <thread>

namespace {

// A board whose status area hands out the sequence numbers queued by the test.
class FrameCtrl : public qtx60::CVmx214Ctrl
{
public:
    uint32_t ReadStatusArea(void* dest, int32_t* outLast, uint32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto* out = static_cast<uint8_t*>(dest);
        int32_t k = 0;
        for (; !frames.empty() && k < 16; ++k) {
            const uint32_t seq = frames.front(), word8 = seq * 10;
            frames.pop_front();
            std::memset(out + 256 * k, 0, 256);
            std::memcpy(out + 256 * k + 4, &seq, 4);
            std::memcpy(out + 256 * k + 8, &word8, 4);
            std::memset(out + 4096 + 256 * k, 0, 256);
            std::memcpy(out + 4096 + 256 * k + 4, &seq, 4);
        }
        *outLast = k - 1;
        return 0;
    }
    uint32_t SetBoardCallback(qtx60::SyncCallback callback, void* context) override
    {
        handler = callback;
        handlerContext = context;
        return 0;
    }
    void frame(std::initializer_list<uint32_t> seqs)
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.insert(frames.end(), seqs);
    }
    std::mutex mutex;
    std::deque<uint32_t> frames;
    qtx60::SyncCallback handler = nullptr;
    void* handlerContext = nullptr;
};

uint32_t sequenceOf(const uint8_t* record)
{
    uint32_t v;
    std::memcpy(&v, record + 4, 4);
    return v;
}

} // namespace

TEST(CardFrameSync, SkippedFramesAndPendingCap)
{
    FrameCtrl ctrl;
    qtx60::CFSyncMng sync(&ctrl);
    ctrl.frame({100});
    sync.ReadEntries();
    ctrl.frame({103});
    sync.ReadEntries();
    EXPECT_EQ(sync.Skipped(0), 2u);
    EXPECT_EQ(sync.Skipped(1), 2u);
    EXPECT_EQ(sync.Pending(1), 2u);

    for (uint32_t s = 104; s < 124; ++s) {
        ctrl.frame({s});
        sync.ReadEntries();
    }
    EXPECT_EQ(sync.Pending(0), 16u) << "no more than the ring holds";
    EXPECT_EQ(sequenceOf(sync.StateEntry(sync.NewestIndex())), 123u);

    uint8_t out[16 * 256];
    EXPECT_EQ(sync.CollectEntries(out, -1, 16), 1u) << "newest only";
    EXPECT_EQ(sequenceOf(out), 123u);
    EXPECT_EQ(sync.CollectEntries(out, 120, 16), 3u) << "entries after frame 120";
    EXPECT_EQ(sequenceOf(out + 512), 121u);
    EXPECT_EQ(sync.CollectEntries(out, 120, 2), 2u);
}

TEST(CardFrameSync, SubscribersCalledOncePerFrameOnTheSyncThread)
{
    FrameCtrl ctrl;
    static std::atomic<int> calls;
    calls = 0;
    uint8_t context[32];
    std::memset(context, 0xEE, sizeof context);
    auto callback = [](void*) -> int { ++calls; return 0; };
    {
        qtx60::CFSyncMng sync(&ctrl);
        ASSERT_EQ(sync.Start(), 0u);
        ASSERT_NE(ctrl.handler, nullptr);
        EXPECT_EQ(sync.Subscribe(callback, context), 0u);
        EXPECT_EQ(sync.Subscribe(callback, context), 1u);
        EXPECT_EQ(sync.Subscribe(callback, nullptr), 0u);

        ctrl.frame({7});
        ctrl.handler(ctrl.handlerContext);
        for (int i = 0; i < 1000 && calls.load() < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(calls.load(), 1);
        uint32_t word8, word16;
        std::memcpy(&word8, context + 24, 4);
        std::memcpy(&word16, context + 16, 4);
        EXPECT_EQ(word8, 70u);
        EXPECT_EQ(word16, 0u);

        EXPECT_EQ(sync.Unsubscribe(callback, context), 1u);
        EXPECT_EQ(sync.Unsubscribe(callback, context), 0u);
        ctrl.frame({8});
        ctrl.handler(ctrl.handlerContext);
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(ctrl.mutex);
                if (ctrl.frames.empty())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(calls.load(), 1) << "no call after unsubscribing";
    }
    EXPECT_EQ(ctrl.handler, nullptr) << "the handler is removed when the manager goes";
}

namespace {

// Records what it was handed.
class SequenceChecker : public qtx60::CFrmLogChecker
{
public:
    using qtx60::CFrmLogChecker::CFrmLogChecker;
    std::vector<std::pair<uint32_t, uint32_t>> seen()
    {
        std::lock_guard<std::mutex> lock(m_seenLock);
        return m_seen;
    }

protected:
    void CheckFrame(const uint8_t* stateRecord, const uint8_t* frameLogRecord, uint32_t remaining) override
    {
        EXPECT_EQ(sequenceOf(stateRecord), sequenceOf(frameLogRecord));
        std::lock_guard<std::mutex> lock(m_seenLock);
        m_seen.emplace_back(sequenceOf(stateRecord), remaining);
    }

private:
    std::mutex m_seenLock;
    std::vector<std::pair<uint32_t, uint32_t>> m_seen;
};

} // namespace

TEST(CardFrameSync, CheckerGetsOnlyTheSixteenNewestOldestFirst)
{
    FrameCtrl ctrl;
    qtx60::CFSyncMng sync(&ctrl);
    ASSERT_EQ(sync.Start(), 0u);
    SequenceChecker checker(&ctrl, &sync, 1);
    EXPECT_EQ(checker.Run(false), qtx60::kMngMissing) << "no thread yet";
    ASSERT_EQ(checker.Start(), 0u);
    EXPECT_EQ(checker.Start(), qtx60::kMngMissing);

    // Twenty frames arrive before the checker runs.
    for (uint32_t s = 1; s <= 20; ++s) {
        ctrl.frame({s});
        sync.ReadEntries();
    }
    std::thread kick([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ctrl.handler(ctrl.handlerContext);
    });
    EXPECT_EQ(checker.Run(true), 0u);
    kick.join();
    auto seen = checker.seen();
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen.front(), std::make_pair(5u, 16u));
    EXPECT_EQ(seen.back(), std::make_pair(20u, 1u));
    EXPECT_EQ(sync.Pending(1), 0u);
    EXPECT_EQ(checker.Stop(), 0u);
    EXPECT_EQ(checker.Stop(), qtx60::kMngMissing);
}

TEST(CardFrameSync, QuietCheckerKeepsWaiting)
{
    FrameCtrl ctrl;
    qtx60::CFSyncMng sync(&ctrl);
    ASSERT_EQ(sync.Start(), 0u);
    SequenceChecker checker(&ctrl, &sync, 0);
    checker.SetFrameWaitMs(5);
    ASSERT_EQ(checker.Start(), 0u);
    ASSERT_EQ(checker.Run(false), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));   // several empty rounds
    ctrl.frame({1});
    ctrl.handler(ctrl.handlerContext);
    for (int i = 0; i < 1000 && checker.seen().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(checker.seen().size(), 1u);
    EXPECT_EQ(checker.Stop(), 0u);
}

namespace {

std::atomic<int> g_rxCallbacks{0};
void CountRxCallback(uint32_t) { ++g_rxCallbacks; }

} // namespace

TEST(CardFrameSync, ReceiveCheckerQueuesFramesOnTheCheckerThread)
{
    FrameCtrl ctrl;
    qtx60::CFSyncMng sync(&ctrl);
    ASSERT_EQ(sync.Start(), 0u);
    auto rx = qtx60::CreateRxChecker(0x7501, &ctrl, &sync);
    ASSERT_EQ(rx->Start(), 0u);
    int32_t ticket = -1;
    rx->SetStream(&ticket, 0, 0, -1, 0, -1, CountRxCallback, 0);
    ASSERT_EQ(ticket, 0);
    g_rxCallbacks = 0;
    ASSERT_EQ(rx->Run(false), 0u);
    ctrl.frame({1, 2, 3});
    ctrl.handler(ctrl.handlerContext);
    for (int i = 0; i < 1000 && rx->FramesWaiting(ticket) < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(rx->FramesWaiting(ticket), 3u);
    EXPECT_EQ(g_rxCallbacks.load(), 3) << "one call per frame while frames wait";
    for (int32_t expected = 3; expected >= 1; --expected) {
        qtx60::RxFrameInfo info;
        int32_t waiting = 0;
        EXPECT_EQ(rx->TakeFrame(ticket, &info, nullptr, &waiting, nullptr), 0u);
        EXPECT_EQ(waiting, expected);
        EXPECT_EQ(info.headerWord, __builtin_bswap32((4 - expected) * 10u)) << "the board's word as sent";
    }
    EXPECT_EQ(rx->Stop(), 0u);
}

TEST(CardFrameSync, CheckersDestroyedWhileFramesArrive)
{
    FrameCtrl ctrl;
    qtx60::CFSyncMng sync(&ctrl);
    ASSERT_EQ(sync.Start(), 0u);
    for (uint32_t round = 0; round < 20; ++round) {
        auto rx = qtx60::CreateRxChecker(0x7501, &ctrl, &sync);
        auto tx = qtx60::CreateTxChecker(0x90C0, &ctrl, &sync);
        ASSERT_EQ(rx->Start(), 0u);
        ASSERT_EQ(tx->Start(), 0u);
        int32_t ticket = -1;
        rx->SetStream(&ticket, 0, 0, -1, 0, -1, CountRxCallback, 0);
        tx->SetWatch(8, 0, CountRxCallback, 0, 8);
        rx->Run(false);
        tx->Run(false);
        for (uint32_t f = 0; f < 5; ++f) {
            ctrl.frame({round * 5 + f + 1});
            ctrl.handler(ctrl.handlerContext);
        }
        // Destroyed running, frames still being checked.
    }
}

namespace {

// A gate that a callback on a library thread waits at until the test opens it.
struct Gate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, open = false;
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
};

Gate* g_gate = nullptr;

class GateChecker : public qtx60::CFrmLogChecker
{
public:
    using qtx60::CFrmLogChecker::CFrmLogChecker;
    ~GateChecker() override { Stop(); }

protected:
    void CheckFrame(const uint8_t*, const uint8_t*, uint32_t) override { g_gate->pass(); }
};

std::shared_ptr<FrameCtrl> makeCtrl()
{
    return std::shared_ptr<FrameCtrl>(new FrameCtrl, [](FrameCtrl* c) { c->Release(); });
}

template <typename T>
bool expiresSoon(const std::weak_ptr<T>& weak)
{
    for (int i = 0; i < 5000 && !weak.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return weak.expired();
}

} // namespace

TEST(CardFrameSync, LateSyncThreadIsLetGoWithWhatItUses)
{
    Gate gate;
    g_gate = &gate;
    auto ctrl = makeCtrl();
    auto sync = std::make_shared<qtx60::CFSyncMng>(ctrl.get());
    ASSERT_EQ(sync->Start(), 0u);
    sync->SetJoinWaitMs(10);
    uint8_t context[32] = {};
    ASSERT_EQ(sync->Subscribe([](void*) -> int { g_gate->pass(); return 0; }, context), 0u);
    ctrl->frame({1});
    ctrl->handler(ctrl->handlerContext);
    ASSERT_TRUE(gate.waitEntered()) << "the sync thread is inside a subscriber";

    std::weak_ptr<qtx60::CFSyncMng> weakSync = sync;
    std::weak_ptr<FrameCtrl> weakCtrl = ctrl;
    EXPECT_FALSE(sync->Shutdown({sync, ctrl})) << "not joined in time";
    sync.reset();
    ctrl.reset();
    EXPECT_FALSE(weakSync.expired()) << "kept for the thread";
    EXPECT_FALSE(weakCtrl.expired());
    gate.release();
    EXPECT_TRUE(expiresSoon(weakSync)) << "freed when the thread ends";
    EXPECT_TRUE(expiresSoon(weakCtrl));
}

TEST(CardFrameSync, LateCheckerThreadIsLetGoWithWhatItUses)
{
    Gate gate;
    g_gate = &gate;
    auto ctrl = makeCtrl();
    auto sync = std::make_shared<qtx60::CFSyncMng>(ctrl.get());
    ASSERT_EQ(sync->Start(), 0u);
    auto checker = std::make_shared<GateChecker>(ctrl.get(), sync.get(), 1);
    checker->SetJoinWaitMs(10);
    ASSERT_EQ(checker->Start(), 0u);
    ASSERT_EQ(checker->Run(false), 0u);
    ctrl->frame({1});
    ctrl->handler(ctrl->handlerContext);
    ASSERT_TRUE(gate.waitEntered()) << "the checker thread is inside its check";

    std::weak_ptr<GateChecker> weakChecker = checker;
    std::weak_ptr<qtx60::CFSyncMng> weakSync = sync;
    EXPECT_EQ(checker->Retire({checker, sync, ctrl}), qtx60::kThreadNotJoined);
    checker.reset();
    sync.reset();
    ctrl.reset();
    EXPECT_FALSE(weakChecker.expired());
    EXPECT_FALSE(weakSync.expired()) << "the checker's thread still unsubscribes from it";
    gate.release();
    EXPECT_TRUE(expiresSoon(weakChecker));
    EXPECT_TRUE(expiresSoon(weakSync));
}
