// Setting up a non-streaming provider's decoder thread: its file, the first
// frame, the whole-frame decoder of the stream's codec with its parameters
// (camera RAW decoders at a resolution chosen from a ladder, with the image
// pool's OpenCL context, from the shared decoder pool when allowed), the
// output pixel type and the attributes of the pictures it decodes into.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "CLumriFrameMap.h"
#include "CLumriVideoFormat.h"
#include "CameraMetadata.h"
#include "IpeByteStream.h"
#include "core/KuLog.h"
#include "decoders/DnxhdDecoder.h"
#include "decoders/DvDecoder.h"
#include "decoders/RawDecoder.h"
#include "imaging/OpenClApi.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/VideoDecoderPool.h"
#include "pipeline/providers/NonStreamingFrameProvider.h"

namespace {

constexpr uint32_t kZarkFourCC = 0x7A61726B; // 'zark'

void SetInt(const std::shared_ptr<IParameterList>& list, const char16_t* name, int32_t value)
{
    param_builder::int_param(list, name).set_value(value);
}

} // namespace

void RawResolutionToSize(uint32_t code, uint32_t& width, uint32_t& height)
{
    switch (code) {
    case 0x1100: width = 8192, height = 4320; return;
    case 0x1200: width = 7680, height = 4320; return;
    case 0x5100: width = 4096, height = 2160; return;
    case 0x5200: width = 3840, height = 2160; return;
    case 0x7100: width = 2048, height = 1080; return;
    case 0x7200: width = 1920, height = 1080; return;
    case 0x8100: width = 1024, height = 540; return;
    case 0x9100: width = 512, height = 270; return;
    case 0xA100: width = 256, height = 135; return;
    default: width = 0, height = 0; return;
    }
}

std::vector<uint32_t> RawResolutionLadder(uint32_t w)
{
    if (w > 8000)
        return {0x1100, 0x5100, 0x7100, 0x8100, 0x9100, 0xA100};
    if (w > 7600)
        return {0x1200, 0x5200, 0x7200};
    if (w > 4000)
        return {0x5100, 0x7100, 0x8100, 0x9100, 0xA100};
    if (w > 3800)
        return {0x5200, 0x7200};
    if (w > 2000)
        return {0x7100, 0x8100, 0x9100, 0xA100};
    if (w > 1900)
        return {0x7200};
    if (w > 1000)
        return {0x8100, 0x9100, 0xA100};
    if (w > 500)
        return {0x9100, 0xA100};
    if (w > 250)
        return {0xA100};
    return {};
}

IPENonStreamingDecoderThreadData::IPENonStreamingDecoderThreadData(
    const std::vector<VideoStreamEntry>* video, const std::shared_ptr<IPEVideoDecoderPool>* decoderPool,
    const std::shared_ptr<IImagePool>* imagePool, ProviderStatistics* statistics,
    const FrameProviderSettings* settings, ReaderTimeOrigin origin, const int32_t* providerNumber,
    FrameRequestTable* table)
    : IPEDecoderThreadData(video, decoderPool, imagePool, statistics, settings, origin, providerNumber), m_table(table)
{
}

IPENonStreamingDecoderThreadData::~IPENonStreamingDecoderThreadData()
{
    Release();
}

void IPENonStreamingDecoderThreadData::Release()
{
    if (m_decoder) {
        const std::shared_ptr<IPEVideoDecoderPool>& pool = *m_decoderPool;
        auto* raw = m_decoder->GetCodecId() == kRawDecoderKind ? dynamic_cast<RAWDecoder*>(m_decoder) : nullptr;
        if (raw && m_fromPool && m_settings->enable_decoder_pool && pool && pool->Release(kRawDecoderKind, raw) >= 0)
            m_decoder = nullptr;
        delete m_decoder;
        m_decoder = nullptr;
    }
    IPEDecoderThreadData::Close();
}

HRESULT IPENonStreamingDecoderThreadData::Init(IPEFrameProvider* provider, const _KuString& path,
                                               FrameDecodeParams* options)
{
    HRESULT result = IPEDecoderThreadData::Open(path);
    if (result < 0)
        return result;
    const VideoStreamEntry& entry = (*m_video)[0];
    const CLumriVideoFormat& format = *entry.format;
    const uint8_t* codecData = format.GetCodecData();
    const uint32_t codecLength = format.GetCodecDataLength();

    CLumriFrameIndex firstIndex;
    entry.frameMap->GetFrameIndex(0, firstIndex);
    const uint32_t stored = firstIndex.GetFrameSize();
    uint32_t delivered = 0;
    if (stored > m_readBuffer.size() ||
        !IpeRead(m_fileHandle, m_readBuffer.data(), firstIndex.GetFrameStart(), stored, &delivered, nullptr) ||
        delivered != stored)
        return kPipeReadFailed;
    const uint8_t* first = m_readBuffer.data();
    uint32_t firstSize = stored;
    if (!format.UnwrapFrameData(first, firstSize))
        return kPipeFrameRefused;

    GpuDecodeContext gpu;
    std::shared_ptr<IParameterList> parameters = CreateParameterList();
    const uint64_t code = format.GetCodec();
    const bool raw = codec::IsRaw(code);

    if (!m_decoder) {
        IDecodeVideoNonStreaming* made = nullptr;
        HRESULT opened = KU_S_OK;
        if (code == codec::kDv25) {
            made = new (std::nothrow) DVDecoder();
            if (!made)
                return kPipeNoMemory;
            SetInt(parameters, u"decoder.param.height", static_cast<int32_t>(format.GetSourceSizeY()));
            opened = made->Open(options, &gpu, &parameters, codecData, codecLength, nullptr, 0);
        } else if (code == codec::kStrovaZelt) {
            made = new (std::nothrow) SRDecoder();
            if (!made)
                return kPipeNoMemory;
            SetInt(parameters, u"decoder.param.width", static_cast<int32_t>(format.GetContentSizeX()));
            SetInt(parameters, u"decoder.param.height", static_cast<int32_t>(format.GetContentSizeY()));
            opened = made->Open(options, &gpu, &parameters, nullptr, 0, first, static_cast<int32_t>(firstSize));
        } else if (code == codec::kDnxhd) {
            made = new (std::nothrow) DNxHDDecoder();
            if (!made)
                return kPipeNoMemory;
            // A format without codec data opens on the first frame's header.
            const bool haveCodecData = codecData && codecLength;
            opened = made->Open(options, &gpu, &parameters, haveCodecData ? codecData : first,
                                haveCodecData ? codecLength : firstSize, nullptr, 0);
        } else if (code == codec::kUncompressed) {
            made = new (std::nothrow) UncompVideoDecoder();
            if (!made)
                return kPipeNoMemory;
            SetInt(parameters, u"decoder.param.width", static_cast<int32_t>(format.GetContentSizeX()));
            SetInt(parameters, u"decoder.param.height", static_cast<int32_t>(format.GetContentSizeY()));
            const uint32_t fourCC = format.GetFourCC() == kZarkFourCC ? format.GetEncodeFlags() : format.GetFourCC();
            SetInt(parameters, u"decoder.uncomp.fourcc", static_cast<int32_t>(fourCC));
            opened = made->Open(options, &gpu, &parameters, codecData, codecLength, nullptr, 0);
        } else if (raw) {
            const std::vector<uint32_t> ladder = RawResolutionLadder(format.GetContentSizeX());
            // No size to decode a tiny RAW picture at.
            if (ladder.empty())
                return kPipeNoPixelType;
            const uint32_t native = ladder[0];
            int32_t bitStream = 0;
            switch (code) {
            case 192: bitStream = 0; break;
            case 200: bitStream = 1; break;
            case 208: bitStream = 16; break;
            case 216: bitStream = 32; break;
            default: bitStream = 48; break;
            }
            if (code >= 208 && native != 0x5100)
                bitStream += 1;
            const double step = 0.000000015 - std::log2(options->scale > 0 ? options->scale : 1.0);
            int64_t index = static_cast<int64_t>(std::nearbyint(step));
            if (index < 0)
                index = 0;
            if (index > static_cast<int64_t>(ladder.size()) - 1)
                index = static_cast<int64_t>(ladder.size()) - 1;
            const uint32_t chosen = ladder[size_t(index)];
            options->scale = std::ldexp(1.0, -static_cast<int>(index));
            SetInt(parameters, u"decoder.raw.outputResolution", static_cast<int32_t>(chosen));
            RawResolutionToSize(chosen, m_decodedWidth, m_decodedHeight);
            if (m_decodedHeight & 1)
                ++m_decodedHeight;
            int32_t debayer = 0;
            if (options->quality >= 1.0) {
                if ((bitStream & 1) == 0)
                    debayer = (chosen == 0x5100 || chosen == 0x5200 || chosen == 0x7100 || chosen == 0x7200) ? 1 : 0;
                else
                    debayer = (chosen == 0x7100 || chosen == 0x7200) ? 1 : 0;
            }
            SetInt(parameters, u"decoder.raw.bitStreamType", bitStream);
            SetInt(parameters, u"decoder.raw.debayerQuality", debayer);
            const CameraMetadata* camera = entry.cameraMetadata;
            if (camera && camera->values.size() > 1) {
                if (camera->HasWhiteBalance())
                    SetInt(parameters, u"decoder.raw.colorTemperature", camera->GetWhiteBalance() & 0xFFFF);
                if (camera->HasAutoWhiteBalanceMode())
                    SetInt(parameters, u"decoder.raw.autoWhiteBalanceMode", camera->GetAutoWhiteBalanceMode() & 0xFF);
            }
            const std::shared_ptr<IImagePool>& images = *m_imagePool;
            cl_command_queue queue = images ? images->GetImageQueue() : nullptr;
            if (queue) {
                cl_context context = nullptr;
                cl_int status = Cl().GetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr);
                KuLogPrint(u"IPENonStreamingDecoderThreadData Init clContext: %x status: %d", unsigned(uintptr_t(context)),
                           int(status));
                if (status == 0) {
                    cl_device_id device = nullptr;
                    status = Cl().GetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof device, &device, nullptr);
                    KuLogPrint(u"IPENonStreamingDecoderThreadData Init clDeviceID: %x status: %d",
                               unsigned(uintptr_t(device)), int(status));
                    if (status == 0) {
                        gpu.context = context;
                        gpu.queue = images->GetImageQueue();
                        gpu.poolHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(images->GetAuxHandle()));
                        gpu.device = device;
                        gpu.usable = 1;
                    }
                }
            }
            RAWDecoder* rawDecoder = nullptr;
            const std::shared_ptr<IPEVideoDecoderPool>& pool = *m_decoderPool;
            if (m_settings->enable_decoder_pool && pool) {
                RAWDecoderInitParams request;
                request.options = *options;
                request.gpu = gpu;
                request.parameters = parameters;
                opened = pool->Acquire(&rawDecoder, kRawDecoderKind, &request);
                m_fromPool = opened >= 0;
            } else {
                rawDecoder = MakeRAWDecoder(m_settings->raw_decoder_mode);
                if (!rawDecoder)
                    return kPipeNoMemory;
                opened = rawDecoder->Open(options, &gpu, &parameters, nullptr, 0, nullptr, 0);
            }
            if (opened >= 0 && rawDecoder) {
                const HRESULT asked = rawDecoder->GetDeviceOutput(&m_deviceOutput);
                if (asked < 0)
                    opened = asked;
            }
            made = rawDecoder;
        } else {
            made = nullptr;
        }
        if (made && opened < 0) {
            m_decoder = made;
            Release();
            return opened;
        }
        m_decoder = made;
    }

    if (m_decoder)
        m_pixelType = options->nativeOutput ? static_cast<uint32_t>(m_decoder->GetPixelType()) : 8192u;
    if (!m_decoder || m_pixelType == 0)
        return kPipeNoPixelType;

    const bool flag = OutputAttributesFlag(m_pixelType);
    if (raw) {
        int32_t w = 0, h = 0;
        result = m_decoder->GetFrameSize(&w, &h);
        const bool full = options->scale == 1.0;
        m_outputAttributes = MakeImageAttributes(
            static_cast<int32_t>(m_decodedWidth), static_cast<int32_t>(m_decodedHeight), 0, 0,
            static_cast<int32_t>(full ? format.GetSourceSizeX() : m_decodedWidth),
            static_cast<int32_t>(full ? format.GetSourceSizeY() : m_decodedHeight), flag, m_pixelType);
    } else {
        // The decoder writes its own picture size, plane after plane: a
        // stored size of the file that differs (1088 rows of a 1080-row
        // picture) would misplace the planes, so the decoder's size is the
        // image's and the displayed part stays inside it.
        int32_t w = static_cast<int32_t>(format.GetContentSizeX()), h = static_cast<int32_t>(format.GetContentSizeY());
        int32_t decodedW = 0, decodedH = 0;
        if (m_decoder->GetFrameSize(&decodedW, &decodedH) >= 0 && decodedW > 0 && decodedH > 0)
            w = decodedW, h = decodedH;
        m_decodedWidth = static_cast<uint32_t>(w);
        m_decodedHeight = static_cast<uint32_t>(h);
        const int32_t x = static_cast<int32_t>(format.GetSourceX()), y = static_cast<int32_t>(format.GetSourceY());
        int32_t sw = static_cast<int32_t>(format.GetSourceSizeX()), sh = static_cast<int32_t>(format.GetSourceSizeY());
        if (sw <= 0 || x + sw > w)
            sw = std::max(w - x, 0);
        if (sh <= 0 || y + sh > h)
            sh = std::max(h - y, 0);
        m_outputAttributes = MakeImageAttributes(w, h, y, x, sw, sh, flag, m_pixelType);
    }
    (void)provider;
    return result;
}
