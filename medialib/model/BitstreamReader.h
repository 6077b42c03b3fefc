// Bit fields, most significant bit first, from a byte buffer the caller
// keeps; optionally drops the emulation-prevention bytes of H.264 NAL units
// on the way. Reading past the buffer throws BitstreamErr_t, which the
// parsers using it catch. Also the AAC audio-specific configuration read
// with it.
#pragma once

#include <cstddef>
#include <cstdint>

enum BitstreamErr_t
{
    kBitstreamTooManyBits = 0,
    kBitstreamOutOfData = 1,
};

class BitstreamReader
{
public:
    BitstreamReader(const uint8_t* data, size_t length, bool removeEmulationPrevention);

    // The next n bits (0 to 32); 0 for n = 0.
    uint32_t GetBits(uint32_t n, bool raw = false);
    uint8_t GetByte(bool raw);
    // Bits not yet read.
    uint64_t BitsLeft() const { return m_bitsLeft + m_bitsAvailable; }
    uint32_t ReadSamplingFrequency();
    uint16_t ReadAudioObjectType();

private:
    uint32_t m_bitsLeft = 0;
    const uint8_t* m_data;
    uint8_t m_current = 0;
    uint64_t m_bitsAvailable;
    uint8_t m_history[2] = {0xFF, 0xFF};
    bool m_removeEmulationPrevention;
};

struct AacAudioConfig
{
    uint16_t objectType = 0;
    uint32_t samplingFrequency = 0;
    uint16_t channelConfiguration = 0;
    uint16_t frameLength = 1024;
    bool sbrPresent = false;
    bool psPresent = false;
    uint32_t extensionSamplingFrequency = 0;
};

// An MPEG-4 AudioSpecificConfig of an AAC track; false when it ends early
// or its core object type is not an AAC one.
bool ParseAudioSpecificConfig(const uint8_t* data, size_t length, AacAudioConfig& config);
