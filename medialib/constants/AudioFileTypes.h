// Audio file types with their reader and render classes, and the built-in
// presets of the WAV and W64 render classes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"

// A four-character code read as a big-endian number ("NeXT" is 0x4E655854).
constexpr uint32_t AudioFileType(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

struct AudioFileTypeRow
{
    uint32_t fileType;
    GUID readerClass;
    GUID renderClass;
};

struct WavRenderPresetRow
{
    double sampleRate;
    // 0 integer PCM, 1 IEEE floating point.
    int32_t sampleKind;
    int32_t bitsPerSample;
    int32_t channels;
    uint32_t channelMask;
    GUID presetId;
};

// 20 rows; lookups take the first match.
const std::vector<AudioFileTypeRow>& AudioFileTypeTable();
// The zero GUID when the type has no render class (or no row).
GUID RenderClassOfFileType(uint32_t fileType);
GUID RenderClassOfReaderClass(const GUID& readerClass);
// By the type first, then by the reader class.
GUID RenderClassOfAudioFile(uint32_t fileType, const GUID& readerClass);
// 23 rows in table order.
const std::vector<WavRenderPresetRow>& WavRenderPresets();
