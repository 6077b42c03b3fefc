#include "fileio/AudioFormats.h"

#include "constants/ConstantTexts.h"
#include "fs/KuFileOperations.h"
#include "audio/PeakFile.h"

namespace {

struct SampleTypeRow
{
    uint32_t code;
    uint32_t flags;
    uint32_t bits;
    uint32_t containerBytes;
};

// Sample types with a description; the right-aligned ones have none.
constexpr SampleTypeRow kSampleTypes[] = {
    {KUSAMPLETYPE_PCM_8_UNSIGNED, kAudioFlagUnsigned, 8, 1},
    {KUSAMPLETYPE_PCM_8_SIGNED, 0, 8, 1},
    {KUSAMPLETYPE_PCM_16, 0, 16, 2},
    {KUSAMPLETYPE_PCM_16_BIGENDIAN, kAudioFlagBigEndian, 16, 2},
    {KUSAMPLETYPE_PCM_24, 0, 24, 3},
    {KUSAMPLETYPE_PCM_24_BIGENDIAN, kAudioFlagBigEndian, 24, 3},
    {KUSAMPLETYPE_PCM_32, 0, 32, 4},
    {KUSAMPLETYPE_PCM_32_BIGENDIAN, kAudioFlagBigEndian, 32, 4},
    {KUSAMPLETYPE_PCM_24_UNPACKED, kAudioFlagAlignedLow, 24, 4},
    {KUSAMPLETYPE_FLOAT, kAudioFlagFloat, 32, 4},
    {KUSAMPLETYPE_FLOAT_BIGENDIAN, kAudioFlagFloat | kAudioFlagBigEndian, 32, 4},
    {KUSAMPLETYPE_DOUBLE, kAudioFlagFloat, 64, 8},
    {KUSAMPLETYPE_DOUBLE_BIGENDIAN, kAudioFlagFloat | kAudioFlagBigEndian, 64, 8},
};


} // namespace

bool MakeLpcmDescFromSampleType(KuAudioStreamDesc& desc, uint32_t sampleType, double sampleRate,
                                uint32_t channelCount, uint32_t channelFlags)
{
    desc = KuAudioStreamDesc();
    for (const SampleTypeRow& row : kSampleTypes) {
        if (row.code != sampleType)
            continue;
        desc.formatId = AudioFormat_LinearPCM;
        desc.formatFlags = row.flags;
        desc.bitsPerSample = row.bits;
        desc.sampleRate = sampleRate;
        desc.channelCount = channelCount;
        desc.channelFlags = channelFlags;
        desc.bytesPerFrame = channelCount * row.containerBytes;
        desc.framesPerPacket = 1;
        desc.bytesPerPacket = desc.bytesPerFrame;
        return true;
    }
    return false;
}

uint32_t SampleTypeOfDesc(const KuAudioStreamDesc& desc)
{
    const uint32_t c = desc.channelCount;
    const uint32_t b = desc.bitsPerSample;
    const uint32_t f = desc.formatFlags;
    if (c == 0)
        return 0;
    const bool packed = (f & (kAudioFlagAlignedLow | kAudioFlagAlignedHigh)) == 0;
    if (packed != (uint64_t(desc.bytesPerFrame) * 8 == uint64_t(c) * b))
        return 0;
    const uint32_t big = (f & kAudioFlagBigEndian) ? 1 : 0;
    const uint64_t container = uint64_t(desc.bytesPerFrame) * 8 / c;

    if (f & kAudioFlagFloat) {
        if (!packed)
            return 0;
        if (b == 32)
            return KUSAMPLETYPE_FLOAT + big;
        if (b == 64)
            return KUSAMPLETYPE_DOUBLE + big;
        return 0;
    }
    if (b == 8) {
        if (!packed)
            return 0;
        return (f & kAudioFlagUnsigned) ? KUSAMPLETYPE_PCM_8_UNSIGNED : KUSAMPLETYPE_PCM_8_SIGNED;
    }
    if (f & kAudioFlagUnsigned)
        return 0;
    const bool alignedHigh = (f & kAudioFlagAlignedHigh) != 0;
    switch (b) {
    case 16:
        if (packed)
            return KUSAMPLETYPE_PCM_16 + big;
        return alignedHigh && container == 32 ? KUSAMPLETYPE_PCM_32 + big : 0;
    case 24:
        if (packed)
            return KUSAMPLETYPE_PCM_24 + big;
        if (alignedHigh && container == 32)
            return KUSAMPLETYPE_PCM_32 + big;
        return !big && container == 32 ? uint32_t(KUSAMPLETYPE_PCM_24_UNPACKED) : 0u;
    case 32:
        return packed ? KUSAMPLETYPE_PCM_32 + big : 0;
    default:
        return 0;
    }
}

bool MakeLpcmDesc(KuAudioStreamDesc& desc, uint32_t formatFlags, double sampleRate, uint32_t bitsPerSample,
                  uint32_t channelCount, uint32_t channelFlags)
{
    desc = KuAudioStreamDesc();
    if (bitsPerSample % 8 != 0)
        return false;
    desc.formatId = AudioFormat_LinearPCM;
    desc.formatFlags = formatFlags & ~uint32_t(kAudioFlagAlignedLow | kAudioFlagAlignedHigh);
    desc.sampleRate = sampleRate;
    desc.bitsPerSample = bitsPerSample;
    desc.channelCount = channelCount;
    desc.channelFlags = channelFlags;
    desc.bytesPerFrame = bitsPerSample * channelCount / 8;
    desc.framesPerPacket = 1;
    desc.bytesPerPacket = desc.bytesPerFrame;
    return true;
}

bool AudioDescEqual(const KuAudioStreamDesc& a, const KuAudioStreamDesc& b)
{
    return a.formatId == b.formatId && a.formatFlags == b.formatFlags && a.sampleRate == b.sampleRate &&
           a.channelCount == b.channelCount && a.bitsPerSample == b.bitsPerSample &&
           a.bytesPerFrame == b.bytesPerFrame && a.framesPerPacket == b.framesPerPacket &&
           a.bytesPerPacket == b.bytesPerPacket && a.channelFlags == b.channelFlags;
}

_KuString FourCCToString(uint32_t code)
{
    _KuString text;
    text.Format(u"%c%c%c%c", char16_t(code & 0xFF), char16_t((code >> 8) & 0xFF), char16_t((code >> 16) & 0xFF),
                char16_t(code >> 24));
    return text;
}

int32_t NotDoneOnWindows(_KuString& text, int32_t, int32_t)
{
    text = u"Not done on windows.";
    return 0;
}

int32_t MoveFileWithSidecars(const _KuString& source, const _KuString& target)
{
    int32_t result = KuMoveFile(source, target);
    if (result < 0)
        return result;
    for (const char16_t* suffix : kKuCompanionExtensions) {
        const _KuString sidecar = source + suffix;
        if (!KuFileExists(sidecar))
            continue;
        result = KuMoveFile(sidecar, target + suffix);
        if (result < 0)
            break;
    }
    return result;
}
