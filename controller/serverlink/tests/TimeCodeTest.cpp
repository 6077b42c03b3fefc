// TimeCode values: defaults, re-basing, comparison, positions on ports.
#include <gtest/gtest.h>

#include "AppClipObj.h"
#include "TimeCode.h"
#include "TimecodeMode.h"

namespace {

int packed(int h, int m, int s, int f) { return (h << 24) | (m << 16) | (s << 8) | f; }

AppClipObj clip30(int startTc, int ratio = 1)
{
    AppClipObj c;
    c.frameRate = 30;
    c.startTc = startTc;
    c.fileValue = ratio;
    return c;
}

}  // namespace

TEST(TimeCodeValue, DefaultsAndRelativeToWithoutRatio)
{
    const TimeCode t;
    EXPECT_EQ(t.offset, -1);
    EXPECT_FALSE(t.scaled);
    const TimeCode r = TimeCode::fromClip(nullptr, 5).relativeTo(t, 0);
    EXPECT_EQ(r.offset, -1);
    EXPECT_FALSE(r.scaled);
}

TEST(TimeCodeValue, SameBaseKeepsTheValueAndComparesWithItself)
{
    const AppClipObj c = clip30(packed(1, 0, 0, 0), 2);
    TimeCode t = TimeCode::fromClip(&c, 7);
    t.subFrame = 1;
    const TimeCode d = t.durationFrom(TimeCode::fromClip(&c, 0), true);
    EXPECT_EQ(d.ratio, 2);
    EXPECT_EQ(d.subFrame, 1);
    EXPECT_EQ(d.offset, 7);
    EXPECT_TRUE(t.isAtOrAfter(t));
}

TEST(TimeCodeValue, WrapAtTheEndOfTheDay)
{
    const cmn::timecode_format fmt = cmn::timecode_format_of_rate(30, false);
    ASSERT_NE(fmt.mode, nullptr);
    const int end = packedTcToFrames(fmt, packed(23, 59, 59, 29));
    EXPECT_EQ(wrapFrames(fmt, end + 2), packedTcToFrames(fmt, packed(0, 0, 0, 1)));
    EXPECT_EQ(normalizeTcFrames(fmt, end), -1);
}

TEST(TimeCodeValue, AnglesWithTheSameStartMapToTheSameOffset)
{
    const AppClipObj a = clip30(packed(10, 0, 0, 0));
    const AppClipObj b = clip30(packed(10, 0, 0, 0));
    const TimeCode t = TimeCode::fromClip(&a, 123);
    EXPECT_EQ(t.mapBetweenClips(&a, &b).offset, 123);
    EXPECT_EQ(t.mapBetweenClips(&a, nullptr).offset, -1);
    const AppClipObj later = clip30(packed(10, 0, 1, 0));  // starts 30 frames later
    EXPECT_EQ(t.mapBetweenClips(&a, &later).offset, 93);
}

TEST(TimeCodeValue, PortPositionBeforeTheReferenceIsNegative)
{
    qvr::PortState st;
    st.value12 = 30;
    st.value2 = packed(1, 0, 0, 0);
    st.value13 = 0;
    st.value14 = 10;
    EXPECT_EQ(portPositionFrames(st, packed(0, 59, 59, 29), nullptr, nullptr, false), -1);
    EXPECT_EQ(portPositionFrames(st, packed(1, 0, 1, 0), nullptr, nullptr, false), 30);
    EXPECT_EQ(portPositionFrames(st, packed(1, 0, 1, 0), nullptr, nullptr, true), 40);
    int ratio = 0;
    st.frameRatio = 2;
    portPositionFrames(st, packed(1, 0, 0, 0), nullptr, &ratio, false);
    EXPECT_EQ(ratio, 2);
}
