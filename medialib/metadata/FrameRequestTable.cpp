#include "metadata/FrameRequestTable.h"

#include <algorithm>

namespace {

constexpr int32_t kFail = static_cast<int32_t>(0x80004005);

} // namespace

FrameRequestTable::Entry* FrameRequestTable::Find(uint64_t frame)
{
    auto it = m_entries.find(frame);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool FrameRequestTable::Request(uint64_t frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Find(frame))
            return false;
        Entry& entry = m_entries[frame];
        entry.state = kFrameRequested;
        m_readQueue.push_back(frame);
    }
    m_readCondition.notify_one();
    return true;
}

bool FrameRequestTable::QueueForDecode(uint64_t frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!Find(frame))
            return false;
        m_decodeQueue.push_back(frame);
    }
    m_decodeCondition.notify_one();
    return true;
}

bool FrameRequestTable::NextFrom(std::deque<uint64_t>& queue, std::condition_variable& condition, int32_t from,
                                 int32_t to, uint64_t& frame)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        condition.wait(lock, [&] { return m_stopped.load() || !queue.empty(); });
        if (m_stopped.load())
            return false;
        const uint64_t next = queue.front();
        queue.pop_front();
        Entry* entry = Find(next);
        if (entry && entry->state == from) {
            entry->state = to;
            frame = next;
            return true;
        }
    }
}

bool FrameRequestTable::NextToRead(uint64_t& frame)
{
    return NextFrom(m_readQueue, m_readCondition, kFrameRequested, kFrameReading, frame);
}

bool FrameRequestTable::NextToDecode(uint64_t& frame)
{
    return NextFrom(m_decodeQueue, m_decodeCondition, kFrameRead, kFrameDecoding, frame);
}

bool FrameRequestTable::SetState(uint64_t frame, int32_t state, int32_t result)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Entry* entry = Find(frame)) {
            entry->state = state;
            entry->result = result;
            found = true;
        }
    }
    m_resultCondition.notify_all();
    return found;
}

bool FrameRequestTable::SetReadResult(uint64_t frame, int32_t state, int32_t result, std::shared_ptr<IBuffer> data,
                                      uint32_t offset, uint32_t size)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Entry* entry = Find(frame)) {
            entry->state = state;
            entry->result = result;
            entry->data = std::move(data);
            entry->offset = offset;
            entry->size = size;
            found = true;
        }
    }
    m_resultCondition.notify_all();
    return found;
}

bool FrameRequestTable::SetDecodedResult(uint64_t frame, int32_t state, int32_t result, std::shared_ptr<IImage> image)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Entry* entry = Find(frame)) {
            entry->state = state;
            entry->result = result;
            entry->image = std::move(image);
            found = true;
        }
    }
    m_resultCondition.notify_all();
    return found;
}

bool FrameRequestTable::GetState(uint64_t frame, int32_t& state, int32_t& result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    state = entry->state;
    result = entry->result;
    return true;
}

bool FrameRequestTable::GetReadResult(uint64_t frame, int32_t& state, int32_t& result, std::shared_ptr<IBuffer>& data,
                                      uint32_t& offset, uint32_t& size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    state = entry->state;
    result = entry->result;
    data = entry->data;
    offset = entry->offset;
    size = entry->size;
    return true;
}

bool FrameRequestTable::GetDecodedResult(uint64_t frame, int32_t& state, int32_t& result,
                                         std::shared_ptr<IImage>& image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    state = entry->state;
    result = entry->result;
    image = entry->image;
    return true;
}

bool FrameRequestTable::Contains(uint64_t frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Find(frame) != nullptr;
}

bool FrameRequestTable::WaitForState(uint64_t frame, int32_t state)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!Find(frame))
        return false;
    for (;;) {
        Entry* entry = Find(frame);
        if (!entry) {
            entry = &m_entries[frame];
            entry->result = kFail;
        }
        if (entry->state == state)
            return !m_stopped.load();
        if (m_stopped.load())
            return false;
        m_resultCondition.wait(lock);
    }
}

bool FrameRequestTable::StartTimer(uint64_t frame, int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    entry->timers.Start(index);
    return true;
}

bool FrameRequestTable::StopTimer(uint64_t frame, int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    entry->timers.Stop(index);
    return true;
}

RequestTimer& FrameRequestTable::Timer(uint64_t frame, int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries[frame].timers.timers[index & 7];
}

bool FrameRequestTable::GetTimings(uint64_t frame, FrameTimes& times)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    entry->timers.CopyTo(times);
    return true;
}

bool FrameRequestTable::Remove(uint64_t frame)
{
    std::shared_ptr<IBuffer> data;
    std::shared_ptr<IImage> image;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(frame);
    if (it == m_entries.end())
        return false;
    m_readQueue.erase(std::remove(m_readQueue.begin(), m_readQueue.end(), frame), m_readQueue.end());
    m_decodeQueue.erase(std::remove(m_decodeQueue.begin(), m_decodeQueue.end(), frame), m_decodeQueue.end());
    // References leave the table before the entry; they are released after
    // the lock.
    data = std::move(it->second.data);
    image = std::move(it->second.image);
    m_entries.erase(it);
    return true;
}

uint32_t FrameRequestTable::AgeEntries()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    uint32_t erased = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.life-- == 1) {
            it = m_entries.erase(it);
            ++erased;
        } else {
            ++it;
        }
    }
    return erased;
}

void FrameRequestTable::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped.store(true);
    }
    m_readCondition.notify_all();
    m_decodeCondition.notify_all();
    m_resultCondition.notify_all();
}
