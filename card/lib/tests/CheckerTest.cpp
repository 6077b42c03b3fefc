// Transmit and receive checkers fed frame records directly, as the checker
// thread hands them over.
#include "BoardRig.h"
#include "CBbTxChecker.h"
#include "CRxChecker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace qtx60;

struct Record
{
    uint8_t state[256] = {};
    uint8_t log[256] = {};
    void host(size_t at, uint32_t v) { std::memcpy(state + at, &v, 4); }
    void be(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            state[at + i] = uint8_t(v >> (24 - 8 * i));
    }
};

template <typename Base>
struct Fed : Base
{
    explicit Fed(IVmx214Ctrl* ctrl = nullptr) : Base(ctrl, nullptr) {}
    using Base::CheckFrame;
};

struct FedTx : CBbTxChecker
{
    FedTx() : CBbTxChecker(nullptr, nullptr) {}
    using CBbTxChecker::CheckFrame;
};

std::vector<uint32_t> g_calls;
void Note(uint32_t user) { g_calls.push_back(user); }

TEST(CardTxChecker, ReadingBelowThresholdCallsOnlyForNewestEntry)
{
    struct Case { uint32_t reading; uint32_t remaining; bool called; };
    for (const Case c : {Case{7, 1, true}, Case{8, 1, false}, Case{0, 0, true}, Case{7, 2, false}}) {
        FedTx tx;
        tx.SetWatch(10, 0, Note, 42, 8);
        g_calls.clear();
        Record r;
        r.host(152, c.reading << 16);  // channel 10 is byte 2
        tx.CheckFrame(r.state, r.log, c.remaining);
        EXPECT_EQ(g_calls.size(), c.called ? 1u : 0u) << c.reading << " " << c.remaining;
    }
}

TEST(CardTxChecker, WatchSetsCountAndSecondSetReadsItsOwnByte)
{
    FedTx tx;
    tx.SetWatch(8, 1, Note, 5, 3);
    tx.SetWatch(11, 0, Note, 6, 8);
    tx.SetWatch(12, 0, Note, 7, 8);  // not a transmit channel
    tx.SetWatch(7, 1, Note, 7, 8);
    EXPECT_EQ(tx.CountWatches(), 2);
    g_calls.clear();
    Record r;
    r.host(152, 0xFF000000);  // channel 11 full
    r.state[121] = 2;
    tx.CheckFrame(r.state, r.log, 1);
    EXPECT_EQ(g_calls, std::vector<uint32_t>{5});
    tx.SetWatch(8, 1, nullptr, 0, 0);
    EXPECT_EQ(tx.CountWatches(), 1);
}

TEST(CardTxChecker, Qtx60CallsEveryWatchForEveryEntry)
{
    struct FedQ : CBbTxCheckerQtx60
    {
        FedQ() : CBbTxCheckerQtx60(nullptr, nullptr) {}
        using CBbTxCheckerQtx60::CheckFrame;
    } tx;
    EXPECT_EQ(tx.Variant(), 4u);
    tx.SetWatch(9, 0, Note, 1, 8);
    tx.SetWatch(9, 1, Note, 2, 0);
    g_calls.clear();
    Record r;
    r.host(152, 0xFFFFFFFF);
    tx.CheckFrame(r.state, r.log, 3);
    tx.CheckFrame(r.state, r.log, 2);
    EXPECT_EQ(g_calls, (std::vector<uint32_t>{1, 2, 1, 2}));
}

int32_t Open(CRxChecker& rx, int32_t flags, int32_t port, int32_t addr = -1, int32_t fourth = -1,
             int32_t block = -1, StreamCallback cb = nullptr)
{
    int32_t h = -1;
    rx.SetStream(&h, flags, port, addr, fourth, block, cb, 0);
    return h;
}

TEST(CardRxChecker, TicketIdsReuseTheSmallestFreeNumber)
{
    Fed<CRxChecker> rx;
    EXPECT_EQ(Open(rx, 0, 0), 0);
    EXPECT_EQ(Open(rx, 0, 0), 1);
    EXPECT_EQ(Open(rx, 0, 0), 2);
    int32_t h = 1;
    rx.SetStream(&h, 0, 0, -1, -1, -1, nullptr, 0);
    EXPECT_EQ(rx.StreamCount(), 2u);
    EXPECT_EQ(rx.HasStream(1), 0u);
    EXPECT_EQ(Open(rx, 0, 0), 1);
    EXPECT_EQ(rx.HasStream(1), 1u);
    EXPECT_EQ(rx.TakeFrame(9, nullptr, nullptr, nullptr, nullptr), kRxUnknownTicket);
}

TEST(CardRxChecker, UntakenFramesDropTheOldestAtFifteen)
{
    libtest::BoardRig board;
    ASSERT_EQ(board.initialise(), 0u);
    Fed<CRxChecker> rx(board.ctrl);
    Open(rx, 0, 5);  // input 1 never present: its queue stays empty
    const int32_t t = Open(rx, 0, 0, 1);
    for (uint32_t seq = 1; seq <= 20; ++seq) {
        Record r;
        r.host(4, seq);
        r.be(128, 0x1000 + seq);
        rx.CheckFrame(r.state, r.log, 1);
    }
    EXPECT_EQ(rx.FramesWaiting(t), 15u);
    EXPECT_EQ(rx.FramesWaiting(0), 0u);
    for (int lost = 1; lost <= 5; ++lost)
        EXPECT_EQ(board.log.count("Rx0 1 Lost=" + std::to_string(lost)), 1) << lost;
    EXPECT_EQ(board.log.count("Lost=6"), 0);
    RxFrameInfo info;
    int32_t waiting = 0;
    EXPECT_EQ(rx.TakeFrame(t, &info, nullptr, &waiting, nullptr), 0u);
    EXPECT_EQ(info.sequence, 6u);
    EXPECT_EQ(info.address, 0x1006u);
    EXPECT_EQ(info.addressKind, 0u);
    EXPECT_EQ(waiting, 15);
    waiting = 1;
    EXPECT_EQ(rx.TakeFrame(t, &info, nullptr, &waiting, nullptr), 0u);
    EXPECT_EQ(info.sequence, 20u);
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(rx.TakeFrame(t, &info, nullptr, &waiting, nullptr), kRxNoFrame);
    EXPECT_EQ(waiting, 0);
}

// Frames 10 and 11 carry data, 11 also a gap, then 12: the queue is 10, 11, -1, 12.
template <typename Checker>
void FeedGapRun(Checker& rx, bool qtx60, int32_t ticketPort)
{
    const uint32_t states[] = {1, 2, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        Record r;
        r.host(4, 10 + i);
        if (qtx60) {
            r.be(32 + 4 * ticketPort, 0x80000000);
            r.be(20, states[i]);
        } else {
            r.host(160, 1);
            r.host(144, states[i]);
        }
        rx.CheckFrame(r.state, r.log, 1);
    }
}

TEST(CardRxChecker, LatestOnlyStopsAtAGapDifferentlyPerVariant)
{
    Fed<CRxChecker> base;
    const int32_t b = Open(base, 2, 4);
    FeedGapRun(base, false, 4);
    ASSERT_EQ(base.FramesWaiting(b), 4u);
    int32_t waiting = 1;
    uint32_t gap = 0;
    EXPECT_EQ(base.TakeFrame(b, nullptr, nullptr, &waiting, &gap), 0u);
    EXPECT_EQ(gap, 1u);
    EXPECT_EQ(waiting, 2);

    Fed<CRxCheckerQtx60> q;
    const int32_t t = Open(q, 2, 4);
    FeedGapRun(q, true, 4);
    ASSERT_EQ(q.FramesWaiting(t), 4u);
    RxFrameInfo info;
    waiting = 1;
    gap = 0;
    EXPECT_EQ(q.TakeFrame(t, &info, nullptr, &waiting, &gap), 0u);
    EXPECT_EQ(gap, 0u);
    EXPECT_EQ(info.sequence, 11u);
    EXPECT_EQ(waiting, 3);
}

TEST(CardRxChecker, Qtx60GapCarriesTicketFlagAndPort)
{
    Fed<CRxCheckerQtx60> q;
    const int32_t t = Open(q, 0x12, 1);
    Record r;
    r.host(4, 3);
    r.be(36, 1);            // port 1 present
    r.be(16, 0x00002200);   // port 1: high nibble 2 (gap), low nibble 2
    q.CheckFrame(r.state, r.log, 1);
    ASSERT_EQ(q.FramesWaiting(t), 2u);
    RxFrameInfo info;
    uint32_t gap = 0;
    int32_t waiting = 0;
    EXPECT_EQ(q.TakeFrame(t, &info, nullptr, &waiting, &gap), 0u);
    EXPECT_EQ(info.sequence, 3u);
    EXPECT_EQ(q.TakeFrame(t, &info, nullptr, &waiting, &gap), 0u);
    EXPECT_EQ(gap, 0x11u);
    EXPECT_EQ(info.addressKind, 1u);
}

TEST(CardRxChecker, Qtx60AddressSelectorOfAnUpperPort)
{
    Fed<CRxCheckerQtx60> q;
    const int32_t t = Open(q, 0, 5, 5);
    Record r;
    r.host(4, 77);
    r.be(52, 0x80ABCDE0);
    r.be(196, 0x11111111);
    r.be(212, 0x22222222);
    r.be(120, 0x0000A100);
    r.be(124, 0x0000B200);
    r.be(20, 0x0000C300);
    r.state[13] = 0x5E;
    q.CheckFrame(r.state, r.log, 1);
    RxFrameInfo info;
    info.blockWord0 = 0xDEAD;  // no rule sets it
    EXPECT_EQ(q.TakeFrame(t, &info, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(info.address, 0x00ABCDE0u);
    EXPECT_EQ(info.headerWord, 0x11111111u);
    EXPECT_EQ(info.thirdWord, 0x22222222u);
    EXPECT_EQ(info.addressKind, 5u);
    EXPECT_EQ(info.timecode, 0x5EA1B2C3u);
    EXPECT_EQ(info.blockWord0, 0xDEADu);
}

TEST(CardRxChecker, Qtx60BlockSelectorTranslatesStatusNibbles)
{
    struct Case { uint8_t v, code; };
    for (const Case c : {Case{0, 1}, Case{8, 2}, Case{1, 0x10}, Case{9, 0x14}, Case{6, 0x11}, Case{0xE, 0x15},
                         Case{3, 0}, Case{0xF, 0}, Case{2, 0x12}, Case{4, 0x13}, Case{5, 0x14}})
        EXPECT_EQ(CRxCheckerQtx60::NibbleCode(c.v), c.code) << int(c.v);

    Fed<CRxCheckerQtx60> q;
    const int32_t t = Open(q, 0, 2, -1, -1, 2);
    Record r;
    r.host(4, 9);
    r.be(40, 1);
    r.be(88, 0x80000123);
    r.log[16 + 16] = 0x18;  // block 2, first byte
    for (int i = 0; i < 16; ++i)
        r.log[192 + 32 + i] = uint8_t(0xA0 + i);
    q.CheckFrame(r.state, r.log, 1);
    RxFrameInfo info;
    uint8_t block[CRxChecker::kBlockBytes];
    std::memset(block, 0xEE, sizeof block);
    EXPECT_EQ(q.TakeFrame(t, &info, block, nullptr, nullptr), 0u);
    EXPECT_EQ(info.addressKind, 2u);
    EXPECT_EQ(info.blockWord0, 0x123u);
    EXPECT_EQ(block[0], 0xEE);  // bytes 0 to 7 stay the caller's
    EXPECT_EQ(block[8], 0x10);
    EXPECT_EQ(block[9], 2);
    EXPECT_EQ(block[24], 0xA0);
    EXPECT_EQ(block[39], 0xAF);
}

TEST(CardRxChecker, Qtx60FrameOlderThanTheKeptRecordsIsGone)
{
    Fed<CRxCheckerQtx60> q;
    const int32_t t = Open(q, 0, 0);
    Record r;
    r.host(4, 1);
    r.be(32, 1);
    q.CheckFrame(r.state, r.log, 1);
    for (uint32_t seq = 2; seq <= 17; ++seq) {
        Record later;
        later.host(4, seq);
        q.CheckFrame(later.state, later.log, 1);
    }
    ASSERT_EQ(q.FramesWaiting(t), 1u);
    int32_t waiting = 5;
    EXPECT_EQ(q.TakeFrame(t, nullptr, nullptr, &waiting, nullptr), kRxFrameGone);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(q.FramesWaiting(t), 0u);
}

TEST(CardRxChecker, JrtRefusesATicketOnAPortOutOfRange)
{
    Fed<CRxCheckerJrt> j;
    const int32_t bad = Open(j, 0, 0, -1, 2);
    const int32_t good = Open(j, 0, 0, -1, 1);
    Record r;
    r.host(4, 0x05000000);  // sequence 5 as the card wrote it
    r.be(156, 0x1234);
    r.state[149] = 0x7C;
    j.CheckFrame(r.state, r.log, 1);
    EXPECT_EQ(j.TakeFrame(bad, nullptr, nullptr, nullptr, nullptr), kRxUnknownTicket);
    RxFrameInfo info;
    info.timecode = 9;
    EXPECT_EQ(j.TakeFrame(good, &info, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(info.sequence, 5u);
    EXPECT_EQ(info.fourthWord, 0x1234u);
    EXPECT_EQ(info.statusByte, 0x7Cu);
    EXPECT_EQ(info.timecode, 0u);
}

CRxChecker* g_rx = nullptr;
std::vector<uint32_t> g_inside;
void AskInside(uint32_t ticket)
{
    g_inside.push_back(g_rx->HasStream(static_cast<int32_t>(ticket)));
    g_inside.push_back(g_rx->TakeFrame(static_cast<int32_t>(ticket), nullptr, nullptr, nullptr, nullptr));
}

TEST(CardRxChecker, CallsFromATicketsOwnCallbackAreRefused)
{
    Fed<CRxChecker> rx;
    g_rx = &rx;
    g_inside.clear();
    int32_t h = -1;
    rx.SetStream(&h, 0, 0, -1, -1, -1, AskInside, 0);
    Record r;
    r.host(4, 1);
    r.host(128, 1);
    rx.CheckFrame(r.state, r.log, 1);
    EXPECT_EQ(g_inside, (std::vector<uint32_t>{kCheckerEventInvalid, kCheckerEventInvalid}));
    EXPECT_EQ(rx.HasStream(h), 1u);
    EXPECT_EQ(rx.FramesWaiting(h), 1u);
    g_rx = nullptr;
}

} // namespace

namespace {

TEST(CardCheckers, VariantFollowsTheBoardId)
{
    using namespace qtx60;
    struct Case { uint32_t id; int tx; int rx; };  // 0 base, 1 QTX-60, 2 JRT, 3 LNC
    for (const Case c : {Case{0x90C0, 1, 1}, Case{0x7501, 2, 2}, Case{0x7503, 2, 2}, Case{0x7500, 3, 0},
                         Case{0x7504, 0, 0}, Case{0x1234, 0, 0}}) {
        auto tx = CreateTxChecker(c.id, nullptr, nullptr);
        auto rx = CreateRxChecker(c.id, nullptr, nullptr);
        ASSERT_TRUE(tx && rx);
        const int txKind = dynamic_cast<CBbTxCheckerQtx60*>(tx.get())  ? 1
                           : dynamic_cast<CBbTxCheckerJrt*>(tx.get()) ? 2
                           : dynamic_cast<CBbTxCheckerLnc*>(tx.get()) ? 3
                                                                       : 0;
        const int rxKind = dynamic_cast<CRxCheckerQtx60*>(rx.get()) ? 1 : dynamic_cast<CRxCheckerJrt*>(rx.get()) ? 2 : 0;
        EXPECT_EQ(txKind, c.tx) << std::hex << c.id;
        EXPECT_EQ(rxKind, c.rx) << std::hex << c.id;
        EXPECT_EQ(tx->Variant(), c.tx == 1 ? 4u : 3u);
    }
}

} // namespace
