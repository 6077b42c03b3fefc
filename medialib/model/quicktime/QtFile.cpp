#include "model/quicktime/QtFile.h"

#include <list>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CameraMetadata.h"
#include "model/ClipMetadataScanners.h"
#include "model/quicktime/QtHeaderBoxes.h"
#include "model/quicktime/QtSampleDescription.h"
#include "model/quicktime/QtSampleTables.h"
#include "mxf/AcquisitionMetadataReaders.h"
#include "mxf/RealTimeMetaParser.h"

namespace {

constexpr const char* kNoTrackHeader = "Track has no header atom (tkhd). ";
// Waits for a fragment still being written.
constexpr uint32_t kFragmentWaitMs = 2000;
constexpr int kFragmentWaits = 7;
constexpr uint32_t kDataWaitStepMs = 200;
constexpr uint32_t kDataWaitMs = 14000;

uint32_t TrackId(CZtLumriQTTrack& track)
{
    CQtTrackHeaderBox* header = track.GetTrackHeader();
    return header ? header->GetTrackID() : 0;
}

std::list<CZtLumriQTFileElement*> Tracks(CZtLumriQTFileElement* moov)
{
    std::list<CZtLumriQTFileElement*> tracks;
    if (moov)
        moov->GetChildrenOfType(tracks, QtType("trak"));
    return tracks;
}

bool AvcFamily(uint64_t codec)
{
    return codec == CLumriVideoFormat::kCodecAvc || codec == CLumriVideoFormat::kCodecXavc ||
           codec == CLumriVideoFormat::kCodecXavcS;
}

} // namespace

bool IsQuickTimeFile(const std::shared_ptr<CIpeByteStream>& stream)
{
    return stream && CZtLumriQTFileElement::IsQuickTimeStream(*stream);
}

CZtLumriQTFile::CZtLumriQTFile(std::shared_ptr<CIpeByteStream> stream) : CMediaFile(std::move(stream)) {}

CZtLumriQTFile::~CZtLumriQTFile()
{
    m_trackExtends.clear();
    DeleteChildren();
}

CMediaFile* CZtLumriQTFile::NewParserForReread(const std::shared_ptr<CIpeByteStream>& stream) const
{
    return IsQuickTimeFile(stream) ? new CZtLumriQTFile(stream) : nullptr;
}

CQtTrackExtendBox* CZtLumriQTFile::FindTrackExtends(uint32_t trackId) const
{
    for (CQtTrackExtendBox* extend : m_trackExtends)
        if (extend->GetTrackID() == trackId)
            return extend;
    return nullptr;
}

CXMFMetaChannel* CZtLumriQTFile::ChannelById(uint32_t id) const
{
    CXMFMetaChannel* channel = nullptr;
    return GetChannelById(&channel, id) == kOk ? channel : nullptr;
}

int CZtLumriQTFile::Parse()
{
    if (m_parseResult >= 0)
        return m_parseResult;
    m_parseResult = ParseTracks();
    return m_parseResult;
}

int CZtLumriQTFile::ParseTracks()
{
    CZtLumriQTFileElement* moov = FindChild(this, QtType("moov"));
    FindChild(moov, QtType("mvhd"));
    const std::list<CZtLumriQTFileElement*> tracks = Tracks(moov);
    if (tracks.empty())
        return kNoChannel;
    if (CZtLumriQTFileElement* extends = FindChild(moov, QtType("mvex")))
    {
        m_fragmented = true;
        m_growing = true;
        std::list<CZtLumriQTFileElement*> trex;
        extends->GetChildrenOfType(trex, QtType("trex"));
        for (CZtLumriQTFileElement* element : trex)
            if (auto* box = dynamic_cast<CQtTrackExtendBox*>(element))
                m_trackExtends.push_back(box);
    }
    ReadNrtMetadata();
    ReadCameraIdentification();
    int result = kOk;
    for (CZtLumriQTFileElement* element : tracks)
    {
        auto* track = dynamic_cast<CZtLumriQTTrack*>(element);
        if (!track || !track->GetTrackHeader())
        {
            AddParseError(1, kNoTrackHeader);
            return kTrackWithoutHeader;
        }
        const uint32_t id = TrackId(*track);
        uint32_t answer = kOk;
        if (track->IsVideoTrack())
        {
            CXMFMetaChannel* channel = AddChannel();
            SetChannelId(id, channel);
            m_lastVideoTrack = id;
            m_sawVideoTrack = true;
            answer = MakeVideoFormat(channel, *track, FindTrackExtends(id));
            if (answer == kOk)
                answer = SetChannelFrameMap(new CLumriVariableFrameSizeMap(), channel);
            CLumriVideoFormat* format = nullptr;
            GetChannelVideoFormat(&format, channel);
            uint32_t length = 0;
            if (format && format->GetCodec() != 0 && track->GetCodecConfig(length, nullptr) && length)
            {
                std::vector<uint8_t> config(length);
                if (track->GetCodecConfig(length, config.data()))
                    format->SetCodecData(config.data(), length);
            }
        }
        else if (track->IsSoundTrack())
        {
            if (!track->GetSampleDesc())
            {
                AddReport("Audio track is missing Description Atom");
                continue;
            }
            CXMFMetaChannel* channel = AddChannel();
            SetChannelId(id, channel);
            answer = MakeAudioFormat(channel, *track, FindTrackExtends(id));
            if (answer == kOk)
            {
                SetChannelSampleMap(new CLumriVariableSamplePacketSizeMap(), channel);
                CLumriAudioFormat* format = nullptr;
                GetChannelAudioFormat(&format, channel);
                uint32_t length = 0;
                if (format && track->GetCodecConfig(length, nullptr) && length)
                {
                    std::vector<uint8_t> config(length);
                    if (track->GetCodecConfig(length, config.data()))
                        format->SetAudioCodecData(config.data(), length);
                }
            }
        }
        else if (track->IsMetaTrack())
        {
            ReadRealTimeMetadata(*track);
        }
        if (answer != kOk)
            result = static_cast<int>(answer);
    }
    ReadNrtMetadata();
    AttachCameraMetadata();
    m_parsed = true;
    return result;
}

void CZtLumriQTFile::ReadRealTimeMetadata(CZtLumriQTTrack& track)
{
    auto* desc = dynamic_cast<CZtLumriQTSampleDesc*>(track.GetSampleDesc());
    if (!desc || desc->DataU32(12) == 0 || desc->DataU32(20) != QtType("rtmd"))
        return;
    CZtLumriQTChunkOffset* offsets = track.GetChunkOffsets();
    CZtLumriQTSampleSize* sizes = track.GetSampleSizes();
    if (!offsets || !sizes)
        return;
    // The camera settings of a clip hold for all of it: its first sample
    // tells them.
    const std::vector<boost::any> objects =
        RealTimeMetaParser::parse(GetByteStream(), offsets->GetChunkOffset(1), sizes->GetUniformSize());
    m_metadataList.assign(objects.begin(), objects.end());
}

void CZtLumriQTFile::AttachCameraMetadata()
{
    CXMFMetaChannel* channel = m_sawVideoTrack ? ChannelById(m_lastVideoTrack) : nullptr;
    if (m_metadataList.empty() || !channel)
        return;
    const std::map<std::string, boost::any> values =
        BuildCameraAttributeMap(std::vector<boost::any>(m_metadataList.begin(), m_metadataList.end()));
    if (values.empty())
        return;
    auto* metadata = new CameraMetadata(values);
    if (SetChannelCameraMetadata(metadata, channel) != kOk)
        delete metadata;
}

void CZtLumriQTFile::ReadNrtMetadata()
{
    CZtLumriQTFileElement* moov = FindChild(this, QtType("moov"));
    if (!moov)
        return;
    CZtLumriQTFileElement* meta = FindChild(moov, QtType("meta"));
    if (!meta)
    {
        meta = FindChild(this, QtType("meta"));
        // The top-level "meta" is a full box: its children follow the
        // version and flags.
        if (meta && meta->GetChildren().empty() && meta->GetPayloadOffset() == meta->GetStartOffset() + 8)
            meta->SetPayloadOffset(meta->GetPayloadOffset() + 4);
    }
    auto* xml = dynamic_cast<CQtMetaXMLBox*>(FindChild(meta, QtType("xml ")));
    if (!xml)
        return;
    double rate = 0;
    CLumriVideoFormat* video = nullptr;
    if (GetVideoFormat(&video, 0) == kOk && video && video->GetFPSDenominator())
        rate = double(video->GetFPSNumerator()) / video->GetFPSDenominator();
    SetNRTMetadata(xml->GetXmlText());
    m_startTimecode = StartTimecodeFromLtcChangeTable(m_nrtMetadata, m_dropFrame, rate);
}

void CZtLumriQTFile::ReadCameraIdentification()
{
    CameraIdentification camera = m_cameraIdentification;
    CZtLumriQTFileElement* moov = FindChild(this, QtType("moov"));
    if (camera.valid || !moov)
        return;
    CZtLumriQTFileElement* udta = FindChild(moov, QtType("udta"));
    if (udta)
    {
        if (FindChild(udta, QtType("CNCV")))
        {
            camera.makerCode = 2;
            camera.company = "Canon";
            camera.valid = true;
        }
        if (FindChild(udta, QtType("CNMN")))
        {
            camera.product = "CNMN - model name node to be parsed";
            camera.valid = true;
        }
        if (FindChild(udta, QtType("CNFV")))
        {
            camera.version = " CNFV - firmware version node to be parsed ";
            camera.valid = true;
        }
        if (!camera.valid)
        {
            if (FindChild(udta, QtType("AMBA")))
            {
                camera.makerCode = 3;
                camera.company = "GoPro";
                camera.valid = true;
            }
            if (FindChild(udta, QtType("CAME")))
            {
                camera.product = "CAME - camera node to be parsed";
                camera.valid = true;
            }
            if (FindChild(udta, QtType("FIRM")))
            {
                camera.version = "FIRM - firmware version node to be parsed ";
                camera.valid = true;
            }
        }
    }
    if (!camera.valid)
    {
        CZtLumriQTTrack* lastVideo = nullptr;
        for (CZtLumriQTFileElement* element : Tracks(moov))
        {
            auto* track = dynamic_cast<CZtLumriQTTrack*>(element);
            if (track && track->IsVideoTrack())
                lastVideo = track;
        }
        auto* desc = lastVideo ? dynamic_cast<CZtLumriQTSampleDesc*>(lastVideo->GetSampleDesc()) : nullptr;
        if (desc && desc->DataU32(12) > 0 && desc->DataU32(20) == QtType("AVdn"))
        {
            camera.makerCode = 6;
            camera.company = "AVID";
            camera.product = "DNxHD";
            camera.valid = true;
        }
    }
    m_cameraIdentification = camera;
}

int CZtLumriQTFile::ThreadParse()
{
    BuildMaps();
    m_parseDone.Set();
    DeleteChildren();
    return 0;
}

int CZtLumriQTFile::BuildMaps()
{
    const int parsed = Parse();
    if (parsed != 0)
        return parsed;
    const std::list<CZtLumriQTFileElement*> tracks = Tracks(FindChild(this, QtType("moov")));
    if (tracks.empty())
        return kNoChannel;
    int result = 0;
    for (CZtLumriQTFileElement* element : tracks)
    {
        auto* track = dynamic_cast<CZtLumriQTTrack*>(element);
        if (!track || !track->GetTrackHeader())
        {
            AddParseError(1, kNoTrackHeader);
            return kTrackWithoutHeader;
        }
        if (track->IsVideoTrack())
        {
            CXMFMetaChannel* channel = ChannelById(TrackId(*track));
            if (!channel)
            {
                result = kNoChannel;
                continue;
            }
            result = static_cast<int>(BuildFrameMap(channel, *track));
            CLumriVideoFormat* format = nullptr;
            GetChannelVideoFormat(&format, channel);
            if (!format)
                continue;
            if (format->GetCodecDataLength() && AvcFamily(format->GetCodec()))
                LoadCodecData();
            else if (!format->GetCodecDataLength() && format->GetCodec() != 0)
            {
                uint32_t length = 0;
                std::vector<uint8_t> config;
                if (track->GetCodecConfig(length, nullptr) && length)
                {
                    config.resize(length);
                    track->GetCodecConfig(length, config.data());
                    format->SetCodecData(config.data(), length);
                }
                else
                    LoadCodecData();
            }
            // A closing end-of-sequence or end-of-stream unit is no picture.
            CLumriFrameMap* map = nullptr;
            GetChannelFrameMap(&map, channel);
            CLumriFrameIndex last;
            if (!m_fragmented && AvcFamily(format->GetCodec()) && map && map->GetFrameCount() > 0 &&
                map->GetFrameIndex(map->GetFrameCount() - 1, last) && last.GetFrameSize() == 5)
            {
                uint8_t bytes[5] = {};
                int64_t position = static_cast<int64_t>(last.GetFrameStart());
                uint64_t size = 5;
                if (CMediaFile::ReadAt(bytes, position, size, false) && size == 5 && bytes[0] == 0 &&
                    bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1 && (bytes[4] == 0x0A || bytes[4] == 0x0B))
                    format->SetFrameCount(map->GetFrameCount() - 1);
            }
        }
        else if (track->IsSoundTrack())
        {
            CXMFMetaChannel* channel = ChannelById(TrackId(*track));
            if (channel)
                result = static_cast<int>(BuildSampleMap(channel, *track));
        }
    }
    return m_fragmented ? FollowFragments() : result;
}

// ---------------------------------------------------------------------------
// Fragments

namespace {

// Whether the atom at a position is there in full when it is media data;
// any other atom (or none yet) answers by its header alone.
bool FollowingMediaDataComplete(CIpeByteStream& stream, int64_t position, int64_t streamSize)
{
    if (position + 8 > streamSize)
        return false;
    stream.clear();
    stream.seekg(position);
    uint8_t header[16];
    stream.read(header, 8, true);
    if (stream.fail() || stream.gcount() != 8)
        return false;
    if (header[4] != 'm' || header[5] != 'd' || header[6] != 'a' || header[7] != 't')
        return true;
    uint64_t size = (uint64_t(header[0]) << 24) | (uint64_t(header[1]) << 16) | (uint64_t(header[2]) << 8) | header[3];
    if (size == 0)
        return true; // to the end of the file, however far that grows
    if (size == 1)
    {
        stream.read(header + 8, 8, true);
        if (stream.fail() || stream.gcount() != 8)
            return false;
        size = 0;
        for (int i = 8; i < 16; ++i)
            size = (size << 8) | header[i];
    }
    return size <= uint64_t(streamSize - position);
}

} // namespace

CZtLumriQTFileElement* CZtLumriQTFile::FindNextFragment()
{
    std::shared_ptr<CIpeByteStream> stream = GetByteStream();
    if (!stream)
        return nullptr;
    const int64_t streamSize = stream->getStreamSize();
    int64_t position = m_nextFragment;
    while (position + 8 <= streamSize)
    {
        stream->clear();
        stream->seekg(position);
        uint8_t header[16];
        stream->read(header, 8, true);
        if (stream->fail() || stream->gcount() != 8)
            return nullptr;
        uint64_t size = (uint64_t(header[0]) << 24) | (uint64_t(header[1]) << 16) | (uint64_t(header[2]) << 8) |
                        header[3];
        const uint32_t type = (uint32_t(header[4]) << 24) | (uint32_t(header[5]) << 16) |
                              (uint32_t(header[6]) << 8) | header[7];
        for (int shift = 0; shift < 32; shift += 8)
        {
            const uint32_t byte = (type >> shift) & 0xFF;
            if (byte < 0x20 || byte > 0x7E)
                return nullptr;
        }
        uint64_t headerLength = 8;
        if (size == 0)
            size = uint64_t(streamSize - position);
        else if (size == 1)
        {
            stream->read(header + 8, 8, true);
            if (stream->fail() || stream->gcount() != 8)
                return nullptr;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | header[i];
            headerLength = 16;
        }
        if (size < headerLength)
            return nullptr;
        // Not all there yet: tried again from here next time.
        if (size > uint64_t(streamSize - position))
            return nullptr;
        // A fragment is taken once the media data after it is all there:
        // its runs are mapped only as far as the bytes reach, and a run cut
        // short by a writer still at work would lose its remaining samples.
        if (type == QtType("moof") && !FollowingMediaDataComplete(*stream, position + int64_t(size), streamSize))
            return nullptr;
        if (type == QtType("moof"))
        {
            CZtLumriQTFileElement* fragment = CreateElement(this, uint64_t(position), type);
            fragment->SetPayloadOffset(uint64_t(position) + headerLength);
            fragment->SetSize(size);
            m_nextFragment = position + static_cast<int64_t>(size);
            return fragment;
        }
        position += static_cast<int64_t>(size);
        m_nextFragment = position;
    }
    return nullptr;
}

int64_t CZtLumriQTFile::AddFragmentSamples(CZtLumriQTFileElement& fragment)
{
    int64_t reached = -1;
    const uint64_t streamSize = GetStreamSize() > 0 ? uint64_t(GetStreamSize()) : 0;
    const uint64_t defaultStart = fragment.GetPayloadOffset() + fragment.GetSize();
    std::list<CZtLumriQTFileElement*> trafs;
    fragment.GetChildrenOfType(trafs, QtType("traf"));
    for (CZtLumriQTFileElement* traf : trafs)
    {
        auto* header = dynamic_cast<CQtTrackFragmentHeaderBox*>(FindChild(traf, QtType("tfhd")));
        const uint32_t id = header ? header->GetTrackID() : 0;
        uint64_t runStart = defaultStart;
        std::list<CZtLumriQTFileElement*> runs;
        traf->GetChildrenOfType(runs, QtType("trun"));
        for (CZtLumriQTFileElement* element : runs)
        {
            auto* run = dynamic_cast<CQtTrackFragmentRunBox*>(element);
            if (!run)
                continue;
            run->GetChildren();
            run->StartSamples(header, FindTrackExtends(id));
            // Without a base offset in the header a run's data offset counts
            // from the fragment's first byte.
            uint64_t offset = 0;
            uint64_t base = 0;
            if (run->GetDataOffset(offset))
                runStart = header && header->GetBaseDataOffset(base) ? offset : fragment.GetStartOffset() + offset;
            run->GetSampleCount();
            CXMFMetaChannel* channel = ChannelById(id);
            if (!channel)
                return -1;
            uint64_t position = runStart;
            QtTrackRunSample sample;
            // A run of default-sized samples carries no bytes per sample, so
            // its count alone could claim billions: only samples whose data
            // lies within the file are mapped (an empty one counts a byte).
            uint64_t budget = streamSize > runStart ? streamSize - runStart : 0;
            auto inFile = [&budget](const QtTrackRunSample& s) {
                const uint64_t cost = std::max<uint64_t>(s.size, 1);
                if (cost > budget)
                    return false;
                budget -= cost;
                return true;
            };
            if (channel->IsVideo())
            {
                auto* map = dynamic_cast<CLumriVariableFrameSizeMap*>(channel->GetFrameMap());
                for (bool more = run->GetFirstSample(sample); more && map && inFile(sample);
                     more = run->GetNextSample(sample))
                {
                    map->AddFrame(position, sample.size, (sample.flags & 0x10000) ? 1 : 0, 0, 0);
                    position += sample.size;
                }
            }
            else if (channel->IsAudio())
            {
                auto* map = dynamic_cast<CLumriVariableSamplePacketSizeMap*>(channel->GetSampleMap());
                CLumriAudioFormat* format = channel->GetAudioFormat();
                int64_t startSample = format ? static_cast<int64_t>(format->GetSampleCount()) : 0;
                if (map)
                    startSample = std::max<int64_t>(startSample, map->GetSampleCount());
                for (bool more = run->GetFirstSample(sample); more && map && inFile(sample);
                     more = run->GetNextSample(sample))
                {
                    map->AddSamplePacket(startSample, static_cast<int64_t>(position), sample.duration, sample.size, 0, 0);
                    position += sample.size;
                    startSample += sample.duration;
                }
            }
            reached = std::max(reached, static_cast<int64_t>(position));
        }
    }
    return reached;
}

void CZtLumriQTFile::UpdateFormatsFromFragment(CZtLumriQTFileElement& fragment)
{
    std::list<CZtLumriQTFileElement*> trafs;
    fragment.GetChildrenOfType(trafs, QtType("traf"));
    for (CZtLumriQTFileElement* traf : trafs)
    {
        auto* header = dynamic_cast<CQtTrackFragmentHeaderBox*>(FindChild(traf, QtType("tfhd")));
        CXMFMetaChannel* channel = ChannelById(header ? header->GetTrackID() : 0);
        if (!channel)
            return;
        if (CLumriVideoFormat* video = channel->GetVideoFormat())
            if (channel->GetFrameMap())
                video->SetFrameCount(channel->GetFrameMap()->GetFrameCount());
        if (CLumriAudioFormat* audio = channel->GetAudioFormat())
            if (channel->GetSampleMap())
                audio->SetSampleCount(static_cast<uint64_t>(channel->GetSampleMap()->GetSampleCount()));
    }
}

int CZtLumriQTFile::FollowFragments()
{
    CZtLumriQTFileElement* moof = FindChild(this, QtType("moof"));
    CZtLumriQTFileElement* mdat = FindChild(this, QtType("mdat"));
    if (!moof || !mdat)
        return kNoSampleDescription;
    m_nextFragment = static_cast<int64_t>(
        std::max(moof->GetStartOffset() + moof->GetSize(), mdat->GetStartOffset() + mdat->GetSize()));
    if (GetStreamSize() < m_nextFragment)
        return kNoSampleDescription;
    AddFragmentSamples(*moof);
    UpdateFormatsFromFragment(*moof);
    m_parseDone.Set();
    for (;;)
    {
        std::unique_ptr<CZtLumriQTFileElement> fragment(FindNextFragment());
        for (int waits = 0; !fragment; ++waits)
        {
            if (waits == kFragmentWaits || m_stop.Wait(kFragmentWaitMs))
                return 0;
            fragment.reset(FindNextFragment());
        }
        const int64_t end = AddFragmentSamples(*fragment);
        for (uint32_t waited = 0; GetStreamSize() < end && waited < kDataWaitMs; waited += kDataWaitStepMs)
            if (m_stop.Wait(kDataWaitStepMs))
                break;
        if (GetStreamSize() < end)
            return 0;
        UpdateFormatsFromFragment(*fragment);
        if (m_stop.Wait(0))
            return 0;
    }
}
