#include "PanelCommands.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QTimer>
#include <QThread>

#include "AppClipManager.h"
#include "ChannelDisplay.h"
#include "ControllerLog.h"
#include "KhRediViroruz.h"
#include "PanelController.h"
#include "PanelKeyLed.h"
#include "PanelLcdView.h"
#include "PgmController.h"
#include "PlaylistController.h"
#include "PortSyncSuspender.h"
#include "QVRMClient.h"
#include "RealPanelCtrlModule.h"
#include "RecordStream.h"
#include "SettingData.h"
#include "UISetting.h"
#include "XAVCServerController.h"

namespace {

int g_markPauseMs = 100;
int g_startWaitMs = 3000;

constexpr int kKeyMenu = 1, kKeyEnter = 3, kKeyRecord = 4, kKeyTake = 22, kKeyBrowse = 23, kKeyPlst = 24,
              kKeyMark = 25, kKeyPrvCtl = 27;

// Key codes whose handlers the main controller's key map leaves to these
// commands.
constexpr int kKeyPlay = 5, kKeyShiftRecord = 104, kKeyShiftPlay = 105, kKeyShiftIn = 120, kKeyShiftOut = 121,
              kKeyShiftTake = 122, kKeyShiftMark = 125, kKeyLastCue = 26, kKeyShiftLastCue = 126, kKeyShiftBrowse = 123;

}  // namespace

void PanelCommands::setMarkPauseMs(int ms)
{
    g_markPauseMs = ms;
}

PanelCommands *PanelCommands::attachTo(PanelCommandHost *host, QObject *owner)
{
    if (PanelCommands *existing = owner->findChild<PanelCommands *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new PanelCommands(host, owner);
}

PanelCommands::PanelCommands(PanelCommandHost *host, QObject *owner) : QObject(owner), m_mc(host)
{
    // The metadata and search dialogs open the panel's menus of theirs.
    const auto onPanel = [this](void (PanelCommands::*menu)(PanelController *)) {
        return [this, menu](int id) {
            if (std::shared_ptr<PanelController> p = m_mc->panelController(id))
                (this->*menu)(p.get());
        };
    };
    connect(this, &PanelCommands::panelMetadataEditRequested, this, onPanel(&PanelCommands::showPanelMetadataMenu));
    connect(this, &PanelCommands::panelSearchRequested, this, onPanel(&PanelCommands::showPanelSearchMenu));
    connect(this, &PanelCommands::panelOtherAngleSearchRequested, this,
            onPanel(&PanelCommands::showPanelAngleSearchMenu));
    host->setPanelCommand(kKeyRecord, [this](PanelController *p) {
        SettingData *s = settings();
        panelRecord(p, s && s->m_iRecordKeyMode == 1);
    });
    host->setPanelCommand(kKeyPlay, [this](PanelController *p) { panelPlay(p); });
    host->setPanelCommand(kKeyTake, [this](PanelController *p) { panelTake(p); });
    host->setPanelCommand(kKeyMark, [this](PanelController *p) { panelMark(p); });
    host->setPanelCommand(kKeyPrvCtl, [this](PanelController *p) { panelTogglePortSync(p); });
    host->setPanelCommand(kPanelLeaveActionCommand, [this](PanelController *p) { restorePanelAction(p); });
    host->setPanelCommand(kKeyShiftRecord, [this](PanelController *p) { panelReloadLive(p); });
    host->setPanelCommand(kKeyShiftPlay, [this](PanelController *p) { panelServerKey(p); });
    host->setPanelCommand(kKeyShiftIn, [this](PanelController *p) { panelCueToIn(p); });
    host->setPanelCommand(kKeyShiftOut, [this](PanelController *p) { panelCueToOut(p); });
    host->setPanelCommand(kKeyShiftTake, [this](PanelController *p) { panelToggleLeverRange(p); });
    host->setPanelCommand(kKeyShiftMark, [this](PanelController *p) { panelToggleFastJog(p); });
    host->setPanelCommand(kKeyEnter, [this](PanelController *p) { panelAppendClip(p); });
    host->setPanelCommand(kKeyBrowse, [this](PanelController *p) { panelBrowseKey(p); });
    host->setPanelCommand(kKeyPlst, [this](PanelController *p) { panelPlaylistKey(p); });
    host->setPanelCommand(kKeyShiftBrowse, [this](PanelController *p) { panelInsertClip(p); });
    host->setPanelCommand(kPanelPreparePlaylistCommand, [this](PanelController *p) { panelPlaylistAction(p, 7); });
    host->setPanelCommand(kPanelClearSwapPointsCommand, [this](PanelController *p) { confirmClearSwapPoints(p); });
    host->setPanelCommand(kKeyLastCue, [this](PanelController *p) { panelLastCue(p); });
    host->setPanelCommand(kKeyShiftLastCue, [this](PanelController *p) { panelGotoTc(p); });
    host->setPanelValueCommand(kPanelFRangeCommand, [this](PanelController *p, int i, int) { panelFunctionKey(p, i); });
    host->setPanelValueCommand(kPanelLeverCommand, [this](PanelController *p, int v, int) { panelLeverChanged(p, v); });
    host->setPanelValueCommand(kPanelDialCommand, [this](PanelController *p, int v, int raw) {
        panelDialChanged(p, v, raw);
    });
    // The settings window's panel page.
    if (UISetting *window = host->settingWindow()) {
        connect(window, &UISetting::sigPanelConnected, this, &PanelCommands::panelConnected);
        connect(window, &UISetting::sigIdentify, this, &PanelCommands::identifyPanelAndSubm);
        connect(window, &UISetting::sigUpdatePanels, this, &PanelCommands::updatePanels);
    }
}

bool PanelCommands::panelConnected(int panelId) const
{
    return m_mc->isPanelConnected(panelId);
}

TimeCode PanelCommands::hfrConverted(const TimeCode &tc) const
{
    const SettingData *s = settings();
    TimeCode out = tc;
    if (s && s->HfrTcMode == 1 && out.scaled)
        out.normalize();
    return out;
}

SettingData *PanelCommands::settings() const
{
    return m_mc->settings() ? m_mc->settings() : SettingData::current();
}

QString PanelCommands::localServerId() const
{
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    return link ? link->localServerId() : QString();
}

QList<std::shared_ptr<PgmController>> PanelCommands::channelsOf(const PanelController *panel) const
{
    return m_mc->pgmControllersOfPanel(panel);
}

void PanelCommands::setLed(PanelController *panel, int key, int mode, bool flash)
{
    if (panel->id() <= 2)
        panel->setKeyLed(key, mode, flash);
}

bool PanelCommands::channelPlaylistMode(const PanelController *panel) const
{
    const SettingData *s = settings();
    return s && s->LoadPlaylistMode != 0 && s->m_iPanelMode == 0 && !s->PgmPrvMode && panel->cmd.partialControl;
}

void PanelCommands::setStartWaitMs(int ms)
{
    g_startWaitMs = ms;
}

void PanelCommands::startUp()
{
    // The panel stack reports a plugged-in panel from its own thread, maybe
    // after this step: the first rebuild waits a little for it. Without any
    // panel the panel settings are left as they are.
    if (!m_mc->isPanelConnected(1) && !m_mc->isPanelConnected(2)) {
        auto *wait = new QTimer(this);
        auto *clock = new QElapsedTimer;
        clock->start();
        connect(wait, &QTimer::timeout, this, [this, wait, clock] {
            const bool any = m_mc->isPanelConnected(1) || m_mc->isPanelConnected(2);
            if (!any && clock->elapsed() < g_startWaitMs)
                return;
            wait->stop();
            wait->deleteLater();
            delete clock;
            if (any && !m_bBuilt)
                startUp();
        });
        wait->start(50);
        return;
    }
    rebuildPanels();
    m_mc->assignPgmsToPanels();
    updatePanelChannelInfo();
}

// ---------------------------------------------------------------- normal state

void PanelCommands::refreshPanel(PanelController *panel)
{
    if (!panel)
        return;
    panel->cmd.listNavigation = false;
    // The search in progress is kept under its type for the next search.
    panel->saveSearchParams();
    panel->setListEntries({});
    panel->cmd.networkCopy = false;
    panel->lcd().showMsgExSelection(0);
    panel->setPageSelection(false);
    if (panel->keyFilterOn()) {
        panel->setKeyHandler(kKeyEnter, nullptr);
        if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
            module->popLedState(panel->id());
        panel->clearKeyFlags();
    }
    if (panel->browseOn())
        panel->toggleBrowse();
    setLed(panel, kKeyMenu, 2, false);
    setLed(panel, kKeyEnter, 2, false);
    setLed(panel, kKeyRecord, m_mc->isRecording() ? 0 : 2, false);
    setLed(panel, kKeyPrvCtl, panel->m_bPrvCtl ? 0 : 2, panel->m_bPrvCtl);
    setLed(panel, kKeyMark, panel->m_bMarkOption ? 1 : 2, panel->m_bMarkOption);
    // The standard handlers (lever, RECORD, F1-F10, ENTER, CLEAR ...); MENU
    // toggles the menu again.
    m_mc->setupSelectPageSoftKeys(panel->id());
    panel->setKeyHandler(kKeyMenu, nullptr);
    m_mc->closePanelQuestion(panel);
    showPanelMainMenu(panel);
    m_mc->updatePanelClipKeyLeds(-1);
    if (panel->cmd.settingsMode)
        showPanelSettingsMenu(panel);
}

void PanelCommands::restorePanelAction(PanelController *panel)
{
    if (!panel)
        return;
    const bool menuAgain = panel->data(12).toBool();
    panel->popAction();
    m_mc->closePanelQuestion(panel);
    const int action = panel->action();
    if (panel->cmd.networkCopy) {
        // The network copy goes on at its step.
        if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
            module->popLedState(panel->id());
        showNetworkCopyStep(panel);
    } else if (action == 8 || action == 9) {
        panel->setKeyHandler(kKeyMenu, nullptr);
        if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
            module->popLedState(panel->id());
        panel->clearKeyFlags();
        setLed(panel, kKeyMenu, 2, false);
        setLed(panel, kKeyEnter, 2, false);
        // Back into the playlist's edit or play-out menu.
        if (action == 8)
            editPlaylistFromPanel(panel, false);
        else
            panelPlayout(panel);
    } else {
        refreshPanel(panel);
    }
    m_mc->updatePanelClipKeyLeds(panel->id());
    updatePanelProtectLcd();
    if (menuAgain && !panel->menuShown())
        panel->toggleMenu();
}

// ---------------------------------------------------------------- panels

bool PanelCommands::panelsChanged() const
{
    if (!m_bBuilt)
        return true;
    for (int id : {1, 2})
        if (m_builtConnections.value(id, false) != m_mc->isPanelConnected(id))
            return true;
    return false;
}

void PanelCommands::rebuildPanels()
{
    SettingData *s = settings();
    QList<int> connected;
    QMap<int, bool> now;
    for (const std::shared_ptr<PanelController> &p : m_mc->panelControllers()) {
        if (p->id() >= 3)
            continue;
        p->setBlocked(true);
        p->clearSoftKeys();
        const bool on = m_mc->isPanelConnected(p->id());
        now.insert(p->id(), on);
        if (on)
            connected << p->id();
    }
    std::sort(connected.begin(), connected.end());
    const int n = connected.size() >= 2 && m_mc->pgmCount() >= 2 ? 2 : 1;
    if (s)
        s->m_iPanelMode = n == 2 ? 1 : 0;
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    for (int i = 0; i < connected.size() && i < n; ++i) {
        const std::shared_ptr<PanelController> p = m_mc->panelController(connected.at(i));
        if (!p)
            continue;
        p->setBlocked(false);
        if (module && module->panelInterface()) {
            PanelEntry *e = module->findPanel(p->id());
            if (e && e->panelId == p->id() && !e->absent) {
                module->panelInterface()->PutLedBlue(p->id(), 0);
                module->panelInterface()->PutLedData(p->id(), 0);
                module->panelInterface()->PutLedFlashingMode(p->id(), 0);
            }
        }
        m_mc->setupSelectPageSoftKeys(p->id());
        if (module)
            module->setClutchMode(1, p->id());
    }
    for (const std::shared_ptr<PanelController> &p : m_mc->panelControllers())
        if (p->id() < 3 && p->isBlocked() && module)
            module->clearLeds(p->id());
    if (s) {
        const int mainId = m_mc->mainPanelId();
        const std::shared_ptr<PanelController> mainPanel = m_mc->panelController(mainId);
        if (mainId && !(m_mc->isPanelConnected(mainId) && mainPanel && !mainPanel->isBlocked()))
            s->PanelConfig[mainId] &= ~1;
        if (!m_mc->anyPanelEnabled() && m_mc->isPanelConnected(1))
            s->PanelConfig[1] |= 1;
    }
    m_builtConnections = now;
    m_bBuilt = true;
}

void PanelCommands::updatePanels()
{
    for (const std::shared_ptr<PanelController> &p : m_mc->panelControllers())
        if (!p->isBlocked() && p->isLocked())
            p->unlock();
    if (panelsChanged()) {
        rebuildPanels();
        // Program/preview needs the server's share play and one panel mode.
        SettingData *s = settings();
        const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
        const bool sharePlay = link && link->localSettings().pgmPrvAllowed && s && s->m_iPanelMode == 0;
        if (UISetting *window = m_mc->settingWindow())
            window->enableSharePlayOptions(sharePlay);
        if (s && s->PgmPrvMode && !sharePlay)
            s->PgmPrvMode = false;
        m_mc->assignPgmsToPanels();
        updatePanelChannelInfo();
        m_mc->createPlaylistControllers();
        for (PgmNum n : m_mc->pgmNumbers())
            if (const std::shared_ptr<PgmController> pgm = m_mc->pgmController(n))
                pgm->setCtrlMode(1);
        for (const std::shared_ptr<PanelController> &p : m_mc->panelControllers()) {
            if (p->isBlocked())
                continue;
            panelRecord(p.get(), false);
            if (p->id() < 3 && !(p->keyFilterOn() && !p->keyFlag(kKeyRecord)))
                setPanelKeyLed(kKeyRecord, m_mc->isRecording() ? 0 : 2, false, p->id());
        }
    }
    m_mc->updatePanelViews();
    identifyPanelAndSubm();
}

void PanelCommands::updatePanelChannelInfo()
{
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    const QString local = localServerId();
    auto serverText = [&](const QString &id) {
        if (id.isEmpty() || id == local || !link)
            return QStringLiteral("Local");
        const QString name = link->getServerInfoCopy(id).name;
        return name.isEmpty() ? id : name;
    };
    for (const std::shared_ptr<PanelController> &p : m_mc->panelControllers()) {
        const QList<std::shared_ptr<PgmController>> pgms = channelsOf(p.get());
        if (pgms.isEmpty())
            continue;
        PanelLcdState &st = p->lcdState();
        for (const std::shared_ptr<PgmController> &pgm : pgms) {
            PgmInfo &info = st.m_pgmInfos[pgm->m_iPgm];
            info.strName = pgm->channelLabel();
            const QString clipText = pgm->m_iSourceType == 2   ? pgm->m_clipNum.toString()
                                     : pgm->m_iSourceType == 3 ? pgm->m_plLoc.toString()
                                                               : QStringLiteral("Live");
            info.strCurrent = clipText + QStringLiteral(" / ") + SettingData::getPortLabel(pgm->m_iCamPort);
            info.bLoop = pgm->m_bLoopPlay;
            info.strRecords = serverText(pgm->m_strLiveServerId);
            info.strClips = serverText(p->m_strServerId);
            if (link) {
                info.bRecordsShared = link->canSharePlay(pgm->m_iOutPort, p->m_strServerId);
                info.bClipsShared = link->canSharePlay(pgm->m_iOutPort, pgm->m_strLiveServerId);
            }
        }
        emit st.sigPgmInfoChanged(-1);
    }
}

QVector<int> PanelCommands::serverConfigIds(const QString &serverId) const
{
    QVector<int> pages;
    const SettingData *s = settings();
    if (!s)
        return pages;
    for (const XAVServerConfig &c : s->m_vecServers)
        if (c.id == serverId)
            pages = c.protectedPages;
    std::sort(pages.begin(), pages.end());
    if (!pages.isEmpty() && pages.first() == 0) {
        pages.removeFirst();
        pages.append(10);
    }
    return pages;
}

bool PanelCommands::serverHasEntry(const QString &serverId, int pageIndex) const
{
    return serverConfigIds(serverId).contains(pageIndex + 1);
}

void PanelCommands::updatePanelProtectLcd()
{
    const QString server = localServerId();
    for (const std::shared_ptr<PanelController> &p : m_mc->panelControllers()) {
        PanelLcdState &st = p->lcdState();
        st.m_bProtect = serverHasEntry(server, st.m_iPage);
        emit st.sigPageChanged();
    }
}

void PanelCommands::updateUiEnabled()
{
    const int m = int(m_mc->uiMode());
    const bool p = m_mc->anyPanelEnabled();
    bool a = m == Split || m == Viewer || m == NetWorkCopy || m == ClipName;
    bool b = a && p;
    if (m == ClipBoard && p)
        a = b = true;
    for (const std::shared_ptr<PanelController> &panel : m_mc->panelControllers())
        if (panel->cmd.playlistMode || panel->cmd.networkCopy)
            a = b = false;
    m_mc->setPanelControlsEnabled(b, a || m == Settings);
}

bool PanelCommands::isPlaylistModeActive() const
{
    if (m_mc->uiMode() == ClipBoard)
        return true;
    for (const std::shared_ptr<PanelController> &panel : m_mc->panelControllers()) {
        const int action = panel->action();
        if (panel->cmd.playlistMode || action == 7 || action == 8 || action == 9)
            return true;
    }
    return false;
}

void PanelCommands::identifyPanelAndSubm()
{
    for (const std::shared_ptr<PanelController> &p : m_mc->panelControllers()) {
        p->identify();
        for (PanelLcdView *v : p->lcd().views())
            v->identifyScreen();
        p->lcd().mainView()->identifyScreen();
    }
}

// ---------------------------------------------------------------- RECORD, PLAY, PRV CTL

void PanelCommands::panelRecord(PanelController *panel, bool startRecording)
{
    if (!panel)
        return;
    SettingData *s = settings();
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    panel->setBlocked(false);
    panel->cmd.networkCopy = false;
    const bool leavingPlaylist = panel->cmd.playlistMode && !channelPlaylistMode(panel);
    if (leavingPlaylist) {
        panel->m_bPrvCtl = false;
        if (link && link->localSettings().pgmPrvAllowed && s && s->m_bEffectByTwoPorts) {
            if (s->PgmPrvMode)
                link->enablePgmPrvMode(true, true);
            link->enableDualPortEffect(false);
        }
    }
    // The loop-recording mode is asked on the request worker; recording
    // starts when it agrees.
    if (startRecording && s)
        m_mc->startRecordingWhenModeAgrees();
    bool anyPlaylist = false;
    {
        PortSyncSuspender suspend(panel);
        const int channels = m_mc->pgmCount();
        for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
            if (leavingPlaylist || (s && !s->PgmPrvMode && panel->m_bPrvCtl))
                pgm->setCtrlMode(1);
            if (!pgm->m_bCtrl)
                continue;
            const bool playedPlaylist = pgm->isPlayingPlaylist();
            // Back to the live camera; a failure is told on the panel.
            const bool live = pgm->loadCam(true);
            pgm->resetInOut();
            if (live || !(playedPlaylist || leavingPlaylist) || !s)
                continue;
            // The playlist stays on the port: it is closed when the channel
            // chases live with a delay.
            const bool second = pgm->m_iPgm == 2 || (pgm->m_iPgm == 1 && channels < 2);
            const int delay = second && !s->PgmPrvMode ? s->m_iPgm2ChaseDelayDur : s->m_iPgm1ChaseDelayDur;
            if (delay <= 0)
                continue;
            if (link)
                link->closePort(pgm->m_iOutPort);
            pgm->changeSourceType(0);
            const PgmNum number = pgm->m_iPgm;
            PanelCommandHost *host = m_mc;
            QMetaObject::invokeMethod(
                this, [host, number] { host->loadClipDone(QString(), number, ClipNum(), false, -1); },
                Qt::QueuedConnection);
        }
        for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel))
            anyPlaylist = anyPlaylist || pgm->isPlayingPlaylist();
    }
    const bool wasPlaylist = panel->cmd.playlistMode;
    panel->cmd.playlistMode = leavingPlaylist ? false : anyPlaylist;
    if (wasPlaylist && !panel->cmd.playlistMode)
        panel->m_iPrvCtlState = 0;
    panel->m_bMarkOption = false;
    panel->m_bTakeOption = false;
    // The main panel leaves the playlist board for the default screen.
    if (panel->id() == m_mc->mainPanelId() && m_mc->uiMode() == ClipBoard && s)
        m_mc->prepareToChangeUIMode(UIMode(s->m_iDefaultScreenMode));
    if (!(s && s->PgmPrvMode) || leavingPlaylist) {
        panel->m_bPrvCtl = false;
        refreshPanel(panel);
        setLed(panel, kKeyPrvCtl, 2, false);
    } else {
        refreshPanel(panel);
    }
    setLed(panel, kKeyBrowse, 2, false);
    setLed(panel, kKeyPlst, 2, false);
    panel->updateSoftKeys(false);
    updateUiEnabled();
}

void PanelCommands::panelPlay(PanelController *panel)
{
    if (!panel)
        return;
    const SettingData *s = settings();
    QMap<int, bool> selection{{1, true}, {2, true}};
    if (panel->cmd.playlistMode) {
        // Play-out of the panel's playlists starts here once the playlist
        // play-out exists; until then PLAY in playlist mode is refused.
        panel->beep();
        return;
    }
    const int speed = panel->cmd.speedPreset != 0 && s ? s->m_iPgmSpd : 100;
    const bool previewPlay = s && s->PgmPrvMode && panel->m_bPrvCtl && !panel->cmd.playlistMode;
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
        if (!selection.value(pgm->m_iPgm, false))
            continue;
        if (pgm->m_bCtrl)
            pgm->setLoopPlay(1);
        const bool play = previewPlay ? pgm->m_iPgm == 1 : pgm->m_bCtrl != 0;
        if (play && pgm->play(speed))
            panel->checkMarksAhead(pgm->m_tcCur);
    }
    if (panel->id() < 3)
        if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
            module->setClutchMode(1, panel->id());
    panel->m_bLeverEngaged = false;
}

void PanelCommands::cueToInOut(PanelController *panel, bool toIn)
{
    if (!panel)
        return;
    const SettingData *s = settings();
    if ((panel->action() == 8 || panel->action() == 9) && !panel->m_bPrvCtl) {
        // The cue to an item's edge belongs to the panel's playlist editing.
        return;
    }
    const bool suspend = s && s->PgmPrvMode && !panel->m_bPrvCtl && !panel->cmd.playlistMode;
    const bool suspended = suspend && PortSyncSuspender::enablePortSync(false);
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
        if (!pgm->m_bCtrl)
            continue;
        int target = -1;
        const AppClipObj *clip = nullptr;
        if (pgm->m_iSourceType == 2 && pgm->m_pClipMgr)
            clip = pgm->m_pClipMgr->getClip(pgm->m_strClipServerId, pgm->m_clipNum);
        if (clip) {
            target = toIn ? clip->inOffset : clip->outOffset;
        } else {
            const TimeCode mark = hfrConverted(toIn ? pgm->markIn(pgm->m_iCam) : pgm->markOut(pgm->m_iCam));
            target = mark.offset;
        }
        if (target != -1)
            pgm->cueup(target, 2, false, 0, true);
    }
    if (suspended)
        PortSyncSuspender::enablePortSync(true);
}

void PanelCommands::panelServerKey(PanelController *panel)
{
    if (!panel || panel->cmd.networkCopy)
        return;
    if (panel->cmd.playlistMode && !channelPlaylistMode(panel))
        return;
    if (panel->id() == m_mc->mainPanelId() && m_mc->uiMode() == ClipBoard)
        return;
    // The server selection of the panel opens here once it exists.
}

void PanelCommands::panelReloadLive(PanelController *panel)
{
    if (!panel || panel->cmd.networkCopy)
        return;
    const SettingData *s = settings();
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    const bool uhdTwoPortPreview = panel->cmd.playlistMode && panel->m_bPrvCtl && link &&
                                   link->localSettings().pgmPrvAllowed && s && s->m_bEffectByTwoPorts &&
                                   link->localSettings().value10 >= 2160;
    if (panel->action() == 8 || panel->action() == 9 || uhdTwoPortPreview) {
        panel->beep();
        return;
    }
    panel->m_bMarkOption = false;
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
        if (!pgm->m_bCtrl)
            continue;
        // The source goes on the port again with the clip number it has.
        pgm->loadCam(true);
        m_mc->loadClipDone(QString(), pgm->m_iPgm, ClipNum(), true, 0);
    }
}

void PanelCommands::panelToggleLeverRange(PanelController *panel)
{
    if (!panel)
        return;
    panel->m_bTakeOption = !panel->m_bTakeOption;
    if (!panel->cmd.playlistMode) {
        // The A-D keys show the lever range.
        updatePanelSelectKeys(panel);
        panel->updateSoftKeys(false);
        return;
    }
    if (panel->m_bTakeOption) {
        setLed(panel, kKeyTake, 0, true);
        return;
    }
    const bool allChannels = channelsOf(panel).size() >= m_mc->pgmCount();
    if (!channelPlaylistMode(panel) || allChannels)
        setLed(panel, kKeyTake, 2, false);
    else
        setLed(panel, kKeyTake, panel->m_iPrvCtlState != 0 ? 0 : 1, false);
}

void PanelCommands::panelToggleFastJog(PanelController *panel)
{
    if (!panel)
        return;
    panel->m_bMarkOption = !panel->m_bMarkOption;
    if (panel->m_bMarkOption)
        setLed(panel, kKeyMark, 1, true);
}

void PanelCommands::panelTogglePortSync(PanelController *panel)
{
    if (!panel)
        return;
    const SettingData *s = settings();
    if (panel->clearLatched()) {
        panel->toggleShift();
        return;
    }
    const int channels = m_mc->pgmCount();
    if (channels < 2 || (s && s->m_iPanelMode == 1) || channelPlaylistMode(panel))
        return;
    const bool pgmPrv = s && s->PgmPrvMode;
    const bool playlist = panel->cmd.playlistMode;
    const bool allowed = (panel->m_bPrvCtl || pgmPrv || panel->action() == 8) &&
                         (!playlist || panel->action() == 8 || panel->m_bPrvCtl);
    if (!allowed)
        return;
    panel->m_bPrvCtl = !panel->m_bPrvCtl;
    setLed(panel, kKeyPrvCtl, panel->m_bPrvCtl ? 0 : 2, panel->m_bPrvCtl);
    const std::shared_ptr<PgmController> first = m_mc->pgmController(1);
    const std::shared_ptr<PgmController> second = m_mc->pgmController(2);
    if (!first || !second)
        return;
    if (panel->m_bPrvCtl) {
        setLed(panel, kKeyPlst, 2, false);
        second->m_bCtrl = 1;
        second->m_pCtrlPanel = panel;
        first->m_bCtrl = 0;
        first->m_pCtrlPanel = nullptr;
        panel->setAction(1);
        panel->lcd().setTitle(m_mc->channelControlText(channelsOf(panel)));
        if (pgmPrv)
            PortSyncSuspender::enablePortSync(false);
    } else {
        if (pgmPrv && !playlist)
            PortSyncSuspender::enablePortSync(true);
        second->m_bCtrl = 0;
        second->m_pCtrlPanel = nullptr;
        first->m_bCtrl = 1;
        first->m_pCtrlPanel = panel;
        if (playlist) {
            // Back to the play-out of the panel's playlist.
            panel->setAction(9);
        } else {
            second->m_bCtrl = 1;
            panel->setAction(1);
            panel->lcd().setTitle(m_mc->channelControlText(channelsOf(panel)));
        }
    }
}

// ---------------------------------------------------------------- MARK, TAKE

void PanelCommands::askClearAllMarks(PanelController *panel)
{
    const QString hint = QStringLiteral("[MENU] Cancel          [ENTER] OK");
    panel->pushAction();
    panel->setAction(6);
    panel->lcd().setTitle(QStringLiteral("Clear All Marks?"));
    PanelLcdState &st = panel->lcdState();
    st.m_strMsg = hint;
    emit st.sigMsgChanged();
    panel->clearKeyFlags();
    panel->setKeyFlag(kKeyEnter);
    panel->setKeyFlag(kKeyMenu);
    if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
        module->pushLedState(panel->id());
    panel->enableKeyFlags();
    setLed(panel, kKeyMenu, 0, true);
    setLed(panel, kKeyEnter, 0, true);
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) { refreshPanel(p); });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) {
        p->clearMarks();
        refreshPanel(p);
    });
}

void PanelCommands::panelMark(PanelController *panel)
{
    if (!panel)
        return;
    const SettingData *s = settings();
    const QList<std::shared_ptr<PgmController>> pgms = channelsOf(panel);
    if (panel->clearLatched()) {
        bool clipLoaded = false;
        for (const std::shared_ptr<PgmController> &pgm : pgms)
            clipLoaded = clipLoaded || pgm->m_iSourceType == 2;
        if (clipLoaded || panel->action() == 8 || panel->action() == 9) {
            panel->beep();
            return;
        }
        const PgmController *pgm = m_mc->pgmControllerForPanel(panel);
        if (!pgm)
            return;
        const TimeCode tc = hfrConverted(pgm->m_tcCur);
        // In the pre-roll the mark lies the pre-roll ahead.
        const int preroll = s ? s->PrerollValue : 0;
        if (preroll > 0 && pgm->m_bPreroll && tc.format.mode) {
            TimeCode ahead = tc;
            ahead.offset += packedTcToFrames(tc.format, preroll);
            int number = 0;
            if (panel->findMark(ahead, &number) && panel->removeMark(ahead))
                return;
        }
        int number = 0;
        if (panel->findMark(tc, &number) && panel->removeMark(tc))
            return;
        askClearAllMarks(panel);
        return;
    }
    // Cameras on air: the first two controlled channels, channel 1 and the
    // last other channel.
    int cams[4] = {255, 255, 255, 255};
    int controlled = 0;
    for (const std::shared_ptr<PgmController> &pgm : pgms) {
        if (pgm->m_bCtrl && controlled == 0) {
            cams[0] = pgm->m_iCam;
            ++controlled;
        } else if (cams[1] == 255) {
            cams[1] = pgm->m_iCam;
        }
        if (pgm->m_iPgm == 1)
            cams[2] = pgm->m_iCam;
        else
            cams[3] = pgm->m_iCam;
    }
    const bool markLive = s && s->m_iMarkMode == 0;
    bool first = true;
    for (const std::shared_ptr<PgmController> &pgm : pgms) {
        if (!pgm->m_bCtrl)
            continue;
        if (!markLive && (pgm->m_iSourceType == 2 || pgm->m_iSourceType == 3))
            continue;
        if (!first && g_markPauseMs > 0)
            QThread::msleep(g_markPauseMs);
        first = false;
        const TimeCode tc = hfrConverted(markLive ? m_mc->cameraLiveTimecode(pgm.get()) : pgm->m_tcCur);
        const int number = panel->addMark(tc, markLive, cams[0], cams[1], cams[2], cams[3]);
        const QString tcText =
            cmn::timecode(wrapFrames(tc.format, tc.frames + tc.offset), tc.format).to_string();
        idbg_api("[%04x] INFO <MainController> MARK pushed. Controlled pgm : [%d], port : [%d], mark live : [%d], "
                 "current tc : [%s].",
                 logThreadId(), pgm->m_iPgm, pgm->m_iOutPort, int(markLive), tcText.toUtf8().constData());
        idbg_api("[%04x] DEBUG <MainController> %d, Mark: %s", logThreadId(), pgm->m_iPgm,
                 tcText.toUtf8().constData());
        if (number == -1)
            continue;
        const QString cue = QStringLiteral("Last Cue:#%1").arg(number);
        for (const std::shared_ptr<PgmController> &other : pgms) {
            if (!other->m_bCtrl)
                continue;
            other->m_strCueOsd = cue;
            if (other->m_pDisplay)
                other->m_pDisplay->setOverlayText(other->m_iPgm, 5, cue);
            if (s && s->m_iCharacterSuper == 1 && qvr::QVRMClient::instance()) {
                qvr::MonitorOsdItem osd;
                osd.text = cue;
                qvr::QVRMClient::updateMonitorOsd(qvr::ServerPort(localServerId(), other->m_iOutPort), 109, osd, 32);
            }
        }
    }
}

bool PanelCommands::sendTakePgmPrv(int effectType)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    const SettingData *s = settings();
    if (!client)
        return false;
    const QString server = localServerId();
    idbg_api("[%04x] INFO <QVRMClient> Take PgmPrv: [%s]", logThreadId(), server.toUtf8().constData());
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ds);
    ds << server << qint32(effectType) << qint32(s ? s->TakeEffectDur : 5);
    return client->sendRequest(32, payload, true);
}

void PanelCommands::takePgmPrv(PanelController *panel, const QList<std::shared_ptr<PgmController>> &pgms)
{
    PgmController *program = pgms.value(0).get();
    PgmController *preview = pgms.value(1).get();
    if (program && preview) {
        const bool pLive = program->m_iSourceType == 1;
        const bool vLive = preview->m_iSourceType == 1;
        const int pCam = program->m_iCam, vCam = preview->m_iCam;
        if (pLive && !vLive) {
            preview->updateTitle(pCam, true);
        } else if (pLive && vLive) {
            program->updateTitle(vCam, true);
            preview->updateTitle(pCam, true);
        } else if (!pLive && vLive) {
            program->updateTitle(vCam, true);
        }
        std::swap(program->m_tcIn, preview->m_tcIn);
        std::swap(program->m_tcOut, preview->m_tcOut);
    }
    // The transition runs on the server only where it offers program and
    // preview.
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (!link || !link->localSettings().pgmPrvAllowed)
        return;
    const bool sent = sendTakePgmPrv(panel->cmd.effectType);
    if (!sent || !program || !preview)
        return;
    const int pending = link->portStateNumber5(program->m_iOutPort);
    if (pending == 0)
        return;
    PgmController *target = program->m_iSourceType == 2 ? preview : preview->m_iSourceType == 2 ? program : nullptr;
    if (target) {
        target->setOsdStatus(3, true);
        target->m_iPlaySpeed = pending;
    }
}

void PanelCommands::panelTake(PanelController *panel)
{
    if (!panel)
        return;
    const SettingData *s = settings();
    // The cut-out views take through the cut-out.
    if (m_mc->uiMode() == Cutout || m_mc->uiMode() == BigCutout) {
        m_mc->cutoutTake();
        return;
    }
    const QList<std::shared_ptr<PgmController>> pgms = channelsOf(panel);
    int controlled = 0;
    for (const std::shared_ptr<PgmController> &pgm : pgms)
        controlled += pgm->m_bCtrl ? 1 : 0;
    if (panel->m_iPrvCtlState == 0 && pgms.size() == 1) {
        panel->beep();
        return;
    }
    if (panel->cmd.playlistMode && !channelPlaylistMode(panel) && (panel->action() == 8 || panel->m_bPrvCtl)) {
        // The clip under the cursor goes into the panel's playlist.
        if (!m_mc->playlistControllerForPanel(panel, false))
            panel->beep();
        return;
    }
    if (s && s->PgmPrvMode) {
        takePgmPrv(panel, pgms);
        return;
    }
    if (panel->m_bPrvCtl)
        return;
    togglePrvPlaylist(panel, controlled);
}

void PanelCommands::togglePrvPlaylist(PanelController *panel, int controlled)
{
    const SettingData *s = settings();
    const bool set = panel->m_iPrvCtlState != 0;
    if (controlled != 1 || (!set && m_mc->pgmCount() < 2)) {
        panel->beep();
        return;
    }
    panel->m_iPrvCtlState = set ? 0 : 1;
    const PgmController *pgm = m_mc->pgmControllerForPanel(panel);
    if (!pgm || pgm->m_iSourceType != 3) {
        panel->cmd.playlistSwitchedByTake = false;
        panel->updateSoftKeys(false);
        return;
    }
    panel->cmd.playlistSwitchedByTake = true;
    const bool mainPanel = panel->id() == m_mc->mainPanelId();
    if (panel->m_iPrvCtlState != 0) {
        if (mainPanel && s)
            m_mc->prepareToChangeUIMode(UIMode(s->m_iDefaultScreenMode));
        if (panel->browseOn())
            panel->toggleBrowse();
        setLed(panel, kKeyPlst, 2, false);
        panel->setAction(1);
        panel->lcd().setTitle(m_mc->channelControlText(channelsOf(panel)));
    } else {
        if (mainPanel)
            m_mc->prepareToChangeUIMode(ClipBoard);
        if (PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false))
            ctrl->refreshPlaylistView(true, false, true);
        setLed(panel, kKeyTake, panel->m_bTakeOption ? 0 : 1, panel->m_bTakeOption);
    }
}
