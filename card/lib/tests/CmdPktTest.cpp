// Firmware command packets: the 256-byte block each builder hands the
// driver, the initialisation copy in the driver, and the result ring.
#include "LibraryRig.h"

#include <functional>

using namespace cardtest;
using namespace libtest;

namespace {

constexpr uint32_t X = 0xFFFFFFFFu;

struct Golden
{
    const char* name;
    std::function<uint32_t(qtx60::CCmdPkt&)> build;
    std::vector<uint32_t> words;   // the packet; the rest of the block is zero
};

std::vector<uint32_t> blockWords(const std::vector<uint8_t>& block)
{
    std::vector<uint32_t> w(64);
    std::memcpy(w.data(), block.data(), 256);
    return w;
}

} // namespace

TEST(CardLibraryPackets, EveryBuilderSendsItsGoldenBlock)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    rig.card->setAutoAnswer(false);
    // Created after Open: device index 0 in the top byte of system words.
    qtx60::CCmdPkt pkt(&board);
    static const uint8_t tc[4] = {1, 2, 3, 4};
    static const uint32_t rs[6] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00, 0x01020304, 0x05060708};

    const std::vector<Golden> table = {
        {"BbdSet", [](auto& p) { return p.BbdSet(3, 1920, 1080, 2, 5, 7, 10, 11); },
         {40, 0x00002010, 10, 11, 3, 1920, 1080, 2, 5, 7}},
        {"BbdOut", [](auto& p) { return p.BbdOut(1, 1, 2, 1, 3); }, {44, 0x2011, X, X, 1, 1, 2, 1, 3, 0xFF, 0}},
        {"OutBbd", [](auto& p) { return p.OutBbd(2, 0x1000, 0x800, 0x0A05, 1, 0x80000007, 9); },
         {44, 0x2012, 9, X, 2, 0x1000, 0x800, 5, 0, 1, 0x80000007}},
        {"Filter type 1 goes as 2", [](auto& p) { return p.Filter(1 << 2, 1); }, {28, 0x2014, X, X, 4, 2, 0}},
        {"Filter type 2 goes as 1", [](auto& p) { return p.Filter(1, 2); }, {28, 0x2014, X, X, 1, 1, 0}},
        {"Filter type 7 unchanged", [](auto& p) { return p.Filter(1, 7); }, {28, 0x2014, X, X, 1, 7, 0}},
        {"RefSft", [](auto& p) { return p.RefSft(-3, 2, 4, 5, 6, 7); },
         {40, 0x2020, X, X, 0xFFFFFFFD, 2, 4, 5, 6, 7}},
        {"SelTc", [](auto& p) { return p.SelTc(0x00ABCDEF); }, {28, 0x2021, X, 0, 0xEF, 0xCD, 0xAB}},
        {"AumIn", [](auto& p) { return p.AumIn(2, 16, 3); }, {36, 0x2023, X, X, 2, 16, 0, 0, 3}},
        {"Resize", [](auto& p) { return p.Resize(0x0F, 2, 1, 3, 1, 4); }, {40, 0x2025, X, 0, 0x0F, 2, 1, 3, 1, 4}},
        {"VPath", [](auto& p) { return p.VPath(5, true, 6, false, 7, true, 21, 20); },
         {44, 0x2026, 20, 21, 0x101, 5, 0, 7, 0, 0, 0}},
        {"BbdIn", [](auto& p) { return p.BbdIn(1, 12, 0, 3); }, {32, 0x2027, X, X, 12, 0, 3, 1}},
        {"Rs422Tx", [](auto& p) { return p.Rs422Tx(2, rs, 9, 5); },
         {52, 0x2070, X, X, 0x44332211, 0x88776655, 0xCCBBAA99, 0x00FFEEDD, 0x04030201, 0x08070605, 9, 2, 5}},
        {"Rs422Rx", [](auto& p) { return p.Rs422Rx(3, 1); }, {24, 0x2071, X, X, 3, 1}},
        {"Rs422Tx long", [](auto& p) { return p.Rs422TxLong(1, rs, 12, 6, 7, 8, 9); },
         {52, 0x2072, X, X, 0x44332211, 0x88776655, 0xCCBBAA99, 12, 1, 6, 7, 8, 9}},
        {"Rs422Cfg", [](auto& p) { return p.Rs422Cfg(0, 0x12); }, {24, 0x2073, X, X, 0, 0x12}},
        {"EncBgn with timecode", [](auto& p) { return p.EncBgn(1, 100, tc, 2, 3); },
         {40, 0x00010106, 100, 0x01020304, 1, 0, 2, 3, X, 0}},
        {"EncBgn without timecode", [](auto& p) { return p.EncBgn(0, X, nullptr, 0, 0); },
         {40, 0x00000106, X, X, 0, 0, 0, 0, X, 0}},
        {"EncTerm", [](auto& p) { return p.EncTerm(2, 200, tc, 1, 2, 3); },
         {32, 0x00020107, 200, 0x01020304, 2, 1, 2, 3}},
        {"DecLcal", [](auto& p) { return p.DecLcal(1, 2, 3); }, {28, 0x00010113, X, X, 1, 2, 3}},
        {"DecBgn", [](auto& p) { return p.DecBgn(3, 77); }, {20, 0x00030203, 77, X, 3}},
        {"DecTerm", [](auto& p) { return p.DecTerm(1, 4); }, {24, 0x00010204, X, X, 1, 4}},
        {"DecStep", [](auto& p) { return p.DecStep(1, -1, 2); }, {28, 0x00010208, X, X, 1, X, 2}},
        {"DecSped", [](auto& p) { return p.DecSped(1, 200, 0); }, {28, 0x00010209, X, X, 1, 200, 0}},
        {"ClrBuff", [](auto& p) { return p.ClrBuff(2, 1); }, {24, 0x0002020D, X, X, 2, 1}},
        {"DecScrb at -1", [](auto& p) { return p.DecScrb(1, -1, 5, 6, 7); },
         {36, 0x00010211, X, X, 1, 0x7FFFFFFF, 5, 6, 7}},
        {"DecScrb at 0", [](auto& p) { return p.DecScrb(1, 0, 5, 6, 7); },
         {36, 0x00010211, X, X, 1, 0x80000000, 5, 6, 7}},
        {"DecInfo", [](auto& p) { return p.DecInfo(1); }, {20, 0x00010213, X, X, 1}},
        {"StrmInf", [](auto& p) { return p.StrmInf(0x102); }, {20, 0x00020214, X, X, 0x102}},
        {"RdReg", [](auto& p) { return p.RdReg(0x400, 16); }, {256, 0x2061, X, X, 0xFF, 0x400, 16}},
    };
    for (const Golden& g : table) {
        SCOPED_TRACE(g.name);
        board.clear();
        rig.card->clearLog();
        ASSERT_EQ(g.build(pkt), 0u);
        auto blocks = board.blocks();
        ASSERT_EQ(blocks.size(), 1u);
        std::vector<uint32_t> expected(64, 0);
        std::copy(g.words.begin(), g.words.end(), expected.begin());
        EXPECT_EQ(blockWords(blocks[0]), expected);
        // The card receives the packet stamped with the handle's client.
        auto packets = rig.card->commandPackets();
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_EQ(packets[0].size(), g.words[0] / 4);
        EXPECT_EQ(packets[0][1], g.words[1] & 0x00FFFFFF);
    }
}

TEST(CardLibraryPackets, CallerPreparedPacketsAndTheStoredInitialisation)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    rig.card->setAutoAnswer(false);
    qtx60::CCmdPkt pkt(&board);

    uint32_t init[16] = {};
    for (int i = 4; i < 16; ++i)
        init[i] = 0x100 + i;
    init[15] = 0;   // Opt: no replacement
    ASSERT_EQ(pkt.Init(init), 0u);
    EXPECT_EQ(init[0], 64u);
    EXPECT_EQ(init[1], 0x2002u);
    uint32_t header[4];
    uint8_t stored[48];
    ASSERT_EQ(board.GetConfigData2(header, stored, 48, 0), 0u);
    EXPECT_EQ(header[0], 64u) << "the first initialisation is kept";

    uint32_t second[16] = {};
    second[4] = 0xBEEF;
    ASSERT_EQ(pkt.Init(second), 0u);
    ASSERT_EQ(board.GetConfigData2(header, stored, 48, 0), 0u);
    uint32_t first;
    std::memcpy(&first, stored, 4);
    EXPECT_EQ(first, 0x104u) << "a later one does not replace it";
    second[15] = 1;
    ASSERT_EQ(pkt.Init(second), 0u);
    ASSERT_EQ(board.GetConfigData2(header, stored, 48, 0), 0u);
    std::memcpy(&first, stored, 4);
    EXPECT_EQ(first, 0xBEEFu) << "unless asked to";

    uint32_t enc[17] = {};
    enc[16] = 0x77;
    ASSERT_EQ(pkt.EncInit(3, enc), 0u);
    EXPECT_EQ(enc[1], 0x00030103u);
    EXPECT_EQ(enc[4], 3u);
    uint32_t seq[28] = {};
    ASSERT_EQ(pkt.EncSeq(2, 1, seq), 0u);
    EXPECT_EQ(seq[0], 112u);
    EXPECT_EQ(seq[5], 1u);
    uint32_t aum[48] = {};
    ASSERT_EQ(pkt.AumOut(aum, 4, 5), 0u);
    EXPECT_EQ(aum[0], 192u);
    EXPECT_EQ(aum[2], 4u);
    uint32_t inf[12] = {};
    ASSERT_EQ(pkt.AumInf(inf), 0u);
    EXPECT_EQ(inf[0], 48u);
    auto packets = rig.card->commandPackets();
    ASSERT_GE(packets.size(), 4u);
    EXPECT_EQ(packets[packets.size() - 4].back(), 0x77u);
    EXPECT_EQ(pkt.VPath(1, false, 2, false, 3, false, 0, 0), qtx60::kNoValidPathValue);
}

TEST(CardLibraryPackets, ResultRingSlotsWrapAndSizesAreChecked)
{
    static std::vector<uint32_t> calls;
    calls.clear();
    qtx60::CCmdPkt pkt(nullptr);
    std::vector<uint8_t> ring(4096);
    auto callback = [](uint32_t user) { calls.push_back(user); };
    EXPECT_EQ(pkt.SetResultRing(callback, 7, ring.data(), 768), 0x88000007u);
    EXPECT_EQ(pkt.SetResultRing(callback, 7, ring.data(), 300), 0x88000007u);
    EXPECT_EQ(pkt.SetResultRing(callback, 7, ring.data(), 0), 0x88000007u);
    ASSERT_EQ(pkt.SetResultRing(callback, 7, ring.data(), 4096), 0u);
    uint8_t record[256];
    for (int i = 0; i < 17; ++i) {
        std::memset(record, i + 1, sizeof record);
        pkt.PutResultRing(record);
    }
    EXPECT_EQ(ring[0], 17) << "the seventeenth result lands in slot 0";
    EXPECT_EQ(ring[256], 2);
    uint32_t index = 0;
    pkt.GetResultRingIndex(&index);
    EXPECT_EQ(index, 17u);
    EXPECT_EQ(calls.size(), 17u);
    EXPECT_EQ(calls[0], 7u);
    EXPECT_EQ(pkt.SetResultRing(nullptr, 0, nullptr, 5), 0u);
    pkt.PutResultRing(record);
    EXPECT_EQ(calls.size(), 17u) << "cleared: nothing delivered";
}
