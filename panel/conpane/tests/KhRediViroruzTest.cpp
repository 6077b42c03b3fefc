#include "KhDeviceManager.h"
#include "KhRediViroruz.h"
#include "SimPanel.h"
#include "TpxRediViroruz.h"
#include "platform/WaitScale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::string panelPath(const std::string& name)
{
    return "\\\\?\\usb#vid_054e&pid_0231#" + name;
}

bool eventually(const std::function<bool()>& cond, int ms = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

// Records what the interface reports, in order.
struct Recorder : CCKhRediViroruzCallback
{
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<std::vector<BYTE>> keys;

    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(e);
    }
    bool has(const std::string& e)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    int OnDialDataChanged(int32_t pid, const BYTE*) override { add("dial " + std::to_string(pid)); return 0; }
    int OnKeyDataChanged(int32_t pid, const BYTE* k, const BYTE*) override
    {
        std::lock_guard<std::mutex> g(lock);
        keys.emplace_back(k, k + 16);
        events.push_back("key " + std::to_string(pid));
        return 0;
    }
    int OnLedDataChanged(int32_t, const BYTE*) override { return 0; }
    int OnRediViroruzDeviceError(int32_t pid, int32_t code) override
    {
        add("error " + std::to_string(pid) + " " + std::to_string(code & 0xFF));
        return 0;
    }
    int OnPanelConnected(int32_t pid) override { add("connected " + std::to_string(pid)); return 0; }
    int OnPanelRemoved(int32_t pid) override { add("removed " + std::to_string(pid)); return 0; }
};

class PanelInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetWaitScale(1.0);
        ASSERT_EQ(0, CreateIKhRediViroruz(&panel, 0));
    }
    void TearDown() override
    {
        panel->Uninitialize();
        EXPECT_EQ(0, ReleaseIKhRediViroruz());
    }
    void start()
    {
        ASSERT_EQ(0, panel->Initialize());
        ASSERT_EQ(0, panel->EntryCallbackClass(&recorder));
    }

    IKhRediViroruz* panel = nullptr;
    Recorder recorder;
};

} // namespace

TEST_F(PanelInterface, PanelsAreNumberedByTheirDipSwitch)
{
    simpanel::SimPanel first(panelPath("a"), 0), second(panelPath("b"), 1);
    ASSERT_EQ(0u, first.plug());
    ASSERT_EQ(0u, second.plug());
    start();
    ASSERT_TRUE(eventually([&] { return recorder.has("connected 1") && recorder.has("connected 2"); }));

    // Added panels report at 10 ms and are reporting.
    EXPECT_EQ(10, first.state().intervalMs);
    EXPECT_TRUE(first.state().reporting);

    PanelVersionRecord version{};
    EXPECT_EQ(0, panel->GetVersion(1, 1, &version));
    EXPECT_EQ((std::vector<uint32_t>{6, 0, 1, 2}), std::vector<uint32_t>(version.field, version.field + 4));
    EXPECT_EQ(KHREDI_E_POINTER, panel->GetVersion(1, 1, nullptr));

    for (int32_t pid : {0, 3})
        EXPECT_EQ(KHREDI_E_PANEL, panel->PutDialMode(pid, 1)) << pid;
    EXPECT_EQ(0, panel->PutDialMode(2, 7));
    EXPECT_EQ(7, second.state().dialMode);
    EXPECT_EQ(0, first.state().dialMode);

    BYTE keys[16];
    int count = 0;
    EXPECT_EQ(KHREDI_E_POINTER, panel->GetKeyState(1, 128, &count));
    EXPECT_EQ(KHREDI_E_POINTER, panel->GetKeyState(1, 0, nullptr));
    EXPECT_EQ(KHREDI_E_POINTER, panel->GetKeyData(1, nullptr));
    EXPECT_EQ(0, panel->GetKeyData(1, keys));
}

TEST_F(PanelInterface, RefusedPanelsAndUnplugging)
{
    simpanel::SimPanel first(panelPath("a"), 0), duplicate(panelPath("dup"), 0), wrong(panelPath("w"), 2);
    ASSERT_EQ(0u, first.plug());
    start();
    ASSERT_TRUE(eventually([&] { return recorder.has("connected 1"); }));
    ASSERT_EQ(0u, duplicate.plug());
    ASSERT_EQ(0u, wrong.plug());
    // Refused every pass; neither becomes a panel.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(recorder.has("connected 2"));
    EXPECT_EQ(KHREDI_E_PANEL, panel->PutDialMode(3, 1));

    first.unplug();
    ASSERT_TRUE(eventually([&] { return recorder.has("removed 1"); }));
    // Once the first has gone the duplicate takes its id.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> g(recorder.lock);
        return std::count(recorder.events.begin(), recorder.events.end(), "connected 1") == 2;
    }));
    EXPECT_EQ(0, panel->PutDialMode(1, 4));
    EXPECT_EQ(4, duplicate.state().dialMode);
}

TEST_F(PanelInterface, KeyReportsArriveInOrderAndCountHeldKeys)
{
    simpanel::SimPanel sim(panelPath("a"), 0);
    ASSERT_EQ(0u, sim.plug());
    start();
    ASSERT_TRUE(eventually([&] { return recorder.has("connected 1"); }));
    // A quick press and release, and two more, faster than any reader.
    const uint32_t play = simpanel::keyMask("PLAY");
    const uint32_t mark = simpanel::keyMask("MARK");
    sim.pressKeys(play);
    sim.releaseKeys(play);
    sim.pressKeys(mark);
    sim.releaseKeys(mark);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> g(recorder.lock);
        return recorder.keys.size() >= 4;
    }));
    {
        std::lock_guard<std::mutex> g(recorder.lock);
        EXPECT_EQ(0x20, recorder.keys[0][2]);
        EXPECT_EQ(0x00, recorder.keys[1][2]);
        EXPECT_EQ(0x80, recorder.keys[2][2]);
        EXPECT_EQ(0x00, recorder.keys[3][2]);
    }
    // Held: one count per report while down, 0 after the release.
    sim.pressKeys(play);
    ASSERT_TRUE(eventually([&] {
        int n = 0;
        return panel->GetKeyState(1, 21, &n) == 0 && n >= 3;
    }));
    sim.releaseKeys(play);
    ASSERT_TRUE(eventually([&] {
        int n = -1;
        return panel->GetKeyState(1, 21, &n) == 0 && n == 0;
    }));
    sim.errorReport(0x21);
    EXPECT_TRUE(eventually([&] { return recorder.has("error 1 33"); }));
    int error = 0;
    EXPECT_EQ(0, panel->GetDeviceError(1, &error));
    EXPECT_EQ(int(0x8000D421u), error);
}

TEST_F(PanelInterface, LifecycleCounts)
{
    IKhRediViroruz* second = reinterpret_cast<IKhRediViroruz*>(1);
    EXPECT_EQ(KHREDI_E_PANEL, CreateIKhRediViroruz(&second, 0));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(0, panel->Uninitialize());   // without Initialize: nothing

    simpanel::SimPanel sim(panelPath("a"), 0);
    ASSERT_EQ(0u, sim.plug());
    start();
    ASSERT_EQ(0, panel->Initialize());
    ASSERT_TRUE(eventually([&] { return recorder.has("connected 1"); }));
    EXPECT_EQ(0, panel->Uninitialize());
    EXPECT_EQ(0, panel->PutDialMode(1, 2)) << "one access left: the panel stays";
    EXPECT_EQ(0, panel->Uninitialize());
    EXPECT_EQ(KHREDI_E_PANEL, panel->PutDialMode(1, 2));
    EXPECT_FALSE(recorder.has("removed 1"));

    // A new first access detects again.
    ASSERT_EQ(0, panel->Initialize());
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> g(recorder.lock);
        return std::count(recorder.events.begin(), recorder.events.end(), "connected 1") == 2;
    }));
}

TEST_F(PanelInterface, DownloadModeAndItsChecks)
{
    platform::SetWaitScale(0.05);
    simpanel::SimPanel sim(panelPath("dl"), 0);
    ASSERT_EQ(0u, sim.plug());
    ASSERT_EQ(0, panel->InitializeDownload());
    ASSERT_EQ(0, panel->EntryCallbackClass(&recorder));
    ASSERT_TRUE(eventually([&] { return recorder.has("connected 1"); }));

    BYTE keys[16];
    EXPECT_EQ(KHREDI_E_NO_MANAGER, panel->GetKeyData(1, keys));
    EXPECT_EQ(KHREDI_E_DOWNLOAD_ARGS, panel->ExecuteDownload(1, 2, u"x.srec", 0));
    EXPECT_EQ(KHREDI_E_DOWNLOAD_ARGS, panel->ExecuteDownload(1, 0, u"x.srec", 15));
    EXPECT_EQ(KHREDI_E_POINTER, panel->ExecuteDownload(1, 0, nullptr, 0));
    EXPECT_EQ(KHREDI_E_POINTER, panel->GetDownloadTransDataSize(1, nullptr));
    EXPECT_EQ(KHREDI_E_PANEL, panel->CancelDownload(2));

    // Progress is answered while the download holds the interface.
    const std::string bin = (std::filesystem::current_path() / "fw.bin").string();
    {
        std::ofstream out(bin, std::ios::binary);
        for (int i = 0; i < 60000; ++i)
            out.put(char(i * 31));
    }
    const std::string srec = (std::filesystem::current_path() / "fw.srec").string();
    ASSERT_EQ(0, std::system(("objcopy -I binary -O srec '" + bin + "' '" + srec + "'").c_str()));
    const std::u16string file(srec.begin(), srec.end());
    std::atomic<int> progressCalls{0};
    std::atomic<bool> cancelled{false};
    std::thread watcher([&] {
        int n = 0;
        eventually([&] {
            const auto t0 = std::chrono::steady_clock::now();
            const HRESULT hr = panel->GetDownloadTransDataSize(1, &n);
            if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(200))
                ++progressCalls;
            return hr == 0 && n > 0;
        });
        cancelled = panel->CancelDownload(1) == 0;
    });
    EXPECT_EQ(0x0000D636, panel->ExecuteDownload(1, 0, file.c_str(), 0));
    watcher.join();
    EXPECT_TRUE(cancelled);
    EXPECT_GT(progressCalls, 0);
    EXPECT_EQ(0, panel->UninitializeDownload());
}

namespace {

std::string logText(const std::string& root)
{
    std::string text;
    if (!std::filesystem::exists(root))
        return text;
    for (const auto& f : std::filesystem::recursive_directory_iterator(root))
        if (f.is_regular_file()) {
            std::ifstream in(f.path());
            text += std::string(std::istreambuf_iterator<char>(in), {});
        }
    return text;
}

} // namespace

TEST_F(PanelInterface, KeyNamesAreLoggedAtLevelFiveOnly)
{
    simpanel::SimPanel sim(panelPath("a"), 0);
    ASSERT_EQ(0u, sim.plug());
    ASSERT_EQ(0, panel->EntryCallbackClass(&recorder));
    const std::filesystem::path levelFile =
        std::filesystem::path(std::getenv("PROGRAMDATA")) / "Kuvo" / "KDS-QVR9" / "loglevel.txt";
    std::filesystem::create_directories(levelFile.parent_path());
    for (int level : {5, 4}) {
        SCOPED_TRACE(level);
        std::ofstream(levelFile) << level;
        const std::string root = (std::filesystem::current_path() / ("logs" + std::to_string(level))).string();
        IKhDeviceManager* devMgr = nullptr;
        ASSERT_EQ(0, CreateDevMgr(&devMgr, root.c_str(), 30));
        size_t before;
        {
            std::lock_guard<std::mutex> g(recorder.lock);
            before = recorder.keys.size();
        }
        const auto connected = [&] {
            std::lock_guard<std::mutex> g(recorder.lock);
            return size_t(std::count(recorder.events.begin(), recorder.events.end(), "connected 1"));
        };
        const size_t connections = connected();
        ASSERT_EQ(0, panel->Initialize());
        ASSERT_TRUE(eventually([&] { return connected() > connections; }));
        sim.pressKeys(simpanel::keyMask("SHIFT") | simpanel::keyMask("MENU"));
        sim.releaseKeys(simpanel::keyMask("SHIFT") | simpanel::keyMask("MENU"));
        sim.pressKeys(simpanel::keyMask("PLAY"));
        sim.releaseKeys(simpanel::keyMask("PLAY"));
        ASSERT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> g(recorder.lock);
            return recorder.keys.size() >= before + 4;
        }));
        // The receipt thread is joined before the log object goes.
        ASSERT_EQ(0, panel->Uninitialize());
        ReleaseDevMgr();
        const std::string text = logText(root);
        const std::string prefix = "01 INFO <KHREDIVIRORUZ> CKhRediViroruzConnect::ThreadRoutine [ID 1] ";
        const bool expected = level == 5;
        EXPECT_EQ(expected, text.find(prefix + "KEY PRESSED: [MENU][SHIFT]") != std::string::npos);
        EXPECT_EQ(expected, text.find(prefix + "KEY RELEASED: [MENU][SHIFT]") != std::string::npos);
        EXPECT_EQ(expected, text.find(prefix + "KEY PRESSED: [PLAY]") != std::string::npos);
        EXPECT_EQ(expected, text.find(prefix + "KEY RELEASED: [PLAY]") != std::string::npos);
    }
}

TEST_F(PanelInterface, ARefusedDeviceIsLoggedOncePerReason)
{
    const std::string root = (std::filesystem::current_path() / "logs").string();
    IKhDeviceManager* devMgr = nullptr;
    ASSERT_EQ(0, CreateDevMgr(&devMgr, root.c_str(), 30));
    simpanel::SimPanel first(panelPath("a"), 0), duplicate(panelPath("dup"), 0);
    ASSERT_EQ(0u, first.plug());
    ASSERT_EQ(0u, duplicate.plug());
    start();
    ASSERT_TRUE(eventually([&] { return recorder.has("connected 1"); }));
    // Many passes (one every 20 ms) refuse the duplicate.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    panel->Uninitialize();
    ReleaseDevMgr();   // flushes the log

    const std::string text = logText(root);
    auto count = [&](const std::string& needle) {
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(1u, count("DIP Switch duplicate id"));
    EXPECT_EQ(1u, count("DetectThreadRoutine AddPanel failed"));
}

TEST_F(PanelInterface, APathTooLongForThePanelRecordIsSkipped)
{
    simpanel::SimPanel longPath(panelPath(std::string(260, 'x')), 0), fits(panelPath(std::string(200, 'y')), 1);
    ASSERT_EQ(0u, longPath.plug());
    ASSERT_EQ(0u, fits.plug());
    start();
    ASSERT_TRUE(eventually([&] { return recorder.has("connected 2"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(recorder.has("connected 1"));
    EXPECT_TRUE(longPath.bulkLog().empty()) << "never opened";
}
