// The panel commands in the started controller, against a fake manager and
// simulated panels loaded in-process: which panels drive which channels,
// PLAY by speed preset, PRV CTL with port sync, RECORD modes, MARK and
// CLEAR+MARK, TAKE in program/preview mode.
#include "PanelCommandsFixture.h"
#include "AppClipManager.h"
#include "AppClipObj.h"
#include "CutoutController.h"

using namespace paneltest;

TEST_F(Commands, OnePanelDrivesBothChannelsAndTheSecondTakesChannelTwo)
{
    EXPECT_EQ(settings->m_iPanelMode, 0);
    EXPECT_EQ(mc->pgmControllersOfPanel(panel.get()).size(), 2);
    EXPECT_EQ(panel->lcdState().m_pgmInfos.size(), 2);
    const std::shared_ptr<PanelController> second = mc->panelController(2);
    EXPECT_TRUE(second->isBlocked());

    // The second panel plugged in: nothing changes until the panels are
    // updated; then each panel drives its own channel.
    simpanel::SimPanel panel2{"\\\\?\\usb#vid_054e&pid_0231#commands-panel-2", 1};
    ASSERT_EQ(0u, panel2.plug());
    ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(2); }, 5000));
    EXPECT_TRUE(commands->panelsChanged());
    EXPECT_TRUE(second->isBlocked());
    commands->updatePanels();
    EXPECT_FALSE(second->isBlocked());
    EXPECT_EQ(settings->m_iPanelMode, 1);
    ASSERT_EQ(mc->pgmControllersOfPanel(panel.get()).size(), 1);
    EXPECT_EQ(mc->pgmControllersOfPanel(panel.get()).first()->m_iPgm, 1);
    ASSERT_EQ(mc->pgmControllersOfPanel(second.get()).size(), 1);
    EXPECT_EQ(mc->pgmControllersOfPanel(second.get()).first()->m_iPgm, 2);
    EXPECT_FALSE(commands->panelsChanged());

    // Unplugged and plugged in again without an update: roles are kept.
    panel2.unplug();
    ASSERT_TRUE(waitUntil([&] { return !mc->isPanelConnected(2); }, 5000));
    ASSERT_EQ(0u, panel2.plug());
    ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(2); }, 5000));
    EXPECT_FALSE(second->isBlocked());
    EXPECT_EQ(mc->pgmControllersOfPanel(second.get()).size(), 1);
    panel2.unplug();
}

TEST_F(Commands, PlaySpeedsByPreset)
{
    struct Case {
        int preset;
        int speed;
    };
    settings->m_iPgmSpd = 50;
    for (const Case c : {Case{0, 100}, Case{1, 50}, Case{2, 50}}) {
        SCOPED_TRACE(c.preset);
        panel->cmd.speedPreset = c.preset;
        const int before = requestCount();
        key(5);
        ASSERT_TRUE(waitUntil([&] { return plays(before).size() == 2; }, 3000));
        for (const PlayRequest &r : plays(before)) {
            EXPECT_EQ(r.server, kLocal);
            EXPECT_EQ(r.speed, c.speed);
        }
        EXPECT_EQ(plays(before).at(0).port, 1);
        EXPECT_EQ(plays(before).at(1).port, 2);
    }
    EXPECT_FALSE(panel->m_bLeverEngaged);
}

TEST_F(Commands, PreviewControlSwapsTheControlledChannelAndSuspendsPortSync)
{
    settings->PgmPrvMode = true;
    const std::shared_ptr<PgmController> first = mc->pgmController(1), second = mc->pgmController(2);
    key(27);
    EXPECT_TRUE(panel->m_bPrvCtl);
    EXPECT_EQ(first->m_bCtrl, 0);
    EXPECT_EQ(second->m_bCtrl, 1);
    ASSERT_TRUE(mgr.waitForRequests(31, 1, 3000));
    EXPECT_FALSE(portSyncValue(payloadsOf(31).last()));

    // PLAY with preview control in program/preview mode plays channel 1 only.
    const int before = requestCount();
    key(5);
    ASSERT_TRUE(waitUntil([&] { return plays(before).size() == 1; }, 3000));
    EXPECT_EQ(plays(before).first().port, 1);

    key(27);
    EXPECT_FALSE(panel->m_bPrvCtl);
    EXPECT_EQ(first->m_bCtrl, 1);
    ASSERT_TRUE(mgr.waitForRequests(31, 2, 3000));
    EXPECT_TRUE(portSyncValue(payloadsOf(31).last()));
}

TEST_F(Commands, PreviewControlDoesNothingInTwoPanelMode)
{
    settings->PgmPrvMode = true;
    settings->m_iPanelMode = 1;
    key(27);
    EXPECT_FALSE(panel->m_bPrvCtl);
    EXPECT_TRUE(payloadsOf(31).isEmpty());
}

TEST_F(Commands, RecordStartsRecordingOnlyInItsKeyMode)
{
    const int startsBefore = payloadsOf(27).size();
    const int liveBefore = payloadsOf(18).size();
    settings->m_iRecordKeyMode = 0;
    panel->m_bMarkOption = true;
    key(4);
    // Both channels go back to their live cameras.
    EXPECT_TRUE(mgr.waitForRequests(18, liveBefore + 2, 3000));
    EXPECT_FALSE(panel->m_bMarkOption);
    EXPECT_EQ(panel->action(), 1);
    settings->m_iRecordKeyMode = 1;
    key(4);
    // The loop-recording mode is asked first (on the request worker).
    ASSERT_TRUE(waitUntil([&] { return payloadsOf(27).size() == startsBefore + 1; }, 5000));
    EXPECT_EQ(payloadsOf(27).size(), startsBefore + 1);
}

TEST_F(Commands, MarkAndClearMark)
{
    settings->m_iMarkMode = 1;
    for (const std::shared_ptr<PgmController> &pgm : mc->pgmControllersOfPanel(panel.get())) {
        pgm->m_tcCur.format = cmn::timecode_format_of_rate(30, false);
        pgm->m_tcCur.frames = 0;
        pgm->m_tcCur.offset = 300;
    }
    key(25);
    EXPECT_EQ(panel->markCount(), 1);
    EXPECT_EQ(mc->pgmController(1)->m_strCueOsd, QStringLiteral("Last Cue:#1"));

    // A clip on the channel: no mark in mark mode 1.
    mc->pgmController(1)->m_iSourceType = 2;
    mc->pgmController(2)->m_iSourceType = 2;
    mc->pgmController(1)->m_tcCur.offset = 400;
    mc->pgmController(2)->m_tcCur.offset = 400;
    key(25);
    EXPECT_EQ(panel->markCount(), 1);
    // CLEAR+MARK with a clip loaded beeps.
    const int beeps = panel->beepCount();
    key(2);
    key(25);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    mc->pgmController(1)->m_iSourceType = 1;
    mc->pgmController(2)->m_iSourceType = 1;

    // CLEAR+MARK where a mark is: removed.
    mc->pgmController(1)->m_tcCur.offset = 300;
    mc->pgmController(2)->m_tcCur.offset = 300;
    key(2);
    key(25);
    EXPECT_EQ(panel->markCount(), 0);

    // Without a mark there: "Clear All Marks?"; MENU keeps, ENTER empties.
    key(25);
    mc->pgmController(1)->m_tcCur.offset = 900;
    for (int answer : {1, 3}) {
        SCOPED_TRACE(answer);
        key(2);
        key(25);
        EXPECT_EQ(panel->action(), 6);
        EXPECT_EQ(panel->lcdState().m_strTitle, QStringLiteral("Clear All Marks?"));
        EXPECT_EQ(panel->lcdState().m_strMsg, QStringLiteral("[MENU] Cancel          [ENTER] OK"));
        EXPECT_TRUE(panel->keyFilterOn());
        key(answer);
        EXPECT_EQ(panel->action(), 1);
        EXPECT_FALSE(panel->keyFilterOn());
        EXPECT_EQ(panel->markCount(), answer == 1 ? 1 : 0);
    }
}

TEST_F(Commands, TakeInProgramPreviewModeSwapsCamerasAndAsksTheManager)
{
    settings->PgmPrvMode = true;
    settings->TakeEffectDur = 7;
    panel->cmd.effectType = 2;
    const std::shared_ptr<PgmController> program = mc->pgmController(1), preview = mc->pgmController(2);
    program->m_iCam = 2;
    preview->m_iCam = 5;
    key(22);
    EXPECT_EQ(program->m_iCam, 5);
    EXPECT_EQ(preview->m_iCam, 2);
    ASSERT_TRUE(mgr.waitForRequests(32, 1, 3000));
    QDataStream ds(payloadsOf(32).last());
    qvr::setupStream(ds);
    QString server;
    qint32 effect = 0, duration = 0;
    ds >> server >> effect >> duration;
    EXPECT_EQ(server, kLocal);
    EXPECT_EQ(effect, 2);
    EXPECT_EQ(duration, 7);
}

TEST_F(Commands, TakeOnOneChannelWithoutPrvPlaylistBeeps)
{
    settings->m_iPanelMode = 1;
    mc->assignPgmsToPanels();
    ASSERT_EQ(mc->pgmControllersOfPanel(panel.get()).size(), 1);
    const int beeps = panel->beepCount();
    key(22);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_TRUE(payloadsOf(32).isEmpty());
}

TEST_F(Commands, ProtectedPagesOfAServer)
{
    XAVServerConfig first, last;
    first.id = last.id = kLocal;
    first.protectedPages = {5};
    last.protectedPages = {3, 0};  // the last entry of the server counts; page 0 stands for 10
    settings->m_vecServers = {first, last};
    EXPECT_EQ(commands->serverConfigIds(kLocal), (QVector<int>{3, 10}));
    EXPECT_TRUE(commands->serverConfigIds(QStringLiteral("other")).isEmpty());
    EXPECT_TRUE(commands->serverHasEntry(kLocal, 2));
    EXPECT_FALSE(commands->serverHasEntry(kLocal, 4));
    QSignalSpy pages(&panel->lcdState(), &PanelLcdState::sigPageChanged);
    panel->lcdState().m_iPage = 9;
    commands->updatePanelProtectLcd();
    EXPECT_TRUE(panel->lcdState().m_bProtect);
    EXPECT_GE(pages.count(), 1);
}

TEST_F(Commands, LiveMarksTakeTheCameraTimecodeAndTellTheMonitors)
{
    settings->m_iMarkMode = 0;
    settings->m_iCharacterSuper = 1;
    const int osdBefore = payloadsOf(59).size();
    // The camera of channel 1 reports its timecode 01:00:00:00.
    mc->camUserBitsReceived(mc->pgmController(1)->m_iCam, 0x01000000, 0);
    // A clip on the channels does not keep a live mark from being set.
    mc->pgmController(1)->m_iSourceType = 2;
    key(25);
    EXPECT_GE(panel->markCount(), 1);
    const TimeCode live = mc->cameraLiveTimecode(mc->pgmController(1).get());
    int number = 0;
    EXPECT_TRUE(panel->findMark(live, &number));
    EXPECT_EQ(mc->pgmController(1)->m_strCueOsd, QStringLiteral("Last Cue:#%1").arg(panel->markCount()));
    // Every controlled channel's monitor shows the cue text.
    ASSERT_TRUE(mgr.waitForRequests(59, osdBefore + 2, 3000));
    EXPECT_EQ(mc->cameraLiveTimecode(nullptr).offset, -1);
}

TEST_F(Commands, CueToInAndOutOnlyWhereAMarkIs)
{
    const std::shared_ptr<PgmController> first = mc->pgmController(1);
    for (const std::shared_ptr<PgmController> &pgm : mc->pgmControllersOfPanel(panel.get())) {
        pgm->m_tcIn = TimeCode();
        pgm->m_tcOut = TimeCode();
    }
    const int cuesBefore = payloadsOf(19).size();
    key(0);
    key(20);  // SHIFT+IN: no mark anywhere, no cue
    EXPECT_EQ(payloadsOf(19).size(), cuesBefore);
    first->m_tcIn.format = cmn::timecode_format_of_rate(30, false);
    first->m_tcIn.offset = 120;
    key(0);
    key(20);
    ASSERT_TRUE(mgr.waitForRequests(19, cuesBefore + 1, 3000));
    QDataStream ds(payloadsOf(19).last());
    qvr::setupStream(ds);
    QString server;
    qint32 port = 0, tc = 0, mode = 0;
    ds >> server >> port >> tc >> mode;
    EXPECT_EQ(port, first->m_iOutPort);
    EXPECT_EQ(tc, 120);
    EXPECT_EQ(mode, 2);
    // In playlist play-out the cue belongs to the playlist: nothing here.
    panel->setAction(9);
    key(0);
    key(20);
    EXPECT_EQ(payloadsOf(19).size(), cuesBefore + 1);
}

TEST_F(Commands, ShiftTakeAndShiftMarkToggleTheirFlags)
{
    key(0);
    key(25);  // SHIFT+MARK: fast jog on, MARK lit in the second colour, flashing
    EXPECT_TRUE(panel->m_bMarkOption);
    EXPECT_EQ(panel->shownKeyLed(25), qMakePair(1, true));
    key(0);
    key(25);
    EXPECT_FALSE(panel->m_bMarkOption);

    panel->cmd.playlistMode = true;
    key(0);
    key(22);  // SHIFT+TAKE in playlist mode: lever range on, TAKE flashing
    EXPECT_TRUE(panel->m_bTakeOption);
    EXPECT_EQ(panel->shownKeyLed(22), qMakePair(0, true));
    key(0);
    key(22);  // off again: dark outside channel-playlist mode
    EXPECT_FALSE(panel->m_bTakeOption);
    EXPECT_EQ(panel->shownKeyLed(22), qMakePair(2, false));
}

TEST_F(Commands, RecordLeavesThePanelsOwnPlaylistMode)
{
    settings->PgmPrvMode = true;
    panel->cmd.playlistMode = true;
    panel->m_bPrvCtl = true;
    panel->m_iPrvCtlState = 1;
    panel->m_bTakeOption = true;
    key(4);
    EXPECT_FALSE(panel->cmd.playlistMode);
    EXPECT_FALSE(panel->m_bPrvCtl);
    EXPECT_EQ(panel->m_iPrvCtlState, 0);
    EXPECT_FALSE(panel->m_bTakeOption);
    EXPECT_EQ(panel->action(), 1);
    for (const std::shared_ptr<PgmController> &pgm : mc->pgmControllersOfPanel(panel.get()))
        EXPECT_EQ(pgm->m_bCtrl, 1);
}

TEST_F(Commands, ReturningToNormalKeepsTheSearchUnderItsType)
{
    PanelSearchParams params;
    params.type = 2;
    params.metadata.lastNumber = 7;
    panel->applySearchParams(params);
    commands->refreshPanel(panel.get());
    EXPECT_EQ(panel->searchParams().type, 0);
    ASSERT_TRUE(panel->hasSavedSearchParams(2));
    EXPECT_EQ(panel->savedSearchParams(2).metadata.lastNumber, 7);
    EXPECT_TRUE(panel->applyMetadataEdit(2, false));
    EXPECT_EQ(panel->searchParams().metadata.lastNumber, 7);
}

TEST_F(Commands, TheSettingsWindowAsksAboutAndRebuildsThePanels)
{
    UISetting *window = UIBrowser::instance()->settingWidget();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(emit window->sigPanelConnected(1));
    EXPECT_FALSE(emit window->sigPanelConnected(2));
    // A second panel and two channels: two-panel mode, where program and
    // preview are not offered; the mode is switched off.
    settings->PgmPrvMode = true;
    simpanel::SimPanel panel2{"\\\\?\\usb#vid_054e&pid_0231#commands-panel-2b", 1};
    ASSERT_EQ(0u, panel2.plug());
    ASSERT_TRUE(waitUntil([&] { return mc->isPanelConnected(2); }, 5000));
    emit window->sigUpdatePanels();
    EXPECT_EQ(settings->m_iPanelMode, 1);
    EXPECT_FALSE(window->sharePlayOptionsEnabled());
    EXPECT_FALSE(settings->PgmPrvMode);
    EXPECT_FALSE(mc->panelController(2)->isBlocked());
    // One panel again: share play offered.
    panel2.unplug();
    ASSERT_TRUE(waitUntil([&] { return !mc->isPanelConnected(2); }, 5000));
    emit window->sigUpdatePanels();
    EXPECT_EQ(settings->m_iPanelMode, 0);
    EXPECT_TRUE(window->sharePlayOptionsEnabled());
}

TEST_F(Commands, BrowserControlsByUiModeAndPanels)
{
    UIBrowser *browser = UIBrowser::instance();
    struct Case {
        UIMode mode;
        bool panelShown;
        bool playlistMode;
        bool panelControls, third;
    };
    const Case cases[] = {
        {Split, true, false, true, true},       {Split, false, false, false, true},
        {ClipBoard, true, false, true, true},   {ClipBoard, false, false, false, false},
        {Settings, true, false, false, true},   {Cutout, true, false, false, false},
        {NetWorkCopy, true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode) * 10 + int(c.panelShown));
        mc->prepareToChangeUIMode(c.mode);
        settings->PanelConfig[1] = c.panelShown ? 1 : 0;
        settings->PanelConfig[2] = 0;
        panel->cmd.playlistMode = c.playlistMode;
        commands->updateUiEnabled();
        EXPECT_EQ(browser->panelControlsEnabled(), c.panelControls);
        EXPECT_EQ(browser->thirdControlEnabled(), c.third);
    }
    panel->cmd.playlistMode = false;
    panel->setAction(8);
    EXPECT_TRUE(commands->isPlaylistModeActive());
    panel->setAction(1);
    mc->prepareToChangeUIMode(Split);
    EXPECT_FALSE(commands->isPlaylistModeActive());
}

TEST_F(Commands, TakeTogglesThePreviewPlaylistStateOfOneControlledChannel)
{
    const std::shared_ptr<PgmController> second = mc->pgmController(2);
    // Both channels under control: refused.
    int beeps = panel->beepCount();
    key(22);
    EXPECT_EQ(panel->beepCount(), beeps + 1);
    EXPECT_EQ(panel->m_iPrvCtlState, 0);
    // One controlled channel: set, then cleared.
    second->m_bCtrl = 0;
    key(22);
    EXPECT_EQ(panel->m_iPrvCtlState, 1);
    EXPECT_FALSE(panel->cmd.playlistSwitchedByTake);
    key(22);
    EXPECT_EQ(panel->m_iPrvCtlState, 0);
    // With preview control nothing happens.
    panel->m_bPrvCtl = true;
    beeps = panel->beepCount();
    key(22);
    EXPECT_EQ(panel->m_iPrvCtlState, 0);
    EXPECT_EQ(panel->beepCount(), beeps);
    EXPECT_TRUE(payloadsOf(32).isEmpty());
}

TEST_F(Commands, LiveReloadIsRefusedInPlaylistWorkAndClearsFastJog)
{
    const int liveBefore = payloadsOf(18).size();
    for (int action : {8, 9}) {
        SCOPED_TRACE(action);
        panel->setAction(action);
        const int beeps = panel->beepCount();
        key(0);
        key(4);  // SHIFT+RECORD
        EXPECT_EQ(panel->beepCount(), beeps + 1);
    }
    EXPECT_EQ(payloadsOf(18).size(), liveBefore);
    panel->setAction(1);
    panel->m_bMarkOption = true;
    key(0);
    key(4);
    EXPECT_FALSE(panel->m_bMarkOption);
    // Both controlled channels take their live source again.
    EXPECT_TRUE(mgr.waitForRequests(18, liveBefore + 2, 3000));
}

namespace {

// In the cut-out views TAKE belongs to the cut-out: outside live mode it
// plays the cut-out's channel instead of toggling the preview state.
TEST_F(Commands, TakeInTheCutoutViewsPlaysTheCutoutsChannel)
{
    const std::shared_ptr<CutoutController> cutout = mc->cutoutController();
    ASSERT_TRUE(cutout);
    const std::shared_ptr<PgmController> pgm = mc->pgmController(1);
    const ClipNum clip(0, 0, 0, 1);
    AppClipObj *obj = AppClipManager::instance()->getLocalClip(clip);
    ASSERT_NE(obj, nullptr);
    obj->frameRate = 25;
    obj->startTc = 0;
    obj->duration = 500;
    pgm->m_iSourceType = 2;
    pgm->m_clipNum = clip;
    pgm->m_strClipServerId = kLocal;
    cutout->clipChanged(-1);
    mc->prepareToChangeUIMode(Cutout);
    ASSERT_EQ(mc->uiMode(), Cutout);

    const int beeps = panel->beepCount();
    const int before = plays().size();
    key(22);
    ASSERT_TRUE(waitUntil([&] { return plays().size() > before; }, 5000));
    const PlayRequest r = plays().last();
    EXPECT_EQ(r.port, pgm->m_iOutPort);
    EXPECT_EQ(r.speed, 100);
    EXPECT_EQ(panel->beepCount(), beeps);  // the two controlled channels do not matter here
    mc->prepareToChangeUIMode(Split);
}

}  // namespace
