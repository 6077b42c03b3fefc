#include "model/quicktime/QtSampleTables.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <boost/format.hpp>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CMediaFile.h"
#include "model/quicktime/QtHeaderBoxes.h"

namespace {

using boost::format;

// Five values a line, by printf's rules: "<index>  value (value)" starts a
// line.
std::string FiveColumns(const std::vector<uint32_t>& values)
{
    std::string text;
    char line[64];
    for (size_t i = 0; i < values.size(); ++i)
    {
        const unsigned v = values[i];
        if (i % 5 == 0)
            std::snprintf(line, sizeof line, "<%6.d>  %#.8x (%10.d)", static_cast<int>(i), v, v);
        else if (i % 5 == 4)
            std::snprintf(line, sizeof line, "        %#.8x (%10.d)\r\n", v, v);
        else
            std::snprintf(line, sizeof line, "        %#.8x (%10.d)", v, v);
        text += line;
    }
    return text;
}

std::string SizeAndEntries(uint64_t size, uint32_t entries)
{
    return (format("  Size = 0x%08x (%d)\r\n") % size % size).str() +
           (format("  Entries = 0x%08x (%d)\r\n") % entries % entries).str();
}

// The entry count taken as signed: 2^31 or more counts as none.
uint32_t SignedEntries(const CZtLumriQTDataAtom& table, uint64_t entryBytes)
{
    return static_cast<int32_t>(table.DataU32(12)) > 0 ? table.EntriesHeld(entryBytes) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Time to sample

uint32_t CZtLumriQTTimeToSam::SumOfSampleCounts() const
{
    uint32_t sum = 0;
    const uint32_t entries = SignedEntries(*this, 8);
    for (uint32_t i = 0; i < entries; ++i)
        sum += DataU32(16 + 8 * uint64_t(i));
    return sum;
}

int32_t CZtLumriQTTimeToSam::GetDefaultSampleDuration(bool& varies) const
{
    varies = false;
    int32_t delta = 0;
    int64_t gathered = 0;
    const uint32_t entries = SignedEntries(*this, 8);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const int32_t count = static_cast<int32_t>(DataU32(16 + 8 * uint64_t(i)));
        const int32_t d = static_cast<int32_t>(DataU32(20 + 8 * uint64_t(i)));
        if (delta == 0)
        {
            delta = d;
            gathered = count;
        }
        else if (d == delta)
        {
            gathered += count;
        }
        else
        {
            varies = true;
            if (count > gathered)
            {
                delta = d;
                gathered = count;
            }
        }
    }
    return delta;
}

int32_t CZtLumriQTTimeToSam::GetMostCommonDuration() const
{
    bool varies = false;
    return GetDefaultSampleDuration(varies);
}

bool CZtLumriQTTimeToSam::GetSampleDurations(std::vector<uint32_t>& durations, int64_t& total, double& average) const
{
    durations.clear();
    total = 0;
    average = 0;
    if (m_data.empty())
        return true;
    const uint32_t entries = SignedEntries(*this, 8);
    uint64_t samples = 0;
    for (uint32_t i = 0; i < entries; ++i)
    {
        const int32_t count = static_cast<int32_t>(DataU32(16 + 8 * uint64_t(i)));
        samples += count > 0 ? uint64_t(count) : 0;
    }
    // A table that claims more samples than any track holds is refused
    // before anything is allocated.
    if (samples > kMaxSamples)
        return false;
    durations.reserve(samples);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const int32_t count = static_cast<int32_t>(DataU32(16 + 8 * uint64_t(i)));
        const uint32_t d = DataU32(20 + 8 * uint64_t(i));
        for (int32_t n = 0; n < count; ++n)
        {
            durations.push_back(d);
            total += static_cast<int32_t>(d);
        }
    }
    average = durations.empty() ? std::numeric_limits<double>::quiet_NaN()
                                : static_cast<double>(total) / static_cast<double>(durations.size());
    return true;
}

std::string CZtLumriQTTimeToSam::GetDataText()
{
    std::string text = GetReportText() + SizeAndEntries(GetSize(), DataU32(12));
    const uint32_t entries = EntriesHeld(8);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const uint32_t count = DataU32(16 + 8 * uint64_t(i));
        const uint32_t delta = DataU32(20 + 8 * uint64_t(i));
        text += (format("   0x%08x (%10.d)   0x%08x (%10.d)\r\n") % count % count % delta % delta).str();
    }
    return text;
}

// ---------------------------------------------------------------------------
// Sample to chunk, sample sizes, chunk offsets

std::string CZtLumriQTSampleToChunk::GetDataText()
{
    std::string text = GetReportText() + SizeAndEntries(GetSize(), DataU32(12));
    const uint32_t entries = EntriesHeld(12);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const uint64_t at = 16 + 12 * uint64_t(i);
        const uint32_t a = DataU32(at), b = DataU32(at + 4), c = DataU32(at + 8);
        text += (format("   0x%08x (%10.d)   0x%08x (%10.d)   0x%08x (%10.d)\r\n") % a % a % b % b % c % c).str();
    }
    return text;
}

bool CZtLumriQTSampleSize::AfterRead()
{
    const uint64_t needed = GetUniformSize() != 0 ? 20 : 20 + 4 * uint64_t(GetSampleCount());
    if (GetSize() >= needed)
        return true;
    AddReport((format("Calculated atom size (%d) exceeds parsed/expected atom size (%d).") % needed % GetSize()).str());
    return false;
}

uint32_t CZtLumriQTSampleSize::SizesHeld() const
{
    const uint64_t held = m_data.size() > 20 ? (m_data.size() - 20) / 4 : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(GetSampleCount(), held));
}

uint32_t CZtLumriQTSampleSize::GetSampleSizeAt(uint64_t index) const
{
    if (GetUniformSize() != 0)
        return index < GetSampleCount() ? GetUniformSize() : 0;
    return index < GetSampleCount() ? DataU32(20 + 4 * index) : 0;
}

std::string CZtLumriQTSampleSize::GetDataText()
{
    if (!m_reportText.empty())
        return CMediaFileElement::GetDataText();
    std::string text = GetReportText();
    text += (format("  %-12s = 0x%08x (%d)\r\n") % "Size" % GetSize() % GetSize()).str();
    text += (format("  %-12s = 0x%08x (%d)\r\n") % "Sample Size" % GetUniformSize() % GetUniformSize()).str();
    text += (format("  %-12s = 0x%08x (%d)\r\n") % "# Entries" % GetSampleCount() % GetSampleCount()).str();
    if (GetUniformSize() == 0)
    {
        std::vector<uint32_t> sizes;
        for (uint64_t i = 0; i < GetSampleCount() && DataHas(20 + 4 * i, 4); ++i)
            sizes.push_back(DataU32(20 + 4 * i));
        text += FiveColumns(sizes);
    }
    return text;
}

uint64_t CZtLumriQTChunkOffset::GetChunkOffset(int32_t index) const
{
    // Chunks are numbered from 1; anything else names no chunk.
    if (index < 1 || uint32_t(index) > DataU32(12))
        return 0;
    return DataU32(16 + 4 * (uint64_t(index) - 1));
}

std::string CZtLumriQTChunkOffset::GetDataText()
{
    if (!m_reportText.empty())
        return CMediaFileElement::GetDataText();
    std::vector<uint32_t> offsets;
    const uint32_t entries = EntriesHeld(4);
    for (uint32_t i = 0; i < entries; ++i)
        offsets.push_back(DataU32(16 + 4 * uint64_t(i)));
    return SizeAndEntries(GetSize(), DataU32(12)) + FiveColumns(offsets);
}

uint64_t CZtLumriQTChunkOffset64::GetChunkOffset(int32_t index) const
{
    if (index < 1 || uint32_t(index) > DataU32(12))
        return 0;
    return DataU64(16 + 8 * (uint64_t(index) - 1));
}

std::string CZtLumriQTChunkOffset64::GetDataText()
{
    if (!m_reportText.empty())
        return CMediaFileElement::GetDataText();
    std::string text = SizeAndEntries(GetSize(), DataU32(12));
    const uint32_t entries = EntriesHeld(8);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const uint64_t offset = DataU64(16 + 8 * uint64_t(i));
        text += (format("<%6.d>     0x%x (%d)\r\n") % i % offset % offset).str();
    }
    return text;
}

// ---------------------------------------------------------------------------
// Track lookups

CZtLumriQTFileElement* CZtLumriQTTrack::Table(uint32_t type, bool load)
{
    CZtLumriQTFileElement* table = FindChild(GetSampleTable(), type);
    if (table && load)
        table->GetChildren();
    return table;
}

const std::string* CZtLumriQTTrack::DataOf(CZtLumriQTFileElement* element)
{
    return element && !element->GetData().empty() ? &element->GetData() : nullptr;
}

CQtMediaHeader* CZtLumriQTTrack::GetMediaHeader()
{
    return dynamic_cast<CQtMediaHeader*>(FindChild(FindChild(this, QtType("mdia")), QtType("mdhd")));
}

CQtTrackHeaderBox* CZtLumriQTTrack::GetTrackHeader()
{
    return dynamic_cast<CQtTrackHeaderBox*>(FindChild(this, QtType("tkhd")));
}

CQtEditListAtom* CZtLumriQTTrack::GetEditList()
{
    return dynamic_cast<CQtEditListAtom*>(FindChild(FindChild(this, QtType("edts")), QtType("elst")));
}

CZtLumriQTFileElement* CZtLumriQTTrack::GetSampleTable()
{
    return FindChild(FindChild(FindChild(this, QtType("mdia")), QtType("minf")), QtType("stbl"));
}

CZtLumriQTFileElement* CZtLumriQTTrack::GetSampleDesc() { return Table(QtType("stsd"), true); }
CZtLumriQTTimeToSam* CZtLumriQTTrack::GetTimeToSample()
{
    return dynamic_cast<CZtLumriQTTimeToSam*>(Table(QtType("stts"), false));
}
CZtLumriQTFileElement* CZtLumriQTTrack::GetSampleToChunk() { return Table(QtType("stsc"), false); }
CZtLumriQTSampleSize* CZtLumriQTTrack::GetSampleSizes()
{
    return dynamic_cast<CZtLumriQTSampleSize*>(Table(QtType("stsz"), false));
}
CZtLumriQTChunkOffset* CZtLumriQTTrack::GetChunkOffsets()
{
    if (auto* wide = dynamic_cast<CZtLumriQTChunkOffset*>(Table(QtType("co64"), false)))
        return wide;
    return dynamic_cast<CZtLumriQTChunkOffset*>(Table(QtType("stco"), false));
}
CZtLumriQTFileElement* CZtLumriQTTrack::GetSyncSamples() { return Table(QtType("stss"), true); }
CZtLumriQTFileElement* CZtLumriQTTrack::GetPartialSyncSamples() { return Table(QtType("stps"), true); }
CZtLumriQTFileElement* CZtLumriQTTrack::GetSampleDependencies() { return Table(QtType("sdtp"), true); }

const std::string* CZtLumriQTTrack::GetSampleDescData() { return DataOf(GetSampleDesc()); }
const std::string* CZtLumriQTTrack::GetTimeToSampleData() { return DataOf(GetTimeToSample()); }
const std::string* CZtLumriQTTrack::GetSampleToChunkData() { return DataOf(GetSampleToChunk()); }
const std::string* CZtLumriQTTrack::GetSampleSizeData() { return DataOf(GetSampleSizes()); }
const std::string* CZtLumriQTTrack::GetChunkOffsetData() { return DataOf(GetChunkOffsets()); }
const std::string* CZtLumriQTTrack::GetSyncSampleData() { return DataOf(GetSyncSamples()); }
const std::string* CZtLumriQTTrack::GetPartialSyncSampleData() { return DataOf(GetPartialSyncSamples()); }
const std::string* CZtLumriQTTrack::GetSampleDependencyData() { return DataOf(GetSampleDependencies()); }

bool CZtLumriQTTrack::HandlerIs(uint32_t subtype)
{
    auto* handler = dynamic_cast<CQtHandlerRefBox*>(FindChild(FindChild(this, QtType("mdia")), QtType("hdlr")));
    return handler && handler->GetHandlerType() == subtype;
}

int32_t CZtLumriQTTrack::GetSampleCount()
{
    if (m_sampleCount >= 0)
        return m_sampleCount;
    CZtLumriQTTimeToSam* times = GetTimeToSample();
    // Sums past 2^31 samples are no track this system plays; they read as none.
    const uint32_t sum = times ? times->SumOfSampleCounts() : 0;
    m_sampleCount = static_cast<int32_t>(sum) >= 0 ? static_cast<int32_t>(sum) : 0;
    return m_sampleCount;
}

// ---------------------------------------------------------------------------
// Movie data and its display children

CZtLumriQTVideoSample::CZtLumriQTVideoSample(CMediaFileElement* parent, uint64_t start, uint64_t size)
    : CZtLumriQTFileElement(parent, start, kType)
{
    SetPayloadOffset(start);
    SetSize(size);
}

bool CZtLumriQTVideoSample::IsSelfContained()
{
    GetChildren();
    uint32_t head = 0;
    for (size_t i = 0; i < 4 && i < m_data.size(); ++i)
        head = (head << 8) | static_cast<uint8_t>(m_data[i]);
    return head != 0x000001B6;
}

CZtIPEQTAudioSample::CZtIPEQTAudioSample(CMediaFileElement* parent, uint64_t start, uint64_t size)
    : CZtLumriQTFileElement(parent, start, kType)
{
    SetPayloadOffset(start);
    SetSize(size);
}

CMediaFileElement::ElementList& CZtLumriQTMovieData::ReadChildren(const std::shared_ptr<CIpeByteStream>&)
{
    if (!m_data.empty() || !m_children.empty() || IsExpanded())
        return m_children;
    CMediaFile* file = GetRootFile();
    if (!file)
        return m_children;
    constexpr uint64_t kDone = 0x7FFFFFFFFFFFFFFF;
    struct Video
    {
        CLumriFrameMap* map = nullptr;
        CLumriFrameIndex index;
        bool done = true;
    };
    struct Audio
    {
        CLumriSampleMap* map = nullptr;
        CLumriAudioFormat* format = nullptr;
        CLumriPacketIndex packet;
        bool done = true;
    };
    std::vector<Video> videos(file->GetVideoChannelCount());
    std::vector<Audio> audios(file->GetAudioChannelCount());
    uint16_t channel = 0;
    for (Video& video : videos)
    {
        if (file->FindNextVideoChannel(channel) != CMediaFile::kOk)
            break;
        file->GetFrameMapAt(&video.map, channel++);
        video.done = !video.map || !video.map->GetFrameIndex(0, video.index);
    }
    channel = 0;
    for (Audio& audio : audios)
    {
        if (file->FindNextAudioChannel(channel) != CMediaFile::kOk)
            break;
        file->GetSampleMapAt(&audio.map, channel);
        file->GetAudioFormatAt(&audio.format, channel++);
        audio.done = !audio.map || !audio.format ||
                     !audio.map->GetFirstPacketForSamples(*audio.format, 0,
                                                          static_cast<int64_t>(audio.format->GetSampleCount()),
                                                          audio.packet);
    }
    for (;;)
    {
        // The earliest entry; on equal starts video before audio, lower
        // channels first.
        Video* nextVideo = nullptr;
        Audio* nextAudio = nullptr;
        uint64_t best = kDone;
        for (Video& video : videos)
            if (!video.done && video.index.GetFrameStart() < best)
            {
                best = video.index.GetFrameStart();
                nextVideo = &video;
            }
        for (Audio& audio : audios)
            if (!audio.done && static_cast<uint64_t>(audio.packet.GetPacketStart()) < best)
            {
                best = static_cast<uint64_t>(audio.packet.GetPacketStart());
                nextAudio = &audio;
                nextVideo = nullptr;
            }
        if (nextVideo)
        {
            AddChild(new CZtLumriQTVideoSample(this, best, nextVideo->index.GetFrameSize()));
            const uint64_t following = nextVideo->index.GetFrameNumber() + 1;
            nextVideo->done = !nextVideo->map->GetFrameIndex(following, nextVideo->index);
        }
        else if (nextAudio)
        {
            const CLumriPacketIndex& packet = nextAudio->packet;
            AddChild(new CZtIPEQTAudioSample(this, best, static_cast<uint64_t>(packet.GetPacketSize())));
            const int64_t first = packet.GetSampleNumber() + packet.GetSampleCount();
            nextAudio->done = packet.GetSampleCount() <= 0 ||
                              !nextAudio->map->GetFirstPacketForSamples(
                                  *nextAudio->format, first,
                                  static_cast<int64_t>(nextAudio->format->GetSampleCount()) + 1, nextAudio->packet);
        }
        else
        {
            break;
        }
    }
    return m_children;
}
