// The converting audio stream: delivers a reader's audio in a writer's
// sample format, rate and channel set. It reads the wrapped stream a second
// of source frames at a time through a chain of at most four stages (to
// double, rate, sample format, channels). Reading moves forward; a start of
// 0 restarts the chain.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/convert/SampleRateConverter.h"
#include "fileio/KuReadStream.h"
#include "fileio/RenderSettings.h"

// Interleaved samples of one type.
struct AudioSampleBuffer
{
    uint32_t type = 0;
    uint32_t channels = 0;
    int64_t frames = 0;
    std::vector<uint8_t> bytes;

    // Grows (never shrinks) to hold that many frames; false when it cannot.
    bool Prepare(uint32_t sampleType, uint32_t channelCount, int64_t capacityFrames);
    size_t FrameBytes() const;
    int64_t CapacityFrames() const;
};

// One entry per target channel: the source channel it takes, or -1 (silent).
std::vector<int32_t> ComputeChannelMap(uint32_t sourceMask, uint32_t sourceCount, uint32_t targetMask,
                                       uint32_t targetCount);

class ConvertReadAudioStream final : public IKuReadAudioStream
{
public:
    std::shared_ptr<IKuReadFile> GetFile() override { return m_wrapped->GetFile(); }
    int32_t GetMediaType() override { return m_wrapped->GetMediaType(); }
    int32_t GetStreamId() override { return m_wrapped->GetStreamId(); }
    int64_t GetDuration() override { return m_wrapped->GetDuration(); }
    HRESULT GetMetadata(KuPropertyMap* metadata) override { return m_wrapped->GetMetadata(metadata); }
    HRESULT GetStreamInfo(KuPropertyMap* info) override { return m_wrapped->GetStreamInfo(info); }
    int32_t GetReserved() override { return m_wrapped->GetReserved(); }
    int64_t GetSampleCount() override;
    HRESULT GetFormat(KuAudioStreamDesc* format) override;
    HRESULT GetNativeFormat(KuAudioStreamDesc*) override { return KU_E_NOTIMPL; }
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override;
    HRESULT ReadNativeSamples(int64_t, std::shared_ptr<IBuffer>*, int64_t, uint64_t*) override
    {
        return KU_E_NOTIMPL;
    }

    // KU_E_AUDIO_FORMAT when either side is no linear PCM sample type.
    HRESULT Init(std::shared_ptr<IKuReadAudioStream> wrapped, const KuAudioStreamDesc& target);

    // Which stages the chain runs, in order: to double, rate, format, channels.
    bool StageOn(int stage) const { return m_stages[stage].on; }
    const std::vector<int32_t>& ChannelMap() const { return m_channelMap; }
    int64_t ChunkLength() const { return m_chunkLength; }

private:
    struct Stage
    {
        bool on = false;
        AudioSampleBuffer input;
    };
    enum { kToDouble = 0, kRate = 1, kFormat = 2, kChannels = 3 };

    HRESULT Refill();
    AudioSampleBuffer& FirstBuffer();
    AudioSampleBuffer& NextBuffer(int stage);
    void Restart();

    bool m_initialised = false;
    std::shared_ptr<IKuReadAudioStream> m_wrapped;
    KuAudioStreamDesc m_target;
    uint32_t m_targetType = 0;
    int64_t m_chunkLength = 0;
    int64_t m_capacity = 0;
    int64_t m_sourcePosition = 0;
    AudioSampleBuffer m_output;
    int64_t m_windowStart = 0;
    size_t m_targetFrameBytes = 0;
    Stage m_stages[4];
    SampleRateConverter m_rate;
    std::vector<double> m_rateScratch;
    std::vector<int32_t> m_channelMap;
    bool m_end = false;
};

bool CanConvertAudioStream(const std::shared_ptr<IKuReadAudioStream>& stream, const SettingsList& settings);
HRESULT MakeConvertAudioStreams(const std::shared_ptr<IKuReadAudioStream>& stream,
                                const std::vector<SettingsList>& settings,
                                std::vector<std::shared_ptr<IKuReadAudioStream>>* out);
