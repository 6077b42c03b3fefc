// Read streams: what every reader and stream adaptor hands out for the
// audio and the video of a file. Streams live in shared pointers made from
// their concrete class, so the interfaces declare no destructor of their own
// use; callers never delete through them.
#pragma once

#include <cstdint>
#include <memory>

#include "fileio/KuResultCodes.h"
#include "fileio/_KuString.h"
#include "imaging/ImageAttributes.h"

class IBuffer;
class IImage;
class IKuReadFile;
class IParameterList;
class KuPropertyMap;

// Media kinds of streams and classes.
enum KuMediaKind : int32_t {
    kMediaAudio = 1,
    kMediaVideo = 2,
};

// The video format record of a stream.
struct VideoStreamFormat
{
    std::shared_ptr<IImageAttributes> imageAttributes;
    uint64_t rateNumerator = 0;
    uint32_t rateDenominator = 0;
    // 0 progressive, 1 and 2 the interlaced field orders, -1 not known.
    int32_t interlaceType = 0;
    double pixelAspectRatio = 1.0;
    double frameRate = 0.0;
    // Start timecode as a time in 100-ns units.
    int64_t startTime = 0;
    // Time format code of the frame rate; -1 when not known.
    int32_t timeFormat = -1;
    int32_t colourCode = 0;
    // One of the single-bit gamma codes, 0 when not known.
    uint32_t transferFlags = 0;
    int64_t bitRate = 0;
    int64_t secondBitRate = 0;

    VideoStreamFormat();
    // Empty image attributes (0 x 0, pixel type 0) and the three values.
    void SetTiming(double rate, int32_t interlace, double aspect);
};

// The audio format record of a stream.
struct KuAudioStreamDesc
{
    uint32_t formatId = 0;
    uint32_t formatFlags = 0;
    double sampleRate = 0.0;
    uint32_t channelCount = 0;
    uint32_t bitsPerSample = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerPacket = 0;
    // Bit n for channel n in use; 0 means every channel.
    uint32_t channelFlags = 0;
};

// Linear PCM, the format of every decoded audio stream.
constexpr uint32_t kAudioFormatLinearPcm = 0x6C70636D; // 'lpcm'

// The decode request a stream was opened with.
struct StreamDecodeOptions
{
    double quality = 1.0;
    // 0.00001 to 10 scales the decoded width and height.
    double sizeFactor = 1.0;
    uint8_t keepNativePixelType = 0;
    int32_t outputPixelType = 8192;
    int32_t reserved[2] = {0, 0};
    double defaultFrameRate = 23.976;
};

// Codec configuration of a video stream.
struct KuCodecData
{
    std::shared_ptr<IBuffer> bytes;
    int32_t codecKind = 0;
    int32_t codecValue = 0;
};

// Where a frame's stored bytes are; the readers of the decoding pipeline
// fill what they know.
struct KuFrameDataInfo
{
    int64_t offset = 0;
    int64_t size = 0;
    int32_t flags = 0;
};

// Keys of the stream information a stream writes into a property map.
namespace StreamInfoKey {
extern const char16_t* const VideoStreamFormat;
extern const char16_t* const VideoStreamType;
extern const char16_t* const VideoColorSampling;
extern const char16_t* const VideoBitDepth;
extern const char16_t* const VideoAvgBitRate;
extern const char16_t* const VideoMaxBitRate;
extern const char16_t* const VideoProfileAndLevel;
extern const char16_t* const VideoMaxGOPLength;
extern const char16_t* const AudioStreamType;
extern const char16_t* const AudioBitDepth;
extern const char16_t* const AudioBitRate;
extern const char16_t* const MetadataBitRate;
extern const char16_t* const FlipHorizontal;
extern const char16_t* const FlipVertical;
extern const char16_t* const StretchAnamorphic;
extern const char16_t* const ColorTemperature;
extern const char16_t* const ExposureIndex;
extern const char16_t* const ISOSensitivity;
extern const char16_t* const CaptureGammaEquation;
extern const char16_t* const ASC_CDL;
extern const char16_t* const GammaForCDL;
extern const char16_t* const Camera_AE_Mode;
} // namespace StreamInfoKey

class IKuReadStream
{
public:
    // The file that made the stream; adaptors answer their first stream's.
    virtual std::shared_ptr<IKuReadFile> GetFile() = 0;
    virtual int32_t GetMediaType() = 0;
    virtual int32_t GetStreamId() = 0;
    // In 100-ns units; 0 when not known.
    virtual int64_t GetDuration() = 0;
    // KU_S_OK without writing when the stream has no metadata of its own.
    virtual HRESULT GetMetadata(KuPropertyMap* metadata) = 0;
    // Adds or replaces entries under the StreamInfoKey keys.
    virtual HRESULT GetStreamInfo(KuPropertyMap* info) = 0;

protected:
    ~IKuReadStream() = default;
};

class IKuReadVideoStream : public IKuReadStream
{
public:
    virtual int64_t GetFrameCount() = 0;
    // Fills what the stream knows; KU_E_FORMAT_NOT_READY before its header
    // was parsed.
    virtual HRESULT GetFormat(VideoStreamFormat* format) = 0;
    virtual HRESULT GetCodecData(KuCodecData* codecData) = 0;
    // Queues a read of the frame on the stream's own worker.
    virtual HRESULT PrefetchFrame(int64_t frame) = 0;
    virtual HRESULT CancelPrefetch(int64_t frame) = 0;
    virtual HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) = 0;
    virtual HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                         std::shared_ptr<IParameterList>* frameParameters) = 0;
    // Only the still-image stream answers; the others KU_E_NOTIMPL.
    virtual HRESULT GetFrameAtPosition(int64_t position, int64_t* frame, std::shared_ptr<IImage>* image) = 0;
    // fromFileStart: the index counts from the start of the file rather
    // than from the start of the stream's range.
    virtual HRESULT ReadFrameData(int64_t frame, uint8_t fromFileStart, std::shared_ptr<IBuffer>* data,
                                  KuFrameDataInfo* info) = 0;
    virtual HRESULT GetFrameDataInfo(int64_t frame, uint8_t fromFileStart, KuFrameDataInfo* info) = 0;
    virtual HRESULT GetDecodeOptions(StreamDecodeOptions* options) = 0;

protected:
    ~IKuReadVideoStream() = default;
};

class IKuReadAudioStream : public IKuReadStream
{
public:
    // Unused; 0 from every reader.
    virtual int32_t GetReserved() = 0;
    virtual int64_t GetSampleCount() = 0;
    virtual HRESULT GetFormat(KuAudioStreamDesc* format) = 0;
    virtual HRESULT GetNativeFormat(KuAudioStreamDesc* format) = 0;
    // KU_S_FALSE with a count of 0 when start is at or past the end;
    // KU_E_POINTER for a null destination.
    virtual HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) = 0;
    virtual HRESULT ReadNativeSamples(int64_t start, std::shared_ptr<IBuffer>* data, int64_t frames,
                                      uint64_t* delivered) = 0;

protected:
    ~IKuReadAudioStream() = default;
};
