// Bytes around a frame of any content: the system item before it, the
// shutter angle of its package metadata, length-prefixed units and their
// conversion to start codes stay inside the bytes given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pipeline/providers/FrameProvider.h"
#include "pipeline/providers/StreamingDecoderThreadData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const auto n = static_cast<uint32_t>(size);
    ParseSystemItem(data, n);
    // The first bytes choose where the search starts and ends.
    if (size >= 4) {
        const uint32_t offset = uint32_t(data[0]) | uint32_t(data[1]) << 8;
        const uint32_t limit = uint32_t(data[2]) | uint32_t(data[3]) << 8;
        uint32_t angle = 0;
        FindShutterAngle(data + 4, n - 4, offset, limit, angle);
    }
    std::vector<UnitView> units;
    WalkLengthPrefixedUnits(data, n, units);
    for (const UnitView& u : units)
        if (u.offset >= size)
            std::abort();
    for (uint32_t field = 1; field <= 4; ++field) {
        std::vector<uint8_t> copy(data, data + size);
        std::vector<uint8_t> out(size + 64);
        const uint32_t written = LengthPrefixesToStartCodes(copy.data(), n, field, out.data(),
                                                            static_cast<uint32_t>(out.size()));
        if (field < 4 && written > out.size())
            std::abort();
        if (field == 4 && written != n)
            std::abort();
    }
    StartCodeUnitsOfAvcc(data, n);
    StartCodeUnitsOfHvcc(data, n);
    return 0;
}
