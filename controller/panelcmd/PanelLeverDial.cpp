// The lever (variable speed), the jog dial (jog and stepping through lists
// and playlists) and the function keys F1-F10 (pages, banks and slots), and
// which panel drives output channels 1 and 2 after a mode change. Lever and
// dial events come at the panel's interrupt rate: they send and never wait.
#include "PanelCommands.h"

#include "AppClipManager.h"
#include "PanelController.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

constexpr int kDialStepCounts = 50;
constexpr int kLeverTop = 1599;

int clampLever(int value) { return value < 0 ? 0 : value > kLeverTop ? kLeverTop : value; }

bool isTrimAction(int action) { return action == 23 || action == 24; }

}  // namespace

int PanelCommands::dialStep(PanelController *panel, int raw)
{
    int &rest = panel->cmd.dialRemainder;
    // A turn the other way starts afresh.
    if ((raw > 0 && rest < 0) || (raw < 0 && rest > 0))
        rest = raw;
    else
        rest += raw;
    if (rest >= kDialStepCounts || rest <= -kDialStepCounts) {
        const int step = rest > 0 ? 1 : -1;
        rest %= kDialStepCounts;
        return step;
    }
    return 0;
}

int PanelCommands::leverSpeed(const PgmController *pgm, bool leverRange, int value) const
{
    const SettingData *s = settings();
    if (!pgm || !s)
        return 0;
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    int ratio = link ? link->portFrameRatio(pgm->m_iOutPort) : 1;
    if (ratio < 1)
        ratio = 1;
    const PanelController *panel = panelControllerOf(pgm->m_pCtrlPanel);
    const int preset = panel ? panel->cmd.speedPreset : 0;
    const int v = clampLever(value);
    if (preset == 1)
        return (value ? s->m_iPgmSpd : 0) * ratio;
    if (preset == 2)
        return (value ? s->m_iPgmSpd * (v + 1) / (kLeverTop + 1) : 0) * ratio;
    if (leverRange)
        return (s->m_iLeverRangeMin + (s->m_iLeverRangeMax - s->m_iLeverRangeMin) * v / kLeverTop) * ratio;
    // Lever curve 1 is finer at slow speeds; the others are straight.
    const qint64 speed = s->m_iLeverMode == 1 ? qint64(v) * v * 100 / (qint64(kLeverTop) * kLeverTop)
                                              : qint64(v) * 100 / kLeverTop;
    return int(speed) * ratio;
}

void PanelCommands::panelLeverChanged(PanelController *panel, int value)
{
    if (!panel)
        return;
    const SettingData *s = settings();
    QMap<int, bool> forbidden;
    if (panel->cmd.playlistMode) {
        PlaylistController *own = m_mc->playlistControllerForPanel(panel, false);
        if (panel->action() == 8) {
            if (own && own->action() != 0)
                applyLeverToPlaylistEdit(panel, value);
            else if (own && own->isPlaylistComplete())
                m_mc->panelPlaylistStep(panel);
            return;
        }
        if (m_mc->panelQuestionOpen() || panel->action() == 5 || panel->action() == 6)
            return;
        if (!m_mc->isPanelChannelBound(panel)) {
            for (PgmNum n : m_mc->pgmNumbers()) {
                const std::shared_ptr<PgmController> pgm = m_mc->pgmController(n);
                PlaylistController *ctrl = pgm ? pgm->m_pPlaylistCtrl : nullptr;
                if (!ctrl || !pgm->m_bCtrl || pgm->m_iSourceType != 3 || ctrl->inPlayout())
                    continue;
                const Playlist *pl = ctrl->curPlaylist();
                const bool playable = pl && !pl->items.isEmpty() &&
                                      (!isTrimAction(ctrl->action()) || ctrl->checkTrimRange(false)) &&
                                      ctrl->isPlaylistComplete();
                if (playable)
                    ctrl->enterPlayout();
                else
                    forbidden[pgm->m_iPgm] = true;
            }
        }
    }
    if (panel->id() < 3)
        if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
            module->setClutchMode(1, panel->id());

    const bool range = panel->m_bTakeOption;
    const bool pgmPrv = s && s->PgmPrvMode;
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    int previousSpeed = 0;
    for (const std::shared_ptr<PgmController> &pgm : channelsOf(panel)) {
        if (forbidden.value(pgm->m_iPgm))
            continue;
        int speed = leverSpeed(pgm.get(), range, value);
        if (pgm->m_bCtrl) {
            const int dir = speed > 0 ? 1 : speed < 0 ? 2 : 0;
            if (dir != 0) {
                pgm->m_bLeverDirChanged = dir != pgm->m_iLeverDir ? 1 : 0;
                pgm->m_iLeverDir = dir;
            }
            pgm->setLoopPlay(1);
        }
        const bool plays = pgmPrv && panel->m_bPrvCtl && !panel->cmd.playlistMode ? pgm->m_iPgm == 1
                                                                                  : pgm->m_bCtrl != 0;
        if (pgmPrv && !panel->m_bPrvCtl && pgm->m_iPgm == 2) {
            // The preview waits with the speed of the program.
            if (pgm->m_iStatus != 3 || pgm->m_bLeverDirChanged)
                pgm->updateStillPoints();
            pgm->setOsdStatus(3, true);
            const bool playlistFirst = s && s->m_iPlFirstLeverMode == 1 && !range && speed == 100 &&
                                       pgm->m_iSourceType == 3;
            pgm->m_iPlaySpeed = playlistFirst ? 100 : previousSpeed;
            continue;
        }
        if (!plays)
            continue;
        if (s && s->m_iLeverEngageMode == 1) {
            const int engage = link ? link->portStateNumber5(pgm->m_iOutPort) : 0;
            if (speed >= engage)
                panel->m_bLeverEngaged = true;
            if (!panel->m_bLeverEngaged)
                continue;
        }
        if (speed < 0) {
            const PlaylistController *ctrl = pgm->m_pPlaylistCtrl;
            const Playlist *pl = ctrl ? ctrl->curPlaylist() : nullptr;
            if (pl && pl->allEffectKind != 0)
                speed = 0;
        }
        previousSpeed = speed;
        if (s && s->m_iPlFirstLeverMode == 1 && !range && speed == 100 && pgm->m_iSourceType == 3)
            pgm->play(100);
        else
            pgm->playForCutout(speed);
    }
}

void PanelCommands::panelDialChanged(PanelController *panel, int value, int rawValue)
{
    if (!panel)
        return;
    const int action = panel->action();
    const SettingData *s = settings();
    if (action != 8 && action != 9 && panel->browseOn()) {
        const UIMode mode = m_mc->uiMode();
        if (panel->cmd.listNavigation) {
            if (action == 5)
                return;
            const int step = dialStep(panel, rawValue);
            const int last = panel->listEntryCount() - 1;
            if (step != 0 && last >= 0) {
                panel->cmd.listIndex = qBound(0, panel->cmd.listIndex + step, last);
                showPanelListEntry(panel);
            }
            return;
        }
        if (mode == Cutout || mode == BigCutout) {
            // One dial step moves the cut-out to the next or previous key frame.
            const int step = dialStep(panel, rawValue);
            if (step != 0)
                m_mc->cutoutStepKeyFrame(step < 0);
            return;
        }
    } else if ((action == 8 || action == 9) && panel->browseOn()) {
        const int step = dialStep(panel, rawValue);
        PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false);
        const Playlist *pl = ctrl ? ctrl->curPlaylist() : nullptr;
        if (step == 0 || !pl || pl->items.isEmpty())
            return;
        const int target = qBound(0, ctrl->cursor() + step, pl->items.size() - 1);
        enterPanelPlaylistEdit(panel);
        if (target != ctrl->cursor())
            ctrl->tryCancelCurrentAction(target);
        ctrl->selectItem(target, false);
        return;
    } else if (action == 9) {
        enterPanelPlaylistEdit(panel);
        return;
    }

    // Jog.
    if (panel->cmd.playlistMode && channelPlaylistMode(panel))
        for (PgmNum n : m_mc->pgmNumbers()) {
            const std::shared_ptr<PgmController> pgm = m_mc->pgmController(n);
            if (pgm && pgm->isPlayingPlaylist() && pgm->m_pPlaylistCtrl && pgm->m_pPlaylistCtrl->inPlayout())
                pgm->m_pPlaylistCtrl->exitPlayout(true);
        }
    int jog = value;
    if (panel->m_bMarkOption) {
        if (SettingData *shared = settings()) {
            QMutexLocker lock(&shared->m_mutex);
            jog *= shared->m_iFastJogRatio;
        }
    }
    const QList<std::shared_ptr<PgmController>> pgms = channelsOf(panel);
    for (const std::shared_ptr<PgmController> &pgm : pgms)
        if (pgm->m_bCtrl)
            pgm->setLoopPlay(0);
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    const bool pgmPrv = s && s->PgmPrvMode;
    for (const std::shared_ptr<PgmController> &pgm : pgms) {
        const bool previewOnly = pgmPrv && !panel->m_bPrvCtl && pgm->m_iPgm == 2;
        if (!previewOnly) {
            if (!pgm->m_bCtrl || !link)
                continue;
            if (!link->play(pgm->m_iOutPort, jog, false, s && s->m_bImpulseJog))
                continue;
            if (pgm->m_iStatus != 2)
                link->setPlayStillPoints(pgm->m_iOutPort, {});
        }
        pgm->setOsdStatus(2, true);
        if (pgm->m_iSourceType == 1)
            if (PanelController *driver = panelControllerOf(pgm->m_pCtrlPanel))
                driver->clearPgmFlag(pgm->m_iPgm);
    }
}

void PanelCommands::panelFunctionKey(PanelController *panel, int index)
{
    if (!panel || channelsOf(panel).isEmpty() || index < 0 || index > 9)
        return;
    const bool mainPanel = panel->id() == m_mc->mainPanelId();
    bool shiftTenthInCopy = false;
    if (panel->pageSelection()) {
        if (mainPanel)
            m_mc->gotoPage(index);
        else
            panel->m_iPage = index;
        panel->setPageSelection(false);
        restorePanelAction(panel);
    } else if (panel->shiftLatched()) {
        if (mainPanel) {
            m_mc->gotoBank(index);
        } else if (panel->cmd.networkCopy && index == 9) {
            shiftTenthInCopy = true;
            updateNetworkCopyTitle(panel);
        } else {
            panel->m_iBank = index;
        }
    } else if (panel->clearLatched()) {
        panel->toggleShift();
        panelDeleteSlot(panel, index);
    } else if (panel->cmd.networkCopy) {
        networkCopyFKey(panel, index);
    } else if (panel->m_iBank == 9) {
        m_mc->panelSelectClip(panel, index);
        if (panel->action() == 7)
            updateCopyPlaylistTitle(panel);
    } else if (anyClipLoaded(panel) && slotEmpty(panel, index)) {
        // An empty slot picked while a clip is shown: its destination.
        startPanelCopyMove(panel, index);
    } else {
        m_mc->panelLoadOrMakeClip(panel, index);
    }
    if (mainPanel)
        return;
    if (panel->cmd.networkCopy && !shiftTenthInCopy)
        updateNetworkCopyTitle(panel);
    m_mc->updatePanelClipKeyLeds(panel->id());
    PanelLcdState &st = panel->lcdState();
    st.m_iPage = panel->m_iPage;
    emit st.sigPageChanged();
    st.m_iBank = panel->m_iBank;
    emit st.sigBankChanged();
    st.m_strServer = QStringLiteral("Local");
    emit st.sigClipsLocChanged();
}

void PanelCommands::showPanelListEntry(PanelController *panel)
{
    panel->lcd().showMessage(panel->listEntry(panel->cmd.listIndex), -1);
}

bool PanelCommands::slotEmpty(const PanelController *panel, int slot) const
{
    AppClipManager *clips = AppClipManager::instance();
    if (!clips)
        return false;
    const QString server = panelOnLocalServer(panel) ? localServerId() : panel->m_strServerId;
    for (const AppClipObj *clip : clips->getServerClipsAtLoc(server, ClipLoc(panel->m_iPage, panel->m_iBank, slot)))
        if (clip && clip->clipState != 0)
            return false;
    return true;
}

void PanelCommands::assignPanelsToChannels(int uiMode)
{
    const SettingData *s = settings();
    const int channels = m_mc->pgmCount();
    if (!s || channels == 0)
        return;
    const std::shared_ptr<PanelController> panel1 = m_mc->panelController(1);
    const std::shared_ptr<PanelController> panel2 = m_mc->panelController(2);
    PanelController *first = nullptr;
    if (panel1 && !panel1->isBlocked()) {
        first = panel1.get();
    } else {
        for (int id : {1, 2}) {
            const std::shared_ptr<PanelController> p = m_mc->panelController(id);
            if (p && !p->isBlocked()) {
                first = p.get();
                break;
            }
        }
    }
    const std::shared_ptr<PgmController> ch1 = m_mc->pgmController(1);
    const std::shared_ptr<PgmController> ch2 = m_mc->pgmController(2);
    auto give = [](const std::shared_ptr<PgmController> &pgm, PanelController *p) {
        if (pgm)
            pgm->m_pCtrlPanel = p;
    };
    const bool c1 = ch1 && ch1->m_bCtrl;
    const bool c2 = ch2 && ch2->m_bCtrl;
    auto twoPanels = [&] {
        give(ch1, panel1.get());
        give(ch2, panel2.get());
    };
    switch (uiMode) {
    case Split:
    case Viewer:
    case NetWorkCopy:
        if (s->m_iPanelMode == 1) {
            twoPanels();
        } else if (s->m_iPanelMode == 0 && !s->PgmPrvMode) {
            give(ch1, c1 ? first : nullptr);
            give(ch2, c2 && !c1 ? first : nullptr);
        } else if (s->m_iPanelMode == 0) {
            give(ch1, c1 ? first : nullptr);
            give(ch2, c1 ? nullptr : first);
        }
        break;
    case ClipBoard:
        if (s->m_iPanelMode == 1) {
            twoPanels();
        } else if (s->m_iPanelMode == 0 && (channels < 2 || (first && m_mc->isPanelChannelBound(first)))) {
            give(ch1, first);
            if (channels >= 2)
                give(ch2, nullptr);
        }
        break;
    case Cutout:
        give(ch1, first);
        give(ch2, nullptr);
        break;
    default:
        break;
    }
    for (const std::shared_ptr<PanelController> &p : {panel1, panel2})
        if (p)
            p->updateSoftKeys(false);
}
