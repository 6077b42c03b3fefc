// DMA through reads and writes, record packing, the held state, the read
// cache and the watchdog.
#include "CardRig.h"
#include "Device.h"

#include <random>

#include <sys/mman.h>

using namespace cardtest;

namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

Io transfer(HANDLE h, bool read, void* buffer, DWORD length, uint64_t offset, DWORD waitMs = 5000)
{
    Pending p(h);
    if (!startTransfer(p, read, buffer, length, offset))
        return {false, GetLastError(), 0};
    if (!p.done(waitMs)) {
        CancelIoEx(h, &p.ov);
        p.done(2000);
        return {false, ERROR_IO_PENDING, 0};
    }
    return p.result();
}

std::vector<uint32_t> valuesWritten(CardRig& rig, uint32_t offset)
{
    std::vector<uint32_t> v;
    for (const auto& w : rig.card->registerWrites())
        if (w.offset == offset)
            v.push_back(w.value);
    return v;
}

// The rig runs driver waits at a fifth, which leaves the 500 ms watchdog
// 100 ms: a loaded machine can take that long over a megabyte. Tests that
// move data but do not test the watchdog give it 2 s instead.
void relaxWatchdog()
{
    SetWaitScale(4.0);
}

} // namespace

TEST(CardDriverDma, PackedReadReturnsTheRecordsOfEachStride)
{
    CardRig rig;
    relaxWatchdog();
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x6).ok);
    auto records = pattern(3 * 1440, 1);
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> stride(1536, 0xEE);
        std::memcpy(stride.data(), records.data() + i * 1440, 1440);
        rig.card->writeMemory(0x10000 + i * 1536, stride.data(), stride.size());
    }
    rig.card->clearLog();
    std::vector<uint8_t> out(3 * 1440, 0);
    Io io = transfer(h, true, out.data(), static_cast<DWORD>(out.size()), dmaOffset(0x10000, 0, 1));
    ASSERT_TRUE(io.ok) << io.error;
    EXPECT_EQ(io.bytes, 4320u);
    EXPECT_EQ(out, records);
    EXPECT_EQ(valuesWritten(rig, 0x018), std::vector<uint32_t>{4608});
}

TEST(CardDriverDma, PlainWriteRunsInBounceBlocks)
{
    CardRig rig;
    relaxWatchdog();
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x6).ok);
    auto data = pattern(1000000, 2);
    rig.card->clearLog();
    Io io = transfer(h, false, data.data(), static_cast<DWORD>(data.size()), dmaOffset(0x100000, 0, 0));
    ASSERT_TRUE(io.ok) << io.error;
    EXPECT_EQ(io.bytes, 1000000u);
    EXPECT_EQ(valuesWritten(rig, 0x038), (std::vector<uint32_t>{524288, 475776}));
    EXPECT_EQ(valuesWritten(rig, 0x030), (std::vector<uint32_t>{0x100000, 0x100000 + 524288}));
    std::vector<uint8_t> back(data.size());
    rig.card->readMemory(0x100000, back.data(), back.size());
    EXPECT_EQ(back, data);

    // And back again through the read direction.
    std::vector<uint8_t> read(data.size());
    io = transfer(h, true, read.data(), static_cast<DWORD>(read.size()), dmaOffset(0x100000, 0, 0));
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(read, data);
}

TEST(CardDriverDma, PackedRecordsSurviveACutStrideBothWays)
{
    struct Case
    {
        uint32_t packing, record, stride, count;
    };
    const Case cases[] = {{1, 1440, 1536, 400}, {2, 2880, 3072, 200}, {4, 10924, 11008, 60}};
    CardRig rig;
    relaxWatchdog();
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x6).ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packing);
        auto records = pattern(size_t(c.record) * c.count, c.packing);
        Io io = transfer(h, false, records.data(), static_cast<DWORD>(records.size()), dmaOffset(0, 0, c.packing));
        ASSERT_TRUE(io.ok) << io.error;
        // Each stride holds its record and filler words.
        for (uint32_t i : {0u, c.count / 2, c.count - 1}) {
            std::vector<uint8_t> stride(c.stride);
            rig.card->readMemory(uint64_t(i) * c.stride, stride.data(), stride.size());
            EXPECT_EQ(0, std::memcmp(stride.data(), records.data() + size_t(i) * c.record, c.record)) << i;
            uint32_t filler;
            std::memcpy(&filler, stride.data() + c.stride - 4, 4);
            EXPECT_EQ(filler, 0x10801080u);
        }
        std::vector<uint8_t> back(records.size());
        io = transfer(h, true, back.data(), static_cast<DWORD>(back.size()), dmaOffset(0, 0, c.packing));
        ASSERT_TRUE(io.ok);
        EXPECT_EQ(back, records);
    }
}

TEST(CardDriverDma, DescriptorListsMoveTheCallersPagesDirectly)
{
    CardRig rig;
    relaxWatchdog();
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x6).ok);
    auto data = pattern(1 << 20, 3);
    rig.card->clearLog();
    Io io = transfer(h, false, data.data(), static_cast<DWORD>(data.size()), dmaOffset(0x200000, 1, 0));
    ASSERT_TRUE(io.ok) << io.error;
    EXPECT_EQ(io.bytes, data.size());
    auto counts = valuesWritten(rig, 0x068);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_GT(counts[0], 1u);
    EXPECT_TRUE(valuesWritten(rig, 0x038).empty()) << "no bounce block";
    std::vector<uint8_t> back(data.size());
    io = transfer(h, true, back.data(), static_cast<DWORD>(back.size()), dmaOffset(0x200000, 1, 0));
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(back, data);
    EXPECT_EQ(rig.card->dmaFaults(), 0u);
}

TEST(CardDriverDma, HeldDirectionFailsItsNextRequestAfterTheReset)
{
    CardRig rig;
    relaxWatchdog();
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x4).ok);
    uint32_t word = 0;
    Io io = transfer(h, false, &word, 4, dmaOffset(0, 3, 1));
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 4u);

    std::vector<uint8_t> data(4096, 0x5A);
    Pending next(h);
    ASSERT_TRUE(startTransfer(next, false, data.data(), 4096, 0));
    EXPECT_FALSE(next.done(50));
    Pending reset(h);
    ASSERT_TRUE(startIoctl(reset, 0xA14, nullptr, 0, nullptr, 0));
    ASSERT_TRUE(reset.done(5000));
    EXPECT_TRUE(reset.result().ok);
    EXPECT_FALSE(next.done(50)) << "released, but bit 1 is not enabled";
    uint32_t bits = 2, before = 0;
    Pending enable(h);
    ASSERT_TRUE(startIoctl(enable, 0xA50, &bits, 4, &before, 4));
    ASSERT_TRUE(next.done(2000));
    io = next.result();
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(io.error, 231u);   // pipe busy
    ASSERT_TRUE(enable.done(2000));
    io = transfer(h, false, data.data(), 4096, 0);
    EXPECT_TRUE(io.ok) << "the direction is idle again";
}

TEST(CardDriverDma, CachedBlockIsServedUntilFrameSync)
{
    CardRig rig;
    relaxWatchdog();
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x26).ok);
    auto first = pattern(12288, 4);
    rig.card->writeMemory(0x40000, first.data(), first.size());
    std::vector<uint8_t> out(12288);
    Io io = transfer(h, true, out.data(), 12288, dmaOffset(0x40000, 0, 3));
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(out, first) << "the caller keeps the card's bytes";

    auto second = pattern(12288, 5);
    rig.card->writeMemory(0x40000, second.data(), second.size());
    rig.card->clearLog();
    std::vector<uint8_t> tail(4096);
    io = transfer(h, true, tail.data(), 4096, dmaOffset(0x40000, 0, 3));
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(0, std::memcmp(tail.data(), first.data() + 8192, 4096));
    EXPECT_TRUE(valuesWritten(rig, 0x000).empty()) << "no transfer";
    io = transfer(h, true, out.data(), 12288, dmaOffset(0x40000, 0, 3));
    ASSERT_TRUE(io.ok);
    uint32_t marker;
    std::memcpy(&marker, out.data() + 12, 4);
    EXPECT_EQ(marker, 0xF0Fu);

    // The frame sync's client event is set once the cache is invalid.
    HANDLE sync = CreateEvent(false, false);
    uint64_t rec[2] = {0, reinterpret_cast<uint64_t>(sync)};
    ASSERT_TRUE(ioctl(h, 0xA42, rec, 16, nullptr, 0).ok);
    rig.card->raiseStatus(0x20);
    ASSERT_EQ(WaitForSingleObject(sync, 2000), WAIT_OBJECT_0);
    CloseHandle(sync);
    io = transfer(h, true, out.data(), 12288, dmaOffset(0x40000, 0, 3));
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(out, second);
}

TEST(CardDriverDma, WatchdogEndsATransferWhoseInterruptNeverCame)
{
    CardRig rig;
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x6).ok);
    rig.card->setDmaStalled(true);
    std::vector<uint8_t> out(4096);
    auto start = std::chrono::steady_clock::now();
    Io io = transfer(h, true, out.data(), 4096, 0);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(io.bytes, 0u);
    EXPECT_GE(took, std::chrono::milliseconds(90)) << "500 ms at a fifth";
    EXPECT_EQ(rig.card->abortStrobes(), 1u);
    rig.card->setDmaStalled(false);
    auto data = pattern(4096, 6);
    rig.card->writeMemory(0, data.data(), data.size());
    io = transfer(h, true, out.data(), 4096, 0);
    ASSERT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 4096u);
    EXPECT_EQ(out, data);
}

TEST(CardDriverDma, BadAddressesFailWithoutTouchingMemory)
{
    CardRig rig;
    relaxWatchdog();
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x6).ok);
    // An unmapped caller buffer never reaches the card.
    void* gone = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    munmap(gone, 8192);
    rig.card->clearLog();
    Io io = transfer(h, true, gone, 8192, 0);
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(io.error, 998u);   // no access
    EXPECT_TRUE(valuesWritten(rig, 0x000).empty());
    // A card told to reach a bus address nobody handed out faults.
    HANDLE sync = rig.open();
    for (auto [reg, value] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0x008, 0x1000}, {0x00C, 0}, {0x010, 0}, {0x018, 4096}, {0x000, 1}}) {
        uint32_t rec[8] = {reg, 4, value};
        ASSERT_TRUE(ioctl(sync, 0xA03, rec, 32, nullptr, 0).ok);
    }
    EXPECT_TRUE(eventually([&] { return rig.card->dmaFaults() == 1; }));
}

TEST(CardDriverDma, AStartThatFailsLeavesTheDirectionIdle)
{
    CardRig rig;
    relaxWatchdog();
    HANDLE h = rig.open(true);
    ASSERT_TRUE(ioctlU32(h, 0xA50, 0x6).ok);
    std::vector<uint8_t> out(4096);
    kf::injectFault(kf::Fault::DmaTransactionExecute);
    Io io = transfer(h, true, out.data(), 4096, 0);
    EXPECT_FALSE(io.ok);
    EXPECT_EQ(io.error, 1450u);   // no system resources
    EXPECT_EQ(io.bytes, 0u);
    io = transfer(h, true, out.data(), 4096, 0);
    EXPECT_TRUE(io.ok);
    EXPECT_EQ(io.bytes, 4096u);
}

TEST(CardDriverDma, ACardWhoseBuffersCannotBeMadeDoesNotComeUp)
{
    simcard::SimPciBus bus;
    kf::injectFault(kf::Fault::CommonBufferCreate);
    kf::NTSTATUS status = 0;
    EXPECT_EQ(bus.addCard(std::make_shared<simcard::SimCard>(0x90C0), &status), -1);
    EXPECT_EQ(status, kf::STATUS_INSUFFICIENT_RESOURCES);
    const GUID cardClass = {0xF7DFE6E7, 0xB0C5, 0x4EE7, {0x82, 0x44, 0x77, 0xCE, 0x13, 0x95, 0x0A, 0x96}};
    EXPECT_TRUE(PresentDeviceInterfaces(cardClass).empty());
}

TEST(CardDriverRecords, PackingInBlocksEqualsPackingAtOnce)
{
    const uint32_t record = 1440, stride = 1536, count = 37;
    auto records = pattern(size_t(record) * count, 7);
    std::vector<uint8_t> whole(size_t(stride) * count);
    int32_t carry = 0;
    PackRecords(whole.data(), records.data(), record, stride, static_cast<int32_t>(whole.size()), &carry,
                records.data() + records.size());
    EXPECT_EQ(carry, 0);

    std::mt19937 rng(8);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> blocks(whole.size());
        std::vector<uint8_t> unpacked(records.size() + record);
        int32_t packCarry = 0, unpackCarry = 0;
        const uint8_t* src = records.data();
        uint8_t* dst = unpacked.data();
        size_t done = 0;
        while (done < whole.size()) {
            size_t n = std::min<size_t>(whole.size() - done, 4 * (1 + rng() % 1200));
            src = PackRecords(blocks.data() + done, src, record, stride, static_cast<int32_t>(n), &packCarry,
                              records.data() + records.size());
            dst = UnpackRecords(dst, blocks.data() + done, record, stride, static_cast<int32_t>(n), &unpackCarry,
                                unpacked.data() + records.size());
            done += n;
        }
        ASSERT_EQ(blocks, whole) << "round " << round;
        EXPECT_EQ(src, records.data() + records.size());
        ASSERT_EQ(dst, unpacked.data() + records.size());
        EXPECT_EQ(0, std::memcmp(unpacked.data(), records.data(), records.size()));
    }
}
