// Whole-frame DV and SR decoders over their codec modules ("mc_dec_dv",
// "sr_mp4decoder"), each loaded into the decoder's own loader. They deliver
// their native layout or I420.
#pragma once

#include <memory>
#include <vector>

#include "core/KuSharedLibrary.h"
#include "decoders/CodecModuleRecords.h"
#include "decoders/VideoDecoder.h"

class DVDecoder : public IDecodeVideoNonStreaming
{
public:
    DVDecoder();
    ~DVDecoder() override;

    int32_t GetDecoderKind() override { return kDecoderWholeFrame; }
    int32_t GetCodecId() override { return kCodecIdDv; }
    HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                 const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData, uint32_t codecLength,
                 const uint8_t* firstFrame, int32_t firstFrameLength) override;
    HRESULT LoadCodecLibrary() override;
    HRESULT UnloadCodecLibrary() override;
    HRESULT Configure(const DecoderFormatSettings* settings) override;
    HRESULT ReleaseCodec() override;
    int32_t GetPixelType() override { return kPixelYUYV; }
    HRESULT SetFormat(const DecoderFormatSettings* settings) override;
    HRESULT Prepare(const uint8_t*, uint32_t) override { return KU_S_OK; }
    HRESULT DecodeFrame(const uint8_t* frame, uint32_t length, uint8_t* destination, int32_t destinationSize,
                        int32_t pixelType) override;
    HRESULT GetFrameSize(int32_t* width, int32_t* height) override;
    HRESULT DescribeParameters(const std::shared_ptr<IParameterList>& list) override;
    // Slot 14.
    virtual HRESULT ConfigureForHeight(const DecoderFormatSettings* settings, int32_t height);

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_conversion;
    void* m_handle = nullptr;
    DecoderFormatSettings m_settings;
    KuSharedLibrary m_library;
    DvNewDecFn m_new = nullptr;
    DvDoneDecFn m_done = nullptr;
    DvDecompressBufferFn m_decompress = nullptr;
    DvGetInfoExFn m_info = nullptr;
};

// No SR codec module exists on this system: opening answers 0x8004E1D1.
class SRDecoder : public IDecodeVideoNonStreaming
{
public:
    SRDecoder() = default;
    ~SRDecoder() override;

    int32_t GetDecoderKind() override { return kDecoderWholeFrame; }
    int32_t GetCodecId() override { return kCodecIdSr; }
    HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                 const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData, uint32_t codecLength,
                 const uint8_t* firstFrame, int32_t firstFrameLength) override;
    HRESULT LoadCodecLibrary() override;
    HRESULT UnloadCodecLibrary() override;
    HRESULT Configure(const DecoderFormatSettings* settings) override;
    HRESULT ReleaseCodec() override { return KU_S_OK; }
    int32_t GetPixelType() override { return m_nativeType; }
    HRESULT SetFormat(const DecoderFormatSettings* settings) override;
    HRESULT Prepare(const uint8_t* data, uint32_t length) override;
    HRESULT DecodeFrame(const uint8_t*, uint32_t, uint8_t*, int32_t, int32_t) override;
    HRESULT GetFrameSize(int32_t* width, int32_t* height) override;
    HRESULT DescribeParameters(const std::shared_ptr<IParameterList>& list) override;
    // Slot 14: only the fifth argument counts.
    virtual HRESULT SetConfigLead(void*, void*, void*, void*, int32_t lead);

private:
    int32_t m_width = 1920;
    int32_t m_height = 1088;
    DecoderFormatSettings m_settings;
    KuSharedLibrary m_library;
    SrCreateFn m_create = nullptr;
    SrDestroyFn m_destroy = nullptr;
    int32_t m_lead = 6;
    int32_t m_nativeType = 0;
};

// The integer parameter of that name, false when the list has none.
bool ReadIntParameter(const std::shared_ptr<IParameterList>* list, const char16_t* name, int32_t& value);
