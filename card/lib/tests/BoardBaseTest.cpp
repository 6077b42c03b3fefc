// Board base: open, reset with its driver check, checked DMA, command
// retries, debug text and results, flash, threads, log filter.
#include "LibraryRig.h"

#include <platform/FileVersion.h>

#include <random>
#include <thread>

using namespace cardtest;
using namespace libtest;

namespace {

std::vector<uint8_t> image(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

struct Collected
{
    std::mutex mutex;
    std::vector<std::vector<uint32_t>> results;
    qtx60::CVmx214Base* board = nullptr;
    static uint32_t read(void* context)
    {
        auto* self = static_cast<Collected*>(context);
        uint32_t buffer[64];
        uint32_t first = 0;
        while (self->board->ReadResult(&first, buffer, sizeof buffer) == 0) {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->results.emplace_back(buffer, buffer + first / 4);
        }
        return 0;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results.size();
    }
};

void setDriverVersion(DWORD a, DWORD b, DWORD c, DWORD d)
{
    platform::RegisterFileVersion(platform::GetSystemDirectory() + "\\drivers\\kvbcard.sys", (a << 16) | b,
                                  (c << 16) | d);
}

} // namespace

TEST(CardLibraryBoard, OpenStartsTheChannelAndResultsComeBack)
{
    CardRig rig(0x90C0);
    RecordingBoard board;
    rig.card->clearLog();
    ASSERT_EQ(board.Open(0), 0u);
    EXPECT_EQ(board.GetMemorySize(), 0x40000000u);
    auto w = rig.writtenOffsets();
    EXPECT_NE(std::find(w.begin(), w.end(), 0x080u), w.end()) << "command channel started";
    EXPECT_EQ(rig.card->enableMask(), 0x7u) << "transfers and results";

    Collected collected;
    collected.board = &board;
    board.SetResultCallback(Collected::read, &collected);
    ASSERT_EQ(board.SendDebugText("frame %d", 42), 0u);
    ASSERT_TRUE(eventually([&] { return collected.size() == 1; }));
    auto& echo = collected.results[0];
    EXPECT_EQ(echo[0], 28u) << "(8 + 20) rounded down to words";
    EXPECT_EQ(echo[1], 0x00004000u) << "debug text to client 0";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&echo[4])), "frame 42");

    qtx60::CCmdPkt pkt(&board);
    ASSERT_EQ(pkt.DecInfo(1), 0u);
    ASSERT_TRUE(eventually([&] { return collected.size() == 2; }));
    EXPECT_EQ(collected.results[1][1] & 0xFFFF, 0x213u);
    // Opening again restarts the result thread on the new handle.
    ASSERT_EQ(board.Open(0), 0u);
    board.SetResultCallback(Collected::read, &collected);
    ASSERT_EQ(board.SendDebugText("again"), 0u);
    ASSERT_TRUE(eventually([&] { return collected.size() == 3; }));
    board.Close();
    EXPECT_EQ(rig.card->enableMask(), 0u);
    uint32_t first;
    uint8_t buffer[256];
    EXPECT_EQ(board.ReadResult(&first, buffer, sizeof buffer), qtx60::kNoResult);
}

TEST(CardLibraryBoard, DmaConditions)
{
    CardRig rig(0x9091);
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    LogLines log;
    board.SetLogSink(LogLines::sink, &log, 0, 0);
    std::vector<uint8_t> buffer(0x100000);
    struct Case
    {
        const char* what;
        int32_t address;
        int32_t size;
        uint32_t flags;
        bool allowed;
    };
    const Case cases[] = {
        {"whole blocks", 0x400, 0x800, 0, true},
        {"4 bytes, plain", 0, 4, 0, false},
        {"address off a block", 0x200, 0x400, 0, false},
        {"negative address", -1024, 0x400, 0, false},
        {"negative size", 0, -1024, 0, false},
        {"past the end", 0x1FFFFC00, 0x800, 0, false},
        {"over a quarter", 0, 0x8000400, 0, false},
        {"wraps in 32 bits", 0x7FFFFC00, 0x400, 0, false},
        // Last: a held direction takes no further transfers until re-armed.
        {"4 bytes, packed hold", 0, 4, 0x13, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.clear();
        uint32_t r = board.DmaRead(buffer.data(), c.address, c.size, c.flags);
        EXPECT_EQ(r == 0, c.allowed) << std::hex << r;
        if (!c.allowed) {
            EXPECT_EQ(r, qtx60::kDmaReadFailed);
            EXPECT_TRUE(board.dmaReadFlags().empty()) << "refused before the driver";
        }
        EXPECT_EQ(board.DmaWrite(buffer.data(), c.address, c.size, c.flags) == 0, c.allowed);
    }
    EXPECT_EQ(board.DmaRead(nullptr, 0, 1024, 0), qtx60::kDmaReadFailed);
    EXPECT_GE(log.count("ERR DMA_READ_CONDITION: 7ffffc00(00000400)"), 1);
}

TEST(CardLibraryBoard, TenRefusedSendsGiveUp)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    LogLines log;
    board.SetLogSink(LogLines::sink, &log, 0, 0);
    rig.card->setCommandFifoFreeSpace(0);
    board.clear();
    uint32_t header[4] = {20, 0x213, ~0u, ~0u};
    uint32_t payload = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(board.SetCommand(header, &payload, 4), qtx60::kCommandRefused);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9));
    EXPECT_EQ(board.blocks().size(), 10u);
    EXPECT_EQ(log.count("ERR SET_COMMAND"), 1);
    rig.card->setCommandFifoFreeSpace(std::nullopt);
    EXPECT_EQ(board.SetCommand(header, &payload, 4), 0u);
}

TEST(CardLibraryBoard, ResetHoldsDmaOnlyForDriversInRange)
{
    struct Case
    {
        DWORD version[4];
        bool holds;
    };
    const Case cases[] = {{{1, 33, 1, 7}, false}, {{1, 33, 1, 8}, true}, {{10, 0, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version[3]);
        CardRig rig(0x90C0);
        setDriverVersion(c.version[0], c.version[1], c.version[2], c.version[3]);
        RecordingBoard board;
        ASSERT_EQ(board.Open(0), 0u);
        rig.card->clearLog();
        ASSERT_EQ(board.ResetBoard(0xAB123456), 0u);
        EXPECT_EQ(board.DriverFileVersion(),
                  (c.version[0] << 24) | (c.version[1] << 16) | (c.version[2] << 8) | c.version[3]);
        auto flags = board.dmaReadFlags();
        EXPECT_EQ(flags.size(), c.holds ? 1u : 0u);
        if (c.holds) {
            EXPECT_EQ(flags[0], 0x13u);
        }
        auto writes = rig.card->registerWrites();
        ASSERT_GE(writes.size(), 3u);
        EXPECT_EQ(writes[0].offset, 0x42Cu);
        EXPECT_EQ(writes[0].value, 0x123456u);
        EXPECT_EQ(writes[1].offset, 0x474u);
        EXPECT_EQ(writes[1].value, 0xABu);
        EXPECT_EQ(writes.back().offset, 0x42Cu);
        EXPECT_EQ(writes.back().value, 0u);
        // Re-arming releases the held directions; transfers run again.
        ASSERT_EQ(board.InterruptBitsOn(6, nullptr), 0u);
        std::vector<uint8_t> data(4096, 0x3C), back(4096);
        EXPECT_EQ(board.DmaWrite(data.data(), 0x10000, 4096, 0), 0u);
        EXPECT_EQ(board.DmaRead(back.data(), 0x10000, 4096, 0), 0u);
        EXPECT_EQ(back, data);
    }
    setDriverVersion(1, 33, 1, 8);
}

TEST(CardLibraryBoard, FlashUpdateWritesComparesAndSkipsAnEqualImage)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    auto img = image(300000, 11);
    img[4666] = '3';
    img[4674] = '1';
    const auto original = img;
    auto programs = [&] {
        int n = 0;
        for (const auto& w : rig.card->registerWrites())
            n += w.offset == 0x464 && (w.value == 1 || w.value == 4);
        return n;
    };

    ASSERT_EQ(board.FlashUpdate(img.data(), 1, 0x400000, static_cast<uint32_t>(img.size())), 0u);
    EXPECT_EQ(img, original) << "the caller's image is not patched";
    std::vector<uint8_t> flash(img.size());
    rig.card->readFlash(1, 0x400000, flash.data(), flash.size());
    EXPECT_EQ(flash[4666], '6');
    EXPECT_EQ(flash[4674], '4');
    flash[4666] = '3';
    flash[4674] = '1';
    EXPECT_EQ(flash, original);
    EXPECT_EQ(programs(), 1);

    rig.card->clearLog();
    EXPECT_EQ(board.FlashUpdate(img.data(), 1, 0x400000, static_cast<uint32_t>(img.size())),
              qtx60::kFlashAlreadyHoldsImage);
    EXPECT_EQ(programs(), 0);
    EXPECT_EQ(board.FlashUpdate(img.data(), 1, 0x400000, static_cast<uint32_t>(img.size()) | 0x20000000), 0u)
        << "mode bit 1 writes without comparing";
    EXPECT_EQ(programs(), 1);

    std::vector<uint8_t> read(0x10000 * 5);
    ASSERT_EQ(board.FlashRead(read.data(), 1, 0x400000, static_cast<int32_t>(read.size())), 0u);
    EXPECT_EQ(read[0], original[0]);
    EXPECT_EQ(read[299999], original[299999]);
    EXPECT_EQ(read[300000], 0xFF);

    EXPECT_EQ(board.FlashUpdate(img.data(), 1, 0x3FFFF00, 0x200), qtx60::kFlashRange);
    EXPECT_EQ(board.FlashUpdate(img.data(), 3, 0, 0x200), qtx60::kWrongAreaOrStatus);
    EXPECT_EQ(rig.card->readRegister(0x460, 4), 0u) << "flash command back to idle";
}

TEST(CardLibraryBoard, FlashThatNeverAnswersTimesOut)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    rig.card->setFlashSilent(true);
    auto img = image(64 * 1024, 12);
    // The compare waits 6 s for the read (at a fifth here), then gives up.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(board.FlashUpdate(img.data(), 2, 0, static_cast<uint32_t>(img.size())), qtx60::kCompareTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
    std::vector<uint8_t> read(img.size());
    EXPECT_EQ(board.FlashRead(read.data(), 2, 0, static_cast<int32_t>(read.size())), qtx60::kFlashReadTimeout);
    EXPECT_EQ(rig.card->readRegister(0x460, 4), 0u);
}

TEST(CardLibraryBoard, SyncCallbackRunsOnFrameSync)
{
    CardRig rig;
    RecordingBoard board;
    ASSERT_EQ(board.Open(0), 0u);
    struct Record
    {
        uint32_t words[8];
        std::atomic<int> calls{0};
    } record;
    for (auto& w : record.words)
        w = 0xAA;
    ASSERT_EQ(board.SetSyncCallback([](void* c) { ++static_cast<Record*>(c)->calls; }, &record), 0u);
    ASSERT_TRUE(eventually([&] { return (rig.card->enableMask() & 0x20) != 0; }));
    rig.card->raiseStatus(0x20);
    ASSERT_TRUE(eventually([&] { return record.calls == 1; }));
    EXPECT_EQ(record.words[4], 0u);
    EXPECT_EQ(record.words[3], 0xAAu);
    ASSERT_EQ(board.SetSyncCallback(nullptr, nullptr), 0u);
    rig.card->raiseStatus(0x20);
    EXPECT_TRUE(eventually([&] { return rig.card->statusBits() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(record.calls, 1) << "the sync thread has stopped";
}

TEST(CardLibraryBoard, AStuckResultThreadKeepsTheBoardAlive)
{
    CardRig rig;
    std::atomic<bool> deleted{false};
    auto* board = new RecordingBoard(&deleted);
    ASSERT_EQ(board->Open(0), 0u);
    LogLines log;
    board->SetLogSink(LogLines::sink, &log, 0, 0);
    struct Stuck
    {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, go = false;
        qtx60::CVmx214Base* board;
    } stuck;
    stuck.board = board;
    board->SetResultCallback(
        [](void* c) -> uint32_t {
            auto* s = static_cast<Stuck*>(c);
            std::unique_lock<std::mutex> l(s->m);
            s->entered = true;
            s->cv.notify_all();
            s->cv.wait(l, [s] { return s->go; });
            l.unlock();
            uint8_t buffer[256];
            uint32_t first;
            while (s->board->ReadResult(&first, buffer, sizeof buffer) == 0) {
            }
            return 0;
        },
        &stuck);
    ASSERT_EQ(board->SendDebugText("x"), 0u);
    {
        std::unique_lock<std::mutex> l(stuck.m);
        ASSERT_TRUE(stuck.cv.wait_for(l, std::chrono::seconds(2), [&] { return stuck.entered; }));
    }
    // 5 s of join at a fifth; the thread is let go, the board stays.
    board->Release();
    EXPECT_EQ(log.count("Failed to join result thread"), 1);
    EXPECT_FALSE(deleted);
    {
        std::lock_guard<std::mutex> l(stuck.m);
        stuck.go = true;
    }
    stuck.cv.notify_all();
    EXPECT_TRUE(eventually([&] { return deleted.load(); }));
}

TEST(CardLibraryBoard, LogFilterAndChannels)
{
    CardRig rig;
    RecordingBoard board;
    EXPECT_EQ(board.Log(1, 1, "nobody listens"), 0u);
    LogLines log;
    board.SetLogSink(LogLines::sink, &log, 3, 0x100);
    EXPECT_EQ(board.Log(4, 0x100, "detail"), 1u);
    EXPECT_EQ(board.Log(3, 0x2, "other mask"), 1u);
    EXPECT_EQ(board.Log(3, 0x101, "kept %d", 7), 0u);
    EXPECT_EQ(log.count("kept 7"), 1);
    EXPECT_EQ(log.lines.size(), 1u);

    ASSERT_EQ(board.Open(0), 0u);
    rig.card->clearLog();
    EXPECT_EQ(board.WriteChannelReg(1, 5), 0u);
    EXPECT_EQ(board.WriteChannelReg(0, 2), 0u);
    EXPECT_EQ(board.WriteChannelReg(0, 8), qtx60::kChannelOutOfRange);
    uint32_t v;
    EXPECT_EQ(board.ReadChannelReg(&v, 9), qtx60::kChannelOutOfRange);
    EXPECT_EQ(rig.writtenOffsets(), (std::vector<uint32_t>{0x4DC, 0x4B0}));
    uint32_t state = 1;
    EXPECT_EQ(board.ReadFirmwareState(&state), qtx60::kFirmwareNotRunning);
}
