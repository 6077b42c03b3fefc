#include "mxfwriter/PreIndex.h"

#include "core/util/Assert.h"

namespace {

bool SameRate(zarkit::MXFRational a, zarkit::MXFRational b)
{
    return int64_t(a.numerator) * b.denominator == int64_t(b.numerator) * a.denominator &&
           (a.denominator == 0) == (b.denominator == 0);
}

} // namespace

uint64_t ReservedIndexByteCount(zarkit::MXFRational editRate, int64_t duration, int64_t origin, uint32_t maxGOP,
                                uint32_t essenceFormat)
{
    util::Assert(duration != -1, "known duration");
    struct Row
    {
        zarkit::MXFRational rate;
        uint64_t bytes;
    };
    static const Row rows[] = {{{24000, 1001}, 4096}, {{24, 1}, 4096},     {{25, 1}, 4096},
                               {{30000, 1001}, 5120}, {{30, 1}, 5120},     {{50, 1}, 7680},
                               {{60000, 1001}, 9728}, {{60, 1}, 9728}};
    uint64_t perSegment = 0;
    for (const Row& r : rows)
        if (SameRate(r.rate, editRate))
            perSegment = r.bytes;
    util::Assert(perSegment != 0, "valid edit rate");
    int32_t units = (10 * editRate.numerator + editRate.denominator - 1) / editRate.denominator;
    units = int32_t(uint32_t(units) / 15 * 15);
    const uint64_t segments = (uint64_t(units) + uint64_t(origin) + uint64_t(duration) - 1) / uint64_t(units - int32_t(maxGOP));
    uint64_t bytes = perSegment * segments;
    if (essenceFormat == kEssenceFormatAvc)
        bytes = (bytes / 524288 + 1) * 524288;
    return bytes;
}
