// The streaming MPEG-2 and MPEG-4 Part 2 video decoders over their codec
// modules ("mc_dec_mp2v", "mc_dec_mp4v"); planar output only: I420, YV12,
// YV16.
#pragma once

#include <memory>

#include "core/KuSharedLibrary.h"
#include "decoders/CodecModules.h"
#include "decoders/VideoDecoder.h"

// Loads the MPEG-2 module once per process; 0 or 0x8004E1D1.
HRESULT LoadMpeg2DecoderLibrary();

class MPEG2Decoder : public IDecodeVideo
{
public:
    MPEG2Decoder();
    ~MPEG2Decoder() override;

    int32_t GetDecoderKind() override { return kDecoderBuffering; }
    int32_t GetCodecId() override { return kCodecIdMpeg2; }
    HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                 const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData, uint32_t codecLength,
                 const uint8_t* firstFrame, int32_t firstFrameLength) override;
    HRESULT Configure(const DecoderFormatSettings* settings) override;
    HRESULT ApplyOptions() override;
    int32_t GetPixelType() override { return m_pixelType; }
    HRESULT SetPixelType(int32_t pixelType) override;
    HRESULT QueryStatus(uint8_t* ready) override;
    HRESULT SkipFrame() override { return KU_S_OK; }
    HRESULT GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo* info) override;
    HRESULT PutData(const uint8_t* data, uint32_t length, int32_t* consumed) override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetFrameSize(int32_t* width, int32_t* height) override;

protected:
    // The stream object's open function, when bound.
    virtual McOpenVideoFn OpenFunction();
    HRESULT HeaderProbe(const uint8_t* codecData, uint32_t codecLength);
    // Feeds bytes until the module reports a sequence; the last answer.
    uint32_t FeedHeaders(McStream& stream, const uint8_t* data, uint32_t length);

    int32_t m_width = 0;
    int32_t m_height = 0;
    DecodedFrameInfo m_frameInfo;
    McStream m_stream;
    uint32_t m_outputCode;
    DecoderFormatSettings m_settings;
    int32_t m_pixelType = kPixelI420;
    bool m_firstProbe = true;
};

class MPEG4Decoder : public MPEG2Decoder
{
public:
    MPEG4Decoder() = default;
    ~MPEG4Decoder() override;

    int32_t GetCodecId() override { return kCodecIdMpeg4; }
    HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                 const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData, uint32_t codecLength,
                 const uint8_t* firstFrame, int32_t firstFrameLength) override;
    HRESULT Configure(const DecoderFormatSettings* settings) override;
    HRESULT ApplyOptions() override;
    HRESULT QueryStatus(uint8_t* ready) override;

protected:
    McOpenVideoFn OpenFunction() override { return m_open; }

private:
    HRESULT LoadModule();

    KuSharedLibrary m_library;
    McOpenVideoFn m_open = nullptr;
};
