// Frame and sample maps of QuickTime tracks from their sample tables.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "model/quicktime/QtFile.h"
#include "model/quicktime/QtMpeg2Hooks.h"
#include "model/quicktime/QtSampleTables.h"

namespace {

struct Sample
{
    uint64_t index;     // 0-based, file order
    uint64_t position;
    uint32_t size;
    uint32_t descriptionIndex;
};

constexpr const char* kSamplesPastEnd = "Samples that lie past the end of the file were left out";

// What to reserve for a track's samples: never more than its size table or
// the file can hold, whatever the time-to-sample counts claim.
uint32_t SamplesToReserve(CZtLumriQTTrack& track, uint64_t sampleCount, uint64_t fileLength)
{
    CZtLumriQTSampleSize* sizes = track.GetSampleSizes();
    if (!sizes)
        return 0;
    const uint32_t uniform = sizes->GetUniformSize();
    const uint64_t bound = uniform ? fileLength / uniform + 1 : uint64_t(sizes->SizesHeld());
    return static_cast<uint32_t>(std::min<uint64_t>({sampleCount, bound, UINT32_MAX}));
}

// Walks the samples chunk by chunk, staying within every table: the walk
// ends at the first sample or chunk the tables do not hold. Samples that
// do not lie within the file's `fileLength` bytes are left out; `pastEnd`
// tells that some were.
void WalkSamples(CZtLumriQTTrack& track, uint64_t sampleCount, uint64_t fileLength, bool& pastEnd,
                 const std::function<void(const Sample&)>& visit)
{
    auto* toChunk = dynamic_cast<CZtLumriQTDataAtom*>(track.GetSampleToChunk());
    CZtLumriQTChunkOffset* offsets = track.GetChunkOffsets();
    CZtLumriQTSampleSize* sizes = track.GetSampleSizes();
    if (!toChunk || !offsets || !sizes)
        return;
    const uint32_t entries = toChunk->EntriesHeld(12);
    const uint32_t chunks = offsets->EntriesHeld(offsets->GetType() == QtType("co64") ? 8 : 4);
    const uint32_t uniform = sizes->GetUniformSize();
    // Samples past the sizes listed have no size of their own.
    const uint64_t listed = uniform ? sampleCount : std::min<uint64_t>(sampleCount, sizes->SizesHeld());
    uint64_t index = 0;
    uint32_t chunk = 1;
    for (uint32_t e = 0; e < entries && index < listed; ++e)
    {
        const uint64_t at = 16 + 12 * uint64_t(e);
        const uint32_t first = toChunk->DataU32(at);
        const uint32_t perChunk = toChunk->DataU32(at + 4);
        const uint32_t description = toChunk->DataU32(at + 8);
        const uint64_t last = e + 1 < entries ? uint64_t(toChunk->DataU32(at + 12)) - 1 : uint64_t(chunks);
        if (first < chunk)
            continue;
        for (uint64_t c = first; c <= last && c <= chunks && index < listed; ++c, chunk = uint32_t(c))
        {
            uint64_t position = offsets->GetChunkOffset(static_cast<int32_t>(c));
            for (uint32_t s = 0; s < perChunk && index < listed; ++s, ++index)
            {
                const uint32_t size = uniform ? uniform : sizes->DataU32(20 + 4 * index);
                if (position > fileLength || size > fileLength - position)
                {
                    // The rest of this chunk lies past the end as well.
                    pastEnd = true;
                    index += perChunk - s;
                    break;
                }
                visit(Sample{index, position, size, description});
                position += size;
            }
        }
    }
}

// Ascending 1-based sample numbers of a sync table, read one at a time.
class SyncCursor
{
public:
    explicit SyncCursor(CZtLumriQTFileElement* table)
        : m_table(dynamic_cast<CZtLumriQTDataAtom*>(table)), m_count(m_table ? m_table->EntriesHeld(4) : 0)
    {
        if (m_count)
            m_next = m_table->DataU32(16);
    }
    bool Empty() const { return m_count == 0; }
    uint32_t Next() const { return m_next; }
    void Follow(uint64_t n)
    {
        if (n > m_next && m_cursor < m_count)
            m_next = m_table->DataU32(16 + 4 * uint64_t(m_cursor++));
    }

private:
    CZtLumriQTDataAtom* m_table;
    uint32_t m_count;
    uint32_t m_next = 0;
    uint32_t m_cursor = 1;
};

} // namespace

uint32_t CZtLumriQTFile::BuildFrameMap(CXMFMetaChannel* channel, CZtLumriQTTrack& track)
{
    if (!channel)
        return kOk;
    CLumriFrameMap* base = nullptr;
    GetChannelFrameMap(&base, channel);
    auto* map = dynamic_cast<CLumriVariableFrameSizeMap*>(base);
    const int32_t count = track.GetSampleCount();
    if (!map || count <= 0)
        return kOk;
    CLumriVideoFormat* format = nullptr;
    GetChannelVideoFormat(&format, channel);
    const uint64_t codec = format ? format->GetCodec() : 0;
    const bool mpeg2 = codec == CLumriVideoFormat::kCodecMpeg2Lgop;
    const bool avc = codec == CLumriVideoFormat::kCodecAvc;
    try
    {
        const uint64_t fileLength = static_cast<uint64_t>(std::max<int64_t>(GetFileLength(), 0));
        map->Grow(SamplesToReserve(track, uint64_t(count), fileLength));
        bool pastEnd = false;
        SyncCursor sync(track.GetSyncSamples());
        SyncCursor partial(track.GetPartialSyncSamples());
        const std::string* dependencies = track.GetSampleDependencyData();
        if (mpeg2)
        {
            map->SetGopUnitHook(dependencies ? &QtMpeg2GopIFrameBytes : &QtMpeg2GopRange);
            map->SetGopSplitHook(dependencies ? &QtMpeg2RefineLeadingFrames : &QtMpeg2NoRefine);
        }
        bool afterSync = false;
        struct Pending
        {
            uint64_t index = 0;
            uint64_t position = 0;
            uint32_t size = 0;
            uint8_t type = 0;
            uint8_t parameterSet = 0;
        } pending;
        auto add = [map](uint64_t index, uint64_t position, uint32_t size, uint8_t type, uint8_t parameterSet) {
            const auto delta = static_cast<int8_t>(static_cast<int64_t>(index) - int64_t(map->GetFrameCount()));
            map->AddFrame(position, size, type, delta, parameterSet);
        };
        WalkSamples(track, uint64_t(count), fileLength, pastEnd, [&](const Sample& sample) {
            const uint64_t n = sample.index + 1;
            sync.Follow(n);
            partial.Follow(n);
            const uint8_t parameterSet = static_cast<uint8_t>(sample.descriptionIndex - 1);
            const bool isSync = !sync.Empty() && n == sync.Next();
            const bool isPartial = !partial.Empty() && n == partial.Next();
            uint8_t type = 1;
            bool atOnce = false;
            const uint64_t dependencyAt = 12 + sample.index;
            const bool disposable = dependencies && dependencyAt < dependencies->size() &&
                                    (static_cast<uint8_t>((*dependencies)[dependencyAt]) & 0x08);
            if ((sync.Empty() && partial.Empty()) || isSync || isPartial)
            {
                type = 0;
                afterSync = isSync;
            }
            else if (disposable)
            {
                if (afterSync)
                {
                    type = mpeg2 ? 4 : 3;
                    atOnce = true;
                }
                else if (avc)
                    type = 1;
                else
                {
                    type = 2;
                    atOnce = true;
                }
            }
            else if (dependencies)
            {
                type = 1;
                afterSync = false;
            }
            else
            {
                type = mpeg2 ? 4 : 1;
                afterSync = mpeg2;
            }
            if (atOnce)
            {
                add(sample.index, sample.position, sample.size, type, parameterSet);
                return;
            }
            if (pending.size != 0)
                add(pending.index, pending.position, pending.size, pending.type, pending.parameterSet);
            pending = Pending{sample.index, sample.position, sample.size, type, parameterSet};
        });
        if (pending.size != 0)
            add(pending.index, pending.position, pending.size, pending.type, pending.parameterSet);
        if (pastEnd)
            AddReport(kSamplesPastEnd);
    }
    catch (const std::exception&)
    {
        AddReport("An EXCEPTION occurred while trying to produce the LumriFrameMap!");
    }
    return kOk;
}

uint32_t CZtLumriQTFile::BuildSampleMap(CXMFMetaChannel* channel, CZtLumriQTTrack& track)
{
    if (!channel)
        return kOk;
    CLumriAudioFormat* format = nullptr;
    const uint32_t rc = FetchChannelAudioFormat(&format, channel);
    if (!format)
        return rc;
    CLumriSampleMap* base = nullptr;
    GetChannelSampleMap(&base, channel);
    auto* map = dynamic_cast<CLumriVariableSamplePacketSizeMap*>(base);
    if (!map)
        return kOk;
    bool varies = false;
    uint64_t duration = 0;
    CZtLumriQTTimeToSam* times = track.GetTimeToSample();
    if (format->GetAudioCodecFlag() == CLumriAudioFormat::kCodecAac)
        duration = m_aacFrameLength;
    else if (times)
        duration = static_cast<uint64_t>(std::max(0, times->GetDefaultSampleDuration(varies)));
    const int32_t count = track.GetSampleCount();
    if (count <= 0)
        return kOk;
    const uint32_t frameBytes = format->GetChannelCount() * (format->GetBitsPerSample() / 8);
    try
    {
        int64_t start = 0;
        if (duration == 1)
        {
            // One time unit per sample: one packet per chunk.
            auto* toChunk = dynamic_cast<CZtLumriQTDataAtom*>(track.GetSampleToChunk());
            CZtLumriQTChunkOffset* offsets = track.GetChunkOffsets();
            if (!toChunk || !offsets)
                return kOk;
            const uint32_t entries = toChunk->EntriesHeld(12);
            const uint32_t chunks = offsets->EntriesHeld(offsets->GetType() == QtType("co64") ? 8 : 4);
            if (entries == 0)
                return kOk;
            map->Grow(chunks);
            uint32_t entry = 0;
            for (uint32_t j = 1; j <= chunks && start < int64_t(count); ++j)
            {
                if (entry + 1 < entries && j >= toChunk->DataU32(16 + 12 * uint64_t(entry + 1)))
                    ++entry;
                const uint32_t perChunk = toChunk->DataU32(16 + 12 * uint64_t(entry) + 4);
                map->AddSamplePacket(start, static_cast<int64_t>(offsets->GetChunkOffset(static_cast<int32_t>(j))),
                                     perChunk, int64_t(perChunk) * frameBytes, 0, 0);
                start += perChunk;
            }
            return kOk;
        }
        const uint64_t fileLength = static_cast<uint64_t>(std::max<int64_t>(GetFileLength(), 0));
        map->Grow(SamplesToReserve(track, uint64_t(count), fileLength));
        bool pastEnd = false;
        WalkSamples(track, uint64_t(count), fileLength, pastEnd, [&](const Sample& sample) {
            const uint64_t samples = varies ? (frameBytes ? sample.size / frameBytes : 0) : duration;
            map->AddSamplePacket(start, static_cast<int64_t>(sample.position), static_cast<int64_t>(samples),
                                 sample.size, 0, 0);
            start += static_cast<int64_t>(samples);
        });
        if (pastEnd)
            AddReport(kSamplesPastEnd);
    }
    catch (const std::exception&)
    {
        AddReport("An EXCEPTION occurred while trying to produce the LumriSampleMap!");
        return kMapException;
    }
    return kOk;
}
