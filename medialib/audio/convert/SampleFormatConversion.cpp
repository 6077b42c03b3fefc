#include "audio/convert/SampleFormatConversion.h"

#include <cstring>
#include <new>

namespace {

uint32_t EffectiveMask(const AudioSampleFormat& f)
{
    if (f.channelMask != 0)
        return f.channelMask;
    return f.channels >= 32 ? 0xFFFFFFFFu : (1u << f.channels) - 1;
}

uint16_t ExtraLength(const AudioSampleFormat& f)
{
    return f.size < 34 ? 0 : f.extraLength;
}

// Every field before the extra-data length.
void CopyFixedPart(AudioSampleFormat& to, const AudioSampleFormat& from)
{
    to.size = from.size;
    to.sampleType = from.sampleType;
    to.sampleRate = from.sampleRate;
    to.channels = from.channels;
    to.bytesPerFrame = from.bytesPerFrame;
    to.channelMask = from.channelMask;
    to.flags = from.flags;
    to.formatTag = from.formatTag;
    to.bitsPerSample = from.bitsPerSample;
    to.bytesPerSecond = from.bytesPerSecond;
}

} // namespace

bool AudioSampleFormatEquals(const AudioSampleFormat& a, const AudioSampleFormat& b)
{
    const bool foreignA = (a.flags & kAudioFormatForeign) != 0;
    const bool foreignB = (b.flags & kAudioFormatForeign) != 0;
    if (a.sampleType != b.sampleType || a.sampleRate != b.sampleRate || a.channels != b.channels ||
        foreignA != foreignB || EffectiveMask(a) != EffectiveMask(b))
        return false;
    if (!foreignA)
        return true;
    const uint16_t extra = ExtraLength(a);
    if (a.formatTag != b.formatTag || a.bitsPerSample != b.bitsPerSample || a.bytesPerSecond != b.bytesPerSecond ||
        extra != ExtraLength(b))
        return false;
    // A length beyond the record's room compares what the record holds.
    const size_t n = extra < sizeof a.extra ? extra : sizeof a.extra;
    return std::memcmp(a.extra, b.extra, n) == 0;
}

const char16_t* SampleTypeName(uint32_t code)
{
    switch (code) {
    case kPcm8Unsigned: return u"KUSAMPLETYPE_PCM_8(KUSAMPLETYPE_PCM_8_UNSIGNED)";
    case kPcm8Signed: return u"KUSAMPLETYPE_PCM_8_SIGNED";
    case kPcm16: return u"KUSAMPLETYPE_PCM_16";
    case kPcm16BigEndian: return u"KUSAMPLETYPE_PCM_16_BIGENDIAN";
    case kPcm24: return u"KUSAMPLETYPE_PCM_24";
    case kPcm24BigEndian: return u"KUSAMPLETYPE_PCM_24_BIGENDIAN";
    case kPcm32: return u"KUSAMPLETYPE_PCM_32";
    case kPcm32BigEndian: return u"KUSAMPLETYPE_PCM_32_BIGENDIAN";
    case kPcm16RightAligned: return u"KUSAMPLETYPE_PCM_16_RIGHT_ALIGNED";
    case kPcm24RightAligned: return u"KUSAMPLETYPE_PCM_24_RIGHT_ALIGNED";
    case kPcm24Unpacked: return u"KUSAMPLETYPE_PCM_24_UNPACKED";
    case kFloat: return u"KUSAMPLETYPE_FLOAT";
    case kDouble: return u"KUSAMPLETYPE_DOUBLE";
    default: return u"KUSAMPLETYPE_UNKNOWN";
    }
}

SampleFormatConversion::SampleFormatConversion(const AudioSampleFormat& destination, const AudioSampleFormat& source)
{
    Setup(destination, source);
}

bool SampleFormatConversion::FormatsDiffer(const AudioSampleFormat& a, const AudioSampleFormat& b)
{
    return !AudioSampleFormatEquals(a, b);
}

bool SampleFormatConversion::Setup(const AudioSampleFormat& destination, const AudioSampleFormat& source)
{
    if (AudioSampleFormatEquals(destination, source)) {
        m_converting = false;
        m_converter = nullptr;
        return true;
    }
    if (destination.channels != source.channels)
        return false;
    CopyFixedPart(m_destination, destination);
    CopyFixedPart(m_source, source);
    m_converter = GetSampleConverter(destination.sampleType, source.sampleType);
    m_converting = true;
    return true;
}

uint8_t* SampleFormatConversion::EnsureBuffer(uint64_t frames)
{
    const uint64_t bytesPerFrame = m_source.bytesPerFrame;
    if (bytesPerFrame != 0 && frames > UINT64_MAX / bytesPerFrame) {
        m_buffer.reset();
        m_capacity = 0;
        return nullptr;
    }
    const uint64_t needed = frames * bytesPerFrame;
    if (m_buffer && m_capacity >= needed)
        return m_buffer.get();
    m_buffer.reset();
    m_capacity = needed;
    m_buffer.reset(new (std::nothrow) uint8_t[needed == 0 ? 1 : needed]);
    if (!m_buffer)
        m_capacity = 0;
    return m_buffer.get();
}
