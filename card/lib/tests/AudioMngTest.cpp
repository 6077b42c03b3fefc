// Audio manager: samples-per-frame sequences with silence for missing or
// wrong blocks, the captured block parsed into PCM groups, time code slots
// of the four-output board's block, and its quad layouts.
#include "BoardRig.h"

using namespace libtest;

namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
uint16_t get16(const std::vector<uint8_t>& b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, &b[at], 2);
    return v;
}

std::vector<uint8_t> infoFor(uint32_t address, uint32_t size)
{
    std::vector<uint8_t> info(256, 0);
    std::memcpy(&info[240], &address, 4);
    std::memcpy(&info[244], &size, 4);
    return info;
}

// A captured block of type-17 units carrying n samples of group 0.
std::vector<uint8_t> groupZeroBlock(uint32_t samples)
{
    std::vector<uint8_t> block;
    uint32_t bytes = samples * 3;
    for (uint32_t done = 0; done < bytes; done += 120) {
        uint8_t unit[128] = {};
        unit[0] = 17;
        uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(120, bytes - done));
        std::memcpy(unit + 6, &count, 2);
        std::memset(unit + 8, 0x5A, count);
        block.insert(block.end(), unit, unit + 128);
    }
    return block;
}

} // namespace

TEST(CardAudioMng, DummyAudioFollowsTheFrameSequence)
{
    BoardRig b(0x9091);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CAudioMng& a = *b.system().Audio();
    a.SetSystemFormat(10 | 1 << 8, 0);   // 720p at 59.94
    ASSERT_EQ(a.SeqMode(0), 6);
    ASSERT_EQ(b.ctrl->AudioConfigInput(0, 0), 0u);
    std::vector<uint8_t> anc(0x4000), pcm(256 + 16 * 6144);
    auto none = infoFor(0, 0);
    std::vector<uint32_t> counts;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(b.ctrl->ReadAudio(none.data(), anc.data(), pcm.data()), 0x08000003u);
        EXPECT_EQ(pcm[0], 4) << "four groups of 3-byte samples";
        EXPECT_EQ(pcm[16], 17);
        counts.push_back(get16(pcm, 22) / 3);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{801, 801, 800, 801, 801}));
    EXPECT_EQ(a.DummyCount(), 5);
    EXPECT_EQ(b.log.count("DummyAudio 0/0 (0,0) Err=0"), 5);
}

TEST(CardAudioMng, CapturedSamplesMustMatchTheFrameRate)
{
    BoardRig b(0x9091);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CAudioMng& a = *b.system().Audio();
    a.SetSystemFormat(10 | 1 << 8, 0);
    ASSERT_EQ(b.ctrl->AudioConfigInput(0, 0), 0u);
    const uint32_t address = 0x5C00000;
    struct Case
    {
        uint32_t samples;
        uint32_t result;
    };
    // 801 expected: strictly within 20 samples is a good frame.
    const Case cases[] = {{801, 0}, {782, 0}, {790, 0}, {781, 0x08000003}, {821, 0x08000003}, {820, 0}};
    std::vector<uint8_t> anc(0x4000), pcm(256 + 16 * 6144);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        auto block = groupZeroBlock(c.samples);
        b.rig.card->writeMemory(address, block.data(), block.size());
        auto info = infoFor(address, static_cast<uint32_t>(block.size()));
        EXPECT_EQ(b.ctrl->ReadAudio(info.data(), anc.data(), pcm.data()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(pcm[0], 1);
            EXPECT_EQ(get16(pcm, 22), c.samples * 3);
            EXPECT_EQ(pcm[256], 0x5A);
        }
    }
    // Units the parser refuses: group 8 and a 121-byte count are ignored.
    auto block = groupZeroBlock(801);
    uint8_t bad[256] = {};
    bad[0] = 17;
    bad[2] = 8;
    bad[6] = 120;
    bad[128] = 17;
    bad[128 + 6] = 121;
    block.insert(block.end(), bad, bad + 256);
    b.rig.card->writeMemory(address, block.data(), block.size());
    auto info = infoFor(address, static_cast<uint32_t>(block.size()));
    EXPECT_EQ(b.ctrl->ReadAudio(info.data(), anc.data(), pcm.data()), 0u);
    EXPECT_EQ(get16(pcm, 22), 801u * 3);
}

TEST(CardAudioMng, TimecodePacketsTakeTheirSlots)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CAudioMng& a = *b.system().Audio();
    struct Case
    {
        uint32_t formatIndex;
        uint16_t firstMask, secondMask;
    };
    const Case cases[] = {
        {2, 0x0001, 0x0003},   // 1080i: lines 9, 571, 600 to slots 0, 12, 13
        {0, 0x0002, 0x0000},   // 480i: every time code to slot 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formatIndex);
        a.SetSystemFormat(c.formatIndex | 1 << 8, 0);
        std::vector<uint8_t> anc(256 + 24 * 320, 0);
        anc[0] = 3;
        anc[4] = 1;   // host layout 1
        const uint16_t lines[3] = {9, 571, 600};
        for (int i = 0; i < 3; ++i) {
            anc[16 + 8 * i] = 65;
            anc[17 + 8 * i] = 0x60;
            anc[18 + 8 * i] = 0x60;
            put16(anc, 20 + 8 * i, lines[i]);
            put16(anc, 22 + 8 * i, 16);
            for (int d = 0; d < 16; ++d)
                anc[256 + 256 * i + d] = static_cast<uint8_t>((d + 1) << 4);
        }
        std::vector<uint8_t> block(0x20000, 0xEE);
        uint32_t timecode = 0, flag = 9, layout = 0, size = 0;   // port 0
        ASSERT_EQ(a.MeasureAudio(anc.data(), nullptr, block.data(), &timecode, &flag, nullptr, &layout, &size), 0u);
        EXPECT_EQ(block[0], 12);
        EXPECT_EQ(block[4] << 8 | block[5], c.firstMask);
        EXPECT_EQ(block[6] << 8 | block[7], c.secondMask);
        EXPECT_EQ(flag, 0u);
        // Digits in the high nibbles: frames 1 + (3 & 3) * 10, seconds 5 + 7 * 10 ...
        EXPECT_EQ(timecode & 0x3F, 31u);
        EXPECT_EQ(size, 0x4000u) << "no PCM";
    }
}

TEST(CardAudioMng, PcmInQuadsZeroAndTwoIsRefusedAfterSending)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    std::vector<uint8_t> pcm(256 + 16 * 6144, 0);
    pcm[0] = 9;
    for (int g : {0, 8}) {
        pcm[16 + 8 * g] = 17;
        put16(pcm, 22 + 8 * g, 2403);
    }
    b.ctrl->board->clear();
    uint32_t sync = 0;
    EXPECT_EQ(b.ctrl->WriteAudio(nullptr, pcm.data(), 0, 0, 0, 0x10001, &sync), 0x42000004u);
    auto blocks = b.ctrl->board->blocks();
    ASSERT_FALSE(blocks.empty());
    const auto& sent = blocks.back();
    EXPECT_EQ(wordAt(sent, 4) & 0xFFFF, 0x2024u);
    EXPECT_EQ(wordAt(sent, 16 + 4 * 2), 0u) << "no quad layout";
    EXPECT_EQ(wordAt(sent, 16 + 4 * 7), 0u) << "packed size 0";
    EXPECT_EQ(wordAt(sent, 16 + 4 * 4), 0x5000000u) << "first block of ring 0";
    // Quads 0 and 1 are a layout.
    pcm[0] = 5;
    std::memset(&pcm[16 + 64], 0, 8);
    pcm[16 + 8 * 4] = 17;
    put16(pcm, 22 + 8 * 4, 2403);
    EXPECT_EQ(b.ctrl->WriteAudio(nullptr, pcm.data(), 0, 0, 0, 0x10001, &sync), 0u);
    const auto after = b.ctrl->board->blocks();
    ASSERT_FALSE(after.empty());
    const auto& next = after.back();
    EXPECT_EQ(wordAt(next, 16 + 4 * 2), 3u);
    EXPECT_EQ(wordAt(next, 16 + 4 * 7), 2u * 2560 + 256);
    EXPECT_EQ(wordAt(next, 16 + 4 * 15), 801u);
    EXPECT_EQ(wordAt(next, 16 + 4 * 4), 0x5020000u) << "next ring block";
}

TEST(CardAudioMng, UltraHdDoublesTheFirstOutputRingOnce)
{
    BoardRig b(0x9091);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CAudioMng& a = *b.system().Audio();
    uint32_t size = a.OutputRing(0).size;
    a.SetSystemFormat(50, 0);
    EXPECT_EQ(a.OutputRing(0).size, 2 * size);
    a.SetSystemFormat(51, 0);
    EXPECT_EQ(a.OutputRing(0).size, 2 * size);
    a.SetSystemFormat(2, 0);
    EXPECT_EQ(a.OutputRing(0).size, size);
}

TEST(CardAudioMng, OutputAndChannelSetupWaitForTheFirmware)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    EXPECT_EQ(b.ctrl->AudioConfigOutput(0, 0x10001), 0u) << "confirmed, then the channel started";
    EXPECT_EQ(b.ctrl->AudioConfigOutput(0, 0x1), 0x83000005u) << "no port";
    EXPECT_EQ(b.ctrl->AudioConfigChannel(1 | 0x10000, 0, 0x61, 0x62, 9, 571, 0, nullptr), 0u);
    uint8_t status[4 + 12 * 8];
    std::memset(status, 0xEE, sizeof status);
    ASSERT_EQ(b.ctrl->AudioConfigChannel(1 | 0x10 | 0x10000, 0, 0, 0, 0, 0, 0, status), 0u);
    EXPECT_EQ(status[0], 0x03) << "channel mask";
    EXPECT_EQ(status[4], 1) << "channel 0 enabled";
    EXPECT_EQ(status[5], 0x10);
    EXPECT_EQ(status[8], 0x20);
    EXPECT_EQ(status[12 + 1], 0x11) << "channel 1";
    EXPECT_EQ(status[20], 0) << "channel 2 not in the mask";
    EXPECT_EQ(b.ctrl->AudioConfigChannel(4, 0, 0, 0, 0, 0, 0, nullptr), 0x88000007u) << "kind 4";
    EXPECT_EQ(b.ctrl->AudioConfigChannel(1, 10, 0, 0, 0, 0, 0, nullptr), 0x88000007u) << "channel 10";
    ShortWaits waits(30);
    b.firmware.setSilent(0x2024, true);
    b.firmware.setSilent(0x2022, true);
    EXPECT_EQ(b.ctrl->AudioConfigOutput(0, 0x20001), 0x8800000Du);
    EXPECT_EQ(b.ctrl->AudioConfigChannel(1 | 0x10, 0, 0, 0, 0, 0, 0, status), 0x8800000Du);
}
