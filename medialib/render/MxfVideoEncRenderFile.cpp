#include "render/MxfVideoEncRenderFile.h"

#include <cstring>

#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "params/IParameterList.h"

HRESULT MxfVideoEncRenderFile::PrepareAudio()
{
    m_audioFrameLimit = SettingInt(u"AudioMaxSampleFrameSize", 0);
    return 0;
}

HRESULT MxfVideoEncRenderFile::WriteAudio(int64_t frame)
{
    if (m_audioFormat.channelCount == 0)
        return 0;
    const double fps = m_videoFormat.frameRate;
    const int64_t samples = FrameStartSample(frame + 1, fps, m_audioFormat.sampleRate) -
                            FrameStartSample(frame, fps, m_audioFormat.sampleRate);
    if (samples > m_audioFrameLimit || samples < 0)
        return KU_E_AUDIO_FRAME_TOO_LONG;
    m_pendingAudio.push_back(frame);
    return 0;
}

HRESULT MxfVideoEncRenderFile::WriteAudioNow(int64_t frame)
{
    const uint32_t channels = m_audioFormat.channelCount;
    if (channels == 0)
        return 0;
    const double fps = m_videoFormat.frameRate;
    const int64_t first = FrameStartSample(frame, fps, m_audioFormat.sampleRate);
    const int64_t samples = FrameStartSample(frame + 1, fps, m_audioFormat.sampleRate) - first;
    if (samples > m_audioFrameLimit || samples < 0)
        return KU_E_AUDIO_FRAME_TOO_LONG;
    const uint32_t bytesPerSample = (m_audioFormat.bitsPerSample + 7) / 8;
    if (bytesPerSample == 0)
        return KU_E_AUDIO_FORMAT;
    const uint32_t block = bytesPerSample * static_cast<uint32_t>(samples);
    const uint32_t all = block * channels;

    if (frame < 0) {
        uint8_t* out = m_audioQueue->Acquire(all);
        if (!out)
            return 0;
        std::memset(out, 0, all);
        HRESULT hr = 0;
        for (uint32_t c = 0; c < channels && hr >= 0; ++c)
            hr = m_muxer->addAudio(static_cast<uint8_t>(c), out + c * block, static_cast<int32_t>(block));
        return hr;
    }

    std::shared_ptr<IBuffer> interleaved = m_pool ? m_pool->Allocate(all) : nullptr;
    if (!interleaved)
        return 0;
    auto* in = static_cast<uint8_t*>(interleaved->Map(2));
    if (!in)
        return 0;
    // Samples the source does not deliver stay silent.
    std::memset(in, 0, all);
    uint64_t delivered = 0;
    HRESULT hr = m_audio ? m_audio->ReadSamples(first, in, samples, &delivered) : 0;
    if (hr < 0) {
        interleaved->Unmap();
        return hr;
    }
    hr = 0;
    if (uint8_t* out = m_audioQueue->Acquire(all)) {
        for (uint32_t c = 0; c < channels && hr >= 0; ++c) {
            uint8_t* mono = out + c * block;
            for (int64_t s = 0; s < samples; ++s)
                std::memcpy(mono + s * bytesPerSample, in + (s * channels + c) * bytesPerSample, bytesPerSample);
            hr = m_muxer->addAudio(static_cast<uint8_t>(c), mono, static_cast<int32_t>(block));
        }
    }
    interleaved->Unmap();
    return hr;
}

HRESULT MxfVideoEncRenderFile::LendBuffer()
{
    uint8_t* buffer = m_videoQueue->Acquire(m_maxUnitSize);
    if (!buffer)
        return 0;
    return m_encoder->AddOutputBuffer(buffer, m_maxUnitSize);
}

HRESULT MxfVideoEncRenderFile::InitializeEncoder(EncodeOptions options, EncoderSettings* settings)
{
    if (!m_encoder)
        return KU_E_FAIL;
    HRESULT hr = m_encoder->Open(&options, settings ? *settings : nullptr);
    if (hr < 0)
        return hr;
    uint32_t count = 2;
    hr = m_encoder->GetOutputBufferRequirements(m_maxUnitSize, m_secondEncoderValue, count);
    if (hr < 0)
        return hr;
    for (uint32_t i = 0; i < count; ++i) {
        hr = LendBuffer();
        if (hr < 0)
            return hr;
    }
    PrepareRDD18Meta();
    return 0;
}

void MxfVideoEncRenderFile::PrepareRDD18Meta()
{
    m_rdd18 = CreateRDD18Meta();
    if (m_rdd18)
        m_rdd18->Prepare(m_metadata, m_videoFormat);
}

std::vector<uint8_t> MxfVideoEncRenderFile::FrameDataPayload(int32_t colourSpace, int32_t, int32_t)
{
    std::vector<uint8_t> bytes;
    if (m_rdd18) {
        m_rdd18->Set(colourSpace);
        m_rdd18->AppendTo(bytes);
    }
    return bytes;
}

HRESULT MxfVideoEncRenderFile::MuxReadyFrames(bool lend)
{
    HRESULT hr = 0;
    while (m_encoder->HasEncodedFrame()) {
        if (!m_frameMetadata.empty()) {
            std::shared_ptr<IParameterList> metadata = m_frameMetadata.front();
            m_frameMetadata.pop_front();
            hr = WriteFrameMetadata(metadata);
            if (hr < 0)
                break;
        }
        EncodedFrame frame;
        hr = m_encoder->GetEncodedFrame(frame);
        if (hr < 0)
            break;
        if (!m_pendingAudio.empty()) {
            const int64_t audioFrame = m_pendingAudio.front();
            m_pendingAudio.pop_front();
            hr = WriteAudioNow(audioFrame);
            if (hr < 0)
                break;
        }
        MuxUnit unit;
        unit.data = frame.data;
        unit.size = frame.size;
        unit.flags = frame.pictureType;
        hr = WriteUnit(0, unit);
        if (hr < 0)
            break;
        if (lend) {
            hr = LendBuffer();
            if (hr < 0)
                break;
        }
    }
    return hr;
}

HRESULT MxfVideoEncRenderFile::EncodeFrame(int64_t frame)
{
    std::shared_ptr<IImage> image;
    std::shared_ptr<IParameterList> metadata = CreateParameterList();
    HRESULT hr = m_video->GetFrameWithMetadata(frame, &image, &metadata);
    if (hr < 0) {
        metadata = CreateParameterList();
        hr = m_video->GetFrame(frame, &image);
        if (hr < 0)
            return hr;
    }
    if (!image)
        return KU_E_UNEXPECTED;
    m_frameMetadata.push_back(metadata ? metadata : CreateParameterList());
    const auto* pixels = static_cast<const uint8_t*>(image->Map(1));
    if (!pixels) {
        image->Unmap();
        return hr < 0 ? hr : KU_E_UNEXPECTED;
    }
    hr = m_encoder->EncodePicture(pixels, image->GetSize());
    if (hr >= 0)
        hr = MuxReadyFrames(true);
    image->Unmap();
    return hr;
}

HRESULT MxfVideoEncRenderFile::FinishVideo()
{
    if (!m_encoder)
        return 0;
    const HRESULT finished = m_encoder->Finish(false);
    const HRESULT hr = MuxReadyFrames(false);
    return finished < 0 ? finished : hr;
}
