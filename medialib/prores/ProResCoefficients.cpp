#include "prores/ProResCoefficients.h"

namespace {

const int8_t kProgressive[64] = {0,  1,  8,  9,  2,  3,  10, 11, 16, 17, 24, 25, 18, 19, 26, 27,
                                 4,  5,  12, 20, 13, 6,  7,  14, 21, 28, 29, 22, 15, 23, 30, 31,
                                 32, 33, 40, 48, 41, 34, 35, 42, 49, 56, 57, 50, 43, 36, 37, 44,
                                 51, 58, 59, 52, 45, 38, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
const int8_t kInterlaced[64] = {0,  8,  1,  9,  16, 24, 17, 25, 2,  10, 3,  11, 18, 26, 19, 27,
                                32, 40, 33, 34, 41, 48, 56, 49, 42, 35, 43, 50, 57, 58, 51, 59,
                                4,  12, 5,  6,  13, 20, 28, 21, 14, 7,  15, 22, 29, 36, 44, 37,
                                30, 23, 31, 38, 45, 52, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};
const int8_t kProgressive1[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
const int8_t kProgressive2[4] = {0, 1, 2, 3};
const int8_t kProgressive3[1] = {0};
const int8_t kInterlaced1[32] = {0,  4,  1,  5,  8,  12, 9,  13, 2,  6,  3,  7,  10, 14, 11, 15,
                                 16, 20, 17, 18, 21, 24, 28, 25, 22, 19, 23, 26, 29, 30, 27, 31};
const int8_t kInterlaced2[8] = {0, 2, 1, 3, 4, 6, 5, 7};
const int8_t kInterlaced3[2] = {0, 1};

constexpr uint8_t kFirstDcCodebook = 0xB8;
const uint8_t kDcCodebooks[4] = {0x04, 0x28, 0x4D, 0x70};

uint8_t RunCodebook(uint32_t previousRun)
{
    if (previousRun <= 1)
        return 0x06;
    if (previousRun <= 3)
        return 0x05;
    if (previousRun == 4)
        return 0x04;
    if (previousRun <= 8)
        return 0x29;
    if (previousRun <= 14)
        return 0x28;
    return 0x4C;
}

uint8_t LevelCodebook(uint32_t previousLevel)
{
    switch (previousLevel) {
    case 1: return 0x0A;
    case 2: return 0x05;
    case 3: return 0x06;
    case 4: return 0x04;
    default: return previousLevel <= 8 ? 0x28 : 0x4C;
    }
}

constexpr uint32_t kMaxRun = 2015;
constexpr uint32_t kMaxLevel = 16383;

} // namespace

const int8_t* ProResScanTable(bool interlaced, int hshift)
{
    switch (hshift) {
    case 0: return interlaced ? kInterlaced : kProgressive;
    case 1: return interlaced ? kInterlaced1 : kProgressive1;
    case 2: return interlaced ? kInterlaced2 : kProgressive2;
    default: return interlaced ? kInterlaced3 : kProgressive3;
    }
}

uint32_t ProResReadCodeword(ProResBitReader& reader, uint8_t codebook)
{
    const int k = codebook >> 5;
    const int e = (codebook >> 2) & 7;
    const int s = codebook & 3;
    const uint32_t word = reader.Peek();
    const int q = word ? __builtin_clz(word) : 32;
    if (q > s) {
        const int length = 2 * q - s + e;
        if (length > 32) {
            reader.Skip(32);
            return 0xFFFFFFFFu;
        }
        const uint32_t bits = word >> (32 - length);
        reader.Skip(length);
        return bits - (1u << e) + (uint32_t(s + 1) << k);
    }
    if (k == 0) {
        reader.Skip(q + 1);
        return static_cast<uint32_t>(q);
    }
    const uint32_t tail = (word << (q + 1)) >> (32 - k);
    reader.Skip(q + 1 + k);
    return (uint32_t(q) << k) + tail;
}

void ProResDecodePlaneCoefficients(ProResBitReader& reader, int16_t* coefficients, int log2Blocks,
                                   int positionsPerBlock, int blockShift, const int8_t* scanTable)
{
    if (reader.Peek() == 0)
        return;
    const int blocks = 1 << log2Blocks;

    const uint32_t first = ProResReadCodeword(reader, kFirstDcCodebook);
    int16_t dc = static_cast<int16_t>((first >> 1) ^ (0u - (first & 1)));
    coefficients[0] = dc;
    int16_t difference = 3;
    for (int b = 1; b < blocks; ++b) {
        if (reader.Peek() == 0)
            return;
        const int magnitudeIndex = difference < 0 ? -difference : difference;
        const uint32_t code = ProResReadCodeword(reader, kDcCodebooks[magnitudeIndex > 3 ? 3 : magnitudeIndex]);
        const int32_t magnitude = static_cast<int32_t>((code + 1) >> 1);
        const bool previousPositive = difference >= 0;
        const bool positive = (code & 1) ? !previousPositive : previousPositive;
        difference = static_cast<int16_t>(positive ? magnitude : -magnitude);
        dc = static_cast<int16_t>(dc + difference);
        coefficients[b << blockShift] = dc;
    }

    uint32_t previousRun = 4;
    uint32_t previousLevel = 2;
    uint32_t position = static_cast<uint32_t>(blocks);
    const uint32_t limit = static_cast<uint32_t>(positionsPerBlock) << log2Blocks;
    const uint32_t blockMask = static_cast<uint32_t>(blocks - 1);
    while (reader.Peek() != 0) {
        const uint32_t run = ProResReadCodeword(reader, RunCodebook(previousRun));
        if (reader.Peek() == 0)
            return;
        const uint32_t level = ProResReadCodeword(reader, LevelCodebook(previousLevel)) + 1;
        const uint32_t sign = reader.Read(1);
        if (run > kMaxRun || level > kMaxLevel || level == 0)
            return;
        position += run;
        if (position >= limit)
            return;
        const uint32_t block = position & blockMask;
        const uint32_t index = position >> log2Blocks;
        const int16_t value = static_cast<int16_t>(sign ? -int32_t(level) : int32_t(level));
        coefficients[(block << blockShift) + scanTable[index]] = value;
        ++position;
        previousRun = run;
        previousLevel = level;
    }
}
