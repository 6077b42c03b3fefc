// An audio format record, its comparison and the name text of its sample
// type, and a small object that pairs two such records with the block
// converter between them and a scratch buffer for the converted frames.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/convert/SampleTypes.h"

struct AudioSampleFormat
{
    // 32 when no extra data follows, 34 or more when it does.
    uint16_t size = 32;
    uint32_t sampleType = 0;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bytesPerFrame = 0;
    // 0 stands for all channels.
    uint32_t channelMask = 0;
    uint32_t flags = 0;
    uint16_t formatTag = 0;
    uint16_t bitsPerSample = 0;
    uint32_t bytesPerSecond = 0;
    // Read only when the size is 34 or more.
    uint16_t extraLength = 0;
    uint8_t extra[1024] = {};
};

// Flags of the record.
constexpr uint32_t kAudioFormatForeign = 8;
constexpr uint32_t kAudioFormatMaskGiven = 16;

// Same sample type, rate, channels, channel mask (0 taken as all) and
// foreign flag; for foreign formats also the tag, bits, byte rate and
// extra bytes. The bytes per frame are not compared.
bool AudioSampleFormatEquals(const AudioSampleFormat& a, const AudioSampleFormat& b);

// "KUSAMPLETYPE_..." of a code; "KUSAMPLETYPE_UNKNOWN" for the big-endian
// floating types and unknown codes.
const char16_t* SampleTypeName(uint32_t code);

class SampleFormatConversion
{
public:
    SampleFormatConversion() = default;
    SampleFormatConversion(const AudioSampleFormat& destination, const AudioSampleFormat& source);
    SampleFormatConversion(const SampleFormatConversion&) = delete;
    SampleFormatConversion& operator=(const SampleFormatConversion&) = delete;

    // Equal formats need no converting; formats of different channel
    // counts are refused (false, nothing changes).
    bool Setup(const AudioSampleFormat& destination, const AudioSampleFormat& source);
    static bool FormatsDiffer(const AudioSampleFormat& a, const AudioSampleFormat& b);
    // Room for that many source frames, kept between calls; null when it
    // cannot be allocated.
    uint8_t* EnsureBuffer(uint64_t frames);

    bool IsConverting() const { return m_converting; }
    // Null when no converting is needed or the pair has no converter.
    SampleConvertFn Converter() const { return m_converter; }
    const AudioSampleFormat& Source() const { return m_source; }
    const AudioSampleFormat& Destination() const { return m_destination; }
    uint64_t Capacity() const { return m_capacity; }

private:
    AudioSampleFormat m_source;
    AudioSampleFormat m_destination;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint64_t m_capacity = 0;
    bool m_converting = false;
    SampleConvertFn m_converter = nullptr;
};
