#include "pipeline/providers/FrameProvider.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include <boost/any.hpp>

#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "CameraMetadata.h"
#include "IpeByteStream.h"
#include "core/KuTimeFormat.h"
#include "fileio/KuReadStream.h"
#include "imaging/Pools.h"
#include "params/ParamBuilder.h"
#include "pipeline/PipelineResults.h"
#include "render/AvcConfigBoxes.h"
#include "serial/KuPropertyMap.h"

namespace {

std::atomic<int32_t> g_providerCounter{0};

uint32_t ReadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void WriteBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The first 00 00 00 01 at or after from, ending before end.
const uint8_t* FindStartCode4(const uint8_t* from, const uint8_t* end)
{
    for (const uint8_t* p = from; p + 4 <= end; ++p)
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
            return p;
    return nullptr;
}

const uint8_t* FindStartCode3(const uint8_t* from, const uint8_t* end)
{
    for (const uint8_t* p = from; p + 3 <= end; ++p)
        if (p[0] == 0 && p[1] == 0 && p[2] == 1)
            return p;
    return nullptr;
}

_KuString Widen(const std::string& text)
{
    return _KuString(text.begin(), text.end());
}

} // namespace

bool ConvertStartCodesToLengths(uint8_t* data, uint32_t n, bool finalLength, uint8_t*& converted,
                                uint32_t& convertedLength, uint32_t& reported)
{
    if (n <= 3)
        return false;
    const uint8_t* end = data + n;
    const uint8_t* first = FindStartCode4(data, end);
    if (!first)
        return false;
    uint32_t w;
    if (first == data) {
        converted = data;
        convertedLength = n;
        w = 4;
    } else {
        if (FindStartCode3(data, end) != data)
            return false;
        converted = data - 1;
        convertedLength = n + 1;
        w = 3;
    }
    uint8_t* s = data;
    uint64_t r = n - w;
    while (r > 4) {
        const uint8_t* q = FindStartCode4(s + w, end);
        if (!q)
            break;
        const uint32_t unit = static_cast<uint32_t>(q - s - w);
        WriteBe32(w == 3 ? s - 1 : s, unit);
        s = const_cast<uint8_t*>(q);
        w = 4;
        r -= uint64_t(unit) + 4;
    }
    if (r > 0 && finalLength) {
        WriteBe32(w == 3 ? s - 1 : s, static_cast<uint32_t>(r));
        reported = n;
    } else if (r > 0) {
        reported = static_cast<uint32_t>(n - (r + w));
    } else {
        reported = n;
    }
    return true;
}

bool WalkLengthPrefixedUnits(const uint8_t* data, uint32_t n, std::vector<UnitView>& units)
{
    if (n < 4)
        return false;
    uint32_t length = ReadBe32(data);
    if (n < length)
        return false;
    uint64_t o = 4;
    for (;;) {
        if (o >= n)
            break;
        units.push_back(UnitView{static_cast<uint32_t>(o), length, uint8_t(data[o] & 0x1F)});
        o += uint64_t(length) + 4;
        if (o >= n)
            break;
        length = ReadBe32(data + o - 4);
        if (length == 0)
            break;
    }
    return true;
}

IPEFrameProvider::IPEFrameProvider(_KuString path, CMediaFile* file, const ReaderTimeOrigin* origin)
    : m_file(file), m_path(std::move(path)), m_origin(origin ? *origin : 0)
{
}

IPEFrameProvider::~IPEFrameProvider()
{
    if (m_opened)
        BaseClose();
    if (m_fileHandle) {
        IpeClose(m_fileHandle);
        m_fileHandle = nullptr;
    }
}

int64_t IPEFrameProvider::FirstFrame() const
{
    return m_video.empty() ? 0 : m_video[0].firstFrame;
}

uint32_t IPEFrameProvider::EntryFrameCount(const VideoStreamEntry& entry) const
{
    if (entry.format && !entry.frameCountFixed)
        return entry.format->GetFrameCount();
    return entry.frameCount;
}

HRESULT IPEFrameProvider::Initialize(std::shared_ptr<IBufferPool> bufferPool,
                                     std::shared_ptr<IPEPreReadBufferPool> preRead,
                                     std::shared_ptr<IImagePool> imagePool,
                                     std::shared_ptr<IPEVideoDecoderPool> decoders, const FrameDecodeParams* options,
                                     const FrameProviderSettings* settings, int32_t threads)
{
    if (settings)
        m_settings = *settings;
    return Open(std::move(bufferPool), std::move(preRead), std::move(imagePool), std::move(decoders), options,
                threads);
}

HRESULT IPEFrameProvider::Open(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                               std::shared_ptr<IImagePool> imagePool, std::shared_ptr<IPEVideoDecoderPool> decoders,
                               const FrameDecodeParams* options, int32_t)
{
    m_providerNumber = ++g_providerCounter;
    m_bufferPool = std::move(bufferPool);
    m_preRead = std::move(preRead);
    m_imagePool = std::move(imagePool);
    m_decoderPool = std::move(decoders);
    if (options)
        m_options = *options;
    if (!m_file)
        return KU_E_UNEXPECTED;
    m_video = CollectVideoEntries(*m_file);
    if (m_video.empty() || !m_video[0].frameMap || !m_video[0].format) {
        m_video.clear();
        return KU_E_UNEXPECTED;
    }
    m_audio.clear();
    if (m_settings.enable_integrated_AV_reads)
        m_audio = CollectAudioEntries(*m_file);
    if (!m_fileHandle) {
        m_fileHandle = IpeOpen(m_path.c_str(), false);
        if (!m_fileHandle)
            return KU_E_FAIL;
    }
    if (m_readBuffer.empty()) {
        const size_t size = size_t(m_video[0].frameMap->GetLargestFrameSize()) + 2048;
        try {
            m_readBuffer.assign(size, 0);
            m_conversionBuffer.assign(size, 0);
        } catch (const std::bad_alloc&) {
            m_readBuffer.clear();
            m_conversionBuffer.clear();
            return KU_E_OUTOFMEMORY;
        }
    }
    return KU_S_OK;
}

void IPEFrameProvider::BaseClose()
{
    if (!m_readBuffer.empty()) {
        std::vector<uint8_t>().swap(m_readBuffer);
        std::vector<uint8_t>().swap(m_conversionBuffer);
    }
    if (m_fileHandle) {
        IpeClose(m_fileHandle);
        m_fileHandle = nullptr;
    }
}

HRESULT IPEFrameProvider::Close()
{
    BaseClose();
    return KU_S_OK;
}

HRESULT IPEFrameProvider::GetFormatNames(std::string names[4])
{
    if (!m_file)
        return KU_E_UNEXPECTED;
    m_file->MediaFormatDisplayNames(names[0], names[1], names[2], names[3]);
    return KU_S_OK;
}

HRESULT IPEFrameProvider::GetProperties(KuPropertyMap* properties)
{
    if (!properties)
        return KU_E_POINTER;
    if (m_video.empty())
        return KU_E_UNEXPECTED;
    const VideoStreamEntry& entry = m_video[0];
    const CLumriVideoFormat& format = *entry.format;
    if (format.GetMaxBitRate())
        properties->SetUInt64(u"kStreamInfo_VideoMaxBitRate", format.GetMaxBitRate());
    if (format.GetAvgBitRate())
        properties->SetUInt64(u"kStreamInfo_VideoAvgBitRate", format.GetAvgBitRate());
    properties->SetUInt(u"kStreamInfo_VideoBitDepth", format.GetBitDepth());
    std::string names[4];
    GetFormatNames(names);
    properties->SetString(u"kStreamInfo_VideoStreamFormat", Widen(names[0]));
    properties->SetString(u"kStreamInfo_VideoStreamType", Widen(names[1]));
    properties->SetString(u"kStreamInfo_MetadataBitRate", Widen(names[2]));
    properties->Insert(u"kStreamInfo_VideoProfileAndLevel", static_cast<unsigned short>(format.GetProfileAndLevel()));
    properties->SetUInt(u"kStreamInfo_VideoMaxGOPLength", entry.frameMap->GetMaxGOPLength());
    const uint64_t code = format.GetCodec();
    const bool cameraCodec = code == 152 || code == 160 || code == 168 || code == 176 || codec::IsRaw(code);
    const CameraMetadata* camera = entry.cameraMetadata;
    if (cameraCodec && camera && camera->values.size() > 1) {
        properties->SetBool(u"kStreamInfo_FlipHorizontal", false);
        properties->SetBool(u"kStreamInfo_FlipVertical", false);
        properties->SetDouble(u"kStreamInfo_StretchAnamorphic", 1.0);
        if (camera->HasWhiteBalance())
            properties->SetUInt(u"kStreamInfo_ColorTemperature", camera->GetWhiteBalance() & 0xFFFFu);
        if (camera->HasAutoExposureMode())
            properties->SetUInt(u"kStreamInfo_Camera_AE_Mode", camera->GetAutoExposureMode());
        if (camera->HasExposureIndex())
            properties->SetUInt(u"kStreamInfo_ExposureIndex", camera->GetExposureIndex() & 0xFFFFu);
        if (camera->HasISOSensitivity())
            properties->SetUInt(u"kStreamInfo_ISOSensitivity", camera->GetISOSensitivity() & 0xFFFFu);
        if (camera->HasCaptureGammaEquation())
            properties->Insert(u"kStreamInfo_CaptureGammaEquation", camera->GetCaptureGammaEquation());
        if (camera->HasASCCDL()) {
            std::vector<float> cdl = camera->GetASCCDL();
            if (!cdl.empty())
                properties->Insert(u"kStreamInfo_ASC_CDL", std::move(cdl));
        }
        if (camera->HasGammaForCDL())
            properties->Insert(u"kStreamInfo_GammaForCDL", camera->GetGammaForCDL());
    }
    properties->SetString(u"kStreamInfo_VideoColorSampling", Widen(names[3]));
    return KU_S_OK;
}

void IPEFrameProvider::GetVfrTable(uint64_t index, const std::shared_ptr<IParameterList>& list)
{
    if (!m_file || !list)
        return;
    for (const boost::any& item : m_file->GetTimeToSampleTable()) {
        if (const auto* values = boost::any_cast<std::vector<int32_t>>(&item)) {
            if (index < values->size())
                param_builder::int64_param(list, u"stts.samplecount").set_value((*values)[index]);
        }
    }
}

void IPEFrameProvider::GetVfrSampleValues(std::vector<int32_t>& values)
{
    if (!m_file)
        return;
    for (const boost::any& item : m_file->GetTimeToSampleTable()) {
        if (const auto* list = boost::any_cast<std::vector<int32_t>>(&item))
            values = *list;
        // The QuickTime model keeps its durations unsigned.
        else if (const auto* unsignedList = boost::any_cast<std::vector<uint32_t>>(&item))
            values.assign(unsignedList->begin(), unsignedList->end());
    }
}

uint32_t IPEFrameProvider::GetFrameCount()
{
    if (m_video.empty())
        return 0;
    const uint32_t count = EntryFrameCount(m_video[0]);
    const uint32_t first = m_video[0].firstFrame;
    return count > first ? count - first : 0;
}

HRESULT IPEFrameProvider::GetCodecData(VideoCodecInfo* info)
{
    if (!info)
        return KU_E_POINTER;
    if (m_video.empty())
        return KU_E_UNEXPECTED;
    const CLumriVideoFormat& format = *m_video[0].format;
    info->codec = static_cast<uint32_t>(format.GetCodec());
    info->largestFrameSize = m_video[0].frameMap->GetLargestFrameSize();
    info->codecData.reset();
    const uint32_t length = format.GetCodecDataLength();
    if (length && m_bufferPool) {
        std::shared_ptr<IBuffer> buffer = m_bufferPool->Allocate(length);
        if (buffer) {
            if (void* bytes = buffer->Map(kMapWrite))
                std::memcpy(bytes, format.GetCodecData(), length);
            buffer->Unmap();
            info->codecData = buffer;
        }
    }
    return KU_S_OK;
}

double IPEFrameProvider::GetFrameRate()
{
    return m_video.empty() ? 0.0 : m_video[0].frameRate;
}

uint32_t IPEFrameProvider::GetWidth() { return m_video.empty() ? 0 : m_video[0].format->GetContentSizeX(); }
uint32_t IPEFrameProvider::GetHeight() { return m_video.empty() ? 0 : m_video[0].format->GetContentSizeY(); }
uint32_t IPEFrameProvider::GetSourceWidth() { return m_video.empty() ? 0 : m_video[0].format->GetSourceSizeX(); }
uint32_t IPEFrameProvider::GetSourceHeight() { return m_video.empty() ? 0 : m_video[0].format->GetSourceSizeY(); }
uint32_t IPEFrameProvider::GetSourceX() { return m_video.empty() ? 0 : m_video[0].format->GetSourceX(); }
uint32_t IPEFrameProvider::GetSourceY() { return m_video.empty() ? 0 : m_video[0].format->GetSourceY(); }

HRESULT IPEFrameProvider::GetVideoStreamFormat(VideoStreamFormat* out)
{
    if (!out)
        return KU_E_POINTER;
    if (m_video.empty())
        return KU_E_UNEXPECTED;
    const VideoStreamEntry& entry = m_video[0];
    const CLumriVideoFormat& format = *entry.format;
    out->SetTiming(0.0, 0, 1.0);
    const uint32_t pixelType = m_outputPixelType;
    out->imageAttributes =
        MakeImageAttributes(static_cast<int32_t>(GetWidth()), static_cast<int32_t>(GetHeight()),
                            static_cast<int32_t>(GetSourceY()), static_cast<int32_t>(GetSourceX()),
                            static_cast<int32_t>(GetSourceWidth()), static_cast<int32_t>(GetSourceHeight()),
                            OutputAttributesFlag(pixelType), pixelType);
    uint32_t ax = 0, ay = 0;
    format.GetPixelAspectRatio(ax, ay);
    out->pixelAspectRatio = ay ? static_cast<double>(ax) / static_cast<double>(ay) : 0.0;
    out->rateNumerator = format.GetFPSNumerator();
    out->rateDenominator = format.GetFPSDenominator();
    out->frameRate = entry.frameRate;
    const uint8_t transfer = format.GetTransferCharacteristics();
    if (transfer == 1)
        out->transferFlags = 4;
    else if (transfer == 2)
        out->transferFlags = 0x100000;
    const CameraMetadata* camera = entry.cameraMetadata;
    const bool raw = codec::IsRaw(format.GetCodec());
    if (transfer == 0 && camera && (camera->HasCaptureGammaEquation() || raw)) {
        const uint32_t byWhiteBalance = camera->GetWhiteBalance() < 5000 ? 128 : 64;
        if (raw) {
            out->transferFlags = byWhiteBalance;
        } else {
            const std::pair<uint8_t, uint8_t> gamma = camera->GetCaptureGammaEquation();
            if (gamma == std::make_pair<uint8_t, uint8_t>(5, 5))
                out->transferFlags = byWhiteBalance;
            else if (gamma == std::make_pair<uint8_t, uint8_t>(5, 1))
                out->transferFlags = 8;
            else if (gamma == std::make_pair<uint8_t, uint8_t>(5, 8))
                out->transferFlags = camera->GetWhiteBalance() < 5000 ? 32 : 16;
            else if (gamma == std::make_pair<uint8_t, uint8_t>(6, 4))
                out->transferFlags = 256;
            else if (gamma == std::make_pair<uint8_t, uint8_t>(6, 5))
                out->transferFlags = 512;
            else if (gamma == std::make_pair<uint8_t, uint8_t>(6, 6))
                out->transferFlags = 0x100000;
            else
                out->transferFlags = 0;
        }
    }
    if (raw)
        out->colourCode = 192;
    out->startTime = m_file ? FramesToTime(m_file->GetStartTimecode(), entry.frameRate) : 0;
    out->timeFormat = TimeFormatFromFrameRate(entry.frameRate, m_file && m_file->GetDropFrame());
    switch (format.GetScan()) {
    case 1:
        out->interlaceType = 1;
        break;
    case 2:
        out->interlaceType = 2;
        break;
    default:
        out->interlaceType = 0;
        break;
    }
    out->bitRate = static_cast<int64_t>(format.GetAvgBitRate());
    out->secondBitRate = static_cast<int64_t>(format.GetMaxBitRate());
    return KU_S_OK;
}

HRESULT IPEFrameProvider::PrefetchFrame(int64_t) { return KU_E_NOTIMPL; }
HRESULT IPEFrameProvider::ReleaseFrame(int64_t) { return KU_E_NOTIMPL; }
HRESULT IPEFrameProvider::FetchFrameWithStats(int64_t, std::shared_ptr<IImage>*, FrameTimes*) { return KU_E_NOTIMPL; }
HRESULT IPEFrameProvider::FetchFrame(int64_t, std::shared_ptr<IImage>*) { return KU_E_NOTIMPL; }
HRESULT IPEFrameProvider::GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) { return KU_E_NOTIMPL; }

HRESULT IPEFrameProvider::GetFrame(uint64_t frame, std::shared_ptr<IImage>* image,
                                   const std::shared_ptr<IParameterList>& list)
{
    const HRESULT fetched = FetchFrame(static_cast<int64_t>(frame), image);
    return AddFrameMetadata(frame, fetched, list);
}

HRESULT IPEFrameProvider::ReadFrameData(int64_t frame, bool streamOrder, std::shared_ptr<IBuffer>* data,
                                        FrameReadInfo* info)
{
    if (m_video.empty() || !m_fileHandle || m_readBuffer.empty())
        return KU_E_UNEXPECTED;
    const VideoStreamEntry& entry = m_video[0];
    CLumriFrameMap& map = *entry.frameMap;
    const CLumriVideoFormat& format = *entry.format;
    const int64_t first = entry.firstFrame;
    const int64_t a = streamOrder ? frame : frame + first;
    if (a < 0)
        return KU_E_FAIL;
    CLumriFrameIndex index;
    if (!(streamOrder ? map.GetStreamIndex(uint64_t(a), index) : map.GetFrameIndex(uint64_t(a), index)))
        return KU_E_FAIL;
    const uint32_t stored = index.GetFrameSize();
    if (stored > m_readBuffer.size())
        return KU_E_FAIL;
    uint32_t delivered = 0;
    if (!IpeRead(m_fileHandle, m_readBuffer.data(), index.GetFrameStart(), stored, &delivered, nullptr) ||
        delivered != stored)
        return KU_E_FAIL;
    const uint8_t* bytes = m_readBuffer.data();
    uint32_t size = stored;
    if (!format.UnwrapFrameData(bytes, size))
        return KU_E_FAIL;
    if (!m_bufferPool)
        return KU_E_OUTOFMEMORY;
    std::shared_ptr<IBuffer> buffer = m_bufferPool->Allocate(size ? size : 1);
    if (!buffer)
        return KU_E_OUTOFMEMORY;
    auto* mapped = static_cast<uint8_t*>(buffer->Map(kMapWrite));
    if (!mapped) {
        buffer->Unmap();
        return KU_E_OUTOFMEMORY;
    }
    std::memcpy(mapped, bytes, size);
    if (data)
        *data = buffer;
    FrameReadInfo local;
    FrameReadInfo& out = info ? *info : local;
    out.sequenceParameterSets.clear();
    out.pictureParameterSets.clear();
    auto fail = [&] {
        buffer->Unmap();
        return KU_E_FAIL;
    };

    const uint64_t code = format.GetCodec();
    if (code == codec::kAvc || code == codec::kXavc || code == codec::kXavcS) {
        const uint8_t* codecData = format.GetCodecData();
        const uint32_t codecLength = format.GetCodecDataLength();
        if (codecData && codecLength >= 4 && !(codecData[0] == 0 && codecData[1] == 0 && codecData[2] == 0 &&
                                               codecData[3] == 1)) {
            std::vector<CodecConfigBox> boxes;
            uint32_t largest = 0;
            CLumriVideoFormat::FindCodecConfigBoxes(codecData, codecLength, boxes, largest, true);
            const uint32_t which = index.GetFrameParamSetIndex();
            if (which >= boxes.size())
                return fail();
            std::vector<ParameterSetBytes> sps, pps;
            FindAvcCParameterSets(boxes[which].first, boxes[which].second, sps, pps);
            if (sps.empty() || pps.empty())
                return fail();
            for (const ParameterSetBytes& s : sps)
                out.sequenceParameterSets.push_back(ParameterSetView{s.first, s.second});
            for (const ParameterSetBytes& p : pps)
                out.pictureParameterSets.push_back(ParameterSetView{p.first, p.second});
        } else {
            if (size + 1 > m_conversionBuffer.size())
                return fail();
            uint8_t* conversion = m_conversionBuffer.data();
            conversion[0] = 0xFF;
            std::memcpy(conversion + 1, bytes, size);
            uint8_t* converted = nullptr;
            uint32_t convertedLength = 0, reported = 0;
            if (!ConvertStartCodesToLengths(conversion + 1, size, true, converted, convertedLength, reported) ||
                reported != size)
                return fail();
            std::vector<UnitView> units;
            if (!WalkLengthPrefixedUnits(converted, convertedLength, units))
                return fail();
            for (const UnitView& unit : units) {
                if (unit.offset >= convertedLength)
                    return fail();
                if (unit.type != 7 && unit.type != 8)
                    continue;
                const ptrdiff_t at = (converted + unit.offset) - (conversion + 1);
                if (at < 0 || uint64_t(at) + unit.length > size)
                    return fail();
                const ParameterSetView view{mapped + at, unit.length};
                (unit.type == 7 ? out.sequenceParameterSets : out.pictureParameterSets).push_back(view);
            }
        }
    }

    CLumriFrameIndex previous, next;
    bool previousFound = false, nextFound = false;
    if (!streamOrder) {
        bool refine = false;
        previousFound = map.GetPrevIFrameIndex(uint64_t(a), previous, refine);
        if (!refine)
            nextFound = map.GetNextIFrameIndex(uint64_t(a), next, refine);
        if (refine)
            return fail();
    } else {
        CLumriFrameIndex probe;
        for (int64_t i = a > 0 ? a - 1 : a; i >= 0; --i) {
            if (!map.GetStreamIndex(uint64_t(i), probe))
                return fail();
            if (probe.IsIFrame()) {
                previous = probe;
                previousFound = true;
                break;
            }
        }
        const int64_t last = static_cast<int64_t>(EntryFrameCount(entry)) - 1;
        for (int64_t i = a + 1; i <= last; ++i) {
            if (!map.GetStreamIndex(uint64_t(i), probe))
                return fail();
            if (probe.IsIFrame()) {
                next = probe;
                nextFound = true;
                break;
            }
        }
    }

    out.path = m_path;
    out.providerNumber = m_providerNumber;
    out.frame = frame;
    out.frameType = std::min<int32_t>(index.GetFrameType(), 2);
    out.timeStamp = FramesToTime(frame, RateOf(format.GetFPSNumerator(), format.GetFPSDenominator()));
    out.bitDepth = format.GetBitDepth();
    out.pixelType = m_outputPixelType;
    const int64_t own = static_cast<int64_t>(index.GetFrameNumber());
    const int64_t nextNumber = nextFound ? static_cast<int64_t>(next.GetFrameNumber()) : map.GetFrameCount();
    const int64_t startNumber = index.IsIFrame() ? own : previousFound ? static_cast<int64_t>(previous.GetFrameNumber()) : 0;
    out.gopSpan = static_cast<int32_t>(nextNumber - startNumber);
    out.keyFrame = index.IsIFrame() ? 1 : 0;
    out.lastBeforeKeyFrame = nextFound && static_cast<int64_t>(next.GetFrameNumber()) == own + 1 ? 1 : 0;
    out.flag = 0;
    if (!streamOrder) {
        out.streamPosition = own + index.GetDeltaToStream();
        out.rangeFrame = frame;
    } else {
        out.streamPosition = frame;
        out.rangeFrame = (first <= own && own < static_cast<int64_t>(EntryFrameCount(entry))) ? own - first : -1;
    }
    buffer->Unmap();
    return KU_S_OK;
}

HRESULT IPEFrameProvider::GetFrameInfo(int64_t frame, bool streamOrder, FrameReadInfo* info)
{
    KuCriticalSectionLock hold(m_lock);
    std::shared_ptr<IBuffer> data;
    const HRESULT result = ReadFrameData(frame, streamOrder, &data, info);
    // The views of Annex B parameter sets point into the dropped bytes.
    if (info && data) {
        info->sequenceParameterSets.clear();
        info->pictureParameterSets.clear();
    }
    return result;
}

IPEReaderThreadData::IPEReaderThreadData(const std::vector<VideoStreamEntry>* video,
                                         const std::shared_ptr<IBufferPool>* bufferPool,
                                         const std::shared_ptr<IPEPreReadBufferPool>* preRead,
                                         ProviderStatistics* statistics, const FrameProviderSettings* settings,
                                         const ReaderTimeOrigin* origin, const int32_t* providerNumber)
    : m_video(video), m_bufferPool(bufferPool), m_preRead(preRead), m_statistics(statistics), m_settings(settings),
      m_origin(origin), m_providerNumber(providerNumber)
{
}

IPEReaderThreadData::~IPEReaderThreadData()
{
    Close();
}

HRESULT IPEReaderThreadData::Open(const _KuString& path)
{
    if (!m_fileHandle) {
        m_fileHandle = IpeOpen(path.c_str(), false);
        if (!m_fileHandle)
            return KU_E_FAIL;
    }
    m_largestFrameSize = (*m_video)[0].frameMap->GetLargestFrameSize();
    return KU_S_OK;
}

HRESULT IPEReaderThreadData::Close()
{
    if (m_fileHandle) {
        IpeClose(m_fileHandle);
        m_fileHandle = nullptr;
    }
    return KU_S_OK;
}

IPEDecoderThreadData::IPEDecoderThreadData(const std::vector<VideoStreamEntry>* video,
                                           const std::shared_ptr<IPEVideoDecoderPool>* decoderPool,
                                           const std::shared_ptr<IImagePool>* imagePool,
                                           ProviderStatistics* statistics, const FrameProviderSettings* settings,
                                           ReaderTimeOrigin origin, const int32_t* providerNumber)
    : m_video(video), m_decoderPool(decoderPool), m_imagePool(imagePool), m_statistics(statistics),
      m_settings(settings), m_origin(origin), m_providerNumber(providerNumber)
{
}

IPEDecoderThreadData::~IPEDecoderThreadData()
{
    Close();
    m_outputAttributes.reset();
}

HRESULT IPEDecoderThreadData::Open(const _KuString& path)
{
    if (!m_fileHandle) {
        m_fileHandle = IpeOpen(path.c_str(), false);
        if (!m_fileHandle)
            return KU_E_FAIL;
    }
    if (m_readBuffer.empty()) {
        const uint32_t size = (*m_video)[0].frameMap->GetLargestFrameSize() + 2048;
        try {
            m_readBuffer.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return KU_E_OUTOFMEMORY;
        }
        m_readBufferSize = size;
    }
    return KU_S_OK;
}

HRESULT IPEDecoderThreadData::Close()
{
    std::vector<uint8_t>().swap(m_readBuffer);
    m_readBufferSize = 0;
    if (m_fileHandle) {
        IpeClose(m_fileHandle);
        m_fileHandle = nullptr;
    }
    return KU_S_OK;
}

bool IPEDecoderThreadData::Refine(uint64_t frame)
{
    CLumriFrameMap* map = (*m_video)[0].frameMap;
    GopUnitHookFn locate = map->GetGopUnitHook();
    GopSplitHookFn supply = map->GetGopSplitHook();
    if (!locate || !supply || !m_fileHandle)
        return false;
    uint64_t start = 0;
    int32_t size = 0;
    if (!locate(map, 0, frame, &start, &size) || size <= 0)
        return false;
    // Index data larger than the read buffer is not read.
    if (static_cast<uint32_t>(size) > m_readBuffer.size())
        return false;
    uint32_t delivered = 0;
    if (!IpeRead(m_fileHandle, m_readBuffer.data(), start, uint32_t(size), &delivered, nullptr) ||
        delivered != uint32_t(size))
        return false;
    return supply(map, 0, frame, m_readBuffer.data(), uint32_t(size));
}

bool IPEDecoderThreadData::GetFrameIndex(uint64_t frame, CLumriFrameIndex& index)
{
    CLumriFrameMap* map = (*m_video)[0].frameMap;
    const bool found = map->GetFrameIndex(frame, index);
    if (found && index.NeedsRefine() && Refine(frame))
        return map->GetFrameIndex(frame, index);
    return found;
}

namespace {

template <typename Search>
bool RefinedSearch(CLumriFrameMap* map, uint64_t frame, CLumriFrameIndex& index, bool& refine, Search search,
                   const std::function<bool(uint64_t)>& load)
{
    refine = false;
    const bool found = (map->*search)(frame, index, refine);
    if (!refine)
        return found;
    if (!load(index.GetFrameNumber()))
        return found;
    refine = false;
    return (map->*search)(frame, index, refine);
}

} // namespace

bool IPEDecoderThreadData::GetPrevIFrameIndex(uint64_t frame, CLumriFrameIndex& index, bool& refine)
{
    return RefinedSearch((*m_video)[0].frameMap, frame, index, refine, &CLumriFrameMap::GetPrevIFrameIndex,
                         [this](uint64_t f) { return Refine(f); });
}

bool IPEDecoderThreadData::GetNextIFrameIndex(uint64_t frame, CLumriFrameIndex& index, bool& refine)
{
    return RefinedSearch((*m_video)[0].frameMap, frame, index, refine, &CLumriFrameMap::GetNextIFrameIndex,
                         [this](uint64_t f) { return Refine(f); });
}

bool IPEDecoderThreadData::GetNextPIFrameIndex(uint64_t frame, CLumriFrameIndex& index, bool& refine)
{
    return RefinedSearch((*m_video)[0].frameMap, frame, index, refine, &CLumriFrameMap::GetNextPIFrameIndex,
                         [this](uint64_t f) { return Refine(f); });
}

bool IPEDecoderThreadData::GetPrevPIFrameIndex(uint64_t frame, CLumriFrameIndex& index, bool& refine)
{
    return RefinedSearch((*m_video)[0].frameMap, frame, index, refine, &CLumriFrameMap::GetPrevPIFrameIndex,
                         [this](uint64_t f) { return Refine(f); });
}
