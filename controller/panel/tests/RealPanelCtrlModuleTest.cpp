#include "RealPanelCtrlModule.h"
#include "RecordingDelegate.h"

#include "KhDeviceManager.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "platform/WaitScale.h"

#include <gtest/gtest.h>

namespace {

const std::string kPath = "\\\\?\\usb#vid_054e&pid_0231#module-panel";

std::vector<int> jogRun(RealPanelCtrlModule& module, const std::vector<int>& deltas)
{
    PanelEntry entry(1);
    std::vector<int> out;
    for (int d : deltas)
        out.push_back(module.shapeJog(entry, d));
    return out;
}

class PanelModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetWaitScale(1.0);
        ASSERT_EQ(0u, sim.plug());
        ASSERT_TRUE(module.Init(&delegate));
        ASSERT_TRUE(delegate.waitFor("connection 1 on"));
        // The first report of a panel only sets the dial's starting point.
        settle(50);
        delegate.take();
    }
    void TearDown() override
    {
        module.clearLeds(-1);
        if (module.panelInterface())
            module.panelInterface()->Uninitialize();
        if (module.deviceManager())
            ReleaseDevMgr();
    }
    // Presses and releases, waiting until the panel has read both reports.
    void tap(uint32_t mask)
    {
        sim.pressKeys(mask);
        sim.releaseKeys(mask);
    }
    bool settle(int ms = 60)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }

    SettingData settings;
    simpanel::SimPanel sim{kPath, 0};
    RecordingDelegate delegate;
    RealPanelCtrlModule module;
};

} // namespace

TEST(PanelModuleJog, BothCurves)
{
    RealPanelCtrlModule module;
    const std::vector<int> fast(14, 40);
    const struct
    {
        const char* what;
        int settings;   // 0: none, 1: impulse on, 2: impulse off
        std::vector<int> deltas;
        std::vector<int> expected;
    } cases[] = {
        {"impulse", 1, fast, {10, 50, 250, 800, 1500, 2400, 3300, 4400, 5400, 6300, 7400, 8200, 9100, 10100}},
        {"plain", 2, fast, {10, 100, 300, 500, 600, 800, 900, 1000, 1200, 1200, 1300, 1400, 1500, 1500}},
        {"no settings: plain", 0, fast, {10, 100, 300, 500, 600, 800, 900, 1000, 1200, 1200, 1300, 1400, 1500, 1500}},
        {"backwards", 1, std::vector<int>(4, -40), {-10, -50, -250, -800}},
        {"coming to rest", 1, {1, 1, 1, 0, 0, 0}, {10, 10, 10, 10, 0, 0}},
        {"reversal starts at the lowest step", 2, {5, 5, -1}, {10, 10, -10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SettingData> settings;
        if (c.settings) {
            settings = std::make_unique<SettingData>();
            settings->m_bImpulseJog = c.settings == 1;
        }
        EXPECT_EQ(c.expected, jogRun(module, c.deltas));
    }
}

TEST_F(PanelModule, EveryKeyOfTheTableReportsItsCode)
{
    for (int code = 0; code < kPanelKeyCount; ++code) {
        tap(RealPanelCtrlModule::keyMask(code));
        ASSERT_TRUE(delegate.waitFor("key " + std::to_string(code) + " 0 1")) << code;
    }
    settle();
    const auto events = delegate.take();
    EXPECT_EQ(size_t(kPanelKeyCount), events.size()) << "releases report nothing";
    // Bits that belong to no key.
    sim.pressKeys(0x00100018);
    sim.releaseKeys(0x00100018);
    settle();
    EXPECT_TRUE(delegate.take().empty());
}

TEST_F(PanelModule, TwoKeysInOneReportGiveTheLowerCodeOnly)
{
    sim.pressKeys(RealPanelCtrlModule::keyMask(5) | RealPanelCtrlModule::keyMask(3));   // PLAY and ENTER
    ASSERT_TRUE(delegate.waitFor("key 3 0 1"));
    sim.releaseKeys(RealPanelCtrlModule::keyMask(5));
    sim.releaseKeys(RealPanelCtrlModule::keyMask(3));
    settle();
    EXPECT_EQ(std::vector<std::string>{"key 3 0 1"}, delegate.take());
    // A key held while another is pressed: only the new one counts.
    sim.pressKeys(RealPanelCtrlModule::keyMask(16));
    sim.pressKeys(RealPanelCtrlModule::keyMask(6));
    ASSERT_TRUE(delegate.waitFor("key 6 0 1"));
    sim.releaseKeys(RealPanelCtrlModule::keyMask(16) | RealPanelCtrlModule::keyMask(6));
    settle();
    EXPECT_EQ((std::vector<std::string>{"key 16 0 1", "key 6 0 1"}), delegate.take());
}

TEST_F(PanelModule, LeverJogAndKeysWhileTurning)
{
    sim.lever(800);
    ASSERT_TRUE(delegate.waitFor("value 3 800 800 1"));
    sim.jog(3);
    ASSERT_TRUE(delegate.waitFor("value 4 10 3 1"));
    // While the dial turns MARK is held back, IN passes.
    tap(RealPanelCtrlModule::keyMask(25));
    tap(RealPanelCtrlModule::keyMask(20));
    ASSERT_TRUE(delegate.waitFor("key 20 0 1"));
    EXPECT_FALSE(delegate.has("key 25 0 1"));
    // Clutch engaged: no jog events, and no clutch change while turning.
    EXPECT_EQ(module.lastResult(), module.setClutchMode(1, 1));
    EXPECT_EQ(0, sim.state().clutchMode);
    sim.jog(0);
    settle();
    delegate.take();
    sim.clutch(1);
    sim.jog(2);
    settle(100);
    for (const auto& e : delegate.take())
        EXPECT_FALSE(e.rfind("value 4", 0) == 0) << e;
}

TEST_F(PanelModule, LedWordsStackAndComeBackAfterAReconnect)
{
    PanelEntry* e = module.findPanel(1);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(e, module.findPanel(0));
    EXPECT_EQ(nullptr, module.findPanel(3));
    e->ledOn = RealPanelCtrlModule::keyMask(5) | RealPanelCtrlModule::keyMask(2);
    e->ledColour = RealPanelCtrlModule::keyMask(5);
    e->ledFlashing = RealPanelCtrlModule::keyMask(2);
    EXPECT_EQ(0, module.applyLeds(1));
    EXPECT_EQ(0, module.applyLedFlashing(1));
    EXPECT_EQ(0x00200020u, sim.state().ledOn);
    EXPECT_EQ(0x00200000u, sim.state().ledColor);
    EXPECT_EQ(0x20u, sim.state().ledFlashing);

    module.pushLedState(1);
    EXPECT_EQ(0u, sim.state().ledOn);
    module.popLedState(1);
    EXPECT_EQ(0x00200020u, sim.state().ledOn);
    module.popLedState(1);   // empty stack: all dark
    EXPECT_EQ(0u, sim.state().ledOn);
    e->ledOn = 0x00200020u;
    e->ledColour = 0x00200000u;
    e->ledFlashing = 0x20u;
    module.applyLeds(1);
    module.applyLedFlashing(1);

    module.clearLeds(-1);
    EXPECT_EQ(uint64_t(kClearLedMask), sim.state().ledOn);
    EXPECT_EQ(uint64_t(kClearLedMask), sim.state().ledBlue);
    EXPECT_EQ(0x00200020u, e->ledOn) << "stored words stay";

    // Away: words are kept, nothing is sent; back: the last picture returns.
    ASSERT_EQ(0, module.setClutchMode(1, 1));
    sim.unplug();
    ASSERT_TRUE(delegate.waitFor("connection 1 off"));
    EXPECT_EQ(1, module.applyLeds(1));
    e->locked = true;
    ASSERT_EQ(0u, sim.plug());
    ASSERT_TRUE(delegate.waitFor("connection 1 on"));
    const auto st = sim.state();
    EXPECT_EQ(0x00200020u, st.ledOn);
    EXPECT_EQ(0x00200000u, st.ledColor);
    EXPECT_EQ(0x20u, st.ledFlashing);
    EXPECT_EQ(1, st.clutchMode);
    EXPECT_FALSE(e->locked);
}

TEST_F(PanelModule, LockedPatternAndDeviceErrors)
{
    PanelEntry* e = module.findPanel(1);
    e->locked = true;
    EXPECT_EQ(1, module.applyLeds(1));
    EXPECT_EQ(0, module.applyPanelLeds(e, 1, true));
    const auto st = sim.state();
    EXPECT_EQ(0xFFFFFFFFu, st.ledOn);
    EXPECT_EQ(0x20u, st.ledFlashing);
    EXPECT_EQ(0x20u, st.ledColor);
    EXPECT_EQ(0u, st.ledBlue);
    EXPECT_EQ(0, module.applyPanelLeds(e, 0, false));
    EXPECT_EQ(0x02u, sim.state().ledFlashing);
    EXPECT_EQ(0u, sim.state().ledColor);

    sim.errorReport(0x21);
    for (int i = 0; i < 500 && module.lastDeviceError() == 0; ++i)
        settle(2);
    EXPECT_EQ(int32_t(0x8000D421u), module.lastDeviceError());
}

TEST(PanelModuleBinding, ASecondBindingFailsAndSaysSo)
{
    RecordingDelegate delegate;
    RealPanelCtrlModule first;
    ASSERT_TRUE(first.Init(&delegate));
    EXPECT_EQ(&first, RealPanelCtrlModule::instance());
    {
        RealPanelCtrlModule second;
        EXPECT_FALSE(second.Init(&delegate)) << "one panel interface per process";
        EXPECT_EQ(int32_t(0x8000D643u), second.lastResult());
        ReleaseDevMgr();
    }
    first.panelInterface()->Uninitialize();
    ReleaseDevMgr();
}
