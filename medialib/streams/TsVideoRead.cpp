// Random access to the pictures of a transport stream: close frames are
// decoded forward, others are found through the GOP around their time,
// from a proportional estimate of their packet.
#include "TsDemuxer.h"

#include <algorithm>

#include "fileio/KuResultCodes.h"
#include "decoders/VideoDecoder.h"
#include "imaging/Pools.h"
#include "model/ReadBitStream.h"

namespace {

constexpr HRESULT kTsNoSink = static_cast<HRESULT>(0x8004E1D6);

// The first skipped picture's frame when it is not known.
constexpr uint64_t kNoFrame = ~0ull;

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

} // namespace

HRESULT TsDemuxer::ConnectHandlers()
{
    if (!m_decodeVideo)
        return KU_E_UNEXPECTED;
    if (m_video.codecKind != kTsKindMpeg2Video && m_video.codecKind != kTsKindAvc)
        return KU_E_FAIL;
    // Two views: both go through the splitter to one decoder.
    const HRESULT hr =
        m_video.codecKind == kTsKindAvc && m_video.dependentViewCount > 0
            ? ConnectHandlerSet({{kTsKindAvc, m_decodeBase.get()}, {kTsKindMvc, m_decodeDependent.get()}},
                                m_decodeBase.get())
            : ConnectHandlerSet({{kTsKindAvc, m_decodeVideo.get()}, {kTsKindMpeg2Video, m_decodeVideo.get()}},
                                m_decodeVideo.get());
    if (hr < 0)
        return hr;
    return m_sink->Reset();
}

HRESULT TsDemuxer::SetDecoder(IDecodeVideo* decoder)
{
    return m_sink ? m_sink->SetDecoder(decoder) : kTsNoSink;
}

HRESULT TsDemuxer::Restart()
{
    m_nextFrame = 0;
    m_nextView = 0;
    m_videoPacketIndex = 0;
    m_videoEnded = false;
    return m_sink ? m_sink->Reset() : KU_S_OK;
}

void TsDemuxer::SetPicturePool(std::shared_ptr<IImagePool> pool, std::shared_ptr<IImageAttributes> attributes)
{
    m_picturePool = std::move(pool);
    m_pictureAttributes = std::move(attributes);
}

HRESULT TsDemuxer::DrainPictureAtEnd(uint64_t frame)
{
    if (!m_picturePool || !m_pictureAttributes || frame < m_video.leadingPictures)
        return m_sink->SkipPictureAtEnd();
    std::shared_ptr<IImage> image = m_picturePool->CreateImage(m_pictureAttributes);
    if (!image)
        return m_sink->SkipPictureAtEnd();
    DecodedFrameInfo info;
    const HRESULT hr = m_sink->GetPictureAtEnd(&image, &info);
    if (hr == 0)
    {
        const int64_t key = int64_t(frame - m_video.leadingPictures);
        m_picturePool->Put(image, &key);
    }
    return hr;
}

HRESULT TsDemuxer::SkipPictures(uint64_t n, uint64_t* skipped, uint64_t first)
{
    uint64_t done = 0;
    HRESULT result = KU_S_OK;
    while (done < n)
    {
        if (cancel.load())
            return KU_E_CANCELLED;
        // At the end of the data the decoder gives up its last pictures; those
        // a seek passes over are kept for the reads that will follow.
        const HRESULT hr = !m_videoEnded  ? m_sink->SkipPicture()
                           : first == kNoFrame ? m_sink->SkipPictureAtEnd()
                                               : DrainPictureAtEnd(first + done);
        if (hr < 0)
            return hr;
        if (hr == 0)
            ++done;
        else if (m_videoEnded)
        {
            result = KU_S_FALSE; // nothing left to skip
            break;
        }
        if (m_videoPacketIndex >= m_packetCount)
        {
            m_videoEnded = true;
            continue;
        }
        TsPacketInfo info{};
        const HRESULT read = ReadAndProcessPacket(info, m_videoPacketIndex++);
        if (read < 0 && read != kBitsUnexpectedByte)
            return read;
    }
    if (skipped)
        *skipped = done;
    return result;
}

HRESULT TsDemuxer::SearchPts(uint32_t* index, uint64_t target)
{
    const uint64_t d = uint64_t(std::max<int64_t>(1, m_video.frameDuration));
    const uint64_t tolerance = m_video.fieldPictureCount ? d + 1 : std::max<uint64_t>(1, d / 4);
    int64_t i = std::min<int64_t>(*index, int64_t(m_packetCount) - 1);
    int direction = -1, reversals = 0;
    for (uint64_t steps = 0; steps < 4ull * m_packetCount + 4; ++steps)
    {
        if (cancel.load())
            return KU_E_CANCELLED;
        TsPacketInfo info{};
        const HRESULT hr = ReadAndProcessPacket(info, uint32_t(i));
        if (hr < 0 && hr != kBitsUnexpectedByte)
            return hr;
        if (info.IsUnitStartWithPts(m_video.codecKind) == 0)
        {
            const uint64_t x = info.pts;
            if (Distance(x, target) < tolerance)
                break;
            if (x > target + 10 * d && direction > 0)
                direction = -1;
            else if (x + 10 * d < target && direction < 0)
            {
                direction = 1;
                if (++reversals > 2)
                    break;
            }
        }
        if (i == 0 && direction < 0)
        {
            direction = 1;
            if (++reversals > 2)
                break;
        }
        else if (uint32_t(i) + 1 >= m_packetCount && direction > 0)
            direction = -1;
        i += direction;
    }
    *index = uint32_t(i);
    return KU_S_OK;
}

HRESULT TsDemuxer::FindGopAround(uint32_t index, uint64_t target, uint64_t* pictures)
{
    HRESULT hr = ConnectGopHandlers();
    if (hr < 0)
        return hr;
    int64_t i = index;
    for (; i >= 0 && m_gopInfo->IsStarted() != 0; --i)
    {
        if (cancel.load())
            return KU_E_CANCELLED;
        TsPacketInfo info{};
        hr = ReadAndProcessPacket(info, uint32_t(i));
        if (hr < 0 && hr != kBitsUnexpectedByte)
            return hr;
        if (m_gopInfo->IsStarted() == 0)
            break;
    }
    if (i < 0)
    {
        // No GOP start before: decode from the packet found.
        m_videoPacketIndex = index;
        *pictures = 0;
        return KU_S_OK;
    }
    const uint32_t start = uint32_t(i);
    for (uint32_t j = start + 1; j < m_packetCount && m_gopInfo->IsComplete() != 0; ++j)
    {
        if (cancel.load())
            return KU_E_CANCELLED;
        TsPacketInfo info{};
        hr = ReadAndProcessPacket(info, j);
        if (hr < 0 && hr != kBitsUnexpectedByte)
            return hr;
    }
    uint32_t count = 0;
    if (m_video.fieldPictureCount)
        m_gopInfo->CountFieldPicturesBefore(&count, target, uint64_t(m_video.frameDuration) + 1);
    else
        m_gopInfo->CountPicturesBefore(&count, target);
    m_videoPacketIndex = start;
    *pictures = count;
    return KU_S_OK;
}

HRESULT TsDemuxer::BuildGopIndex(TsGopIndex& index, const std::atomic<bool>& abort)
{
    if (m_packetCount < 2)
        return KU_E_FAIL;
    const uint32_t last = m_packetCount - 1;
    uint32_t a = 0;
    uint32_t retries = 0;
    HRESULT failure = KU_S_OK;
    while (a < last && !abort.load())
    {
        HRESULT hr = ConnectGopHandlers();
        if (hr < 0)
            return hr;
        uint32_t i = a;
        TsPacketInfo startInfo{};
        for (; i < last && m_gopInfo->IsStarted() != 0; ++i)
        {
            TsPacketInfo info{};
            hr = ReadAndProcessPacket(info, i);
            if (hr < 0 && hr != kBitsUnexpectedByte)
                return hr;
            if (m_gopInfo->IsStarted() == 0)
            {
                startInfo = info;
                break;
            }
        }
        if (m_gopInfo->IsStarted() != 0)
            break; // no further GOP
        TsGopIndexEntry entry;
        entry.startPacket = i;
        entry.startTime = startInfo.dtsFlag ? startInfo.dts : startInfo.pts;
        uint32_t j = i + 1;
        HRESULT walk = KU_S_OK;
        for (; j < last && m_gopInfo->IsComplete() != 0; ++j)
        {
            TsPacketInfo info{};
            walk = ReadAndProcessPacket(info, j);
            if (walk < 0 && walk != kBitsUnexpectedByte)
                break;
            walk = KU_S_OK;
            if (m_gopInfo->IsComplete() == 0)
                break;
        }
        if (walk < 0)
        {
            // A recurring failure is stepped over after a few tries, and the
            // index then stays incomplete.
            failure = walk;
            if (++retries < 3)
                continue;
            a = j + 1;
            retries = 0;
            continue;
        }
        retries = 0;
        entry.endPacket = std::min(j, last);
        entry.pictures = m_gopInfo->Pictures();
        index.entries.push_back(std::move(entry));
        a = std::min(j, last);
    }
    if (failure >= 0 && !abort.load())
        index.complete = true;
    return failure < 0 ? failure : KU_S_OK;
}

HRESULT TsDemuxer::FindGop(uint64_t f, uint64_t* pictures)
{
    const uint64_t lead = m_video.leadingPictures;
    const uint64_t target = m_video.startTime + (f - std::min(f, lead)) * uint64_t(m_video.frameDuration);
    if (m_gopIndex && m_gopIndex->complete && !m_gopIndex->entries.empty())
    {
        const auto& entries = m_gopIndex->entries;
        size_t e = 0;
        while (e < entries.size() && entries[e].startTime + 100 < target)
            ++e;
        if (e > 0)
            --e;
        GOPInfoEventHandler counter;
        counter.Attach(m_path, nullptr, m_video.codecKind, 0);
        std::vector<TsPacketInfo> list = entries[e].pictures;
        uint32_t count = 0;
        // Count through a handler holding the entry's pictures.
        counter.SetPictures(std::move(list));
        if (m_video.fieldPictureCount)
            counter.CountFieldPicturesBefore(&count, target, uint64_t(m_video.frameDuration) + 1);
        else
            counter.CountPicturesBefore(&count, target);
        m_videoPacketIndex = entries[e].startPacket;
        *pictures = count;
        return ConnectHandlers();
    }
    const uint64_t frames = lead + m_video.frameCount;
    uint32_t index = frames ? uint32_t(std::min<uint64_t>(f * m_packetCount / frames, m_packetCount - 1)) : 0;
    HRESULT hr = SearchPts(&index, target);
    if (hr >= 0)
        hr = FindGopAround(index, target, pictures);
    const HRESULT wired = ConnectHandlers();
    return hr < 0 ? hr : wired;
}

HRESULT TsDemuxer::FindGopWithPreroll(uint64_t f, uint64_t* pictures)
{
    uint64_t p = 0;
    HRESULT hr = FindGop(f, &p);
    if (hr < 0)
        return hr;
    // A target among the first pictures of a GOP starts a GOP earlier, so
    // that its references are decoded.
    if (p < 3 && f > 3)
    {
        uint64_t earlier = 0;
        if ((hr = FindGop(f - p - 1, &earlier)) < 0)
            return hr;
        p = earlier + 1 + p;
    }
    *pictures = p;
    return KU_S_OK;
}

HRESULT TsDemuxer::SeekVideo(uint64_t f, uint32_t v)
{
    const uint64_t views = GetViewCount();
    const uint64_t distance = views * (f - m_nextFrame) + (uint64_t(v) - m_nextView);
    if (distance == 0)
        return KU_S_OK;
    uint64_t skip = distance;
    if (distance > 15)
    {
        uint64_t p = 0;
        const HRESULT hr = FindGopWithPreroll(f, &p);
        if (hr < 0)
            return hr;
        m_videoEnded = false;
        skip = v + views * p;
    }
    uint64_t skipped = 0;
    const HRESULT hr = SkipPictures(skip, &skipped, views == 1 && f >= skip ? f - skip : kNoFrame);
    if (hr < 0)
        return hr;
    if (skipped < skip)
        return KU_E_FAIL;
    m_nextFrame = f;
    m_nextView = v;
    return KU_S_OK;
}

HRESULT TsDemuxer::ReadVideoFrame(uint64_t f, uint32_t v, std::shared_ptr<IImage>* image, DecodedFrameInfo* info)
{
    KuCriticalSectionLock lock(m_readingLock);
    if (!m_sink)
        return kTsNoSink;
    // Past the analysed frames there is no picture to look for.
    if (m_video.frameCount && f >= m_video.leadingPictures + m_video.frameCount)
        return KU_S_FALSE;
    HRESULT hr = SeekVideo(f, v);
    if (hr < 0)
        return hr;
    for (uint64_t steps = 0; steps < uint64_t(m_packetCount) + 64; ++steps)
    {
        if (cancel.load())
            return KU_E_CANCELLED;
        hr = m_videoEnded ? m_sink->GetPictureAtEnd(image, info) : m_sink->GetPicture(image, info);
        if (hr == 0)
        {
            if (v + 1 < GetViewCount())
                m_nextView = v + 1;
            else
            {
                m_nextFrame = f + 1;
                m_nextView = 0;
            }
            return KU_S_OK;
        }
        if (m_videoEnded)
            return KU_S_FALSE;
        if (hr < 0)
            return hr;
        if (m_videoPacketIndex >= m_packetCount)
        {
            m_videoEnded = true;
            continue;
        }
        TsPacketInfo packet{};
        const HRESULT read = ReadAndProcessPacket(packet, m_videoPacketIndex++);
        if (read < 0 && read != kBitsUnexpectedByte)
            return read;
    }
    return KU_S_FALSE;
}
