// The audio of a file read by the IPE reader: every audio stream of the
// media file as one output channel, the format of the file's samples, the
// raw sample bytes and the samples as interleaved 32-bit float (AAC, A-law
// and DV audio decoded on the way), with disk reads planned and merged.
// Its switches come from ipe_sp_config.xml.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KuCriticalSection.h"
#include "fileio/KuReadStream.h"
#include "metadata/RequestTimers.h"
#include "pipeline/StreamEntries.h"
#include "pipeline/ipe/PreReadBufferPool.h"

class IDecodeAudio;
class IBuffer;
class IBufferPool;
class IpeFileHandle;
class KuPropertyMap;

struct SampleProviderSettings
{
    bool prbEnable = true;
    uint32_t maxMemory = 0;
    uint32_t clusterCount = 0;
    uint32_t mergeDistance = 16192;
    float maxReadOverhead = 400.0f;
    // Set by every float read for itself.
    bool prbActive = false;
    bool logReport = false;
    bool logReportDetailed = false;
    bool useBufferPool = true;
    bool integratedAVReads = true;
    bool logSampleRequests = false;
    bool logDiskReads = false;
    bool logDiskReadsEx = false;

    void SetDefaults();
    // False (the caller takes the defaults) when the file cannot be read,
    // a key is missing, a value does not convert or is out of range.
    bool Load(const std::string& path);
};

// The record an audio stream starts with: the file in the settings folder
// when it loads, else the defaults.
SampleProviderSettings LoadSampleProviderSettings();

// A run of audio entries whose channels share their packets.
struct ChannelGroup
{
    uint8_t first = 0;
    uint8_t last = 0;
};

class IPESampleProvider
{
public:
    IPESampleProvider(_KuString path, CMediaFile* file, const ReaderTimeOrigin* origin);
    ~IPESampleProvider();
    IPESampleProvider(const IPESampleProvider&) = delete;
    IPESampleProvider& operator=(const IPESampleProvider&) = delete;

    HRESULT Init(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead,
                 const SampleProviderSettings& settings);
    HRESULT Open(std::shared_ptr<IBufferPool> bufferPool, std::shared_ptr<IPEPreReadBufferPool> preRead);
    HRESULT Close();
    HRESULT GetNativeFormat(KuAudioStreamDesc* desc);
    HRESULT GetOutputFormat(KuAudioStreamDesc* desc);
    int64_t GetSampleCount() const;
    uint32_t GetSampleRate() const;
    HRESULT GetProperties(KuPropertyMap* properties);
    // The file's own bytes of count sample frames from start, group after
    // group, into a buffer of the pool.
    HRESULT ReadRawSamples(int64_t start, std::shared_ptr<IBuffer>* holder, int64_t count, int64_t* read);
    // Interleaved floats, one per audio entry and sample frame.
    HRESULT ReadFloatSamples(int64_t start, float* destination, int64_t count, int64_t* read);
    HRESULT ReadFloatSamplesTimed(int64_t start, float* destination, int64_t count, int64_t* read, FrameTimes* times);
    // The pieces of the audio packets holding samples [start, start + count)
    // read through the pre-read pool with their video frames.
    bool PlanIntegratedReads(IPEPreReadBufferPool& pool, const std::vector<VideoStreamEntry>& video,
                             const std::vector<AudioStreamEntry>& audio, int64_t start, int64_t count,
                             RequestTimer* timer, ReadRequest& request);

    std::vector<ChannelGroup> BuildChannelGroups() const;
    const SampleProviderSettings& Settings() const { return m_settings; }
    bool IsOpened() const { return m_opened; }
    const std::vector<AudioStreamEntry>& AudioEntries() const { return m_audio; }
    // Whether the last float read used its planned reads.
    bool LastReadPlanned() const { return m_settings.prbActive; }

private:
    HRESULT ReadALawSamples(int64_t start, float* destination, int64_t count, int64_t* read);
    bool EnsureReadBuffer(uint64_t bytes);
    uint32_t CodecOf(size_t entry) const;

    SampleProviderSettings m_settings;
    ReaderTimeOrigin m_origin;
    CMediaFile* m_file;
    _KuString m_path;
    std::vector<AudioStreamEntry> m_audio;
    std::vector<VideoStreamEntry> m_video;
    std::shared_ptr<IPEPreReadBufferPool> m_preRead;
    IpeFileHandle* m_fileHandle = nullptr;
    std::vector<uint8_t> m_readBuffer;
    std::unique_ptr<IDecodeAudio> m_decoder;
    std::vector<uint8_t> m_decoderInput;
    bool m_opened = false;
    std::shared_ptr<IBufferPool> m_bufferPool;
    KuCriticalSection m_lock{"IPESampleProvider"};
};
