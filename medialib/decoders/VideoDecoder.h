// The video decoder interfaces: a base of four slots, the streaming
// interface (bytes in any portions, pictures when ready) and the
// whole-frame interface (one frame, one picture). Decoders are made with
// new by their users and deleted through the base; they throw nothing and
// answer HRESULT-style codes.
#pragma once

#include <cstdint>
#include <memory>

#include "decoders/DecoderResults.h"

class IImage;
class IParameterList;
class KuPropertyMap;

// Pixel types of the decoders.
enum DecoderPixelType : int32_t {
    kPixelRGBA8 = 256,
    kPixelGBR10 = 512,
    kPixelGBR12 = 513,
    kPixelRGB8 = 1024,
    kPixelBGR8 = 1025,
    kPixelDNxHD444 = 1030,
    kPixelYUYV = 4096,
    kPixelUYVY = 4097,
    kPixelV210 = 4098,
    kPixelI420 = 8192,
    kPixelNV12 = 8193,
    kPixelYV12 = 8194,
    kPixelYV16 = 8195,
    kPixelP010 = 8196,
    kPixelYUV10 = 8198,
    kPixelYVU10 = 8199,
};

enum DecoderKind : int32_t { kDecoderBuffering = 0, kDecoderWholeFrame = 1, kDecoderFrameSynchronous = 2 };

enum DecoderCodecId : int32_t {
    kCodecIdMpeg2 = 0,
    kCodecIdMpeg4 = 1,
    kCodecIdAvc = 2,
    kCodecIdXavc = 3,
    kCodecIdDv = 4,
    kCodecIdRaw = 5,
    kCodecIdSr = 6,
    kCodecIdDnxhd = 7,
    kCodecIdMvc = 8,
    kCodecIdUncompressed = 9,
    kCodecIdHevc = 10,
};

struct DecoderFormatSettings
{
    double quality = 1.0;
    double scale = 1.0;
    uint8_t nativeOutput = 0;
    int32_t pixelType = kPixelI420;
    int32_t optionWord = 0;
    uint8_t hardware = 0;
    double frameRate = 23.976;
};

struct GpuDecodeContext
{
    void* context = nullptr;
    void* queue = nullptr;
    void* poolHandle = nullptr;
    void* device = nullptr;
    uint8_t usable = 0;
};

struct DecoderOpenRecord
{
    DecoderFormatSettings settings;
    GpuDecodeContext gpu;
    const std::shared_ptr<IParameterList>* parameters = nullptr;
    const uint8_t* codecData = nullptr;
    uint32_t codecLength = 0;
    const uint8_t* firstFrame = nullptr;
    uint32_t firstFrameLength = 0;
};

struct DecodedFrameInfo
{
    int32_t values[5] = {0, 0, 0, 0, 0};
};

struct DecoderInputFlags
{
    uint8_t startCodes = 1;
    uint8_t selectsParameterSets = 0;
    uint8_t perFrame = 0;
};

class IVideoDecoder
{
public:
    virtual ~IVideoDecoder() = default;
    virtual int32_t GetDecoderKind() = 0;
    virtual int32_t GetCodecId() = 0;
    virtual HRESULT Open(const DecoderFormatSettings* settings, GpuDecodeContext* gpu,
                         const std::shared_ptr<IParameterList>* parameters, const uint8_t* codecData,
                         uint32_t codecLength, const uint8_t* firstFrame, int32_t firstFrameLength) = 0;
};

class IDecodeVideo : public IVideoDecoder
{
public:
    virtual HRESULT Configure(const DecoderFormatSettings* settings) = 0;
    virtual HRESULT ApplyOptions() = 0;
    virtual int32_t GetPixelType() = 0;
    virtual HRESULT SetPixelType(int32_t pixelType) = 0;
    virtual HRESULT QueryStatus(uint8_t* ready) = 0;
    virtual HRESULT SkipFrame() = 0;
    virtual HRESULT GetDecodedFrame(std::shared_ptr<IImage>* image, DecodedFrameInfo* info) = 0;
    // Null data with length 0 flushes.
    virtual HRESULT PutData(const uint8_t* data, uint32_t length, int32_t* consumed) = 0;
    virtual HRESULT GetMetadata(KuPropertyMap* map) = 0;
    virtual HRESULT GetFrameSize(int32_t* width, int32_t* height) = 0;
    virtual HRESULT GetInputFlags(DecoderInputFlags*) { return KU_S_OK; }
    virtual HRESULT Reserved15(std::shared_ptr<void> first, std::shared_ptr<void> second, int64_t)
    {
        first.reset();
        second.reset();
        return KU_E_NOTIMPL;
    }
    virtual HRESULT PutDataForFrame(const uint8_t*, uint32_t, int64_t, int32_t*) { return KU_E_NOTIMPL; }
    virtual HRESULT Reserved17() { return KU_E_NOTIMPL; }
    virtual HRESULT SelectParameterSet(uint8_t) { return KU_S_OK; }
};

class IDecodeVideoNonStreaming : public IVideoDecoder
{
public:
    virtual HRESULT LoadCodecLibrary() = 0;
    virtual HRESULT UnloadCodecLibrary() = 0;
    virtual HRESULT Configure(const DecoderFormatSettings* settings) = 0;
    virtual HRESULT ReleaseCodec() = 0;
    virtual int32_t GetPixelType() = 0;
    virtual HRESULT SetFormat(const DecoderFormatSettings* settings) = 0;
    virtual HRESULT Prepare(const uint8_t* data, uint32_t length) = 0;
    virtual HRESULT DecodeFrame(const uint8_t* frame, uint32_t length, uint8_t* destination, int32_t destinationSize,
                                int32_t pixelType) = 0;
    virtual HRESULT GetFrameSize(int32_t* width, int32_t* height) = 0;
    virtual HRESULT DescribeParameters(const std::shared_ptr<IParameterList>& list) = 0;
};

// Sides of a picture a decoder accepts from a stream.
constexpr int32_t kMaxDecodedSide = 16384;
