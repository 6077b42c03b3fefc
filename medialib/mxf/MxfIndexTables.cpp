// Index table segments into frame and sample maps. Every count, offset and
// array index taken from a segment is checked before use: a segment that
// does not hold together is reported and ends the index read with a code.
#include "mxf/CMXFFileParserZarkit.h"

#include <algorithm>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"

using namespace zarkit;

namespace {

const KLVKey kGcElementPattern{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01};
const KLVKey kPrivatePicture1{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0E, 0x04, 0x03, 0x01};
const KLVKey kPrivatePicture2{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0E, 0x06, 0x7F, 0x03};

// More edit units than this in one map is no real clip: a longer count
// comes from a damaged or hostile index.
constexpr int64_t kMaxEditUnits = int64_t(1) << 24;

const char kDeltaA[] = "Unable to determine delta entries(a) ";
const char kDeltaB[] = "Unable to determine delta entries(b) ";
const char kDeltaC[] = "Unable to determine delta entries(c) ";
const char kBerText[] = "Unable to determine BER length";
const char kZeroText[] = "An index table segment editUnitByteCount is zero. ";

bool IsPictureKey(const KLVKey& key)
{
    const bool pictureByte = key[12] == 0x05 || key[12] == 0x15;
    if (key.matches(kGcElementPattern))
        return pictureByte || key[12] == 0x18;
    return pictureByte && (key.matches(kPrivatePicture1) || key.matches(kPrivatePicture2));
}

bool IsSoundKey(const KLVKey& key) { return key.matches(kGcElementPattern) && (key[12] == 0x06 || key[12] == 0x16); }

} // namespace

uint8_t CMXFFileParserZarkit::FrameTypeOfFlags(uint8_t flags)
{
    switch (flags & 3)
    {
    case 0: return CLumriFrameIndex::kI;
    case 2: return CLumriFrameIndex::kP;
    case 1: return CLumriFrameIndex::kB;
    default: return (flags & 0x10) && !(flags & 0x20) ? CLumriFrameIndex::kBB : CLumriFrameIndex::kB;
    }
}

bool CMXFFileParserZarkit::ReadAt(uint64_t position, uint8_t* buffer, size_t count, size_t* got)
{
    if (got)
        *got = 0;
    if (!input || position > static_cast<uint64_t>(INT64_MAX))
        return false;
    input->clear();
    input->seekg(static_cast<std::streamoff>(position));
    if (input->fail())
        return false;
    input->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    const auto n = static_cast<size_t>(input->gcount());
    input->clear();
    if (got)
        *got = n;
    return n > 0 || count == 0;
}

uint64_t CMXFFileParserZarkit::StreamSize()
{
    if (!input)
        return 0;
    input->clear();
    input->seekg(0, std::ios::end);
    const std::streamoff end = input->tellg();
    input->clear();
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

const CMXFFileParserZarkit::PartitionEntry* CMXFFileParserZarkit::PartitionForBodySID(uint32_t bodySID) const
{
    for (const PartitionEntry& entry : partitions)
        if (entry.pack.bodySID == bodySID)
            return &entry;
    return partitions.empty() ? nullptr : &partitions.front();
}

uint64_t CMXFFileParserZarkit::EssenceStart(const PartitionEntry* entry) const
{
    if (!entry)
        return 0;
    return entry->pack.thisPartition + entry->pack.headerByteCount + entry->pack.indexByteCount + entry->essenceOffset;
}

uint64_t CMXFFileParserZarkit::StreamToFile(uint32_t bodySID, uint64_t streamOffset)
{
    // Index entries count bytes of the essence container; the body
    // partitions say where each stretch of it lies in the file. The
    // stretches of the body are kept sorted, made again when partitions
    // were added or another body is asked for.
    if (bodyMapSID != bodySID || bodyMapPartitions != partitions.size())
    {
        bodyMap.clear();
        for (const PartitionEntry& entry : partitions)
            if (entry.pack.bodySID == bodySID && !entry.pack.isGenericStream())
                bodyMap.emplace_back(entry.pack.bodyOffset, EssenceStart(&entry));
        // Stable: of equal body offsets the later partition wins below.
        std::stable_sort(bodyMap.begin(), bodyMap.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        bodyMapSID = bodySID;
        bodyMapPartitions = partitions.size();
    }
    auto after = std::upper_bound(bodyMap.begin(), bodyMap.end(), streamOffset,
                                  [](uint64_t offset, const auto& stretch) { return offset < stretch.first; });
    if (after == bodyMap.begin())
    {
        const PartitionEntry* entry = PartitionForBodySID(bodySID);
        return entry ? EssenceStart(entry) + streamOffset : streamOffset;
    }
    --after;
    return after->second + (streamOffset - after->first);
}

void CMXFFileParserZarkit::ReportAndThrow(const char* text, int code)
{
    mediaFile->AddParseError(1, text);
    throw code;
}

void CMXFFileParserZarkit::FindEssenceElements(uint64_t position, uint64_t length, std::vector<EssenceElement>& pictures,
                                               std::vector<EssenceElement>& sounds)
{
    pictures.clear();
    sounds.clear();
    uint64_t at = position;
    while (length != 0 && at < position + length)
    {
        uint8_t bytes[512];
        input->clear();
        input->seekg(static_cast<std::streamoff>(at));
        if (input->fail())
            ReportAndThrow(kDeltaA, kMxfReadError);
        input->read(reinterpret_cast<char*>(bytes), sizeof bytes);
        const auto got = static_cast<size_t>(input->gcount());
        input->clear();
        if (got < 17)
            ReportAndThrow(kDeltaB, kMxfReadError);
        BerLength ber;
        try
        {
            ber = decodeBerLength(bytes + 16, got - 16);
        }
        catch (const std::exception&)
        {
            ReportAndThrow(kDeltaC, kMxfReadError);
        }
        if (ber.length > 0xFFFFFFFFu)
            ReportAndThrow(kDeltaC, kMxfReadError);
        const KLVKey key(bytes);
        EssenceElement element;
        element.headerLength = 16u + ber.size;
        element.end = element.headerLength + ber.length;
        element.keyOffset = at - position;
        if (IsPictureKey(key))
            pictures.push_back(element);
        else if (IsSoundKey(key))
            sounds.push_back(element);
        at += element.end;
    }
}

int32_t CMXFFileParserZarkit::FindPictureDelta(const IndexTableSegment& segment)
{
    if (segment.indexEntries.empty() || segment.deltaEntries.empty())
        return 1;
    const IndexEntry& first = segment.indexEntries.front();
    for (size_t i = 0; i < segment.deltaEntries.size(); ++i)
    {
        const DeltaEntry& delta = segment.deltaEntries[i];
        uint64_t offset = first.streamOffset + delta.elementDelta;
        if (delta.slice > 0)
        {
            if (delta.slice > first.sliceOffset.size())
                return 1;
            offset += first.sliceOffset[delta.slice - 1];
        }
        uint8_t key[16];
        size_t got = 0;
        if (!ReadAt(StreamToFile(segment.bodySID, offset), key, sizeof key, &got) || got != sizeof key)
            return 1;
        if (key[12] == 0x05 || key[12] == 0x15 || key[12] == 0x18)
            return static_cast<int32_t>(i);
    }
    return 1;
}

uint32_t CMXFFileParserZarkit::ReadBerLengthSize(uint64_t position)
{
    uint8_t first = 0;
    size_t got = 0;
    if (!ReadAt(position, &first, 1, &got) || got != 1)
        ReportAndThrow(kBerText, kMxfReadError);
    if (first < 0x80)
        return 1;
    const uint32_t n = first & 0x7Fu;
    if (n < 1 || n > 8)
        ReportAndThrow(kBerText, kMxfReadError);
    return 1 + n;
}

uint64_t CMXFFileParserZarkit::ReadKlvLength(uint64_t position)
{
    uint8_t bytes[128];
    size_t got = 0;
    if (!ReadAt(position, bytes, sizeof bytes, &got) || got < 17)
        ReportAndThrow(kBerText, kMxfReadError);
    try
    {
        const BerLength ber = decodeBerLength(bytes + 16, got - 16);
        if (ber.length <= 0xFFFFFFFFu)
            return ber.length;
    }
    catch (const std::exception&)
    {
    }
    mediaFile->AddParseError(1, kBerText);
    return 0;
}

uint32_t CMXFFileParserZarkit::PictureElementSize(uint64_t key, uint64_t span)
{
    // The key and the longest length field.
    constexpr size_t kHeader = 25;
    if (key < headerWindowOffset || key - headerWindowOffset + kHeader > headerWindow.size())
    {
        // Small elements lie close together: one read serves many keys.
        const size_t want = span != 0 && span < 16384 ? 65536 : kHeader;
        headerWindow.resize(want);
        size_t got = 0;
        if (!ReadAt(key, headerWindow.data(), want, &got) || got < 17)
        {
            headerWindow.clear();
            ReportAndThrow(kDeltaB, kMxfReadError);
        }
        headerWindow.resize(got);
        headerWindowOffset = key;
    }
    const size_t at = static_cast<size_t>(key - headerWindowOffset);
    const size_t have = std::min(kHeader, headerWindow.size() - at);
    if (have < 17)
        ReportAndThrow(kDeltaB, kMxfReadError);
    BerLength ber;
    try
    {
        ber = decodeBerLength(headerWindow.data() + at + 16, have - 16);
    }
    catch (const std::exception&)
    {
        ReportAndThrow(kDeltaC, kMxfReadError);
    }
    const uint64_t size = 16u + ber.size + ber.length;
    // An element longer than the room the index gives it, or than a frame
    // entry holds, means index and essence disagree.
    if (ber.length > 0xFFFFFFFFu - 32 || (span != 0 && size > span))
        ReportAndThrow(kDeltaC, kMxfReadError);
    return static_cast<uint32_t>(size);
}

uint32_t CMXFFileParserZarkit::SoundBytesPerSample(uint32_t channel) const
{
    if (channel >= soundDescriptors.size())
        return 0;
    const auto& d = soundDescriptors[channel];
    const uint32_t bits = d->hasQuantizationBits() ? d->getQuantizationBits() : 0;
    const uint32_t channels = d->hasChannelCount() ? d->getChannelCount() : 0;
    return bits / 8 * channels;
}

uint32_t CMXFFileParserZarkit::MeasureAudioSamples(int64_t unit, int64_t position, uint32_t channel)
{
    if (unit > 4 || unit < 0 || position < 0)
        return audioCadence[static_cast<size_t>(((unit % 5) + 5) % 5)];
    const int32_t numerator = PictureEditRate().numerator;
    if (channel == 0 && (numerator == 30000 || numerator == 60000))
    {
        const uint32_t perSample = SoundBytesPerSample(0);
        if (perSample == 0)
            ReportAndThrow("An index table segment sound descriptor is empty. ", kMxfIndexError);
        audioCadence[unit] = static_cast<uint32_t>(ReadKlvLength(static_cast<uint64_t>(position)) / perSample);
    }
    return audioCadence[unit];
}

uint32_t CMXFFileParserZarkit::MeasureAes3Samples(int64_t unit, int64_t position, uint32_t unitSize,
                                                  uint32_t headerLength, uint32_t channel)
{
    if (unit > 4 || unit < 0 || position < 0)
        return audioCadence[static_cast<size_t>(((unit % 5) + 5) % 5)];
    const int32_t numerator = PictureEditRate().numerator;
    if (channel == 0 && (numerator == 30000 || numerator == 60000))
    {
        std::vector<EssenceElement> pictures, sounds;
        FindEssenceElements(static_cast<uint64_t>(position), unitSize, pictures, sounds);
        if (!sounds.empty() && sounds.front().end >= uint64_t(headerLength) + 4)
            audioCadence[unit] = static_cast<uint32_t>((sounds.front().end - headerLength - 4) / 32);
    }
    return audioCadence[unit];
}

uint32_t CMXFFileParserZarkit::CompressedAudioSamples(uint32_t channel, int64_t unit)
{
    if (channel >= soundDescriptors.size())
        return 1024;
    const auto& d = soundDescriptors[channel];
    const MXFRational audioRate = d->hasAudioSamplingRate() ? d->getAudioSamplingRate() : MXFRational{};
    const MXFRational editRate = PictureEditRate();
    if (audioRate.denominator <= 0 || editRate.numerator <= 0)
        ReportAndThrow("An index table segment edit rate is zero. ", kMxfIndexError);
    const int64_t n = (unit + 1) * audioRate.numerator / audioRate.denominator;
    const int64_t r = (n * editRate.denominator + editRate.numerator / 2) / editRate.numerator;
    return (r % 1024) < 2048 - static_cast<int64_t>(audioCadence[0]) ? 1024 : 2048;
}

void CMXFFileParserZarkit::AddReordered(CLumriVariableFrameSizeMap* frames, uint64_t offset, uint32_t size,
                                        uint8_t type, uint32_t number)
{
    if (!frames)
        return;
    if (type < CLumriFrameIndex::kB)
    {
        if (pendingFrame.valid)
            frames->AddFrame(pendingFrame.offset, pendingFrame.size, pendingFrame.type,
                             static_cast<int8_t>(pendingFrame.number - frames->GetFrameCount()), 0);
        pendingFrame = PendingFrameEntry{offset, size, type, number, true};
        return;
    }
    frames->AddFrame(offset, size, type, static_cast<int8_t>(number - frames->GetFrameCount()), 0);
}

void CMXFFileParserZarkit::indexTableSegment(const IndexTableSegment& segment)
{
    if (openFile)
    {
        indexedEnd = std::max(indexedEnd, segment.indexStartPosition + segment.indexDuration);
        if (segment.indexDuration > 0 && !segment.indexEntries.empty() && editUnitCount >= indexedEnd)
            return;
    }
    mediaFile->m_cbg = segment.editUnitByteCount != 0;

    CLumriVariableFrameSizeMap* frames = nullptr;
    CXMFMetaChannel* video = nullptr;
    if (mediaFile->GetChannelById(&video, 0) == CMediaFile::kOk)
    {
        CLumriFrameMap* map = nullptr;
        if (mediaFile->FetchChannelFrameMap(&map, video) == CMediaFile::kOk)
            frames = dynamic_cast<CLumriVariableFrameSizeMap*>(map);
    }
    std::vector<CLumriVariableSamplePacketSizeMap*> samples;
    std::vector<CLumriAudioFormat*> formats;
    const uint16_t audioChannels = mediaFile->GetAudioChannelCount();
    for (uint32_t id = 1; id <= audioChannels; ++id)
    {
        CXMFMetaChannel* channel = nullptr;
        CLumriSampleMap* map = nullptr;
        CLumriAudioFormat* format = nullptr;
        if (mediaFile->GetChannelById(&channel, id) != CMediaFile::kOk)
            continue;
        mediaFile->FetchChannelAudioFormat(&format, channel);
        mediaFile->FetchChannelSampleMap(&map, channel);
        auto* variable = dynamic_cast<CLumriVariableSamplePacketSizeMap*>(map);
        if (format && variable)
        {
            formats.push_back(format);
            samples.push_back(variable);
        }
    }

    if (segment.indexDuration > 0 && !segment.indexEntries.empty())
        BuildVariableIndex(segment, frames, samples);
    else if (essenceKind == kEssenceMpegGop)
    {
        if (frames)
        {
            frames->SetGopUnitHook(&GetGopUnit);
            frames->SetGopSplitHook(&SplitGopFrames);
        }
        BuildGopIndex(segment, frames, samples);
    }
    else if (IsOpAtom(operationalPattern))
        BuildOpAtomIndex(segment, frames, samples);
    else
        BuildConstantIndex(segment, frames, samples);
    for (CLumriAudioFormat* format : formats)
        format->SetSampleCount(static_cast<uint64_t>(std::max<int64_t>(audioSampleTotal, 0)));
    ++indexSegmentCount;
}

void CMXFFileParserZarkit::BuildConstantIndex(const IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                                              const std::vector<CLumriVariableSamplePacketSizeMap*>& samples)
{
    const uint64_t unitSize = segment.editUnitByteCount;
    if (unitSize == 0)
        ReportAndThrow(kZeroText, kMxfIndexError);
    const uint64_t a = EssenceStart(PartitionForBodySID(segment.bodySID));
    const uint64_t size = StreamSize();
    const auto n = static_cast<int64_t>(std::min<uint64_t>(a < size ? (size - a) / unitSize : 0, kMaxEditUnits));
    if (countFromIndex)
        editUnitCount = n;
    else if (n < editUnitCount)
    {
        mediaFile->AddParseError(0, "- file appears to be truncated ");
        editUnitCount = n;
    }
    editUnitCount = std::min(editUnitCount, kMaxEditUnits);
    // Units already in the map came from an earlier report of the index.
    const int64_t first = frames ? frames->GetFrameCount() : 0;
    if (first >= editUnitCount)
        return;
    std::vector<EssenceElement> pictures, sounds;
    FindEssenceElements(a, unitSize, pictures, sounds);
    if (frames && !pictures.empty())
    {
        if (frames->GetCapacity() < editUnitCount)
            frames->Grow(static_cast<uint32_t>(editUnitCount));
        for (int64_t i = first; i < editUnitCount; ++i)
            frames->AddFrame(a + i * unitSize + pictures[0].keyOffset, static_cast<uint32_t>(pictures[0].end),
                             CLumriFrameIndex::kI, 0, 0);
    }
    if (samples.empty())
        return;
    for (auto* map : samples)
        if (map->GetCapacity() < editUnitCount)
            map->Grow(static_cast<uint32_t>(editUnitCount));
    if (essenceKind == kEssenceD10)
    {
        const uint32_t pictureHeader = pictures.empty() ? 0 : pictures[0].headerLength;
        for (int64_t i = first; i < editUnitCount; ++i)
        {
            const uint64_t unitStart = a + i * unitSize;
            uint32_t d = 0;
            for (size_t j = 0; j < samples.size(); ++j)
            {
                d = MeasureAes3Samples(i, static_cast<int64_t>(unitStart), static_cast<uint32_t>(unitSize),
                                       pictureHeader, static_cast<uint32_t>(j));
                uint64_t element = 0;
                if (j + 2 < segment.deltaEntries.size())
                    element = segment.deltaEntries[j + 2].elementDelta;
                else if (!sounds.empty())
                    element = sounds[0].keyOffset;
                samples[j]->AddSamplePacket(audioSampleTotal, static_cast<int64_t>(unitStart + pictureHeader + 4 + element),
                                            d, int64_t(d) * 32, 0, 0);
            }
            audioSampleTotal += d;
        }
        return;
    }
    if (sounds.empty())
        return;
    for (int64_t i = first; i < editUnitCount; ++i)
    {
        const uint64_t unitStart = a + i * unitSize;
        uint32_t d = 0;
        for (size_t j = 0; j < samples.size() && j < sounds.size(); ++j)
        {
            const uint64_t key = unitStart + sounds[j].keyOffset;
            d = MeasureAudioSamples(i, static_cast<int64_t>(key), static_cast<uint32_t>(j));
            samples[j]->AddSamplePacket(audioSampleTotal, static_cast<int64_t>(key + sounds[0].headerLength), d,
                                        int64_t(SoundBytesPerSample(static_cast<uint32_t>(j))) * d, 0, 0);
        }
        audioSampleTotal += d;
    }
}

void CMXFFileParserZarkit::BuildOpAtomIndex(const IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                                            const std::vector<CLumriVariableSamplePacketSizeMap*>& samples)
{
    if (countFromIndex)
        ReportAndThrow("Growing OP-Atom is not supported at this time ", kMxfIndexError);
    const uint64_t unitSize = segment.editUnitByteCount;
    if (unitSize == 0)
        ReportAndThrow(kZeroText, kMxfIndexError);
    uint64_t a = EssenceStart(PartitionForBodySID(segment.bodySID));
    const uint64_t size = StreamSize();
    const auto n = static_cast<int64_t>(std::min<uint64_t>(a < size ? (size - a) / unitSize : 0, kMaxEditUnits));
    if (n < editUnitCount)
    {
        mediaFile->AddParseError(0, "- file appears to be truncated ");
        editUnitCount = n;
    }
    editUnitCount = std::min(editUnitCount, kMaxEditUnits);
    const uint64_t clipLength = frames ? 0 : ReadKlvLength(a);
    a += ReadBerLengthSize(a + 16) + 16;
    const std::vector<DeltaEntry>& deltas = segment.deltaEntries;
    if (frames)
    {
        const int64_t first = frames->GetFrameCount();
        const uint64_t offset = deltas.size() >= 2 ? deltas[1].elementDelta : 0;
        uint64_t frameSize = unitSize;
        if (deltas.size() >= 3)
        {
            if (deltas[2].elementDelta < deltas[1].elementDelta)
                ReportAndThrow(kDeltaC, kMxfReadError);
            frameSize = deltas[2].elementDelta - deltas[1].elementDelta;
        }
        for (int64_t i = first; i < editUnitCount; ++i)
            frames->AddFrame(a + i * unitSize + offset, static_cast<uint32_t>(frameSize), CLumriFrameIndex::kI, 0, 0);
        if (first >= editUnitCount)
            return;
        for (int64_t unit = first; unit < editUnitCount; ++unit)
        {
            uint32_t count = 0;
            for (size_t k = 0; k < samples.size(); ++k)
            {
                const uint64_t position =
                    a + (k + 2 < deltas.size() ? deltas[k + 2].elementDelta : 0) + unit * unitSize;
                count = MeasureAudioSamples(unit, static_cast<int64_t>(position), static_cast<uint32_t>(k));
                samples[k]->AddSamplePacket(audioSampleTotal, static_cast<int64_t>(position), count,
                                            int64_t(SoundBytesPerSample(static_cast<uint32_t>(k))) * count, 0, 0);
            }
            audioSampleTotal += count;
        }
        return;
    }
    // An audio-only file: one packet holds every sample. Without an index
    // duration the clip's edit units may be picture frames, not samples:
    // the clip-wrapped element's length tells how many samples it holds.
    const uint32_t perSample = SoundBytesPerSample(0);
    int64_t count = segment.indexDuration;
    if (count < 1)
        count = perSample ? static_cast<int64_t>(clipLength / perSample) : editUnitCount;
    for (size_t k = 0; k < samples.size(); ++k)
        if (samples[k]->GetEntryCount() == 0)
            samples[k]->AddSamplePacket(0, static_cast<int64_t>(a), count,
                                        int64_t(SoundBytesPerSample(static_cast<uint32_t>(k))) * count, 0, 0);
    audioSampleTotal = count;
}

void CMXFFileParserZarkit::BuildVariableIndex(const IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                                              const std::vector<CLumriVariableSamplePacketSizeMap*>& samples)
{
    const int64_t known = frames ? frames->GetEntryCount() : 0;
    if (segment.indexStartPosition < known)
        return;
    if (pictureDelta < 0)
        pictureDelta = FindPictureDelta(segment);
    const uint32_t b = frames ? frames->GetFrameCount() : 0;
    const uint32_t p = pendingFrame.valid ? 1 : 0;
    if (segment.indexEntries.front().sliceOffset.empty())
    {
        BuildVariableIndexNoSlices(segment, frames, samples);
        return;
    }
    const std::vector<DeltaEntry>& deltas = segment.deltaEntries;
    const auto pd = static_cast<size_t>(pictureDelta);
    if (pd >= deltas.size())
        return;
    if (pd + 1 == deltas.size())
    {
        BuildVariableIndexPictureLast(segment, frames, p + b);
        return;
    }
    for (size_t i = 0; i < segment.indexEntries.size(); ++i)
    {
        const IndexEntry& entry = segment.indexEntries[i];
        const std::vector<uint32_t>& slices = entry.sliceOffset;
        const uint8_t nextSlice = deltas[pd + 1].slice;
        if (slices.empty() || nextSlice == 0 || nextSlice > slices.size() || deltas[pd].slice > slices.size())
            break;
        const uint64_t pictureStart =
            entry.streamOffset + deltas[pd].elementDelta + (deltas[pd].slice > 0 ? slices[deltas[pd].slice - 1] : 0);
        // No room at all for the picture is no picture either.
        if (slices[nextSlice - 1] <= deltas[pd].elementDelta)
            ReportAndThrow(kDeltaC, kMxfReadError);
        // The slice holds the picture and the fill that pads it; the entry
        // is the picture element alone.
        const uint64_t pictureKey = StreamToFile(segment.bodySID, pictureStart);
        const uint32_t size = PictureElementSize(pictureKey, slices[nextSlice - 1] - deltas[pd].elementDelta);
        AddReordered(frames, pictureKey, size, FrameTypeOfFlags(entry.flags), p + b + static_cast<uint32_t>(i));

        uint32_t count = 0;
        bool counted = false;
        for (size_t j = 0; j < samples.size(); ++j)
        {
            if (pd + j + 1 >= deltas.size())
                break;
            const DeltaEntry& delta = deltas[pd + j + 1];
            if (delta.slice > slices.size())
                ReportAndThrow(kDeltaC, kMxfReadError);
            const uint64_t key = StreamToFile(
                segment.bodySID, entry.streamOffset + (delta.slice > 0 ? slices[delta.slice - 1] : 0) + delta.elementDelta);
            int64_t packetSize;
            bool flag = false;
            if (essenceKind == kEssenceAac15 && slices.size() >= 2)
            {
                const size_t last = slices.size() - 1;
                const uint32_t from = j + 1 <= last ? slices[j] : slices[last - 1];
                const uint32_t to = j + 1 <= last ? slices[j + 1] : slices[last];
                packetSize = int64_t(to) - int64_t(from) - 20;
                count = CompressedAudioSamples(static_cast<uint32_t>(j), segment.indexStartPosition + int64_t(i));
                flag = true;
            }
            else
            {
                count = MeasureAudioSamples(segment.indexStartPosition + int64_t(i), static_cast<int64_t>(key),
                                            static_cast<uint32_t>(j));
                packetSize = int64_t(SoundBytesPerSample(static_cast<uint32_t>(j))) * count;
            }
            samples[j]->AddSamplePacket(audioSampleTotal, static_cast<int64_t>(key + 20), count, packetSize, flag, flag);
            counted = true;
        }
        if (counted)
            audioSampleTotal += count;
    }
}

void CMXFFileParserZarkit::BuildVariableIndexPictureLast(const IndexTableSegment& segment,
                                                         CLumriVariableFrameSizeMap* frames, uint32_t firstNumber)
{
    // The picture is the last element of its edit unit (a file without
    // sound): the next edit unit bounds it, and its own length tells where
    // it ends.
    const std::vector<DeltaEntry>& deltas = segment.deltaEntries;
    const DeltaEntry& picture = deltas[static_cast<size_t>(pictureDelta)];
    const std::vector<IndexEntry>& entries = segment.indexEntries;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const IndexEntry& entry = entries[i];
        if (picture.slice > entry.sliceOffset.size())
            ReportAndThrow(kDeltaC, kMxfReadError);
        const uint64_t start =
            entry.streamOffset + picture.elementDelta + (picture.slice > 0 ? entry.sliceOffset[picture.slice - 1] : 0);
        uint64_t span = 0;
        if (i + 1 < entries.size())
        {
            if (entries[i + 1].streamOffset <= start)
                ReportAndThrow(kDeltaC, kMxfReadError);
            span = entries[i + 1].streamOffset - start;
        }
        const uint64_t at = StreamToFile(segment.bodySID, start);
        AddReordered(frames, at, PictureElementSize(at, span), FrameTypeOfFlags(entry.flags),
                     firstNumber + static_cast<uint32_t>(i));
    }
}

void CMXFFileParserZarkit::BuildVariableIndexNoSlices(const IndexTableSegment& segment,
                                                      CLumriVariableFrameSizeMap* frames,
                                                      const std::vector<CLumriVariableSamplePacketSizeMap*>& samples)
{
    const std::vector<IndexEntry>& entries = segment.indexEntries;
    for (const IndexEntry& entry : entries)
        if (!entry.sliceOffset.empty())
            throw int(kMxfKitError);
    const uint32_t d = (frames ? frames->GetFrameCount() : 0) + (pendingFrame.valid ? 1 : 0);
    const uint64_t span = (segment.deltaEntries.empty() ? 0 : segment.deltaEntries.back().elementDelta) + 512;
    std::vector<EssenceElement> pictures, sounds;
    FindEssenceElements(StreamToFile(segment.bodySID, entries.front().streamOffset), span, pictures, sounds);

    auto addAudio = [&](size_t i, uint64_t unitStart) {
        uint32_t n = 0;
        bool counted = false;
        for (size_t k = 0; k < samples.size() && k < sounds.size(); ++k)
        {
            const uint64_t key = unitStart + sounds[k].keyOffset;
            n = MeasureAudioSamples(segment.indexStartPosition + int64_t(i), static_cast<int64_t>(key),
                                    static_cast<uint32_t>(k));
            samples[k]->AddSamplePacket(audioSampleTotal, static_cast<int64_t>(key + 20), n,
                                        int64_t(n) * SoundBytesPerSample(static_cast<uint32_t>(k)), 0, 0);
            counted = true;
        }
        if (counted)
            audioSampleTotal += n;
    };

    const uint64_t pictureKey = pictures.empty() ? 0 : pictures[0].keyOffset;
    for (size_t i = 0; i + 1 < entries.size(); ++i)
    {
        if ((entries[i].flags & 3) == 1)
            throw int(kMxfKitError);
        if (entries[i + 1].streamOffset < entries[i].streamOffset ||
            entries[i + 1].streamOffset - entries[i].streamOffset > 0xFFFFFFFFu)
            ReportAndThrow(kDeltaC, kMxfReadError);
        const uint64_t unitStart = StreamToFile(segment.bodySID, entries[i].streamOffset);
        const uint64_t unitSize = entries[i + 1].streamOffset - entries[i].streamOffset;
        if (pictureKey >= unitSize)
            ReportAndThrow(kDeltaC, kMxfReadError);
        AddReordered(frames, unitStart + pictureKey, PictureElementSize(unitStart + pictureKey, unitSize - pictureKey),
                     FrameTypeOfFlags(entries[i].flags), d + static_cast<uint32_t>(i));
        addAudio(i, unitStart);
    }
    const size_t last = entries.size() - 1;
    if ((entries[last].flags & 3) == 1)
        throw int(kMxfKitError);
    const uint64_t unitStart = StreamToFile(segment.bodySID, entries[last].streamOffset);
    std::vector<EssenceElement> lastPictures, lastSounds;
    FindEssenceElements(unitStart, span, lastPictures, lastSounds);
    const uint32_t size = lastPictures.empty() ? 0 : static_cast<uint32_t>(lastPictures[0].end);
    AddReordered(frames, unitStart + pictureKey, size, FrameTypeOfFlags(entries[last].flags),
                 d + static_cast<uint32_t>(last));
    addAudio(last, unitStart);
}

void CMXFFileParserZarkit::BuildGopIndex(const IndexTableSegment& segment, CLumriVariableFrameSizeMap* frames,
                                         const std::vector<CLumriVariableSamplePacketSizeMap*>& samples)
{
    CXMFMetaChannel* video = nullptr;
    uint32_t rc = mediaFile->GetChannelById(&video, 0);
    if (rc != CMediaFile::kOk)
        throw rc;
    if (!frames)
        throw uint32_t(CMediaFile::kNullArgument);
    const uint64_t base = EssenceStart(partitions.empty() ? nullptr : &partitions.front()) + 32;
    const MXFRational rate = PictureEditRate();
    const int64_t m = rate.numerator == 24000 && rate.denominator == 1001 ? 1000 : rate.denominator;
    const int64_t divisor = m * segment.indexEditRate.numerator;
    if (divisor <= 0 || rate.numerator <= 0)
        ReportAndThrow("An index table segment edit rate is zero. ", kMxfIndexError);
    const int64_t perUnit = int64_t(rate.numerator) * segment.indexEditRate.denominator / divisor;
    if (perUnit <= 0)
        ReportAndThrow("An index table segment edit rate is zero. ", kMxfIndexError);
    const std::vector<DeltaEntry>& deltas = segment.deltaEntries;
    if (deltas.size() < 3 || deltas[2].elementDelta < deltas[1].elementDelta)
        ReportAndThrow(kDeltaC, kMxfReadError);
    const uint32_t pictureSize = deltas[2].elementDelta - deltas[1].elementDelta;
    const int64_t unitSamples = perUnit * m * 8000 / rate.numerator;
    const int64_t first = frames->GetFrameCount();
    uint64_t unitStart = 0;
    for (int64_t i = first; i < std::min(editUnitCount, kMaxEditUnits); ++i)
    {
        if (i % perUnit == 0)
        {
            const int64_t u = i / perUnit;
            unitStart = uint64_t(segment.editUnitByteCount) * u + base;
            for (size_t k = 0; k < samples.size() && k + 2 < deltas.size(); ++k)
            {
                const int64_t soundSize = deltas.size() > 3 && deltas[3].elementDelta >= deltas[2].elementDelta
                                              ? deltas[3].elementDelta - deltas[2].elementDelta
                                              : 0;
                samples[k]->AddSamples(unitSamples * u,
                                       static_cast<int64_t>(uint64_t(segment.editUnitByteCount) * u +
                                                            deltas[k + 2].elementDelta + base),
                                       unitSamples, soundSize, false);
            }
        }
        frames->AddFrame(unitStart + deltas[1].elementDelta, pictureSize, CLumriFrameIndex::kNeedsRefine, 0, 0);
        audioSampleTotal += audioCadence[static_cast<size_t>(i % 5)];
    }
    audioSampleTotal /= 6;
    frames->SetCurrentGopLength(rate.numerator == 24000 ? 12 : 10);
}

bool GetGopUnit(CLumriFrameMap* map, uint64_t, uint64_t frameNumber, uint64_t* unitStart, int32_t* unitSize)
{
    CLumriFrameIndex index;
    if (!map || !map->GetStreamIndex(frameNumber, index) || index.GetFrameType() != CLumriFrameIndex::kNeedsRefine)
        return false;
    if (unitStart)
        *unitStart = index.GetFrameStart();
    if (unitSize)
        *unitSize = static_cast<int32_t>(index.GetFrameSize());
    return true;
}

bool SplitGopFrames(CLumriFrameMap* map, uint64_t, uint64_t frameNumber, const uint8_t* data, uint32_t size)
{
    auto* frames = dynamic_cast<CLumriVariableFrameSizeMap*>(map);
    CLumriFrameIndex index;
    if (!frames || !frames->GetStreamIndex(frameNumber, index))
        return false;
    // The unit's frames all point at its start until they are split.
    const uint64_t start = index.GetFrameStart();
    uint64_t first = frameNumber;
    while (first > 0 && frames->GetStreamIndex(first - 1, index) && index.GetFrameStart() == start &&
           index.GetFrameType() == CLumriFrameIndex::kNeedsRefine)
        --first;
    uint64_t end = frameNumber + 1;
    while (frames->GetStreamIndex(end, index) && index.GetFrameStart() == start &&
           index.GetFrameType() == CLumriFrameIndex::kNeedsRefine)
        ++end;
    if (!data)
        return true;

    uint64_t next = first;
    bool open = false;
    uint32_t openAt = 0;
    uint8_t openType = CLumriFrameIndex::kP;
    bool afterSequence = false;
    bool afterFiller = false;
    auto write = [&](uint32_t at) {
        // Never past the unit's own frames.
        if (next < end)
            frames->SetFrameEntry(next++, start + openAt, at - openAt, openType);
    };
    for (uint32_t at = 0; at + 4 <= size && next < end; ++at)
    {
        const uint8_t* p = data + at;
        const bool filler = p[0] == 0x7F && p[1] == 0x7F && p[2] == 0x7F && p[3] == 0x7F;
        if (!filler && !(p[0] == 0 && p[1] == 0 && p[2] == 1))
            continue;
        if (!filler && p[3] == 0xB3)
        {
            if (open && !afterSequence && !afterFiller)
                write(at);
            open = true, openAt = at, openType = CLumriFrameIndex::kI;
            afterSequence = true, afterFiller = false;
            continue;
        }
        if (!filler && p[3] != 0x00 && p[3] != 0xB6)
            continue;
        if (open && !afterSequence && !afterFiller)
            write(at);
        if (!afterSequence)
            open = true, openAt = at, openType = CLumriFrameIndex::kP;
        afterSequence = false;
        afterFiller = filler;
        // A run of filler is one code.
        if (filler)
            while (at + 4 < size && data[at + 4] == 0x7F)
                ++at;
    }
    // The last picture runs to the unit's end.
    if (open && !afterFiller && next < end)
        write(size);
    return true;
}
