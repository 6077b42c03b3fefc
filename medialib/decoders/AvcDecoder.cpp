#include "decoders/AvcDecoder.h"

#include <cstring>
#include <vector>

#include "constants/PixelTypes.h"
#include "imaging/ImageBuffers.h"
#include "serial/KuPropertyMap.h"
#include "streams/H264SeiRecords.h"

namespace {

SharedCodecModule& AvcModule()
{
    static SharedCodecModule module("mc_bc_dec_avc");
    return module;
}

SharedCodecModule& XavcModule()
{
    static SharedCodecModule module("mc_bc_dec_avc");
    return module;
}

McOpenVideoFn g_avcOpen = nullptr;
McOpenVideoFn g_xavcOpen = nullptr;

uint32_t Code(const char* c)
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

bool CodeIs(uint32_t code, std::initializer_list<const char*> names)
{
    for (const char* c : names)
        if (code == Code(c))
            return true;
    return false;
}

bool BottomUp(uint32_t code)
{
    return CodeIs(code, {"BGR3", "BGR4", "R555", "R565", "RGBA", "BGRA", "ARGB", "R32C", "R24C"});
}

// The frame record for a picture of width x height at memory.
McFrameRecord FrameRecord(uint32_t code, int32_t width, int32_t height, uint8_t* memory, int32_t mark)
{
    McFrameRecord r{};
    r.value80 = mark;
    r.fourCC = code;
    r.width = static_cast<uint32_t>(width);
    r.height = static_cast<uint32_t>(height);
    r.value64 = 0;
    const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const int32_t stride = static_cast<int32_t>(AvcRowBytes(code, width));
    r.planes[0] = memory;
    r.strides[0] = stride;
    r.strides[1] = r.strides[2] = stride / 2;
    if (CodeIs(code, {"P010", "P210", "P016", "P216"}))
    {
        r.planes[1] = memory + 2 * w * h;
        r.strides[1] = r.strides[2] = stride;
    }
    else if (code == McFourCC("W210"))
    {
        r.planes[1] = memory + 2 * w * h;
        r.planes[2] = memory + 3 * w * h;
        r.strides[1] = r.strides[2] = width;
    }
    else if (code == McFourCC("YV16"))
    {
        r.planes[1] = memory + w * h;
        r.planes[2] = r.planes[1] + (w / 2) * h;
    }
    else
    {
        r.planes[1] = memory + w * h;
        r.planes[2] = r.planes[1] + (h / 2) * (w / 2);
    }
    if (BottomUp(code))
    {
        r.planes[0] = memory + static_cast<ptrdiff_t>(height - 1) * stride;
        r.strides[0] = -stride;
    }
    return r;
}

// Bytes a picture of this layout takes, for the image check.
uint64_t PictureBytes(uint32_t code, int32_t width, int32_t height)
{
    const uint64_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    if (CodeIs(code, {"I420", "YV12"}))
        return w * h + 2 * (w / 2) * (h / 2);
    if (code == McFourCC("YV16"))
        return 2 * w * h;
    if (CodeIs(code, {"W210", "P210", "P216"}))
        return 4 * w * h;
    if (CodeIs(code, {"P010", "P016"}))
        return 3 * w * h;
    return uint64_t(AvcRowBytes(code, width)) * h;
}

bool SizeAccepted(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width <= kMaxDecodedSide && height <= kMaxDecodedSide;
}

} // namespace

uint32_t AvcRowBytes(uint32_t code, int32_t width)
{
    const auto w = static_cast<uint32_t>(width);
    if (CodeIs(code, {"P010", "P210", "P016", "P216", "W210", "Y210", "YUY2", "YUYV", "UYVY", "YuYv", "UyVy", "R555",
                      "R565"}))
        return 2 * w;
    if (code == McFourCC("v210"))
        return (w + 47) / 48 * 128;
    if (CodeIs(code, {"I420", "YV12", "YV16"}))
        return w;
    if (CodeIs(code, {"BGR3", "R24C"}))
        return 3 * w;
    if (CodeIs(code, {"BGR4", "RGBA", "BGRA", "ARGB", "VUYA", "AYUV", "R32C"}))
        return 4 * w;
    return 0;
}

HRESULT LoadAvcDecoderLibrary()
{
    if (AvcModule().IsLoaded() && g_avcOpen)
        return KU_S_OK;
    if (!AvcModule().Load())
        return kDecModuleMissing;
    g_avcOpen = reinterpret_cast<McOpenVideoFn>(AvcModule().Entry("open_h264in_Video_stream_ex"));
    return g_avcOpen ? KU_S_OK : kDecModuleMissing;
}

// ---------------------------------------------------------------------------
// AVCDecoder

AVCDecoder::AVCDecoder() : m_outputCode(McFourCC("I420")) {}

AVCDecoder::~AVCDecoder() { m_stream.Reset(nullptr); }

HRESULT AVCDecoder::Open(const DecoderFormatSettings* settings, GpuDecodeContext*,
                         const std::shared_ptr<IParameterList>*, const uint8_t* codecData, uint32_t codecLength,
                         const uint8_t*, int32_t)
{
    HRESULT hr = LoadAvcDecoderLibrary();
    if (hr < 0)
        return hr;
    const DecoderFormatSettings copy = settings ? *settings : DecoderFormatSettings();
    if ((hr = Configure(&copy)) < 0)
        return hr;
    if (!codecData || codecLength < 12)
        return KU_E_INVALIDARG;
    if (m_stream.Request(0, kMcOptionWord) || m_stream.Request(0, kMcRestart) || m_stream.Request(0, kMcOptionB3) ||
        m_stream.Copy(codecData, codecLength) < 1)
        return kDecCodecFailed;
    const uint32_t flags = m_stream.Request(0, kMcState);
    if ((flags & (kMcNewSequence | kMcHeaderSeen)) != (kMcNewSequence | kMcHeaderSeen))
        return kDecCodecFailed;
    const auto* sequence = static_cast<const uint32_t*>(m_stream.RecordPointer(kMcSequenceInformation));
    if (!sequence)
        return kDecCodecFailed;
    if (!SizeAccepted(static_cast<int32_t>(sequence[0]), static_cast<int32_t>(sequence[1])))
        return KU_E_INVALIDARG;
    m_width = static_cast<int32_t>(sequence[0]);
    m_height = static_cast<int32_t>(sequence[1]);
    if (m_stream.Request(0, kMcEndProbe) != 0)
        return KU_E_UNEXPECTED;
    return ApplyOptions();
}

HRESULT AVCDecoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    if (g_avcOpen && !m_stream)
        m_stream.Reset(g_avcOpen(&CodecResourceCallback, 0, 0));
    if (!m_stream)
        return kDecCodecFailed;
    return ApplyOptions();
}

HRESULT AVCDecoder::ApplyOptions()
{
    m_stream.Request(0, kMcRestart);
    m_stream.Request(0x400010, kMcOptionWord);
    m_stream.Request(1, kMcOptionB7);
    m_stream.Request(8, kMcOptionB5);
    m_stream.Request(1, kMcOption85);
    m_stream.Request(0, kMcOption8D);
    m_stream.Request(0, kMcOption8A);
    m_stream.Request(0, kMcOption89);
    m_stream.Request(0, kMcOption302);
    m_stream.Request(0, kMcOptionB3);
    return m_stream.Request(0, kMcCommitOptions) != 0 ? kDecCodecFailed : KU_S_OK;
}

HRESULT AVCDecoder::SetPixelType(int32_t pixelType)
{
    const uint32_t code = FourCCFromPixelType(pixelType);
    if (!code)
        return kDecPixelTypeUnsupported;
    m_outputCode = code;
    m_pixelType = pixelType;
    return KU_S_OK;
}

template <typename Visit>
bool AVCDecoder::WalkSupplemental(Visit visit)
{
    const auto* entry = static_cast<const McSupplementalEntry*>(m_stream.RecordPointer(kMcSupplementalList));
    if (!entry)
        return false;
    ForEachSupplementalEntry(entry, visit);
    return true;
}

HRESULT AVCDecoder::QueryStatus(uint8_t* ready)
{
    if (ready)
        *ready = 0;
    // The module reports all events of a picture in one answer; after a
    // ready picture the next state query would move past it.
    for (int rounds = 0; rounds < 4096; ++rounds)
    {
        const uint32_t flags = m_stream.Request(0, kMcState);
        if (flags == 0)
            break;
        if (flags & kMcNewSequence)
        {
            McSequenceInformation info{};
            if (m_stream.Request(0, kMcSequenceInformation, &info, sizeof info) == 0 &&
                SizeAccepted(static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)))
            {
                m_width = static_cast<int32_t>(info.width);
                m_height = static_cast<int32_t>(info.height);
                sequenceInformation = info;
            }
        }
        if (flags & kMcNewPicture)
        {
            McPictureInformation picture{};
            m_stream.Request(0, kMcPictureInformation, &picture, sizeof picture);
        }
        if ((flags & kMcPictureMask) && (flags & kMcOtherEvent))
        {
            uint8_t ignored[16];
            m_stream.Request(0, kMcPictureEvent, ignored, sizeof ignored);
        }
        if ((flags & kMcSupplemental) && collect)
        {
            std::memset(userData, 0, sizeof userData);
            std::memset(pictureTiming, 0, sizeof pictureTiming);
            WalkSupplemental([this](const McSupplementalEntry& e) {
                if (e.type == 1)
                    std::memcpy(pictureTiming, e.data, sizeof pictureTiming);
                else if (e.type == 5)
                {
                    const void* record = nullptr;
                    std::memcpy(&record, static_cast<const uint8_t*>(e.data) + 16, sizeof record);
                    if (record)
                        std::memcpy(userData, record, sizeof userData);
                }
            });
        }
        if ((flags & kMcPictureMask) && (flags & kMcPictureReady))
        {
            if (ready)
                *ready = 1;
            return KU_S_OK;
        }
    }
    return KU_S_OK;
}

HRESULT AVCDecoder::GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo*)
{
    if (image && *image)
    {
        IImage& target = **image;
        auto* memory = static_cast<uint8_t*>(target.Map(kMapWrite));
        const uint64_t size = target.GetSize();
        // An image that is not this decoder's picture is never written past.
        if (!memory || size == 0 || target.GetWidth() != m_width || target.GetHeight() != m_height ||
            size < PictureBytes(m_outputCode, m_width, m_height))
        {
            target.Unmap();
            return memory && size ? KU_E_INVALIDARG : KU_E_FAIL;
        }
        McFrameRecord record = FrameRecord(m_outputCode, m_width, m_height, memory, m_recordMark);
        const uint32_t answer = m_stream.Request(0, kMcWritePicture, &record, sizeof record);
        target.Unmap();
        return answer ? kDecCodecFailed : KU_S_OK;
    }
    McFrameRecord record{};
    if (m_stream.Request(0, kMcWritePicture, &record, sizeof record) != 0)
        return kDecCodecFailed;
    const uint32_t code = record.fourCC == McFourCC("W210") ? McFourCC("v210") : record.fourCC;
    const int32_t type = PixelTypeFromFourCC(code);
    m_pixelType = type ? type : kPixelYV12;
    m_outputCode = FourCCFromPixelType(m_pixelType);
    return KU_S_OK;
}

HRESULT AVCDecoder::PutData(const uint8_t* data, uint32_t length, int32_t* consumed)
{
    const uint32_t taken = m_stream.Copy(data, length);
    if (consumed)
        *consumed = static_cast<int32_t>(taken);
    return KU_S_OK;
}

HRESULT AVCDecoder::GetMetadata(KuPropertyMap* map)
{
    // The supplemental data of the ready picture; a state query here would
    // move the module past it.
    using MetaList = std::vector<h264_sei_modified_dv_pack_meta_s*>;
    if (!map)
        return KU_S_OK;
    auto found = map->find(u"h264_sei_modified_dv_pack_meta_list");
    if (found == map->end() || found->second.type() != typeid(MetaList))
        return KU_S_OK;
    MetaList list = found->second.As<MetaList>();
    WalkSupplemental([&list](const McSupplementalEntry& e) {
        if (e.type != 5)
            return;
        h264_sei_modified_dv_pack_meta_s* record = nullptr;
        std::memcpy(&record, static_cast<const uint8_t*>(e.data) + 16, sizeof record);
        list.push_back(record);
    });
    found->second = list;
    return KU_S_OK;
}

HRESULT AVCDecoder::GetFrameSize(int32_t* width, int32_t* height)
{
    if (m_width == 0 || m_height == 0)
        return KU_E_FAIL;
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return KU_S_OK;
}

// ---------------------------------------------------------------------------
// XAVCDecoder

namespace {

HRESULT LoadXavcDecoderLibrary()
{
    if (!XavcModule().IsLoaded())
    {
        if (!XavcModule().Load())
            return kDecModuleMissing;
        g_xavcOpen = nullptr;
    }
    if (!g_xavcOpen)
        g_xavcOpen = reinterpret_cast<McOpenVideoFn>(XavcModule().Entry("open_h264in_Video_stream_ex"));
    return g_xavcOpen ? KU_S_OK : kDecModuleMissing;
}

} // namespace

HRESULT XAVCDecoder::Open(const DecoderFormatSettings* settings, GpuDecodeContext*,
                          const std::shared_ptr<IParameterList>*, const uint8_t*, uint32_t, const uint8_t* firstFrame,
                          int32_t firstFrameLength)
{
    HRESULT hr = LoadXavcDecoderLibrary();
    if (hr < 0)
        return hr;
    const DecoderFormatSettings copy = settings ? *settings : DecoderFormatSettings();
    if ((hr = Configure(&copy)) < 0)
        return hr;
    bool well = m_stream.Request(0, kMcRestart) == 0 && m_stream.Request(0x400000, kMcOptionWord) == 0 &&
                m_stream.Request(2, kMcOptionB7) == 0;
    m_stream.Request(8, kMcOptionB5);
    if (!well || m_stream.Request(0, kMcOptionB3) != 0)
        return kDecCodecFailed;
    // The probe needs at least one byte of the first frame.
    if (!firstFrame || firstFrameLength < 1)
        return KU_E_INVALIDARG;
    if (m_stream.Copy(firstFrame, static_cast<uint32_t>(firstFrameLength)) < 1)
        return KU_E_UNEXPECTED;
    const auto* parameters = static_cast<const uint32_t*>(m_stream.RecordPointer(kMcSequenceParameters));
    if (!parameters)
        return kDecCodecFailed;
    if (!SizeAccepted(static_cast<int32_t>(parameters[0]), static_cast<int32_t>(parameters[1])))
        return KU_E_INVALIDARG;
    m_width = static_cast<int32_t>(parameters[0]);
    m_height = static_cast<int32_t>(parameters[1]);
    if (m_stream.Request(0, kMcEndProbe) != 0)
        return KU_E_UNEXPECTED;
    return ApplyOptions();
}

HRESULT XAVCDecoder::Configure(const DecoderFormatSettings* settings)
{
    if (settings)
        m_settings = *settings;
    if (!g_xavcOpen)
        return kDecCodecFailed;
    m_stream.Reset(g_xavcOpen(&CodecResourceCallback, 0, 0));
    return m_stream ? KU_S_OK : kDecCodecFailed;
}

HRESULT XAVCDecoder::ApplyOptions()
{
    m_stream.Request(0, kMcRestart);
    m_stream.Request(0x400010, kMcOptionWord);
    m_stream.Request(2, kMcOptionB7);
    m_stream.Request(8, kMcOptionB5);
    m_stream.Request(1, kMcOption85);
    m_stream.Request(0, kMcOption8D);
    m_stream.Request(0, kMcOption8A);
    m_stream.Request(0, kMcOption89);
    m_stream.Request(0, kMcOption302);
    m_stream.Request(0, kMcOptionB3);
    return m_stream.Request(0, kMcCommitOptions) != 0 ? kDecCodecFailed : KU_S_OK;
}

HRESULT XAVCDecoder::QueryStatus(uint8_t* ready)
{
    if (ready)
        *ready = 0;
    for (int rounds = 0; rounds < 4096; ++rounds)
    {
        const uint32_t flags = m_stream.Request(0, kMcState);
        if (flags == 0)
            break;
        if (flags & kMcNewSequence)
        {
            McSequenceInformation info{};
            if (m_stream.Request(0, kMcSequenceInformation, &info, sizeof info) == 0 &&
                SizeAccepted(static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)))
                m_width = static_cast<int32_t>(info.width), m_height = static_cast<int32_t>(info.height);
        }
        if (flags & kMcNewPicture)
        {
            McPictureInformation picture{};
            m_stream.Request(0, kMcPictureInformation, &picture, sizeof picture);
        }
        if (flags & kMcSupplemental)
        {
            uint8_t ignored[16];
            m_stream.Request(0, kMcSupplementalSkip, ignored, sizeof ignored);
        }
        if ((flags & kMcPictureMask) && (flags & kMcPictureReady))
        {
            if (ready)
                *ready = 1;
            return KU_S_OK;
        }
    }
    return KU_S_OK;
}

HRESULT XAVCDecoder::GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo* info)
{
    if (image && *image)
        return AVCDecoder::GetDecodedFrame(image, info);
    if (m_nativeProbed)
        return KU_S_OK;
    m_nativeProbed = true;
    return AVCDecoder::GetDecodedFrame(nullptr, info);
}

HRESULT XAVCDecoder::GetFrameSize(int32_t* width, int32_t* height)
{
    if (m_width == 0 || m_height == 0)
        return kDecCodecFailed;
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
    return KU_S_OK;
}
