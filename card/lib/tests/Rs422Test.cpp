// RS-422 ports on the simulated deck: transmit ids, replies matched to the
// transmit that asked for them, and the ring of cyclic data.
#include "BoardRig.h"

#include <atomic>

using namespace libtest;

namespace {

std::atomic<int> g_cyclicCalls{0};
void onCyclic(void*) { ++g_cyclicCalls; }

} // namespace

TEST(CardRs422, TransmitIdsWrapAfter65535)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    qtx60::CRs422Lib* port = b.system().Rs422()->Port(0);
    ASSERT_NE(port, nullptr);
    uint32_t id = 0;
    for (int i = 0; i < 65535; ++i)
        id = port->NextId();
    EXPECT_EQ(id, 65535u);
    EXPECT_EQ(port->NextId(), 0u);
    EXPECT_EQ(port->NextId(), 1u);
    EXPECT_EQ(port->TakeId(), 1u) << "oldest first";
}

TEST(CardRs422, RepliesAreMatchedToTheirTransmit)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    b.firmware.setDeckStatus({0x20, 0x00, 0x81, 0x00});
    const uint8_t statusSense[3] = {0x61, 0x20, 0x04};
    ASSERT_EQ(b.ctrl->Rs422Send(statusSense, 3, 1, 1), 0u);
    uint8_t reply[56] = {};
    ASSERT_EQ(b.ctrl->Rs422ReadReply(reply, 1, 1), 0u);
    // Handed over as the firmware wrote it: big-endian words.
    EXPECT_EQ(std::vector<uint8_t>(reply + 16, reply + 24),
              (std::vector<uint8_t>{0x00, 0x20, 0x20, 0x74, 0x00, 0x00, 0x00, 0x81}));
    EXPECT_EQ(wordAt(std::vector<uint8_t>(reply, reply + 56), 52), 1u) << "the transmit's id";

    // A transmit without a reply wanted queues no id: the next reply
    // awaited is the one to id 2, and the deck's first answer (id 0) is
    // passed over until the wait ends.
    const uint8_t play[2] = {0x20, 0x01};
    ASSERT_EQ(b.ctrl->Rs422Send(play, 2, 1, 0), 0u);
    ASSERT_EQ(b.ctrl->Rs422Send(play, 2, 1, 1), 0u);
    EXPECT_EQ(b.ctrl->Rs422ReadReply(reply, 1, 1), 0x88000006u);
    EXPECT_EQ(b.log.count("ERR RD RS422 TIMEOUT"), 1);
    // A plain receive takes whatever reply comes: the one to id 2.
    ASSERT_EQ(b.ctrl->Rs422ReadReply(reply, 1, 2), 0u);
    EXPECT_EQ(reply[19], 0x10);
    EXPECT_EQ(wordAt(std::vector<uint8_t>(reply, reply + 56), 52), 2u);
    EXPECT_EQ(b.ctrl->Rs422ReadReply(reply, 4, 2), 0xC0000002u) << "no such port";
}

TEST(CardRs422, CyclicRingKeepsTheNewestEntries)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    std::vector<uint8_t> ring(64, 0);
    int context = 0;
    EXPECT_EQ(b.ctrl->Rs422SetCyclicRing(onCyclic, &context, ring.data(), 48, 2), 0x88000007u);
    EXPECT_EQ(b.ctrl->Rs422SetCyclicRing(onCyclic, &context, ring.data(), 0, 2), 0x88000007u);
    EXPECT_EQ(b.ctrl->Rs422SetCyclicRing(nullptr, &context, ring.data(), 48, 2), 0u) << "delivery off";
    ASSERT_EQ(b.ctrl->Rs422SetCyclicRing(onCyclic, &context, ring.data(), 64, 2), 0u);
    g_cyclicCalls = 0;
    const uint8_t request[3] = {0x61, 0x0C, 0x03};
    ASSERT_EQ(b.ctrl->Rs422SendLong(request, 3, 2, 1, 0, 0, 0), 0u);
    b.rig.card->advanceFrames(5);
    ASSERT_TRUE(cardtest::eventually([&] { return g_cyclicCalls == 5; }));
    uint32_t count = 0;
    uint8_t entry[16] = {};
    ASSERT_EQ(b.ctrl->Rs422FetchCyclic(entry, &count, 2), 0u);
    EXPECT_EQ(count, 4u) << "five results into four entries";
    EXPECT_EQ(entry[0], 1) << "the oldest was dropped";
    EXPECT_EQ(entry[2], 2) << "port";
    uint32_t first;
    std::memcpy(&first, entry + 4, 4);
    EXPECT_EQ(first, 0x74040123u) << "the first reply bytes, first byte most significant";
    ASSERT_EQ(b.ctrl->Rs422FetchCyclic(nullptr, &count, 2), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(b.ctrl->Rs422FetchCyclic(entry, &count, 7), 0x88000007u);
}

TEST(CardRs422, OtherBoardsHaveNoPorts)
{
    BoardRig b(0x9091);
    ASSERT_EQ(b.initialise(), 0u);
    const uint8_t play[2] = {0x20, 0x01};
    EXPECT_EQ(b.ctrl->Rs422Send(play, 2, 0, 0), 0x8800000Bu);
    EXPECT_EQ(b.ctrl->Rs422Config(1, 0), 0x8800000Bu);
}
