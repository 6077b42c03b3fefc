// The board API on a simulated QTX-60 from opening to capture, play-out and
// the deck: what a recording channel does first.
#include "BoardRig.h"

#include <simcard/SimFirmware.h>

#include <atomic>

using namespace libtest;
using simcard::SimFirmware;

namespace {

std::atomic<int> g_syncs{0};

uint16_t get16(const std::vector<uint8_t>& b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
}

} // namespace

TEST(CardRoad, Qtx60CapturesPlaysOutAndTalksToTheDeck)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u) << "opened and set up";
    ASSERT_EQ(b.ctrl->SetSystemFormat(2, 1, 0, 0, 255), 0u) << "1080i 59.94";
    ASSERT_EQ(b.ctrl->InitSystem(0, 0, 0), 0u);
    ASSERT_EQ(b.ctrl->EnableInput(0x1001, 0, 0), 0u) << "input port 0 on";
    ASSERT_EQ(b.ctrl->AudioConfigInput(0, 0), 0u);
    uint32_t syncWords[8] = {};
    ASSERT_EQ(b.ctrl->SetBoardCallback([](void*) { ++g_syncs; }, syncWords), 0u);

    const size_t frameBytes = 4147200;
    std::vector<uint8_t> status(0x2000), frame(frameBytes), expected(frameBytes);
    std::vector<uint8_t> anc(256 + 24 * 320), pcm(256 + 16 * 6144);
    auto capture = [&]() {
        // Each frame ends with the frame sync, which also refreshes the
        // driver's copy of the status area.
        int syncs = g_syncs;
        b.rig.card->advanceFrames(1);
        EXPECT_TRUE(cardtest::eventually([&] { return g_syncs > syncs; }));
        int32_t last = -1;
        EXPECT_EQ(b.ctrl->ReadStatusArea(status.data(), &last, 1), 0u);
        EXPECT_EQ(last, 0) << "one new frame";
        uint32_t width = 0, height = 0;
        return b.ctrl->ReadInputFrame(frame.data(), &width, &height, status.data() + 0x1000, 0x000);
    };
    auto readAudio = [&]() {
        std::vector<uint8_t> info(256, 0);
        uint32_t address = b.firmware.audioBlockAddress(), size = SimFirmware::kAudioBlockBytes;
        std::memcpy(&info[240], &address, 4);
        std::memcpy(&info[244], &size, 4);
        anc[4] = 1;
        return b.ctrl->ReadAudio(info.data(), anc.data(), pcm.data());
    };

    for (uint32_t n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(capture(), 0u);
        SimFirmware::patternFrame(n, expected.data(), expected.size());
        ASSERT_EQ(frame, expected);
        ASSERT_EQ(readAudio(), 0u);
        uint32_t bytes = SimFirmware::audioSamples(n) * 3;
        ASSERT_EQ(pcm[0], 4);
        for (uint32_t g = 0; g < 4; ++g) {
            ASSERT_EQ(get16(pcm, 22 + 8 * g), bytes);
            for (uint32_t i = 0; i < bytes; i += 97)
                ASSERT_EQ(pcm[256 + 6144 * g + i], SimFirmware::audioByte(n, g, i)) << g << ":" << i;
        }
        ASSERT_EQ(anc[0], 2) << "the time code packets of both fields";
        EXPECT_EQ(anc[17], 0x60);
        EXPECT_EQ(get16(anc, 20), 9u);
        EXPECT_EQ(std::vector<uint8_t>(anc.begin() + 256, anc.begin() + 272), SimFirmware::timecodePacket(n));
        // The second field's carries the field mark.
        auto second = SimFirmware::timecodePacket(n);
        second[6] |= 0x80;
        EXPECT_EQ(std::vector<uint8_t>(anc.begin() + 512, anc.begin() + 528), second);
    }
    EXPECT_EQ(b.log.count("(FW): frame 9"), 1);
    EXPECT_EQ(b.log.count("DummyAudio"), 0);

    // Ten frames out on output 0, looped back to the input.
    b.firmware.setLoopback(0, true);
    ASSERT_EQ(b.ctrl->EnableOutput(0x10001, 0, 0, 0, 1), 0u) << "flushed and on";
    for (uint32_t n = 0; n < 10; ++n) {
        SCOPED_TRACE(10 + n);
        std::vector<uint8_t> out(frameBytes, static_cast<uint8_t>(0xA0 + n));
        std::memcpy(out.data(), &n, 4);
        uint32_t free = 0;
        ASSERT_EQ(b.ctrl->OutputFrame(out.data(), 0, 0, 0x10001, &free, 0, 0), 0u);
        EXPECT_EQ(free, 15u - 1) << "one frame queued";
        ASSERT_EQ(capture(), 0u);
        ASSERT_EQ(frame, out);
    }
    uint32_t free = 0;
    EXPECT_EQ(b.ctrl->OutputFrame(nullptr, 0, 0, 0x10080, &free, 0, 0), 0u);
    EXPECT_EQ(free, 15u) << "kind 128 reports the free slots";
    EXPECT_EQ(b.ctrl->OutputFrame(nullptr, 0, 0, 0x00001, &free, 0, 0), 0x83000005u);

    // The deck's status.
    const uint8_t statusSense[3] = {0x61, 0x20, 0x04};
    ASSERT_EQ(b.ctrl->Rs422Send(statusSense, 3, 0, 1), 0u);
    uint8_t reply[56] = {};
    ASSERT_EQ(b.ctrl->Rs422ReadReply(reply, 0, 1), 0u);
    // The reply's first word, big-endian: 0x74 0x20 first.
    uint32_t first = 0;
    std::memcpy(&first, reply + 16, 4);
    EXPECT_EQ(first >> 16, 0x7420u);
}
