// What both frame providers share: the file's streams as the media model
// parsed them, a file handle of their own with two work buffers sized for
// the largest frame, the settings and decode options they were started
// with, the pools they put frames into, and the stream-level queries, the
// compressed-frame read and the frame get with the frame's own metadata.
// Also the common parts of the providers' reader and decoder thread
// records. Callers count frames from the stream range's first frame; the
// providers work with the frame map's numbers (plus the first frame).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KuCriticalSection.h"
#include "fileio/KuResultCodes.h"
#include "fileio/_KuString.h"
#include "metadata/RequestTimers.h"
#include "pipeline/StreamEntries.h"
#include "pipeline/ipe/PreReadBufferPool.h"
#include "pipeline/providers/FrameProviderSettings.h"

class IBuffer;
class IBufferPool;
class IImage;
class IImageAttributes;
class IImagePool;
class IParameterList;
class IpeFileHandle;
class IPEVideoDecoderPool;
class KuPropertyMap;
class CLumriFrameIndex;
struct VideoStreamFormat;

struct VideoCodecInfo
{
    uint32_t codec = 0;
    std::shared_ptr<IBuffer> codecData;
    uint32_t largestFrameSize = 0;
};

struct ParameterSetView
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

struct FrameReadInfo
{
    _KuString path;
    int32_t providerNumber = 0;
    int64_t frame = 0;
    // 0 I, 1 P, 2 B and anything else.
    int32_t frameType = 0;
    int64_t timeStamp = 0;
    uint32_t bitDepth = 0;
    uint32_t pixelType = 0;
    int32_t gopSpan = 0;
    uint8_t keyFrame = 0;
    uint8_t lastBeforeKeyFrame = 0;
    uint8_t flag = 0;
    std::vector<ParameterSetView> sequenceParameterSets;
    std::vector<ParameterSetView> pictureParameterSets;
    int64_t streamPosition = 0;
    int64_t rangeFrame = 0;
};

// The provider's counters; the non-streaming provider counts the first
// four (requests, fetches, releases, fetches served from the cache).
struct ProviderStatistics
{
    std::atomic<uint32_t> counters[11];
    ProviderStatistics()
    {
        for (auto& c : counters)
            c.store(0);
    }
};

class IPEFrameProvider
{
public:
    IPEFrameProvider(_KuString path, CMediaFile* file, const ReaderTimeOrigin* origin);
    virtual ~IPEFrameProvider();
    IPEFrameProvider(const IPEFrameProvider&) = delete;
    IPEFrameProvider& operator=(const IPEFrameProvider&) = delete;

    // Keeps the settings, then Open.
    virtual HRESULT Initialize(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                               std::shared_ptr<IImagePool> imagePool, std::shared_ptr<IPEVideoDecoderPool> decoders,
                               const FrameDecodeParams* options, const FrameProviderSettings* settings,
                               int32_t threads);
    virtual HRESULT Open(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                         std::shared_ptr<IImagePool> imagePool, std::shared_ptr<IPEVideoDecoderPool> decoders,
                         const FrameDecodeParams* options, int32_t threads);
    virtual HRESULT Close();
    virtual HRESULT GetProperties(KuPropertyMap* properties);
    // Stream format, stream type, bit-rate text, colour sampling.
    virtual HRESULT GetFormatNames(std::string names[4]);
    virtual void GetVfrTable(uint64_t index, const std::shared_ptr<IParameterList>& list);
    virtual uint32_t GetFrameCount();
    virtual HRESULT GetCodecData(VideoCodecInfo* info);
    virtual HRESULT GetVideoStreamFormat(VideoStreamFormat* format);
    virtual HRESULT PrefetchFrame(int64_t frame);
    virtual HRESULT ReleaseFrame(int64_t frame);
    virtual HRESULT FetchFrameWithStats(int64_t frame, std::shared_ptr<IImage>* image, FrameTimes* times);
    virtual HRESULT FetchFrame(int64_t frame, std::shared_ptr<IImage>* image);
    // FetchFrame, then the frame's time code (and shutter angle when the
    // list asks for it) into the list.
    virtual HRESULT GetFrame(uint64_t frame, std::shared_ptr<IImage>* image, const std::shared_ptr<IParameterList>& list);
    virtual HRESULT GetFrameAtPosition(int64_t position, int64_t* frame, std::shared_ptr<IImage>* image);
    // The compressed bytes of a frame (of a stream position with
    // streamOrder) and what is known of it. Callers serialise calls.
    virtual HRESULT ReadFrameData(int64_t frame, bool streamOrder, std::shared_ptr<IBuffer>* data,
                                  FrameReadInfo* info);
    // ReadFrameData under the provider lock, the bytes dropped.
    virtual HRESULT GetFrameInfo(int64_t frame, bool streamOrder, FrameReadInfo* info);
    virtual double GetFrameRate();
    virtual uint32_t GetWidth();
    virtual uint32_t GetHeight();
    virtual uint32_t GetSourceWidth();
    virtual uint32_t GetSourceHeight();
    virtual uint32_t GetSourceX();
    virtual uint32_t GetSourceY();

    // Per-sample values of a variable-frame-rate file (the last list the
    // media file holds); the list is left alone without one.
    void GetVfrSampleValues(std::vector<int32_t>& values);
    uint32_t GetOutputPixelType() const { return m_outputPixelType; }
    FrameDecodeParams GetDecodeOptions() const { return m_options; }
    bool IsOpened() const { return m_opened; }
    int32_t ProviderNumber() const { return m_providerNumber; }
    const std::vector<VideoStreamEntry>& VideoEntries() const { return m_video; }
    const std::vector<AudioStreamEntry>& AudioEntries() const { return m_audio; }
    const FrameProviderSettings& Settings() const { return m_settings; }
    const ProviderStatistics& Statistics() const { return m_statistics; }
    // First frame of the range (added to callers' frame numbers).
    int64_t FirstFrame() const;

protected:
    // The metadata step of GetFrame; the fetch's result unless no buffer
    // could be had.
    HRESULT AddFrameMetadata(uint64_t frame, HRESULT fetched, const std::shared_ptr<IParameterList>& list);
    // The format's frame count live (a growing file's count grows) unless
    // the entry's maps were replaced.
    uint32_t EntryFrameCount(const VideoStreamEntry& entry) const;
    void BaseClose();

    int32_t m_providerNumber = 0;
    FrameProviderSettings m_settings;
    CMediaFile* m_file;
    _KuString m_path;
    std::vector<VideoStreamEntry> m_video;
    std::vector<AudioStreamEntry> m_audio;
    std::shared_ptr<IPEPreReadBufferPool> m_preRead;
    std::shared_ptr<IBufferPool> m_bufferPool;
    std::shared_ptr<IImagePool> m_imagePool;
    std::shared_ptr<IPEVideoDecoderPool> m_decoderPool;
    std::vector<uint8_t> m_readBuffer;
    std::vector<uint8_t> m_conversionBuffer;
    bool m_opened = false;
    KuCriticalSection m_lock{"IPEFrameProvider"};
    FrameDecodeParams m_options;
    uint32_t m_outputPixelType = 0;
    ReaderTimeOrigin m_origin = 0;
    ProviderStatistics m_statistics;
    IpeFileHandle* m_fileHandle = nullptr;
};

// Common parts of the providers' per-thread records.
class IPEReaderThreadData
{
public:
    IPEReaderThreadData(const std::vector<VideoStreamEntry>* video, const std::shared_ptr<IBufferPool>* bufferPool,
                        const std::shared_ptr<IPEPreReadBufferPool>* preRead, ProviderStatistics* statistics,
                        const FrameProviderSettings* settings, const ReaderTimeOrigin* origin,
                        const int32_t* providerNumber);
    virtual ~IPEReaderThreadData();
    HRESULT Open(const _KuString& path);
    HRESULT Close();

    IpeFileHandle* m_fileHandle = nullptr;
    uint32_t m_largestFrameSize = 0;
    const std::vector<VideoStreamEntry>* m_video;
    const std::shared_ptr<IBufferPool>* m_bufferPool;
    const std::shared_ptr<IPEPreReadBufferPool>* m_preRead;
    ProviderStatistics* m_statistics;
    const FrameProviderSettings* m_settings;
    const ReaderTimeOrigin* m_origin;
    const int32_t* m_providerNumber;
};

class IPEDecoderThreadData
{
public:
    IPEDecoderThreadData(const std::vector<VideoStreamEntry>* video,
                         const std::shared_ptr<IPEVideoDecoderPool>* decoderPool,
                         const std::shared_ptr<IImagePool>* imagePool, ProviderStatistics* statistics,
                         const FrameProviderSettings* settings, ReaderTimeOrigin origin,
                         const int32_t* providerNumber);
    virtual ~IPEDecoderThreadData();
    HRESULT Open(const _KuString& path);
    HRESULT Close();

    // Index look-ups of the first entry's map that load and split a unit
    // the map still has to refine, then ask again.
    bool GetFrameIndex(uint64_t frame, CLumriFrameIndex& index);
    bool GetPrevIFrameIndex(uint64_t frame, CLumriFrameIndex& index, bool& refine);
    bool GetNextIFrameIndex(uint64_t frame, CLumriFrameIndex& index, bool& refine);
    bool GetNextPIFrameIndex(uint64_t frame, CLumriFrameIndex& index, bool& refine);
    bool GetPrevPIFrameIndex(uint64_t frame, CLumriFrameIndex& index, bool& refine);

    IpeFileHandle* m_fileHandle = nullptr;
    std::vector<uint8_t> m_readBuffer;
    uint32_t m_readBufferSize = 0;
    uint32_t m_pixelType = 0;
    const std::vector<VideoStreamEntry>* m_video;
    const std::shared_ptr<IPEVideoDecoderPool>* m_decoderPool;
    const std::shared_ptr<IImagePool>* m_imagePool;
    ProviderStatistics* m_statistics;
    const FrameProviderSettings* m_settings;
    ReaderTimeOrigin m_origin;
    const int32_t* m_providerNumber;
    std::shared_ptr<IImageAttributes> m_outputAttributes;

private:
    // Loads the unit holding the frame into the map; false when there is
    // nothing to load or the load failed.
    bool Refine(uint64_t frame);
};

// Start codes of Annex B frames turned into 4-byte lengths in place: data
// has one spare byte before it. The converted start and length, and the
// size reported (n with finalLength, else without the last unit).
bool ConvertStartCodesToLengths(uint8_t* data, uint32_t n, bool finalLength, uint8_t*& converted,
                                uint32_t& convertedLength, uint32_t& reported);
struct UnitView
{
    uint32_t offset = 0;
    uint32_t length = 0;
    uint8_t type = 0;
};
// The units of length-prefixed data; false when the first length runs
// past the data. Each unit starts inside the data; its length is the one
// its prefix gives, which the caller checks against the data.
bool WalkLengthPrefixedUnits(const uint8_t* data, uint32_t n, std::vector<UnitView>& units);

// The time code and user bits of a system item before a frame, as the
// frame get reports them; parse of the 512 bytes before the frame.
struct SystemItemTimecode
{
    bool found = false;
    uint8_t timecode[4] = {};
    uint8_t userBits[4] = {};
    // The system metadata pack (which may carry a shutter angle after it).
    bool metadataPack = false;
};
SystemItemTimecode ParseSystemItem(const uint8_t* bytes, uint32_t size);
// The shutter angle of the camera acquisition metadata in a package
// metadata set found from offset on (searching below limit); false when
// there is none.
bool FindShutterAngle(const uint8_t* bytes, uint32_t size, uint32_t offset, uint32_t limit, uint32_t& angle);
