#include "pipeline/ipe/IpeReadFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <boost/any.hpp>

#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "fileio/CKuFileIOManager.h"
#include "fs/FileSystem.h"
#include "metadata/MXFNRTMetadataReader.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"
#include "pipeline/PipelineResults.h"
#include "pipeline/ipe/IpeReadFileClass.h"
#include "pipeline/ipe/IpeReadStreams.h"
#include "pipeline/providers/FrameProvider.h"

bool IsStreamingCodec(uint64_t code)
{
    switch (code) {
    case 16: case 24: case 32: case 96: case 112: case 144: case 160: case 168: case 184: case 240:
        return true;
    default:
        return false;
    }
}

namespace {

int64_t LocalMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool HardwareDecodeFlag()
{
    return GetFileIOProcessSettings().decodeOption != 0;
}

// Below a "SUB" folder (either separator, any letter case).
bool InSubFolder(const _KuString& path)
{
    _KuString upper = path;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return upper.find(u"\\SUB\\") != _KuString::npos || upper.find(u"/SUB/") != _KuString::npos;
}

} // namespace

IPEReadFile::IPEReadFile(std::shared_ptr<IPEReadFileClass> readClass, std::shared_ptr<IBufferPool> bufferPool,
                         std::shared_ptr<IPEVideoDecoderPool> decoderPool, _KuString path)
    : m_class(std::move(readClass)), m_path(std::move(path)), m_bufferPool(std::move(bufferPool)),
      m_decoderPool(std::move(decoderPool)), m_origin(LocalMicroseconds())
{
}

IPEReadFile::~IPEReadFile()
{
    KuCriticalSectionLock hold(m_lock);
    if (m_discMedia && m_preRead)
        m_preRead->Stop();
    m_audioStreams.clear();
    m_open = false;
    m_pixelTypes.clear();
    m_decoderPool.reset();
    m_bufferPool.reset();
    m_preRead.reset();
    m_holder.reset();
    m_class.reset();
}

int32_t IPEReadFile::PixelTypeEntry(int32_t key) const
{
    auto it = m_pixelTypes.find(key);
    return it == m_pixelTypes.end() ? 0 : it->second;
}

void IPEReadFile::RecordPixelType(const FrameDecodeParams& params)
{
    m_pixelTypes[params.hardware ? 2 : 0] = params.pixelType;
}

int32_t IPEReadFile::ResolvePixelType(const FrameDecodeParams& params) const
{
    if (!params.nativeOutput)
        return params.pixelType;
    if (params.hardware && m_pixelTypes.count(2))
        return m_pixelTypes.at(2);
    return PixelTypeEntry(0);
}

FrameDecodeParams IPEReadFile::StandardOptions(bool streaming) const
{
    FrameDecodeParams options;
    options.quality = 1.0;
    options.scale = 1.0;
    options.nativeOutput = 0;
    options.pixelType = 0x2000;
    options.optionWord = 0;
    options.hardware = streaming && HardwareDecodeFlag() ? 1 : 0;
    options.frameRate = 23.976;
    return options;
}

HRESULT IPEReadFile::Open()
{
    KuCriticalSectionLock hold(m_lock);
    if (m_open)
        return KU_S_OK;
    const HRESULT result = OpenSequence();
    if (result >= 0)
        m_open = true;
    return result;
}

HRESULT IPEReadFile::OpenSequence()
{
    m_videoStreamCount = 0;
    m_audioStreamCount = 0;
    CMediaFile* opened = nullptr;
    if (CMediaFile::OpenFile(m_path, opened) != 0 || !opened)
        return kPipeOpenFailed;
    // Streams of an earlier open keep the media file they were made from.
    m_holder = std::make_shared<KuCMediaFile>();
    m_holder->Reset(opened);
    m_file = opened;

    ReadRequestOptions options;
    options.value = 0;
    options.useBufferPool = true;
    m_preRead = std::make_shared<IPEPreReadBufferPool>(m_path, nullptr, m_bufferPool, options, &m_origin);
    if (!m_preRead->Handle())
        return KU_E_FAIL;

    int64_t videoDuration = 0, audioDuration = 0;
    HRESULT result = KU_S_OK;
    if (m_file->GetVideoChannelCount() > 0) {
        uint16_t index = 0;
        CLumriVideoFormat* format = nullptr;
        if (m_file->FindNextVideoStream(index) != 0)
            return KU_S_FALSE;
        m_file->GetVideoFormat(&format, index);
        const uint64_t code = format ? format->GetCodec() : 0;
        m_streaming = IsStreamingCodec(code);
        if (m_streaming) {
            std::shared_ptr<IPEStreamingReadVideoStream> stream;
            result = MakeVideoStream(0, stream);
            if (result >= 0) {
                FrameDecodeParams params = StandardOptions(true);
                uint32_t pixelType = 0;
                result = stream->OpenWithOptions(nullptr, &params, &pixelType);
                if (result >= 0) {
                    videoDuration = stream->GetDuration();
                    m_videoStreamCount = 1;
                    StreamDecodeOptions current;
                    stream->GetDecodeOptions(&current);
                    RecordPixelType(FromStreamOptions(current));
                }
            }
        } else if (codec::IsRaw(code)) {
            m_pixelTypes[1] = 0x10000;
            const uint32_t frames = static_cast<uint32_t>(format->GetFrameCount() - format->GetStartOffset());
            const double rate = RateOf(format->GetFPSNumerator(), format->GetFPSDenominator());
            videoDuration = rate > 0 ? static_cast<int64_t>(std::nearbyint(double(frames) * 10000000.0 / rate +
                                                                           0.00001 - 0.499999985))
                                     : 0;
            m_videoStreamCount = 1;
            result = KU_S_OK;
        } else {
            m_pixelTypes[1] = 0;
            std::shared_ptr<IPEStreamingReadVideoStream> stream;
            result = MakeVideoStream(0, stream);
            if (result >= 0) {
                FrameDecodeParams params = StandardOptions(false);
                uint32_t pixelType = 0;
                result = stream->OpenWithOptions(nullptr, &params, &pixelType);
                m_pixelTypes[1] = static_cast<int32_t>(pixelType);
                if (result >= 0) {
                    videoDuration = stream->GetDuration();
                    m_videoStreamCount = 1;
                }
            }
        }
    }
    if (result >= 0 && m_file->GetAudioChannelCount() > 0) {
        auto audio = std::make_shared<IPEStreamingReadAudioStream>(weak_from_this(), m_path, m_bufferPool, m_preRead,
                                                                   m_holder, &m_origin);
        const HRESULT initialised = audio->Initialize();
        if (initialised >= 0) {
            audioDuration = audio->GetDuration();
            m_audioStreamCount = 1;
            m_audioStreams.push_back(audio);
        } else {
            result = initialised;
        }
    }
    m_duration = std::max(videoDuration, audioDuration);
    m_discMedia = KuIsDiscMediaVolume(m_path);
    if (m_discMedia && m_file->GetVideoStreamCount() > 0 && !InSubFolder(m_path))
        m_preRead->Start(m_file);
    return result;
}

HRESULT IPEReadFile::MakeVideoStream(uint32_t index, std::shared_ptr<IPEStreamingReadVideoStream>& out)
{
    if (!m_file || m_file->GetVideoChannelCount() == 0)
        return kPipeNoVideo;
    uint16_t stream = 0;
    if (m_file->FindNextVideoStream(stream) != 0) {
        // A file whose video is not parsed yet: open it again for the stream.
        CMediaFile* again = nullptr;
        if (CMediaFile::OpenFile(m_path, again) != 0 || !again)
            return kPipeNoVideo;
        m_holder = std::make_shared<KuCMediaFile>();
        m_holder->Reset(again);
        m_file = again;
        stream = 0;
    }
    CLumriVideoFormat* format = nullptr;
    if (m_file->GetVideoFormat(&format, stream) != 0 || !format)
        return kPipeNoPixelType;
    bool variableRate = false;
    std::shared_ptr<IParameterList> list = CreateParameterList();
    if (GetMetadataParameters(list, 0) >= 0) {
        if (ParameterHandle handle = list->FindParameter(u"isVariableFrameRate")) {
            int32_t value = 0;
            list->GetIntValue(handle, value);
            variableRate = value != 0;
        }
    }
    std::shared_ptr<IPEStreamingReadVideoStream> made;
    if (m_streaming && variableRate)
        made = std::make_shared<IPEVFRStreamingReadVideoStream>(weak_from_this(), m_path, m_bufferPool, m_preRead,
                                                                m_decoderPool, m_holder, static_cast<int32_t>(index),
                                                                &m_origin);
    else if (m_streaming)
        made = std::make_shared<IPEStreamingReadVideoStream>(weak_from_this(), m_path, m_bufferPool, m_preRead,
                                                             m_decoderPool, m_holder, static_cast<int32_t>(index),
                                                             &m_origin);
    else
        made = std::make_shared<IPENonStreamingReadVideoStream>(weak_from_this(), m_path, m_bufferPool, m_preRead,
                                                                m_decoderPool, m_holder, static_cast<int32_t>(index),
                                                                &m_origin);
    if (!made)
        return KU_E_OUTOFMEMORY;
    out = made;
    return KU_S_OK;
}

HRESULT IPEReadFile::Close()
{
    KuCriticalSectionLock hold(m_lock);
    if (m_discMedia && m_preRead)
        m_preRead->Stop();
    m_audioStreams.clear();
    m_open = false;
    return KU_S_OK;
}

HRESULT IPEReadFile::GetPath(_KuString& path)
{
    path = m_path;
    return KU_S_OK;
}

HRESULT IPEReadFile::GetAudioFormat(KuAudioRenderFormat& format)
{
    if (m_audioStreams.empty())
        return KU_S_OK;
    const HRESULT result = m_audioStreams[0]->GetNativeFormat(&format.desc);
    format.encoderFormatId = 0;
    return result;
}

HRESULT IPEReadFile::GetAudioStream(std::shared_ptr<IKuReadAudioStream>& out, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_audioStreams.size())
        return KU_E_INVALIDARG;
    out = m_audioStreams[size_t(index)];
    return KU_S_OK;
}

HRESULT IPEReadFile::GetVideoStream(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                                    const StreamDecodeOptions* request, std::shared_ptr<IImagePool> pool)
{
    FrameDecodeParams options = request ? FromStreamOptions(*request) : FrameDecodeParams();
    return GetVideoStreamWithParams(out, index, options, std::move(pool));
}

HRESULT IPEReadFile::GetVideoStreamWithParams(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                                              FrameDecodeParams& options, std::shared_ptr<IImagePool> pool)
{
    if (index >= m_videoStreamCount)
        return m_videoStreamCount ? kPipeStreamIndex : kPipeNoVideo;
    std::shared_ptr<IPEStreamingReadVideoStream> stream;
    const HRESULT made = MakeVideoStream(index, stream);
    if (made < 0)
        return made;
    HRESULT result;
    if (m_streaming) {
        options.hardware = HardwareDecodeFlag() ? 1 : 0;
        const int32_t resolved = ResolvePixelType(options);
        options.pixelType = resolved;
        result = stream->Initialize(std::move(pool), options);
        if (result >= 0) {
            out = stream;
            if (resolved == 0 && options.nativeOutput) {
                StreamDecodeOptions current;
                stream->GetDecodeOptions(&current);
                RecordPixelType(FromStreamOptions(current));
            }
        }
    } else {
        if (options.nativeOutput) {
            if (!m_pixelTypes.count(1))
                m_pixelTypes[1] = 0;
            options.pixelType = m_pixelTypes[1];
        }
        result = stream->Initialize(std::move(pool), options);
        if (result >= 0)
            out = stream;
    }
    return result;
}

HRESULT IPEReadFile::GetVideoOutputInfo(KuVideoOutputInfo& info)
{
    uint16_t index = 0;
    CLumriVideoFormat* format = nullptr;
    if (!m_file || m_file->FindNextVideoStream(index) != 0 || m_file->GetVideoFormat(&format, index) != 0 || !format)
        return KU_S_FALSE;
    const uint64_t code = format->GetCodec();
    auto append = [&](int32_t type, int32_t except) {
        if (type != except)
            info.pixelTypes.push_back(type);
    };
    if (m_streaming) {
        info.flags[0] = info.flags[1] = info.flags[2] = 0;
        info.pixelTypes.push_back(0x2000);
        const int32_t n = PixelTypeEntry(0);
        if (n != 0 && n != 0x2000)
            info.pixelTypes.push_back(n);
        if (code == 16 || code == 24 || code == 32 || code == 96) {
            append(0x2003, n);
            append(0x2002, n);
        } else if (code == 144 || code == 160) {
            for (int32_t type : {0x2003, 0x2002, 0x2007, 0x100, 0x1000})
                append(type, n);
        } else if (code == 184) {
            for (int32_t type : {0x1002, 0x405, 0x1001, 0x407})
                append(type, n);
        }
    } else {
        const uint8_t raw = codec::IsRaw(code) ? 1 : 0;
        info.flags[0] = info.flags[1] = info.flags[2] = raw;
        info.pixelTypes.push_back(0x2000);
        if (!m_pixelTypes.count(1))
            m_pixelTypes[1] = 0;
        const int32_t one = m_pixelTypes[1];
        if (one != 0x2000 && one != 0)
            info.pixelTypes.push_back(one);
    }
    return KU_S_OK;
}

HRESULT IPEReadFile::GetMetadataParameters(const std::shared_ptr<IParameterList>& target, int32_t flags)
{
    if (!m_file)
        return KU_E_UNEXPECTED;
    const CameraIdentification camera = m_file->GetCameraInfo();
    if (target) {
        param_builder::bool_param(target, u"modifieddvpackmeta_make_model_present_flag").set_value(camera.valid);
        if (camera.valid) {
            param_builder::bool_param(target, u"vendor_external").set_value(false);
            const char16_t* maker;
            switch (camera.makerCode) {
            case 1: maker = u"Kuvo"; break;
            case 2: maker = u"Canon"; break;
            case 3: maker = u"GoPro"; break;
            case 4: maker = u"Panasonic"; break;
            case 5: maker = u"JVC"; break;
            case 6: maker = u"Unsupported"; break;
            default: maker = u"Unknown"; break;
            }
            param_builder::string_param(target, u"modifieddvpackmeta_make").set_value(maker);
            if (camera.makerCode >= 2 && camera.makerCode <= 6)
                param_builder::bool_param(target, u"vendor_external").set_value(true);
        }
    }
    const std::list<boost::any> items = m_file->GetTimeToSampleTable();
    if (!items.empty() && target && m_streaming) {
        for (const boost::any& item : items) {
            using NamedFlag = std::pair<_KuString, bool>;
            using NamedInt = std::pair<_KuString, int32_t>;
            using NamedInt64 = std::pair<_KuString, int64_t>;
            if (const auto* flag = boost::any_cast<NamedFlag>(&item)) {
                if (flag->first == u"VFR")
                    param_builder::bool_param(target, u"isVariableFrameRate").set_value(flag->second);
            } else if (const auto* number = boost::any_cast<NamedInt>(&item)) {
                if (number->first == u"TimeScale")
                    param_builder::int_param(target, u"TimeScale").set_value(number->second);
            } else if (const auto* wide = boost::any_cast<NamedInt64>(&item)) {
                if (wide->first == u"Samples")
                    param_builder::int64_param(target, u"Samples").set_value(wide->second);
            }
        }
    }
    const MXFNRTMetadataReader reader(m_file->GetNRTMetadata(flags != 0));
    const HRESULT result = reader.BuildParameters(target);
    return result == static_cast<HRESULT>(0x8004E00A) ? KU_S_OK : result;
}

HRESULT IPEReadFile::GetMetadata(KuPropertyMap&)
{
    return KU_S_OK;
}

HRESULT IPEReadFile::MoveTo(const _KuString&)
{
    KuCriticalSectionLock hold(m_lock);
    return KU_S_OK;
}

std::shared_ptr<IKuReadFileClass> IPEReadFile::GetReadFileClass()
{
    return m_class;
}
