// Streams of the tests: a video stream whose frame n is a picture with n in
// its first pixel byte, and an audio stream of float samples whose value
// tells the sample frame and channel.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "fileio/KuReadStream.h"
#include "imaging/Pools.h"

class TestVideoStream : public IKuReadVideoStream
{
public:
    TestVideoStream(int64_t frames, uint32_t width = 4, uint32_t height = 2, uint32_t pixelType = 256)
        : m_frames(frames), m_attributes(MakeImageAttributes(width, height, pixelType)) {}

    std::shared_ptr<IKuReadFile> GetFile() override { return nullptr; }
    int32_t GetMediaType() override { return kMediaVideo; }
    int32_t GetStreamId() override { return 7; }
    int64_t GetDuration() override { return m_frames * 400000; }
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetStreamInfo(KuPropertyMap*) override { return KU_S_OK; }
    int64_t GetFrameCount() override { return m_frames; }
    HRESULT GetFormat(VideoStreamFormat* format) override
    {
        format->imageAttributes = m_attributes;
        format->frameRate = 25.0;
        format->rateNumerator = 25;
        format->rateDenominator = 1;
        return KU_S_OK;
    }
    HRESULT GetCodecData(KuCodecData*) override { return KU_S_OK; }
    HRESULT PrefetchFrame(int64_t frame) override
    {
        prefetched.push_back(frame);
        return KU_S_OK;
    }
    HRESULT CancelPrefetch(int64_t) override { return KU_S_OK; }
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override
    {
        asked.push_back(frame);
        if (frame < 0 || frame >= m_frames)
            return KU_E_FAIL;
        if (fillFrame)
            return fillFrame(frame, image);
        *image = m_pool->CreateImage(m_attributes);
        if (!*image)
            return KU_E_OUTOFMEMORY;
        auto* pixels = static_cast<uint8_t*>((*image)->Map(kMapWrite));
        if (pixels)
            pixels[0] = uint8_t(frame);
        (*image)->Unmap();
        return KU_S_OK;
    }
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>* parameters) override
    {
        if (frameParameters)
            frameParameters(frame, parameters);
        return GetFrame(frame, image);
    }
    HRESULT GetFrameAtPosition(int64_t, int64_t*, std::shared_ptr<IImage>*) override { return KU_E_NOTIMPL; }
    HRESULT ReadFrameData(int64_t, uint8_t, std::shared_ptr<IBuffer>*, KuFrameDataInfo*) override
    {
        return KU_E_NOTIMPL;
    }
    HRESULT GetFrameDataInfo(int64_t, uint8_t, KuFrameDataInfo*) override { return KU_E_NOTIMPL; }
    HRESULT GetDecodeOptions(StreamDecodeOptions*) override { return KU_S_OK; }

    std::vector<int64_t> asked;
    std::vector<int64_t> prefetched;
    // Replaces the picture a frame read delivers.
    std::function<HRESULT(int64_t, std::shared_ptr<IImage>*)> fillFrame;
    std::function<void(int64_t, std::shared_ptr<IParameterList>*)> frameParameters;

private:
    int64_t m_frames;
    std::shared_ptr<IImageAttributes> m_attributes;
    std::shared_ptr<IImagePool> m_pool = MakeImagePool();
};

// Sample of frame s, channel c: ((s * 8 + c) mod 65536) / 65536 - 0.5, a
// float that 16- and 24-bit integers hold exactly or at a half.
class TestAudioStream : public IKuReadAudioStream
{
public:
    TestAudioStream(int64_t samples, uint32_t channels = 2, double rate = 48000)
        : m_samples(samples), m_channels(channels), m_rate(rate) {}

    static float Value(int64_t sample, uint32_t channel)
    {
        return float((sample * 8 + channel) % 65536) / 65536.0f - 0.5f;
    }

    std::shared_ptr<IKuReadFile> GetFile() override { return nullptr; }
    int32_t GetMediaType() override { return kMediaAudio; }
    int32_t GetStreamId() override { return 0; }
    int64_t GetDuration() override { return int64_t(m_samples / m_rate * 10000000 + 0.5); }
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetStreamInfo(KuPropertyMap*) override { return KU_S_OK; }
    int32_t GetReserved() override { return 0; }
    int64_t GetSampleCount() override { return m_samples; }
    HRESULT GetFormat(KuAudioStreamDesc* format) override
    {
        *format = KuAudioStreamDesc();
        format->formatId = kAudioFormatLinearPcm;
        format->formatFlags = 1;
        format->sampleRate = m_rate;
        format->channelCount = m_channels;
        format->bitsPerSample = 32;
        format->bytesPerFrame = 4 * m_channels;
        format->framesPerPacket = 1;
        format->bytesPerPacket = 4 * m_channels;
        return KU_S_OK;
    }
    HRESULT GetNativeFormat(KuAudioStreamDesc* format) override { return GetFormat(format); }
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override
    {
        reads.push_back({start, frames});
        if (!destination)
            return KU_E_POINTER;
        if (start >= m_samples) {
            if (delivered)
                *delivered = 0;
            return KU_S_FALSE;
        }
        const int64_t n = std::min(frames, m_samples - start);
        float* out = static_cast<float*>(destination);
        for (int64_t s = 0; s < n; ++s)
            for (uint32_t c = 0; c < m_channels; ++c)
                out[s * m_channels + c] = Value(start + s, c);
        if (delivered)
            *delivered = uint64_t(n);
        return KU_S_OK;
    }
    HRESULT ReadNativeSamples(int64_t, std::shared_ptr<IBuffer>*, int64_t, uint64_t*) override
    {
        return KU_E_NOTIMPL;
    }

    std::vector<std::pair<int64_t, int64_t>> reads;

private:
    int64_t m_samples;
    uint32_t m_channels;
    double m_rate;
};
