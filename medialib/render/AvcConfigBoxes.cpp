#include "render/AvcConfigBoxes.h"

#include <cstring>

namespace {

constexpr uint32_t kBoxHeader = 8;   // size and tag

bool TagAt(const uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// Reads `count` entries of a 16-bit big-endian length and the bytes.
bool ReadEntries(const uint8_t*& p, const uint8_t* end, unsigned count,
                 std::vector<ParameterSetBytes>& out)
{
    for (unsigned i = 0; i < count; ++i) {
        if (end - p < 2)
            return false;
        const uint16_t size = static_cast<uint16_t>((p[0] << 8) | p[1]);
        p += 2;
        if (end - p < size)
            return false;
        out.emplace_back(p, size);
        p += size;
    }
    return true;
}

} // namespace

uint8_t FindNalLengthSize(const uint8_t* codecData, uint32_t length)
{
    if (!codecData)
        return 0;
    for (uint32_t i = 4; i + 4 <= length; ++i) {
        const uint8_t* payload = codecData + i + 4;
        const uint32_t left = length - (i + 4);
        if (TagAt(codecData + i, "avcC"))
            return left > 4 ? static_cast<uint8_t>((payload[4] & 3) + 1) : 0;
        if (TagAt(codecData + i, "hvcC"))
            return left > 21 ? static_cast<uint8_t>((payload[21] & 3) + 1) : 0;
    }
    return 0;
}

bool FindAvcCParameterSets(const uint8_t* boxStart, uint32_t boxSize,
                           std::vector<ParameterSetBytes>& sps,
                           std::vector<ParameterSetBytes>& pps)
{
    if (!boxStart || boxSize < kBoxHeader + 6 || !TagAt(boxStart + 4, "avcC"))
        return false;
    const uint8_t* end = boxStart + boxSize;
    const uint8_t* p = boxStart + kBoxHeader + 5;
    const unsigned spsCount = *p++ & 0x1F;
    if (!ReadEntries(p, end, spsCount, sps) || p >= end)
        return false;
    const unsigned ppsCount = *p++;
    return ReadEntries(p, end, ppsCount, pps);
}
