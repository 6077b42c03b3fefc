// The confirmation dialog with and without a panel, and the panel key LEDs
// it drives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ConfirmDialog.h"
#include "KhDeviceManager.h"
#include "PanelCtrlDelegate.h"
#include "PanelKeyLed.h"
#include "RealPanelCtrlModule.h"
#include "SimPanel.h"
#include "platform/WaitScale.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Runs action once the dialog's modal loop runs.
void whenShown(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

void press(QWidget *w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The real panel module on a simulated panel (panel 1, loaded in-process).
struct ConnectionWatch : PanelCtrlDelegate {
    std::atomic<bool> connected{false};
    void panelConnectionChanged(int panelId, bool on) override
    {
        if (panelId == 1)
            connected = on;
    }
};

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetWaitScale(1.0);
        ASSERT_EQ(0u, sim.plug());
        ASSERT_TRUE(module.Init(&watch));
        for (int i = 0; i < 300 && !watch.connected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(watch.connected);
        ASSERT_EQ(module.findPanel(1)->panelId, 1);
    }
    void TearDown() override
    {
        module.clearLeds(-1);
        if (module.panelInterface())
            module.panelInterface()->Uninitialize();
        if (module.deviceManager())
            ReleaseDevMgr();
    }
    // Requests the module wrote to the panel since the last call.
    size_t requests()
    {
        const size_t n = sim.bulkLog().size();
        sim.clearLogs();
        return n;
    }
    simpanel::SimPanel sim{"\\\\?\\usb#vid_054e&pid_0231#dialog-panel", 0};
    ConnectionWatch watch;
    RealPanelCtrlModule module;
};

}  // namespace

TEST(ConfirmDialogAnswers, ButtonsAndKeysByType)
{
    struct Case {
        int type;
        std::function<void(ConfirmDialog &)> act;
        int answer;
    };
    const Case cases[] = {
        {0, [](ConfirmDialog &d) { d.okButton()->click(); }, 1},
        {0, [](ConfirmDialog &d) { d.noButton()->click(); }, 2},
        {0, [](ConfirmDialog &d) { press(&d, Qt::Key_Escape); }, 0},
        {1, [](ConfirmDialog &d) { d.cancelButton()->click(); }, 0},
        {2, [](ConfirmDialog &d) { press(&d, Qt::Key_Enter); }, 1},
        {3, [](ConfirmDialog &d) { d.close(); }, 0},
        {4, [](ConfirmDialog &d) { press(&d, Qt::Key_Enter); }, 1},  // Enter answers OK in every set
        {4, [](ConfirmDialog &d) { d.slotBtnOk(); d.cancelButton()->click(); }, 0},  // no visible OK
    };
    for (const Case &c : cases) {
        ConfirmDialog d(nullptr, true);
        whenShown([&] { c.act(d); });
        EXPECT_EQ(d.setupMessage(QStringLiteral("Question"), QStringLiteral("Title"), c.type), c.answer) << c.type;
    }
    ConfirmDialog d(nullptr, true);
    whenShown([&] {
        EXPECT_TRUE(d.okButton()->isVisible());
        EXPECT_EQ(d.okButton()->text(), QStringLiteral("Yes"));
        EXPECT_FALSE(d.cancelButton()->isVisible());
        EXPECT_EQ(ConfirmDialog::current(), &d);
        d.okButton()->click();
    });
    d.setupMessage(QStringLiteral("Q"), QStringLiteral("T"), 0);
}

TEST_F(PanelFixture, PanelKeysAreTakenOverAndGivenBack)
{
    PanelController panel(1);
    panel.setBlocked(false);  // as an assigned panel
    int oldEnter = 0;
    panel.setKeyHandler(3, [&](PanelController *) { ++oldEnter; });
    panel.setKeyFlag(7, true);
    PanelEntry *entry = module.findPanel(1);
    setPanelKeyLed(5, 0, false, 1);  // PLAY lit before
    const quint32 before = entry->ledOn;
    const quint32 menu = RealPanelCtrlModule::keyMask(1), enter = RealPanelCtrlModule::keyMask(3);
    for (int type : {2, 4}) {
        SCOPED_TRACE(type);
        ConfirmDialog d(&panel, true);
        whenShown([&] {
            EXPECT_TRUE(panel.keyFilterOn());
            EXPECT_TRUE(panel.keyFlag(1));
            EXPECT_FALSE(panel.keyFlag(7));
            // MENU flashes; ENTER only when it can answer.
            const simpanel::PanelState st = sim.state();
            EXPECT_EQ(st.ledFlashing & menu, menu);
            EXPECT_EQ(bool(st.ledFlashing & enter), type != 4);
            EXPECT_EQ(st.ledOn & RealPanelCtrlModule::keyMask(5), 0u);  // saved away meanwhile
            panel.keyPressed(3);  // type 4: nothing happens
            if (type == 4)
                panel.keyPressed(1);  // else MENU would open the panel's menu
        });
        EXPECT_EQ(d.setupMessage(QStringLiteral("Q"), QStringLiteral("T"), type), type == 4 ? 0 : 1);
        EXPECT_FALSE(panel.keyFilterOn());
        EXPECT_TRUE(panel.keyFlag(7));
        EXPECT_EQ(entry->ledOn, before);
        EXPECT_EQ(entry->ledFlashing, 0u);
        EXPECT_EQ(sim.state().ledOn, before);
        EXPECT_EQ(sim.state().ledFlashing, 0u);
    }
    panel.keyPressed(3);
    EXPECT_EQ(oldEnter, 1);  // the panel's own ENTER action is back
}

TEST_F(PanelFixture, TwoDialogsInARowOnOnePanel)
{
    PanelController panel(2);
    panel.setBlocked(false);
    for (int i = 0; i < 2; ++i) {
        ConfirmDialog d(&panel, true);
        whenShown([&] { panel.keyPressed(3); });
        EXPECT_EQ(d.setupMessage(QStringLiteral("Q"), QStringLiteral("T"), 2), 1);
        EXPECT_FALSE(panel.keyFilterOn());
        EXPECT_TRUE(module.findPanel(2)->ledStack.empty());
    }
}

TEST(ConfirmDialogText, GotoTcPrompt)
{
    ConfirmDialog d(nullptr, false);
    d.showMessage(QStringLiteral("plain"));
    EXPECT_EQ(d.textLabel()->text(), QStringLiteral("plain"));
    // Cursor 2 after a label text without three blanks: 2 + 1 + 5 + 5.
    d.showMessage(QStringLiteral("Goto TC>01:02:03:04 abc\n2"));
    EXPECT_EQ(d.textLabel()->text(), QStringLiteral("01:02:03:04 a<u>b</u>c"));
    const QString before = d.textLabel()->text();
    d.showMessage(QStringLiteral("Goto TC>01\n9"));
    EXPECT_EQ(d.textLabel()->text(), before);
}

TEST_F(PanelFixture, KeyLedsAreSentOnlyWhenTheyChange)
{
    PanelEntry *e = module.findPanel(0);
    ASSERT_EQ(e->panelId, 1);
    const quint32 play = 0x00200000u;
    ASSERT_EQ(RealPanelCtrlModule::keyMask(5), play);
    requests();
    setPanelKeyLed(5, 1, false, 1);  // PLAY lit in the second colour
    EXPECT_EQ(sim.state().ledOn & play, play);
    EXPECT_EQ(sim.state().ledColor & play, play);
    EXPECT_EQ(requests(), 2u);  // colour word, then on word
    setPanelKeyLed(5, 1, false, 1);
    EXPECT_EQ(requests(), 0u);  // nothing changed, nothing sent
    setPanelKeyLed(5, 2, false, 1);
    EXPECT_EQ(sim.state().ledOn & play, 0u);
    EXPECT_EQ(sim.state().ledColor & play, play);  // the colour is kept
    setPanelKeyLed(5, 9, false, 1);  // any other mode lights it, colour unchanged
    EXPECT_EQ(sim.state().ledOn & play, play);
    EXPECT_EQ(sim.state().ledColor & play, play);
    requests();
    setPanelKeyLed(5, 0, true, 1);
    EXPECT_EQ(sim.state().ledColor & play, 0u);
    EXPECT_EQ(sim.state().ledFlashing & play, play);
    EXPECT_EQ(requests(), 3u);

    setPanelKeyLed(5, 0, false, 7);  // no such panel
    setPanelKeyLed(28, 0, false, 1);  // no such key
    EXPECT_EQ(requests(), 0u);

    // A locked panel shows its pattern; CLEAR switches its colour.
    e->locked = true;
    setPanelKeyLed(2, 1, false, 1);
    EXPECT_EQ(sim.state().ledOn, 0xFFFFFFFFu);
    EXPECT_EQ(sim.state().ledColor, 0x22u);
    EXPECT_EQ(sim.state().ledFlashing, 0x02u);
    setPanelKeyLed(2, 0, true, 1);
    EXPECT_EQ(sim.state().ledColor, 0u);
    EXPECT_EQ(sim.state().ledFlashing, 0x20u);
    requests();
    setPanelKeyLed(5, 2, false, 1);  // stored, not sent while locked
    EXPECT_EQ(requests(), 0u);
    EXPECT_EQ(e->ledOn & play, 0u);
    e->locked = false;
}

TEST(PanelKeyLeds, WithoutModuleNothingHappens)
{
    ASSERT_EQ(RealPanelCtrlModule::instance(), nullptr);
    setPanelKeyLed(5, 1, true, 1);
    EXPECT_EQ(RealPanelCtrlModule::instance(), nullptr);
}
