#include "fileio/CKuFileIo.h"
#include "fileio/RendererProxy.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "fileio/ColorConversion.h"
#include "fileio/FIOHost.h"
#include "fileio/FileIoBuffers.h"
#include "fileio/StreamAdaptors.h"
#include "fileio/TimecodeDigits.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "serial/KuPropertyMap.h"

using namespace ku_fileio;

namespace {

constexpr int kBadArgument = -1;
constexpr int kNothingOpen = -2;
constexpr int kReadFailed = -3;
constexpr int kMapFailed = -4;
constexpr int kAreaTooSmall = -5;
constexpr int kPastTheEnd = -10;
constexpr int kException = -100;

constexpr int kRequestBgra = 256;
constexpr int kRequestNative = 65537;

struct ConverterRow
{
    uint32_t pixelType;
    std::shared_ptr<IColorConv> (*make)();
};

// The pixel types a BGRA request accepts in its place, with their
// converters; built once per process.
const std::vector<ConverterRow>& ConverterTable()
{
    static std::once_flag once;
    static std::vector<ConverterRow>* table = nullptr;
    std::call_once(once, [] {
        table = new std::vector<ConverterRow>{
            {1031, [] { return std::shared_ptr<IColorConv>(std::make_shared<ColorConvARGB16>()); }},
            {4098, [] { return std::shared_ptr<IColorConv>(std::make_shared<ColorConvV210>()); }},
            {8192, [] { return std::shared_ptr<IColorConv>(std::make_shared<ColorConv>()); }},
        };
    });
    return *table;
}

StreamDecodeOptions DecodeOptions(bool keepNative, int32_t pixelType)
{
    StreamDecodeOptions options;
    options.quality = 1.0;
    options.sizeFactor = 1.0;
    options.keepNativePixelType = keepNative ? 1 : 0;
    options.outputPixelType = pixelType;
    options.defaultFrameRate = 0.0;
    return options;
}

bool CountIsFrameCount(int64_t count)
{
    return count >= 1 && count <= INT_MAX;
}

// The decoded timecode word: bytes least significant first, as bytes 1 to
// 4 of a system-item record.
KuFileIoTimecode DecodeTimecode(const uint8_t* record)
{
    KuFileIoTimecode timecode{};
    timecode.dropFrame = (record[1] >> 6) & 1;
    timecode.hours = TimecodeHours(record);
    timecode.minutes = TimecodeMinutes(record);
    timecode.seconds = TimecodeSeconds(record);
    timecode.frames = TimecodeFrames(record);
    return timecode;
}

void CopyText(char16_t (&to)[256], const _KuString& from)
{
    const size_t n = std::min<size_t>(from.size(), 255);
    std::copy(from.begin(), from.begin() + n, to);
    to[n] = 0;
}

int32_t IntParameter(const std::shared_ptr<IParameterList>& list, const char16_t* name)
{
    int32_t value = 0;
    if (list) {
        if (ParameterHandle handle = list->FindParameter(name))
            list->GetIntValue(handle, value);
    }
    return value;
}

// A float sample as a little-endian 16- or 24-bit integer.
void StoreSample(float value, bool sixteenBit, uint8_t*& out)
{
    if (sixteenBit) {
        const float v = std::min(std::max(value * 32768.0f, -32768.0f), 32767.0f);
        const int16_t s = static_cast<int16_t>(std::lrint(v));
        out[0] = uint8_t(s & 0xFF);
        out[1] = uint8_t((s >> 8) & 0xFF);
        out += 2;
    } else {
        const float v = std::min(std::max(value * 8388608.0f, -8388608.0f), 8388607.0f);
        const int32_t s = static_cast<int32_t>(std::lrint(v));
        out[0] = uint8_t(s & 0xFF);
        out[1] = uint8_t((s >> 8) & 0xFF);
        out[2] = uint8_t((s >> 16) & 0xFF);
        out += 3;
    }
}

} // namespace

CKuFileIo::CKuFileIo(HostFactory makeHost) : m_makeHost(std::move(makeHost)) {}

CKuFileIo::~CKuFileIo()
{
    ReleaseClip();
    m_timecodes.clear();
    m_timecodeReader.reset();
    m_host.reset();
}

void CKuFileIo::ReleaseClip()
{
    m_reader.reset();
    m_bufferPool.reset();
    m_videoStream.reset();
    m_audioStream.reset();
    m_imagePool.reset();
    m_listReaders.clear();
    m_converter.reset();
    m_frameCount = 0;
    m_sampleCount = 0;
    m_audioDesc = KuAudioStreamDesc();
}

bool CKuFileIo::ResetForOpen()
{
    // A host that cannot be made leaves the previous one in place.
    try {
        std::shared_ptr<CKuFileIOManager> host = m_makeHost ? m_makeHost() : std::make_shared<FIOHost>();
        if (host)
            m_host = std::move(host);
    } catch (const std::exception&) {
    }
    ReleaseClip();
    return m_host != nullptr;
}

HRESULT CKuFileIo::AttachConverter(int row)
{
    m_frameCount = m_videoStream->GetFrameCount();
    if (!CountIsFrameCount(m_frameCount))
        return KU_E_FAIL;
    m_converter = ConverterTable()[size_t(row)].make();
    return m_converter->Init() ? KU_S_OK : KU_E_FAIL;
}

int CKuFileIo::OpenVideo(const std::shared_ptr<IKuReadFile>& reader, int pixelType)
{
    m_imagePool = MakeImagePool();
    const bool native = pixelType == kRequestNative;
    StreamDecodeOptions options = DecodeOptions(native, native ? 0 : PixelTypeFromFileIoFormat(pixelType));
    std::shared_ptr<IKuReadVideoStream> stream;
    if (reader->GetVideoStream(stream, 0, &options, m_imagePool) >= 0 && stream) {
        m_videoStream = stream;
        m_frameCount = stream->GetFrameCount();
        return CountIsFrameCount(m_frameCount) ? KU_S_OK : KU_E_FAIL;
    }
    if (pixelType != kRequestBgra)
        return KU_E_FAIL;

    // A BGRA request takes a stream the instance can convert.
    const std::vector<ConverterRow>& table = ConverterTable();
    options = DecodeOptions(true, 0);
    if (reader->GetVideoStream(stream, 0, &options, m_imagePool) >= 0 && stream) {
        m_videoStream = stream;
        VideoStreamFormat format;
        if (stream->GetFormat(&format) >= 0 && format.imageAttributes) {
            for (size_t row = 0; row < table.size(); ++row) {
                if (table[row].pixelType == format.imageAttributes->GetPixelType() &&
                    AttachConverter(int(row)) >= 0)
                    return KU_S_OK;
            }
        }
    }
    for (size_t row = 0; row < table.size(); ++row) {
        options = DecodeOptions(false, int32_t(table[row].pixelType));
        stream.reset();
        if (reader->GetVideoStream(stream, 0, &options, m_imagePool) >= 0 && stream) {
            m_videoStream = stream;
            if (AttachConverter(int(row)) >= 0)
                return KU_S_OK;
        }
    }
    return KU_E_FAIL;
}

int CKuFileIo::Open(const char16_t* path, int pixelType)
{
    const bool haveHost = ResetForOpen();
    if (!path || !haveHost)
        return kBadArgument;
    const _KuString file(path);
    m_bufferPool = MakeBufferPool();
    m_timecodeReader = std::make_shared<MXFSystemTimecodeReader>(file);
    m_timecodes.clear();

    std::shared_ptr<IKuReadFile> reader;
    if (m_host->OpenFileWithPool(reader, file, m_bufferPool) < 0 || !reader) {
        ReleaseClip();
        return kBadArgument;
    }
    m_reader = reader;
    const bool videoOpened = OpenVideo(reader, pixelType) >= 0;

    std::shared_ptr<IKuReadAudioStream> audio;
    if (reader->GetAudioStream(audio, 0) >= 0 && audio) {
        m_audioStream = audio;
        m_sampleCount = audio->GetSampleCount();
        if (audio->GetFormat(&m_audioDesc) < 0) {
            m_audioStream.reset();
            m_sampleCount = 0;
            m_audioDesc = KuAudioStreamDesc();
        }
    }
    if (videoOpened)
        return static_cast<int>(m_frameCount);
    // A failed open leaves nothing of the clip behind.
    ReleaseClip();
    return kBadArgument;
}

int CKuFileIo::OpenList(const KuFileIoClipEntry* entries, uint64_t count, int pixelType)
{
    const bool haveHost = ResetForOpen();
    if (!entries || !haveHost)
        return kBadArgument;
    m_bufferPool = MakeBufferPool();
    m_imagePool = MakeImagePool();
    m_timecodes.clear();
    m_timecodeReader.reset();
    if (count > 0 && entries[0].path)
        m_timecodeReader = std::make_shared<MXFSystemTimecodeReader>(_KuString(entries[0].path));

    const bool native = pixelType == kRequestNative;
    StreamDecodeOptions options = DecodeOptions(native, native ? 0 : PixelTypeFromFileIoFormat(pixelType));
    std::vector<std::shared_ptr<IKuReadVideoStream>> videos;
    std::vector<std::shared_ptr<IKuReadAudioStream>> audios;
    std::vector<std::shared_ptr<IKuReadFile>> readers;
    HRESULT status = KU_S_OK;
    for (uint64_t i = 0; i < count; ++i) {
        const KuFileIoClipEntry& entry = entries[i];
        status = KU_E_FAIL;
        if (!entry.path)
            continue;
        std::shared_ptr<IKuReadFile> reader;
        if (m_host->OpenFileWithPool(reader, _KuString(entry.path), m_bufferPool) < 0 || !reader)
            continue;
        std::shared_ptr<IKuReadVideoStream> video;
        if (reader->GetVideoStream(video, 0, &options, m_imagePool) < 0 || !video)
            continue;
        const int64_t frames = video->GetFrameCount();
        const int64_t in = entry.in >= 0 ? entry.in : entry.in + frames;
        const int64_t out = entry.out >= 1 ? entry.out : entry.out + frames;
        std::shared_ptr<IKuReadVideoStream> trimmedVideo;
        if (MakeTrimmedVideoStream(video, trimmedVideo, &in, &out) < 0)
            continue;
        std::shared_ptr<IKuReadAudioStream> audio;
        if (reader->GetAudioStream(audio, 0) < 0 || !audio)
            continue;
        VideoStreamFormat videoFormat;
        KuAudioStreamDesc audioFormat;
        if (video->GetFormat(&videoFormat) < 0 || audio->GetFormat(&audioFormat) < 0 || videoFormat.frameRate == 0)
            continue;
        const uint32_t sampleRate = static_cast<uint32_t>(audioFormat.sampleRate);
        auto toSample = [&](int64_t frame) {
            const int64_t time = int64_t(std::floor(double(frame) * 10000000.0 / videoFormat.frameRate + 0.00001));
            return int64_t(double(time) / 10000000.0 * sampleRate + 0.5);
        };
        const int64_t firstSample = toSample(in), endSample = toSample(out);
        std::shared_ptr<IKuReadAudioStream> trimmedAudio;
        if (MakeTrimmedAudioStream(audio, trimmedAudio, &firstSample, &endSample) < 0)
            continue;
        videos.push_back(trimmedVideo);
        audios.push_back(trimmedAudio);
        readers.push_back(reader);
        status = KU_S_OK;
    }

    std::shared_ptr<IKuReadVideoStream> joinedVideo;
    std::shared_ptr<IKuReadAudioStream> joinedAudio;
    if (status >= 0 && MakeSynthesizedVideoStream(videos, joinedVideo) >= 0 &&
        MakeSynthesizedAudioStream(audios, joinedAudio) >= 0) {
        m_videoStream = joinedVideo;
        m_frameCount = joinedVideo->GetFrameCount();
        m_audioStream = joinedAudio;
        m_sampleCount = joinedAudio->GetSampleCount();
        joinedAudio->GetFormat(&m_audioDesc);
        m_listReaders = readers;
        if (CountIsFrameCount(m_frameCount))
            return static_cast<int>(m_frameCount);
    }
    ReleaseClip();
    return kBadArgument;
}

HRESULT CKuFileIo::ConvertFrame(std::shared_ptr<IImage>& image)
{
    const uint32_t width = image->GetWidth(), height = image->GetHeight();
    std::shared_ptr<IImage> converted = m_imagePool->CreateImage(MakeImageAttributes(width, height, 256));
    if (!converted)
        return KU_E_FAIL;
    const auto* source = static_cast<const uint8_t*>(image->Map(kMapRead));
    if (!source) {
        image->Unmap();
        return KU_E_FAIL;
    }
    auto* destination = static_cast<uint8_t*>(converted->Map(kMapWrite));
    bool ok = false;
    if (destination) {
        const ScalerPictureFormat input{ScalerFourCC("I420"), 0, 0, width, height};
        const ScalerPictureFormat output{ScalerFourCC("BGRA"), width * 4, 1, width, height};
        ScalerTransform transform{};
        transform.word2 = 1;
        transform.borderTop = height;
        transform.borderRight = width;
        transform.word15 = 1;
        ok = m_converter->Convert(input, output, transform, source, destination);
    }
    converted->Unmap();
    image->Unmap();
    if (!ok)
        return KU_E_FAIL;
    image = converted;
    return KU_S_OK;
}

int CKuFileIo::ReadFrame(int frame, int hintFrame, KuFileIoFrameDesc* desc, KuFileIoTimecode* timecode, int* ltc,
                         int* userBits)
{
    if (desc)
        std::memset(desc, 0, sizeof(*desc));
    if (frame < 0 || !desc)
        return kBadArgument;
    if (!m_videoStream)
        return kNothingOpen;
    if (frame >= m_frameCount)
        return kPastTheEnd;

    std::shared_ptr<IImage> image;
    try {
        if (hintFrame >= 0 && hintFrame < m_frameCount)
            m_videoStream->PrefetchFrame(hintFrame);
        HRESULT result;
        if (!timecode && !ltc && !userBits) {
            result = m_videoStream->GetFrame(frame, &image);
        } else {
            std::shared_ptr<IParameterList> parameters = CreateParameterList();
            result = m_videoStream->GetFrameWithMetadata(frame, &image, &parameters);
            if (timecode || ltc) {
                const uint32_t word = uint32_t(IntParameter(parameters, u"LTC"));
                if (timecode) {
                    const uint8_t record[5] = {0, uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                               uint8_t(word >> 24)};
                    *timecode = DecodeTimecode(record);
                }
                if (ltc)
                    *ltc = int(word);
            }
            if (userBits)
                *userBits = IntParameter(parameters, u"UB");
        }
        if (result >= 0 && !image)
            result = KU_E_FAIL;
        if (result >= 0 && m_converter)
            result = ConvertFrame(image);
        if (result < 0)
            return kReadFailed;

        const auto* pixels = static_cast<const uint8_t*>(image->Map(kMapRead));
        if (!pixels) {
            image->Unmap();
            return kMapFailed;
        }
        CKuFileIoBuf* buffer = new CKuFileIoBuf(image, pixels);
        buffer->GetDesc(desc);
        return 0;
    } catch (...) {
        std::memset(desc, 0, sizeof(*desc));
        return kException;
    }
}

int CKuFileIo::GetVideoInfo(KuFileIoVideoInfo* info)
{
    if (!m_videoStream)
        return kBadArgument;
    VideoStreamFormat format;
    if (m_videoStream->GetFormat(&format) < 0)
        return kNothingOpen;
    if (!info)
        return 0;
    info->rateNumerator = format.rateNumerator;
    info->rateDenominator = format.rateDenominator;
    info->interlaceType = format.interlaceType;
    info->width = format.imageAttributes ? format.imageAttributes->GetDisplayWidth() : 0;
    info->height = format.imageAttributes ? format.imageAttributes->GetDisplayHeight() : 0;
    info->frameCount = m_videoStream->GetFrameCount();
    info->durationSeconds = double(m_videoStream->GetDuration()) / 10000000.0;
    info->frameRate = format.frameRate;
    info->pixelAspectRatio = format.pixelAspectRatio;
    KuPropertyMap streamInfo;
    const HRESULT result = m_videoStream->GetStreamInfo(&streamInfo);
    CopyText(info->streamType, streamInfo[StreamInfoKey::VideoStreamType].AsString());
    CopyText(info->streamFormat, streamInfo[StreamInfoKey::VideoStreamFormat].AsString());
    if (result >= 0) {
        info->bitRate = format.bitRate;
        info->secondBitRate = format.secondBitRate;
    }
    return 0;
}

KuFileIoTimecode CKuFileIo::GetTimecode(int frame)
{
    if (frame < 0 || frame >= m_frameCount)
        return KuFileIoTimecode{};
    if (m_timecodes.empty() && m_timecodeReader) {
        try {
            m_timecodes = m_timecodeReader->Read();
        } catch (const std::exception&) {
            // A file the kit stops reading keeps the stamps read before.
            m_timecodes = m_timecodeReader->handler->timecodes;
        }
    }
    if (size_t(frame) >= m_timecodes.size())
        return KuFileIoTimecode{};
    try {
        return DecodeTimecode(m_timecodes[size_t(frame)].data());
    } catch (...) {
        return KuFileIoTimecode{};
    }
}

void CKuFileIo::FrameSampleRange(int64_t frame, int64_t& first, int64_t& end) const
{
    first = end = 0;
    if (m_frameCount <= 0 || m_sampleCount <= 0)
        return;
    first = frame * m_sampleCount / m_frameCount;
    end = (frame + 1) * m_sampleCount / m_frameCount;
}

bool CKuFileIo::ReadConverted(int64_t start, int64_t n, const std::vector<uint32_t>& channels, bool sixteenBit,
                              uint8_t* destination)
{
    const uint32_t streamChannels = m_audioDesc.channelCount;
    // The conversions take the delivered samples as 32-bit floats.
    if (!(m_audioDesc.formatFlags & 1) || m_audioDesc.bitsPerSample != 32 || streamChannels == 0)
        return false;
    if (n <= 0)
        return true;
    std::vector<float> scratch;
    try {
        scratch.resize(size_t(n) * streamChannels);
    } catch (const std::exception&) {
        return false;
    }
    uint64_t delivered = 0;
    const HRESULT result = m_audioStream->ReadSamples(start, scratch.data(), n, &delivered);
    if (result < 0)
        return false;
    uint8_t* out = destination;
    for (int64_t s = 0; s < n; ++s)
        for (uint32_t c : channels)
            StoreSample(scratch[size_t(s) * streamChannels + c], sixteenBit, out);
    return true;
}

int CKuFileIo::GetAudioInfo(KuFileIoAudioInfo* info)
{
    if (!info)
        return kBadArgument;
    if (!m_audioStream)
        return kNothingOpen;
    info->formatId = m_audioDesc.formatId;
    info->formatFlags = m_audioDesc.formatFlags;
    info->sampleRate = m_audioDesc.sampleRate;
    info->channelCount = m_audioDesc.channelCount;
    info->bitsPerSample = m_audioDesc.bitsPerSample;
    info->bytesPerFrame = m_audioDesc.bytesPerFrame;
    info->channelFlags = m_audioDesc.channelFlags;
    info->sampleCount = m_sampleCount;
    KuPropertyMap streamInfo;
    if (m_audioStream->GetStreamInfo(&streamInfo) >= 0) {
        CopyText(info->streamType, streamInfo[StreamInfoKey::AudioStreamType].AsString());
        info->bitRate = streamInfo[StreamInfoKey::AudioBitRate].AsUInt();
        info->bitDepth = streamInfo[StreamInfoKey::AudioBitDepth].AsUInt();
    }
    return 0;
}

int CKuFileIo::ReadAudio(void* output, uint64_t outputBytes, int64_t start, int64_t count, int64_t* read)
{
    if (!output || count == 0)
        return kBadArgument;
    if (!m_audioStream)
        return kNothingOpen;
    if (count < 0 || outputBytes < uint64_t(count) * m_audioDesc.bytesPerPacket)
        return kBadArgument;
    uint64_t delivered = uint64_t(count) * m_audioDesc.bytesPerPacket;
    if (m_audioStream->ReadSamples(start, output, count, &delivered) < 0)
        return kMapFailed;
    if (read)
        *read = int64_t(delivered);
    return int(delivered);
}

int CKuFileIo::ReadAudioForFrame(int frame, int16_t* output, int capacity)
{
    if (frame < 0 || !output)
        return kBadArgument;
    if (!m_audioStream)
        return kNothingOpen;
    if (frame >= m_frameCount)
        return kPastTheEnd;
    int64_t first, end;
    FrameSampleRange(frame, first, end);
    const int64_t n = end - first;
    if (capacity < 0 || int64_t(capacity) < 3 * int64_t(m_audioDesc.channelCount) * n)
        return kReadFailed;
    // The last two channels; a mono stream gives its one channel twice.
    const uint32_t channels = m_audioDesc.channelCount;
    const std::vector<uint32_t> pick = channels >= 2 ? std::vector<uint32_t>{channels - 2, channels - 1}
                                                     : std::vector<uint32_t>{0, 0};
    return ReadConverted(first, n, pick, true, reinterpret_cast<uint8_t*>(output)) ? int(n) : 0;
}

int CKuFileIo::ReadAudioBuffer(int64_t start, int64_t count, IKuFileIo_BufferPtr** buffer)
{
    if (start < 0 || count < 0 || !buffer)
        return kBadArgument;
    if (!m_audioStream)
        return kNothingOpen;
    CKuFileIo_BufferPtr* handle = new (std::nothrow) CKuFileIo_BufferPtr;
    if (!handle)
        return kMapFailed;
    *buffer = handle;
    uint64_t delivered = 0;
    if (m_audioStream->ReadNativeSamples(start, handle->Holder(), count, &delivered) < 0 || !*handle->Holder())
        return kMapFailed;
    uint64_t size = 0;
    handle->GetData(&size);
    return int(size);
}

int CKuFileIo::ReadAudioBufferForFrame(int frame, IKuFileIo_BufferPtr** buffer)
{
    if (frame < 0 || !buffer)
        return kBadArgument;
    if (!m_audioStream)
        return kNothingOpen;
    int64_t first, end;
    FrameSampleRange(frame, first, end);
    if (ReadAudioBuffer(first, end - first, buffer) < 0)
        return kMapFailed;
    uint64_t size = 0;
    (*buffer)->GetData(&size);
    return int(size);
}

int CKuFileIo::ReadAudioChannelsForFrame(int frame, void* output, int capacity, int64_t* produced, int channels,
                                         bool sixteenBit)
{
    if (frame < 0 || !output)
        return kBadArgument;
    if (!m_audioStream)
        return kNothingOpen;
    if (frame >= m_frameCount)
        return kPastTheEnd;
    if (channels < 0 || uint32_t(channels) > m_audioDesc.channelCount)
        return kMapFailed;
    int64_t first, end;
    FrameSampleRange(frame, first, end);
    const int64_t n = end - first;
    const int64_t bytes = int64_t(channels) * n * (sixteenBit ? 2 : 3);
    if (capacity < bytes)
        return kAreaTooSmall;
    if (produced)
        *produced = bytes;
    std::vector<uint32_t> pick;
    for (int c = 0; c < channels; ++c)
        pick.push_back(uint32_t(c));
    return ReadConverted(first, n, pick, sixteenBit, static_cast<uint8_t*>(output)) ? int(n) : 0;
}

int CKuFileIo::ReadAudioChannels(void* output, uint64_t capacity, int64_t start, int64_t count, int channels,
                                 bool sixteenBit)
{
    if (!output || count == 0)
        return kBadArgument;
    if (!m_audioStream)
        return kNothingOpen;
    if (start + count > m_sampleCount)
        count = m_sampleCount - start;
    if (count < 0)
        return kReadFailed;
    if (channels < 0 || uint32_t(channels) > m_audioDesc.channelCount)
        return kMapFailed;
    const int64_t bytes = count * channels * (sixteenBit ? 2 : 3);
    if (capacity < uint64_t(bytes))
        return kAreaTooSmall;
    std::vector<uint32_t> pick;
    for (int c = 0; c < channels; ++c)
        pick.push_back(uint32_t(c));
    return ReadConverted(start, count, pick, sixteenBit, static_cast<uint8_t*>(output)) ? int(bytes) : 0;
}

int32_t CKuFileIo::CreateRendererProxy(const RenderRequest& request, RenderFrameCallback frameCallback,
                                       RenderErrorCallback errorCallback, uint64_t user, IRendererProxy** proxy)
{
    if (!proxy)
        return KU_E_UNEXPECTED;
    auto made = std::make_unique<RendererProxy>(m_host, request);
    made->SetSourceStreams(m_videoStream, m_audioStream);
    if (frameCallback)
        made->SetFrameCallback(user, frameCallback);
    if (errorCallback)
        made->SetErrorCallback(errorCallback);
    const HRESULT r = made->Initialize();
    if (r < 0)
        return r;
    *proxy = made.release();
    return KU_S_OK;
}

void CKuFileIo::ReleaseRendererProxy(IRendererProxy* proxy)
{
    delete proxy;
}
