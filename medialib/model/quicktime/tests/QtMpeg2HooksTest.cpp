// The MPEG-2 long-GOP hooks of a QuickTime frame map: the bytes to load for
// an unrefined frame and the refinement of leading frames from the group
// header.
#include <gtest/gtest.h>

#include "CLumriFrameMap.h"
#include "model/quicktime/QtMpeg2Hooks.h"

namespace {

struct Frame
{
    uint64_t start;
    uint32_t size;
    uint8_t type;
};

void Fill(CLumriVariableFrameSizeMap& map, std::initializer_list<Frame> frames)
{
    for (const Frame& f : frames)
        map.AddFrame(f.start, f.size, f.type, 0, 0);
}

uint8_t TypeOf(const CLumriFrameMap& map, uint64_t frame)
{
    CLumriFrameIndex index;
    EXPECT_TRUE(map.GetFrameIndex(frame, index));
    return index.GetFrameType();
}

} // namespace

TEST(QtMpeg2Hooks, GroupRangeOfUnrefinedFrames)
{
    // Two groups in file order, non-sync frames unrefined (no dependencies box).
    CLumriVariableFrameSizeMap map;
    Fill(map, {{0, 100, 0}, {100, 50, 4}, {150, 50, 4}, {200, 50, 4}, {250, 100, 0}, {350, 40, 4}});
    struct Case
    {
        uint64_t frame;
        uint64_t position;
        int32_t size;
    };
    // Within the first group: its bytes up to the next I-frame. A frame of
    // the last group reaches back over the group before (open groups refer
    // to it) and on to the end of the map.
    for (const Case& c : {Case{2, 0, 250}, Case{0, 0, 250}, Case{5, 0, 390}}) {
        uint64_t position = 99;
        int32_t size = 0;
        ASSERT_TRUE(QtMpeg2GopRange(&map, 0, c.frame, &position, &size)) << c.frame;
        EXPECT_EQ(c.position, position) << c.frame;
        EXPECT_EQ(c.size, size) << c.frame;
    }
    EXPECT_TRUE(QtMpeg2NoRefine(&map, 0, 2, nullptr, 0));
    EXPECT_EQ(4, TypeOf(map, 2));

    CLumriVariableFrameSizeMap refined;
    Fill(refined, {{0, 100, 0}, {100, 50, 1}, {150, 50, 2}});
    uint64_t position = 0;
    int32_t size = 0;
    EXPECT_FALSE(QtMpeg2GopRange(&refined, 0, 1, &position, &size));
    EXPECT_FALSE(QtMpeg2GopRange(&refined, 0, 7, &position, &size));
}

TEST(QtMpeg2Hooks, LeadingFramesTakeTheirTypeFromTheGroupHeader)
{
    // Display order B0 B1 I2 P3, stored I2 B0 B1 P3: the leading frames are
    // unrefined until the I-frame's group header is seen.
    const auto build = [](CLumriVariableFrameSizeMap& map) {
        Fill(map, {{100, 30, 4}, {130, 30, 4}, {0, 100, 0}, {160, 40, 1}});
    };
    struct Case
    {
        uint8_t flags; // byte 7 of the group header
        uint8_t expected;
    };
    for (const Case& c : {Case{0x40, 3}, Case{0x00, 2}, Case{0x60, 2}}) {
        CLumriVariableFrameSizeMap map;
        build(map);
        uint64_t position = 9;
        int32_t size = 0;
        ASSERT_TRUE(QtMpeg2GopIFrameBytes(&map, 0, 0, &position, &size));
        EXPECT_EQ(0u, position);
        EXPECT_EQ(100, size);
        const uint8_t iFrame[] = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, c.flags, 0x00, 0x00, 0x01, 0x00, 0, 0};
        ASSERT_TRUE(QtMpeg2RefineLeadingFrames(&map, 0, 1, iFrame, sizeof iFrame));
        EXPECT_EQ(c.expected, TypeOf(map, 0));
        EXPECT_EQ(c.expected, TypeOf(map, 1));
        EXPECT_EQ(0, TypeOf(map, 2));
        EXPECT_EQ(1, TypeOf(map, 3));
    }
    CLumriVariableFrameSizeMap map;
    build(map);
    uint64_t position = 0;
    int32_t size = 0;
    // Only unrefined frames have an I-frame to load; bytes without a group
    // header refine nothing.
    EXPECT_FALSE(QtMpeg2GopIFrameBytes(&map, 0, 2, &position, &size));
    EXPECT_FALSE(QtMpeg2GopIFrameBytes(&map, 0, 3, &position, &size));
    const uint8_t noGroup[] = {0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0};
    EXPECT_FALSE(QtMpeg2RefineLeadingFrames(&map, 0, 0, noGroup, sizeof noGroup));
    EXPECT_EQ(4, TypeOf(map, 0));
}
