// Video manager: frame sizes and slots, black frames, 4K port readback in
// quarters, and frames captured from and played to the simulated firmware.
#include "BoardRig.h"


using namespace libtest;

namespace {

std::vector<uint8_t> infoFor(uint32_t address)
{
    std::vector<uint8_t> info(256, 0);
    std::memcpy(info.data() + 240, &address, 4);
    return info;
}

} // namespace

TEST(CardVideoMng, FrameSizesAndSlots)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CVideoMng& v = *b.system().Video();
    struct Case
    {
        uint32_t width, height, sampling, layout;
        uint32_t result, frameBytes, slots;
    };
    const Case cases[] = {
        {4096, 2160, 2, 0, 0, 2160 * 11008, 1},           // packed 10-bit 4K: 4128 wide
        {1920, 1080, 0, 0, 0, 4147200, 15},               // 0x4000000 / 0x400000 - 1
        {1920, 1024, 0, 0, 0, 0x3C0000, 16},              // sixteen stay sixteen
        {720, 486, 0, 0, 0, 700416, 15},                  // far more than sixteen: fifteen
        {1920, 1080, 4, 3, 0, 8 * 1920 * 1080, 3},
        {32, 48, 0, 0, 0x8C000006, 0, 0},                 // 3 KB is refused
        {1920, 1080, 0, 2, 0x8C000006, 0, 0},             // no such layout
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " s" << c.sampling);
        uint32_t before = v.FrameBytes(1);
        EXPECT_EQ(v.ConfigBuffers(0x2, c.width, c.height, c.sampling, 0, c.layout, 0, 0, 0), c.result);
        EXPECT_EQ(v.FrameBytes(1), c.result ? before : c.frameBytes);
        if (!c.result) {
            EXPECT_EQ(v.FrameSlots(1), c.slots);
        }
    }
}

TEST(CardVideoMng, MissingFrameReadsAsBlack)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    std::vector<uint8_t> frame(4147200, 0xEE);
    uint32_t width = 0, height = 0;
    auto info = infoFor(0);
    EXPECT_EQ(b.ctrl->ReadInputFrame(frame.data(), &width, &height, info.data(), 0x000), 0x08000003u);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    EXPECT_EQ(wordAt(frame, 0), 0x10801080u);
    EXPECT_EQ(wordAt(frame, frame.size() - 4), 0x10801080u);
    EXPECT_EQ(b.ctrl->ReadInputFrame(frame.data(), &width, &height, info.data(), 0xC00), 0x83000005u);
    auto beyond = infoFor(0x40000000 - 0x100000);
    EXPECT_EQ(b.ctrl->ReadInputFrame(frame.data(), &width, &height, beyond.data(), 0x000), 0x88000004u);
    // 10-bit packed black, with option bits 3 and 5 clear: times 4 and
    // byte-swapped.
    ASSERT_EQ(b.system().Video()->ConfigBuffers(0x1, 1920, 1080, 2, 0, 0, 0, 0, 0), 0u);
    std::vector<uint8_t> packed(b.system().Video()->FrameBytes(0));
    EXPECT_EQ(b.ctrl->ReadInputFrame(packed.data(), &width, &height, info.data(), 0x000), 0x08000003u);
    EXPECT_EQ(wordAt(packed, 0), 0x00080480u);
    EXPECT_EQ(wordAt(packed, 4), 0x00012010u);
}

TEST(CardVideoMng, UltraHdPortFrameIsReadInQuarters)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CVideoMng& v = *b.system().Video();
    v.SetSystemFormat(50, 0, 0);   // 3840 x 2160, one picture per port
    EXPECT_EQ(v.PortBytes(0), 960u * 540 * 2);
    const uint32_t address = 0x20000000;
    const uint32_t quarter = 960 * 270, stride = 0x40000;
    for (uint32_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> q(quarter, static_cast<uint8_t>(i + 1));
        b.rig.card->writeMemory(address + i * stride, q.data(), q.size());
    }
    std::vector<uint8_t> dest(960 * 540 * 2, 0);
    uint32_t width = 0u << 16, height = 0;
    auto info = infoFor(address);
    ASSERT_EQ(b.ctrl->ReadPortFrame(dest.data(), &width, &height, info.data()), 0u);
    EXPECT_EQ(width, 960u);
    EXPECT_EQ(height, 540u);
    const uint32_t line = 1920;
    EXPECT_EQ(dest[0], 1) << "top left";
    EXPECT_EQ(dest[959], 1);
    EXPECT_EQ(dest[960], 2) << "top right";
    EXPECT_EQ(dest[269 * line + 1919], 2);
    EXPECT_EQ(dest[270 * line], 3) << "bottom left";
    EXPECT_EQ(dest[539 * line + 960], 4) << "bottom right";
    width = 4u << 16;
    EXPECT_EQ(b.ctrl->ReadPortFrame(dest.data(), &width, &height, info.data()), 0x88000004u);
}
