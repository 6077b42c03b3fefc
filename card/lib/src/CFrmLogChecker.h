// Base of the per-frame checkers: subscribes to frame sync, copies the
// entries meant for its slot on its own thread and hands each one to the
// derived class's check.
#pragma once

#include "CBaseMng.h"
#include "CFSyncMng.h"

#include <platform/AutoResetEvent.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qtx60 {

constexpr uint32_t kCheckerEventInvalid = 0x90000010;
constexpr uint32_t kThreadNotJoined = 0xC0000008;

class CFrmLogChecker
{
public:
    CFrmLogChecker(IVmx214Ctrl* ctrl, CFSyncMng* sync, uint32_t slot);
    virtual ~CFrmLogChecker();
    CFrmLogChecker(const CFrmLogChecker&) = delete;
    CFrmLogChecker& operator=(const CFrmLogChecker&) = delete;

    uint32_t Start();
    uint32_t Run(bool waitFirst);
    uint32_t Stop();
    // Stop for an owner that lets go: a thread that does not end within the
    // join wait is let go and keeps keepAlive (this checker and what it
    // uses) until it ends; kThreadNotJoined then.
    uint32_t Retire(std::vector<std::shared_ptr<void>> keepAlive);
    void SetJoinWaitMs(uint32_t ms) { m_joinWaitMs = ms; }

    // How long the thread waits for a frame before waiting again; settable
    // for tests.
    void SetFrameWaitMs(uint32_t ms) { m_frameWaitMs = ms; }

protected:
    // One entry; remaining counts the entries of this round still to come.
    virtual void CheckFrame(const uint8_t* stateRecord, const uint8_t* frameLogRecord, uint32_t remaining) = 0;
    IVmx214Ctrl* m_ctrl;

private:
    static int OnFrame(void* context);
    void Thread();
    void CopyAndCheck();

    CFSyncMng* m_sync;
    uint32_t m_slot;
    uint8_t m_stateRing[CFSyncMng::kEntries][CFSyncMng::kRecordBytes] = {};
    uint8_t m_logRing[CFSyncMng::kEntries][CFSyncMng::kRecordBytes] = {};
    int32_t m_newest = -1;
    uint64_t m_copiedTotal = 0;
    uint32_t m_control = 0;  // bit 0 go
    uint32_t m_status = 0;   // bit 0 running, bit 1 first entries, bit 2 ended
    std::mutex m_lock;
    std::condition_variable m_statusChanged;
    std::condition_variable m_controlChanged;
    platform::AutoResetEvent m_frame;
    platform::AutoResetEvent m_stop;
    // The frame handler's context: the checker while it may be reached.
    // Frame sync writes its words at bytes 16 to 31 of every subscriber's
    // context, so the slot is a whole 32-byte record.
    struct SelfSlot
    {
        std::atomic<CFrmLogChecker*> self{nullptr};
        uint8_t frameWords[24] = {};
    };
    static_assert(sizeof(SelfSlot) == 32, "frame sync context record");
    SelfSlot m_self;
    std::thread m_thread;
    std::atomic<uint32_t> m_frameWaitMs{5000};
    std::atomic<uint32_t> m_joinWaitMs{1000};
    std::vector<std::shared_ptr<void>> m_keepAlive;  // under m_lock
};

} // namespace qtx60
