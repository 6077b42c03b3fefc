// The program-stream reader's hold on the outside MPEG import module: the
// module loaded once per process with its entry points bound, and one file
// opened inside it with the video and audio it reports, a picture decoder
// into an image and a 16-bit sample reader.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "decoders/Mpeg2SequenceHeader.h"
#include "fileio/_KuString.h"
#include "pipeline/mpegps/MpegInRecords.h"

class IImage;

class MCMFImportHandler
{
public:
    MCMFImportHandler() = default;
    // Unloads the module when the last handler goes.
    virtual ~MCMFImportHandler();
    MCMFImportHandler(const MCMFImportHandler&) = delete;
    MCMFImportHandler& operator=(const MCMFImportHandler&) = delete;

    // 0; E_FAIL when the module cannot be loaded; 0x8004E003 for a missing
    // entry point.
    int32_t Load();
    void Unload();

    mpegin::CloseFn mpegInClose = nullptr;
    mpegin::UnusedFn mpegInCloseSecondary = nullptr;
    mpegin::FreeFn mpegInFree = nullptr;
    mpegin::NextFrameFn mpegInGetNextFrame = nullptr;
    mpegin::NextSampleFn mpegInGetNextSample = nullptr;
    mpegin::NewFn mpegInNew = nullptr;
    mpegin::OpenFn mpegInOpen = nullptr;
    mpegin::UnusedFn mpegInOpenMPEGIdx = nullptr;
    mpegin::UnusedFn mpegInOpenSecondary = nullptr;
    mpegin::UnusedFn mpegInSaveIdx = nullptr;
    mpegin::SeekFrameFn mpegInSeekFrame = nullptr;
    mpegin::SeekSampleFn mpegInSeekSample64 = nullptr;
    mpegin::UnusedFn mpegInSleepFiles = nullptr;
    mpegin::UnusedFn mpegInVideoAuxinfo = nullptr;
    mpegin::UnusedFn mpegInWakeFiles = nullptr;

private:
    bool m_counted = false;
};

struct MpegAudioInfo
{
    int64_t firstTime = 0;
    int64_t lastTime = 0;
    uint64_t sampleCount = 0;
    uint64_t reserved = 0;
    uint32_t sampleRate = 0;
    uint32_t bitRate = 0; // kbit/s
    uint32_t channelCount = 0;
    uint32_t bitsPerSample = 0;
    int32_t kind = 0; // 7 MPEG audio, 8 PCM, 6 AC-3, 9 AAC, 0 anything else
};

class MpegPsDemuxContext
{
public:
    MpegPsDemuxContext();
    ~MpegPsDemuxContext() { Close(); }
    MpegPsDemuxContext(const MpegPsDemuxContext&) = delete;
    MpegPsDemuxContext& operator=(const MpegPsDemuxContext&) = delete;

    int32_t Open(const _KuString& path);
    void Close();
    int32_t GetVideoInfo(Mpeg2SequenceHeader* video) const;
    int32_t GetAudioInfo(MpegAudioInfo* audio) const;
    int64_t GetVideoDuration() const;
    int64_t GetAudioDuration() const;
    // Picture f (display order) into an I420 image.
    int32_t DecodeFrame(uint64_t f, const std::shared_ptr<IImage>& image);
    // Interleaved 16-bit samples from first on; missing ones are silence.
    // 1 at or beyond the last sample.
    int32_t ReadSamples(int64_t first, void* buffer, int64_t count, int64_t* delivered);

    // Instances other than the primary, one per further stream.
    size_t SecondaryCount() const { return m_secondaries.size(); }
    // The header's bit rate and the rate estimated from the file's size.
    uint64_t HeaderBitRate() const { return m_headerBitRate; }
    uint64_t VideoBitRate() const { return m_videoBitRate; }

private:
    void* NewInstance();
    void ReadInfo();

    bool m_open = false;
    _KuString m_path;
    std::unique_ptr<MCMFImportHandler> m_handler;
    void* m_primary = nullptr;
    std::vector<void*> m_secondaries;
    Mpeg2SequenceHeader m_video;
    uint64_t m_videoBitRate = 0;
    uint64_t m_headerBitRate = 0;
    MpegAudioInfo m_audio;
    int64_t m_lastFrame = -10;
    int64_t m_nextSample = -10;
    int32_t m_readResult = 0;
};
