#include "fileio/TimecodeDigits.h"

#include "core/util/Assert.h"

namespace {

uint32_t Decode(uint8_t value, uint8_t tensMask)
{
    const uint32_t units = value & 0x0F;
    util::Assert(units < 10, "valid decimal units");
    return units + 10 * ((value & tensMask) >> 4);
}

} // namespace

uint32_t TimecodeFrames(const uint8_t* record) { return Decode(record[1], 0x30); }
uint32_t TimecodeSeconds(const uint8_t* record) { return Decode(record[2], 0x70); }
uint32_t TimecodeMinutes(const uint8_t* record) { return Decode(record[3], 0x70); }
uint32_t TimecodeHours(const uint8_t* record) { return Decode(record[4], 0x30); }
