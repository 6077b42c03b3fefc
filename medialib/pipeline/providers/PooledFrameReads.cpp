// A frame's bytes through the pre-read pool: the request's buffers, reads
// and look-ups, the pool's frame read and the consumers' side of its
// frame index.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "IpeByteStream.h"
#include "imaging/Pools.h"
#include "metadata/RequestTimers.h"
#include "pipeline/ipe/PreReadBufferPool.h"

bool ReadRequest::AllocateBuffers()
{
    for (MergedRange& range : m_merged) {
        if (range.address)
            continue;
        const uint64_t size = (range.Length() + 127) / 128 * 128 + 8;
        if (size > 0xFFFFFFFFull)
            return false;
        if (m_options.useBufferPool) {
            if (!m_bufferPool)
                return false;
            range.buffer = m_bufferPool->Allocate(static_cast<uint32_t>(size));
            if (!range.buffer)
                return false;
            range.address = static_cast<uint8_t*>(range.buffer->Map(kMapWrite));
            if (!range.address) {
                range.buffer.reset();
                return false;
            }
        } else {
            uint8_t* block = new (std::nothrow) uint8_t[size];
            if (!block)
                return false;
            range.heap.reset(block, std::default_delete<uint8_t[]>());
            range.address = block;
        }
    }
    return true;
}

bool ReadRequest::ReadRanges()
{
    for (MergedRange& range : m_merged) {
        if (!range.address || !m_handle || range.Length() > 0xFFFFFFFFull)
            return false;
        const uint32_t want = static_cast<uint32_t>(range.Length());
        uint32_t delivered = 0;
        if (!IpeRead(m_handle, range.address, range.first, want, &delivered, nullptr) || delivered != want)
            return false;
    }
    return true;
}

bool ReadRequest::FinishBuffers()
{
    for (MergedRange& range : m_merged) {
        if (!range.address)
            return false;
        if (m_options.useBufferPool && range.buffer) {
            range.buffer->Unmap();
            range.address = static_cast<uint8_t*>(range.buffer->Map(kMapRead));
            if (!range.address)
                return false;
        }
    }
    return true;
}

void ReadRequest::EraseRange(size_t index)
{
    if (index >= m_merged.size())
        return;
    Release(m_merged[index]);
    m_merged.erase(m_merged.begin() + static_cast<std::ptrdiff_t>(index));
}

uint8_t* ReadRequest::AddressOf(uint64_t offset, uint64_t length) const
{
    if (length == 0)
        return nullptr;
    for (const MergedRange& range : m_merged) {
        if (range.first <= offset && offset + length - 1 <= range.last)
            return range.address ? range.address + (offset - range.first) : nullptr;
    }
    return nullptr;
}

bool ReadRequest::TakeRange(size_t index, std::shared_ptr<IBuffer>& buffer, std::shared_ptr<uint8_t>& heap,
                            uint8_t*& address)
{
    if (index >= m_merged.size())
        return false;
    MergedRange& range = m_merged[index];
    buffer = std::move(range.buffer);
    heap = std::move(range.heap);
    address = range.address;
    range.address = nullptr;
    m_merged.erase(m_merged.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool ReadRequest::SetRangesIfEmpty(std::vector<MergedRange> ranges)
{
    if (!m_merged.empty())
        return false;
    m_merged = std::move(ranges);
    return true;
}

uint8_t* IPEPreReadBufferPool::FindFrame(int64_t frame)
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    auto it = m_index.find(frame);
    if (it == m_index.end())
        return nullptr;
    m_bySequence.erase(it->second.sequence);
    it->second.sequence = m_sequence++;
    m_bySequence[it->second.sequence] = frame;
    return it->second.buffer;
}

bool IPEPreReadBufferPool::TakeFrameBytes(int64_t frame, uint8_t* destination, uint64_t size)
{
    KuCriticalSectionLock consumers(m_consumerLock);
    uint8_t* buffer = nullptr;
    while (!(buffer = FindFrame(frame))) {
        // The reader thread ended without the frame: the caller reads it.
        if (!m_running.load())
            return false;
        m_cursor.store(frame);
        bool empty;
        {
            std::lock_guard<std::mutex> lock(m_poolMutex);
            empty = m_free.empty();
        }
        if (empty)
            for (uint16_t i = 0; i < m_bufferCount / 2; ++i)
                EvictOldest();
        std::unique_lock<std::mutex> lock(m_poolMutex);
        m_dataCondition.wait_for(lock, std::chrono::milliseconds(2));
    }
    std::memcpy(destination, buffer, static_cast<size_t>(std::min<uint64_t>(size, m_bufferSize)));
    ReleaseFrame(frame);
    return true;
}

void IPEPreReadBufferPool::ReleaseFrame(int64_t frame)
{
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        auto it = m_index.find(frame);
        if (it == m_index.end())
            return;
        if (it->second.usersLeft >= 2) {
            --it->second.usersLeft;
            return;
        }
        m_free.push_back(it->second.buffer);
        m_bySequence.erase(it->second.sequence);
        m_index.erase(it);
    }
    m_freeCondition.notify_all();
}

void IPEPreReadBufferPool::EvictOldest()
{
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        if (m_bySequence.empty())
            return;
        auto oldest = m_bySequence.begin();
        auto it = m_index.find(oldest->second);
        if (it != m_index.end()) {
            m_free.push_back(it->second.buffer);
            m_index.erase(it);
        }
        m_bySequence.erase(oldest);
    }
    m_freeCondition.notify_all();
}

bool IPEPreReadBufferPool::FindCachedRanges(int64_t frame, std::vector<ByteRange>& ranges)
{
    KuCriticalSectionLock lock(m_rangeLock);
    auto it = m_rangeCache.find(frame);
    if (it == m_rangeCache.end())
        return false;
    ranges = it->second;
    return true;
}

void IPEPreReadBufferPool::StoreCachedRanges(int64_t frame, const std::vector<ByteRange>& ranges)
{
    KuCriticalSectionLock lock(m_rangeLock);
    m_rangeCache[frame] = ranges;
}

namespace {

// The first range through the running reader thread when it fits its
// buffers, else straight from the file.
bool FillFirstRange(IPEPreReadBufferPool& pool, int64_t frame, ReadRequest& request)
{
    MergedRange& first = request.MergedRanges()[0];
    if (pool.IsRunning() && first.Length() <= pool.BufferSize() &&
        pool.TakeFrameBytes(frame, first.address, first.Length()))
        return true;
    return request.ReadRanges();
}

} // namespace

bool IPEPreReadBufferPool::ReadFrame(const std::vector<VideoStreamEntry>& video,
                                     const std::vector<AudioStreamEntry>& audio, int64_t frame, int64_t packet,
                                     RequestTimer* timer, ReadRequest& request)
{
    const int64_t key = frame;
    std::vector<ByteRange> cached;
    if (FindCachedRanges(frame, cached) && !cached.empty()) {
        const ByteRange first = cached[0];
        if (m_bufferPool) {
            if (std::shared_ptr<IBuffer> kept = m_bufferPool->Get(&key)) {
                auto* address = static_cast<uint8_t*>(kept->Map(kMapRead));
                if (!address)
                    return false;
                std::vector<MergedRange> one{MergedRange{first.first, first.last, kept, nullptr, address}};
                if (!request.SetRangesIfEmpty(std::move(one)))
                    kept->Unmap();
                return true;
            }
        }
        request.SetRangesIfEmpty({MergedRange{first.first, first.last, nullptr, nullptr, nullptr}});
        if (request.MergedRanges().empty() || !request.AllocateBuffers())
            return false;
        if (!FillFirstRange(*this, frame, request) || !request.FinishBuffers())
            return false;
        if (m_bufferPool && request.MergedRanges()[0].buffer)
            m_bufferPool->Put(request.MergedRanges()[0].buffer, &key);
        return true;
    }
    if (!BuildRequest(video, audio, frame, packet, request))
        return false;
    if (!request.AllocateBuffers())
        return false;
    if (timer)
        timer->Start();
    const bool filled = FillFirstRange(*this, frame, request);
    if (timer)
        timer->Stop();
    if (!filled || !request.FinishBuffers())
        return false;
    if (m_bufferPool && request.MergedRanges()[0].buffer)
        m_bufferPool->Put(request.MergedRanges()[0].buffer, &key);
    std::vector<ByteRange> ranges;
    request.ListMergedRanges(ranges);
    StoreCachedRanges(frame, ranges);
    return true;
}
