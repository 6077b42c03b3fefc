#include "pipeline/mpegps/MpegPsDemux.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "decoders/CodecModules.h"
#include "fileio/KuResultCodes.h"
#include "fs/KuFileOperations.h"
#include "imaging/ImageBuffers.h"

using namespace mpegin;

namespace {

SharedCodecModule& ImportModule()
{
    static SharedCodecModule module("mc_mfimport");
    return module;
}

int32_t g_users = 0;

// Further streams each hold an instance of the module open; a file listing
// more than this many is read through the first ones only.
constexpr size_t kMaxSecondaries = 8;

constexpr int32_t kFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kNoVideo = static_cast<int32_t>(0x8004E00A);

void Prepare(void* instance)
{
    Put<int32_t>(instance, kPrepareOne, 1);
    Put<int32_t>(instance, kPrepareOneToo, 1);
    Put<int32_t>(instance, kPrepareZero, 0);
    Put<uint64_t>(instance, kClear1, 0);
    Put<uint64_t>(instance, kClear2, 0);
    Put<uint64_t>(instance, kClear3, 0);
}

int32_t AudioKind(int32_t coding)
{
    switch (coding)
    {
    case 1: case 2: case 3: return 7;
    case 4: return 8;
    case 5: return 6;
    case 6: case 7: return 9;
    default: return 0;
    }
}

} // namespace

MCMFImportHandler::~MCMFImportHandler()
{
    if (m_counted && --g_users == 0)
        Unload();
}

int32_t MCMFImportHandler::Load()
{
    if (!m_counted)
    {
        ++g_users;
        m_counted = true;
    }
    if (!ImportModule().Load())
        return kFail;
    struct
    {
        const char* name;
        void** slot;
    } const entries[] = {
        {"mpegInClose", reinterpret_cast<void**>(&mpegInClose)},
        {"mpegInCloseSecondary", reinterpret_cast<void**>(&mpegInCloseSecondary)},
        {"mpegInFree", reinterpret_cast<void**>(&mpegInFree)},
        {"mpegInGetNextFrame", reinterpret_cast<void**>(&mpegInGetNextFrame)},
        {"mpegInGetNextSample", reinterpret_cast<void**>(&mpegInGetNextSample)},
        {"mpegInNew", reinterpret_cast<void**>(&mpegInNew)},
        {"mpegInOpen", reinterpret_cast<void**>(&mpegInOpen)},
        {"mpegInOpenMPEGIdx", reinterpret_cast<void**>(&mpegInOpenMPEGIdx)},
        {"mpegInOpenSecondary", reinterpret_cast<void**>(&mpegInOpenSecondary)},
        {"mpegInSaveIdx", reinterpret_cast<void**>(&mpegInSaveIdx)},
        {"mpegInSeekFrame", reinterpret_cast<void**>(&mpegInSeekFrame)},
        {"mpegInSeekSample64", reinterpret_cast<void**>(&mpegInSeekSample64)},
        {"mpegInSleepFiles", reinterpret_cast<void**>(&mpegInSleepFiles)},
        {"mpegInVideoAuxinfo", reinterpret_cast<void**>(&mpegInVideoAuxinfo)},
        {"mpegInWakeFiles", reinterpret_cast<void**>(&mpegInWakeFiles)},
    };
    for (const auto& e : entries)
        if (!(*e.slot = ImportModule().Entry(e.name)))
            return KU_E_OBJECT_MISSING;
    return KU_S_OK;
}

void MCMFImportHandler::Unload()
{
    if (ImportModule().IsLoaded())
        ImportModule().Unload();
    mpegInClose = nullptr, mpegInCloseSecondary = nullptr, mpegInFree = nullptr, mpegInGetNextFrame = nullptr;
    mpegInGetNextSample = nullptr, mpegInNew = nullptr, mpegInOpen = nullptr, mpegInOpenMPEGIdx = nullptr;
    mpegInOpenSecondary = nullptr, mpegInSaveIdx = nullptr, mpegInSeekFrame = nullptr;
    mpegInSeekSample64 = nullptr, mpegInSleepFiles = nullptr, mpegInVideoAuxinfo = nullptr;
    mpegInWakeFiles = nullptr;
}

MpegPsDemuxContext::MpegPsDemuxContext()
{
    m_video.scan = -1;
    m_video.outputPixelType = 8192;
}

void* MpegPsDemuxContext::NewInstance()
{
    return m_handler->mpegInNew(nullptr, nullptr);
}

int32_t MpegPsDemuxContext::Open(const _KuString& path)
{
    m_path = path;
    if (!m_handler)
    {
        m_handler.reset(new (std::nothrow) MCMFImportHandler());
        if (!m_handler)
            return KU_E_OUTOFMEMORY;
        const int32_t loaded = m_handler->Load();
        if (loaded < 0)
        {
            m_handler.reset();
            return loaded;
        }
    }
    if (!(m_primary = NewInstance()))
        return KU_E_OUTOFMEMORY;
    std::string name;
    for (char16_t unit : path)
        name.push_back(char(unit & 0xFF));
    Prepare(m_primary);
    Put<int32_t>(m_primary, kVideoStreams, 0);
    Put<int32_t>(m_primary, kAudioStreams1, 0);
    Put<int32_t>(m_primary, kAudioStreams2, 0);
    if (m_handler->mpegInOpen(m_primary, name.c_str()) != 0)
        return kFail;
    if (Get<int32_t>(m_primary, kVideoPresent) == 0)
        return kNoVideo;

    const int32_t videos = Get<int32_t>(m_primary, kVideoStreams);
    const int32_t first = Get<int32_t>(m_primary, kAudioStreams1);
    const int32_t second = Get<int32_t>(m_primary, kAudioStreams2);
    const int64_t total = Get<int32_t>(m_primary, kAudioPresent) ? int64_t(videos) + first + second : 0;
    if (total >= 2)
    {
        const size_t wanted = std::min<size_t>(size_t(total - 1), kMaxSecondaries);
        try
        {
            m_secondaries.reserve(wanted);
        }
        catch (const std::bad_alloc&)
        {
            return KU_E_OUTOFMEMORY;
        }
        // Every stream after the first one met gets an instance of its own.
        struct
        {
            int32_t count;
            size_t selector;
        } const kinds[] = {{videos, kVideoSelect}, {first, kAudioSelect1}, {second, kAudioSelect2}};
        bool firstMet = false, stop = false;
        for (const auto& kind : kinds)
            for (int32_t i = 1; i <= kind.count && !stop; ++i)
            {
                if (!firstMet)
                {
                    firstMet = true;
                    continue;
                }
                if (m_secondaries.size() >= wanted)
                {
                    stop = true;
                    break;
                }
                void* instance = NewInstance();
                if (!instance)
                    return KU_E_OUTOFMEMORY;
                Prepare(instance);
                Put<int32_t>(instance, kPrimaryCopy, Get<int32_t>(m_primary, kPrimaryCopy));
                Put<int32_t>(instance, kind.selector, i);
                if (m_handler->mpegInOpen(instance, name.c_str()) != 0)
                {
                    m_handler->mpegInFree(instance);
                    stop = true;
                    break;
                }
                m_secondaries.push_back(instance);
            }
    }
    ReadInfo();
    if (m_readResult < 0)
        return m_readResult;
    // The video's share of the file's rate, at most what the header says.
    const double seconds = double(m_video.lastVideoTime - m_video.startTime) / 27000000.0;
    if (seconds > 0)
    {
        const double estimate =
            double(KuFileSizeOrZero(path)) * 8 / seconds - double(uint32_t(m_audio.bitRate * 1024));
        m_videoBitRate = estimate > double(m_headerBitRate) ? m_headerBitRate : uint64_t(std::max(0.0, estimate));
    }
    else
        m_videoBitRate = m_headerBitRate;
    m_video.nominalBitRate = m_headerBitRate;
    m_video.effectiveBitRate = int64_t(m_videoBitRate);
    m_open = true;
    return KU_S_OK;
}

void MpegPsDemuxContext::ReadInfo()
{
    void* in = m_primary;
    Mpeg2SequenceHeader& v = m_video;
    v.width = Get<uint32_t>(in, kWidth);
    v.height = Get<uint32_t>(in, kHeight);
    v.frameCount = uint64_t(std::max(0, Get<int32_t>(in, kFrameCount)));
    v.frameRate = Get<double>(in, kFrameRate);
    m_headerBitRate = uint64_t(std::max(0.0, Get<double>(in, kVideoBitRate)));
    v.bitDepthLuma = v.bitDepthChroma = 8;
    v.codecKind = v.videoCodecKind = 1;
    const int32_t chroma = Get<int32_t>(in, kChromaCode);
    v.chromaFormat = chroma >= 1 && chroma <= 3 ? chroma : 1;
    v.progressive = Get<int32_t>(in, kProgressive) != 0;
    v.scan = v.progressive ? -1 : Get<int32_t>(in, kTopFieldFirst) ? 1 : 2;
    v.startTime = uint64_t(Get<int64_t>(in, kFirstVideoTime));
    v.lastVideoTime = uint64_t(Get<int64_t>(in, kLastVideoTime));
    if (Get<int32_t>(in, kVideoPresent) >= 0)
    {
        const uint32_t w = v.width, h = v.height;
        switch (Get<int32_t>(in, kAspectCode))
        {
        case 1: v.aspectNumerator = 1, v.aspectDenominator = 1; break;
        case 2:
            if (w == 720 && h == 480)
                v.aspectNumerator = 10, v.aspectDenominator = 11;
            else if (w == 720 && h == 576)
                v.aspectNumerator = 59, v.aspectDenominator = 54;
            else
                v.aspectNumerator = 4 * h, v.aspectDenominator = 3 * w;
            break;
        case 3:
            if (w == 720 && h == 480)
                v.aspectNumerator = 40, v.aspectDenominator = 33;
            else if (w == 720 && h == 576)
                v.aspectNumerator = 236, v.aspectDenominator = 162;
            else
                v.aspectNumerator = 16 * h, v.aspectDenominator = 9 * w;
            break;
        case 4: v.aspectNumerator = 221 * h, v.aspectDenominator = 100 * w; break;
        default: break;
        }
    }
    static const struct
    {
        uint64_t num;
        uint32_t den;
    } kRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    const int32_t code = Get<int32_t>(in, kRateCode);
    if (code >= 1 && code <= 8)
    {
        v.frameRateNumerator = kRates[code - 1].num;
        v.frameRateDenominator = kRates[code - 1].den;
        v.frameDuration = int64_t(v.frameRateDenominator * 9000000ull / v.frameRateNumerator);
    }
    else
    {
        v.frameRateNumerator = uint32_t(v.frameRate * 1000);
        v.frameRateDenominator = 1000;
        m_readResult = kFail;
    }
    m_audio = MpegAudioInfo();
    if (Get<int32_t>(in, kAudioPresent))
    {
        m_audio.firstTime = Get<int64_t>(in, kFirstAudioTime);
        m_audio.lastTime = Get<int64_t>(in, kLastAudioTime);
        m_audio.sampleCount = Get<uint32_t>(in, kAudioSamples);
        m_audio.sampleRate = Get<uint32_t>(in, kAudioRate);
        m_audio.bitRate = Get<uint32_t>(in, kAudioKbps);
        m_audio.channelCount = Get<uint32_t>(in, kAudioChannels);
        m_audio.bitsPerSample = Get<uint32_t>(in, kAudioBits);
        m_audio.kind = AudioKind(Get<int32_t>(in, kAudioCoding));
    }
}

void MpegPsDemuxContext::Close()
{
    m_open = false;
    if (m_handler)
    {
        for (void* instance : m_secondaries)
        {
            m_handler->mpegInClose(instance);
            m_handler->mpegInFree(instance);
        }
        if (m_primary)
        {
            m_handler->mpegInClose(m_primary);
            m_handler->mpegInFree(m_primary);
        }
    }
    m_secondaries.clear();
    m_primary = nullptr;
    m_handler.reset();
}

int32_t MpegPsDemuxContext::GetVideoInfo(Mpeg2SequenceHeader* video) const
{
    if (!m_open)
        return KU_E_UNEXPECTED;
    *video = m_video;
    return KU_S_OK;
}

int32_t MpegPsDemuxContext::GetAudioInfo(MpegAudioInfo* audio) const
{
    if (!m_open)
        return KU_E_UNEXPECTED;
    *audio = m_audio;
    return KU_S_OK;
}

int64_t MpegPsDemuxContext::GetVideoDuration() const
{
    if (!m_open || !(m_video.frameRate > 0))
        return 0;
    return int64_t(double(m_video.frameCount) * 10000000.0 / m_video.frameRate);
}

int64_t MpegPsDemuxContext::GetAudioDuration() const
{
    if (!m_open || m_audio.sampleRate == 0)
        return 0;
    return int64_t(m_audio.sampleCount * 10000000ull / m_audio.sampleRate);
}

int32_t MpegPsDemuxContext::DecodeFrame(uint64_t f, const std::shared_ptr<IImage>& image)
{
    if (!m_open || !image)
        return KU_E_UNEXPECTED;
    auto* bytes = static_cast<uint8_t*>(image->Map(2));
    const uint32_t size = image->GetSize();
    if (!bytes || size == 0)
    {
        if (bytes)
            image->Unmap();
        return KU_E_BUFFER_TOO_SMALL;
    }
    const uint32_t w = uint32_t(image->GetWidth()), h = uint32_t(image->GetHeight());
    if (uint64_t(w) * h * 3 / 2 > size)
    {
        image->Unmap();
        return KU_E_BUFFER_TOO_SMALL;
    }
    uint8_t out[kFrameDescriptorSize] = {};
    Put<uint32_t>(out, kOutWidth, w);
    Put<uint32_t>(out, kOutHeight, h);
    Put<uint32_t>(out, kOutFourCC, 0x30323449); // 'I420' as it lies in memory
    uint8_t* u = bytes + size_t(w) * h;
    uint8_t* v = u + size_t(w / 2) * (h / 2);
    Put<uint8_t*>(out, kOutPlane0, bytes);
    Put<uint8_t*>(out, kOutPlane1, u);
    Put<uint8_t*>(out, kOutPlane2, v);
    Put<int32_t>(out, kOutStride0, int32_t(w));
    Put<int32_t>(out, kOutStride1, int32_t(w / 2));
    Put<int32_t>(out, kOutStride2, int32_t(w / 2));
    Put<void*>(m_primary, kFrameOut, out);
    const int32_t r = int64_t(f) == m_lastFrame + 1 ? m_handler->mpegInGetNextFrame(m_primary)
                                                   : m_handler->mpegInSeekFrame(m_primary, int32_t(f));
    Put<void*>(m_primary, kFrameOut, nullptr);
    m_lastFrame = int64_t(f);
    image->Unmap();
    return r != 0 ? kFail : KU_S_OK;
}

int32_t MpegPsDemuxContext::ReadSamples(int64_t first, void* buffer, int64_t count, int64_t* delivered)
{
    if (!m_open)
        return KU_E_UNEXPECTED;
    if (first < 0 || uint64_t(first) >= m_audio.sampleCount)
        return KU_S_FALSE;
    if (!buffer || count < 0)
        return KU_E_POINTER;
    if (first != m_nextSample)
    {
        if (m_handler->mpegInSeekSample64(m_primary, 0, int32_t(first), 0) != 0 &&
            m_handler->mpegInSeekSample64(m_primary, 0, int32_t(first), 0) != 0)
            return kFail;
        m_nextSample = first;
    }
    const int64_t frameBytes = 2 * (Get<int32_t>(m_primary, kAudioTwoChannel) ? 2 : 1);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    bool filled = false;
    while (done < count)
    {
        const int32_t n = int32_t(std::min<int64_t>(48000, count - done));
        int32_t got = m_handler->mpegInGetNextSample(m_primary, out, n);
        if (got < 1)
        {
            std::memset(out, 0, size_t(n * frameBytes));
            got = n;
            filled = true;
        }
        got = std::min(got, n);
        out += got * frameBytes;
        done += got;
        m_nextSample += got;
    }
    // After silence the module is no longer where the count says: the next
    // read seeks.
    if (filled)
        m_nextSample = -10;
    if (delivered)
        *delivered = std::min(done, count);
    return KU_S_OK;
}
