#include "CFrmLogChecker.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace qtx60 {

CFrmLogChecker::CFrmLogChecker(IVmx214Ctrl* ctrl, CFSyncMng* sync, uint32_t slot)
    : m_ctrl(ctrl), m_sync(sync), m_slot(slot)
{
}

CFrmLogChecker::~CFrmLogChecker()
{
    m_self.self = nullptr;
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

int CFrmLogChecker::OnFrame(void* context)
{
    auto* slot = static_cast<SelfSlot*>(context);
    CFrmLogChecker* self = slot ? slot->self.load() : nullptr;
    if (!self)
        return static_cast<int>(kMngInvalidParameter);
    self->m_frame.set();
    return 0;
}

uint32_t CFrmLogChecker::Start()
{
    if (m_thread.joinable())
        return kMngMissing;
    if (!m_sync)
        return kCheckerEventInvalid;
    m_frame.reset();
    m_stop.reset();
    if (m_slot <= 1) {
        // Frames from before this checker's start are no stream's frames: a
        // stream opened now would otherwise begin with up to 16 stale ones.
        std::lock_guard<std::mutex> lock(m_sync->RingLock());
        m_sync->Pending(m_slot) = 0;
        m_sync->Skipped(m_slot) = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_control = 0;
        m_status = 0;
    }
    m_self.self = this;
    m_thread = std::thread([this] {
        Thread();
        std::vector<std::shared_ptr<void>> keep;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            keep.swap(m_keepAlive);
        }
        // A let-go thread drops the last holders in order, this checker first.
        for (auto& k : keep)
            k.reset();
    });
    std::unique_lock<std::mutex> lock(m_lock);
    m_statusChanged.wait_for(lock, std::chrono::seconds(1), [&] { return (m_status & 5) != 0; });
    return (m_status & 1) ? 0 : kMngNoAnswer;
}

uint32_t CFrmLogChecker::Run(bool waitFirst)
{
    if (!m_thread.joinable())
        return kMngMissing;
    std::unique_lock<std::mutex> lock(m_lock);
    m_control |= 1;
    m_controlChanged.notify_all();
    if (!waitFirst)
        return 0;
    if (!m_statusChanged.wait_for(lock, std::chrono::seconds(1), [&] { return (m_status & 2) != 0; }))
        return kMngNoAnswer;
    m_status &= ~2u;
    return 0;
}

uint32_t CFrmLogChecker::Stop()
{
    if (!m_thread.joinable())
        return kMngMissing;
    Run(false);
    m_stop.set();
    std::unique_lock<std::mutex> lock(m_lock);
    const bool ended = m_statusChanged.wait_for(lock, std::chrono::milliseconds(m_joinWaitMs.load()),
                                                [&] { return (m_status & 4) != 0; });
    lock.unlock();
    // Nothing keeps this object for the thread here: a late thread is still
    // joined rather than left running on freed memory.
    m_thread.join();
    return ended ? 0 : kThreadNotJoined;
}

uint32_t CFrmLogChecker::Retire(std::vector<std::shared_ptr<void>> keepAlive)
{
    if (!m_thread.joinable())
        return kMngMissing;
    Run(false);
    m_stop.set();
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_statusChanged.wait_for(lock, std::chrono::milliseconds(m_joinWaitMs.load()),
                                  [&] { return (m_status & 4) != 0; })) {
        m_self.self = nullptr;
        m_keepAlive = std::move(keepAlive);
        m_thread.detach();
        return kThreadNotJoined;
    }
    lock.unlock();
    m_thread.join();
    return 0;
}

void CFrmLogChecker::Thread()
{
    if (m_sync->Subscribe(&CFrmLogChecker::OnFrame, &m_self) != 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_status |= 4;
        m_statusChanged.notify_all();
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_status |= 1;
        m_statusChanged.notify_all();
        m_controlChanged.wait(lock, [&] { return (m_control & 1) != 0; });
        m_control &= ~1u;
    }
    for (;;) {
        int which = platform::waitAny({&m_stop, &m_frame}, m_frameWaitMs.load());
        if (which == platform::kWaitTimeout)
            continue;
        if (which != 1)
            break;
        CopyAndCheck();
    }
    m_sync->Unsubscribe(&CFrmLogChecker::OnFrame, &m_self);
    std::lock_guard<std::mutex> lock(m_lock);
    m_status |= 4;
    m_statusChanged.notify_all();
}

void CFrmLogChecker::CopyAndCheck()
{
    uint32_t n = 0;
    std::vector<int> copied;
    {
        std::lock_guard<std::mutex> lock(m_sync->RingLock());
        n = m_slot > 1 ? 0 : m_sync->Pending(m_slot);
        const int newest = m_sync->NewestIndex();
        for (uint32_t j = 0; j < n; ++j) {
            const int from = (newest - static_cast<int>(n - 1 - j) + 2 * CFSyncMng::kEntries) % CFSyncMng::kEntries;
            m_newest = (m_newest + 1) % CFSyncMng::kEntries;
            std::memcpy(m_stateRing[m_newest], m_sync->StateEntry(from), CFSyncMng::kRecordBytes);
            std::memcpy(m_logRing[m_newest], m_sync->LogEntry(from), CFSyncMng::kRecordBytes);
            copied.push_back(m_newest);
        }
        if (m_slot <= 1) {
            m_sync->Pending(m_slot) = 0;
            m_sync->Skipped(m_slot) = 0;
        }
    }
    for (uint32_t j = 0; j < n; ++j)
        CheckFrame(m_stateRing[copied[j]], m_logRing[copied[j]], n - j);
    if (n != 0 && m_copiedTotal == 0) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_status |= 2;
        m_statusChanged.notify_all();
    }
    m_copiedTotal += n;
}

} // namespace qtx60
