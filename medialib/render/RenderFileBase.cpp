#include "render/RenderFileBase.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "fileio/RateRationals.h"
#include "fs/KuPath.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"
#include "params/ParamTypes.h"

bool ThreadStatus::IsStopped()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

void ThreadStatus::Advance()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (++m_done == m_target)
        m_condition.notify_one();
}

void ThreadStatus::Fail(HRESULT code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_result >= 0)
        m_result = code;
    m_stopped = true;
    m_condition.notify_one();
}

bool ThreadStatus::WaitFor(int64_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopped)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
    m_condition.wait_until(lock, deadline, [this] { return m_done == m_target || m_stopped; });
    if (m_done != m_target && !m_stopped)
        m_result = 1;
    return m_done == m_target;
}

bool ThreadStatus::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait(lock, [this] { return m_done == m_target || m_stopped; });
    return m_done == m_target;
}

HRESULT ThreadStatus::Result()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

int64_t ThreadStatus::Done()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

QueueBufferPtr::~QueueBufferPtr()
{
    while (Size() != 0)
        ReleaseOldest();
}

uint8_t* QueueBufferPtr::Acquire(uint32_t size)
{
    std::shared_ptr<IBuffer> buffer = m_pool ? m_pool->Allocate(size) : nullptr;
    if (!buffer)
        return nullptr;
    auto* mapped = static_cast<uint8_t*>(buffer->Map(2));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_buffers.push_back(std::move(buffer));
    return mapped;
}

void QueueBufferPtr::ReleaseOldest()
{
    std::shared_ptr<IBuffer> oldest;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_buffers.empty())
            return;
        oldest = std::move(m_buffers.front());
        m_buffers.pop_front();
    }
    oldest->Unmap();
}

std::size_t QueueBufferPtr::Size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffers.size();
}

bool IsHighFrameRate(uint32_t numerator, uint32_t denominator)
{
    static const uint32_t references[][2] = {{48000, 1001}, {48, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    for (const auto& r : references) {
        if ((denominator == 0) != (r[1] == 0))
            continue;
        if (uint64_t(numerator) * r[1] == uint64_t(r[0]) * denominator)
            return true;
    }
    return false;
}

int64_t FrameStartSample(int64_t frame, double framesPerSecond, double sampleRate)
{
    const uint32_t rate = static_cast<uint32_t>(sampleRate);
    const double time = std::floor(double(frame) * 10000000.0 / framesPerSecond + 0.00001);
    return static_cast<int64_t>(time / 10000000.0 * rate + 0.5);
}

RenderFileBase::RenderFileBase(std::shared_ptr<IKuRenderFileClass> renderClass, const KuRenderTarget& target,
                               std::shared_ptr<IKuReadAudioStream> audio, std::shared_ptr<IKuReadVideoStream> video)
    : m_renderClass(std::move(renderClass)),
      m_outputPath(target.path),
      m_settings(target.settings),
      m_audio(std::move(audio)),
      m_video(std::move(video)),
      m_tempPath(target.path),
      m_metadata(CreateParameterList()),
      m_pool(MakeBufferPool())
{
}

RenderFileBase::~RenderFileBase()
{
    // A render that never reached the move leaves no temporary behind.
    RemoveTemporary();
}

HRESULT RenderFileBase::GetPath(_KuString& path)
{
    path = m_outputPath;
    return 0;
}

int32_t RenderFileBase::SettingInt(const char16_t* key, int32_t missing)
{
    if (!m_settings)
        return missing;
    ParameterHandle p = m_settings->FindParameter(key);
    if (!p)
        return missing;
    int32_t v = missing;
    m_settings->GetIntValue(p, v);
    return v;
}

std::shared_ptr<IMuxer> RenderFileBase::CreateMuxer(int64_t)
{
    return nullptr;
}

bool RenderFileBase::IsWriteSeekable()
{
    return SettingInt(u"MXFWriteSeekable", 1) != 0;
}

bool RenderFileBase::IsTwoPass()
{
    return SettingInt(u"VideoTwoPass", 0) != 0;
}

bool RenderFileBase::IsParallelEncodeAllowed()
{
    return SettingInt(u"AllowParallelEncode", 0) != 0;
}

HRESULT RenderFileBase::MakeTempPath(_KuString& path)
{
    const std::string folder = ToUtf8(KuGetParentFolder(m_outputPath));
    std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.render-XXXXXX.tmp";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Made in the output folder so that the final move is a rename on one
    // file system; created exclusively so that no other file is taken over.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return KU_E_OPEN_FAILED;
    // The finished file gets the permissions of any new file, not the
    // owner-only ones of a temporary.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    path = FromUtf8(name.data());
    m_tempCreated = true;
    return 0;
}

void RenderFileBase::RemoveTemporary()
{
    if (!m_tempCreated)
        return;
    ::unlink(ToUtf8(m_tempPath).c_str());
    m_tempCreated = false;
}

void RenderFileBase::TakeOutputColorSpace()
{
    m_outputColorSpace = 0;
    std::shared_ptr<IImage> image;
    std::shared_ptr<IParameterList> frameMetadata = CreateParameterList();
    if (!m_video || m_video->GetFrameWithMetadata(0, &image, &frameMetadata) < 0 || !frameMetadata)
        return;
    ParameterHandle p = frameMetadata->FindParameter(u"OutputColorSpace");
    if (!p)
        return;
    frameMetadata->GetIntValue(p, m_outputColorSpace);
    ParameterHandle mine = m_metadata->FindParameter(u"OutputColorSpace");
    if (!mine)
        m_metadata->AddParameter(kParameterTypeInt, u"OutputColorSpace", &mine);
    if (mine)
        m_metadata->SetIntValue(mine, m_outputColorSpace);
}

HRESULT RenderFileBase::OpenMuxer()
{
    const HRESULT hr = m_muxer->open(&m_videoFormat, 1, &m_audioFormat, static_cast<int32_t>(m_audioFormat.channelCount),
                                     ToUtf8(m_tempPath));
    if (hr >= 0)
        m_muxerOpen = true;
    return hr;
}

HRESULT RenderFileBase::OpenMuxerOnFirstUnit(const std::vector<MuxUnit>& units)
{
    if (m_muxerOpen)
        return 0;
    if (!m_openOnFirstUnit)
        return KU_E_MUXER;
    for (const auto& unit : units) {
        if (unit.flags != 0)
            continue;
        HRESULT hr = m_muxer->setStreamHeader(unit.extra, static_cast<int32_t>(unit.extraSize));
        if (hr < 0)
            return hr;
        return OpenMuxer();
    }
    return KU_E_MUXER;
}

HRESULT RenderFileBase::WriteUnit(uint8_t track, const MuxUnit& unit)
{
    MuxerFrame frame;
    frame.data = unit.data;
    frame.size = static_cast<int32_t>(unit.size);
    frame.secondData = unit.extra;
    frame.secondSize = static_cast<int32_t>(unit.extraSize);
    return m_muxer->addVideo(track == 1, frame);
}

std::vector<uint8_t> RenderFileBase::FrameDataPayload(int32_t, int32_t, int32_t)
{
    return {};
}

HRESULT RenderFileBase::WriteFrameMetadata(const std::shared_ptr<IParameterList>& frameMetadata)
{
    int32_t colour = 0, ltc = 0, ub = 0;
    if (frameMetadata) {
        const auto read = [&](const char16_t* key, int32_t& v) {
            if (ParameterHandle p = frameMetadata->FindParameter(key))
                frameMetadata->GetIntValue(p, v);
        };
        read(u"OutputColorSpace", colour);
        read(u"LTC", ltc);
        read(u"UB", ub);
    }
    const std::vector<uint8_t> payload = FrameDataPayload(colour, ltc, ub);
    if (payload.empty())
        return 0;
    const uint32_t timecodeBytes = m_ltcEnabled ? 8u : 0u;
    uint8_t* buffer = m_dataQueue ? m_dataQueue->Acquire(static_cast<uint32_t>(payload.size()) + timecodeBytes) : nullptr;
    if (!buffer)
        return 0;
    std::memcpy(buffer, payload.data(), payload.size());
    if (m_ltcEnabled) {
        const uint32_t words[2] = {static_cast<uint32_t>(ltc), static_cast<uint32_t>(ub)};
        for (int w = 0; w < 2; ++w)
            for (int b = 0; b < 4; ++b)
                buffer[payload.size() + w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    MuxUnit unit;
    unit.data = buffer;
    unit.size = static_cast<uint32_t>(payload.size());
    unit.extra = m_ltcEnabled ? buffer + payload.size() : nullptr;
    unit.extraSize = timecodeBytes;
    const HRESULT hr = WriteUnit(1, unit);
    return hr < 0 ? hr : 0;
}

HRESULT RenderFileBase::InitVideoEncoder()
{
    m_encoder = CreateVideoEncoder();
    if (!m_encoder)
        return KU_E_NO_ENCODER;
    EncoderSettings settings = CreateParameterList();
    EncodeOptions options;
    HRESULT hr = ChooseEncoderSettings(&options, &settings);
    if (hr < 0)
        return hr;
    const auto setInt = [&settings](const char16_t* key, int32_t value) {
        if (!settings)
            return;
        ParameterHandle p = settings->FindParameter(key);
        if (!p)
            settings->AddParameter(kParameterTypeInt, key, &p);
        if (p)
            settings->SetIntValue(p, value);
    };
    if (IsParallelEncodeAllowed())
        setInt(u"AllowParallelEncode", 1);
    if (IsTwoPass())
        setInt(u"VideoTwoPass", 1);
    setInt(u"OutputColorSpace", m_outputColorSpace);
    hr = InitializeEncoder(options, &settings);
    return hr < 0 ? hr : 0;
}

HRESULT RenderFileBase::Render(IKuProgress* progress)
{
    if (!m_video)
        return KU_E_UNEXPECTED;
    HRESULT hr = m_video->GetFormat(&m_videoFormat);
    if (hr < 0)
        return hr;
    uint32_t numerator = static_cast<uint32_t>(m_videoFormat.rateNumerator);
    uint32_t denominator = m_videoFormat.rateDenominator;
    if (numerator == 0 || denominator == 0)
        FrameRateToRational(&numerator, &denominator, m_videoFormat.frameRate);
    if (m_settings) {
        if (ParameterHandle p = m_settings->FindParameter(u"VideoBitrate"))
            m_settings->GetInt64Value(p, m_videoFormat.bitRate);
    }
    m_ltcEnabled = SettingInt(u"EnableLTC", 0) > 0;
    TakeOutputColorSpace();
    if (m_audio)
        m_audio->GetFormat(&m_audioFormat);

    const int64_t count = m_video->GetFrameCount();
    if (count <= 0)
        return KU_E_NO_FRAMES;
    const bool extraFrame = (count % 2) == 1 && IsHighFrameRate(numerator, denominator);
    const int64_t total = count + (extraFrame ? 1 : 0);

    m_status = std::make_shared<ThreadStatus>(total);
    m_videoQueue = std::make_shared<QueueBufferPtr>(m_pool);
    m_audioQueue = std::make_shared<QueueBufferPtr>(m_pool);
    m_dataQueue = std::make_shared<QueueBufferPtr>(m_pool);
    if (!m_pool)
        return KU_E_OUTOFMEMORY;

    m_muxer = CreateMuxer(total);
    if (!m_muxer)
        return KU_E_MUXER;
    m_muxer->setParameters(m_metadata);

    hr = MakeTempPath(m_tempPath);
    if (hr < 0)
        return hr;

    m_audioCatchUp = m_openOnFirstUnit;
    if (!m_openOnFirstUnit) {
        hr = OpenMuxer();
        if (hr < 0) {
            RemoveTemporary();
            return hr;
        }
    }

    std::shared_ptr<ThreadStatus> status = m_status;
    std::shared_ptr<QueueBufferPtr> videoQueue = m_videoQueue, dataQueue = m_dataQueue, audioQueue = m_audioQueue;
    m_muxer->setProgressCallback([status, videoQueue, dataQueue, audioQueue, progress](bool written) {
        if (status->IsStopped())
            return;
        if (!written) {
            status->Fail(KU_E_MUXER);
            return;
        }
        videoQueue->ReleaseOldest();
        dataQueue->ReleaseOldest();
        audioQueue->ReleaseOldest();
        if (progress) {
            const HRESULT answer = progress->SetPosition(static_cast<uint64_t>(status->Done()));
            if (answer < 0) {
                status->Fail(answer);
                return;
            }
        }
        status->Advance();
    });

    hr = PrepareAudio();
    if (hr >= 0)
        hr = InitVideoEncoder();
    if (hr < 0) {
        // Nothing was rendered: the half-made file goes.
        m_muxer->close(true);
        m_muxer.reset();
        RemoveTemporary();
        return hr;
    }

    for (int64_t i = 0; i < count && hr >= 0; ++i) {
        if (m_status->IsStopped())
            break;
        if (m_muxerOpen) {
            if (m_audioCatchUp && i > 0) {
                for (int64_t j = 0; j < i; ++j)
                    if (WriteAudio(j) < 0)
                        break;
            }
            hr = WriteAudio(i);
            if (hr < 0)
                break;
            m_audioCatchUp = false;
        }
        hr = EncodeFrame(i);
    }
    if (extraFrame && hr >= 0 && !m_status->IsStopped()) {
        hr = WriteAudio(-1);
        if (hr >= 0)
            hr = EncodeFrame(count - 1);
    }
    FinishAudio();
    // An encoder that cannot finish leaves frames unwritten: a failure, not
    // a file to move into place.
    const HRESULT finished = FinishVideo();
    if (hr >= 0 && finished < 0)
        hr = finished;

    if (hr < 0) {
        m_status->Fail(hr);
        if (m_muxerOpen)
            m_muxer->close(true);
    }
    HRESULT result;
    if (m_status->WaitFor(10000)) {
        result = m_muxer->close(false);
    } else {
        result = m_status->Result();
        if (result == 1)
            m_muxer->close(false);
        else
            m_muxer->close(true);
    }
    m_muxer.reset();
    if (result < 0) {
        RemoveTemporary();
        return result;
    }
    if (::rename(ToUtf8(m_tempPath).c_str(), ToUtf8(m_outputPath).c_str()) != 0) {
        RemoveTemporary();
        return KU_E_WRITE_FAILED;
    }
    m_tempCreated = false;
    return 0;
}
