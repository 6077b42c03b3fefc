// Samples of a real-time metadata track on any bytes: header items, size
// checks and the walk over the sets area that rewrites plain set lengths.
#include <cstdint>
#include <sstream>
#include <string>

#include "mxf/RealTimeMetaParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    RealTimeSample sample;
    bool hasTimeCode = false, hasUmid = false;
    try {
        ParseRealTimeSample(sample, in, 0, 0, hasTimeCode, hasUmid);
    } catch (const std::exception&) {
    }
    return 0;
}
