// The confirmation dialog with and without a panel, and the panel key LEDs
// it drives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "ConfirmDialog.h"
#include "PanelKeyLed.h"
#include "RealPanelCtrlModule.h"

namespace {

// Runs action once the dialog's modal loop runs.
void whenShown(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

void press(QWidget *w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override { module = RealPanelCtrlModule::create(); }
    void TearDown() override { RealPanelCtrlModule::destroy(); }
    RealPanelCtrlModule *module = nullptr;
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
    int oldEnter = 0;
    panel.setKeyHandler(3, [&](PanelController *) { ++oldEnter; });
    panel.setKeyFlag(7, true);
    PanelEntry *entry = module->findPanel(1);
    entry->ledOn = 0x10;  // some LED lit before
    const quint32 before = entry->ledOn;
    for (int type : {2, 4}) {
        SCOPED_TRACE(type);
        ConfirmDialog d(&panel, true);
        whenShown([&] {
            EXPECT_TRUE(panel.keyFilterOn());
            EXPECT_TRUE(panel.keyFlag(1));
            EXPECT_FALSE(panel.keyFlag(7));
            // MENU flashes; ENTER only when it can answer.
            EXPECT_TRUE(entry->ledFlashing & (1u << panelKeyLedBit(1)));
            EXPECT_EQ(bool(entry->ledFlashing & (1u << panelKeyLedBit(3))), type != 4);
            panel.keyPressed(3);  // type 4: nothing happens
            panel.keyPressed(1);
        });
        EXPECT_EQ(d.setupMessage(QStringLiteral("Q"), QStringLiteral("T"), type), type == 4 ? 0 : 1);
        EXPECT_FALSE(panel.keyFilterOn());
        EXPECT_TRUE(panel.keyFlag(7));
        EXPECT_EQ(entry->ledOn, before);
        EXPECT_EQ(entry->ledFlashing, 0u);
    }
    panel.keyPressed(3);
    EXPECT_EQ(oldEnter, 1);  // the panel's own ENTER action is back
}

TEST_F(PanelFixture, TwoDialogsInARowOnOnePanel)
{
    PanelController panel(2);
    for (int i = 0; i < 2; ++i) {
        ConfirmDialog d(&panel, true);
        whenShown([&] { panel.keyPressed(3); });
        EXPECT_EQ(d.setupMessage(QStringLiteral("Q"), QStringLiteral("T"), 2), 1);
        EXPECT_FALSE(panel.keyFilterOn());
        EXPECT_TRUE(module->findPanel(2)->ledStack.isEmpty());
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
    PanelEntry *e = module->findPanel(0);
    ASSERT_EQ(e->id, 1);
    setPanelKeyLed(5, 1, false, 1);  // PLAY lit in the second colour
    const quint32 bit = 1u << 21;
    EXPECT_EQ(e->sentOn & bit, bit);
    EXPECT_EQ(e->sentColour & bit, bit);
    EXPECT_EQ(e->ledSends, 1);
    setPanelKeyLed(5, 1, false, 1);
    EXPECT_EQ(e->ledSends, 1);
    EXPECT_EQ(e->flashSends, 0);  // not flashing before, not flashing now
    setPanelKeyLed(5, 2, false, 1);
    EXPECT_EQ(e->sentOn & bit, 0u);
    EXPECT_EQ(e->sentColour & bit, bit);  // the colour is kept
    setPanelKeyLed(5, 9, false, 1);  // any other mode lights it, colour unchanged
    EXPECT_EQ(e->ledOn & bit, bit);
    EXPECT_EQ(e->ledColour & bit, bit);
    setPanelKeyLed(5, 0, true, 1);
    EXPECT_EQ(e->sentFlashing & bit, bit);

    const int sends = e->ledSends;
    setPanelKeyLed(5, 0, false, 7);  // no such panel
    EXPECT_EQ(e->ledSends, sends);
    e->secondKind = true;
    setPanelKeyLed(2, 1, false, 1);
    EXPECT_EQ(e->clearKeyMode, 1);
    EXPECT_EQ(e->ledSends, sends);
}

TEST(PanelKeyLeds, WithoutModuleNothingHappens)
{
    ASSERT_EQ(RealPanelCtrlModule::instance(), nullptr);
    setPanelKeyLed(5, 1, true, 1);
    const std::pair<int, int> bits[] = {{0, 2}, {3, 7}, {4, 30}, {15, 6}, {27, 31}, {28, -1}};
    for (const auto &b : bits)
        EXPECT_EQ(panelKeyLedBit(b.first), b.second) << b.first;
}
