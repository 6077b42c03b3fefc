// Whole-frame decoders of DNxHD (over the DNxHD codec library, whose global
// set-up the decoders share with the DNxHD encoder through a use count in
// named shared memory) and of uncompressed video.
#pragma once

#include <memory>
#include <vector>

#include "core/KuSharedLibrary.h"
#include "decoders/CodecModuleRecords.h"
#include "decoders/VideoDecoder.h"

// Size, native layout and codec parameters of a compression identifier.
struct DnxhdTableRow
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelType = 0;
    int32_t rowBytes = 0;
    int32_t unit = 4;
    int32_t record[13] = {};
};
// 0x8004E1D2 for an identifier the decoder does not know.
HRESULT LookUpDnxhdCompression(int32_t id, bool eightBit, DnxhdTableRow& row);
// The name of the shared-memory segment of this process's use count.
std::string DnxhdUseCountName();
// The use count now, -1 when there is no segment.
int32_t DnxhdUseCount();

class DNxHDDecoder : public IDecodeVideoNonStreaming
{
public:
    DNxHDDecoder() = default;
    ~DNxHDDecoder() override;

    int32_t GetDecoderKind() override { return kDecoderWholeFrame; }
    int32_t GetCodecId() override { return kCodecIdDnxhd; }
    HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                 const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData, uint32_t codecLength,
                 const uint8_t* firstFrame, int32_t firstFrameLength) override;
    HRESULT LoadCodecLibrary() override;
    HRESULT UnloadCodecLibrary() override;
    HRESULT Configure(const DecoderFormatSettings* settings) override;
    HRESULT ReleaseCodec() override;
    int32_t GetPixelType() override { return m_nativeType; }
    HRESULT SetFormat(const DecoderFormatSettings* settings) override;
    HRESULT Prepare(const uint8_t* data, uint32_t length) override;
    HRESULT DecodeFrame(const uint8_t* frame, uint32_t length, uint8_t* destination, int32_t destinationSize,
                        int32_t pixelType) override;
    HRESULT GetFrameSize(int32_t* width, int32_t* height) override;
    HRESULT DescribeParameters(const std::shared_ptr<IParameterList>&) override { return KU_S_OK; }

private:
    // Tells the codec object the identifier's parameters for a variant.
    HRESULT SetUp(bool eightBit, DnxhdTableRow& row);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_compression = 0;
    DecoderFormatSettings m_settings;
    KuSharedLibrary m_library;
    DNxHDInitializeFn m_initialize = nullptr;
    DNxHDFinalCleanUpFn m_cleanUp = nullptr;
    DNxHDCreateFn m_create = nullptr;
    DNxHDDeleteFn m_delete = nullptr;
    int32_t m_nativeType = 0;
    DNxHDCodecObject* m_codec = nullptr;
    bool m_counted = false;
    std::vector<uint8_t> m_conversion;
};

class UncompVideoDecoder : public IDecodeVideoNonStreaming
{
public:
    int32_t GetDecoderKind() override { return kDecoderWholeFrame; }
    int32_t GetCodecId() override { return kCodecIdUncompressed; }
    HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                 const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData, uint32_t codecLength,
                 const uint8_t* firstFrame, int32_t firstFrameLength) override;
    HRESULT LoadCodecLibrary() override { return KU_S_OK; }
    HRESULT UnloadCodecLibrary() override { return KU_S_OK; }
    HRESULT Configure(const DecoderFormatSettings* settings) override;
    HRESULT ReleaseCodec() override { return KU_S_OK; }
    int32_t GetPixelType() override { return m_nativeType; }
    HRESULT SetFormat(const DecoderFormatSettings* settings) override { return Configure(settings); }
    HRESULT Prepare(const uint8_t*, uint32_t) override { return KU_S_OK; }
    HRESULT DecodeFrame(const uint8_t* frame, uint32_t length, uint8_t* destination, int32_t destinationSize,
                        int32_t pixelType) override;
    HRESULT GetFrameSize(int32_t* width, int32_t* height) override;
    HRESULT DescribeParameters(const std::shared_ptr<IParameterList>& list) override;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_fourCC = 0;
    DecoderFormatSettings m_settings;
    int32_t m_nativeType = 0;
};
