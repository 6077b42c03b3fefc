#include "PanelFixture.h"

#include "CTpxRediViroruzBulkCtrl.h"
#include "CTpxRediViroruzIntrCtrl.h"
#include "platform/FileVersion.h"
#include "platform/ProgramData.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

const std::string kPath = "\\\\?\\usb#vid_054e&pid_0231#test-panel";

struct RecordingCallback : CTpxRediViroruzCallback
{
    std::mutex lock;
    std::vector<std::pair<std::vector<BYTE>, std::vector<BYTE>>> keys;
    std::vector<std::vector<BYTE>> dials;
    std::vector<int32_t> errors;
    std::atomic<int> leds{0};

    void OnDialDataChanged(const BYTE* d) override
    {
        std::lock_guard<std::mutex> g(lock);
        dials.emplace_back(d, d + 16);
    }
    void OnKeyDataChanged(const BYTE* k, const BYTE* p) override
    {
        std::lock_guard<std::mutex> g(lock);
        keys.emplace_back(std::vector<BYTE>(k, k + 16), std::vector<BYTE>(p, p + 16));
    }
    void OnLedDataChanged(const BYTE*) override { ++leds; }
    void OnRediViroruzDeviceError(int32_t code) override
    {
        std::lock_guard<std::mutex> g(lock);
        errors.push_back(code);
    }
    size_t keyCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return keys.size();
    }
};

class PanelDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetWaitScale(1.0);
        ASSERT_EQ(0u, sim.plug());
        PanelDeviceInfo info = panelRecord(kPath);
        ASSERT_EQ(0, CreateTpxRediViroruzSystemMgrForAddPanel(&system, &info, &classes));
        ASSERT_EQ(0, CreateTpxRediViroruzLedMgrForAddPanel(&led, &classes));
        ASSERT_EQ(0, CreateTpxRediViroruzDialMgrForAddPanel(&dial, &classes));
        ASSERT_EQ(0, CreateTpxRediViroruzEtcMgrForAddPanel(&etc, &classes));
    }
    void TearDown() override
    {
        RemoveTpxRediViroruzSystemMgr(&system);
        RemoveTpxRediViroruzEtcMgr(&etc);
        RemoveTpxRediViroruzDialMgr(&dial);
        RemoveTpxRediViroruzLedMgr(&led);
    }

    simpanel::SimPanel sim{kPath, 0};
    TpxCtrlClasses classes{};
    CTpxRediViroruzSystemMgr* system = nullptr;
    CTpxRediViroruzLedMgr* led = nullptr;
    CTpxRediViroruzDialMgr* dial = nullptr;
    CTpxRediViroruzEtcMgr* etc = nullptr;
};

} // namespace

TEST(PanelDeviceExports, NullOutPointersCreateNothing)
{
    EXPECT_EQ(TPX_E_POINTER, CreateTpxRediViroruzSystemMgr(nullptr));
    EXPECT_EQ(TPX_E_POINTER, CreateTpxRediViroruzSystemMgrForAddPanel(nullptr, nullptr, nullptr));
    EXPECT_EQ(TPX_E_POINTER, CreateTpxRediViroruzLedMgr(nullptr));
    EXPECT_EQ(TPX_E_POINTER, CreateTpxRediViroruzDownloadMgr(nullptr));
    // No panel at all: the open fails and the out pointer stays null.
    CTpxRediViroruzSystemMgr* system = reinterpret_cast<CTpxRediViroruzSystemMgr*>(1);
    EXPECT_EQ(TPX_E_OPEN, CreateTpxRediViroruzSystemMgr(&system));
    EXPECT_EQ(nullptr, system);
}

TEST(PanelDeviceBulk, SequenceNumbersRunTo4095ThenZero)
{
    std::atomic<uint32_t> counter{0};
    EXPECT_EQ(1u, CTpxRediViroruzBulkCtrl::nextSequence(counter));
    for (uint32_t expected = 2; expected <= 4095; ++expected)
        ASSERT_EQ(expected, CTpxRediViroruzBulkCtrl::nextSequence(counter));
    EXPECT_EQ(0u, CTpxRediViroruzBulkCtrl::nextSequence(counter));
    EXPECT_EQ(1u, CTpxRediViroruzBulkCtrl::nextSequence(counter));
}

TEST_F(PanelDevice, InitialExchangeTwiceThenTheFirstCommandCarriesOne)
{
    ASSERT_EQ(0, dial->PutDialMode(1));
    const auto log = sim.bulkLog();
    ASSERT_EQ(3u, log.size());
    const std::vector<BYTE> initial = {0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(initial, log[0].bytes);
    EXPECT_EQ(initial, log[1].bytes);
    // The first command after the initial exchanges.
    EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 0}), std::vector<BYTE>(log[2].bytes.begin(), log[2].bytes.begin() + 4));
}

TEST_F(PanelDevice, RequestPacketsFollowTheCommandTable)
{
    const uint16_t clicks[6] = {0x0102, 3, 4, 5, 6, 0x01FF};
    const uint32_t intensity[3] = {0x1234, 0x56, 0xAABBCCDD};
    BYTE beep[16];
    for (int i = 0; i < 16; ++i)
        beep[i] = BYTE(0x10 + i);
    const struct
    {
        const char* what;
        std::function<HRESULT()> call;
        std::vector<BYTE> expected;   // command, length, payload
    } cases[] = {
        {"click limit", [&] { return dial->PutClickLimitData(clicks); },
         {0x62, 12, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0xFF, 0x00}},
        {"flashing keeps four low bytes", [&] { return led->PutLedFlashingMode(0x1122334455667788ull); },
         {0x41, 4, 0x88, 0x77, 0x66, 0x55}},
        {"LED data", [&] { return led->PutLedData(0x0102030405060708ull); },
         {0x40, 8, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"intensity", [&] { return dial->PutDialIntensityData(intensity); },
         {0x64, 12, 0x34, 0, 0, 0, 0x56, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA}},
        {"jog step", [&] { return dial->PutJogStep(0x01020304); }, {0x66, 4, 4, 3, 2, 1}},
        {"overshoot", [&] { return dial->PutOverShootPulseCnt(7, 9); }, {0x68, 2, 7, 9}},
        {"clutch", [&] { return dial->PutClutchMode(1); }, {0x6A, 1, 1}},
        {"interval", [&] { return etc->PutUsbInterruptInterval(10); }, {0x80, 1, 10}},
        {"beep mode", [&] { return etc->PutBeepMode(beep, 0x33); },
         {0x82, 17, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x33}},
        {"initialize device", [&] { return system->PutInitializeDevice(5); }, {0x08, 1, 5}},
        {"timer reset", [&] { return system->PutTimerCountReset(); }, {0x02, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0, c.call());
        EXPECT_EQ(c.expected, lastRequest(sim, c.expected[0]));
    }
}

TEST_F(PanelDevice, RepliesAreCheckedAndReadBack)
{
    BYTE echo[4] = {};
    EXPECT_EQ(0, etc->PutBulkTest(0xA1B2C3D4, echo));
    EXPECT_EQ((std::vector<BYTE>{0xD4, 0xC3, 0xB2, 0xA1}), std::vector<BYTE>(echo, echo + 4));
    EXPECT_EQ(0, dial->PutJogStep(77));
    uint32_t step = 0;
    EXPECT_EQ(0, dial->GetJogStep(&step));
    EXPECT_EQ(77u, step);
    BYTE dip = 9;
    EXPECT_EQ(0, etc->GetDIPSwitch(&dip));
    EXPECT_EQ(0, dip);

    // Faults of the reply: what the caller sees.
    const struct
    {
        const char* what;
        std::function<void()> fault;
        HRESULT expected;
    } cases[] = {
        {"status 2 with 0x15", [&] { sim.setStatusError(1, 0x15); }, HRESULT(0x8000D415u)},
        {"another sequence number", [&] { sim.setWrongSequence(1); }, TPX_E_SEQUENCE},
        {"its own code echoed", [&] { sim.setEchoOwnCode(1); }, TPX_E_REPLY_CODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault();
        EXPECT_EQ(c.expected, dial->PutDialMode(3));
        // The next exchange is in step again.
        EXPECT_EQ(0, dial->PutJogStep(1));
    }
    // A refused command leaves the output untouched and the panel as it was.
    ASSERT_EQ(0, dial->PutDialMode(5));
    sim.setStatusError(1, 0x15);
    EXPECT_EQ(HRESULT(0x8000D415u), dial->PutDialMode(6));
    sim.setStatusError(1, 0x15);
    BYTE mode = 0xEE;
    EXPECT_EQ(HRESULT(0x8000D415u), dial->GetDialMode(&mode));
    EXPECT_EQ(0xEE, mode);
    EXPECT_EQ(0, dial->GetDialMode(&mode));
    EXPECT_EQ(5, mode);
    // Any other reply code passes; its status decides.
    for (BYTE odd : {BYTE(0x00), BYTE(0x61), BYTE(0xFE)}) {
        sim.setOddReplyCode(1, odd);
        EXPECT_EQ(0, dial->PutDialMode(2)) << int(odd);
    }
    // The bulk test wants exactly 0x97 back.
    sim.setEchoOwnCode(1);
    EXPECT_EQ(TPX_E_REPLY_CODE, etc->PutBulkTest(1, echo));
}

TEST_F(PanelDevice, ASilentPanelTimesOutAfterAnAbort)
{
    platform::SetWaitScale(0.05);
    sim.setSilent(true);
    const int abortsBefore = sim.state().aborts;
    EXPECT_EQ(TPX_E_READ_TIMEOUT, dial->PutDialMode(1));
    EXPECT_GE(sim.state().aborts, abortsBefore + 1);
    sim.setSilent(false);
    EXPECT_EQ(0, dial->PutDialMode(1));
}

TEST_F(PanelDevice, VersionsByType)
{
    PanelVersionRecord r;
    std::memset(&r, 0xAB, sizeof r);
    EXPECT_EQ(0, system->GetVersion(2, &r));
    EXPECT_EQ((std::vector<uint32_t>{4, 0, 1, 2}), std::vector<uint32_t>(r.field, r.field + 4));

    PanelVersionRecord untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    r = untouched;
    EXPECT_EQ(0, system->GetVersion(7, &r));
    EXPECT_EQ(0, std::memcmp(&r, &untouched, sizeof r));

    // The driver file version 1.33.1.7 (MS 0x00010021, LS 0x00010007).
    EXPECT_EQ(0, system->GetVersion(3, &r));
    EXPECT_EQ(1u, r.field[3]);
    EXPECT_EQ(0x21u * 65536 + 1, r.field[2]);
    EXPECT_EQ(0u, r.field[1]);
    EXPECT_EQ(7u, r.field[0]);

    const BYTE firmware[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    sim.setFirmwareVersion(firmware);
    EXPECT_EQ(0, system->GetVersion(4, &r));
    EXPECT_EQ((std::vector<uint32_t>{9, 8, 7, 6, 5, 4, 3, 2}), std::vector<uint32_t>(r.field, r.field + 8));

    platform::UnregisterFileVersion(platform::GetSystemDirectory() + simpanel::kDriverFileName);
    EXPECT_EQ(TPX_E_VERSION, system->GetVersion(3, &r));
}

TEST_F(PanelDevice, ReportsReachTheCallbackInOrder)
{
    RecordingCallback cb;
    system->EntryIntrCallbackClass(&cb);
    system->EntryIntrCallbackClass(&cb);   // kept once
    ASSERT_EQ(0, system->PutIntrStart());
    const uint32_t play = simpanel::keyMask("PLAY");
    sim.pressKeys(play);
    sim.releaseKeys(play);
    sim.pressKeys(simpanel::keyMask("MARK"));
    sim.releaseKeys(simpanel::keyMask("MARK"));
    sim.errorReport(0x21);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> g(cb.lock);
        return !cb.errors.empty();
    }));
    {
        std::lock_guard<std::mutex> g(cb.lock);
        ASSERT_GE(cb.keys.size(), 4u);
        // Press (previous: 16 zero bytes on the first key report), release.
        EXPECT_EQ(0x20, cb.keys[0].first[2]);
        EXPECT_EQ(std::vector<BYTE>(16, 0), cb.keys[0].second);
        EXPECT_EQ(0, cb.keys[1].first[2]);
        EXPECT_EQ(0x20, cb.keys[1].second[2]);
        EXPECT_EQ(0x80, cb.keys[2].first[2]);
        EXPECT_EQ(std::vector<int32_t>{int32_t(0x8000D421u)}, cb.errors);
    }
    // Stopping ends the pending read at once instead of waiting it out.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0, system->PutIntrStop());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(sim.state().reporting);
    system->CancelIntrCallbackClass(&cb);
}

TEST_F(PanelDevice, StartCountKeepsThePanelReportingUntilTheLastStop)
{
    ASSERT_EQ(0, system->PutIntrStart());
    ASSERT_EQ(0, system->PutIntrStart());
    sim.clearLogs();
    EXPECT_EQ(0, system->PutIntrStop());
    // Thread stopped, count 1, the panel not told to stop.
    EXPECT_TRUE(lastRequest(sim, 0x01).empty());
    EXPECT_TRUE(sim.state().reporting);
    EXPECT_EQ(0, system->PutIntrStart());   // only counts
    EXPECT_TRUE(lastRequest(sim, 0x00).empty());
}

TEST(PanelInterruptRules, LeverDialKeyAndErrorRules)
{
    auto record = [](uint16_t lever, uint32_t keys = 0, BYTE other = 0, uint32_t counter = 0) {
        std::vector<BYTE> r(48, 0);
        r[4] = BYTE(counter);
        for (int i = 0; i < 4; ++i)
            r[8 + i] = BYTE(keys >> (8 * i));
        r[24] = BYTE(lever);
        r[25] = BYTE(lever >> 8);
        r[30] = other;
        return r;
    };
    {
        SCOPED_TRACE("threshold 4 at rest");
        InterruptReportRules rules(4);
        EXPECT_FALSE(rules.apply(record(100).data()).dial);   // first report: unchanged
        EXPECT_FALSE(rules.apply(record(102).data()).dial);
        auto out = rules.apply(record(106).data());
        EXPECT_TRUE(out.dial);
        EXPECT_EQ(1, out.dial16[2]);
    }
    {
        SCOPED_TRACE("threshold 12 from the file holds back a step of 4");
        InterruptReportRules rules(12);
        rules.apply(record(100).data());
        EXPECT_FALSE(rules.apply(record(104).data()).dial);
        EXPECT_TRUE(rules.apply(record(116).data()).dial);
    }
    {
        SCOPED_TRACE("the ends of travel");
        for (uint16_t end : {uint16_t(0), uint16_t(1599)}) {
            InterruptReportRules rules(400);
            rules.apply(record(end == 0 ? 1 : 1598).data());
            auto out = rules.apply(record(end).data());
            EXPECT_TRUE(out.dial);
            EXPECT_EQ(1, out.dial16[2]);
        }
    }
    {
        SCOPED_TRACE("a lever in steady motion reports every step once the history moves");
        InterruptReportRules rules(4);
        rules.apply(record(200).data());
        int reported = 0;
        for (uint16_t p = 201; p < 212; ++p)
            reported += rules.apply(record(p).data()).dial ? 1 : 0;
        EXPECT_GE(reported, 1);
        EXPECT_TRUE(rules.apply(record(212).data()).dial);
        EXPECT_TRUE(rules.apply(record(213).data()).dial);
    }
    {
        SCOPED_TRACE("other dial bytes alone: flag 0");
        InterruptReportRules rules(4);
        rules.apply(record(50).data());
        auto out = rules.apply(record(50, 0, 7).data());
        EXPECT_TRUE(out.dial);
        EXPECT_EQ(0, out.dial16[2]);
    }
    {
        SCOPED_TRACE("held key: every record, then one release");
        InterruptReportRules rules(4);
        EXPECT_TRUE(rules.apply(record(0, 0x200000).data()).keys);
        EXPECT_TRUE(rules.apply(record(0, 0x200000).data()).keys);
        EXPECT_TRUE(rules.apply(record(0, 0).data()).keys);
        EXPECT_FALSE(rules.apply(record(0, 0).data()).keys);
        auto r = record(0);
        r[12] = 0xFF;   // key bytes 4.. alone are not a key report
        EXPECT_FALSE(rules.apply(r.data()).keys);
    }
    {
        SCOPED_TRACE("error report");
        InterruptReportRules rules(4);
        std::vector<BYTE> r(48, 0);
        r[0] = 1;
        r[4] = 0x21;
        r[8] = 0xFF;
        auto out = rules.apply(r.data());
        EXPECT_TRUE(out.error);
        EXPECT_EQ(int32_t(0x8000D421u), out.errorCode);
        EXPECT_FALSE(out.keys);
        EXPECT_FALSE(out.dial);
    }
}

TEST(PanelInterruptRules, FaderThresholdFile)
{
    const std::string folder = platform::programDataPath("Kuvo\\KDS-QVR9");
    std::filesystem::create_directories(folder);
    const struct { const char* content; uint16_t expected; } cases[] = {
        {nullptr, 4}, {"12", 12}, {"letters", 4}, {"70000", 4},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder + "/fader.txt");
        if (c.content)
            std::ofstream(folder + "/fader.txt") << c.content;
        EXPECT_EQ(c.expected, readFaderThreshold()) << (c.content ? c.content : "(no file)");
    }
}

TEST(PanelDeviceConnect, HandlesThatAreNotOpenAreRefused)
{
    CTpxRediViroruzConnect connect;
    BYTE buffer[48];
    EXPECT_EQ(TPX_E_HANDLE, connect.ReadData(buffer, 16));
    EXPECT_EQ(TPX_E_HANDLE, connect.WriteData(buffer, 16));
    EXPECT_EQ(TPX_E_HANDLE, connect.GetInterruptData(buffer, 48));
    EXPECT_EQ(TPX_E_HANDLE, connect.SendControlCode(IOCTL_TPX_GET_DEVICE_DESC, nullptr, 0, buffer, 18));
    EXPECT_EQ(TPX_E_OPEN, connect.OpenDevice()) << "no panel plugged";
    CTpxRediViroruzCentral central;
    EXPECT_EQ(TPX_E_MISSING, central.ReadData(buffer, 16));
}

TEST_F(PanelDevice, AQuietInterruptPipeIsReadAgain)
{
    platform::SetWaitScale(0.01);   // interrupt reads give up after 100 ms
    RecordingCallback cb;
    system->EntryIntrCallbackClass(&cb);
    ASSERT_EQ(0, system->PutIntrStart());
    sim.setSilent(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    sim.setSilent(false);
    sim.pressKeys(simpanel::keyMask("PLAY"));
    EXPECT_TRUE(eventually([&] { return cb.keyCount() > 0; }));
    EXPECT_EQ(0, system->PutIntrStop());
    system->CancelIntrCallbackClass(&cb);
}
