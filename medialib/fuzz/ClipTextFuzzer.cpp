// Clip metadata texts of any bytes: the attribute scanners never read past
// the text, and only the documented number conversions of "tcFps" throw.
// The first four bytes also go through the packed timecode conversion.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/util/Assert.h"
#include "model/BcdTimecode.h"
#include "model/ClipMetadataScanners.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string kind;
    double rate = 0;
    bool progressive = false;
    ParseCaptureFpsAttribute(text, kind, rate, progressive);
    ReadVideoCodecAttribute(text);
    bool drop = false;
    try {
        StartTimecodeFromLtcChangeTable(text, drop, 59.94);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    try {
        ParseHexUInt32(text);
    } catch (const util::assertion_failure&) {
    }
    if (size >= 4) {
        uint32_t bcd = 0;
        std::memcpy(&bcd, data, 4);
        for (uint16_t rate : {24, 25, 30, 60})
            for (bool halfStep : {false, true})
                BcdTimecodeToFrames(bcd, rate, halfStep, drop);
    }
    return 0;
}
