// The main controller as the panel module's delegate: keys from a simulated
// panel reach the panel controller in the GUI thread one at a time, the key
// gate drops what the panel may not do, lever and dial are queued.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QSignalSpy>

#include <chrono>
#include <thread>

#include "MainController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "SimPanel.h"
#include "platform/WaitScale.h"

namespace {

// Runs the GUI thread's events until pred holds (false after timeoutMs).
bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class DelegateFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetWaitScale(1.0);
        ASSERT_EQ(0u, sim.plug());
        mc = MainController::instance();
        mc->initPanels();
        ASSERT_NE(RealPanelCtrlModule::instance(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(1); }, 3000));
        panel = mc->panelController(1);
        ASSERT_NE(panel, nullptr);
        panel->setBlocked(false);  // a panel starts blocked until it is assigned
        // The first report only sets the dial's starting point.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        mc->shutdownManagerAndPanel();
        EXPECT_EQ(RealPanelCtrlModule::instance(), nullptr);
    }
    void tap(int code)
    {
        sim.pressKeys(RealPanelCtrlModule::keyMask(code));
        sim.releaseKeys(RealPanelCtrlModule::keyMask(code));
    }

    SettingData settings;
    simpanel::SimPanel sim{"\\\\?\\usb#vid_054e&pid_0231#controller-panel", 0};
    MainController *mc = nullptr;
    std::shared_ptr<PanelController> panel;
};

}  // namespace

TEST_F(DelegateFixture, PanelKeysRunTheirActionsInTheGuiThreadOneAtATime)
{
    QList<int> pressed;
    for (int code : {3, 5})
        panel->setKeyHandler(code, [&pressed, code](PanelController *p) {
            EXPECT_EQ(p->id(), 1);
            pressed << code;
        });
    tap(5);
    ASSERT_TRUE(waitUntil([&] { return pressed == QList<int>{5}; }, 3000));

    // While one key waits for the GUI thread, a second is not queued.
    QSignalSpy keys(mc, &MainController::sigPanelKeyPressed);
    EXPECT_EQ(mc->panelKeyDown(3, 0, 1), 0);
    EXPECT_TRUE(panel->pendingKey());
    EXPECT_EQ(mc->panelKeyDown(5, 0, 1), -1);  // refused while one is pending
    EXPECT_EQ(keys.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return pressed.size() == 2; }, 3000));
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(pressed, (QList<int>{5, 3}));  // the queued key ran, the second never
    EXPECT_FALSE(panel->pendingKey());
}

TEST_F(DelegateFixture, KeyGate)
{
    struct Case {
        const char *what;
        int panelId;
        int key;
        bool blocked;
        bool filter;
        QList<int> flags;
        bool shift;
        int result;
        bool shiftAfter;
    };
    const Case cases[] = {
        {"open panel", 1, 5, false, false, {}, false, 0, false},
        {"unknown panel", 7, 5, false, false, {}, false, -1, false},
        {"blocked panel", 1, 5, true, false, {}, false, -1, false},
        {"filtered, flag set", 1, 5, false, true, {5}, false, 0, false},
        {"filtered, flag missing", 1, 5, false, true, {3}, false, -1, false},
        {"shifted code needs its own flag", 1, 5, false, true, {5}, true, -1, false},
        {"shifted code flagged", 1, 5, false, true, {105}, true, 0, true},
        {"F1 is never shifted", 1, 6, false, true, {6}, true, 0, true},
        {"SHIFT is never shifted", 1, 0, false, true, {0}, true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        panel->clearKeyFlags();
        if (c.filter)
            panel->enableKeyFlags();
        for (int f : c.flags)
            panel->setKeyFlag(f, true);
        panel->setBlocked(c.blocked);
        panel->setShiftLatched(c.shift);
        QSignalSpy keys(mc, &MainController::sigPanelKeyPressed);
        EXPECT_EQ(mc->panelKeyDown(c.key, 0, c.panelId), c.result);
        EXPECT_EQ(keys.count(), c.result == 0 ? 1 : 0);
        if (c.panelId == 1 && !c.blocked) {
            EXPECT_EQ(panel->shiftLatched(), c.shiftAfter);  // a dropped key releases SHIFT
        }
        QCoreApplication::processEvents();  // the queued key clears the pending flag
        EXPECT_FALSE(panel->pendingKey());
    }
}

TEST_F(DelegateFixture, LeverAndDialAreQueuedUnlessBlocked)
{
    QSignalSpy lever(mc, &MainController::sigPanelLeverChanged);
    QSignalSpy dial(mc, &MainController::sigPanelDialChanged);
    sim.lever(800);
    ASSERT_TRUE(waitUntil([&] { return lever.count() > 0; }, 3000));
    EXPECT_EQ(lever.last().at(0).toInt(), 1);
    EXPECT_EQ(lever.last().at(1).toInt(), 800);
    EXPECT_EQ(mc->handlePanelValue(4, 10, 1, 1), 0);
    ASSERT_EQ(dial.count(), 1);
    EXPECT_EQ(dial.last(), (QList<QVariant>{1, 10, 1}));
    panel->setBlocked(true);
    EXPECT_EQ(mc->handlePanelValue(3, 5, 5, 1), -1);
    EXPECT_EQ(mc->handlePanelValue(4, 10, 1, 9), -1);
    EXPECT_EQ(dial.count(), 1);
}

TEST_F(DelegateFixture, ConnectionIsRecordedAndAReturningPanelIsUnlocked)
{
    PanelEntry *entry = RealPanelCtrlModule::instance()->findPanel(1);
    sim.unplug();
    ASSERT_TRUE(waitUntil([&] { return !mc->isPanelConnected(1); }, 3000));
    entry->locked = true;
    ASSERT_EQ(0u, sim.plug());
    ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(1); }, 3000));
    EXPECT_FALSE(entry->locked);
    EXPECT_NE(sim.state().ledOn, 0xFFFFFFFFu);  // not the locked pattern
}
