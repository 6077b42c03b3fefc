// The frame provider of streams whose frames decode one by one (DV, DNxHD,
// uncompressed video, the camera RAW codecs): a reader thread reads a
// requested frame's bytes into a pooled buffer, a decoder thread decodes
// them into an image of the caller's pool; the two meet the caller in a
// request table.
#pragma once

#include <memory>
#include <vector>

#include "metadata/FrameRequestTable.h"
#include "pipeline/providers/FrameProvider.h"

class IDecodeVideoNonStreaming;
class PipelineThread;

class IPENonStreamingReaderThreadData : public IPEReaderThreadData
{
public:
    IPENonStreamingReaderThreadData(const std::vector<VideoStreamEntry>* video,
                                    const std::shared_ptr<IBufferPool>* bufferPool,
                                    const std::shared_ptr<IPEPreReadBufferPool>* preRead,
                                    ProviderStatistics* statistics, const FrameProviderSettings* settings,
                                    const ReaderTimeOrigin* origin, const int32_t* providerNumber,
                                    FrameRequestTable* table, const _KuString* path,
                                    const std::vector<AudioStreamEntry>* audio);
    // The frame's bytes into a buffer of the pool, filed in the table and
    // queued for decoding.
    HRESULT ReadFrame(uint64_t frame, std::shared_ptr<IBuffer>& holder);

private:
    FrameRequestTable* m_table;
    const _KuString* m_path;
    const std::vector<AudioStreamEntry>* m_audio;
};

class IPENonStreamingDecoderThreadData : public IPEDecoderThreadData
{
public:
    IPENonStreamingDecoderThreadData(const std::vector<VideoStreamEntry>* video,
                                     const std::shared_ptr<IPEVideoDecoderPool>* decoderPool,
                                     const std::shared_ptr<IImagePool>* imagePool, ProviderStatistics* statistics,
                                     const FrameProviderSettings* settings, ReaderTimeOrigin origin,
                                     const int32_t* providerNumber, FrameRequestTable* table);
    ~IPENonStreamingDecoderThreadData() override;

    // Opens the file, reads the first frame, chooses and opens the decoder
    // and settles the output pixel type and image attributes.
    HRESULT Init(IPEFrameProvider* provider, const _KuString& path, FrameDecodeParams* options);
    HRESULT DecodeFrame(uint64_t frame, std::shared_ptr<IImage>& holder);
    // A RAW decoder back to the pool (when it came from there), any other
    // decoder deleted; buffers freed, file closed.
    void Release();

    uint32_t m_decodedWidth = 0;
    uint32_t m_decodedHeight = 0;
    FrameRequestTable* m_table;
    IDecodeVideoNonStreaming* m_decoder = nullptr;
    uint8_t m_deviceOutput = 0;

private:
    bool m_fromPool = false;
};

// The size of a RAW output-resolution code; 0 x 0 for an unknown one.
void RawResolutionToSize(uint32_t code, uint32_t& width, uint32_t& height);
// The resolution codes offered for a RAW picture of a content width,
// native size first.
std::vector<uint32_t> RawResolutionLadder(uint32_t contentWidth);

class IPENonStreamingFrameProvider : public IPEFrameProvider
{
public:
    IPENonStreamingFrameProvider(_KuString path, CMediaFile* file, const ReaderTimeOrigin* origin);
    ~IPENonStreamingFrameProvider() override;

    HRESULT Initialize(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                       std::shared_ptr<IImagePool> imagePool, std::shared_ptr<IPEVideoDecoderPool> decoders,
                       const FrameDecodeParams* options, const FrameProviderSettings* settings,
                       int32_t threads) override;
    HRESULT Open(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                 std::shared_ptr<IImagePool> imagePool, std::shared_ptr<IPEVideoDecoderPool> decoders,
                 const FrameDecodeParams* options, int32_t threads) override;
    HRESULT Close() override;
    HRESULT PrefetchFrame(int64_t frame) override;
    HRESULT ReleaseFrame(int64_t frame) override;
    HRESULT FetchFrameWithStats(int64_t frame, std::shared_ptr<IImage>* image, FrameTimes* times) override;
    HRESULT FetchFrame(int64_t frame, std::shared_ptr<IImage>* image) override;
    uint32_t GetWidth() override;
    uint32_t GetHeight() override;
    uint32_t GetSourceX() override;
    uint32_t GetSourceY() override;

    virtual HRESULT RequestFrameEx(int64_t frame, bool hint = false);
    FrameRequestTable& Table() { return m_table; }

private:
    void ReaderThread(IPENonStreamingReaderThreadData* data);
    void DecoderThread(IPENonStreamingDecoderThreadData* data);
    bool IsRaw() const;

    FrameRequestTable m_table;
    std::vector<std::unique_ptr<IPENonStreamingReaderThreadData>> m_readerData;
    std::vector<std::unique_ptr<PipelineThread>> m_readerThreads;
    std::vector<std::unique_ptr<IPENonStreamingDecoderThreadData>> m_decoderData;
    std::vector<std::unique_ptr<PipelineThread>> m_decoderThreads;
    uint32_t m_decodedWidth = 0;
    uint32_t m_decodedHeight = 0;
};
