// What the program-stream reader and the MPEG import module share: the
// module's entry points and the places in its info block that the reader
// writes before opening and reads afterwards, and the output frame
// descriptor a decoded picture is written through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mpegin {

// Byte offsets in the info block.
enum Offset : size_t {
    kPrepareOne = 24,
    kPrepareZero = 28,
    kFrameCount = 48,       // int32
    kWidth = 52,            // uint32
    kHeight = 56,           // uint32
    kVideoPresent = 60,     // int32
    kVideoBitRate = 64,     // double, bits per second
    kFrameRate = 80,        // double
    kAudioPresent = 156,    // int32
    kAudioSamples = 160,    // uint32, sample frames
    kAudioRate = 168,       // uint32
    kAudioTwoChannel = 172, // int32: decoded samples come as two channels
    kAudioBits = 176,       // uint32
    kAudioKbps = 188,       // uint32
    kFrameOut = 236,        // pointer to the output frame descriptor
    kPrepareOneToo = 244,
    kAspectCode = 408,      // 1 square, 2 4:3, 3 16:9, 4 2.21:1
    kRateCode = 412,        // 1 to 8
    kChromaCode = 436,      // 1 4:2:0, 2 4:2:2, 3 4:4:4
    kTopFieldFirst = 536,
    kProgressive = 560,
    kAudioChannels = 3268,  // uint32
    kVideoStreams = 3356,
    kVideoSelect = 3364,    // 1-based, secondary instances
    kPrimaryCopy = 3372,
    kFirstVideoTime = 19772, // int64, 27 MHz
    kLastVideoTime = 19780,
    kFirstAudioTime = 19804,
    kLastAudioTime = 19812,
    kAudioStreams2 = 20080,
    kAudioStreams1 = 20104,
    kAudioCoding = 20112,   // 1 to 3 MPEG audio, 4 PCM, 5 AC-3, 6 and 7 AAC
    kAudioSelect1 = 44788,
    kAudioSelect2 = 44792,
    kClear1 = 77476,
    kClear2 = 77492,
    kClear3 = 77516,
    kInfoSize = 77536,
};

// The output frame descriptor (88 bytes).
enum FrameOffset : size_t {
    kOutWidth = 0,
    kOutHeight = 4,
    kOutFourCC = 8,
    kOutPlane0 = 16,
    kOutPlane1 = 24,
    kOutPlane2 = 32,
    kOutStride0 = 48,
    kOutStride1 = 52,
    kOutStride2 = 56,
    kOutReserved = 64,
    kFrameDescriptorSize = 88,
};

template <typename T>
inline T Get(const void* block, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, sizeof value);
    return value;
}

template <typename T>
inline void Put(void* block, size_t offset, T value)
{
    std::memcpy(static_cast<uint8_t*>(block) + offset, &value, sizeof value);
}

using NewFn = void* (*)(void* resourceCallback, void* reserved);
using OpenFn = int32_t (*)(void* instance, const char* fileName);
using CloseFn = void (*)(void* instance);
using FreeFn = void (*)(void* instance);
using SeekFrameFn = int32_t (*)(void* instance, int32_t frame);
using NextFrameFn = int32_t (*)(void* instance);
using SeekSampleFn = int32_t (*)(void* instance, int32_t stream, int32_t sample, int32_t flags);
// Sample frames delivered; below 1 when none could be.
using NextSampleFn = int32_t (*)(void* instance, void* buffer, int32_t count);
// The entry points the reader binds but never calls.
using UnusedFn = int32_t (*)(void* instance);

} // namespace mpegin
