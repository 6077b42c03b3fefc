#include "CFSyncMng.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qtx60 {

namespace {

uint32_t get32(const uint8_t* p, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void put32(uint8_t* p, uint32_t offset, uint32_t v) { std::memcpy(p + offset, &v, 4); }

} // namespace

CFSyncMng::CFSyncMng(IVmx214Ctrl* ctrl) : m_ctrl(ctrl), m_readBuffer(2 * 4096) {}

CFSyncMng::~CFSyncMng()
{
    if (m_ctrl)
        m_ctrl->SetBoardCallback(nullptr, nullptr);
    StopThread();
    std::lock_guard<std::mutex> lock(m_subscriberLock);
    m_subscribers.clear();
}

void CFSyncMng::OnFrameSync(void* context)
{
    auto* slot = static_cast<SyncContext*>(context);
    if (CFSyncMng* self = slot ? slot->self.load() : nullptr)
        self->m_frame.set();
}

uint32_t CFSyncMng::Start()
{
    m_self.self = this;
    if (!m_ctrl || m_ctrl->SetBoardCallback(&CFSyncMng::OnFrameSync, &m_self) != 0)
        return 3;
    m_frame.reset();
    m_stop.reset();
    m_threadEnded = false;
    m_thread = std::thread([this] {
        Run();
        std::vector<std::shared_ptr<void>> keep;
        {
            std::lock_guard<std::mutex> lock(m_keepLock);
            m_threadEnded = true;
            keep.swap(m_keepAlive);
        }
        // A let-go thread drops the last holders in order, this object first.
        for (auto& k : keep)
            k.reset();
    });
    return 0;
}

void CFSyncMng::Run()
{
    for (;;) {
        int which = platform::waitAny({&m_stop, &m_frame}, platform::kInfinite);
        if (which != 1)
            break;
        ReadEntries();
        {
            std::lock_guard<std::mutex> lock(m_subscriberLock);
            for (auto& s : m_subscribers) {
                if (!s.second)
                    continue;
                auto* context = static_cast<uint8_t*>(s.second);
                put32(context, 16, 0);
                put32(context, 24, m_newestWord8);
                put32(context, 28, 0);
            }
            for (auto& s : m_subscribers)
                s.first(s.second);
        }
        m_ringChanged.notify_all();
    }
    if (m_ctrl)
        m_ctrl->SetBoardCallback(nullptr, nullptr);
}

void CFSyncMng::ReadEntries()
{
    int32_t last = -1;
    if (!m_ctrl || m_ctrl->ReadStatusArea(m_readBuffer.data(), &last, 17) != 0 || last < 0)
        return;
    const uint32_t count = static_cast<uint32_t>(std::min<int32_t>(last + 1, kEntries));
    std::lock_guard<std::mutex> lock(m_ringLock);
    const uint32_t first = get32(m_readBuffer.data(), 4);
    if (m_newest >= 0 && first > m_lastSequence + 1) {
        const uint32_t gap = first - m_lastSequence - 1;
        m_skipped[0] += gap;
        m_skipped[1] += gap;
        if (IVmx214Base* base = Base())
            base->Log(3, 8, "FrameLog (%d->%d)", m_lastSequence, first);
    }
    for (uint32_t k = 0; k < count; ++k) {
        m_newest = (m_newest + 1) % kEntries;
        std::memcpy(m_stateRing[m_newest], m_readBuffer.data() + kRecordBytes * k, kRecordBytes);
        std::memcpy(m_logRing[m_newest], m_readBuffer.data() + 4096 + kRecordBytes * k, kRecordBytes);
        m_lastSequence = get32(m_stateRing[m_newest], 4);
        m_newestWord8 = get32(m_stateRing[m_newest], 8);
    }
    for (uint32_t& p : m_pending)
        p = std::min<uint32_t>(p + count, kEntries);
    m_ringChanged.notify_all();
}

uint32_t CFSyncMng::Subscribe(FrameCallback callback, void* context)
{
    if (!callback || !context)
        return 0;
    std::lock_guard<std::mutex> lock(m_subscriberLock);
    for (auto& s : m_subscribers)
        if (s.first == callback && s.second == context)
            return 1;
    m_subscribers.emplace_back(callback, context);
    return 0;
}

uint32_t CFSyncMng::Unsubscribe(FrameCallback callback, void* context)
{
    if (!callback || !context)
        return 0;
    std::lock_guard<std::mutex> lock(m_subscriberLock);
    for (auto it = m_subscribers.begin(); it != m_subscribers.end(); ++it) {
        if (it->first == callback && it->second == context) {
            m_subscribers.erase(it);
            return 1;
        }
    }
    return 0;
}

uint32_t CFSyncMng::CollectEntries(uint8_t* out, int64_t frameNumber, uint32_t maximum)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    if (m_newest < 0 || !out)
        return 0;
    uint32_t copied = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(maximum, kEntries); ++i) {
        const int index = (m_newest - static_cast<int>(i) + kEntries) % kEntries;
        const uint8_t* rec = m_stateRing[index];
        const int64_t sequence = get32(rec, 4);
        bool farOff = frameNumber < 0;
        if (!farOff) {
            const int64_t plain = std::llabs(frameNumber - sequence);
            const int64_t a = (frameNumber + 0xFFFF) & 0x7FFFFFFF, b = (sequence + 0xFFFF) & 0x7FFFFFFF;
            farOff = plain > 0xFFFF && std::llabs(a - b) > 0xFFFF;
        }
        if (!farOff && sequence <= frameNumber)
            break;
        std::memcpy(out + kRecordBytes * copied, rec, kRecordBytes);
        ++copied;
        if (farOff)
            return 1;
    }
    return copied;
}

bool CFSyncMng::Shutdown(std::vector<std::shared_ptr<void>> keepAlive)
{
    m_self.self = nullptr;
    if (!m_thread.joinable())
        return true;
    for (int round = 0; round < 2 && !m_threadEnded; ++round) {
        m_stop.set();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_joinWaitMs.load());
        while (!m_threadEnded && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard<std::mutex> lock(m_keepLock);
        if (!m_threadEnded) {
            if (IVmx214Base* base = Base())
                base->Log(2, 0x100, "Failed to join Fsync thread %p", static_cast<void*>(this));
            m_keepAlive = std::move(keepAlive);
            m_thread.detach();
            return false;
        }
    }
    m_thread.join();
    return true;
}

void CFSyncMng::StopThread()
{
    m_self.self = nullptr;
    if (!m_thread.joinable())
        return;
    for (int round = 0; round < 2 && !m_threadEnded; ++round) {
        m_stop.set();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_joinWaitMs.load());
        while (!m_threadEnded && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!m_threadEnded) {
        if (IVmx214Base* base = Base())
            base->Log(2, 0x100, "Failed to join Fsync thread %p", static_cast<void*>(this));
        m_stop.set();
    }
    // Nothing keeps this object for the thread here, so it is joined even
    // late rather than left running on freed memory.
    m_thread.join();
}

} // namespace qtx60
