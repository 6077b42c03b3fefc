#include "model/riff/AviFile.h"

#include <cmath>
#include <list>

#include "CLumriAudioFormat.h"
#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "model/BcdTimecode.h"
#include "model/ClipMetadataScanners.h"
#include "mxf/CMXFFileParserZarkit.h"

namespace {

constexpr uint64_t kDifSequence = 12000;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

} // namespace

bool IsAviStream(CIpeByteStream& stream)
{
    const int64_t remembered = stream.tellg();
    stream.clear();
    stream.seekg(0);
    bool answer = false;
    uint8_t head[12] = {};
    if (!stream.fail())
    {
        stream.read(head, 12, false);
        answer = !stream.fail() && stream.gcount() == 12 && Le32(head) == RiffId("RIFF") && Le32(head + 8) == RiffId("AVI ");
    }
    stream.clear();
    stream.seekg(remembered);
    return answer;
}

bool GetDVAspectRatio(const std::vector<uint8_t>& frame, uint32_t& x, uint32_t& y)
{
    for (uint64_t i = 0; i < 10; ++i)
    {
        const uint64_t at = i * kDifSequence + (i % 2 == 0 ? 453 : 248);
        if (at + 4 > frame.size() || frame[at] != 0x61)
            return false;
        const uint32_t display = frame[at + 2] & 7;
        const uint32_t system = frame[at + 3] & 3;
        if (system == 0 && display <= 1)
            return x = 4, y = 3, true;
        if (system == 0 && display == 2)
            return x = 16, y = 9, true;
        if (system == 1)
        {
            if (display <= 5)
                return x = 4, y = 3, true;
            if (display == 6)
                return x = 14, y = 9, true;
            return x = 16, y = 9, true;
        }
    }
    return false;
}

bool GetDVSubcodeTimecode(const std::vector<uint8_t>& frame, uint32_t& timecode)
{
    for (uint64_t i = 0; i < 10; ++i)
        for (uint64_t block = 0; block < 6; ++block)
        {
            const uint64_t start = i * kDifSequence + block * 80;
            if (start + 80 > frame.size() || ((frame[start] >> 5) & 7) != 1)
                continue;
            for (uint64_t s = 0; s < 6; ++s)
            {
                const uint64_t sync = start + 3 + s * 8;
                if (frame[sync + 3] == 0x13)
                {
                    timecode = (uint32_t(frame[sync + 4]) << 24) | (uint32_t(frame[sync + 5]) << 16) |
                               (uint32_t(frame[sync + 6]) << 8) | frame[sync + 7];
                    return true;
                }
            }
        }
    return false;
}

std::unique_ptr<CLumriVariableFrameSizeMap> RemovePulldownFrames(const CLumriVariableFrameSizeMap& map)
{
    auto kept = std::make_unique<CLumriVariableFrameSizeMap>();
    for (uint32_t i = 0; i < map.GetFrameCount(); ++i)
    {
        CLumriFrameIndex index;
        if (i % 5 == 2 || !map.GetFrameIndex(i, index))
            continue;
        kept->AddFrame(index.GetFrameStart(), index.GetFrameSize(), index.GetFrameType(), index.GetDeltaToStream(),
                       static_cast<uint8_t>(index.GetFrameParamSetIndex()));
    }
    return kept;
}

CZtLumriRIFFFile::CZtLumriRIFFFile(std::shared_ptr<CIpeByteStream> stream) : CMediaFile(std::move(stream)) {}

CZtLumriRIFFFile::~CZtLumriRIFFFile() { DeleteChildren(); }

int CZtLumriRIFFFile::Parse() { return static_cast<int>(ReadStreams(false)); }

uint32_t CZtLumriRIFFFile::ParseStreams() { return ReadStreams(true); }

int CZtLumriRIFFFile::ThreadParse()
{
    const uint32_t result = ParseStreams();
    m_parseDone.Set();
    DeleteChildren();
    return result == kOk ? 0 : -1;
}

uint32_t CZtLumriRIFFFile::ReadStreams(bool withMaps)
{
    uint32_t result = kNoStreams;
    CZtLumriRIFFFileElement* hdrl = FindChild(RiffId("hdrl"));
    std::list<CZtLumriRIFFFileElement*> lists;
    if (hdrl && hdrl->GetChildrenOfType(lists, RiffId("strl")) > 0)
        result = kOk;
    CZtLumriRIFFFileElement* idx1 = FindChild(RiffId("idx1"));
    uint32_t scan = 0;
    if (withMaps)
        if (CZtLumriRIFFFileElement* lace = FindChild(RiffId("VDEX")) ? FindChild(RiffId("VDEX"))->FindChild(RiffId("LACE")) : nullptr)
        {
            lace->GetChildren();
            const std::string& bytes = lace->GetData();
            if (!bytes.empty())
                scan = bytes[0] == '1' ? 1 : bytes[0] == '2' ? 2 : 3;
        }
    for (CZtLumriRIFFFileElement* list : lists)
    {
        auto* strh = dynamic_cast<CZtLumriSTRHElement*>(list->FindChild(RiffId("strh")));
        auto* strf = dynamic_cast<CZtLumriSTRFElement*>(list->FindChild(RiffId("strf")));
        CZtLumriRIFFFileElement* indx = list->FindChild(RiffId("indx"));
        if (!strh || !strf || (withMaps && !indx && !idx1))
        {
            result = kStreamIncomplete;
            continue;
        }
        CZtLumriRIFFFileElement* index = indx ? indx : idx1;
        const uint32_t type = strh->GetStreamType();
        const bool video = type == RiffId("vids");
        const bool audio = type == RiffId("auds");
        const bool interleaved = type == RiffId("iavs");
        if (!video && !audio && !interleaved)
            continue;
        CXMFMetaChannel* videoChannel = nullptr;
        CXMFMetaChannel* audioChannel = nullptr;
        CLumriVideoFormat* videoFormat = nullptr;
        if (video || interleaved)
        {
            videoChannel = AddChannel();
            SetChannelId(video ? kVideoId : 0, videoChannel);
            videoFormat = new CLumriVideoFormat();
            strh->FillVideoFormat(*videoFormat);
            if (video)
                strf->FillVideoFormat(*videoFormat);
            if (scan)
                videoFormat->SetScan(scan);
            const uint32_t attached = SetChannelVideoFormat(videoFormat, videoChannel);
            if (!withMaps && video)
                result = attached;
            if (attached != kOk)
            {
                delete videoFormat;
                videoFormat = nullptr;
            }
        }
        CLumriAudioFormat* audioFormat = nullptr;
        if (audio || interleaved)
        {
            audioChannel = AddChannel();
            SetChannelId(audio ? kAudioId : 1, audioChannel);
            audioFormat = new CLumriAudioFormat();
            strf->FillAudioFormat(*audioFormat, type);
            result = SetChannelAudioFormat(audioFormat, audioChannel);
            if (result != kOk)
            {
                delete audioFormat;
                audioFormat = nullptr;
            }
        }
        if (!withMaps)
            continue;
        const uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(index->GetIndexEntryCount(), 1u << 24));
        if (videoFormat)
        {
            auto map = std::make_unique<CLumriVariableFrameSizeMap>(std::max<uint32_t>(capacity, 1));
            index->FillFrameMap(*map, *videoFormat);
            if (videoFormat->GetCodec() == CLumriVideoFormat::kCodecDv25 && AnalyseDVFirstFrame(*videoFormat, *map))
            {
                map = RemovePulldownFrames(*map);
                videoFormat->SetFrameCount(map->GetFrameCount());
            }
            result = SetChannelFrameMap(map.get(), videoChannel);
            if (result == kOk)
                map.release();
        }
        if (audioFormat)
        {
            auto map = std::make_unique<CLumriVariableSamplePacketSizeMap>(std::max<uint32_t>(capacity, 1));
            index->FillSampleMap(*map, *audioFormat);
            result = SetChannelSampleMap(map.get(), audioChannel);
            if (result == kOk)
                map.release();
        }
    }
    ReadMetadata();
    return result;
}

void CZtLumriRIFFFile::ReadMetadata()
{
    CZtLumriRIFFFileElement* meta = FindChild(RiffId("meta"));
    if (auto* xml = dynamic_cast<CZtLumriXMLElement*>(meta ? meta->FindChild(RiffId("xml ")) : nullptr))
    {
        xml->GetChildren();
        SetNRTMetadata(xml->GetXMLText());
        m_startTimecode = StartTimecodeFromLtcChangeTable(GetNRTMetadata(false), m_dropFrame, 0);
    }
    CZtLumriRIFFFileElement* info = FindChild(RiffId("INFO"));
    if (CZtLumriRIFFFileElement* software = info ? info->FindChild(RiffId("ISFT")) : nullptr)
    {
        software->GetChildren();
        CameraIdentification camera = GetCameraInfo();
        camera.company = software->GetData();
        camera.makerCode = static_cast<uint32_t>(CameraMakerFromName(camera.company));
        camera.product.clear();
        camera.version.clear();
        camera.valid = true;
        m_cameraIdentification = camera;
    }
}

bool CZtLumriRIFFFile::AnalyseDVFirstFrame(CLumriVideoFormat& format, CLumriVariableFrameSizeMap& map)
{
    CLumriFrameIndex first;
    if (!map.GetFrameIndex(0, first) || first.GetFrameSize() == 0)
        return false;
    std::vector<uint8_t> frame(first.GetFrameSize());
    int64_t position = static_cast<int64_t>(first.GetFrameStart());
    uint64_t size = frame.size();
    if (!CMediaFile::ReadAt(frame.data(), position, size, false))
        return false;
    frame.resize(size);
    uint32_t x = 0, y = 0;
    if (!GetDVAspectRatio(frame, x, y))
        return false;
    format.SetScreenAspectX(x);
    format.SetScreenAspectY(y);
    bool found = false;
    for (uint64_t i = 0; i < 10 && !found; ++i)
    {
        const uint64_t at = i * kDifSequence + (i % 2 == 0 ? 468 : 263);
        if (at + 5 > frame.size() || frame[at] != 0x64)
            break;
        const uint8_t d1 = frame[at + 1], d2 = frame[at + 2], d3 = frame[at + 3], d4 = frame[at + 4];
        if (d4 != (((d1 + d2 + d3) & 0xFF) ^ 0x55))
            continue;
        found = true;
        if (d1 & 0x80)
            format.SetScan(CLumriVideoFormat::kScanProgressive);
        format.SetFPSNumerator(((d2 >> 4) * 10 + (d2 & 0xF)) * 1000);
        format.SetFPSDenominator((d1 & 0x20) ? 1001 : 1000);
    }
    uint32_t timecode = 0;
    if (GetDVSubcodeTimecode(frame, timecode))
    {
        double rate = format.GetFPSDenominator() ? double(format.GetFPSNumerator()) / format.GetFPSDenominator() : 0;
        if (std::fabs(rate - 29.97002997002997) < 0.001)
        {
            format.SetFPSNumerator(30000);
            format.SetFPSDenominator(1001);
        }
        bool drop = false;
        m_startTimecode = BcdTimecodeToFrames(timecode, static_cast<uint16_t>(rate + 0.5), false, drop);
        m_dropFrame = drop;
    }
    return found;
}
