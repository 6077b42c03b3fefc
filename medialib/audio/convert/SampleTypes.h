// Audio sample types and the routines between them: a block converter
// overwrites a run of destination samples with converted source samples
// times a gain; a channel mixer adds one gain-scaled source channel into
// one destination channel. Both are looked up by (destination type, source
// type). Integer and floating samples meet at powers of two (an n-bit
// sample s stands for s x 2^-(n-1)); integer results are clipped, then
// rounded to nearest with ties to even.
#pragma once

#include <cstdint>

// Bytes per sample in bits 16 to 19, a variant in the low 16 bits.
enum SampleType : uint32_t {
    kPcm8Unsigned = 0x10000,
    kPcm8Signed = 0x10001,
    kPcm16 = 0x20000,
    kPcm16BigEndian = 0x20001,
    kPcm24 = 0x30000,
    kPcm24BigEndian = 0x30001,
    kPcm32 = 0x40000,
    kPcm32BigEndian = 0x40001,
    kPcm16RightAligned = 0x40002,
    kPcm24RightAligned = 0x40003,
    kPcm24Unpacked = 0x40004,
    kFloat = 0x40005,
    kFloatBigEndian = 0x40006,
    kDouble = 0x80000,
    kDoubleBigEndian = 0x80001,
};

constexpr uint32_t SampleBytes(uint32_t type) { return (type >> 16) & 0xF; }
constexpr uint32_t SampleBits(uint32_t type) { return (type >> 13) & 0x78; }

using SampleConvertFn = void (*)(void* destination, uint64_t destinationCapacity, const void* source, int64_t count,
                                 float gain);
using SampleMixFn = void (*)(void* destination, uint32_t destinationStride, uint32_t destinationIndex,
                             const void* source, uint32_t sourceStride, uint32_t sourceIndex, int64_t frameCount,
                             float gain);

// Null for a pair without one (no block converter into or out of the
// right-aligned types; no mixer for 24-bit right-aligned samples).
SampleConvertFn GetSampleConverter(uint32_t destinationType, uint32_t sourceType);
SampleMixFn GetSampleMixer(uint32_t destinationType, uint32_t sourceType);

// Three-byte sample helpers.
inline void Put16InLow24(uint8_t* sample, uint16_t value)
{
    sample[0] = uint8_t(value);
    sample[1] = uint8_t(value >> 8);
    sample[2] = 0;
}
inline void Put16InTop24(uint8_t* sample, int16_t value)
{
    const uint32_t v = uint32_t(int32_t(value) * 256);
    sample[0] = uint8_t(v), sample[1] = uint8_t(v >> 8), sample[2] = uint8_t(v >> 16);
}
inline void Put16InTop24BigEndian(uint8_t* sample, int16_t value)
{
    const uint32_t v = uint32_t(int32_t(value) * 256);
    sample[2] = uint8_t(v), sample[1] = uint8_t(v >> 8), sample[0] = uint8_t(v >> 16);
}
inline void Put8InTop24(uint8_t* sample, int8_t value)
{
    const uint32_t v = uint32_t(int32_t(value) * 65536);
    sample[0] = uint8_t(v), sample[1] = uint8_t(v >> 8), sample[2] = uint8_t(v >> 16);
}
inline void Put8InTop24BigEndian(uint8_t* sample, int8_t value)
{
    const uint32_t v = uint32_t(int32_t(value) * 65536);
    sample[2] = uint8_t(v), sample[1] = uint8_t(v >> 8), sample[0] = uint8_t(v >> 16);
}
// The sample in the top 24 bits of a word, low byte zero.
inline uint32_t Read24AsTop(const uint8_t* sample)
{
    return (uint32_t(sample[0]) << 8) | (uint32_t(sample[1]) << 16) | (uint32_t(sample[2]) << 24);
}
inline uint32_t Read24BigEndianAsTop(const uint8_t* sample)
{
    return (uint32_t(sample[2]) << 8) | (uint32_t(sample[1]) << 16) | (uint32_t(sample[0]) << 24);
}
inline void SwapBytes(uint8_t* a, uint8_t* b)
{
    const uint8_t t = *a;
    *a = *b;
    *b = t;
}
