// Control panels in the main controller: panel controllers and the panel
// module, the key and control gates (panel threads), the LCD states, the
// main panel following the browser, the key map and the panel actions the
// main controller carries out itself.
#include "MainController.h"

#include <QGuiApplication>
#include <QScreen>

#include "AppClipManager.h"
#include "ConfirmDialog.h"
#include "ControllerLog.h"
#include "PanelKeyLed.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PanelLcdView.h"
#include "PlaylistMng.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "XAVCServerController.h"

void MainController::initPanels()
{
    {
        QMutexLocker lock(&m_panelMutex);
        for (int id : {1, 2}) {
            auto panel = std::make_shared<PanelController>(id);
            panel->m_clipLedRefresh = [this](int panelId) { updatePanelClipKeyLeds(panelId); };
            m_mapPanels.insert(id, panel);
        }
        m_keyboardPanel = std::make_shared<PanelController>(255);
        m_keyboardPanel->setBlocked(false);
        m_mapPanels.insert(255, m_keyboardPanel);
    }
    // Once however often the panels are brought up: one key, one action.
    const auto once = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(this, &MainController::sigPanelKeyPressed, this, &MainController::panelKeyPressed, once);
    connect(this, &MainController::sigPanelLeverChanged, this, &MainController::panelLeverChanged, once);
    connect(this, &MainController::sigPanelDialChanged, this, &MainController::panelDialChanged, once);
    // Without a usable panel stack Init fails and the controller runs without
    // panels.
    RealPanelCtrlModule *module = RealPanelCtrlModule::instance();
    if (!module) {
        m_pPanelModule = std::make_unique<RealPanelCtrlModule>();
        module = m_pPanelModule.get();
    }
    if (!module->Init(this))
        logLine("WARNING", "MainController",
                QStringLiteral("Panel module unavailable, hr=[%1]; running without panels.")
                    .arg(QString::number(uint(module->lastResult()), 16).toUpper()));
}

std::shared_ptr<PanelController> MainController::panelController(int panelId) const
{
    QMutexLocker lock(&m_panelMutex);
    return m_mapPanels.value(panelId);
}

bool MainController::isPanelConnected(int panelId) const
{
    QMutexLocker lock(&m_panelMutex);
    return m_mapPanelConnected.value(panelId, false);
}

void MainController::panelConnectionChanged(int panelId, bool connected)
{
    bool changed = false;
    {
        QMutexLocker lock(&m_panelMutex);
        changed = m_mapPanelConnected.value(panelId, !connected) != connected;
        m_mapPanelConnected[panelId] = connected;
    }
    if (changed)
        m_iPanelConnectionChanged.storeRelease(1);
    if (changed)
        logInfo("MainController", QStringLiteral("Panel %1 %2.").arg(panelId).arg(connected ? "connected" : "removed"));
    if (!connected)
        return;
    const std::shared_ptr<PanelController> panel = panelController(panelId);
    if (!panel)
        return;
    if (panel->isBlocked()) {
        if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
            module->clearLeds(panelId);
    } else {
        panel->unlock();
    }
}

int MainController::panelKeyDown(int key, int flags, int panelId)
{
    // Window visibility comes from flags the GUI thread keeps.
    if (m_iRecTrainVisible.loadAcquire() || (m_iSettingsVisible.loadAcquire() && panelId != mainPanelId()))
        return -1;
    const std::shared_ptr<PanelController> panel = panelController(panelId);
    if (!panel || panel->isBlocked())
        return -1;
    const int code = panel->shiftedCode(key);
    bool pass = true;
    if (panel->keyFilterOn()) {
        const PanelEntry *entry =
            RealPanelCtrlModule::instance() ? RealPanelCtrlModule::instance()->findPanel(panelId) : nullptr;
        if (entry && entry->panelId == panelId && entry->locked)
            pass = key == kPanelKeyClear || (key == 1 && panel->keyFlag(kPanelKeyClear));
        else
            pass = panel->keyFlag(code);
    }
    if (!pass) {
        if (panel->shiftLatched())
            panel->setShiftLatched(false);
        return -1;
    }
    // One key in flight per panel: a key meanwhile is refused.
    if (!panel->claimPendingKey())
        return -1;
    emit sigPanelKeyPressed(panelId, key, flags);
    return 0;
}

int MainController::handlePanelValue(int kind, int value, int raw, int panelId)
{
    if (m_iRecTrainVisible.loadAcquire() || (m_iSettingsVisible.loadAcquire() && panelId != mainPanelId()))
        return -1;
    const std::shared_ptr<PanelController> panel = panelController(panelId);
    if (!panel || panel->isBlocked())
        return -1;
    if (kind == 3)
        emit sigPanelLeverChanged(panelId, value);
    else if (kind == 4)
        emit sigPanelDialChanged(panelId, value, raw);
    return 0;
}

void MainController::panelKeyPressed(int id, int iKey, int iFlags)
{
    if (const std::shared_ptr<PanelController> panel = panelController(id))
        panel->keyPressed(iKey, iFlags);
}

void MainController::panelLeverChanged(int id, int iVal)
{
    if (const std::shared_ptr<PanelController> panel = panelController(id))
        panel->leverChanged(iVal);
}

void MainController::panelDialChanged(int id, int iVal, int iRawVal)
{
    if (const std::shared_ptr<PanelController> panel = panelController(id))
        panel->dialChanged(iVal, iRawVal);
}

void MainController::initPanelLcds()
{
    for (auto it = m_mapPanels.constBegin(); it != m_mapPanels.constEnd(); ++it) {
        if (!m_mapPanelPgms.contains(it.key()))
            m_mapPanelPgms.insert(it.key(), {});
        PanelController *p = it.value().get();
        PanelLcdState &st = p->lcdState();
        st.m_iMenu = 0;
        emit st.sigMenuChanged();
        p->lcd().setTitle(channelControlText(pgmControllersOfPanel(p)));
        setPanelLcdLocation(p, p->m_iPage, p->m_iBank);
    }
    syncMainPanelWithBrowser();
}

void MainController::setPanelLcdLocation(PanelController *panel, int page, int bank)
{
    PanelLcdState &st = panel->lcdState();
    st.m_iPage = page;
    emit st.sigPageChanged();
    st.m_iBank = bank;
    emit st.sigBankChanged();
    st.m_strServer = QStringLiteral("Local");
    emit st.sigClipsLocChanged();
}

void MainController::syncMainPanelWithBrowser()
{
    if (!m_pBrowser)
        return;
    const int page = m_pBrowser->page();
    const int bank = m_pBrowser->bank();
    const std::shared_ptr<PanelController> panel = mainPanel();
    if (!panel || (bank == 9 && panel->m_bCopySelecting))
        return;
    panel->m_iPage = page;
    panel->m_iBank = bank;
    setPanelLcdLocation(panel.get(), page, bank);
    runPanelCommand(kPanelCopyClipCommand, panel->action() == 4 ? panel.get() : nullptr);
    updatePanelClipKeyLeds(-1);
}

void MainController::updatePanelViews()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int id : {1, 2}) {
        const int bits = m_pSetting ? m_pSetting->PanelConfig.value(id, 0) : 0;
        std::shared_ptr<PanelController> panel = panelController(id);
        if (!panel) {
            panel = std::make_shared<PanelController>(id);
            QMutexLocker lock(&m_panelMutex);
            m_mapPanels.insert(id, panel);
        }
        const bool connected = isPanelConnected(id);
        PanelLcdController &lcd = panel->lcd();
        PanelLcdView *window = lcd.mainView();
        window->hide();
        lcd.setViewMode(bits & 1 ? -2 : -1);
        if (bits & 1) {
            if (connected) {
                if (m_pBrowser) {
                    const int mode = m_pBrowser->uiMode();
                    const bool compact = mode == 2 || mode == 4 || mode == 6 || mode == 8;
                    QWidget *view = lcd.addView(compact ? 1 : 0, false);
                    QWidget *previous = m_pBrowser->panelView();
                    m_pBrowser->setPanelView(view);
                    // The previous view may belong to the other panel.
                    if (previous && previous != view)
                        for (const std::shared_ptr<PanelController> &p : {panelController(1), panelController(2)})
                            if (p)
                                p->lcd().removeView(previous);
                }
                panel->updateSoftKeys(false);
            } else if (m_pBrowser) {
                m_pBrowser->clearPanelView();
            }
        }
        QScreen *target = nullptr;
        bool wanted = false;
        if (bits & 2) {
            wanted = true;
            target = screens.size() > 1 ? screens.at(1) : nullptr;
        } else if (bits & 4) {
            wanted = true;
            target = screens.size() > 2 ? screens.at(2) : nullptr;
        }
        if (wanted) {
            if (target)
                window->setScreen(target);
            if (target && !panel->isLocked())
                window->show();
        }
    }
    if (!anyPanelEnabled() && m_pBrowser)
        m_pBrowser->clearPanelView();
    if (m_pBrowser) {
        m_pBrowser->activateWindow();
        m_pBrowser->setFocus();
    }
}

void MainController::panelLoadOrMakeClip(PanelController *panel, int slot)
{
    if (!panel || slot < 0 || slot > 9)
        return;
    const ClipLoc loc(panel->m_iPage, panel->m_iBank, slot, false);
    const QList<std::shared_ptr<PgmController>> pgms = pgmControllersOfPanel(panel);
    const bool prvLoad = panel->m_bPrvCtl && m_pSetting &&
                         (m_pSetting->LoadPlaylistMode == 0 || m_pSetting->m_iPanelMode != 0 ||
                          m_pSetting->PgmPrvMode || panel->m_iPrvCtlState == 0);
    auto playableAt = [&](const PgmController *pgm) {
        for (AppClipObj *c : AppClipManager::instance()->getServerClipsAtLoc(panel->m_strServerId, loc))
            if (c && (c->clipState == 2 || (c->clipState == 1 && m_serverCtrl && m_serverCtrl->isClipAvailable(c))))
                return pgm != nullptr;
        return false;
    };
    auto clutch = [&] {
        if (panel->id() < 3)
            if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
                module->setClutchMode(1, panel->id());
    };
    if (prvLoad) {
        PgmController *second = pgms.size() >= 2 ? pgms.at(1).get() : nullptr;
        if (second && playableAt(second)) {
            QVector<AppClipObj *> clips = AppClipManager::instance()->getServerClipsAtLoc(panel->m_strServerId, loc);
            for (AppClipObj *c : clips)
                if (c && c->clipState == 2) {
                    second->loadClip(c, -1, 0, true);
                    break;
                }
            clutch();
        } else {
            panel->beep();
        }
        return;
    }
    for (const std::shared_ptr<PgmController> &k : pgms) {
        if (!k->m_bCtrl)
            continue;
        if (playableAt(k.get())) {
            // The channel's own camera first, else the first camera there.
            AppClipObj *chosen = nullptr;
            for (AppClipObj *c : AppClipManager::instance()->getServerClipsAtLoc(panel->m_strServerId, loc))
                if (c && c->clipState == 2 && (!chosen || c->cameraIndex + 1 == k->m_iCam))
                    chosen = c;
            if (!chosen || !k->loadClip(chosen, -1, 0, true)) {
                panel->beep();
                return;
            }
            clutch();
            continue;
        }
        // Making clips from the channel's marks comes with the channel's
        // clip making; until then an empty slot only beeps.
        panel->beep();
        return;
    }
}

void MainController::runPanelCommand(int key, PanelController *panel)
{
    if (!panel)
        return;
    const PanelAction action = m_panelCommands.value(key);
    if (action)
        action(panel);
}

void MainController::setupSelectPageSoftKeys(int panelId)
{
    std::shared_ptr<PanelController> panel = panelController(panelId);
    if (!panel) {
        panel = std::make_shared<PanelController>(panelId);
        QMutexLocker lock(&m_panelMutex);
        m_mapPanels.insert(panelId, panel);
    }
    PanelController *p = panel.get();
    // Actions of the panel commands go through their hooks by key code.
    auto command = [this](int key) { return [this, key](PanelController *pc) { runPanelCommand(key, pc); }; };
    p->setFRangeHandler([this](PanelController *pc, int index) {
        if (const PanelValueAction v = m_panelValueCommands.value(kPanelFRangeCommand))
            v(pc, index, 0);
        else if (const PanelAction a = m_panelCommands.value(kPanelFRangeCommand))
            a(pc);
        else if (pc->m_iBank == 9)
            panelSelectClip(pc, index);
        else
            panelLoadOrMakeClip(pc, index);
    });
    p->setKeyHandler(20, [this](PanelController *pc) { markInOut(pc, pc->shiftLatched(), true); });
    p->setKeyHandler(21, [this](PanelController *pc) { markInOut(pc, pc->shiftLatched(), false); });
    p->setKeyHandler(2, [](PanelController *pc) { pc->toggleShift(); });
    p->setKeyHandler(127, [this](PanelController *pc) { startSelectPage(pc); });
    p->setLeverHandler([this](PanelController *pc, int value) {
        if (const PanelValueAction v = m_panelValueCommands.value(kPanelLeverCommand))
            v(pc, value, 0);
        else
            runPanelCommand(kPanelLeverCommand, pc);
    });
    p->setDialHandler([this](PanelController *pc, int value, int raw) {
        if (const PanelValueAction v = m_panelValueCommands.value(kPanelDialCommand))
            v(pc, value, raw);
        else
            runPanelCommand(kPanelDialCommand, pc);
    });
    for (int key : {4, 5, 120, 121, 22, 25, 26, 126, 105, 104, 27, 123, 3, 23, 24, 122, 125})
        p->setKeyHandler(key, command(key));
}

bool MainController::startSelectPage(PanelController *panel)
{
    if (!panel)
        return false;
    panel->beginPageSelect();
    panel->setShiftLatched(false);
    panel->setAction(6);
    const QString title = QStringLiteral("Select page:");
    const QString hint = QStringLiteral("[MENU] Cancel          [F1-F10] Select Page");
    panel->lcd().setTitle(title + QLatin1Char('\n') + hint);
    panel->setKeyHandler(1, [this](PanelController *pc) {
        pc->m_bPageSelect = false;
        runPanelCommand(kPanelLeaveActionCommand, pc);
    });
    if (panel->id() == mainPanelId()) {
        ConfirmDialog dialog(panel, false);
        const int answer = dialog.setupMessage(title + QLatin1Char('\n') + hint,
                                               QStringLiteral("Confirm"), 2);
        panel->keyPressed(answer == 1 ? 3 : 1);
    }
    return true;
}

void MainController::panelSelectClip(PanelController *panel, int index)
{
    if (!panel)
        return;
    if (panel->m_strServerId == m_strLocalServerId || panel->m_strServerId.isEmpty())
        panelSelectPlaylistLoc(panel, ClipLoc(panel->m_iPage, panel->m_iBank, index, false));
    else
        panel->beep();
}

void MainController::panelSelectPlaylistLoc(PanelController *panel, const ClipLoc &loc)
{
    if (!panel)
        return;
    panel->lcdState().m_iMenu = 0;
    emit panel->lcdState().sigMenuChanged();
    PlaylistController *ctrl = playlistControllerForPanel(panel, false);
    if (!ctrl)
        return;
    PlaylistMng *repo = PlaylistMng::instance();
    const Playlist *current = ctrl->curLocation().isValid() ? repo->getLocalPlaylist(ctrl->curLocation()) : nullptr;
    const bool currentEmpty = current && current->items.isEmpty() && !current->hasAuxClip();
    if (panel->m_bPrvCtl)
        runPanelCommand(27, panel);
    const Playlist *target = repo->getLocalPlaylist(loc);
    const int action = panel->action();
    const bool targetContent = (target && (!target->items.isEmpty() || target->hasAuxClip())) ||
                               ((action == 8 || action == 9) && repo->hasAccessFlags(loc));
    if (!currentEmpty && !targetContent) {
        panel->m_selectedPlaylistLoc = loc;
        panel->m_strSelectedPlaylistServer = panel->m_strServerId;
        panel->m_iSelectionState = 2;
        if (action != 7 && playlistControllerForPanel(panel, false))
            runPanelCommand(kPanelPreparePlaylistCommand, panel);
        return;
    }
    if (action != 8 && action != 9) {
        if (const std::shared_ptr<PlaylistController> own = panelPlaylistController(panel->id()))
            own->setCurPlaylist(loc, true, true);
        return;
    }
    if (m_pSetting && m_pSetting->LoadPlaylistMode != 0 && m_pSetting->m_iPanelMode == 0 && !m_pSetting->PgmPrvMode) {
        PgmController *pgm = pgmControllerForPanel(panel);
        if (!pgm || !repo->isPlaylistAccessible(loc, pgm->m_iPgm)) {
            panel->beep();
            return;
        }
    }
    ctrl->setCurPlaylist(loc, true, true);
    panel->setAction(0);
    runPanelCommand(kPanelPlaylistLoadedCommand, panel);
}

namespace {

void showBadMarkValue(PanelController *panel, bool isIn)
{
    panel->beep();
    panel->showLcdMessage(QStringLiteral("Bad value for %1!").arg(isIn ? "IN" : "OUT"), 3000);
}

}  // namespace

void MainController::markInOut(PanelController *panel, bool latchedShift, bool isIn)
{
    if (!panel)
        return;
    const int action = panel->action();
    if ((action == 8 || action == 9) && !panel->m_bPrvCtl) {
        if (action == 9)
            return;
        markPlaylistItem(panel, latchedShift, isIn);
        return;
    }
    const QList<std::shared_ptr<PgmController>> pgms = pgmControllersOfPanel(panel);
    for (const std::shared_ptr<PgmController> &pgm : pgms) {
        if (!pgm->m_bCtrl)
            continue;
        if (pgm->m_iSourceType == 2) {
            AppClipObj *clip = AppClipManager::instance()->getClip(pgm->m_strClipServerId, pgm->m_clipNum);
            const bool available = clip && m_serverCtrl && m_serverCtrl->isClipAvailable(clip);
            if (latchedShift) {
                if (!available) {
                    if (pgm->m_pCtrlPanel)
                        pgm->m_pCtrlPanel->beep();
                    continue;
                }
                if (isIn) {
                    m_serverCtrl->updateClipIn(clip, 0);
                } else if (m_serverCtrl->updateClipOut(clip, clip->duration - 1)) {
                    pgm->m_tcOut = TimeCode::fromClip(clip, clip->duration - 1);
                }
            } else {
                if (!available) {
                    panel->beep();
                    return;
                }
                if (!(isIn ? pgm->trimClipIn() : pgm->trimClipOut()))
                    showBadMarkValue(panel, isIn);
            }
        } else if (latchedShift) {
            if (pgm->m_iSourceType != 1)
                continue;
            // Marks held per camera are cleared for every camera.
            const bool perCamera = m_pSetting && m_pSetting->m_bMarkForEachAngle;
            const int cam = perCamera ? 255 : pgm->m_iCam;
            if (isIn) {
                pgm->m_tcIn = TimeCode();
                pgm->setMarkIn(cam, TimeCode());
            } else {
                pgm->m_tcOut = TimeCode();
                pgm->setMarkOut(cam, TimeCode());
            }
        } else {
            const TimeCode &cur = pgm->m_tcCur;
            const QString text =
                cmn::timecode(wrapFrames(cur.format, cur.frames + cur.offset / (cur.ratio < 1 ? 1 : cur.ratio)),
                              cur.format)
                    .to_string();
            qDebug().noquote() << pgm->m_iPgm << (isIn ? "Mark IN: " : "Mark OUT: ") + text;
            // The camera's own mark follows, so that a per-camera mark in
            // force never disagrees with the channel's.
            if (isIn) {
                pgm->m_tcIn = cur;
                pgm->setMarkIn(pgm->m_iCam, cur);
            } else {
                pgm->m_tcOut = cur;
                pgm->setMarkOut(pgm->m_iCam, cur);
            }
        }
    }
    for (const std::shared_ptr<PgmController> &pgm : pgms)
        if (pgm->m_bCtrl) {
            updateControlStatus(pgm->m_iPgm);
            if (!isIn)
                pgm->updateStillPoints();
        }
}

void MainController::markPlaylistItem(PanelController *panel, bool latchedShift, bool isIn)
{
    PlaylistController *ctrl = playlistControllerForPanel(panel, false);
    if (!ctrl)
        return;
    Playlist *pl = ctrl->curPlaylist();
    // Marks never change a playlist the storyboard overwrites.
    if (pl && pl->cursor.insertMode == 2) {
        panel->beep();
        return;
    }
    const int item = ctrl->cursor();
    if (ctrl->swapMode()) {
        runPanelCommand(latchedShift ? kPanelClearSwapPointsCommand
                                     : (isIn ? kPanelAddSwapPointInCommand : kPanelAddSwapPointOutCommand),
                        panel);
        return;
    }
    if (latchedShift) {
        if (pl && (isIn ? pl->canResetItemIn(item) : pl->canResetItemOut(item))) {
            if (isIn)
                pl->resetItemIn(item);
            else
                pl->resetItemOut(item);
        } else {
            panel->beep();
        }
        return;
    }
    if (!(isIn ? ctrl->markItemIn(item) : ctrl->markItemOut(item)))
        showBadMarkValue(panel, isIn);
}

TimeCode MainController::cameraLiveTimecode(const PgmController *pgm) const
{
    if (!pgm)
        return TimeCode();
    const int tc = m_mapCamTc.value(pgm->m_iCam, -1);
    if (tc == -1 || !m_serverCtrl)
        return TimeCode();
    return makePortTimecode(m_serverCtrl.get(), pgm->m_iCamPort, tc, false);
}
