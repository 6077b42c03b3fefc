// Frame sync of a board: the card's per-frame interrupt becomes work on a
// thread of its own, which reads the new SDI-state and frame-log records,
// keeps the newest 16, counts skipped frames and calls the subscribers.
#pragma once

#include "IVmx214Ctrl.h"

#include <platform/AutoResetEvent.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qtx60 {

using FrameCallback = int (*)(void* context);

class CFSyncMng
{
public:
    static constexpr int kEntries = 16;
    static constexpr uint32_t kRecordBytes = 256;

    explicit CFSyncMng(IVmx214Ctrl* ctrl);
    virtual ~CFSyncMng();
    CFSyncMng(const CFSyncMng&) = delete;
    CFSyncMng& operator=(const CFSyncMng&) = delete;

    uint32_t Start();
    // Stops the frame thread. A thread that does not end within the join
    // wait is let go and keeps keepAlive (this object and what it uses)
    // until it ends; false then.
    bool Shutdown(std::vector<std::shared_ptr<void>> keepAlive);
    void SetJoinWaitMs(uint32_t ms) { m_joinWaitMs = ms; }
    uint32_t Subscribe(FrameCallback callback, void* context);
    uint32_t Unsubscribe(FrameCallback callback, void* context);
    uint32_t CollectEntries(uint8_t* out, int64_t frameNumber, uint32_t maximum);

    // Used by the checkers under RingLock().
    std::mutex& RingLock() { return m_ringLock; }
    int32_t NewestIndex() const { return m_newest; }
    const uint8_t* StateEntry(int index) const { return m_stateRing[index]; }
    const uint8_t* LogEntry(int index) const { return m_logRing[index]; }
    uint32_t& Pending(uint32_t slot) { return m_pending[slot]; }
    uint32_t& Skipped(uint32_t slot) { return m_skipped[slot]; }

    // Reads the new entries as the frame event does (also for tests that
    // drive frames by hand).
    void ReadEntries();

private:
    static void OnFrameSync(void* context);
    void Run();
    void StopThread();
    IVmx214Base* Base() const { return m_ctrl ? m_ctrl->GetBoardBase() : nullptr; }

    IVmx214Ctrl* m_ctrl;
    uint8_t m_stateRing[kEntries][kRecordBytes] = {};
    uint8_t m_logRing[kEntries][kRecordBytes] = {};
    int32_t m_newest = -1;
    uint32_t m_newestWord8 = 0;
    uint32_t m_lastSequence = 0;
    uint32_t m_pending[2] = {};
    uint32_t m_skipped[2] = {};
    std::mutex m_ringLock;
    std::condition_variable m_ringChanged;
    std::mutex m_subscriberLock;
    std::vector<std::pair<FrameCallback, void*>> m_subscribers;
    // The board's frame-sync context. The board clears word 4 of it before
    // every call, so the record has room for that word beside the pointer
    // (a bare pointer let the board write into the events after it).
    struct SyncContext
    {
        std::atomic<CFSyncMng*> self{nullptr};
        uint32_t boardWords[6] = {};
    };
    SyncContext m_self;
    platform::AutoResetEvent m_frame;
    platform::AutoResetEvent m_stop;
    std::thread m_thread;
    std::atomic<bool> m_threadEnded{false};
    std::atomic<uint32_t> m_joinWaitMs{1200};
    std::mutex m_keepLock;  // the thread's end against Shutdown's decision
    std::vector<std::shared_ptr<void>> m_keepAlive;
    std::vector<uint8_t> m_readBuffer;
};

} // namespace qtx60
