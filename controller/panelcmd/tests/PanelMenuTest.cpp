// The main soft-key menu and the A-D keys, the lever, the dial and the
// function keys, on the started controller with a simulated panel.
#include "PanelCommandsFixture.h"

#include <QTest>

#include "XAVCServerController.h"

using namespace paneltest;

namespace {

struct Label {
    bool valid;
    QString text;
    bool highlighted;
};

void expectLabel(const SoftKeyInfo &got, const Label &want, const char *where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(got.valid, want.valid);
    if (want.valid) {
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.highlighted, want.highlighted);
    }
}

struct ChannelPlay {
    qint32 port = -1, speed = -1, op = -1;
};

QList<ChannelPlay> playsOf(const sim::FakeManager &mgr, int from)
{
    QList<ChannelPlay> out;
    const QList<sim::ReceivedRequest> all = mgr.requests();
    for (int i = from; i < all.size(); ++i) {
        if (all.at(i).frame.id != 20)
            continue;
        QDataStream ds(all.at(i).frame.payload);
        qvr::setupStream(ds);
        QString server;
        ChannelPlay p;
        ds >> server >> p.port >> p.speed >> p.op;
        out << p;
    }
    return out;
}

}  // namespace

TEST_F(Commands, MainMenuLabelsFollowTheSourceOfChannelOne)
{
    // Source types of channels 1 and 2; the kind comes from channel 1 while
    // the panel controls both.
    struct Case {
        const char *name;
        int source1, source2;
        Label a, c, d, shiftA, shiftB, shiftC, shiftD;
    };
    const Label none{false, {}, false};
    const Case cases[] = {
        {"live", 1, 2, {true, "", false}, {true, "Search", false}, {true, "Pref", false}, none,
         {true, "PgmSpd", false}, {true, "Sw to In", false}, {true, "PostRoll", false}},
        // The server's first clip lies at the panel's cursor; its type value
        // 21 leaves "Aux Clip" out.
        {"clip", 2, 1, {true, ">Archive", false}, {true, "Metadata", false}, {true, "CAM", true},
         {true, "Push", false}, none,
         {true, "Sw to In", false}, {true, "PostRoll", false}},
        {"playlist", 3, 1, none, none, none, none, none, none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mc->pgmController(1)->m_iSourceType = c.source1;
        mc->pgmController(2)->m_iSourceType = c.source2;
        commands->refreshPanel(panel.get());
        EXPECT_EQ(panel->action(), 1);
        const auto &keys = panel->lcdState().m_softKeys;
        expectLabel(keys[0][4], {true, "Rst Cam", false}, "SHIFT+A");
        expectLabel(keys[0][5], {true, "Local", true}, "SHIFT+B");
        expectLabel(keys[0][6], {true, "", false}, "SHIFT+C");
        expectLabel(keys[0][7], {true, "Settings", false}, "SHIFT+D");
        expectLabel(keys[1][0], c.a, "A");
        expectLabel(keys[1][2], c.c, "C");
        expectLabel(keys[1][3], c.d, "D");
        expectLabel(keys[1][4], c.shiftA, "SHIFT+A");
        expectLabel(keys[1][5], c.shiftB, "SHIFT+B");
        expectLabel(keys[1][6], c.shiftC, "SHIFT+C");
        expectLabel(keys[1][7], c.shiftD, "SHIFT+D");
    }
    mc->pgmController(1)->m_iSourceType = 1;
    mc->pgmController(2)->m_iSourceType = 1;
}

TEST_F(Commands, LoopKeyShowsForReadyClipsAndTogglesTheChannelsLoop)
{
    PgmController *pgm = mc->pgmControllerForPanel(panel.get());
    ASSERT_NE(pgm, nullptr);
    struct Case {
        const char *name;
        int source, clipState;
        bool prvCtl, pgmPrv, loop;
        Label want;
    };
    const Case cases[] = {
        {"live", 1, 2, false, false, false, {true, "", false}},
        {"clip being made", 2, 1, false, false, false, {true, "", false}},
        {"ready clip", 2, 2, false, false, false, {true, "Loop", false}},
        {"ready clip looping", 2, 2, false, false, true, {true, "Loop", true}},
        {"preview control in program/preview", 2, 2, true, true, true, {true, "", false}},
        {"preview control alone", 2, 2, true, false, false, {true, "Loop", false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pgm->m_iSourceType = c.source;
        pgm->m_clip.clipState = c.clipState;
        pgm->m_bLoopPlay = c.loop;
        panel->m_bPrvCtl = c.prvCtl;
        settings->PgmPrvMode = c.pgmPrv;
        expectLabel(commands->loopLabel(panel.get()), c.want, "B");
    }
    panel->m_bPrvCtl = false;
    settings->PgmPrvMode = false;

    // B on menu 1 inverts the loop flag of every channel the panel drives.
    pgm->m_bLoopPlay = 0;
    commands->refreshPanel(panel.get());
    key(1);
    ASSERT_TRUE(panel->menuShown());
    for (bool want : {true, false}) {
        key(17);
        for (const std::shared_ptr<PgmController> &p : mc->pgmControllersOfPanel(panel.get()))
            EXPECT_EQ(p->m_bLoopPlay != 0, want) << "channel " << p->m_iPgm;
        expectLabel(panel->lcdState().m_softKeys[1][1], {true, "Loop", want}, "after B");
    }
    pgm->m_iSourceType = 1;
}

TEST_F(Commands, SoftKeysCycleSpeedPresetAndEffectAndToggleSwitches)
{
    commands->refreshPanel(panel.get());
    key(1);  // MENU: menu 1
    ASSERT_TRUE(panel->menuShown());
    const auto &keys = panel->lcdState().m_softKeys;
    const Label presets[] = {{true, "PgmSpd", true}, {true, "VarMax", true}, {true, "PgmSpd", false}};
    for (const Label &want : presets) {
        key(0);
        key(17);  // SHIFT+B
        expectLabel(keys[1][5], want, "speed preset");
    }
    EXPECT_EQ(panel->cmd.speedPreset, 0);

    // Effects in program/preview mode: Wipe goes to Cut, then Mix, White
    // Flash, Cut.
    settings->PgmPrvMode = true;
    panel->cmd.effectType = 2;
    for (const char *name : {"Cut", "Mix", "White Flash", "Cut"}) {
        key(16);  // A
        expectLabel(keys[1][0], {true, name, false}, name);
    }

    key(0);
    key(19);  // SHIFT+D
    EXPECT_TRUE(panel->m_bPostRoll);
    expectLabel(keys[1][7], {true, "PostRoll", true}, "post-roll");
    key(0);
    key(18);  // SHIFT+C
    EXPECT_TRUE(panel->m_bSwToIn);
    key(19);  // D: Pref on live
    EXPECT_TRUE(panel->m_bPref);
    expectLabel(keys[1][3], {true, "Pref", true}, "pref");
}

TEST_F(Commands, ChannelKeysPickTheControlledChannels)
{
    commands->refreshPanel(panel.get());
    ASSERT_FALSE(panel->menuShown());
    const auto &keys = panel->lcdState().m_softKeys;
    const std::shared_ptr<PgmController> ch1 = mc->pgmController(1), ch2 = mc->pgmController(2);
    EXPECT_TRUE(keys[0][0].valid && keys[0][0].highlighted);
    EXPECT_EQ(keys[0][2].text, QString());
    EXPECT_EQ(keys[0][3].text, QStringLiteral("All"));

    key(18);  // C: no third channel, nothing changes
    EXPECT_EQ(ch1->m_bCtrl, 1);
    EXPECT_EQ(ch2->m_bCtrl, 1);
    key(17);  // B: channel 2 alone
    EXPECT_EQ(ch1->m_bCtrl, 0);
    EXPECT_EQ(ch2->m_bCtrl, 1);
    EXPECT_FALSE(keys[0][0].highlighted);
    EXPECT_TRUE(keys[0][1].highlighted);
    EXPECT_EQ(commands->panelSourceKind(panel.get(), false), 2);
    key(19);  // D: all
    EXPECT_EQ(ch1->m_bCtrl, 1);
    EXPECT_EQ(ch2->m_bCtrl, 1);
}

class SixAngles : public Commands {
protected:
    void configureLocal(ScriptedServer &local) override
    {
        local.settings.map22 = {{1, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}};
    }
};

TEST_F(SixAngles, AngleKeysPageThroughSixCameras)
{
    // Program/preview keeps the camera keys on a panel of two channels.
    settings->PgmPrvMode = true;
    commands->refreshPanel(panel.get());
    const auto &keys = panel->lcdState().m_softKeys;
    ASSERT_EQ(panel->cmd.anglePageCount, 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(keys[0][k].valid) << k;
    EXPECT_EQ(keys[0][3].text, QStringLiteral("→"));
    key(19);  // D: next page, cameras 4-6
    EXPECT_EQ(panel->cmd.anglePage, 1);
    EXPECT_EQ(keys[0][3].text, QStringLiteral("←"));
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(keys[0][k].valid) << k;
    key(19);
    EXPECT_EQ(panel->cmd.anglePage, 0);
}

TEST(PanelDial, StepsEveryFiftyCountsAndRestartsOnATurnBack)
{
    PanelController panel(1);
    struct Step {
        int raw, step, remainder;
    };
    const Step steps[] = {{30, 0, 30}, {30, 1, 10}, {-20, 0, -20}, {-40, -1, -10}, {120, 1, 20}, {5, 0, 25}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.raw);
        EXPECT_EQ(PanelCommands::dialStep(&panel, s.raw), s.step);
        EXPECT_EQ(panel.cmd.dialRemainder, s.remainder);
    }
}

TEST_F(Commands, LeverSpeedsByPresetAndRange)
{
    settings->m_iPgmSpd = 50;
    settings->m_iLeverRangeMin = -100;
    settings->m_iLeverRangeMax = 200;
    settings->m_iLeverMode = 0;
    const PgmController *pgm = mc->pgmController(1).get();
    struct Case {
        int preset;
        bool range;
        int value, speed;
    };
    const Case cases[] = {{1, false, 0, 0},    {1, false, 5, 50},    {2, false, 1599, 50}, {2, false, 799, 25},
                          {0, false, 0, 0},    {0, false, 1599, 100}, {0, true, 0, -100},  {0, true, 1599, 200},
                          {0, false, 99999, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.preset << " " << c.range << " " << c.value);
        panel->cmd.speedPreset = c.preset;
        EXPECT_EQ(commands->leverSpeed(pgm, c.range, c.value), c.speed);
    }
}

TEST_F(Commands, LeverFromThePanelPlaysTheControlledChannels)
{
    const int before = requestCount();
    panel1.lever(1599);
    ASSERT_TRUE(waitUntil([&] { return playsOf(mgr, before).size() >= 2; }, 3000));
    const QList<ChannelPlay> plays = playsOf(mgr, before);
    EXPECT_EQ(plays.at(0).port, 1);
    EXPECT_EQ(plays.at(1).port, 2);
    for (const ChannelPlay &p : plays) {
        EXPECT_EQ(p.speed, 100);
        EXPECT_EQ(p.op, 2);
    }
}

TEST_F(Commands, LeverInProgramPreviewLeavesThePreviewWaitingWithTheSpeed)
{
    settings->PgmPrvMode = true;
    const std::shared_ptr<PgmController> preview = mc->pgmController(2);
    const int before = requestCount();
    panel->leverChanged(799);
    ASSERT_TRUE(waitUntil([&] { return !playsOf(mgr, before).isEmpty(); }, 3000));
    QTest::qWait(50);
    const QList<ChannelPlay> plays = playsOf(mgr, before);
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays.first().port, 1);
    EXPECT_EQ(plays.first().speed, 49);
    EXPECT_EQ(preview->m_iStatus, 3);
    EXPECT_EQ(preview->m_iPlaySpeed, 49);
}

TEST_F(Commands, DialJogsTheControlledChannelsFasterWithFastJog)
{
    settings->m_iFastJogRatio = 20;
    settings->m_bImpulseJog = false;
    int before = requestCount();
    panel->dialChanged(3, 3);
    ASSERT_TRUE(waitUntil([&] { return playsOf(mgr, before).size() >= 2; }, 3000));
    EXPECT_EQ(playsOf(mgr, before).first().speed, 3);
    EXPECT_EQ(playsOf(mgr, before).first().op, 3);
    EXPECT_EQ(mc->pgmController(1)->m_iStatus, 2);

    key(0);
    key(25);  // SHIFT+MARK: fast jog
    ASSERT_TRUE(panel->m_bMarkOption);
    before = requestCount();
    panel->dialChanged(-2, -2);
    ASSERT_TRUE(waitUntil([&] { return playsOf(mgr, before).size() >= 2; }, 3000));
    EXPECT_EQ(playsOf(mgr, before).first().speed, -40);
}

TEST_F(Commands, FunctionKeysPickPagesAndBanksOnTheMainPanel)
{
    UIBrowser *browser = UIBrowser::instance();
    ASSERT_NE(browser, nullptr);
    key(0);
    key(10);  // SHIFT+F5: bank 4
    EXPECT_EQ(browser->bank(), 4);
    EXPECT_FALSE(panel->shiftLatched());

    panel->setPageSelection(true);
    key(8);  // F3 while picking a page: page 2
    EXPECT_EQ(browser->page(), 2);
    EXPECT_FALSE(panel->pageSelection());
    EXPECT_EQ(panel->action(), 1);
}

TEST_F(Commands, ChannelsGetTheirDrivingPanelByUiMode)
{
    const std::shared_ptr<PgmController> ch1 = mc->pgmController(1), ch2 = mc->pgmController(2);
    ChannelPanel *p1 = panel.get();
    ChannelPanel *untouched = reinterpret_cast<ChannelPanel *>(0x1);
    struct Case {
        const char *name;
        int mode;
        bool pgmPrv;
        int ctrl1, ctrl2;
        ChannelPanel *want1, *want2;
    };
    const Case cases[] = {
        {"split, both controlled", Split, false, 1, 1, p1, nullptr},
        {"split, channel 2 alone", Split, false, 0, 1, nullptr, p1},
        {"program/preview, channel 1", Viewer, true, 1, 1, p1, nullptr},
        {"program/preview, no channel 1", NetWorkCopy, true, 0, 1, nullptr, p1},
        {"cut-out", Cutout, false, 0, 1, p1, nullptr},
        {"settings: unchanged", Settings, false, 1, 1, untouched, untouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings->PgmPrvMode = c.pgmPrv;
        settings->m_iPanelMode = 0;
        ch1->m_bCtrl = quint8(c.ctrl1);
        ch2->m_bCtrl = quint8(c.ctrl2);
        ch1->m_pCtrlPanel = untouched;
        ch2->m_pCtrlPanel = untouched;
        commands->assignPanelsToChannels(c.mode);
        EXPECT_EQ(ch1->m_pCtrlPanel, c.want1);
        EXPECT_EQ(ch2->m_pCtrlPanel, c.want2);
    }
    ch1->m_pCtrlPanel = ch2->m_pCtrlPanel = p1;
    ch1->m_bCtrl = ch2->m_bCtrl = 1;
    settings->PgmPrvMode = false;
}

TEST_F(Commands, LeverWaitsForTheEngagePointInEngageMode)
{
    settings->m_iLeverEngageMode = 1;
    mc->pgmController(2)->m_bCtrl = 0;
    // The channel plays at 60: the lever acts once it reaches that speed.
    qvr::PortState state;
    state.value5 = 60;
    mc->serverLink()->onPortStates(kLocal, {{1, state}});
    ASSERT_EQ(mc->serverLink()->portStateNumber5(1), 60);
    int before = requestCount();
    panel->leverChanged(400);  // 25
    QTest::qWait(50);
    EXPECT_TRUE(playsOf(mgr, before).isEmpty());
    EXPECT_FALSE(panel->m_bLeverEngaged);
    panel->leverChanged(1200);  // 75
    ASSERT_TRUE(waitUntil([&] { return !playsOf(mgr, before).isEmpty(); }, 3000));
    EXPECT_TRUE(panel->m_bLeverEngaged);
    before = requestCount();
    panel->leverChanged(400);  // engaged: slower speeds follow
    ASSERT_TRUE(waitUntil([&] { return !playsOf(mgr, before).isEmpty(); }, 3000));
    EXPECT_EQ(playsOf(mgr, before).first().speed, 25);
    settings->m_iLeverEngageMode = 0;
    mc->pgmController(2)->m_bCtrl = 1;
}
