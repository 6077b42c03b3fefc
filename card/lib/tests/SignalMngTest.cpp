// Signal manager: system and link formats, reference phase shifts, the
// input check against the firmware, IO port set-up and its answers.
#include "BoardRig.h"

using namespace libtest;

TEST(CardSignalMng, SystemFormatSelection)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    auto& s = b.system().Signal();
    struct Case
    {
        uint32_t format, modeBits, wide, reference;
        uint32_t result;
        uint8_t index, fractional, wideOut;
        int32_t lineLength, refFormat, refMode;
    };
    const Case cases[] = {
        {0x7F, 1, 0, 255, 0x42000002, 2, 1, 0, 2200, 0x7F, 0},   // unknown: row 2, other fields still set
        {3, 1, 1, 255, 0, 3, 1, 1, 2640, 3, 0},                 // free run keeps nibble 1 at 50 Hz
        {3, 7, 0, 254, 0, 3, 0, 0, 2640, 3, 4},                 // nibble 7: 50 Hz is integer
        {10, 7, 0, 0, 0, 10, 1, 0, 1650, 0, 2},                 // SD reference
        {6, 0, 0, 0x99, 0x42000003, 6, 1, 0, 2750, 6, 0},       // unknown reference
        {14, 0, 0, 2, 0, 14, 0, 0, 4125, 2, 3},                 // 720p 24: 5/2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(s.SetSystemFormat(c.format, c.modeBits, c.wide, c.reference), c.result);
        EXPECT_EQ(s.formatIndex, c.index);
        EXPECT_EQ(s.fractional, c.fractional);
        EXPECT_EQ(s.wide, c.wideOut);
        EXPECT_EQ(s.lineLength, c.lineLength);
        EXPECT_EQ(s.refFormat, c.refFormat);
        EXPECT_EQ(s.refMode, c.refMode);
    }
    s.refLock = 1;
    EXPECT_EQ(s.SetSystemFormat(2, 0, 0, 3), 0x42000003u) << "locked reference must match";
    EXPECT_EQ(s.SelectReference(1, 2), 0x42000003u);
    EXPECT_EQ(s.refFormat, 2);
    s.refLock = 0;
    EXPECT_EQ(s.SelectReference(2, 1), 0x42000002u);
    EXPECT_EQ(s.refFormat, 255);
    EXPECT_EQ(s.SelectReference(3, 9), 0u);
    EXPECT_EQ(s.refFormat, 14);
    EXPECT_EQ(s.SetLinkFormat(3, 8), 0u);
    EXPECT_EQ(s.lineLength, 1980);
    EXPECT_EQ(s.fractional, 0);
    EXPECT_EQ(s.SetLinkFormat(3, 1), 0x42000002u);
}

TEST(CardSignalMng, ReferencePhaseWrapsAroundTheLine)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    ASSERT_EQ(b.system().Signal().lineLength, 2200);
    struct Case
    {
        int32_t phase, line;
        uint32_t refMode;
        uint32_t result;
        int32_t sentPhase, sentLine;
    };
    const Case cases[] = {
        {-1105, 0, 0, 0, 1095, -1},
        {1100, 0, 0, 0, -1100, 1},
        {-1100, 0, 0, 0, -1100, 0},
        {1111, 0, 0, 0x88000007, 0, 0},
        {-1100, 0, 5, 0, 1088, -1},   // mode 5 shifts by 12 first
        {0, 127, 0, 0, 0, 127},
        {1100, 127, 0, 0x88000007, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        b.system().Signal().refMode = static_cast<int32_t>(c.refMode);
        b.ctrl->board->clear();
        EXPECT_EQ(b.ctrl->ShiftReference(c.phase, c.line, 0, 0, 0, 0), c.result);
        auto blocks = b.ctrl->board->blocks();
        if (c.result != 0) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(wordAt(blocks[0], 4) & 0xFFFF, 0x2020u);
        EXPECT_EQ(static_cast<int32_t>(wordAt(blocks[0], 16)), c.sentPhase);
        EXPECT_EQ(static_cast<int32_t>(wordAt(blocks[0], 20)), c.sentLine);
    }
}

TEST(CardSignalMng, InputCheckTriesCandidatesWhileASignalIsUnlocked)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    struct Case
    {
        uint32_t answer;
        uint32_t result, format, checks;
    };
    const Case cases[] = {
        {0x01100300, 0, 3, 1},             // locked at once: the detected format
        {0x00000000, 0x88000008, 255, 1},  // no signal: stop
        {0x00100000, 0x8800000A, 255, 3},  // signal, never locked: all three candidates
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        b.firmware.setInputSignal(c.answer);
        uint32_t before = b.firmware.count(0x2007);
        uint32_t format = 0;
        EXPECT_EQ(b.ctrl->DetectInputFormat(&format), c.result);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(b.firmware.count(0x2007) - before, c.checks);
    }
    EXPECT_EQ(b.ctrl->DetectInputFormat(nullptr), 0x88000007u);
    ShortWaits waits(30);
    b.firmware.setSilent(0x2007, true);
    uint32_t format = 0;
    EXPECT_EQ(b.ctrl->DetectInputFormat(&format), 0x88000009u);
}

TEST(CardSignalMng, IoPortAnswers)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    uint32_t answer = 0;
    ASSERT_EQ(b.ctrl->ConfigIoPort(0x0302, 2, 1, &answer), 0u);   // fraction 3 on 1080i 60 becomes 1
    auto blocks = b.ctrl->board->blocks();
    ASSERT_FALSE(blocks.empty());
    const auto& sent = blocks.back();
    EXPECT_EQ(wordAt(sent, 4) & 0xFFFF, 0x2027u);
    EXPECT_EQ(wordAt(sent, 16), 2u) << "format";
    EXPECT_EQ(wordAt(sent, 20), 1u) << "fraction";
    EXPECT_EQ(wordAt(sent, 24), 2u) << "direction";
    EXPECT_EQ(wordAt(sent, 28), 1u) << "port";
    EXPECT_EQ(answer >> 28, 1u);
    EXPECT_EQ(b.ctrl->GetIoPortMode(1), 2u);

    // State bits 0 are stored as 15.
    b.firmware.setIoPortState(0x4);
    ASSERT_EQ(b.ctrl->ConfigIoPort(0x0002, 1, 2, &answer), 0u);
    EXPECT_EQ(answer >> 28, 15u);
    // All ones: the port could not transmit.
    b.firmware.setIoPortState(0);
    EXPECT_EQ(b.ctrl->ConfigIoPort(0x0002, 1, 3, &answer), 0x8C000002u);
    EXPECT_EQ(b.log.count("IO[3] TX FAILED"), 1);
    EXPECT_EQ(b.ctrl->GetIoPortMode(3), 0u);
    EXPECT_EQ(b.ctrl->ConfigIoPort(0x0055, 1, 0, &answer), 0x8C000002u) << "unknown format";
    EXPECT_EQ(b.ctrl->ConfigIoPort(0x0002, 4, 0, &answer), 0x88000007u);
    EXPECT_EQ(b.ctrl->ConfigIoPort(0x0002, 1, 4, &answer), 0x88000007u);
}

TEST(CardChipMng, ChipModesAndChannels)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CTeskMng& chips = *b.system().Chips();
    // Nibble 5 on chip 1: chip 0 keeps its new encoder.
    EXPECT_EQ(chips.AssignChips(0x51), 0x88000005u);
    EXPECT_NE(chips.Encoder(0), nullptr);
    EXPECT_EQ(chips.GetChipModes(), 0x1u);
    EXPECT_EQ(chips.AssignChips(0x2121), 0u);
    EXPECT_EQ(chips.GetChipModes(), 0x2121u);
    EXPECT_EQ(chips.GetChannelCount(1), 2u);
    EXPECT_EQ(chips.GetChannelCount(2), 2u);
    EXPECT_EQ(chips.GetChannelChip(1, 1), 2);
    EXPECT_EQ(chips.GetChannelChip(2, 1), 3);
    EXPECT_EQ(chips.GetChannelChip(2, 2), -1);
    EXPECT_EQ(b.ctrl->GetChipMode(3), 2);
    EXPECT_EQ(b.ctrl->GetChipMode(4), -1);
    // Releasing chip 3 shows the function of chip 2 in the active word.
    EXPECT_EQ(chips.AssignChips(0x3000), 0u);
    EXPECT_EQ(chips.GetChipModes(), 0x4121u);
    EXPECT_EQ(chips.GetActiveChipModes(), 0x1121u);
    EXPECT_EQ(chips.Decoder(3), nullptr);
    // Encoders are numbered by their chip; a replaced encoder takes the
    // area in force.
    EXPECT_EQ(chips.Encoder(2)->CommandChip(), 2u);
    EXPECT_EQ(chips.Encoder(2)->AreaStart(), 0x2900000u);
    // A 4K system gives a decoder four areas' worth from its own start.
    chips.ConfigureSystem(50, 0, 1, 0, 0);
    EXPECT_EQ(chips.AssignChips(0x2), 0u);
    EXPECT_EQ(chips.Decoder(0)->AreaStart(), 0x200000u);
    EXPECT_EQ(chips.Decoder(0)->AreaSize(), 4u * 0x1380000);
}

TEST(CardChipMng, TwoChipBoardNumbersEncodersAfterSetup)
{
    BoardRig b(0x9091);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CTeskMng& chips = *b.system().Chips();
    EXPECT_EQ(chips.AssignChips(0x11), 0u);
    EXPECT_EQ(chips.Encoder(1)->CommandChip(), 0u);
    EXPECT_EQ(chips.Encoder(1)->SequenceChip(), 1u);
    EXPECT_EQ(chips.GetChipMode(2), -1);
}
