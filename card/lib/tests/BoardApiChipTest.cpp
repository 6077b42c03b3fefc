// The board API's encoder and decoder operations reach the chip that their
// chip argument or decoder handle names, on a simulated card.
#include "BoardRig.h"

using namespace libtest;

namespace {

// Chip 0 an encoder, chip 1 a decoder, chips 2 and 3 unused.
struct ChipBoard : BoardRig
{
    ChipBoard() : BoardRig(0x90C0)
    {
        EXPECT_EQ(initialise(), 0u);
        EXPECT_EQ(ctrl->SetSystemFormat(2, 1, 0, 0, 255), 0u);
        EXPECT_EQ(ctrl->InitSystem(0, 0x21, 0), 0u);
    }
};

} // namespace

TEST(CardBoardApiChips, EncoderOperationsGoToTheNamedEncoderChip)
{
    ChipBoard b;
    uint32_t area = 0;
    EXPECT_EQ(b.ctrl->EncOpen(1, reinterpret_cast<qtx60::Arg>(&area)), 0x8A000005u) << "chip 1 decodes";
    EXPECT_EQ(b.ctrl->EncOpen(2, reinterpret_cast<qtx60::Arg>(&area)), 0x8A000005u) << "chip 2 unused";
    ASSERT_EQ(b.ctrl->EncOpen(0, reinterpret_cast<qtx60::Arg>(&area)), 0u);
    EXPECT_EQ(area, b.system().Chips()->AreaSize(0));
    EXPECT_TRUE(b.system().Chips()->Encoder(0)->IsOpen());

    // The chip argument sits in a different place for each operation.
    EXPECT_EQ(b.ctrl->EncSetBitRate(50000000, 1, 0, 0), 0u);
    uint32_t fixed = 7;
    EXPECT_EQ(b.ctrl->EncGetBitRate(reinterpret_cast<qtx60::Arg>(&fixed), 0), 50000000u);
    EXPECT_EQ(b.ctrl->EncSetBitRate(50000000, 1, 0, 1), 0x8A000005u);
    EXPECT_EQ(b.ctrl->EncGetLastPicture(0), 0xFFFFFFFFu) << "nothing begun";
    EXPECT_EQ(b.ctrl->EncClose(0), 0u);
    EXPECT_FALSE(b.system().Chips()->Encoder(0)->IsOpen());
}

TEST(CardBoardApiChips, DecoderOperationsGoToTheChipOfTheHandle)
{
    ChipBoard b;
    int32_t handle = -1;
    EXPECT_EQ(b.ctrl->DecOpenChannel(reinterpret_cast<qtx60::Arg>(&handle), 0), 0x8B000003u) << "chip 0 encodes";
    EXPECT_EQ(b.ctrl->DecOpenChannel(reinterpret_cast<qtx60::Arg>(&handle), 16), 0x8B000003u);
    // Any decoder: the first chip that opens one.
    ASSERT_EQ(b.ctrl->DecOpenChannel(reinterpret_cast<qtx60::Arg>(&handle), static_cast<qtx60::Arg>(-1)), 0u);
    EXPECT_EQ(handle & 0xF, 1) << "the handle names chip 1";
    int32_t second = 5;
    EXPECT_NE(b.ctrl->DecOpenChannel(reinterpret_cast<qtx60::Arg>(&second), 1), 0u) << "its one channel is taken";
    EXPECT_EQ(second, -1);
    EXPECT_EQ(b.ctrl->DecStop(0), 0x8B000003u) << "a handle of chip 0";
    EXPECT_EQ(b.ctrl->DecGetSpeed(static_cast<qtx60::Arg>(handle)), 100u) << "normal speed until told";
    qtx60::EsRecord none{};
    none.handle = 2;
    EXPECT_EQ(b.ctrl->DecSetEs(reinterpret_cast<qtx60::Arg>(&none), 0), 0x8B000003u) << "handle from the record";
    EXPECT_EQ(b.ctrl->DecSetEs(0, 0), 0x88000007u);
}

TEST(CardBoardApiChips, ReservedAndUnsupportedSlots)
{
    ChipBoard b;
    EXPECT_EQ(b.ctrl->ChipReserved59(1, 2, 3, 4, 5, 6), 0u);
    EXPECT_EQ(b.ctrl->ChipReserved73(), 0u);
    EXPECT_EQ(b.ctrl->ChipUnsupported69(), 0x8800000Cu);
    EXPECT_EQ(b.ctrl->ChipUnsupported70(1, 2), 0x8800000Cu);
    EXPECT_EQ(b.ctrl->DecUnsupported(1, 1, 1, 1, 1), 0x8200000Eu);

    // Before the board is opened there is no chip manager.
    TestCtrl* bare = new TestCtrl;
    EXPECT_EQ(bare->ChipReserved59(0, 0, 0, 0, 0, 0), 0x8800000Bu);
    EXPECT_EQ(bare->EncClose(0), 0x8800000Bu);
    bare->Release();
}
