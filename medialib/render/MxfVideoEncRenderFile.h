// MXF render files over a frame-at-a-time video encoder: each frame goes in,
// every encoded frame the encoder has ready goes to the muxer, each behind
// its frame's data unit. Audio is one mono track per channel.
#pragma once

#include <deque>

#include "mxfwriter/Rdd18Meta.h"
#include "render/RenderFileBase.h"

// A frame's audio has more samples than "AudioMaxSampleFrameSize" allows.
constexpr HRESULT KU_E_AUDIO_FRAME_TOO_LONG = static_cast<HRESULT>(0x8004E1CE);

class MxfVideoEncRenderFile : public RenderFileBase
{
public:
    using RenderFileBase::RenderFileBase;

protected:
    HRESULT PrepareAudio() override;
    HRESULT WriteAudio(int64_t frame) override;
    HRESULT FinishAudio() override { return 0; }
    HRESULT EncodeFrame(int64_t frame) override;
    HRESULT FinishVideo() override;
    HRESULT InitializeEncoder(EncodeOptions options, EncoderSettings* settings) override;
    // The format's camera metadata object; none writes no data units.
    virtual std::shared_ptr<RDD18Meta> CreateRDD18Meta() { return nullptr; }
    // Made and prepared from the file metadata and the video format.
    void PrepareRDD18Meta();
    // The frame's camera metadata as ANC packets.
    std::vector<uint8_t> FrameDataPayload(int32_t colourSpace, int32_t ltc, int32_t userBits) override;

    std::shared_ptr<RDD18Meta> m_rdd18;
    int32_t m_audioFrameLimit = 0;
    uint32_t m_maxUnitSize = 0;
    uint32_t m_secondEncoderValue = 0;
    std::deque<std::shared_ptr<IParameterList>> m_frameMetadata;
    // Frames whose audio goes to the muxer right before their picture: the
    // muxer's queues are short, and an encoder that holds back pictures
    // would otherwise leave the render waiting on a full sound queue.
    std::deque<int64_t> m_pendingAudio;

    // Writes a frame's audio to the muxer now, one mono block per channel.
    HRESULT WriteAudioNow(int64_t frame);

private:
    // Muxes the encoded frames the encoder has ready; lends a fresh buffer
    // after each when lend is set.
    HRESULT MuxReadyFrames(bool lend);
    HRESULT LendBuffer();
};
