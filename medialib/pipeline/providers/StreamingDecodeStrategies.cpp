// How a streaming decoder thread serves a request: reading and feeding
// frames, matching the pictures that come out to frame numbers, and the
// three strategies' choice of what to decode.
#include <algorithm>

#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "IpeByteStream.h"
#include "imaging/Pools.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/providers/StreamingDecoderThreadData.h"
#include "pipeline/providers/StreamingFrameProvider.h"

namespace {

bool IsB(const CLumriFrameIndex& index)
{
    return index.IsBFrame() || index.IsBBFrame();
}

} // namespace

uint32_t IPEStreamingDecoderThreadData::MapFrameCount() const
{
    return (*m_parts.video)[0].frameMap->GetFrameCount();
}

int64_t IPEStreamingDecoderThreadData::FirstFrameOfRange() const
{
    return (*m_parts.video)[0].firstFrame;
}

std::shared_ptr<IImage> IPEStreamingDecoderThreadData::PoolLookup(int64_t frame) const
{
    const std::shared_ptr<IImagePool>& pool = *m_parts.imagePool;
    return pool ? pool->Get(&frame) : nullptr;
}

bool IPEStreamingDecoderThreadData::ListHolds(int64_t frame, bool deliverableOnly) const
{
    for (const Pending& p : m_decodeList)
        if (p.frame == frame && (!deliverableOnly || !p.doNotDeliver))
            return true;
    return false;
}

bool IPEStreamingDecoderThreadData::IsIFrameNumber(int64_t frame)
{
    CLumriFrameIndex index;
    return frame >= 0 && GetFrameIndex(uint64_t(frame), index) && index.IsIFrame();
}

int64_t IPEStreamingDecoderThreadData::WalkBack(const CLumriFrameIndex& reference)
{
    int64_t s = static_cast<int64_t>(reference.GetFrameNumber());
    CLumriFrameIndex before;
    while (s > 0 && GetFrameIndex(uint64_t(s - 1), before) && before.GetFrameStart() >= reference.GetFrameStart())
        --s;
    return s;
}

bool IPEStreamingDecoderThreadData::Predict(int64_t given, int64_t& next) const
{
    const int32_t mode = m_parts.direction->load();
    const int64_t count = MapFrameCount();
    if (mode == kDirectionForward) {
        next = m_decodeList.empty() ? given + 1 : m_decodeList.back().frame + 1;
        return next < count;
    }
    if (mode == kDirectionBackward) {
        const int64_t from = m_decodeList.empty() ? given : m_decodeList.back().frame;
        if (from == 0)
            return false;
        next = from - 1;
        return next >= FirstFrameOfRange();
    }
    return false;
}

bool IPEOnDemandStreamingDecoderThreadData::Predict(int64_t given, int64_t& next) const
{
    const int32_t mode = m_parts.direction->load();
    if (!m_decodeList.empty())
        next = m_decodeList.back().frame + 1;
    else if (mode == kDirectionForward)
        next = given + 1;
    else if (mode == kDirectionBackward)
        next = given - 1;
    else
        return false;
    return next >= FirstFrameOfRange() && next < static_cast<int64_t>(MapFrameCount());
}

HRESULT IPEStreamingDecoderThreadData::OutputStep(int& skip, int& delivered)
{
    if (m_decodeList.empty())
        return m_decoder->SkipFrame() < 0 ? kPipeDecoderFailed : KU_S_OK;
    std::shared_ptr<IImagePool> pool = *m_parts.imagePool;
    std::shared_ptr<IImage> image = pool ? pool->CreateImage(m_outputAttributes) : nullptr;
    if (!image || m_decoder->GetDecodedFrame(&image, nullptr) < 0)
        return kPipeDecoderFailed;
    const Pending front = m_decodeList.front();
    m_decodeList.pop_front();
    if (skip > 0) {
        --skip;
        return KU_S_OK;
    }
    if (!front.doNotDeliver) {
        m_parts.table->StopTimer(front.frame, 2);
        m_parts.table->SetResult(front.frame, StreamingFrameRequestTable::kDone, 0, image, false);
        pool->Put(image, &front.frame);
        ++delivered;
    }
    return KU_S_OK;
}

HRESULT IPEOnDemandStreamingDecoderThreadData::OutputStep(int& skip, int& delivered)
{
    if (m_decodeList.empty())
        return m_decoder->SkipFrame() < 0 ? kPipeDecoderFailed : KU_S_OK;
    std::shared_ptr<IImagePool> pool = *m_parts.imagePool;
    std::shared_ptr<IImage> image = pool ? pool->CreateImage(m_outputAttributes) : nullptr;
    const HRESULT got = image ? m_decoder->GetDecodedFrame(&image, nullptr) : kPipeDecoderFailed;
    const Pending front = m_decodeList.front();
    m_decodeList.pop_front();
    if (got >= 0) {
        if (skip > 0) {
            --skip;
        } else if (!front.doNotDeliver) {
            const uint64_t f = static_cast<uint64_t>(front.frame);
            if (!m_windowOn) {
                m_parts.table->StopTimer(front.frame, 2);
                if (!m_parts.table->SetResult(front.frame, StreamingFrameRequestTable::kDone, 0, image, true)) {
                    // A picture nobody asked for: the last such one stays.
                    if (m_heldFrame >= 0 && m_heldFrame != front.frame)
                        m_parts.table->RemoveRequest(m_heldFrame);
                    m_heldFrame = front.frame;
                }
                pool->Put(image, &front.frame);
                ++delivered;
            } else if (m_windowLow <= f && f <= m_windowHigh) {
                m_parts.table->SetResult(front.frame, StreamingFrameRequestTable::kDone, 0, image, false);
                pool->Put(image, &front.frame);
                ++delivered;
            } else {
                ++delivered;
            }
        }
    }
    if (IsIFrameNumber(front.frame)) {
        m_previousGop = m_currentGop;
        m_currentGop.clear();
    }
    m_currentGop.push_back(static_cast<uint64_t>(front.frame));
    return got < 0 ? kPipeDecoderFailed : KU_S_OK;
}

HRESULT IPEStreamingDecoderThreadData::FeedBytes(const uint8_t* data, uint32_t size, int& skip, int& delivered)
{
    uint32_t at = 0;
    while (at < size) {
        int32_t consumed = 0;
        if (m_decoder->PutData(data + at, size - at, &consumed) < 0 || consumed <= 0)
            return kPipeDecoderFailed;
        at += static_cast<uint32_t>(consumed);
        uint8_t ready = 0;
        while (m_decoder->QueryStatus(&ready) >= 0 && ready) {
            const HRESULT out = OutputStep(skip, delivered);
            if (out < 0)
                return KU_S_OK;
        }
    }
    return KU_S_OK;
}

HRESULT IPEStreamingDecoderThreadData::FeedParameterSet(uint32_t which, int& skip, int& delivered)
{
    if (which >= m_parameterSetTable.size() || which == m_lastParameterSet)
        return KU_S_OK;
    if (m_inputFlags.selectsParameterSets) {
        m_decoder->SelectParameterSet(static_cast<uint8_t>(which));
    } else {
        const CodecConfigBox& box = m_parameterSetTable[which];
        const std::vector<uint8_t> units =
            m_hevc ? StartCodeUnitsOfHvcc(box.first, box.second) : StartCodeUnitsOfAvcc(box.first, box.second);
        const HRESULT fed = FeedBytes(units.data(), static_cast<uint32_t>(units.size()), skip, delivered);
        if (fed < 0)
            return fed;
    }
    m_lastParameterSet = static_cast<uint8_t>(which);
    return KU_S_OK;
}

HRESULT IPEStreamingDecoderThreadData::FeedFrame(int64_t frame, int& skip, int& delivered)
{
    CLumriFrameIndex index;
    if (!GetFrameIndex(uint64_t(frame), index))
        return kPipeReadFailed;
    const std::vector<VideoStreamEntry>& video = *m_parts.video;
    const std::vector<AudioStreamEntry>& audio = *m_parts.audio;
    const std::shared_ptr<IPEPreReadBufferPool>& preRead = *m_parts.preRead;
    const std::shared_ptr<IBufferPool>& bufferPool = *m_parts.bufferPool;
    StreamingFrameRequestTable& table = *m_parts.table;
    const uint64_t start = index.GetFrameStart();
    const uint32_t stored = index.GetFrameSize();

    // The bytes stay held until they are fed.
    std::unique_ptr<ReadRequest> request;
    std::shared_ptr<IBuffer> buffer;
    uint8_t* bytes = nullptr;
    bool viaPool = false;
    if (m_settings->enable_integrated_AV_reads && !audio.empty() && audio[0].sampleMap && preRead &&
        audio[0].sampleMap->GetEntryCount() == video[0].frameMap->GetEntryCount()) {
        ReadRequestOptions options;
        options.value = m_settings->log_disk_reads ? 1 : 0;
        options.useBufferPool = true;
        request = std::make_unique<ReadRequest>(*m_parts.path, m_fileHandle, bufferPool, options, &m_origin);
        if (preRead->ReadFrame(video, audio, frame, frame + index.GetDeltaToStream(), nullptr, *request)) {
            bytes = request->AddressOf(start, stored);
            if (!bytes)
                return kPipeNoChunk;
            viaPool = true;
        }
    }
    if (!viaPool) {
        if (!bufferPool || stored > m_readBufferSize)
            return kPipeNoMemory;
        buffer = bufferPool->Allocate(m_readBufferSize);
        if (!buffer)
            return kPipeNoMemory;
        bytes = static_cast<uint8_t*>(buffer->Map(kMapWrite));
        if (!bytes) {
            buffer->Unmap();
            return kPipeNoMemory;
        }
        table.StartTimer(frame, 1);
        uint32_t delivered_ = 0;
        const bool read = IpeRead(m_fileHandle, bytes, start, stored, &delivered_, nullptr) && delivered_ == stored;
        table.StopTimer(frame, 1);
        if (!read) {
            buffer->Unmap();
            return kPipeReadFailed;
        }
    }
    auto giveBack = [&] {
        if (buffer)
            buffer->Unmap();
    };
    const uint8_t* data = bytes;
    uint32_t size = stored;
    if (!(*m_parts.video)[0].format->UnwrapFrameData(data, size)) {
        giveBack();
        return kPipeFrameRefused;
    }
    uint8_t* writable = const_cast<uint8_t*>(data);
    if (m_lengthFieldSize && m_inputFlags.startCodes) {
        if (m_lengthFieldSize != 4 && m_conversion.size() < size + 3072)
            m_conversion.resize(size + 3072);
        ToStartCodes(writable, size, size);
    }
    table.StartTimer(frame, 2);
    HRESULT result = FeedParameterSet(index.GetFrameParamSetIndex(), skip, delivered);
    if (result >= 0) {
        if (m_inputFlags.perFrame) {
            int32_t consumed = 0;
            if (m_decoder->PutDataForFrame(writable, size, frame, &consumed) < 0)
                result = kPipeDecoderFailed;
        } else {
            result = FeedBytes(writable, size, skip, delivered);
        }
    }
    table.StopTimer(frame, 2);
    giveBack();
    return result;
}

void IPEStreamingDecoderThreadData::FinishRange(size_t expected, int skip)
{
    size_t count = 0;
    int delivered = 0;
    for (int rounds = 0; rounds < 4096; ++rounds) {
        int32_t pending = 0;
        if (m_decoder->PutData(nullptr, 0, &pending) < 0)
            break;
        uint8_t ready = 0;
        while (m_decoder->QueryStatus(&ready) >= 0 && ready) {
            if (m_decodeList.empty()) {
                if (m_decoder->SkipFrame() < 0)
                    break;
                ++count;
                continue;
            }
            std::shared_ptr<IImagePool> pool = *m_parts.imagePool;
            std::shared_ptr<IImage> image = pool ? pool->CreateImage(m_outputAttributes) : nullptr;
            const bool got = image && m_decoder->GetDecodedFrame(&image, nullptr) >= 0;
            const Pending front = m_decodeList.front();
            m_decodeList.pop_front();
            ++count;
            if (skip > 0) {
                --skip;
                continue;
            }
            if (got && !front.doNotDeliver) {
                m_parts.table->StopTimer(front.frame, 2);
                m_parts.table->SetResult(front.frame, StreamingFrameRequestTable::kDone, 0, image, false);
                pool->Put(image, &front.frame);
                ++delivered;
            }
        }
        if (pending == 0)
            break;
    }
    if (count != expected) {
        for (const Pending& p : m_decodeList) {
            m_parts.table->StopTimer(p.frame, 2);
            m_parts.table->SetStatus(p.frame, StreamingFrameRequestTable::kDone, KU_E_FAIL);
        }
    }
    m_decodeList.clear();
}

HRESULT IPEStreamingDecoderThreadData::DecodeLongGopRange(const CLumriFrameIndex& first,
                                                          const CLumriFrameIndex& last, int& skip)
{
    const int64_t p = static_cast<int64_t>(first.GetFrameNumber());
    const int64_t q = static_cast<int64_t>(last.GetFrameNumber());
    std::vector<CLumriFrameIndex> work;
    for (int64_t i = WalkBack(first); i <= q; ++i) {
        CLumriFrameIndex index;
        if (!GetFrameIndex(uint64_t(i), index))
            return kPipeReadFailed;
        work.push_back(index);
        bool doNotDeliver = false;
        if (IsB(index)) {
            CLumriFrameIndex reference;
            bool refine = false;
            const bool found = GetPrevPIFrameIndex(uint64_t(i), reference, refine);
            const int64_t r = static_cast<int64_t>(reference.GetFrameNumber());
            doNotDeliver = !found || r < p || r > q;
        }
        m_decodeList.push_back(Pending{i, doNotDeliver});
    }
    std::stable_sort(work.begin(), work.end(), [](const CLumriFrameIndex& a, const CLumriFrameIndex& b) {
        return a.GetFrameStart() < b.GetFrameStart();
    });
    int delivered = 0;
    for (const CLumriFrameIndex& index : work) {
        const HRESULT fed = FeedFrame(static_cast<int64_t>(index.GetFrameNumber()), skip, delivered);
        if (fed < 0)
            return fed;
    }
    return KU_S_OK;
}

HRESULT IPEStreamingDecoderThreadData::Decode(int64_t a, std::shared_ptr<IImage>* image)
{
    if (a < 0 || a >= static_cast<int64_t>(MapFrameCount()))
        return KU_E_FAIL;
    auto lookup = [&]() -> HRESULT {
        std::shared_ptr<IImage> pooled = PoolLookup(a);
        if (image)
            *image = pooled;
        return pooled ? KU_S_OK : KU_E_FAIL;
    };
    if (PoolLookup(a))
        return lookup();
    int64_t k = a;
    int skip = 0;
    if (ListHolds(a, true)) {
        int64_t next = 0;
        if (!Predict(a, next)) {
            FinishRange(m_decodeList.size(), 0);
            return lookup();
        }
        k = next;
    } else {
        skip = static_cast<int>(m_decodeList.size());
    }
    while (!m_parts.table->IsStopped()) {
        CLumriFrameIndex current, previous, next;
        if (!GetFrameIndex(uint64_t(k), current))
            return kPipeReadFailed;
        bool refine = false;
        if (current.IsIFrame()) {
            previous = next = current;
        } else {
            GetPrevIFrameIndex(uint64_t(k), previous, refine);
            // No later I-frame (a clip of one GOP among them): the range runs
            // to the last frame. A failed search leaves frame 0 in `next`,
            // which is not below a previous I-frame at 0.
            const bool found = GetNextIFrameIndex(uint64_t(k), next, refine);
            if (!found || next.GetFrameNumber() < previous.GetFrameNumber())
                GetFrameIndex(MapFrameCount() - 1, next);
        }
        const HRESULT result = DecodeLongGopRange(previous, next, skip);
        if (PoolLookup(a)) {
            if (image)
                *image = PoolLookup(a);
            return result;
        }
        int64_t predicted = 0;
        if (!Predict(k, predicted)) {
            FinishRange(m_decodeList.size(), 0);
            return lookup();
        }
        k = predicted;
        skip = 0;
    }
    return KU_E_FAIL;
}

HRESULT IPEIntraStreamingDecoderThreadData::Decode(int64_t a, std::shared_ptr<IImage>* image)
{
    if (a < 0 || a >= static_cast<int64_t>(MapFrameCount()))
        return KU_E_FAIL;
    auto lookup = [&]() -> HRESULT {
        std::shared_ptr<IImage> pooled = PoolLookup(a);
        if (image)
            *image = pooled;
        return pooled ? KU_S_OK : KU_E_FAIL;
    };
    if (PoolLookup(a))
        return lookup();
    int64_t k = a;
    int skip = 0;
    if (ListHolds(a, true)) {
        int64_t next = 0;
        if (!Predict(a, next)) {
            FinishRange(m_decodeList.size(), 0);
            return lookup();
        }
        k = next;
    } else {
        skip = static_cast<int>(m_decodeList.size());
    }
    while (!m_parts.table->IsStopped()) {
        m_decodeList.push_back(Pending{k, false});
        int delivered = 0;
        const HRESULT result = FeedFrame(k, skip, delivered);
        if (PoolLookup(a)) {
            if (image)
                *image = PoolLookup(a);
            return result;
        }
        if (result < 0) {
            FinishRange(m_decodeList.size(), 0);
            return result;
        }
        int64_t predicted = 0;
        if (!Predict(k, predicted)) {
            FinishRange(m_decodeList.size(), 0);
            return lookup();
        }
        k = predicted;
        skip = 0;
    }
    return KU_E_FAIL;
}

bool IPEOnDemandStreamingDecoderThreadData::InGopLists(int64_t frame) const
{
    const uint64_t f = static_cast<uint64_t>(frame);
    return std::find(m_currentGop.begin(), m_currentGop.end(), f) != m_currentGop.end() ||
           std::find(m_previousGop.begin(), m_previousGop.end(), f) != m_previousGop.end();
}

HRESULT IPEOnDemandStreamingDecoderThreadData::DecodeRange(int64_t first, int64_t last,
                                                           const CLumriFrameIndex& previousI,
                                                           const CLumriFrameIndex& nextI)
{
    const int64_t p = static_cast<int64_t>(previousI.GetFrameNumber());
    const int64_t r = static_cast<int64_t>(nextI.GetFrameNumber());
    const bool mpeg2 = (*m_parts.video)[0].format->GetCodec() == codec::kMpeg2Lgop;
    std::vector<CLumriFrameIndex> work;
    for (int64_t i = first; i <= last; ++i) {
        CLumriFrameIndex index;
        if (!GetFrameIndex(uint64_t(i), index))
            return kPipeReadFailed;
        work.push_back(index);
        if (!IsB(index)) {
            m_decodeList.push_back(Pending{i, false});
            continue;
        }
        CLumriFrameIndex reference;
        bool refine = false;
        const bool found = GetPrevPIFrameIndex(uint64_t(i), reference, refine);
        const int64_t x = static_cast<int64_t>(reference.GetFrameNumber());
        bool doNotDeliver;
        if (found && std::find(m_previousGop.begin(), m_previousGop.end(), uint64_t(x)) != m_previousGop.end())
            doNotDeliver = false;
        else
            doNotDeliver = !found || x < p || x > r;
        // A B-frame comes out before the I-frame that follows it.
        auto at = m_decodeList.end();
        CLumriFrameIndex followingI;
        if (!mpeg2 && GetNextIFrameIndex(uint64_t(i), followingI, refine)) {
            const int64_t target = static_cast<int64_t>(followingI.GetFrameNumber());
            at = std::find_if(m_decodeList.begin(), m_decodeList.end(),
                              [&](const Pending& e) { return e.frame == target && !e.doNotDeliver; });
        }
        m_decodeList.insert(at, Pending{i, doNotDeliver});
    }
    std::stable_sort(work.begin(), work.end(), [](const CLumriFrameIndex& a, const CLumriFrameIndex& b) {
        return a.GetFrameStart() < b.GetFrameStart();
    });
    int skip = 0, delivered = 0;
    for (const CLumriFrameIndex& index : work) {
        const HRESULT fed = FeedFrame(static_cast<int64_t>(index.GetFrameNumber()), skip, delivered);
        if (fed < 0)
            return fed;
    }
    return KU_S_OK;
}

HRESULT IPEOnDemandStreamingDecoderThreadData::Decode(int64_t a, std::shared_ptr<IImage>* image)
{
    if (a < 0 || a >= static_cast<int64_t>(MapFrameCount()))
        return KU_E_FAIL;
    auto lookup = [&]() -> HRESULT {
        std::shared_ptr<IImage> pooled = PoolLookup(a);
        if (image)
            *image = pooled;
        return pooled ? KU_S_OK : KU_E_FAIL;
    };
    if (PoolLookup(a))
        return lookup();
    int64_t t = a;
    if (!ListHolds(a, false)) {
        FinishRange(m_decodeList.size(), static_cast<int>(m_decodeList.size()));
        m_decoder->ApplyOptions();
        m_decodeList.clear();
        m_currentGop.clear();
        m_previousGop.clear();
        m_lastParameterSet = 255;
    } else {
        int64_t next = 0;
        if (!Predict(a, next)) {
            FinishRange(m_decodeList.size(), 0);
            return lookup();
        }
        t = next;
    }
    const uint64_t imageSize = m_outputAttributes ? m_outputAttributes->GetImageSize() : 0;
    const uint64_t fit = imageSize ? GetBufferCacheLimit(0) / imageSize : 0;
    const uint32_t maxGop = (*m_parts.video)[0].frameMap->GetMaxGOPLength();
    if (m_parts.direction->load() == kDirectionBackward && fit < maxGop) {
        m_windowOn = true;
        m_windowHigh = static_cast<uint64_t>(a);
        m_windowLow = static_cast<uint64_t>(a) > fit ? static_cast<uint64_t>(a) - fit + 1 : static_cast<uint64_t>(a);
    } else {
        m_windowOn = false;
    }
    const int64_t lastFrame = static_cast<int64_t>(MapFrameCount()) - 1;
    for (;;) {
        if (m_parts.table->IsStopped())
            return KU_E_FAIL;
        CLumriFrameIndex target, previousI, nextRef, nextI;
        if (!GetFrameIndex(uint64_t(t), target))
            return kPipeReadFailed;
        int64_t first, last;
        bool refine = false;
        if (!target.IsIFrame()) {
            GetPrevIFrameIndex(uint64_t(t), previousI, refine);
            const int64_t walked = WalkBack(previousI);
            first = walked;
            for (int64_t i = walked; i <= t; ++i) {
                if (!InGopLists(i) && !ListHolds(i, false)) {
                    first = i;
                    break;
                }
            }
            const bool refFound = GetNextPIFrameIndex(uint64_t(t), nextRef, refine);
            const bool iFound = GetNextIFrameIndex(uint64_t(t), nextI, refine);
            if (!iFound || nextI.GetFrameNumber() < previousI.GetFrameNumber())
                GetFrameIndex(uint64_t(lastFrame), nextI);
            if (!refFound || static_cast<int64_t>(nextRef.GetFrameNumber()) < first)
                GetFrameIndex(uint64_t(lastFrame), nextRef);
            last = static_cast<int64_t>(nextRef.GetFrameNumber());
        } else {
            previousI = target;
            first = WalkBack(previousI);
            nextRef = nextI = target;
            last = t;
        }
        const HRESULT result = DecodeRange(first, last, previousI, nextI);
        if (result < 0)
            return result;
        if (PoolLookup(a)) {
            if (image)
                *image = PoolLookup(a);
            return result;
        }
        int64_t predicted = 0;
        if (!Predict(t, predicted)) {
            FinishRange(m_decodeList.size(), 0);
            return lookup();
        }
        t = predicted;
    }
}
