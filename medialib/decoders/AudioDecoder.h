// The audio frame decoders: initialised once from a first coded frame,
// then one coded frame at a time into interleaved samples (doubles with 1.0
// full scale, or 16-bit). Created with new, deleted through the interface.
#pragma once

#include <cstdint>
#include <vector>

#include "decoders/DecoderResults.h"

struct AudioCodecHeader
{
    int64_t startTime = 0;
    uint64_t callerWord = 0;
    int64_t totalSamples = 0;
    // One frame in units of 1/9,000,000 s.
    int64_t frameDuration = 0;
    uint32_t sampleRate = 0;
    uint32_t bitRate = 0;
    uint32_t channelCount = 0;
    uint32_t channelMask = 0;
    uint32_t bitsPerSample = 0;
    uint32_t frameSize = 0;
    uint32_t samplesPerFrame = 0;
    // 6 AC-3, 7 MPEG audio, 8 LPCM, 9 AAC, 10 MP3.
    uint32_t codecKind = 0;
};

class IDecodeAudio
{
public:
    virtual ~IDecodeAudio() = default;
    virtual HRESULT Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size) = 0;
    // length: room in out on entry, produced on return; count: the
    // implementation's own count (see each decoder).
    virtual HRESULT DecodeInt16(int16_t* out, uint32_t* length, const uint8_t* data, uint32_t size,
                                uint32_t* count) = 0;
    virtual HRESULT Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed) = 0;
};

// Linear PCM of transport streams: a 4-byte header, then big-endian samples.
class LPCMDecoder : public IDecodeAudio
{
public:
    HRESULT Initialize(AudioCodecHeader* header, const uint8_t* data, uint32_t size) override;
    HRESULT DecodeInt16(int16_t*, uint32_t*, const uint8_t*, uint32_t, uint32_t*) override { return KU_E_NOTIMPL; }
    HRESULT Decode(double* out, uint32_t capacity, const uint8_t* data, uint32_t size, uint32_t* consumed) override;

private:
    AudioCodecHeader m_header;
};
