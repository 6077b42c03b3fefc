// Command FIFO, result rings, interrupt bits and user events of the driver.
#include "CardRig.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace cardtest;

namespace {

// Opens a client with a result event and the result interrupt on.
struct ResultClient
{
    HANDLE h;
    HANDLE event;
    ResultClient(CardRig& rig, bool caller32Bit = false) : h(rig.open(false, caller32Bit))
    {
        event = CreateEvent(false, false);
        int32_t client = CardRig::client(h);
        if (caller32Bit) {
            uint32_t rec[2] = {static_cast<uint32_t>(client),
                               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event))};
            EXPECT_TRUE(ioctl(h, 0xA40, rec, 8, nullptr, 0).ok);
        } else {
            uint64_t rec[2] = {static_cast<uint32_t>(client), reinterpret_cast<uint64_t>(event)};
            EXPECT_TRUE(ioctl(h, 0xA40, rec, 16, nullptr, 0).ok);
        }
    }
    ~ResultClient() { CloseHandle(event); }
    std::vector<uint32_t> next(DWORD room = 256)
    {
        std::vector<uint32_t> packet(64);
        Io io = ioctl(h, 0xA0E, nullptr, 0, packet.data(), room);
        if (!io.ok)
            return {};
        packet.resize(io.bytes / 4);
        return packet;
    }
};

std::vector<uint32_t> packet(uint32_t words, uint32_t client, uint32_t tag)
{
    std::vector<uint32_t> p(words, tag);
    p[0] = words * 4;
    p[1] = (client << 24) | 0x1234;
    return p;
}

void startResults(CardRig& rig, HANDLE h)
{
    rig.card->setAutoAnswer(false);
    ASSERT_TRUE(ioctlU32(h, 0xA0C, 6).ok);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x7).ok);
}

} // namespace

struct FifoWrite
{
    uint32_t offset;
    uint32_t value;
};

// The driver's writes inside the command FIFO window.
static std::vector<FifoWrite> fifoWrites(CardRig& rig)
{
    std::vector<FifoWrite> out;
    for (const auto& w : rig.card->registerWrites())
        if (w.offset >= 0x500 && w.offset < 0x580)
            out.push_back({w.offset, w.value});
    return out;
}

// A packet with its length word in front, as the FIFO carries it.
static std::vector<uint32_t> framed(const std::vector<uint32_t>& p)
{
    std::vector<uint32_t> words{p[0]};
    words.insert(words.end(), p.begin(), p.end());
    return words;
}

TEST(CardDriverCommands, SendCommand2NeedsRoomForTheLengthWord)
{
    CardRig rig;
    HANDLE h = rig.open();
    rig.open();
    HANDLE third = rig.open();
    uint32_t block[64];
    for (uint32_t i = 0; i < 64; ++i)
        block[i] = 0x11110000 + i;
    block[0] = 256;
    block[1] = 0xAB002002;

    rig.card->setCommandFifoFreeSpace(259);
    rig.card->clearLog();
    Io io = ioctl(h, 0xA09, block, 256, nullptr, 0);
    EXPECT_EQ(io.error, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(fifoWrites(rig).empty());

    rig.card->setCommandFifoFreeSpace(260);
    io = ioctl(third, 0xA09, block, 256, nullptr, 0);
    EXPECT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 0u);
    auto words = rig.card->commandFifoWords();
    ASSERT_EQ(words.size(), 65u);
    EXPECT_EQ(words[0], 256u);
    EXPECT_EQ(words[2], 0x02002002u) << "client 2 stamped in the top byte";
    EXPECT_EQ(words[64], block[63]);
    for (const auto& w : fifoWrites(rig))
        EXPECT_EQ(w.offset, 0x500u);

    // Longer than a packet, or shorter than its header words.
    for (uint32_t bad : {260u, 4u}) {
        block[0] = bad;
        EXPECT_EQ(ioctl(h, 0xA09, block, 256, nullptr, 0).error, ERROR_INVALID_PARAMETER) << bad;
    }
    EXPECT_EQ(ioctl(h, 0xA09, block, 255, nullptr, 0).error, ERROR_INSUFFICIENT_BUFFER);
}

TEST(CardDriverCommands, SendCommandWritesHeaderThenChunksOf128)
{
    CardRig rig;
    rig.open();
    HANDLE h = rig.open();
    uint32_t header[4] = {216, 0xFF000106, 7, 9};
    uint8_t payload[200];
    for (int i = 0; i < 200; ++i)
        payload[i] = static_cast<uint8_t>(i);
    uint64_t record[3] = {reinterpret_cast<uint64_t>(header), reinterpret_cast<uint64_t>(payload), 200};
    rig.card->clearLog();
    Io io = ioctl(h, 0xA0F, record, 24, nullptr, 0);
    ASSERT_TRUE(io.ok) << io.error;
    EXPECT_EQ(io.bytes, 200u);
    EXPECT_EQ(header[1], 0x01000106u) << "client stamped in the caller's header";
    auto writes = fifoWrites(rig);
    ASSERT_EQ(writes.size(), 1u + 4 + 32 + 18);
    EXPECT_EQ(writes[0].offset, 0x500u);
    EXPECT_EQ(writes[0].value, 216u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(writes[1 + i].offset, 0x500u + 4 * i);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(writes[5 + i].offset, 0x500u + 4 * i);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(writes[37 + i].offset, 0x500u + 4 * i);
    uint32_t first;
    std::memcpy(&first, payload + 128, 4);
    EXPECT_EQ(writes[37].value, first);
    ASSERT_EQ(rig.card->commandPackets().size(), 1u);
    EXPECT_EQ(rig.card->commandPackets()[0].size(), 54u);

    // A header whose length is not the payload plus 16, or a payload over
    // 240 bytes, never reaches the FIFO.
    rig.card->clearLog();
    header[0] = 200;
    EXPECT_EQ(ioctl(h, 0xA0F, record, 24, nullptr, 0).error, ERROR_INVALID_PARAMETER);
    header[0] = 257;
    record[2] = 241;
    EXPECT_EQ(ioctl(h, 0xA0F, record, 24, nullptr, 0).error, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(fifoWrites(rig).empty());
}

TEST(CardDriverCommands, InitCommandDrainsGoodPacketsAndFlushesABadOne)
{
    CardRig rig;
    HANDLE h = rig.open();
    rig.card->injectResult(packet(4, 0, 1));
    rig.card->injectResult(packet(3, 0, 2));
    rig.card->injectResultWords({12, 16, 0, 0});   // length word and packet disagree
    rig.card->injectResult(packet(3, 0, 3));
    HANDLE other = rig.open();
    rig.card->clearLog();
    ASSERT_TRUE(ioctlU32(other, 0xA0C, 6).ok);
    EXPECT_EQ(rig.card->resultFifoWords(), 17u) << "not the master: the FIFO is left alone";
    EXPECT_TRUE(rig.card->registerWrites().empty());
    ASSERT_TRUE(ioctlU32(h, 0xA0C, 6).ok);
    EXPECT_EQ(rig.card->resultFifoWords(), 0u);
    std::vector<uint32_t> expected = {0x4A4, 0x4D4, 0x4AC, 0x4DC, 0x4B4, 0x4E4, 0x4BC, 0x4EC, 0x448, 0x080, 0x434};
    EXPECT_EQ(rig.writtenOffsets(), expected);
}

TEST(CardDriverResults, BroadcastReachesEveryRegisteredRing)
{
    CardRig rig;
    ResultClient a(rig), b(rig), c(rig, true);
    HANDLE bare = rig.open();   // no result event: skipped
    startResults(rig, a.h);
    rig.card->injectResult(packet(5, 0xFF, 0xCAFE));
    for (HANDLE e : {a.event, b.event, c.event})
        EXPECT_EQ(WaitForSingleObject(e, 2000), WAIT_OBJECT_0);
    for (ResultClient* r : {&a, &b, &c}) {
        auto p = r->next();
        ASSERT_EQ(p.size(), 5u);
        EXPECT_EQ(p[4], 0xCAFEu);
        EXPECT_TRUE(r->next().empty()) << "ring drained";
    }
    uint32_t out[64];
    EXPECT_EQ(ioctl(bare, 0xA0E, nullptr, 0, out, 256).error, ERROR_INVALID_PARAMETER);
}

TEST(CardDriverResults, ShortBufferSkipsOnePacket)
{
    CardRig rig;
    ResultClient a(rig);
    startResults(rig, a.h);
    rig.card->injectResult(packet(3, 0, 1));
    rig.card->injectResult(packet(4, 0, 2));
    ASSERT_TRUE(eventually([&] { return rig.card->resultFifoWords() == 0; }));
    ASSERT_EQ(WaitForSingleObject(a.event, 2000), WAIT_OBJECT_0);
    uint32_t out[64];
    Io io = ioctl(a.h, 0xA0E, nullptr, 0, out, 8);
    EXPECT_EQ(io.error, ERROR_INSUFFICIENT_BUFFER);
    auto p = a.next();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[3], 2u);
}

TEST(CardDriverResults, RingWrapsAtItsEndAndOverflowDropsOnlyForThatRing)
{
    CardRig rig;
    ResultClient a(rig), b(rig);
    startResults(rig, a.h);
    // 16 packets of 240 bytes = 3840, then one of 256 ends exactly at 4096.
    for (int i = 0; i < 16; ++i)
        rig.card->injectResult(packet(60, 0, static_cast<uint32_t>(i)));
    rig.card->injectResult(packet(64, 0, 100));
    ASSERT_TRUE(eventually([&] { return rig.card->resultFifoWords() == 0; }));
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(a.next().size(), 60u);
    // The ring is empty but its write position is at 4096: the next packet
    // wraps to byte 0.
    rig.card->injectResult(packet(3, 0, 101));
    ASSERT_TRUE(eventually([&] { return rig.card->resultFifoWords() == 0; }));
    auto p = a.next();
    ASSERT_EQ(p.size(), 64u);
    EXPECT_EQ(p[63], 100u);
    p = a.next();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2], 101u);

    // Client b reads nothing: its ring fills, the next packet overflows.
    for (int i = 0; i < 16; ++i)
        rig.card->injectResult(packet(64, 1, static_cast<uint32_t>(i)));
    ASSERT_TRUE(eventually([&] { return rig.card->resultFifoWords() == 0; }));
    uint32_t strobesBefore = rig.card->abortStrobes();
    while (WaitForSingleObject(b.event, 0) == WAIT_OBJECT_0) {
    }
    rig.card->injectResult(packet(4, 1, 999));
    EXPECT_EQ(WaitForSingleObject(b.event, 2000), WAIT_OBJECT_0) << "woken even on overflow";
    EXPECT_TRUE(eventually([&] { return rig.card->abortStrobes() == strobesBefore + 1; }));
    int stored = 0;
    for (auto q = b.next(); !q.empty(); q = b.next()) {
        EXPECT_NE(q.back(), 999u);
        ++stored;
    }
    EXPECT_EQ(stored, 16);
}

TEST(CardDriverResults, ClientByteOutsideTheTableStopsTheRun)
{
    CardRig rig;
    ResultClient a(rig);
    startResults(rig, a.h);
    // Both in the FIFO before the run starts: the first stops it, the
    // second is stored by the run that follows.
    auto words = framed(packet(3, 0x20, 1));
    auto second = framed(packet(3, 0, 2));
    words.insert(words.end(), second.begin(), second.end());
    rig.card->injectResultWords(words);
    ASSERT_TRUE(eventually([&] { return rig.card->resultFifoWords() == 0; }));
    ASSERT_EQ(WaitForSingleObject(a.event, 2000), WAIT_OBJECT_0);
    auto p = a.next();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2], 2u);
    EXPECT_TRUE(a.next().empty());
}

TEST(CardDriverResults, CorruptFramingIsFlushedAndResultsGoOn)
{
    CardRig rig;
    ResultClient a(rig);
    startResults(rig, a.h);
    struct Case
    {
        const char* what;
        std::vector<uint32_t> words;
    };
    const std::vector<Case> cases = {
        {"length under 8", {4, 4}},
        {"length over 256", {260, 260}},
        {"not whole words", {10, 10, 0, 0}},
        {"length words disagree", {12, 16, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.card->injectResultWords(c.words);
        ASSERT_TRUE(eventually([&] { return rig.card->resultFifoWords() == 0; }));
        EXPECT_TRUE(a.next().empty());
        rig.card->injectResult(packet(3, 0, 7));
        ASSERT_EQ(WaitForSingleObject(a.event, 2000), WAIT_OBJECT_0);
        auto p = a.next();
        ASSERT_EQ(p.size(), 3u);
    }
}

TEST(CardDriverResults, RegisteringAResultEventNeedsTheOwnClientNumber)
{
    CardRig rig;
    rig.open();
    HANDLE h = rig.open();
    HANDLE ev = CreateEvent(false, false);
    uint64_t rec[2] = {0, reinterpret_cast<uint64_t>(ev)};
    EXPECT_EQ(ioctl(h, 0xA40, rec, 16, nullptr, 0).error, ERROR_INVALID_PARAMETER) << "client 0 is not ours";
    uint64_t bare = reinterpret_cast<uint64_t>(ev);
    EXPECT_EQ(ioctl(h, 0xA40, &bare, 8, nullptr, 0).error, ERROR_INVALID_PARAMETER) << "bare handle means client 0";
    rec[0] = 1;
    EXPECT_TRUE(ioctl(h, 0xA40, rec, 16, nullptr, 0).ok);
    uint64_t junk[2] = {1, 0x7777};
    EXPECT_FALSE(ioctl(h, 0xA40, junk, 16, nullptr, 0).ok) << "not an event handle";
    CloseHandle(ev);
}

TEST(CardDriverInterrupts, EnablingDuringAResultRunLeavesBitZeroToTheRunsEnd)
{
    CardRig rig;
    ResultClient a(rig);
    startResults(rig, a.h);
    // The run stops at its first read of the result port.
    rig.card->holdRegister(0x580);
    rig.card->injectResult(packet(3, 0, 1));
    ASSERT_TRUE(rig.card->waitForHeldAccess(2000));
    // The DPC hands the run over and restores the mask without bit 0.
    ASSERT_TRUE(eventually([&] { return rig.card->enableMask() == 0x6u; })) << "bit 0 is off while the run is busy";
    rig.card->clearLog();
    uint32_t before = 0;
    ASSERT_TRUE(ioctlU32(a.h, 0xA50, 0x7, &before).ok);
    EXPECT_EQ(before, 0x6u);
    EXPECT_EQ(rig.card->enableMask(), 0x6u);
    auto w = rig.writtenOffsets();
    EXPECT_EQ(std::find(w.begin(), w.end(), 0x43Cu), w.end()) << "result source untouched";
    rig.card->releaseRegister();
    EXPECT_TRUE(eventually([&] { return rig.card->enableMask() == 0x7u; }));
    EXPECT_EQ(a.next().size(), 3u);
}

TEST(CardDriverInterrupts, DisableKeepsResultAndTransferBits)
{
    CardRig rig;
    HANDLE h = rig.open();
    uint32_t before = 0, prev = 0;
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x1F, &before).ok);
    EXPECT_EQ(before, 0u);
    ASSERT_TRUE(ioctlU32(h, 0xA51, 0x1F, &prev).ok);
    EXPECT_EQ(prev, 0x1Fu);
    EXPECT_EQ(rig.card->enableMask(), 0x7u) << "only bits 3 and 4 can be disabled";
    ASSERT_TRUE(ioctlU32(h, 0xA51, 0x2, &prev).ok);
    EXPECT_EQ(rig.card->enableMask(), 0x7u) << "bit 1 survives a request to disable it";
    for (DWORD n : {0u, 3u, 8u})
        EXPECT_EQ(ioctl(h, 0xA50, &before, n, &prev, 4).error, ERROR_INVALID_PARAMETER) << n;
    EXPECT_EQ(ioctl(h, 0xA50, &before, 4, &prev, 8).error, ERROR_INVALID_PARAMETER);
    rig.card->clearLog();
    EXPECT_TRUE(ioctlU32(h, 0xA52, 0x21).ok);
    ASSERT_EQ(rig.card->registerWrites().size(), 1u);
    EXPECT_EQ(rig.card->registerWrites()[0].offset, 0x434u);
    EXPECT_EQ(rig.card->registerWrites()[0].value, 0x21u);
}

TEST(CardDriverInterrupts, EventSlotsReplaceAndRemove)
{
    CardRig rig;
    HANDLE h = rig.open();
    HANDLE first = CreateEvent(false, false);
    HANDLE second = CreateEvent(false, false);
    uint64_t rec[2] = {0, reinterpret_cast<uint64_t>(first)};
    ASSERT_TRUE(ioctl(h, 0xA43, rec, 16, nullptr, 0).ok);
    rec[1] = reinterpret_cast<uint64_t>(second);
    ASSERT_TRUE(ioctl(h, 0xA43, rec, 16, nullptr, 0).ok);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x10).ok);
    // A closed user handle keeps the registered event alive.
    rig.card->raiseStatus(0x10);
    EXPECT_EQ(WaitForSingleObject(second, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    rec[1] = 0;
    ASSERT_TRUE(ioctl(h, 0xA43, rec, 16, nullptr, 0).ok);
    rig.card->raiseStatus(0x10);
    EXPECT_EQ(WaitForSingleObject(second, 100), WAIT_TIMEOUT);
    CloseHandle(first);
    CloseHandle(second);

    // A file without a client number has no client event.
    for (int i = 0; i < 16; ++i)
        rig.open();
    HANDLE none = rig.open();
    HANDLE ev = CreateEvent(false, false);
    uint64_t mine[2] = {0, reinterpret_cast<uint64_t>(ev)};
    EXPECT_EQ(ioctl(none, 0xA42, mine, 16, nullptr, 0).error, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ioctl(none, 0xA41, mine, 16, nullptr, 0).ok);
    CloseHandle(ev);
}

TEST(CardDriverInterrupts, RegisteredEventOutlivesItsUserHandle)
{
    CardRig rig;
    HANDLE h = rig.open();
    HANDLE ev = CreateEvent(true, false);
    auto event = ReferenceEvent(ev);
    uint64_t rec[2] = {0, reinterpret_cast<uint64_t>(ev)};
    ASSERT_TRUE(ioctl(h, 0xA41, rec, 16, nullptr, 0).ok);
    CloseHandle(ev);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x8).ok);
    rig.card->raiseStatus(0x8);
    EXPECT_TRUE(event->wait(2000));
}

TEST(CardDriverInterrupts, BitsArrivingWhileADpcIsOutstandingAreNotLost)
{
    CardRig rig;
    HANDLE h = rig.open();
    HANDLE a = CreateEvent(false, false), b = CreateEvent(false, false);
    uint64_t rec[2] = {0, reinterpret_cast<uint64_t>(a)};
    ASSERT_TRUE(ioctl(h, 0xA41, rec, 16, nullptr, 0).ok);
    rec[1] = reinterpret_cast<uint64_t>(b);
    ASSERT_TRUE(ioctl(h, 0xA43, rec, 16, nullptr, 0).ok);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x1C).ok);
    // A transfer-done bit with no transfer makes the DPC write the abort
    // strobe; holding that write keeps the DPC outstanding.
    rig.card->holdRegister(0x45C);
    rig.card->raiseStatus(0x04);
    ASSERT_TRUE(rig.card->waitForHeldAccess(2000));
    rig.card->raiseStatus(0x18);
    // The disable code writes the mask back while the DPC is out: the
    // interrupt routine takes the line, masks the card and leaves the bits.
    uint32_t prev = 0;
    ASSERT_TRUE(ioctlU32(h, 0xA51, 0, &prev).ok);
    EXPECT_TRUE(eventually([&] { return rig.card->enableMask() == 0; }));
    EXPECT_EQ(WaitForSingleObject(a, 50), WAIT_TIMEOUT);
    EXPECT_EQ(rig.card->statusBits() & 0x18, 0x18u);
    rig.card->releaseRegister();
    EXPECT_EQ(WaitForSingleObject(a, 2000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 2000), WAIT_OBJECT_0);
    EXPECT_TRUE(eventually([&] { return rig.card->statusBits() == 0 && rig.card->enableMask() == 0x1C; }));
    CloseHandle(a);
    CloseHandle(b);
}

TEST(CardDriverInterrupts, LastCloseMasksTheCard)
{
    CardRig rig;
    HANDLE h = rig.open();
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x3F).ok);
    EXPECT_EQ(rig.card->enableMask(), 0x3Fu);
    rig.card->clearLog();
    rig.close(h);
    EXPECT_EQ(rig.card->enableMask(), 0u);
    auto w = rig.writtenOffsets();
    EXPECT_NE(std::find(w.begin(), w.end(), 0x43Cu), w.end());
}
