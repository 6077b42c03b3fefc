// The analysis of every transport stream opened so far, by path: a file is
// analysed again only when its last-write time changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/KuCriticalSection.h"
#include "fileio/_KuString.h"
#include "streams/TsDemuxer.h"

struct TsProbeResult
{
    // Takes the file's last-write time itself (0 when it cannot be read).
    TsProbeResult(const _KuString& path, uint32_t packetSize, uint32_t packetCount, uint8_t prefix,
                  const Mpeg2SequenceHeader& video, const TsAudioInfo& audio);

    _KuString path;
    uint32_t packetSize;
    uint32_t packetCount;
    uint8_t prefix;
    Mpeg2SequenceHeader video;
    TsAudioInfo audio;
    int64_t lastWriteTime = 0;
    // The camera packs of the first pictures as parameters; may be empty.
    std::shared_ptr<IParameterList> metadata;
};

class TsProbeCache
{
public:
    TsProbeCache() = default;
    TsProbeCache(const TsProbeCache&) = delete;
    TsProbeCache& operator=(const TsProbeCache&) = delete;

    // The cached analysis while the file is unchanged, else a new one.
    HRESULT ProbeTransportStream(const _KuString& path, uint32_t* packetSize, uint32_t* packetCount, uint8_t* prefix,
                                 Mpeg2SequenceHeader* video, TsAudioInfo* audio);
    // Analyses the file; the first result stored for a path stays.
    HRESULT ProbeNow(const _KuString& path, uint32_t* packetSize, uint32_t* packetCount, uint8_t* prefix,
                     Mpeg2SequenceHeader* video, TsAudioInfo* audio);
    // Cached descriptions whatever became of the file since; a path not
    // cached is probed.
    HRESULT GetVideoInfo(const _KuString& path, Mpeg2SequenceHeader* video);
    HRESULT GetAudioInfo(const _KuString& path, TsAudioInfo* audio);
    // The cached camera parameters of a probed path; empty when none.
    std::shared_ptr<IParameterList> GetMetadata(const _KuString& path);

private:
    // Copies a cached entry out; false when the path is not cached.
    bool CopyCached(const _KuString& path, const int64_t* lastWriteTime, uint32_t* packetSize, uint32_t* packetCount,
                    uint8_t* prefix, Mpeg2SequenceHeader* video, TsAudioInfo* audio);

    KuCriticalSection m_lock{"TsProbeCache"};
    std::map<_KuString, std::unique_ptr<TsProbeResult>> m_results;
};
