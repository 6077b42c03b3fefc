#include "pipeline/ipe/PreReadBufferPool.h"

#include <algorithm>
#include <chrono>

#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CMediaFile.h"
#include "IpeByteStream.h"
#include "imaging/Pools.h"
#include "pipeline/PipelineThread.h"

ReadRequest::ReadRequest(_KuString path, IpeFileHandle* handle, std::shared_ptr<IBufferPool> bufferPool,
                         ReadRequestOptions options, const ReaderTimeOrigin* origin)
    : m_path(std::move(path)), m_handle(handle), m_bufferPool(std::move(bufferPool)), m_options(options),
      m_origin(origin)
{
}

ReadRequest::~ReadRequest()
{
    for (MergedRange& range : m_merged)
        Release(range);
}

void ReadRequest::Release(MergedRange& range)
{
    if (range.address && range.buffer)
        range.buffer->Unmap();
    range.address = nullptr;
    range.buffer.reset();
    range.heap.reset();
}

void ReadRequest::CopyFrom(const ReadRequest& other)
{
    for (MergedRange& range : m_merged)
        Release(range);
    m_path = other.m_path;
    m_handle = other.m_handle;
    m_bufferPool = other.m_bufferPool;
    m_options = other.m_options;
    m_origin = other.m_origin;
    m_raw = other.m_raw;
    m_merged.clear();
    for (const MergedRange& range : other.m_merged)
        m_merged.push_back(MergedRange{range.first, range.last, nullptr, nullptr, nullptr});
}

void ReadRequest::AddRawRange(uint64_t offset, uint64_t length)
{
    if (length == 0)
        return;
    m_raw.push_back(ByteRange{offset, offset + length - 1});
}

void ReadRequest::MergeRanges(uint64_t gap)
{
    for (const ByteRange& raw : m_raw) {
        const uint64_t b = raw.first, e = raw.last;
        bool joined = false;
        for (MergedRange& m : m_merged) {
            const uint64_t c = m.first, d = m.last;
            if ((c <= b && b <= d) || (c <= e && e <= d) || (d < b && b < d + gap) || (e < c && c < e + gap)) {
                m.first = std::min(b, c);
                m.last = std::max(d, e);
                joined = true;
                break;
            }
        }
        if (!joined)
            m_merged.push_back(MergedRange{b, e, nullptr, nullptr, nullptr});
    }
}

uint32_t ReadRequest::ListMergedRanges(std::vector<ByteRange>& out) const
{
    for (const MergedRange& m : m_merged)
        out.push_back(ByteRange{m.first, m.last});
    return static_cast<uint32_t>(m_merged.size());
}

IPEPreReadBufferPool::IPEPreReadBufferPool(_KuString path, IpeFileHandle* handle,
                                           std::shared_ptr<IBufferPool> bufferPool, ReadRequestOptions options,
                                           const ReaderTimeOrigin* origin)
    : m_path(std::move(path)), m_handle(handle), m_bufferPool(std::move(bufferPool)), m_options(options),
      m_origin(origin)
{
    if (!m_handle) {
        m_handle = IpeOpen(m_path.c_str(), false);
        m_ownsHandle = true;
    }
}

IPEPreReadBufferPool::~IPEPreReadBufferPool()
{
    Stop();
    if (m_ownsHandle && m_handle)
        IpeClose(m_handle);
}

uint64_t IPEPreReadBufferPool::FileLength() const
{
    const int64_t length = m_handle ? IpeGetLength(m_handle) : -1;
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

bool IPEPreReadBufferPool::BuildRequest(const std::vector<VideoStreamEntry>& video,
                                        const std::vector<AudioStreamEntry>& audio, int64_t frame, int64_t packet,
                                        ReadRequest& request)
{
    if (video.empty() || !video[0].frameMap || frame < 0)
        return false;
    ReadRequest local(m_path, m_handle, m_bufferPool, m_options, m_origin);
    // Ranges never reach past the end of the file.
    const uint64_t fileLength = FileLength();
    auto add = [&](uint64_t first, uint64_t length) {
        if (fileLength) {
            if (first >= fileLength)
                return;
            length = std::min<uint64_t>(length, fileLength - first);
        }
        local.AddRawRange(first, length);
    };
    for (size_t v = 0; v < video.size(); ++v) {
        CLumriFrameIndex index;
        if (!video[0].frameMap->GetFrameIndex(static_cast<uint64_t>(frame), index))
            return false;
        const uint64_t start = index.GetFrameStart();
        const uint64_t first = start >= 512 ? start - 512 : 0;
        add(first, start + index.GetFrameSize() + 511 - first + 1);
    }
    for (const AudioStreamEntry& entry : audio) {
        CLumriPacketIndex packetIndex;
        if (!entry.sampleMap || packet < 0 ||
            !entry.sampleMap->GetPacketForIndex(static_cast<uint64_t>(packet), packetIndex))
            return false;
        if (packetIndex.GetPacketStart() < 0 || packetIndex.GetPacketSize() <= 0)
            return false;
        add(static_cast<uint64_t>(packetIndex.GetPacketStart()), static_cast<uint64_t>(packetIndex.GetPacketSize()));
    }
    local.MergeRanges(kPreReadMergeGap);
    float requested = 0, merged = 0;
    for (const ByteRange& r : local.RawRanges())
        requested += static_cast<float>(r.Length());
    for (const MergedRange& m : local.MergedRanges())
        merged += static_cast<float>(m.Length());
    if (local.MergedRanges().size() != 1 || requested <= 0)
        return false;
    const float percent = merged / requested * 100.0f;
    if (percent > 400.0f)
        return false;
    request.CopyFrom(local);
    return true;
}

HRESULT IPEPreReadBufferPool::Start(CMediaFile* file)
{
    if (m_started.load())
        return KU_S_OK;
    if (!file)
        return KU_E_FAIL;
    m_video = CollectVideoEntries(*file);
    if (m_video.empty() || !m_video[0].frameMap)
        return KU_E_UNEXPECTED;
    m_audio = CollectAudioEntries(*file);
    m_stop = false;
    m_bufferSize = 0;
    m_cursor.store(0);
    m_sequence.store(0);

    CLumriFrameIndex first;
    m_video[0].frameMap->GetFrameIndex(0, first);
    ReadRequest request(m_path, m_handle, m_bufferPool, m_options, m_origin);
    if (!BuildRequest(m_video, m_audio, 0, first.GetDeltaToStream(), request))
        return KU_E_FAIL;
    const uint64_t length = request.MergedRanges()[0].Length() + 8;
    const uint64_t firstSize = first.GetFrameSize();
    const uint64_t largest = m_video[0].frameMap->GetLargestFrameSize();
    uint64_t size = length + (largest > firstSize ? largest - firstSize : 0);
    size = (size + 511) / 512 * 512;
    m_bufferSize = size;

    for (uint16_t i = 0; i < m_bufferCount; ++i) {
        m_buffers.emplace_back(new (std::nothrow) uint8_t[size]);
        if (!m_buffers.back()) {
            m_buffers.clear();
            return KU_E_FAIL;
        }
        PutFree(m_buffers.back().get());
    }
    m_running.store(true);
    m_started.store(true);
    try {
        m_thread = std::make_unique<PipelineThread>("KuFileIO:IPEPreReadBufferPool:ReaderThread",
                                                    [this] { ReaderLoop(); });
    } catch (...) {
        m_running.store(false);
        m_started.store(false);
        std::lock_guard<std::mutex> lock(m_poolMutex);
        m_free.clear();
        m_buffers.clear();
        return KU_E_FAIL;
    }
    return KU_S_OK;
}

void IPEPreReadBufferPool::PutFree(uint8_t* buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        if (std::find(m_free.begin(), m_free.end(), buffer) == m_free.end())
            m_free.push_back(buffer);
    }
    m_freeCondition.notify_all();
}

int IPEPreReadBufferPool::TakeFreeBuffer(uint8_t*& buffer)
{
    std::unique_lock<std::mutex> lock(m_poolMutex);
    while (m_free.empty()) {
        if (m_stop)
            return -3;
        m_freeCondition.wait(lock);
    }
    if (m_stop)
        return -3;
    buffer = m_free.front();
    m_free.pop_front();
    return 1;
}

void IPEPreReadBufferPool::StoreBuffer(int64_t frame, uint8_t* buffer)
{
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        bool held = false;
        for (const auto& entry : m_index)
            if (entry.second.buffer == buffer)
                held = true;
        if (!held) {
            if (m_index.count(frame)) {
                m_free.push_back(buffer);
                m_freeCondition.notify_all();
            } else {
                const uint64_t sequence = m_sequence++;
                m_index[frame] = IndexEntry{buffer, 2, sequence};
                m_bySequence[sequence] = frame;
            }
        }
    }
    m_dataCondition.notify_all();
}

void IPEPreReadBufferPool::ReaderLoop()
{
    uint8_t* buffer = nullptr;
    if (TakeFreeBuffer(buffer) != 1) {
        m_running.store(false);
        m_dataCondition.notify_all();
        return;
    }
    CLumriFrameMap* map = m_video[0].frameMap;
    for (;;) {
        const int64_t n = m_cursor.load();
        CLumriFrameIndex index;
        ReadRequest request(m_path, m_handle, m_bufferPool, m_options, m_origin);
        bool built = map->GetFrameIndex(static_cast<uint64_t>(n), index);
        const int64_t f = static_cast<int64_t>(index.GetFrameNumber());
        built = built && BuildRequest(m_video, m_audio, f, f + index.GetDeltaToStream(), request);
        if (!built)
            break;
        const MergedRange& range = request.MergedRanges()[0];
        bool indexed = false;
        {
            std::unique_lock<std::mutex> lock(m_poolMutex);
            indexed = m_index.count(n) != 0;
            // A clip that is read whole waits for a consumer instead of
            // reading its frames again.
            if (indexed && !m_stop)
                m_freeCondition.wait_for(lock, std::chrono::milliseconds(5));
            if (m_stop)
                break;
        }
        if (!indexed && range.Length() <= m_bufferSize) {
            uint32_t delivered = 0;
            const uint32_t want = static_cast<uint32_t>(range.Length());
            if (!IpeRead(m_handle, buffer, range.first, want, &delivered, nullptr) || delivered != want)
                break;
            StoreBuffer(n, buffer);
            if (TakeFreeBuffer(buffer) != 1) {
                buffer = nullptr;
                break;
            }
        }
        // A frame larger than the buffers is left to the consumers' own
        // reads.
        int64_t expected = n;
        int64_t next = n + 1;
        if (next >= static_cast<int64_t>(map->GetFrameCount()))
            next = 0;
        m_cursor.compare_exchange_strong(expected, next);
    }
    if (buffer)
        PutFree(buffer);
    m_running.store(false);
    m_dataCondition.notify_all();
}

HRESULT IPEPreReadBufferPool::Stop()
{
    if (!m_running.load() && !m_thread) {
        m_started.store(false);
        return KU_S_OK;
    }
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        m_stop = true;
    }
    m_freeCondition.notify_all();
    m_dataCondition.notify_all();
    m_thread.reset();
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        m_free.clear();
        m_index.clear();
        m_bySequence.clear();
    }
    m_buffers.clear();
    m_running.store(false);
    m_started.store(false);
    return KU_S_OK;
}
