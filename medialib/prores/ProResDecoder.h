// The streaming decoder of ProRes video: a frame-synchronous shell over the
// library's ProRes frame decoder. Each PutData decodes one whole frame into
// a picture buffer the decoder owns; GetDecodedFrame copies it, or converts
// it to planar 4:2:0.
#pragma once

#include <cstdint>

#include "decoders/VideoDecoder.h"
#include "prores/ProResTypes.h"

struct ProResFrameDecoderHandle;

class ProResDecoder : public IDecodeVideo
{
public:
    ProResDecoder() = default;
    ~ProResDecoder() override;
    ProResDecoder(const ProResDecoder&) = delete;
    ProResDecoder& operator=(const ProResDecoder&) = delete;

    int32_t GetDecoderKind() override { return kDecoderFrameSynchronous; }
    int32_t GetCodecId() override { return -1; }
    HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                 const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData, uint32_t codecLength,
                 const uint8_t* firstFrame, int32_t firstFrameLength) override;
    HRESULT Configure(const DecoderFormatSettings*) override { return KU_S_OK; }
    HRESULT ApplyOptions() override { return KU_S_OK; }
    int32_t GetPixelType() override { return m_pixelType; }
    HRESULT SetPixelType(int32_t pixelType) override;
    HRESULT QueryStatus(uint8_t* ready) override;
    HRESULT SkipFrame() override;
    HRESULT GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo* info) override;
    HRESULT PutData(const uint8_t* data, uint32_t length, int32_t* consumed) override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_E_NOTIMPL; }
    HRESULT GetFrameSize(int32_t* width, int32_t* height) override;

    // Pixel types this decoder delivers.
    static constexpr int32_t kPixelR10k = 1029;
    static constexpr int32_t kPixelArgb16 = 1031;

    // Bytes of the first frame that Open reads.
    static constexpr int32_t kHeaderBytes = 26;

private:
    // The frame decoder's format and discard flag for a pixel type.
    bool FormatFor(int32_t pixelType, uint32_t* format, uint8_t* discard) const;
    HRESULT AllocatePicture();

    int32_t m_width = 0;
    int32_t m_height = 0;
    ProResFrameDecoderHandle* m_frameDecoder = nullptr;
    ProResPixelBuffer m_buffer;
    int16_t m_chromaKind = 0;
    uint8_t* m_picture = nullptr;
    DecoderFormatSettings m_settings;
    uint8_t m_ready = 0;
    int32_t m_pixelType = kPixelV210;
    int32_t m_downscale = 0;
    uint8_t m_discardAlpha = 1;
    uint8_t m_alphaCoded = 0;
};
