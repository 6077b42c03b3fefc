// The video and audio streams the IPE reader hands out: almost everything
// forwards to the stream's frame provider (streaming or non-streaming) or
// to its sample provider; the streams choose and start the provider, read
// the settings files and compute their durations.
#pragma once

#include <memory>
#include <vector>

#include "core/KuCriticalSection.h"
#include "fileio/KuReadStream.h"
#include "pipeline/StreamEntries.h"
#include "pipeline/ipe/PreReadBufferPool.h"
#include "pipeline/providers/SampleProvider.h"

class IBufferPool;
class IImagePool;
class IKuReadFile;
class IPEFrameProvider;
class IPEVideoDecoderPool;

// Holds the media file a reader opened; closes it with the last holder.
class KuCMediaFile
{
public:
    KuCMediaFile() = default;
    ~KuCMediaFile();
    KuCMediaFile(const KuCMediaFile&) = delete;
    KuCMediaFile& operator=(const KuCMediaFile&) = delete;
    CMediaFile* Get() const { return m_file; }
    // Closes the file held before.
    void Reset(CMediaFile* file);

private:
    CMediaFile* m_file = nullptr;
};

class IPEStreamingReadVideoStream : public IKuReadVideoStream
{
public:
    IPEStreamingReadVideoStream(std::weak_ptr<IKuReadFile> reader, _KuString path,
                                std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                                std::shared_ptr<IPEVideoDecoderPool> decoderPool, std::shared_ptr<KuCMediaFile> file,
                                int32_t streamIndex, const ReaderTimeOrigin* origin);
    virtual ~IPEStreamingReadVideoStream();
    IPEStreamingReadVideoStream(const IPEStreamingReadVideoStream&) = delete;
    IPEStreamingReadVideoStream& operator=(const IPEStreamingReadVideoStream&) = delete;

    std::shared_ptr<IKuReadFile> GetFile() override;
    int32_t GetMediaType() override { return kMediaVideo; }
    int32_t GetStreamId() override { return m_streamIndex; }
    int64_t GetDuration() override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetStreamInfo(KuPropertyMap* info) override;
    int64_t GetFrameCount() override;
    HRESULT GetFormat(VideoStreamFormat* format) override;
    HRESULT GetCodecData(KuCodecData* codecData) override;
    HRESULT PrefetchFrame(int64_t frame) override;
    HRESULT CancelPrefetch(int64_t frame) override;
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override;
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>* frameParameters) override;
    HRESULT GetFrameAtPosition(int64_t position, int64_t* frame, std::shared_ptr<IImage>* image) override;
    HRESULT ReadFrameData(int64_t frame, uint8_t fromFileStart, std::shared_ptr<IBuffer>* data,
                          KuFrameDataInfo* info) override;
    HRESULT GetFrameDataInfo(int64_t frame, uint8_t fromFileStart, KuFrameDataInfo* info) override;
    HRESULT GetDecodeOptions(StreamDecodeOptions* options) override;

    // Initialize with the options asking for the decoder's own pixel type;
    // the pixel type it chose.
    virtual HRESULT OpenWithOptions(std::shared_ptr<IImagePool> imagePool, FrameDecodeParams* options,
                                    uint32_t* pixelType);
    // A new provider, started with ipe_fp_config.xml (or the defaults).
    virtual HRESULT Initialize(std::shared_ptr<IImagePool> imagePool, FrameDecodeParams options);
    virtual void CreateProvider(const ReaderTimeOrigin* origin);

    IPEFrameProvider* Provider() const { return m_provider.get(); }
    bool IsInitialised() const { return m_initialised; }

protected:
    std::weak_ptr<IKuReadFile> m_reader;
    KuCriticalSection m_lock{"IPEReadVideoStream"};
    _KuString m_path;
    bool m_initialised = false;
    int32_t m_streamIndex;
    std::unique_ptr<IPEFrameProvider> m_provider;
    std::shared_ptr<IBufferPool> m_bufferPool;
    std::shared_ptr<IPEPreReadBufferPool> m_preRead;
    std::shared_ptr<IImagePool> m_imagePool;
    std::shared_ptr<KuCMediaFile> m_file;
    std::shared_ptr<IPEVideoDecoderPool> m_decoderPool;
    ReaderTimeOrigin m_origin;
};

class IPENonStreamingReadVideoStream : public IPEStreamingReadVideoStream
{
public:
    using IPEStreamingReadVideoStream::IPEStreamingReadVideoStream;
    void CreateProvider(const ReaderTimeOrigin* origin) override;
};

// A variable-frame-rate stream presented at a constant nominal rate near
// its average: each constant-rate frame shows the source sample that covers
// the middle of the frame.
class IPEVFRStreamingReadVideoStream : public IPEStreamingReadVideoStream
{
public:
    using IPEStreamingReadVideoStream::IPEStreamingReadVideoStream;

    int64_t GetDuration() override;
    int64_t GetFrameCount() override;
    HRESULT GetFormat(VideoStreamFormat* format) override;
    HRESULT PrefetchFrame(int64_t frame) override;
    HRESULT CancelPrefetch(int64_t frame) override;
    HRESULT GetFrame(int64_t frame, std::shared_ptr<IImage>* image) override;
    HRESULT GetFrameWithMetadata(int64_t frame, std::shared_ptr<IImage>* image,
                                 std::shared_ptr<IParameterList>* frameParameters) override;
    HRESULT ReadFrameData(int64_t frame, uint8_t fromFileStart, std::shared_ptr<IBuffer>* data,
                          KuFrameDataInfo* info) override;
    HRESULT GetFrameDataInfo(int64_t frame, uint8_t fromFileStart, KuFrameDataInfo* info) override;
    HRESULT Initialize(std::shared_ptr<IImagePool> imagePool, FrameDecodeParams options) override;

    const std::vector<uint64_t>& FrameTable() const { return m_table; }

private:
    // The source sample of a constant-rate frame; false beyond the table.
    bool Translate(int64_t frame, int64_t& sample) const;

    uint64_t m_frameCount = 0;
    uint64_t m_rateNumerator = 0;
    uint32_t m_rateDenominator = 0;
    double m_nominalRate = 0;
    int32_t m_timeFormat = -1;
    std::vector<uint64_t> m_table;
};

struct VfrNominalRate
{
    uint64_t numerator;
    uint32_t denominator;
    int32_t timeFormat;
};
// The nominal rate for an average frame rate.
VfrNominalRate ChooseVfrNominalRate(double average);
// One source sample per constant-rate frame: the sample whose span holds
// the middle of the frame (the last sample once the durations run out).
std::vector<uint64_t> BuildVfrFrameTable(int64_t samples, int32_t timeScale, const std::vector<uint32_t>& durations,
                                         uint64_t numerator, uint32_t denominator);

class IPEStreamingReadAudioStream : public IKuReadAudioStream
{
public:
    IPEStreamingReadAudioStream(std::weak_ptr<IKuReadFile> reader, _KuString path,
                                std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                                std::shared_ptr<KuCMediaFile> file, const ReaderTimeOrigin* origin);
    virtual ~IPEStreamingReadAudioStream() = default;

    std::shared_ptr<IKuReadFile> GetFile() override;
    int32_t GetMediaType() override { return kMediaAudio; }
    int32_t GetStreamId() override { return 0; }
    int64_t GetDuration() override;
    HRESULT GetMetadata(KuPropertyMap*) override { return KU_S_OK; }
    HRESULT GetStreamInfo(KuPropertyMap* info) override;
    int32_t GetReserved() override { return 0; }
    int64_t GetSampleCount() override;
    // 32-bit float linear PCM of the file's rate and channels.
    HRESULT GetFormat(KuAudioStreamDesc* format) override;
    HRESULT GetNativeFormat(KuAudioStreamDesc* format) override;
    HRESULT ReadSamples(int64_t start, void* destination, int64_t frames, uint64_t* delivered) override;
    HRESULT ReadNativeSamples(int64_t start, std::shared_ptr<IBuffer>* data, int64_t frames,
                              uint64_t* delivered) override;

    // Reads ipe_sp_config.xml (or takes the defaults) and opens the
    // sample provider.
    HRESULT Initialize();
    IPESampleProvider& SampleProvider() { return m_samples; }

private:
    std::weak_ptr<IKuReadFile> m_reader;
    KuCriticalSection m_lock{"IPEReadAudioStream"};
    bool m_initialised = false;
    // Keeps the media file open as long as the stream reads it.
    std::shared_ptr<KuCMediaFile> m_file;
    IPESampleProvider m_samples;
    std::shared_ptr<IBufferPool> m_bufferPool;
    std::shared_ptr<IPEPreReadBufferPool> m_preRead;
};
