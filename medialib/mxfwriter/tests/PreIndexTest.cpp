#include <gtest/gtest.h>

#include "core/util/Assert.h"
#include "mxfwriter/PreIndex.h"

TEST(ReservedIndexByteCount, SegmentsOfTenSecondsRoundedForAvc)
{
    struct Case
    {
        zarkit::MXFRational rate;
        int64_t duration;
        uint32_t format;
        uint64_t bytes;
    };
    const Case cases[] = {
        {{25, 1}, 1500, kEssenceFormatAvc, 524288},          // 7 segments of 4096, then 512 KiB
        {{60000, 1001}, 215784, kEssenceFormatAvc, 3670016}, // one hour: 361 segments of 9728
        {{25, 1}, 0, kEssenceFormatAvc, 524288},
        {{25, 1}, 1500, kEssenceFormatMpeg, 28672},          // no rounding for MPEG
        {{50, 1}, 1, kEssenceFormatMpeg, 7680},
        {{50, 1}, 494, kEssenceFormatMpeg, 15360}, // segments overlap by the GOP length
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReservedIndexByteCount(c.rate, c.duration, 0, 1, c.format), c.bytes)
            << c.rate.numerator << "/" << c.rate.denominator << " " << c.duration;
    EXPECT_THROW(ReservedIndexByteCount({48000, 1001}, 10, 0, 1, kEssenceFormatAvc), util::assertion_failure);
    EXPECT_THROW(ReservedIndexByteCount({25, 1}, -1, 0, 1, kEssenceFormatAvc), util::assertion_failure);
}
