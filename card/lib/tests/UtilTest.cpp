// The stream utility on a simulated QTX-60: set-up, routing, the result
// ring, and encoded units read back without touching the caller's buffer
// past the unit.
#include "BoardRig.h"
#include "CVmx214Util.h"
#include "VideoFormats.h"

#include <IVmx214Util.h>
#include <platform/WaitScale.h>

#include <condition_variable>
#include <mutex>

using namespace libtest;
using qtx60::Arg;
using qtx60::IVmx214Util;

namespace {

struct UtilDeleter
{
    void operator()(IVmx214Util* u) const { u->Release(); }
};
using UtilPtr = std::unique_ptr<IVmx214Util, UtilDeleter>;

// A stream utility on a simulated card with its firmware running.
struct UtilRig
{
    UtilRig() : rig(0x90C0), firmware(rig.card->startFirmware()), util(CreateVmx214UtilInstance())
    {
        // Whole HD frames and pictures cross by DMA here: the driver's DMA
        // watchdog keeps its full time, however loaded the machine.
        platform::SetWaitScale(1.0);
    }
    uint32_t initialise() { return util->Initialise(0, LogLines::sink, &log, 4, ~0u); }
    qtx60::CVmx214Ctrl& ctrl() { return *static_cast<qtx60::CVmx214Ctrl*>(util->GetBoardApi()); }
    qtx60::CVmx214Util& impl() { return *static_cast<qtx60::CVmx214Util*>(util.get()); }

    cardtest::CardRig rig;
    simcard::SimFirmware& firmware;
    LogLines log;
    UtilPtr util;
};

// Chip 0 encodes, chip 1 decodes, 1080i.
constexpr uint32_t kEncoderDecoder = 0x21;

std::vector<uint8_t> pictureResult(uint32_t picture, uint32_t address, uint32_t size, uint8_t typeByte,
                                   bool last = false)
{
    std::vector<uint8_t> r(256, 0);
    r[6] = 0;  // chip 0
    std::memcpy(&r[12], &picture, 4);
    std::memcpy(&r[24], &address, 4);
    std::memcpy(&r[28], &size, 4);
    r[44] = typeByte;
    r[45] = last ? 1 : 0;
    return r;
}

} // namespace

TEST(CardUtil, RefusesBeforeInitialisation)
{
    UtilPtr util(CreateVmx214UtilInstance());
    ASSERT_TRUE(util);
    EXPECT_STREQ(util->GetVersionText(), "") << "the utility's module lies outside";
    EXPECT_EQ(util->GetBoardApi(), nullptr);
    EXPECT_EQ(util->GetBoard(), nullptr);
    EXPECT_EQ(util->ConfigSystemFormat(0, 2, 1), 0x90000002u);
    EXPECT_EQ(util->ConfigBasebandFormat(1, 1920, 1080, 0, 0, 0), 0x90000004u);
    EXPECT_EQ(util->InitialiseEncoder(nullptr, nullptr, nullptr, nullptr, 16), 0x90000005u);
    EXPECT_EQ(util->StartDecode(nullptr, 0, nullptr, 1, 0, 0), 0x9000000Au);
    EXPECT_EQ(util->GetEs(nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0x9000000Bu) << "no encoder";
    EXPECT_EQ(util->SetResultRing(nullptr, 0, nullptr, 0), 0x90000004u);
    uint32_t w = 0, h = 0, rate = 0, three = 0;
    EXPECT_EQ(util->GetSystemFormat(&w, &h, &rate, &three), 0u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(three, 3u);
    EXPECT_EQ(util->GetChannelCount(1), 0);
}

TEST(CardUtil, InitialiseFailsWithoutACard)
{
    UtilPtr util(CreateVmx214UtilInstance());
    EXPECT_EQ(util->Initialise(0, nullptr, nullptr, 0, 0) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(util->GetBoardApi(), nullptr);
    EXPECT_EQ(util->ConfigSystemFormat(0, 2, 1), 0x90000002u) << "left uninitialised";
}

TEST(CardUtil, SystemFormatSetsTheChipsAndStartsFrameSync)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    ASSERT_NE(u.util->GetBoard(), nullptr);
    EXPECT_EQ(u.util->ConfigSystemFormat(kEncoderDecoder, 0x12, 1), 0x90000013u) << "2048 wide given explicitly";
    EXPECT_FALSE(u.impl().HasFrameSync());
    ASSERT_EQ(u.util->ConfigSystemFormat(kEncoderDecoder, 2, 1), 0u);
    EXPECT_EQ(u.ctrl().GetChipMode(0), 1);
    EXPECT_EQ(u.ctrl().GetChipMode(1), 2);
    EXPECT_EQ(u.util->GetChannelCount(1), 1) << "one encoder";
    EXPECT_EQ(u.util->GetChannelCount(2), 1) << "one decoder channel";
    EXPECT_TRUE(u.impl().HasFrameSync());
    uint32_t rate = 0;
    EXPECT_EQ(u.util->GetSystemFormat(nullptr, nullptr, &rate, nullptr), 0u);
    EXPECT_EQ(rate, 30u) << "interlaced: half the field rate";
    EXPECT_EQ(u.util->ConfigSystemFormat(0, 0x99, 1), 0x88000007u);
    EXPECT_EQ(u.util->ResetBoard(0), 0u);
    EXPECT_EQ(u.log.count("Reset  0"), 1);
}

TEST(CardUtil, PathRecordsAndTheResultRing)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    uint8_t path[32] = {};
    EXPECT_EQ(u.util->SelectPath(nullptr, 0, 0), 0x90000005u);
    uint32_t before = u.firmware.count(0x2021);
    EXPECT_EQ(u.util->SelectPath(path, 0, 0), 0x90000012u) << "empty mask";
    const uint32_t mask = 0x30000;  // timecode of ports 0 and 1
    std::memcpy(path + 4, &mask, 4);
    path[24] = 1;
    path[25] = 2;
    EXPECT_EQ(u.util->SelectPath(path, 0, 0), 0u);
    EXPECT_EQ(u.firmware.count(0x2021), before + 2) << "one timecode selection per port";

    std::vector<uint8_t> ring(300);
    EXPECT_EQ(u.util->SetResultRing([](uint32_t) {}, 1, ring.data(), 127), 0x90000005u);
    EXPECT_EQ(u.util->SetResultRing([](uint32_t) {}, 1, nullptr, 256), 0x90000005u);
    EXPECT_EQ(u.util->SetResultRing([](uint32_t) {}, 1, ring.data(), 300), 0u) << "sent as 256";
    uint32_t index = 99;
    EXPECT_EQ(u.util->GetResultRingIndex(&index), 0u);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(u.util->GetResultRingIndex(nullptr), 0x90000005u);
    EXPECT_EQ(u.util->SetResultRing(nullptr, 0, nullptr, 0), 0u) << "removed";
}

TEST(CardUtil, ResizeAndReferenceArguments)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    EXPECT_EQ(u.util->ConfigResize(16, 0, 0, 0), 0x90000007u);
    EXPECT_EQ(u.util->ConfigResize(1, 5, 0, 0), 0x90000005u);
    EXPECT_EQ(u.util->ConfigReferenceFormat(7, 0, 0), 0x90000005u);
    EXPECT_EQ(u.util->ConfigReferenceFormat(0, 0, 0), 0u);
    EXPECT_EQ(u.log.count("RefCfg  fmt=2 lock=0"), 1) << "the system format unchanged";
    EXPECT_EQ(u.util->ConfigReferenceFormat(6, 0, 0), 0u);
    EXPECT_EQ(u.log.count("RefCfg  fmt=0 lock=5"), 1) << "a 30 frame rate class, kind 6 stored as 5";
}

TEST(CardUtil, EncoderUnitsReadBackExactly)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    ASSERT_EQ(u.util->ConfigSystemFormat(kEncoderDecoder, 2, 1), 0u);
    EXPECT_EQ(u.util->InitialiseEncoder(nullptr, nullptr, nullptr, nullptr, 1), 0x8A000005u) << "chip 1 decodes";
    EXPECT_EQ(u.util->GetEs(nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0x9000000Bu) << "and keeps no state";
    std::atomic<int> notified{0};
    ASSERT_EQ(u.util->InitialiseEncoder([](void* c) { ++*static_cast<std::atomic<int>*>(c); }, &notified, nullptr,
                                        nullptr, 0),
              0u);
    EXPECT_EQ(u.util->InitialiseEncoder(nullptr, nullptr, nullptr, nullptr, 0), 0x9000000Bu);
    uint32_t size = 7, count = 7;
    EXPECT_EQ(u.util->GetEs(nullptr, &size, nullptr, &count, nullptr, 0), 0x10000003u);
    EXPECT_EQ(count, 0u);

    // Two pictures in board memory; the second ends the stream.
    const uint32_t first = 0x600000, second = 0x602000;
    std::vector<uint8_t> a(5000), b(700);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i * 3 + 2);
    u.rig.card->writeMemory(first, a.data(), a.size());
    u.rig.card->writeMemory(second, b.data(), b.size());
    auto* encoder = u.ctrl().System()->Chips()->Encoder(0);
    encoder->OnChipResult(pictureResult(1, first, 5000, 0x31).data());
    encoder->OnChipResult(pictureResult(2, second, 700, 0x12, true).data());
    EXPECT_GE(notified.load(), 2);

    EXPECT_EQ(u.util->GetEs(nullptr, &size, nullptr, &count, nullptr, 0), 0u);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(count, 3u) << "two pictures and the end of the stream";

    std::vector<uint8_t> out(8192, 0xEE);
    uint32_t end = 9;
    qtx60::EsUnitRecord record{};
    ASSERT_EQ(u.util->GetEs(out.data(), &size, &end, &count, &record, 0), 0u);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(record.codingType, 1u) << "the low nibble of the type byte reaches the queue";
    EXPECT_TRUE(std::equal(a.begin(), a.end(), out.begin()));
    EXPECT_EQ(out[5000], 0xEE) << "nothing written past the unit";
    EXPECT_EQ(out[6143], 0xEE);

    std::fill(out.begin(), out.end(), 0xEE);
    ASSERT_EQ(u.util->GetEs(out.data(), &size, &end, &count, &record, 0), 0u);
    EXPECT_EQ(size, 700u);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin()));
    EXPECT_EQ(out[700], 0xEE);
    EXPECT_EQ(record.codingType, 2u);
    EXPECT_EQ(record.end, 0u);

    // The end of the stream frees the chip for a new encoder.
    ASSERT_EQ(u.util->GetEs(out.data(), &size, &end, &count, &record, 0), 0u);
    EXPECT_EQ(end, 1u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(u.util->GetEs(nullptr, &size, nullptr, &count, nullptr, 0), 0x9000000Bu);
}

namespace {

// Counts encoded units as the chip reports them, on the result thread.
struct UnitSignal
{
    std::mutex mutex;
    std::condition_variable cv;
    int units = 0;
    static void arrived(void* context)
    {
        auto* self = static_cast<UnitSignal*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->units;
        self->cv.notify_all();
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return units >= n; });
    }
};

} // namespace

TEST(CardRoad, ThirtyInputFramesEncodedAndReadBack)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    ASSERT_EQ(u.util->ConfigSystemFormat(kEncoderDecoder, 2, 1), 0u);
    ASSERT_EQ(u.ctrl().EnableInput(0x1001, 0, 0), 0u) << "input port 0 on";
    UnitSignal signal;
    ASSERT_EQ(u.util->InitialiseEncoder(UnitSignal::arrived, &signal, nullptr, nullptr, 0), 0u);
    ASSERT_EQ(u.util->SetFrame(0, 0, 0, nullptr, 0, 0xFFFFFFFF, 0), 0u) << "begin at once";

    const uint32_t firstFrame = u.firmware.framesGenerated();
    const size_t frameBytes = u.firmware.frameBytes();
    std::vector<uint8_t> unit(frameBytes + simcard::SimFirmware::kToyHeaderBytes + 2048);
    std::vector<uint8_t> decoded, source(frameBytes);
    auto readUnit = [&](uint32_t n, bool last) {
        uint32_t size = 0, end = 9, count = 0;
        qtx60::EsUnitRecord record{};
        ASSERT_EQ(u.util->GetEs(unit.data(), &size, &end, &count, &record, 0), 0u);
        EXPECT_EQ(record.end, 0u);
        ASSERT_EQ(size, frameBytes + simcard::SimFirmware::kToyHeaderBytes);
        ASSERT_TRUE(simcard::SimFirmware::toyDecode(unit.data(), size, decoded)) << "picture " << n;
        simcard::SimFirmware::patternFrame(firstFrame + n, source.data(), source.size());
        EXPECT_TRUE(decoded == source) << "picture " << n << " is input frame " << firstFrame + n;
        (void)last;
    };
    for (uint32_t n = 0; n < 30; ++n) {
        u.rig.card->advanceFrames(1);
        ASSERT_TRUE(signal.waitFor(static_cast<int>(n + 1))) << "picture " << n;
        readUnit(n, false);
    }
    // The end at the next frame: one more picture, then the end of the stream.
    ASSERT_EQ(u.util->StopEncode(0, 0, 0, 0xFFFFFFFF, 0), 0u);
    u.rig.card->advanceFrames(1);
    ASSERT_TRUE(signal.waitFor(32)) << "the last picture and the end";
    readUnit(30, true);
    uint32_t end = 0, count = 9;
    ASSERT_EQ(u.util->GetEs(unit.data(), nullptr, &end, &count, nullptr, 0), 0u);
    EXPECT_EQ(end, 1u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(u.util->GetEs(nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0x9000000Bu) << "chip free again";
    EXPECT_EQ(u.firmware.encodedPictures(0), 31u);
}

namespace {

// Frames a receive stream reports, on the checker thread.
struct StreamSignal
{
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    static StreamSignal* current;
    static void arrived(uint32_t)
    {
        std::lock_guard<std::mutex> lock(current->mutex);
        ++current->calls;
        current->cv.notify_all();
    }
    bool waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return calls >= n; });
    }
};
StreamSignal* StreamSignal::current = nullptr;

} // namespace

TEST(CardRoad, InputFramesCapturedThroughGetRxData)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    ASSERT_EQ(u.util->ConfigSystemFormat(kEncoderDecoder, 2, 1), 0u);
    ASSERT_EQ(u.ctrl().EnableInput(0x1001, 0, 0), 0u);
    StreamSignal signal;
    StreamSignal::current = &signal;
    int32_t handle = -1;
    EXPECT_EQ(u.util->StartRx(StreamSignal::arrived, 7, &handle, 0, -1, -1, -1, 0, 0), 0x90000012u) << "no channel";
    ASSERT_EQ(u.util->StartRx(StreamSignal::arrived, 7, &handle, 0, 0, -1, -1, 0, 0), 0u);
    ASSERT_GE(handle, 0);

    const uint32_t firstFrame = u.firmware.framesGenerated();
    std::vector<uint8_t> frame(u.firmware.frameBytes()), source(frame.size());
    for (uint32_t n = 0; n < 5; ++n) {
        u.rig.card->advanceFrames(1);
        ASSERT_TRUE(signal.waitFor(static_cast<int>(n + 1))) << "frame " << n;
        uint32_t waiting = 9;
        ASSERT_EQ(u.util->GetRxData(handle, nullptr, nullptr, &waiting), 0u);
        EXPECT_EQ(waiting, 1u);
        qtx60::RxDataRecord record{};
        record.wantBaseband = 1;
        record.baseband = frame.data();
        uint32_t done = 0;
        ASSERT_EQ(u.util->GetRxData(handle, &record, &done, &waiting), 0u);
        EXPECT_EQ(done, 0u);
        simcard::SimFirmware::patternFrame(firstFrame + n, source.data(), source.size());
        EXPECT_TRUE(frame == source) << "frame " << n;
    }
    qtx60::RxDataRecord none{};
    EXPECT_EQ(u.util->GetRxData(handle, &none, nullptr, nullptr), 0x10000001u) << "nothing waiting";
    EXPECT_EQ(u.util->StopRx(handle), 0u);
    EXPECT_EQ(u.util->GetRxData(handle, &none, nullptr, nullptr), 0x90000012u) << "the checker went with the stream";
}

TEST(CardRoad, ThirtyPicturesDecodedToALoopedOutputEqualTheirSource)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    ASSERT_EQ(u.util->ConfigSystemFormat(kEncoderDecoder, 2, 1), 0u);
    // SDI output 1 takes codec chip 1 and plays into input 0.
    uint8_t path[32] = {};
    const uint32_t mask = 0x2;
    std::memcpy(path + 4, &mask, 4);
    path[9] = 0x21;
    ASSERT_EQ(u.util->SelectPath(path, 0, 0), 0u);
    ASSERT_EQ(u.ctrl().EnableOutput((1u << 17) | 1, 0, 0, 0, 0), 0u);
    u.firmware.setLoopback(1, true);
    ASSERT_EQ(u.ctrl().EnableInput(0x1001, 0, 0), 0u);
    StreamSignal signal;
    StreamSignal::current = &signal;
    int32_t rx = -1;
    ASSERT_EQ(u.util->StartRx(StreamSignal::arrived, 0, &rx, 0, 0, -1, -1, 0, 0), 0u);

    uint32_t feed[8] = {};
    EXPECT_EQ(u.util->SetEs(nullptr, 0, 0, 0, 0, 1, nullptr, nullptr), 0x9000000Au) << "no decoder yet";
    ASSERT_EQ(u.util->InitialiseDecoder(nullptr, feed, 0, 1, 0), 0u);
    EXPECT_EQ(u.util->InitialiseDecoder(nullptr, feed, 0, 1, 0), 0x90000009u);
    ASSERT_EQ(u.util->StartDecode(nullptr, 0, nullptr, 1, 0, 0), 0u);

    std::vector<uint8_t> source(u.firmware.frameBytes()), frame(source.size());
    for (uint32_t n = 0; n < 30; ++n) {
        simcard::SimFirmware::patternFrame(5000 + n, source.data(), source.size());
        const auto picture = simcard::SimFirmware::toyEncode(source.data(), source.size(), n);
        ASSERT_EQ(u.util->SetEs(picture.data(), static_cast<uint32_t>(picture.size()), 0, 0, 0, 1, nullptr, nullptr),
                  0u)
            << "picture " << n;
        u.rig.card->advanceFrames(1);
        ASSERT_TRUE(signal.waitFor(static_cast<int>(n + 1))) << "frame " << n;
        qtx60::RxDataRecord record{};
        record.wantBaseband = 1;
        record.baseband = frame.data();
        ASSERT_EQ(u.util->GetRxData(rx, &record, nullptr, nullptr), 0u);
        EXPECT_TRUE(frame == source) << "picture " << n << " came back as it went in";
    }
    EXPECT_EQ(u.firmware.decodedPictures(1), 30u);
    EXPECT_EQ(u.util->StopDecode(1, 0, -2), 0u);
    EXPECT_EQ(u.util->StartDecode(nullptr, 0, nullptr, 1, 0, 0), 0x9000000Au) << "closed";
    EXPECT_EQ(u.util->StopRx(rx), 0u);
}

TEST(CardRoad, CapturedFramesEncodedAndDecodedBackToTheInput)
{
    // Input 0 captured; chip 0 encodes it; each unit read with GetEs is
    // pushed to chip 1, whose output 1 plays into input 0 a frame later.
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    ASSERT_EQ(u.util->ConfigSystemFormat(kEncoderDecoder, 2, 1), 0u);
    uint8_t path[32] = {};
    const uint32_t mask = 0x2;
    std::memcpy(path + 4, &mask, 4);
    path[9] = 0x21;
    ASSERT_EQ(u.util->SelectPath(path, 0, 0), 0u);
    ASSERT_EQ(u.ctrl().EnableOutput((1u << 17) | 1, 0, 0, 0, 0), 0u);
    u.firmware.setLoopback(1, true);
    ASSERT_EQ(u.ctrl().EnableInput(0x1001, 0, 0), 0u);
    StreamSignal frames;
    StreamSignal::current = &frames;
    int32_t rx = -1;
    ASSERT_EQ(u.util->StartRx(StreamSignal::arrived, 0, &rx, 0, 0, -1, -1, 0, 0), 0u);
    UnitSignal units;
    ASSERT_EQ(u.util->InitialiseEncoder(UnitSignal::arrived, &units, nullptr, nullptr, 0), 0u);
    ASSERT_EQ(u.util->SetFrame(0, 0, 0, nullptr, 0, 0xFFFFFFFF, 0), 0u);
    uint32_t feed[8] = {};
    ASSERT_EQ(u.util->InitialiseDecoder(nullptr, feed, 0, 1, 0), 0u);
    ASSERT_EQ(u.util->StartDecode(nullptr, 0, nullptr, 1, 0, 0), 0u);

    const size_t frameBytes = u.firmware.frameBytes();
    std::vector<uint8_t> captured(frameBytes), previous, unit(frameBytes + 4096);
    for (int n = 0; n <= 30; ++n) {
        u.rig.card->advanceFrames(1);
        ASSERT_TRUE(frames.waitFor(n + 1)) << "frame " << n;
        qtx60::RxDataRecord record{};
        record.wantBaseband = 1;
        record.baseband = captured.data();
        ASSERT_EQ(u.util->GetRxData(rx, &record, nullptr, nullptr), 0u);
        if (n > 0) {
            EXPECT_TRUE(captured == previous) << "frame " << n << " is frame " << n - 1 << " encoded and decoded";
        }
        previous = captured;
        if (n == 30)
            break;
        ASSERT_TRUE(units.waitFor(n + 1)) << "unit " << n;
        uint32_t size = 0;
        ASSERT_EQ(u.util->GetEs(unit.data(), &size, nullptr, nullptr, nullptr, 0), 0u);
        ASSERT_EQ(u.util->SetEs(unit.data(), size, 0, 0, 0, 1, nullptr, nullptr), 0u);
    }
    EXPECT_EQ(u.firmware.decodedPictures(1), 30u);
    EXPECT_EQ(u.util->StopEncode(0, 0, 0, 0, -2), 0u);
    EXPECT_EQ(u.util->StopDecode(1, 0, -2), 0u);
}

TEST(CardUtil, FourKUnitsComeInSegments)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    uint32_t code = 0;
    for (int i = 0; i < qtx60::kVideoFormatRows && !code; ++i)
        if (qtx60::FormatRow(i).width == 3840 && qtx60::FormatRow(i).scan != 5)
            code = qtx60::FormatRow(i).code;
    ASSERT_NE(code, 0u);
    ASSERT_EQ(u.util->ConfigSystemFormat(0x1, code, 1), 0u);
    uint32_t width = 0;
    u.util->GetSystemFormat(&width, nullptr, nullptr, nullptr);
    EXPECT_EQ(width, 3840u);
    ASSERT_EQ(u.util->InitialiseEncoder(nullptr, nullptr, nullptr, nullptr, 0), 0u);

    // Four parts, each on its own KiB boundary after the one before.
    const uint32_t parts[4] = {3000, 5000, 2000, 1500}, base = 0x700000;
    std::vector<uint8_t> expected;
    uint32_t at = base;
    for (uint32_t p = 0; p < 4; ++p) {
        std::vector<uint8_t> bytes(parts[p]);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(p * 61 + i * 5 + 3);
        u.rig.card->writeMemory(at, bytes.data(), bytes.size());
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        at += (parts[p] + 1023) & ~1023u;
    }
    auto r = pictureResult(1, base, static_cast<uint32_t>(expected.size()), 0x31);
    const uint32_t kind = 1u << 28;  // the picture comes with its part sizes
    std::memcpy(&r[16], &kind, 4);
    for (uint32_t p = 0; p < 3; ++p) {
        const uint32_t bits = parts[p] * 8;
        std::memcpy(&r[100 + 4 * p], &bits, 4);
    }
    u.ctrl().System()->Chips()->Encoder(0)->OnChipResult(r.data());

    std::vector<uint8_t> out(16384, 0xEE);
    uint32_t size = 0;
    ASSERT_EQ(u.util->GetEs(out.data(), &size, nullptr, nullptr, nullptr, 0), 0u);
    EXPECT_EQ(size, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << "the parts joined";
    EXPECT_EQ(out[expected.size()], 0xEE) << "nothing past the unit";
}

TEST(CardUtil, FrameSyncSubscribersAndTheRunningFormat)
{
    UtilRig u;
    ASSERT_EQ(u.initialise(), 0u);
    uint8_t context[32] = {};
    auto callback = [](void*) -> int { return 0; };
    EXPECT_EQ(u.util->SetFsync(callback, nullptr, 1), 0x90000010u);
    EXPECT_EQ(u.util->SetFsync(callback, context, 1), 0x90000004u) << "no frame sync yet";
    uint32_t value = 0;
    EXPECT_EQ(u.util->GetInputTimecode(nullptr, nullptr, 0), 0x90000005u);
    EXPECT_EQ(u.util->GetInputTimecode(&value, nullptr, 0), 0x90000004u);
    uint8_t info[256] = {1};
    EXPECT_EQ(u.util->GetFrameInfo(info), 0u);

    ASSERT_EQ(u.util->ConfigSystemFormat(0, 10, 1), 0u) << "720p given explicitly";
    EXPECT_EQ(u.util->SetFsync(callback, context, 1), 0u);
    EXPECT_EQ(u.util->SetFsync(callback, context, 1), 0x90000010u) << "listed already";
    EXPECT_EQ(u.util->SetFsync(callback, context, 2), 0x90000005u);
    EXPECT_EQ(u.util->SetFsync(callback, context, 0), 0u);
    EXPECT_EQ(u.util->SetFsync(callback, context, 0), 0x90000010u) << "not listed";

    // Without flag 1 the format the board was initialised with wins.
    ASSERT_EQ(u.util->ConfigSystemFormat(0, 2, 0), 0u);
    uint32_t width = 0, height = 0;
    u.util->GetSystemFormat(&width, &height, nullptr, nullptr);
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 720u);
}
