#include "pipeline/providers/StreamingFrameProvider.h"

#include <algorithm>
#include <chrono>

#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "imaging/Pools.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/PipelineThread.h"
#include "pipeline/providers/StreamingDecoderThreadData.h"

namespace {

constexpr int32_t kFail = static_cast<int32_t>(0x80004005);

} // namespace

// ---------------------------------------------------------------------------
// StreamingFrameRequestTable

StreamingFrameRequestTable::Entry* StreamingFrameRequestTable::Find(int64_t frame)
{
    auto it = m_entries.find(frame);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool StreamingFrameRequestTable::AddRequest(int64_t frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Find(frame))
            return false;
        m_queue.push_back(frame);
        Entry& entry = m_entries[frame];
        entry.state = kRequested;
        entry.life = 65535;
    }
    m_work.notify_one();
    return true;
}

bool StreamingFrameRequestTable::RemoveRequest(int64_t frame)
{
    std::shared_ptr<IImage> image;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(frame);
    if (it == m_entries.end())
        return false;
    image = std::move(it->second.image);
    m_entries.erase(it);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), frame), m_queue.end());
    return true;
}

bool StreamingFrameRequestTable::DropQueuedBefore(int64_t frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (*it < frame) {
            m_entries.erase(*it);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

uint32_t StreamingFrameRequestTable::Age()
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

bool StreamingFrameRequestTable::HasRequest(int64_t frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Find(frame) != nullptr;
}

bool StreamingFrameRequestTable::GetResult(int64_t frame, int32_t& state, int32_t& status,
                                           std::shared_ptr<IImage>& image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    state = entry->state;
    status = entry->status;
    image = entry->image;
    return true;
}

bool StreamingFrameRequestTable::FindNearestDone(int64_t frame, int32_t mode, int32_t state, int64_t& found)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    found = -1;
    int64_t best = 100000;
    for (const auto& e : m_entries) {
        if (e.second.state != state)
            continue;
        const int64_t f = e.first;
        if (mode == kDirectionBackward ? f <= frame : f >= frame)
            continue;
        const int64_t distance = f > frame ? f - frame : frame - f;
        if (distance < best) {
            best = distance;
            found = f;
        }
    }
    return found >= 0;
}

bool StreamingFrameRequestTable::StartTimer(int64_t frame, int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    entry->timers.Start(index);
    return true;
}

bool StreamingFrameRequestTable::StopTimer(int64_t frame, int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    entry->timers.Stop(index);
    return true;
}

bool StreamingFrameRequestTable::GetTimes(int64_t frame, FrameTimes& times)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = Find(frame);
    if (!entry)
        return false;
    entry->timers.CopyTo(times);
    return true;
}

bool StreamingFrameRequestTable::SetResult(int64_t frame, int32_t state, int32_t status,
                                           std::shared_ptr<IImage> image, bool insertIfMissing)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry* entry = Find(frame);
        if (!entry) {
            if (insertIfMissing) {
                Entry& made = m_entries[frame];
                made.state = state;
                made.status = status;
                made.image = std::move(image);
                made.life = 15;
            }
            return false;
        }
        entry->state = state;
        entry->status = status;
        entry->image = std::move(image);
    }
    m_stateChanged.notify_all();
    return true;
}

bool StreamingFrameRequestTable::SetStatus(int64_t frame, int32_t state, int32_t status)
{
    bool existed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Entry* entry = Find(frame);
        existed = entry != nullptr;
        if (!entry) {
            entry = &m_entries[frame];
            entry->life = 15;
        }
        entry->state = state;
        entry->status = status;
    }
    if (existed)
        m_stateChanged.notify_all();
    return existed;
}

void StreamingFrameRequestTable::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped.store(true);
    }
    m_work.notify_all();
    m_stateChanged.notify_all();
}

int StreamingFrameRequestTable::WaitForState(int64_t frame, int32_t state)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!Find(frame))
        return kTableNoEntry;
    for (;;) {
        Entry* entry = Find(frame);
        if (!entry) {
            // The entry went (a decoder thread let a held frame go): the
            // waiter looks at the image pool again instead of waiting on.
            Entry& placeholder = m_entries[frame];
            placeholder.state = kPlaceholder;
            placeholder.status = kFail;
            return kTableNoEntry;
        }
        if (entry->state == state)
            return m_stopped.load() ? kTableStopped : kTableReached;
        if (m_stopped.load())
            return kTableStopped;
        m_stateChanged.wait(lock);
    }
}

int StreamingFrameRequestTable::WaitForState(int64_t frame, uint32_t timeoutMs, int32_t state)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!Find(frame))
        return kTableNoEntry;
    for (;;) {
        Entry* entry = Find(frame);
        if (!entry) {
            Entry& placeholder = m_entries[frame];
            placeholder.state = kPlaceholder;
            placeholder.status = kFail;
            return kTableNoEntry;
        }
        if (entry->state == state)
            return m_stopped.load() ? kTableStopped : kTableReached;
        if (m_stopped.load())
            return kTableStopped;
        if (m_stateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs)) == std::cv_status::timeout)
            return m_stopped.load() ? kTableStopped : kTableTimedOut;
    }
}

int StreamingFrameRequestTable::TakeNextRequest(int64_t& frame)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stopped.load() || !m_queue.empty(); });
        if (m_stopped.load())
            return kTableStopped;
        const int64_t next = m_queue.front();
        m_queue.pop_front();
        Entry* entry = Find(next);
        if (entry && entry->state == kRequested) {
            entry->state = kTaken;
            frame = next;
            return kTableReached;
        }
    }
}

// ---------------------------------------------------------------------------
// IPEStreamingFrameProvider

IPEStreamingFrameProvider::IPEStreamingFrameProvider(_KuString path, CMediaFile* file, const ReaderTimeOrigin* origin)
    : IPEFrameProvider(std::move(path), file, origin)
{
}

IPEStreamingFrameProvider::~IPEStreamingFrameProvider()
{
    if (m_opened)
        Close();
    else
        m_table.Stop();
}

const IPEStreamingDecoderThreadData* IPEStreamingFrameProvider::ThreadData(size_t i) const
{
    return i < m_threadData.size() ? m_threadData[i].get() : nullptr;
}

HRESULT IPEStreamingFrameProvider::Initialize(std::shared_ptr<IBufferPool> bufferPool,
                                              std::shared_ptr<IPEPreReadBufferPool> preRead,
                                              std::shared_ptr<IImagePool> imagePool,
                                              std::shared_ptr<IPEVideoDecoderPool> decoders,
                                              const FrameDecodeParams* options, const FrameProviderSettings* settings,
                                              int32_t threads)
{
    if (settings)
        m_settings = *settings;
    return Open(std::move(bufferPool), std::move(preRead), std::move(imagePool), std::move(decoders), options,
                threads);
}

HRESULT IPEStreamingFrameProvider::Open(std::shared_ptr<IBufferPool> bufferPool,
                                        std::shared_ptr<IPEPreReadBufferPool> preRead,
                                        std::shared_ptr<IImagePool> imagePool,
                                        std::shared_ptr<IPEVideoDecoderPool> decoders,
                                        const FrameDecodeParams* options, int32_t threads)
{
    HRESULT result = IPEFrameProvider::Open(std::move(bufferPool), std::move(preRead), std::move(imagePool),
                                            std::move(decoders), options, threads);
    if (result < 0)
        return result;
    FrameDecodeParams params = options ? *options : FrameDecodeParams();
    if (!params.nativeOutput && params.pixelType == 0)
        return kPipeNoPixelType;
    for (int32_t t = 0; t < std::max(threads, 1); ++t) {
        const VideoStreamEntry& first = m_video[0];
        const uint32_t maxGop = first.frameMap->GetMaxGOPLength();
        const uint64_t code = first.format->GetCodec();
        StreamingThreadParts parts{&m_video,   &m_audio, &m_bufferPool, &m_preRead,  &m_imagePool, &m_table,
                                   &m_direction, &m_settings, m_origin,  &m_path,    &m_statistics, &m_providerNumber,
                                   &m_decoderPool};
        std::unique_ptr<IPEStreamingDecoderThreadData> data;
        if (maxGop == 1 && code != codec::kMpeg4)
            data = std::make_unique<IPEIntraStreamingDecoderThreadData>(parts);
        else if (code == codec::kMpeg2Lgop && maxGop <= 16)
            data = std::make_unique<IPEStreamingDecoderThreadData>(parts);
        else
            data = std::make_unique<IPEOnDemandStreamingDecoderThreadData>(parts);
        result = data->Initialize(this, m_path, &params, &m_decodedWidth, &m_decodedHeight, &m_fieldBased);
        if (result < 0) {
            data->Close(m_fieldBased);
            return result;
        }
        if (m_decodedWidth && m_decodedHeight &&
            (m_decodedWidth != first.format->GetContentSizeX() || m_decodedHeight != first.format->GetContentSizeY())) {
            for (VideoStreamEntry& entry : m_video) {
                entry.format->SetContentSizeX(m_decodedWidth);
                entry.format->SetContentSizeY(m_decodedHeight);
            }
        }
        m_outputPixelType = data->m_pixelType;
        m_options = params;
        IPEStreamingDecoderThreadData* raw = data.get();
        m_threadData.push_back(std::move(data));
        m_threads.push_back(std::make_unique<PipelineThread>("KuFileIO:IPEStreamingFrameProvider:DecoderThread",
                                                             [this, raw] { DecoderThreadMain(raw); }));
    }
    m_opened = true;
    return result;
}

HRESULT IPEStreamingFrameProvider::Close()
{
    m_table.Stop();
    for (auto& thread : m_threads)
        thread->Join();
    m_threads.clear();
    for (auto& data : m_threadData)
        data->Close(m_fieldBased);
    m_threadData.clear();
    BaseClose();
    m_opened = false;
    return KU_S_OK;
}

uint32_t IPEStreamingFrameProvider::GetHeight()
{
    return m_decodedHeight ? m_decodedHeight : IPEFrameProvider::GetHeight();
}

bool IPEStreamingFrameProvider::FastPreviews() const
{
    return m_options.quality <= 0.5 && m_settings.enable_fast_previews;
}

HRESULT IPEStreamingFrameProvider::RequestFrameEx(int64_t frame, bool forwardHint)
{
    KuCriticalSectionLock hold(m_lock);
    if (frame < 0 || frame >= static_cast<int64_t>(GetFrameCount()))
        return KU_E_FAIL;
    const int64_t a = frame + FirstFrame();
    m_table.StartTimer(a, 5);
    m_table.StartTimer(a, 3);
    m_table.AddRequest(a);
    m_table.StopTimer(a, 3);
    const int64_t last = m_lastRequested;
    const int64_t step = static_cast<int64_t>(m_step);
    int32_t mode;
    if (a == last + step || a == last || a == 0)
        mode = kDirectionForward;
    else if (a == last - step)
        mode = kDirectionBackward;
    else if (forwardHint && a > last)
        mode = kDirectionForward;
    else
        mode = kDirectionRandom;
    m_direction.store(mode);
    if (a > last)
        m_step = static_cast<uint64_t>(a - last);
    else if (a < last)
        m_step = static_cast<uint64_t>(last - a);
    m_lastRequested = a;
    if (m_settings.enable_indirect_decode_caching)
        m_table.Age();
    return KU_S_OK;
}

HRESULT IPEStreamingFrameProvider::PrefetchFrame(int64_t frame)
{
    return RequestFrameEx(frame, false);
}

HRESULT IPEStreamingFrameProvider::ReleaseFrame(int64_t frame)
{
    KuCriticalSectionLock hold(m_lock);
    m_table.RemoveRequest(frame + FirstFrame());
    if (m_settings.enable_indirect_decode_caching)
        m_table.Age();
    return KU_S_OK;
}

void IPEStreamingFrameProvider::ReleaseHandedOut(int64_t a)
{
    if (FastPreviews()) {
        if (m_heldFrame >= 0 && m_heldFrame != a)
            m_table.RemoveRequest(m_heldFrame);
        m_heldFrame = a;
    } else {
        m_table.RemoveRequest(a);
    }
}

void IPEStreamingFrameProvider::FinishRequest(int64_t a, FrameTimes* times)
{
    m_table.StopTimer(a, 4);
    m_table.StopTimer(a, 5);
    if (times)
        m_table.GetTimes(a, *times);
    ReleaseHandedOut(a);
}

HRESULT IPEStreamingFrameProvider::FetchFrameWithStats(int64_t frame, std::shared_ptr<IImage>* image,
                                                       FrameTimes* times)
{
    KuCriticalSectionLock hold(m_lock);
    const int64_t a = frame + FirstFrame();
    if (!m_imagePool)
        return KU_E_FAIL;
    m_table.StartTimer(a, 4);
    if (std::shared_ptr<IImage> pooled = m_imagePool->Get(&a)) {
        if (image)
            *image = pooled;
        FinishRequest(a, times);
        return KU_S_OK;
    }
    const bool requested = m_table.HasRequest(a);
    if (m_options.quality <= 0.5 && requested && m_settings.enable_fast_previews && !m_video.empty()) {
        const double rate = RateOf(m_video[0].format->GetFPSNumerator(), m_video[0].format->GetFPSDenominator());
        const uint32_t wait =
            rate > 0 ? static_cast<uint32_t>(1.0 / rate * m_settings.fast_previews_threshold * 1000.0) : 0;
        const int waited = m_table.WaitForState(a, wait, StreamingFrameRequestTable::kDone);
        if (waited == kTableReached) {
            int32_t state = 0, status = 0;
            std::shared_ptr<IImage> done;
            m_table.GetResult(a, state, status, done);
            if (status == 0 && image)
                *image = done;
            FinishRequest(a, times);
            return status;
        }
        if (waited == kTableTimedOut) {
            const int32_t mode = m_direction.load();
            if (mode == kDirectionForward || mode == kDirectionRandom)
                m_table.DropQueuedBefore(a);
            int64_t found = -1;
            if (GetNearestDecodedFrame(frame, &found, image) >= 0)
                return KU_S_OK;
        }
    }
    if (!m_table.HasRequest(a)) {
        const HRESULT requestedNow = RequestFrameEx(frame, true);
        if (requestedNow < 0)
            return requestedNow;
    }
    const int waited = m_table.WaitForState(a, StreamingFrameRequestTable::kDone);
    if (waited != kTableReached) {
        // An entry that went meanwhile may have left its picture in the pool.
        if (waited == kTableNoEntry) {
            if (std::shared_ptr<IImage> pooled = m_imagePool->Get(&a)) {
                if (image)
                    *image = pooled;
                FinishRequest(a, times);
                return KU_S_OK;
            }
            m_table.RemoveRequest(a);
        }
        return KU_E_FAIL;
    }
    int32_t state = 0, status = 0;
    std::shared_ptr<IImage> done;
    m_table.GetResult(a, state, status, done);
    if (status == 0 && image)
        *image = done;
    FinishRequest(a, times);
    return status;
}

HRESULT IPEStreamingFrameProvider::FetchFrame(int64_t frame, std::shared_ptr<IImage>* image)
{
    FrameTimes scratch;
    return FetchFrameWithStats(frame, image, &scratch);
}

HRESULT IPEStreamingFrameProvider::GetNearestDecodedFrame(int64_t frame, int64_t* found, std::shared_ptr<IImage>* image)
{
    KuCriticalSectionLock hold(m_lock);
    const int64_t a = frame + FirstFrame();
    if (!m_imagePool)
        return KU_E_FAIL;
    m_table.StartTimer(a, 4);
    if (std::shared_ptr<IImage> pooled = m_imagePool->Get(&a)) {
        if (image)
            *image = pooled;
        ReleaseHandedOut(a);
        return KU_S_OK;
    }
    int64_t nearest = -1;
    if (m_table.FindNearestDone(a, m_direction.load(), StreamingFrameRequestTable::kDone, nearest)) {
        if (found)
            *found = nearest;
        int32_t state = 0, status = 0;
        std::shared_ptr<IImage> done;
        m_table.GetResult(nearest, state, status, done);
        if (image)
            *image = done;
        return KU_S_OK;
    }
    return KU_E_FAIL;
}

void IPEStreamingFrameProvider::DecoderThreadMain(IPEStreamingDecoderThreadData* data)
{
    int64_t frame = 0;
    while (m_table.TakeNextRequest(frame) == kTableReached && m_imagePool) {
        std::shared_ptr<IImage> image;
        const HRESULT result = data->Decode(frame, &image);
        if (result < 0) {
            m_table.SetStatus(frame, StreamingFrameRequestTable::kDone, result);
            continue;
        }
        int32_t state = 0, status = 0;
        std::shared_ptr<IImage> current;
        if (m_table.GetResult(frame, state, status, current) && state == StreamingFrameRequestTable::kTaken) {
            if (image)
                m_table.SetResult(frame, StreamingFrameRequestTable::kDone, 0, image, false);
            else
                m_table.SetStatus(frame, StreamingFrameRequestTable::kDone, KU_E_FAIL);
        }
    }
}
