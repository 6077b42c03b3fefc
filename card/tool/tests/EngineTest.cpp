// The baseband engines in-process on a simulated card whose frames the test
// steps: playout in every buffering mode, capture with its start gate and
// files, loop-through with its pool.
#include "engines/CBbInOut.h"
#include "engines/CBbOut.h"
#include "engines/CDecProc.h"
#include "engines/CEncDec.h"
#include "engines/CEncProc.h"
#include "engines/CIndex.h"
#include "engines/CPrxyIn.h"
#include "engines/CRs422.h"
#include "engines/CRsIn.h"
#include "engines/TimecodeRecords.h"
#include "shell/ValueParsers.h"

#include "CardRig.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cstring>
#include <mutex>

using tooltest::Eventually;

namespace {

// Small pictures keep the simulated transfers quick: 256 x 16, 8 bits, 4:2:2.
constexpr int kWidth = 256, kHeight = 16;
constexpr uint32_t kFrame = 2 * kWidth * kHeight;

// The data port as the engines see it, with every frame handed over kept.
class RecordingData final : public cardlib::IQtx60RscData
{
public:
    explicit RecordingData(boost::shared_ptr<cardlib::IQtx60RscData> real) : m_Real(std::move(real)) {}
    uint32_t Config(const void* r) override { return m_Real->Config(r); }
    int GetMode() override { return m_Real->GetMode(); }
    uint32_t GetResourceInfo(cardlib::ResourceRecord* out) override { return m_Real->GetResourceInfo(out); }
    uint32_t CanConnect(boost::shared_ptr<cardlib::IQtx60RscBase> s) override { return m_Real->CanConnect(s); }
    uint32_t GetVideoFormat(uint32_t* out) override { return m_Real->GetVideoFormat(out); }
    uint32_t ConfigBasebandFormat(int w, int h, int s, int o, int l) override
    {
        return m_Real->ConfigBasebandFormat(w, h, s, o, l);
    }
    uint32_t StartDataTx(qtx60::UtilStreamCallback cb, uint32_t v, int flags, uint32_t c, uint32_t d) override
    {
        return m_Real->StartDataTx(cb, v, flags, c, d);
    }
    uint32_t StopDataTx(uint32_t flags, uint32_t b, uint32_t c) override { return m_Real->StopDataTx(flags, b, c); }
    uint32_t SetDataTx(const void* data, uint32_t kind, const void* audio, const void* meta, uint32_t ignored,
                       uint32_t* sequence) override
    {
        const uint32_t stamp = sequence ? *sequence : 0;
        const uint32_t r = m_Real->SetDataTx(data, kind, audio, meta, ignored, sequence);
        if (data && r == 0) {
            std::lock_guard<std::mutex> g(lock);
            Sent s;
            s.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + kFrame);
            s.kind = kind;
            s.stamp = stamp;
            s.audio = audio != nullptr;
            if (audio)
                s.audioHead.assign(static_cast<const uint8_t*>(audio), static_cast<const uint8_t*>(audio) + 16);
            sent.push_back(std::move(s));
        }
        return r;
    }
    struct Sent
    {
        std::vector<uint8_t> bytes;
        uint32_t kind = 0, stamp = 0;
        bool audio = false;
        std::vector<uint8_t> audioHead;
    };
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return sent.size();
    }
    std::mutex lock;
    std::vector<Sent> sent;

private:
    boost::shared_ptr<cardlib::IQtx60RscData> m_Real;
};

struct EngineRig
{
    EngineRig() : rig(0x90C0), firmware(rig.card->startFirmware()), lib(CreateKvbIfLib(2))
    {
        platform::SetWaitScale(1.0);
        int count = 0;
        EXPECT_EQ(lib->Initialise(0, nullptr, &count), 0u);
        records.resize(static_cast<size_t>(count));
        EXPECT_EQ(lib->Initialise(0, records.data(), &count), 0u);
        log.Open("engine", 1, 0, 1);
        log.Start(1);
    }
    ~EngineRig() { log.Stop(1000); }
    const cardlib::ResourceRecord& Named(const char* name)
    {
        for (const auto& r : records)
            if (std::strcmp(r.name, name) == 0)
                return r;
        ADD_FAILURE() << name;
        return records.front();
    }
    boost::shared_ptr<cardlib::IQtx60RscSdi> Sdi(const char* name)
    {
        boost::shared_ptr<cardlib::IQtx60RscSdi> r;
        lib->GetRscSdi(r, &Named(name));
        return r;
    }
    boost::shared_ptr<cardlib::IQtx60RscData> Data(const char* name)
    {
        boost::shared_ptr<cardlib::IQtx60RscData> r;
        lib->GetRscData(r, &Named(name));
        return r;
    }
    // Steps frames until pred holds (at most limit frames).
    template <typename Pred>
    bool StepUntil(Pred pred, int limit = 400)
    {
        return StepUntil(pred, [] { return true; }, limit);
    }
    // Steps only once ready() holds (or after its own deadline), so a reader thread
    // on a loaded machine is not outrun by the test's frame clock.
    template <typename Pred, typename Ready>
    bool StepUntil(Pred pred, Ready ready, int limit = 400)
    {
        for (int i = 0; i < limit; ++i) {
            if (pred())
                return true;
            Eventually(ready, 2000);
            rig.card->advanceFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return Eventually(pred, 2000);
    }
    cardtest::CardRig rig;
    simcard::SimFirmware& firmware;
    boost::shared_ptr<cardlib::IQtx60Lib> lib;
    std::vector<cardlib::ResourceRecord> records;
    CLogMng log;
};

std::vector<uint8_t> FrameBytesOf(int n)
{
    std::vector<uint8_t> f(kFrame);
    for (uint32_t i = 0; i < kFrame; ++i)
        f[i] = static_cast<uint8_t>(n * 31 + i / 64);
    std::memcpy(f.data(), &n, 4);
    return f;
}

void WriteFrames(const std::string& path, int frames)
{
    std::string data;
    for (int n = 0; n < frames; ++n) {
        const auto f = FrameBytesOf(n);
        data.append(f.begin(), f.end());
    }
    tooltest::WriteFileText(path, data);
}

int FrameNumberOf(const std::vector<uint8_t>& bytes)
{
    int n;
    std::memcpy(&n, bytes.data(), 4);
    return bytes == FrameBytesOf(n) ? n : -1;
}

} // namespace

TEST(CardToolEngines, PlayoutInEveryBufferingMode)
{
    // Ten frames in the file: what goes out per mode.
    const struct { int mode; uint64_t target; int result; std::vector<int> order; } cases[] = {
        {0, 0, 34, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, 0, 34, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {2, 0, 34, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, 12, 0, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
        {4, 14, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3}},
        {5, 14, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EngineRig e;
        WriteFrames("play.bbd", 10);
        auto data = boost::shared_ptr<RecordingData>(new RecordingData(e.Data("QTX60_DATA2")));
        CBbOut out(e.Sdi("QTX60_SDI_IO2"), data, &e.log);
        out.SetLogLevel(0);
        ASSERT_EQ(out.SetBbParam(kWidth, kHeight, 0, 0, 0, 0), 0);
        // Modes 1 and 4 read in the background and stop once a send finds the area empty
        // (35). Their area holds the eight frames the prime may send, and the reader fills it
        // before the start; mode 3 keeps the area of four it plays round.
        const bool background = c.mode == 1 || c.mode == 4;
        const uint32_t area = background ? 8 : 4;
        ASSERT_EQ(out.Init("play.bbd", 2, c.target, c.mode, area * kFrame, nullptr, nullptr, 1), 0);
        ASSERT_TRUE(Eventually([&] {
            const int64_t r = out.ReaderReady();
            return !background || r < 0 || r >= area * kFrame;
        }));
        ASSERT_EQ(out.Start(-1), 0);
        // The stepped card then waits until the engine has taken its last request and the
        // reader has filled the area again (less the frame the engine may hold), as a real
        // reader keeps up.
        ASSERT_TRUE(e.StepUntil([&] { return !out.IsThreadRunning(1) || out.GetThreadResult(1, 0) != 0 ||
                                             (c.target && out.SentCount() >= c.target); },
                                [&] {
                                    const int64_t r = out.ReaderReady();
                                    return !background || (out.PeekEvent(1) == 0 && (r < 0 || r >= (area - 1) * kFrame));
                                }));
        ASSERT_TRUE(e.StepUntil([&] {
            return out.StopThread(1, 0, 0) == 0 || out.StopThread(1, 0, 0) == 2;
        }, 50));
        EXPECT_EQ(out.GetThreadResult(1, 0), c.result);
        std::vector<int> order;
        for (const auto& s : data->sent)
            order.push_back(FrameNumberOf(s.bytes));
        EXPECT_EQ(order, c.order);
    }
}

TEST(CardToolEngines, PlayoutStampsAndItsAumFile)
{
    EngineRig e;
    WriteFrames("stamp.bbd", 3);
    // One ".aum" record a frame: no packet, one audio block of 512 bytes.
    std::vector<uint8_t> anc(kAncillaryAreaBytes, 0), audio(256 + 6144, 0), record(4096);
    audio[0] = 1;
    audio[16] = 0x11;
    audio[16 + 7] = 0x02;
    std::string aum;
    for (int n = 0; n < 3; ++n) {
        std::memset(&audio[256], 0x40 + n, 512);
        const uint32_t length = BuildAumRecord(record.data(), anc.data(), audio.data(), 0,
                                               static_cast<uint32_t>(audio.size()));
        aum.append(reinterpret_cast<char*>(record.data()), length);
    }
    tooltest::WriteFileText("stamp.bbd.aum", aum);
    auto data = boost::shared_ptr<RecordingData>(new RecordingData(e.Data("QTX60_DATA2")));
    CBbOut out(e.Sdi("QTX60_SDI_IO2"), data, &e.log);
    out.SetLogLevel(0);
    out.SetBbParam(kWidth, kHeight, 0, 0, 0, 0);
    ASSERT_EQ(out.Init("stamp.bbd", 2, 3, 0, 8u << 20, nullptr, nullptr, 1), 0)
        << std::hex << "set-up result " << out.GetThreadResult(1, 1);
    ASSERT_EQ(out.Start(100), 0);
    ASSERT_TRUE(e.StepUntil([&] { return data->Count() >= 3; }));
    ASSERT_EQ(data->Count(), 3u);
    for (uint32_t n = 0; n < 3; ++n) {
        const auto& s = data->sent[n];
        EXPECT_EQ(s.stamp, 100 + n);
        EXPECT_EQ(s.kind & 0xC0000000u, 0xC0000000u);
        EXPECT_EQ(s.kind & 0x0FFFFFFFu, kFrame);
        ASSERT_TRUE(s.audio);
        EXPECT_EQ(s.audioHead[0], 1);
    }
}

TEST(CardToolEngines, PlayoutRefusesAnOversizedAumRecord)
{
    EngineRig e;
    WriteFrames("big.bbd", 2);
    std::string aum(16, '\0');
    const uint32_t length = 0x40001;
    std::memcpy(&aum[4], &length, 4);
    tooltest::WriteFileText("big.bbd.aum", aum + std::string(0x1000, '\0'));
    auto data = e.Data("QTX60_DATA2");
    CBbOut out(e.Sdi("QTX60_SDI_IO2"), data, &e.log);
    out.SetLogLevel(0);
    out.SetBbParam(kWidth, kHeight, 0, 0, 0, 0);
    ASSERT_EQ(out.Init("big.bbd", 2, 0, 0, 8u << 20, nullptr, nullptr, 1), 0);
    ASSERT_EQ(out.Start(-1), 0);
    ASSERT_TRUE(e.StepUntil([&] { return out.GetThreadResult(1, 0) != 0; }, 50));
    EXPECT_EQ(out.GetThreadResult(1, 0), 33);
}

TEST(CardToolEngines, CaptureGatesOnItsStartTimecode)
{
    EngineRig e;
    CRsIn in(e.Sdi("QTX60_SDI_IO1"), &e.log);
    in.SetLogLevel(0);
    ASSERT_EQ(in.SetBbParam(kWidth, kHeight, 0, 0x20, 0, 3, 3), 0);
    ASSERT_EQ(in.Init("cap", 2, 1 | 4, 0, -1, 0, 4, 2, 8u << 20, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_EQ(e.firmware.portSettings(0).audioGroups, 3u) << "the input's audio groups reach the card";
    // Frame n of the card carries its time code (30 frames a second) in its
    // ancillary data; storing begins at the frame 60 frames ahead.
    const uint32_t start = e.firmware.framesGenerated() + 60;
    const uint32_t tc = (start / 108000) << 24 | (start / 1800 % 60) << 16 | (start / 30 % 60) << 8 | start % 30;
    ASSERT_EQ(in.Start(static_cast<int>(tc)), 0);
    // The capture opens its stream after a set-up pause of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(e.StepUntil([&] { return !in.IsThreadRunning() || in.GetThreadResult(0, 0) != 0 ||
                                         in.Captured() >= 4; }));
    ASSERT_TRUE(Eventually([&] { return in.StopThread(0, 0, 0) != -1; }));
    EXPECT_EQ(in.Captured(), 4u);
    const std::string file = tooltest::ReadFileText("cap");
    ASSERT_EQ(file.size(), 4u * kFrame);
    std::vector<uint8_t> expected(kFrame);
    for (uint32_t k = 0; k < 4; ++k) {
        simcard::SimFirmware::patternFrame(start + k, expected.data(), kFrame);
        EXPECT_EQ(0, std::memcmp(file.data() + k * kFrame, expected.data(), kFrame)) << "frame " << start + k;
    }
    EXPECT_GT(tooltest::ReadFileText("cap.aum").size(), 0u);
}

TEST(CardToolEngines, CaptureEdgeCases)
{
    EngineRig e;
    {
        // Stopped before it started: nothing set up, nothing written.
        CRsIn in(e.Sdi("QTX60_SDI_IO1"), &e.log);
        in.SetLogLevel(0);
        in.SetBbParam(kWidth, kHeight, 0, 0x20, 0, 3, 3);
        int done = 0;
        ASSERT_EQ(in.Init("never", 2, 1, 0, -1, 0, 0, 2, 8u << 20, [](void* c) { ++*static_cast<int*>(c); }, &done, 1,
                          nullptr),
                  0);
        EXPECT_EQ(in.Stop(-1, -1, 0, 5000), 0);
        EXPECT_EQ(done, 0) << "no done callback without a run";
        EXPECT_EQ(in.Start(-1), 1) << "nothing left to start";
    }
    // 24:00:00:00 is out of range: storing begins at once.
    CRsIn in(e.Sdi("QTX60_SDI_IO1"), &e.log);
    in.SetLogLevel(0);
    in.SetBbParam(kWidth, kHeight, 0, 0x20, 0, 3, 3);
    ASSERT_EQ(in.Init("now", 2, 1, 0, -1, 0, 3, 2, 8u << 20, nullptr, nullptr, 1, nullptr), 0);
    ASSERT_EQ(in.Start(ParseTimecodeText("24:00:00:00")), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(e.StepUntil([&] { return in.Captured() >= 3; }));
    ASSERT_TRUE(Eventually([&] { return in.StopThread(0, 0, 0) != -1; }));
    EXPECT_EQ(tooltest::ReadFileText("now").size(), 3u * kFrame);
    EXPECT_EQ(in.Init(nullptr, 2, 1, 0, -1, 0, 3, 2, 0, nullptr, nullptr, 1, nullptr), 2) << "no buffering size";
}

TEST(CardToolEngines, CaptureOfResizedPicturesAndKeptSettings)
{
    // The resize word: index 1 quarters each side (2 bytes a pixel); index 0
    // with bit 12 halves them at 4 bytes a pixel.
    const struct { int rsz; uint32_t width, height, bytes; } cases[] = {
        {0x1, 480, 270, 2},
        {0x1000, 960, 540, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rsz);
        EngineRig e;
        CRsIn in(e.Sdi("QTX60_SDI_IO1"), &e.log);
        in.SetLogLevel(0);
        // Timecode select mode 1, source 2.
        ASSERT_EQ(in.SetBbParam(kWidth, kHeight, 0, 0x20, 0, c.rsz, 0), 0);
        ASSERT_EQ(in.Init("rsz", 2, 1 | 2, 0, 0x21, 0, 3, 2, 16 * kFrame, nullptr, nullptr, 1, nullptr), 0);
        const auto kept = e.firmware.portSettings(0);
        EXPECT_EQ(kept.timecodeMode, 1u);
        EXPECT_EQ(kept.timecodeSource, 2u);
        // The reference phase reaches the card as pixels and lines.
        boost::shared_ptr<cardlib::IQtx60System> system;
        ASSERT_EQ(e.lib->GetSystem(system, &e.Named("QTX60_SYSTEM")), 0u);
        ASSERT_EQ(system->ConfigReferenceFormat(0, 100, -3), 0u);
        EXPECT_EQ(e.firmware.referencePhase(), std::make_pair(100, -3));
        // An RS-422 port set up to transmit (configuration byte 8 = 2).
        boost::shared_ptr<cardlib::IQtx60RscRs422> rs422;
        ASSERT_EQ(e.lib->GetRscRs422(rs422, &e.Named("QTX60_RS422_IF_2")), 0u);
        uint8_t config[48] = {};
        config[8] = 2;
        ASSERT_EQ(rs422->Config(config), 0u);
        EXPECT_EQ(e.firmware.portSettings(1).rs422Select, 2u);
        EXPECT_TRUE(kept.resize);
        uint32_t w = 0, h = 0, bpp = 0;
        e.firmware.resizeGeometry(0, w, h, bpp);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(bpp, c.bytes);
        ASSERT_EQ(in.Start(-1), 0);
        // One frame at a time, each read before the next (the card keeps only
        // a few resized pictures).
        for (int step = 0; step < 40 && in.Captured() < 3 && in.GetThreadResult(0, 0) == 0; ++step) {
            const uint64_t before = in.Captured();
            e.rig.card->advanceFrames(1);
            Eventually([&] { return in.Captured() > before; }, 1000);
        }
        ASSERT_TRUE(Eventually([&] { return in.StopThread(0, 0, 0) != -1; }));
        ASSERT_EQ(in.Captured(), 3u);
        // Each resized picture is the decimation of the frame captured with it.
        const std::string frames = tooltest::ReadFileText("rsz"), resized = tooltest::ReadFileText("rsz.rsz");
        const size_t picture = size_t(c.width) * c.height * c.bytes;
        ASSERT_EQ(frames.size(), 3u * kFrame);
        ASSERT_EQ(resized.size(), 3u * picture);
        std::vector<uint8_t> source(e.firmware.frameBytes());
        for (size_t k = 0; k < 3; ++k) {
            uint32_t n = 0;
            std::memcpy(&n, frames.data() + k * kFrame, 4);
            simcard::SimFirmware::patternFrame(n, source.data(), source.size());
            const auto expected = simcard::SimFirmware::decimate(source.data(), source.size(), 1080, c.width,
                                                                 c.height, c.bytes);
            EXPECT_EQ(0, std::memcmp(resized.data() + k * picture, expected.data(), picture)) << "frame " << n;
        }
    }
}

TEST(CardToolEngines, ProxyEncodesTheResizedPicturesWithItsPreset)
{
    // The chip is fed by the data port: its pictures are the resized ones,
    // coded at the preset's size and rate.
    const struct { int preset; uint32_t width, height, bitRate; } cases[] = {
        {0x54, 480, 270, 2000000},
        {0x30, 1920, 1080, 100000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        EngineRig e;
        boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
        ASSERT_EQ(e.lib->GetRscCodec(codec, &e.Named("QTX60_TESK_1")), 0u);
        CPrxyIn proxy(e.Sdi("QTX60_SDI_IO1"), e.Data("QTX60_DATA1"), codec, &e.log);
        proxy.SetLogLevel(0);
        ASSERT_EQ(proxy.SetBbParam(1920, 1080, 2, 0, 0, 3), 0);
        ASSERT_EQ(proxy.Init("preset.es", 2, 0x30, 2, 0, c.preset, 6, 8u << 20, nullptr, nullptr, 1), 0);
        EXPECT_EQ(e.firmware.chipSource(0), 0x30) << "chip 0 takes data port 0";
        const auto coded = e.firmware.codedSettings(0);
        EXPECT_EQ(coded.width, c.width);
        EXPECT_EQ(coded.height, c.height);
        EXPECT_EQ(coded.bitRate, c.bitRate);
        ASSERT_EQ(proxy.Start(), 0);
        for (int step = 0; step < 60 && !proxy.Ended(); ++step) {
            const uint64_t before = proxy.RszCount() + proxy.EsCount();
            e.rig.card->advanceFrames(1);
            Eventually([&] { return proxy.RszCount() + proxy.EsCount() > before || proxy.Ended(); }, 1000);
        }
        ASSERT_TRUE(Eventually([&] { return proxy.Ended(); }, 5000));
        EXPECT_EQ(proxy.GetThreadResult(0, 0), 0);
        ASSERT_EQ(proxy.EsCount(), 6u);
        // Each unit: a toy picture of one resized picture, consecutive input
        // frames, the preset's coded size in its header.
        const std::string stream = tooltest::ReadFileText("preset.es");
        const size_t picture = 480u * 270 * 2;
        std::vector<uint8_t> source(e.firmware.frameBytes()), decoded;
        size_t at = 0;
        int previous = -1;
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            ASSERT_LE(at + simcard::SimFirmware::kToyHeaderBytes, stream.size());
            const auto* unit = reinterpret_cast<const uint8_t*>(stream.data()) + at;
            uint32_t header[7];
            std::memcpy(header, unit, sizeof header);
            EXPECT_EQ(header[4], c.width);
            EXPECT_EQ(header[5], c.height);
            ASSERT_TRUE(simcard::SimFirmware::toyDecode(unit, stream.size() - at, decoded));
            ASSERT_GE(decoded.size(), picture);
            uint32_t n = 0;
            std::memcpy(&n, decoded.data(), 4);
            if (previous >= 0) {
                EXPECT_EQ(static_cast<int>(n), previous + 1);
            }
            previous = static_cast<int>(n);
            simcard::SimFirmware::patternFrame(n, source.data(), source.size());
            const auto expected = simcard::SimFirmware::decimate(source.data(), source.size(), 1080, 480, 270, 2);
            EXPECT_EQ(0, std::memcmp(decoded.data(), expected.data(), picture));
            at += simcard::SimFirmware::kToyHeaderBytes + decoded.size();
        }
        EXPECT_EQ(at, stream.size());
    }
}

TEST(CardToolEngines, LoopThroughPoolAndFirstFrames)
{
    EngineRig e;
    {
        CBbInOut small(e.Sdi("QTX60_SDI_IO1"), e.Sdi("QTX60_SDI_IO2"), e.Data("QTX60_DATA2"), &e.log);
        small.SetBbParam(kWidth, kHeight, 0, 0, 0, 0);
        ASSERT_EQ(small.Init(2, 2, 0, 0, kFrame * 5 / 2, nullptr, nullptr, 1), 0);
        EXPECT_EQ(small.PoolSize(), 3u) << "2.5 frames of pool: the third buffer passes it";
        EXPECT_EQ(small.Init(2, 2, 0, 0, kFrame, nullptr, nullptr, 1), 1) << "thread already there";
    }
    auto data = boost::shared_ptr<RecordingData>(new RecordingData(e.Data("QTX60_DATA2")));
    CBbInOut loop(e.Sdi("QTX60_SDI_IO1"), e.Sdi("QTX60_SDI_IO2"), data, &e.log);
    loop.SetLogLevel(0);
    loop.SetBbParam(kWidth, kHeight, 0, 0, 0, 0);
    std::atomic<int> done{0};   // counted on the engine's thread
    ASSERT_EQ(loop.Init(2, 2, 0, 20, 1u << 30, [](void* c) { ++*static_cast<std::atomic<int>*>(c); }, &done, 1), 0);
    EXPECT_EQ(loop.PoolSize(), 12u) << "a large pool stops at twelve buffers";
    ASSERT_EQ(loop.Start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // One frame at a time: the first frame goes out only once four were
    // received.
    bool sentSome = false;
    for (int step = 0; step < 60 && !sentSome; ++step) {
        e.rig.card->advanceFrames(1);
        const uint64_t before = loop.RxCount();
        Eventually([&] { return loop.RxCount() > before; }, 300);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sentSome = data->Count() > 0;
        if (sentSome) {
            EXPECT_GE(loop.RxCount(), 4u);
        } else {
            EXPECT_LT(loop.RxCount(), 4u + 1) << "four received frames start the transmitter";
        }
    }
    ASSERT_TRUE(sentSome);
    ASSERT_TRUE(e.StepUntil([&] { return !loop.IsRunning() || loop.GetThreadResult(0, 0) != 0 || done == 1; }));
    ASSERT_TRUE(Eventually([&] { return done == 1; }));
    EXPECT_EQ(loop.TxCount(), 20u);
    EXPECT_EQ(data->Count(), 20u);
    const std::string wav = tooltest::ReadFileText("test.wav");
    ASSERT_EQ(wav.size(), 654u);
    uint32_t riff = 0, bytes = 99;
    std::memcpy(&riff, &wav[4], 4);
    std::memcpy(&bytes, &wav[650], 4);
    EXPECT_EQ(riff, 646u);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(wav.substr(36, 4), "bext");
}


namespace {

// The stream file's pictures back through the toy codec: the input frame
// numbers they carry (-1 for a picture that is none or does not decode).
std::vector<int> DecodedFrameNumbers(const std::string& stream, uint32_t frameBytes)
{
    std::vector<int> numbers;
    const size_t unit = frameBytes + simcard::SimFirmware::kToyHeaderBytes;
    std::vector<uint8_t> frame, expected(frameBytes);
    for (size_t at = 0; at + unit <= stream.size(); at += unit) {
        if (!simcard::SimFirmware::toyDecode(reinterpret_cast<const uint8_t*>(stream.data()) + at, unit, frame)) {
            numbers.push_back(-1);
            continue;
        }
        // The pattern of frame n fills the frame with one byte value.
        int found = -1;
        for (uint32_t n = 0; n < 4096 && found < 0; ++n) {
            simcard::SimFirmware::patternFrame(n, expected.data(), expected.size());
            if (frame == expected)
                found = static_cast<int>(n);
        }
        numbers.push_back(found);
    }
    return numbers;
}

uint32_t TimecodeOfFrame(uint32_t n)
{
    return simcard::SimFirmware::binaryTimecodeOf(n);
}

} // namespace

TEST(CardToolEngines, EncodeInEveryStopMode)
{
    // Live input of SDI port 0 on chip 0; the card runs on its own.
    enum Stop { Target, AtOnce, AtTimecode };
    const struct { Stop stop; const char* name; } cases[] = {
        {Target, "target"}, {AtOnce, "at once"}, {AtTimecode, "at a timecode"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig e;
        boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
        ASSERT_EQ(e.lib->GetRscCodec(codec, &e.Named("QTX60_TESK_1")), 0u);
        CEncProc enc(codec, e.Sdi("QTX60_SDI_IO1"), nullptr, &e.log, 1);
        enc.SetLogLevel(0);
        EXPECT_EQ(enc.Start(-1), 8) << "not set up";
        ASSERT_EQ(enc.SetBbParam(kWidth, kHeight, 0, 0, 0, 0), 0);
        ASSERT_EQ(enc.Init("enc.es", nullptr, 2, c.stop == Target ? 5 : 0, 0, 2, 2, 8u << 20, 0, 0, 0, nullptr, 0, 1),
                  0)
            << std::hex << enc.GetThreadResult(0, 1);
        const uint32_t frameBytes = e.firmware.frameBytes();
        ASSERT_EQ(enc.Start(-1), 0);
        e.rig.card->runFrames(60);
        int expected = 5;
        if (c.stop == Target) {
            ASSERT_TRUE(Eventually([&] { return enc.State() == 4; }));
        } else {
            ASSERT_TRUE(Eventually([&] { return enc.Pictures() >= 3; }));
            if (c.stop == AtOnce) {
                EXPECT_EQ(enc.StopAt(-1, -1, 0, 0, 5000), 0);
            } else {
                // The input frame ten frames ahead is the last; the card slows
                // down so that the stop reaches it before that frame.
                e.rig.card->runFrames(10);
                const uint32_t last = e.firmware.framesGenerated() + 10;
                EXPECT_EQ(enc.StopAt(static_cast<int>(TimecodeOfFrame(last)), -1, 0, 0, 5000), 0);
                const auto numbers = DecodedFrameNumbers(tooltest::ReadFileText("enc.es"), frameBytes);
                ASSERT_FALSE(numbers.empty());
                EXPECT_EQ(numbers.back(), static_cast<int>(last));
            }
            expected = -1;
        }
        e.rig.card->runFrames(0);
        ASSERT_TRUE(Eventually([&] { return enc.State() == 4; }));
        EXPECT_EQ(enc.StopThread(0, 1000, 0), c.stop == Target ? 0 : 2) << "ended by itself, or joined by the stop";
        EXPECT_EQ(enc.GetThreadResult(0, 0), 0);
        EXPECT_EQ(enc.State(), 4);
        const std::string stream = tooltest::ReadFileText("enc.es");
        const auto numbers = DecodedFrameNumbers(stream, frameBytes);
        if (expected > 0) {
            ASSERT_EQ(numbers.size(), static_cast<size_t>(expected));
        }
        ASSERT_EQ(numbers.size(), enc.Pictures()) << "every picture fetched is in the file";
        ASSERT_EQ(stream.size(), numbers.size() * (frameBytes + simcard::SimFirmware::kToyHeaderBytes));
        for (size_t k = 1; k < numbers.size(); ++k)
            EXPECT_EQ(numbers[k], numbers[k - 1] + 1) << "consecutive input frames";
        CIndex index;
        ASSERT_GT(index.Read("enc.es", nullptr), 0) << "groups of pictures";
        uint64_t indexed = 0;
        for (const auto& g : index.Gops())
            indexed += g.pictures.size();
        EXPECT_EQ(indexed, numbers.size());
    }
}

TEST(CardToolEngines, EncodeStartTimecodeAndAnEndNeverReached)
{
    EngineRig e;
    boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
    ASSERT_EQ(e.lib->GetRscCodec(codec, &e.Named("QTX60_TESK_1")), 0u);
    // No stream file: pictures are fetched and counted, nothing is written.
    std::remove("enc.es");
    CEncProc enc(codec, e.Sdi("QTX60_SDI_IO1"), nullptr, &e.log, 1);
    enc.SetLogLevel(0);
    ASSERT_EQ(enc.SetBbParam(kWidth, kHeight, 0, 0, 0, 0), 0);
    ASSERT_EQ(enc.Init(nullptr, nullptr, 2, 0, 0, 2, 2, 8u << 20, 0, 0x1E, 0, nullptr, 0, 1), 0);
    // The chip waits for the input frame carrying the start timecode.
    const uint32_t first = e.firmware.framesGenerated() + 8;
    ASSERT_EQ(enc.Start(static_cast<int>(TimecodeOfFrame(first))), 0);
    // Each step waits until the frames past the start are all fetched.
    auto encodedFrames = [&] {
        const uint32_t n = e.firmware.framesGenerated();
        return n > first ? uint64_t(n - first) : 0u;
    };
    ASSERT_TRUE(e.StepUntil([&] { return enc.Pictures() >= 3; }, [&] { return enc.Pictures() == encodedFrames(); },
                            60));
    Eventually([&] { return enc.Pictures() == encodedFrames(); });
    EXPECT_EQ(enc.Pictures(), encodedFrames()) << "frames before the start timecode are not encoded";
    // An end timecode the card never reaches (its frames stand still): the
    // stop gives up after its wait and forces the chip to stop.
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(enc.StopAt(static_cast<int>(TimecodeOfFrame(first + 1000)), -1, 0, 0, 300), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    ASSERT_TRUE(Eventually([&] { return enc.State() == 4; }));
    EXPECT_EQ(enc.Pictures(), encodedFrames());
    EXPECT_TRUE(tooltest::ReadFileText("enc.es").empty());
    // The chip is free again for the next encoder.
    uint32_t size = 0;
    EXPECT_EQ(codec->GetEs(nullptr, &size, nullptr, nullptr, nullptr), 0x9000000Bu);
}

TEST(CardToolEngines, EncodeTimecodeCheckEndsAtABreak)
{
    EngineRig e;
    boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
    ASSERT_EQ(e.lib->GetRscCodec(codec, &e.Named("QTX60_TESK_1")), 0u);
    CEncProc enc(codec, e.Sdi("QTX60_SDI_IO1"), nullptr, &e.log, 1);
    enc.SetLogLevel(0);
    ASSERT_EQ(enc.SetBbParam(kWidth, kHeight, 0, 0, 0, 0), 0);
    ASSERT_EQ(enc.Init("tc.es", nullptr, 2, 0, 0, 2, 2, 8u << 20, 0, 30, 0, nullptr, 0, 1), 0);
    ASSERT_EQ(enc.Start(-1), 0);
    ASSERT_TRUE(e.StepUntil([&] { return enc.Pictures() >= 4; }, 60));
    EXPECT_EQ(enc.GetThreadResult(0, 0), 0) << "consecutive timecodes pass";
    e.firmware.dropFrames(1);
    ASSERT_TRUE(e.StepUntil([&] { return enc.State() == 4; }, 60));
    EXPECT_EQ(enc.GetThreadResult(0, 0), 51);
    // The picture after the break is neither stored nor indexed.
    EXPECT_EQ(tooltest::ReadFileText("tc.es").size(),
              enc.Pictures() * (e.firmware.frameBytes() + simcard::SimFirmware::kToyHeaderBytes));
}

namespace {

// Six pictures of chip 0 in "dec.es" with its index; false when the encoder
// did not make them.
bool EncodeSixPictures(EngineRig& e, int width = kWidth, int height = kHeight)
{
    boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
    e.lib->GetRscCodec(codec, &e.Named("QTX60_TESK_1"));
    CEncProc enc(codec, e.Sdi("QTX60_SDI_IO1"), nullptr, &e.log, 1);
    enc.SetLogLevel(0);
    enc.SetBbParam(width, height, 0, 0, 0, 0);
    if (enc.Init("dec.es", nullptr, 2, 6, 0, 2, 2, 8u << 20, 0, 0, 0, nullptr, 0, 1) != 0 || enc.Start(-1) != 0)
        return false;
    // The next frame once the tool took the last picture: a large one left
    // on the card would be overwritten.
    const bool ended = e.StepUntil([&] { return enc.State() == 4; },
                                   [&] { return enc.Pictures() >= e.firmware.encodedPictures(0); }, 100);
    return ended && enc.Pictures() == 6;
}

} // namespace

TEST(CardToolEngines, DecodeWalksTheIndexOrSendsPieces)
{
    const struct { bool index; int width, height; uint64_t pieces; uint32_t decoded; } cases[] = {
        // With the index each picture is one piece, then the end; without it
        // the file goes in pieces of up to 512 KiB (here one), then the end.
        {true, kWidth, kHeight, 7, 6},
        {false, kWidth, kHeight, 2, 1},
        // Pictures above the 4 MiB slot still go whole with the index.
        {true, 2048, 1080, 7, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index ? "index " : "no index ") + std::to_string(c.height));
        EngineRig e;
        ASSERT_TRUE(EncodeSixPictures(e, c.width, c.height));
        const std::string stream = tooltest::ReadFileText("dec.es");
        if (!c.index)
            std::remove("dec.es.idx");
        boost::shared_ptr<cardlib::IQtx60RscCodec> decoder;
        ASSERT_EQ(e.lib->GetRscCodec(decoder, &e.Named("QTX60_TESK_2")), 0u);
        CDecProc dec(decoder, e.Sdi("QTX60_SDI_IO2"), nullptr, &e.log);
        dec.SetLogLevel(0);
        ASSERT_EQ(dec.SetBbParam(c.width, c.height, 0, 0x20, 0, 3, 3), 0);
        EXPECT_EQ(dec.Start(), 1) << "not set up";
        // Codec word 7: the type is detected (no MPEG-2 sequence header: AVC).
        ASSERT_EQ(dec.Init("dec.es", nullptr, 2, 0, 7, 2, 8u << 20, 16u << 20, 0, 0, 1), 0)
            << std::hex << dec.GetThreadResult(1, 1);
        EXPECT_EQ(dec.CodecType(), 0);
        ASSERT_EQ(dec.Start(), 0);
        e.rig.card->runFrames(60);
        ASSERT_TRUE(Eventually([&] { return dec.Ended(); })) << dec.PicturesSent() << " " << e.firmware.decodedPictures(1) << " " << e.firmware.count(0x202);
        ASSERT_TRUE(Eventually([&] { return e.firmware.decodedPictures(1) >= c.decoded; }, 3000))
            << e.firmware.decodedPictures(0) << " " << e.firmware.decodedPictures(1) << " " << e.firmware.decodedPictures(2) << " sent " << dec.PicturesSent() << " " << e.firmware.count(0x202) << " result " << dec.GetThreadResult(1, 0);
        e.rig.card->runFrames(0);
        EXPECT_EQ(dec.StopThread(1, 1000, 0), 0);
        EXPECT_EQ(dec.GetThreadResult(1, 0), 0);
        EXPECT_EQ(dec.PicturesSent(), c.pieces);
        EXPECT_EQ(dec.BytesSent(), stream.size());
        EXPECT_EQ(e.firmware.decodedPictures(1), c.decoded);
    }
}

TEST(CardToolEngines, DecodeReceivesItsPicturesBack)
{
    EngineRig e;
    ASSERT_TRUE(EncodeSixPictures(e));
    boost::shared_ptr<cardlib::IQtx60RscCodec> decoder;
    ASSERT_EQ(e.lib->GetRscCodec(decoder, &e.Named("QTX60_TESK_2")), 0u);
    CDecProc dec(decoder, e.Sdi("QTX60_SDI_IO2"), nullptr, &e.log);
    dec.SetLogLevel(0);
    ASSERT_EQ(dec.SetBbParam(kWidth, kHeight, 0, 0x20, 0, 3, 3), 0);
    // A baseband file: the decoded pictures come back through the receive side.
    ASSERT_EQ(dec.Init("dec.es", "back.yuv", 2, 0, 7, 2, 8u << 20, 16u << 20, 0, 0, 1), 0)
        << std::hex << dec.GetThreadResult(1, 1);
    ASSERT_EQ(dec.Start(), 0);
    for (int step = 0; step < 100 && dec.Captured() < 6; ++step) {
        const uint64_t before = dec.Captured();
        e.rig.card->advanceFrames(1);
        Eventually([&] { return dec.Captured() > before; }, 200);
    }
    EXPECT_EQ(dec.Captured(), 6u) << "sent " << dec.PicturesSent() << " decoded " << e.firmware.decodedPictures(1)
                                  << " requests " << e.firmware.count(0x202);
    EXPECT_EQ(dec.StopAt(0, 0, 0, 0, 5000), 0);
    EXPECT_EQ(e.firmware.decodedPictures(1), 6u);
    // Six consecutive input frames, as the encoder took them.
    const std::string back = tooltest::ReadFileText("back.yuv");
    ASSERT_EQ(back.size(), 6u * kFrame);
    std::vector<uint8_t> expected(kFrame);
    uint32_t first = 0;
    std::memcpy(&first, back.data(), 4);
    for (uint32_t k = 0; k < 6; ++k) {
        simcard::SimFirmware::patternFrame(first + k, expected.data(), kFrame);
        EXPECT_EQ(0, std::memcmp(back.data() + k * kFrame, expected.data(), kFrame)) << "picture " << k;
    }
}

TEST(CardToolEngines, EncodeDecodeLoopWritesItsStream)
{
    EngineRig e;
    boost::shared_ptr<cardlib::IQtx60RscCodec> encoder, decoder;
    ASSERT_EQ(e.lib->GetRscCodec(encoder, &e.Named("QTX60_TESK_1")), 0u);
    ASSERT_EQ(e.lib->GetRscCodec(decoder, &e.Named("QTX60_TESK_2")), 0u);
    CEncDec loop(encoder, decoder, e.Sdi("QTX60_SDI_IO1"), e.Sdi("QTX60_SDI_IO2"), &e.log);
    loop.SetLogLevel(0);
    ASSERT_EQ(loop.SetBbParam(kWidth, kHeight, 0, 0, 0, 0), 0);
    EXPECT_EQ(loop.Init(nullptr, 0, 2, 2, 0, 10, 0, nullptr, 0, 1), 2) << "no pool";
    static int doneWith = -1;
    ASSERT_EQ(loop.Init("loop.es", 0, 2, 2, 0, 12, 0x8000000, [](int v) { doneWith = v; }, 7, 1), 0);
    EXPECT_EQ(loop.PoolSize(), 30u) << "a large pool stops at thirty buffers";
    ASSERT_EQ(loop.Start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // One frame at a time: nothing reaches the decoder before six pictures are queued.
    const uint32_t requestsBefore = e.firmware.count(0x202);
    for (int step = 0; step < 40 && loop.RxCount() < 8; ++step) {
        const uint64_t before = loop.RxCount();
        e.rig.card->advanceFrames(1);
        Eventually([&] { return loop.RxCount() > before; }, 500);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // What was sent is read first: a picture is counted in before the sender can take it.
        const uint64_t sent = loop.TxCount();
        const uint64_t received = loop.RxCount();
        if (received < 6) {
            EXPECT_EQ(sent, 0u) << "after " << received << " pictures";
        }
    }
    EXPECT_GT(e.firmware.count(0x202), requestsBefore);
    ASSERT_TRUE(e.StepUntil([&] { return loop.Ended(); }, 100))
        << loop.RxCount() << " " << loop.TxCount();
    EXPECT_EQ(loop.GetThreadResult(0, 0), 0);
    EXPECT_EQ(doneWith, 7);
    EXPECT_EQ(loop.RxCount(), 12u);
    EXPECT_EQ(loop.TxCount(), 12u);
    ASSERT_TRUE(e.StepUntil([&] { return e.firmware.decodedPictures(1) >= 12; }, 20));
    const std::string stream = tooltest::ReadFileText("loop.es");
    const auto numbers = DecodedFrameNumbers(stream, e.firmware.frameBytes());
    ASSERT_EQ(numbers.size(), 12u);
    for (size_t k = 1; k < numbers.size(); ++k)
        EXPECT_EQ(numbers[k], numbers[k - 1] + 1);
    CIndex index;
    EXPECT_EQ(index.Read("loop.es", nullptr), 12) << "one group of pictures each (all I pictures)";
    // The chips are free for the next run.
    uint32_t size = 0;
    EXPECT_EQ(encoder->GetEs(nullptr, &size, nullptr, nullptr, nullptr), 0x9000000Bu);
}

TEST(CardToolEngines, Rs422CyclicAcknowledgements)
{
    EngineRig e;
    boost::shared_ptr<cardlib::IQtx60RscRs422> port;
    ASSERT_EQ(e.lib->GetRscRs422(port, &e.Named("QTX60_RS422_IF_1")), 0u);
    {
        // A length the card refuses ends the thread at once with its code.
        tooltest::StdoutCapture out;
        CRs422 bad(port, &e.log);
        const uint32_t none = 0;
        bad.SetCycParam(&none, 0, 0, 0, 0, 1);
        ASSERT_EQ(bad.Init(256, nullptr, nullptr, 1), 0);
        ASSERT_EQ(bad.Start(), 0);
        ASSERT_TRUE(Eventually([&] { return bad.GetThreadResult(0, 0) != 0; }));
        EXPECT_EQ(bad.StopThread(0, 1000, 0), 0);
        EXPECT_EQ(bad.GetThreadResult(0, 0), static_cast<int>(0xC0000001u));
        const std::string text = out.text();
        EXPECT_NE(text.find("cmd = 00000000 cycle = 01\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Target= 01 Err=c0000001\n"), std::string::npos) << text;
    }
    tooltest::StdoutCapture out;
    CRs422 cyc(port, &e.log);
    // Play (20 01), sent lowest byte first.
    const uint32_t play = 0x0120;
    cyc.SetCycParam(&play, 2, 0, 0, 0, 1);
    EXPECT_EQ(cyc.CycParam().bytes[0], 0x20);
    EXPECT_EQ(cyc.CycParam().bytes[1], 0x01);
    EXPECT_EQ(cyc.Init(0, nullptr, nullptr, 1), 5) << "no receive area";
    int done = 0;
    // The library takes rings of a power of two of 16-byte records.
    ASSERT_EQ(cyc.Init(256, [](void* c) { ++*static_cast<int*>(c); }, &done, 1), 0);
    EXPECT_EQ(cyc.Init(256, nullptr, nullptr, 1), 4) << "running";
    ASSERT_EQ(cyc.Start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    e.rig.card->advanceFrames(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(cyc.Stop(0, 0, 0, 5000), 0);
    EXPECT_EQ(done, 1);
    const std::string text = out.text();
    EXPECT_NE(text.find("cmd = 20010000 cycle = 01\n"), std::string::npos) << text;
    EXPECT_GE(tooltest::CountOf(text, "CycAck[1]= "), 1) << text;
    EXPECT_NE(text.find("Target= 01 Err=00000000\n"), std::string::npos) << text;
    EXPECT_EQ(cyc.Start(), 4) << "ended";
}

TEST(CardToolEngines, ProxyFromResizedPictures)
{
    EngineRig e;
    boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
    ASSERT_EQ(e.lib->GetRscCodec(codec, &e.Named("QTX60_TESK_1")), 0u);
    auto data = boost::shared_ptr<RecordingData>(new RecordingData(e.Data("QTX60_DATA1")));
    {
        CPrxyIn small(e.Sdi("QTX60_SDI_IO1"), data, codec, &e.log);
        small.SetLogLevel(0);
        ASSERT_EQ(small.SetBbParam(1920, 1080, 2, 0, 0, 3), 0);
        EXPECT_EQ(small.Init("prxy.es", 2, 0x30, 2, 0, 0x54, 8, 0, nullptr, nullptr, 1), 2) << "no buffering size";
        // A buffering size below one resized picture still gives one buffer.
        ASSERT_EQ(small.Init("prxy.es", 2, 0x30, 2, 0, 0x54, 8, 1000, nullptr, nullptr, 1), 0);
        EXPECT_EQ(small.PoolSize(), 1u);
        EXPECT_EQ(small.RszFrameSize(), 480u * 270 * 2) << "a quarter of 1080 lines, 2 bytes a pixel";
        EXPECT_EQ(small.Init("prxy.es", 2, 0x30, 2, 0, 0x54, 8, 1000, nullptr, nullptr, 1), 1) << "set up already";
    }
    CPrxyIn proxy(e.Sdi("QTX60_SDI_IO1"), data, codec, &e.log);
    proxy.SetLogLevel(0);
    ASSERT_EQ(proxy.SetBbParam(1920, 1080, 2, 0, 0, 3), 0);
    int done = 0;
    ASSERT_EQ(proxy.Init("prxy.es", 2, 0x30, 2, 0, 0x54, 8, 1u << 30, [](void* c) { ++*static_cast<int*>(c); }, &done,
                         1),
              0);
    EXPECT_EQ(proxy.PoolSize(), 15u) << "at most fifteen buffers";
    ASSERT_EQ(proxy.Start(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int step = 0; step < 30 && proxy.RszCount() < 6; ++step) {
        const uint64_t before = proxy.RszCount();
        e.rig.card->advanceFrames(1);
        Eventually([&] { return proxy.RszCount() > before; }, 500);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // What was sent is read first: a picture is counted in before the converter can take it.
        const uint64_t sent = data->Count();
        if (proxy.RszCount() < 4) {
            EXPECT_EQ(sent, 0u) << "nothing to the encoder before four pictures";
        }
    }
    // A frame is stepped only once every picture taken in went out to the encoder.
    ASSERT_TRUE(e.StepUntil([&] { return proxy.Ended(); }, [&] { return proxy.CnvCount() == proxy.RszCount(); }, 100))
        << proxy.RszCount() << " " << proxy.CnvCount() << " " << proxy.EsCount();
    EXPECT_EQ(proxy.GetThreadResult(0, 0), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(proxy.EsCount(), 8u);
    // The simulated encoder codes each frame's input picture itself, not the resized copy
    // sent to it, so its eighth unit can end the run before the last picture was taken in
    // or sent on; the receive and send sides stop at most one picture short of it.
    EXPECT_GE(proxy.RszCount(), 7u);
    EXPECT_LE(proxy.RszCount(), 8u);
    EXPECT_EQ(data->Count(), proxy.CnvCount());
    EXPECT_LE(proxy.CnvCount(), proxy.RszCount());
    EXPECT_GE(proxy.CnvCount() + 1, proxy.RszCount());
    const std::string stream = tooltest::ReadFileText("prxy.es");
    EXPECT_EQ(stream.size(), 8 * (e.firmware.frameBytes() + simcard::SimFirmware::kToyHeaderBytes));
}

TEST(CardToolEngines, EncodeWaitingUntilLockedHasADeadline)
{
    EngineRig e;
    boost::shared_ptr<cardlib::IQtx60RscCodec> codec;
    ASSERT_EQ(e.lib->GetRscCodec(codec, &e.Named("QTX60_TESK_1")), 0u);
    CEncProc::SetLockWaitLimitMs(300);
    {
        // The input reports no full lock: the set-up gives up and frees the chip.
        CEncProc enc(codec, e.Sdi("QTX60_SDI_IO1"), nullptr, &e.log, 1);
        enc.SetLogLevel(0);
        enc.SetBbParam(kWidth, kHeight, 0, 0, 0, 0);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(enc.Init(nullptr, nullptr, 2, 0, 0, 2, 2, 8u << 20, -1, 0, 0, nullptr, 0, 1), 3);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
        EXPECT_EQ(enc.GetThreadResult(0, 1), 14) << "not locked";
    }
    // A single look (0) does not wait for the lock at all.
    CEncProc enc(codec, e.Sdi("QTX60_SDI_IO1"), nullptr, &e.log, 1);
    enc.SetLogLevel(0);
    enc.SetBbParam(kWidth, kHeight, 0, 0, 0, 0);
    EXPECT_EQ(enc.Init(nullptr, nullptr, 2, 0, 0, 2, 2, 8u << 20, 0, 0, 0, nullptr, 0, 1), 0)
        << std::hex << enc.GetThreadResult(0, 1);
    CEncProc::SetLockWaitLimitMs(60000);
}
