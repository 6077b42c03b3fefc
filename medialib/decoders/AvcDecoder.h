// The streaming H.264 decoders over the AVC decoder module
// "mc_bc_dec_avc": AVCDecoder (AVC streams of files and transport streams,
// with the camera metadata of their supplemental data) and its near twin
// XAVCDecoder (XAVC streams, the thumbnails' road).
#pragma once

#include <cstdint>

#include "decoders/CodecModules.h"
#include "decoders/VideoDecoder.h"

// Loads the module once per process and binds its open function; 0 or
// 0x8004E1D1.
HRESULT LoadAvcDecoderLibrary();

// Plane-0 row bytes of a module layout (0 for one it has none for).
uint32_t AvcRowBytes(uint32_t fourCC, int32_t width);

class AVCDecoder : public IDecodeVideo
{
public:
    AVCDecoder();
    ~AVCDecoder() override;

    int32_t GetDecoderKind() override { return kDecoderBuffering; }
    int32_t GetCodecId() override { return kCodecIdAvc; }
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
    HRESULT GetMetadata(KuPropertyMap* map) override;
    HRESULT GetFrameSize(int32_t* width, int32_t* height) override;

    // Public for the transport-stream reader.
    McSequenceInformation sequenceInformation{};
    uint8_t userData[820] = {};
    uint8_t pictureTiming[80] = {};
    uint8_t collect = 0;

protected:
    // Each supplemental entry of the current list; false when there is none.
    template <typename Visit>
    bool WalkSupplemental(Visit visit);

    int32_t m_width = 0;
    int32_t m_height = 0;
    McStream m_stream;
    uint32_t m_outputCode;
    DecoderFormatSettings m_settings;
    int32_t m_pixelType = kPixelI420;
    // Value at byte 80 of the frame record.
    int32_t m_recordMark = 0;
};

class XAVCDecoder : public AVCDecoder
{
public:
    XAVCDecoder() { m_recordMark = 3; }
    ~XAVCDecoder() override = default;

    int32_t GetCodecId() override { return kCodecIdXavc; }
    HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                 const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData, uint32_t codecLength,
                 const uint8_t* firstFrame, int32_t firstFrameLength) override;
    HRESULT Configure(const DecoderFormatSettings* settings) override;
    HRESULT ApplyOptions() override;
    HRESULT QueryStatus(uint8_t* ready) override;
    HRESULT GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo* info) override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetFrameSize(int32_t* width, int32_t* height) override;

private:
    bool m_nativeProbed = false;
};
