// Firmware results on the board control object: reports forwarded to the
// caller's ring or consumed, debug text, the bounded result queue, and the
// status area with its SDI records and firmware log.
#include "BoardRig.h"

#include <atomic>
#include <condition_variable>
#include <iterator>

using namespace libtest;

namespace {

constexpr uint32_t kRslt = 0x52534C54, kErro = 0x4552524F, kWarn = 0x5741524E;

uint32_t swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// A system report as the firmware sends it: 128 bytes, result id 4, class
// 0x20, report id, code at 16, sub-code at 20, tag at 124.
std::vector<uint32_t> report(uint32_t reportId, uint32_t code, uint32_t sub, uint32_t tag = kRslt)
{
    std::vector<uint32_t> p(32, 0);
    p[0] = 128;
    p[1] = 4 | 0x20 << 8 | reportId << 16 | 0xFFu << 24;
    p[4] = code;
    p[5] = sub;
    p[31] = tag;
    return p;
}

// The caller's result ring: 16 slots and a count of callbacks.
struct Ring
{
    static std::atomic<int> calls;
    static void callback(uint32_t) { ++calls; }
    std::vector<uint8_t> memory = std::vector<uint8_t>(16 * 256);
    uint32_t word(int slot, int offset) const { return wordAt(memory, 256 * slot + offset); }
};
std::atomic<int> Ring::calls{0};

// A log sink that holds the parse thread at one line until released.
struct GateSink
{
    std::mutex mutex;
    std::condition_variable cv;
    std::string holdAt;
    bool held = false;
    bool release = false;
    static void sink(void* context, int, uint32_t, const char* text)
    {
        auto* self = static_cast<GateSink*>(context);
        std::unique_lock<std::mutex> lock(self->mutex);
        if (self->holdAt.empty() || std::string(text).find(self->holdAt) == std::string::npos)
            return;
        self->held = true;
        self->cv.notify_all();
        self->cv.wait_for(lock, std::chrono::seconds(5), [&] { return self->release; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        cv.notify_all();
    }
    ~GateSink() { open(); }
};

void putBigEndian(std::vector<uint8_t>& area, size_t offset, uint32_t v)
{
    area[offset] = v >> 24;
    area[offset + 1] = (v >> 16) & 0xFF;
    area[offset + 2] = (v >> 8) & 0xFF;
    area[offset + 3] = v & 0xFF;
}

} // namespace

TEST(CardResults, ReportsAreForwardedOrConsumedByTag)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    Ring ring;
    Ring::calls = 0;
    ASSERT_EQ(b.ctrl->SetResultRing(Ring::callback, 7, ring.memory.data(), 16 * 256), 0u);
    struct Case
    {
        std::vector<uint32_t> packet;
        bool forwarded;
        const char* line;
    };
    const Case cases[] = {
        {report(0x20, 0x81000002, 0x00000001), true, "RsltRpt ID=20 CODE=81000002 SUB=00000001"},   // no port bits
        {report(8, 0x84000002, 0), true, "RsltRpt ID=08 CODE=84000002"},
        {report(8, 0x84000001, 0x01100200), false, "RsltRpt ID=08 CODE=84000001"},     // input check answer
        {report(0x20, 0x81000002, 0x00000100), false, "RsltRpt ID=20 CODE=81000002 SUB=00000100"},
        {report(0x20, 0x44000001, 0x10000021), false, "RsltRpt ID=20 CODE=44000001"},  // IO answer
        {report(0x31, 0x1234, 0x55, kErro), true, "RsltErr ID=31 CODE=1234 SUB=00000055"},
        {report(0x32, 0x99, 0x66, kWarn), true, "RsltWar ID=32 CODE=99 SUB=00000066"},
        {report(0x33, 0x1, 0x1, 0x11223344), false, "RSLT unknown 80"},
    };
    std::vector<const Case*> forwarded;
    for (const auto& c : cases) {
        b.rig.card->injectResult(c.packet);
        if (c.forwarded)
            forwarded.push_back(&c);
    }
    ASSERT_TRUE(cardtest::eventually([&] { return Ring::calls == int(forwarded.size()); }));
    // Results are decoded in order: the last one logged means all were.
    ASSERT_TRUE(cardtest::eventually([&] { return b.log.count(cases[std::size(cases) - 1].line) == 1; }));
    for (const auto& c : cases)
        EXPECT_EQ(b.log.count(c.line), 1) << c.line;
    for (size_t slot = 0; slot < forwarded.size(); ++slot) {
        const auto& p = forwarded[slot]->packet;
        SCOPED_TRACE(slot);
        EXPECT_EQ(ring.memory[256 * slot], (p[1] >> 16) & 0xFF) << "byte 0: report id";
        EXPECT_EQ(ring.memory[256 * slot + 1], 1u);
        EXPECT_EQ(ring.word(int(slot), 4), swap32(p[31]));
        EXPECT_EQ(ring.word(int(slot), 16), swap32(p[4]));
        EXPECT_EQ(ring.word(int(slot), 20), swap32(p[5]));
    }
    EXPECT_EQ(std::memcmp(&ring.memory[256 * 2 + 4], "ERRO", 4), 0) << "the tag reads as text";
    uint32_t index = 0;
    EXPECT_EQ(b.ctrl->GetResultRingIndex(&index), 0u);
    EXPECT_EQ(index, forwarded.size());
}

TEST(CardResults, DebugTextIsPrintedLineByLine)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    Ring ring;
    Ring::calls = 0;
    ASSERT_EQ(b.ctrl->SetResultRing(Ring::callback, 0, ring.memory.data(), 16 * 256), 0u);
    const char text[] = "A\r\nB\nC";
    std::vector<uint32_t> packet(4 + 4, 0);
    packet[0] = 32;
    packet[1] = 0xFF004000u;   // class 0x40: debug text
    std::memcpy(packet.data() + 4, text, sizeof text);
    testing::internal::CaptureStdout();
    b.rig.card->injectResult(packet);
    b.rig.card->injectResult(report(0x40, 1, 1, kErro));   // parsed after the text
    bool arrived = cardtest::eventually([&] { return Ring::calls == 1; });
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(out, "(dbg): A\n(dbg): B\n(dbg): C");
}

TEST(CardResults, FullQueueDropsResultsWithOneErrorRecord)
{
    GateSink gate;   // outlives the board, so a held parse thread is let go first
    BoardRig b(0x90C0);
    ASSERT_EQ(b.ctrl->Initialise(0, GateSink::sink, &gate, 4, ~0u), 0u);
    Ring ring;
    Ring::calls = 0;
    ASSERT_EQ(b.ctrl->SetResultRing(Ring::callback, 0, ring.memory.data(), 16 * 256), 0u);
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.holdAt = "RsltRpt ID=08";
    }
    b.rig.card->injectResult(report(8, 0x84000001, 0));   // consumed; holds the parse thread
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(2), [&] { return gate.held; }));
    }
    auto filler = report(0x20, 0x44000001, 0x40000000);   // consumed, answers no port
    // Paced so that the driver's ring never overflows.
    for (size_t i = 0; i < 128; ++i) {
        b.rig.card->injectResult(filler);
        ASSERT_TRUE(cardtest::eventually([&] { return b.ctrl->QueuedResults() == i + 1; }));
    }
    // Three more in one go: one row of refusals, one error record.
    std::vector<uint32_t> three;
    for (int i = 0; i < 3; ++i) {
        three.push_back(128);
        three.insert(three.end(), filler.begin(), filler.end());
    }
    testing::internal::CaptureStdout();
    b.rig.card->injectResultWords(three);
    // One batch of refusals gives one error record; a loaded machine may hand
    // the three results to the library in more than one batch, each with its
    // own record.
    bool errorArrived = cardtest::eventually([&] { return Ring::calls >= 1; });
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(errorArrived);
    EXPECT_NE(out.find("Error: result queue is full\n"), std::string::npos);
    EXPECT_EQ(ring.memory[0], 0xFF);
    EXPECT_EQ(std::memcmp(&ring.memory[4], "ERRO", 4), 0);
    EXPECT_EQ(ring.word(0, 16), 0x01000008u);
    const uint8_t refusal[4] = {0x88, 0x00, 0x00, 0x03};
    EXPECT_EQ(std::memcmp(&ring.memory[20], refusal, 4), 0);
    gate.open();
    ASSERT_TRUE(cardtest::eventually([&] { return b.ctrl->QueuedResults() == 0; }));
    const int errorRecords = Ring::calls;
    EXPECT_GE(errorRecords, 1);
    EXPECT_LE(errorRecords, 3) << "at most one error record per refused result";
    // Drained: results are queued and forwarded again.
    b.rig.card->injectResult(report(0x41, 2, 2, kWarn));
    ASSERT_TRUE(cardtest::eventually([&] { return Ring::calls == errorRecords + 1; }));
    EXPECT_EQ(ring.memory[256 * errorRecords], 0x41);
}

TEST(CardResults, DestroyingAnIdleControlObjectEndsItsParseThread)
{
    auto start = std::chrono::steady_clock::now();
    auto* ctrl = new qtx60::CVmx214Ctrl();
    ctrl->Release();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

namespace {

// Status area of the simulated card's board memory, big-endian as the
// firmware keeps it.
struct StatusArea
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x3000, 0);
    void sdi(int index, uint32_t seq, uint32_t header0 = 0xA0B0C0D0)
    {
        putBigEndian(bytes, 0x2000 + 256 * index, header0);
        putBigEndian(bytes, 0x2000 + 256 * index + 4, seq);
    }
    void frame(int index, uint32_t seq, std::initializer_list<std::pair<int, uint8_t>> flags = {})
    {
        putBigEndian(bytes, 0x1000 + 256 * index + 4, seq);
        putBigEndian(bytes, 0x1000 + 256 * index + 8, seq + 0x100);
        for (auto [offset, value] : flags)
            bytes[0x1000 + 256 * index + offset] = value;
    }
    void log(int index, uint32_t seq, const std::string& text, uint32_t declared)
    {
        putBigEndian(bytes, 256 * index + 4, seq);
        putBigEndian(bytes, 256 * index + 12, declared);
        std::memcpy(&bytes[256 * index + 16], text.data(), text.size());
    }
};

struct SyncCount
{
    uint32_t words[8] = {};
    std::atomic<int> calls{0};
    static void callback(void* context) { ++reinterpret_cast<SyncCount*>(static_cast<uint8_t*>(context) -
                                                                          offsetof(SyncCount, words))->calls; }
};

} // namespace

TEST(CardResults, StatusAreaWalksSdiRecordsAndPrintsTheFirmwareLog)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    SyncCount sync;
    ASSERT_EQ(b.ctrl->SetBoardCallback(SyncCount::callback, sync.words), 0u);
    const uint64_t at = b.rig.card->memorySize() - 0x3000;
    StatusArea area;
    area.sdi(0, 1);
    area.sdi(1, 2);
    area.sdi(2, 3);
    area.frame(0, 1);
    area.frame(1, 2, {{0x40, 1}, {0x49, 1}});
    area.frame(2, 9);   // not the SDI record's sequence
    area.log(0, 1, "one\r\ntwo\nthree", 14);
    area.log(1, 2, "too long", 3);
    b.rig.card->writeMemory(at, area.bytes.data(), area.bytes.size());

    std::vector<uint8_t> dest(0x2000, 0xEE);
    int32_t last = 99;
    ASSERT_EQ(b.ctrl->ReadStatusArea(dest.data(), &last, 1), 0u);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(wordAt(dest, 0), 0xA0B0C0D0u) << "header words made native";
    EXPECT_EQ(wordAt(dest, 256 + 4), 2u);
    EXPECT_EQ(wordAt(dest, 0x1000 + 256 + 4), 2u) << "frame log of the same sequence";
    EXPECT_EQ(wordAt(dest, 0x1000 + 256 + 8), 0x102u);
    EXPECT_EQ(wordAt(dest, 0x1000 + 512 + 4), 0u) << "other sequence: zeroed";
    EXPECT_EQ(b.log.count("SdiState 00000000 -> 00000021"), 1);
    EXPECT_EQ(b.log.count("SdiState 00000021 -> 00000000"), 1);
    for (const char* line : {"(FW): one", "(FW): two", "(FW): three"})
        EXPECT_EQ(b.log.count(line), 1) << line;
    EXPECT_EQ(b.log.count("(FW): "), 3) << "CR LF ends one line";
    EXPECT_EQ(b.log.count("Err: Invalid Log len=8 size=3"), 1);

    // Nothing new, then newer records with a gap: nothing counted.
    auto readAgain = [&](int32_t& out) {
        int before = sync.calls;
        b.rig.card->raiseStatus(0x20);   // a frame sync refreshes the driver's copy
        EXPECT_TRUE(cardtest::eventually([&] { return sync.calls > before; }));
        return b.ctrl->ReadStatusArea(dest.data(), &out, 0);
    };
    ASSERT_EQ(readAgain(last), 0u);
    EXPECT_EQ(last, -1);
    area.sdi(3, 5);
    area.sdi(4, 7);
    b.rig.card->writeMemory(at, area.bytes.data(), area.bytes.size());
    ASSERT_EQ(readAgain(last), 0u);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(b.log.count("(FW): "), 3) << "log records printed once";
}

TEST(CardResults, EncoderBatchIsFollowedOneLevelAndCappedAt2KiB)
{
    BoardRig b(0x90C0);
    ASSERT_EQ(b.initialise(), 0u);
    const uint32_t address = 0x3000000;
    // 32 records of 128 bytes: encoder results, one of them naming a batch
    // again, and one of another class.
    std::vector<uint8_t> records(32 * 128, 0);
    for (uint32_t i = 0; i < 32; ++i) {
        uint8_t* r = &records[128 * i];
        r[0] = 128;
        r[4] = (i == 3 || i == 20) ? 2 : 5;   // record 20 lies past 2 KiB
        r[5] = i == 7 ? 0x20 : 1;
        r[8] = static_cast<uint8_t>(i);
        if (i == 3) {
            uint32_t nested[2] = {address, 0x800};
            std::memcpy(r + 16, nested, 8);
        }
    }
    b.rig.card->writeMemory(address, records.data(), records.size());
    std::vector<uint32_t> batch(32, 0);
    batch[0] = 128;
    batch[1] = 2 | 0x01 << 8 | 0xFFu << 24;
    batch[4] = address + 0x123;   // rounded down to 1 KiB
    batch[5] = 0x1000;            // more than a batch holds
    Ring ring;
    Ring::calls = 0;
    ASSERT_EQ(b.ctrl->SetResultRing(Ring::callback, 0, ring.memory.data(), 16 * 256), 0u);
    b.rig.card->injectResult(batch);
    b.rig.card->injectResult(report(0x50, 1, 1, kWarn));   // parsed after the batch
    ASSERT_TRUE(cardtest::eventually([&] { return Ring::calls == 1; }));
    // The batch itself and the nested batch record within 2 KiB are logged;
    // the nested one is not read again.
    EXPECT_EQ(b.log.count("RSLT ENC 80 ff000102"), 1);
    EXPECT_EQ(b.log.count("RSLT ENC 80 00000102"), 1);
    EXPECT_EQ(b.log.count("RSLT ENC"), 2);
}
