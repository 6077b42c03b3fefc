#include "core/KuTimeFormat.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

bool Near(double rate, double value)
{
    return std::fabs(rate - value) < 0.005;
}

bool NearAny(double rate, std::initializer_list<double> values)
{
    for (double v : values)
        if (Near(rate, v))
            return true;
    return false;
}

bool NearMultiples(double rate, double base)
{
    return NearAny(rate, {base / 4, base / 2, base, base * 2, base * 4, base * 8});
}

// Round to nearest through the 1.5 x 2^52 addition (the current rounding
// mode decides halves), low 32 bits.
int32_t RoundLow32(double value)
{
    const double sum = value + 6755399441055744.0;
    uint64_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

} // namespace

int32_t TimeFormatFromFrameRate(double rate, bool dropFrame)
{
    const int32_t whole = RoundLow32(rate - 0.499999985);
    if (static_cast<double>(whole) == rate) {
        switch (whole) {
        case 6: case 12: case 24: case 48: case 96: case 192:
            return kTimeFormatTimecode24;
        case 15: case 30: case 60: case 120: case 240:
            return kTimeFormatTimecode30;
        case 25: case 50: case 100: case 200:
            return kTimeFormatTimecode25;
        case 75:
            return kTimeFormatTimecode75;
        default:
            return kTimeFormatClockFrames;
        }
    }
    if (NearMultiples(rate, 30000.0 / 1001.0))
        return dropFrame ? kTimeFormatTimecode2997Drop : kTimeFormatTimecode2997;
    if (NearMultiples(rate, 24000.0 / 1001.0))
        return kTimeFormatTimecode23976;
    if (NearAny(rate, {24, 12, 6, 48, 96, 192}))
        return kTimeFormatTimecode24;
    if (NearAny(rate, {25, 12.5, 6.25, 50, 100, 200}))
        return kTimeFormatTimecode25;
    if (NearAny(rate, {30, 15, 7.5, 60, 120, 240}))
        return kTimeFormatTimecode30;
    return kTimeFormatMilliseconds;
}
