// The stream kinds of transport streams and the descriptions the reader
// keeps of a file's video and audio.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "decoders/AudioDecoder.h"
#include "decoders/Mpeg2SequenceHeader.h"
#include "streams/TsStreamEvents.h"

// Stream kinds; the display texts are StreamKindName's.
enum TsStreamKind : int32_t
{
    kTsKindData = 0,
    kTsKindMpeg2Video = 1,
    kTsKindAvc = 2,
    kTsKindVc1 = 3,
    kTsKindMvc = 4,
    kTsKindAc3 = 6,
    kTsKindMpegAudio = 7,
    kTsKindLpcm = 8,
    kTsKindAac = 9,
};

// The private stream of cameras' time codes.
constexpr uint16_t kTimecodePid = 0x0811;
constexpr HRESULT kTsNoClass = static_cast<HRESULT>(0x8004E1C7);

// The audio of a transport stream: the record the audio decoders'
// Initialize fills (rate, channels, bit rate, unit duration, unit size,
// samples per unit, bits per sample, kind), completed by the analysis with
// the first time (startTime), the last time (callerWord) and the sample
// count (totalSamples). Times in units of 1/9,000,000 s.
using TsAudioInfo = AudioCodecHeader;

// One GOP of the index: its first packet, the packet where the next GOP
// begins, its start time (DTS of its first PES packet, else PTS) and the
// packet record of every PES start of its video stream.
struct TsGopIndexEntry
{
    uint32_t startPacket = 0;
    uint32_t endPacket = 0;
    uint64_t startTime = 0;
    std::vector<TsPacketInfo> pictures;
};

// The GOP index of a file, shared by its video streams; readers use it
// only once it is complete.
struct TsGopIndex
{
    std::vector<TsGopIndexEntry> entries;
    std::atomic<bool> complete{false};
};

// A video description before anything is known: scan unknown, 8-bit BGRA
// pictures asked.
inline Mpeg2SequenceHeader MakeTsVideoDescription()
{
    Mpeg2SequenceHeader video;
    video.scan = -1;
    video.outputPixelType = 8192;
    return video;
}

// One audio unit of the audio index: its packet and its time.
struct TsAudioIndexEntry
{
    uint32_t packet = 0;
    uint64_t time = 0;
};
