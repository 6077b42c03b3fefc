// Manager events in the controller: the server link's signals, queued to the
// GUI thread, bring channels, browser cells, panels and playlists in line
// with what the manager reported. Also the timecodes and user bits, and the
// shared clip-key LED and channel-title operations.
#include "MainController.h"

#include "AppClipManager.h"
#include "ClipName.h"
#include "ConfirmDialog.h"
#include "CutoutController.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "TimeCode.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

#include <QPushButton>

bool MainController::showConfirmDialog(const QString &message, const QString &title, int buttonType)
{
    const std::shared_ptr<PanelController> panel = mainPanel();
    ConfirmDialog dialog(panel.get(), true);
    return dialog.setupMessage(message, title, buttonType) == 1;
}

bool MainController::isPgmClipLoaded(const PgmController *pgm, const QString &serverId, const ClipNum &clip) const
{
    return pgm && pgm->m_clipNum == clip && pgm->m_strClipServerId == serverId;
}

void MainController::refreshChannelClipCells(const PgmController *pgm)
{
    if (pgm && m_pBrowser && pgm->m_clipNum.isValid()) {
        m_pBrowser->updateBankClip(pgm->m_clipNum);
        m_pBrowser->updateCamClip(pgm->m_clipNum);
    }
}

bool operator==(const NetworkCopyItem &a, const NetworkCopyItem &b)
{
    return a.srcServerId == b.srcServerId && a.srcClipId == b.srcClipId && a.dstClipId == b.dstClipId;
}

bool operator<(const NetworkCopyItem &a, const NetworkCopyItem &b)
{
    if (a.srcServerId != b.srcServerId)
        return a.srcServerId < b.srcServerId;
    if (a.srcClipId != b.srcClipId)
        return a.srcClipId < b.srcClipId;
    return a.dstClipId < b.dstClipId;
}

bool MainController::cutoutOn() const { return m_pSetting && m_pSetting->m_bCutoutMode && m_cutout; }

void MainController::updateClipNameTargets()
{
    if (!m_pClipName)
        return;
    AppClipManager *cache = AppClipManager::instance();
    const ClipNum cursor = currentCursor();
    const QString server = currentCursorServer();
    QVector<AppClipObj *> clips;
    for (AppClipObj *c : cache->getServerClipsAtLoc(server, cursor.loc))
        if (c && c->clipState == 2)
            clips.append(c);
    AppClipObj *single = cache->getClip(server, cursor);
    m_pClipName->setEditedClips(clips, single && single->clipState == 2 ? single : nullptr);
}

// The clip-name dialog's channel-1 clip follows the loaded clip while it is
// available; true when it changed.
static bool followChannelClip(class ClipName *dialog, AppClipObj *clip, const XAVCServerController *link)
{
    AppClipObj *next = clip && clip->clipState == 2 && link && link->isClipAvailable(clip) ? clip : nullptr;
    if (!dialog || dialog->channelClip() == next)
        return false;
    dialog->setChannelClip(next);
    return true;
}

void MainController::refreshClip(const QString &serverId, const ClipNum &clip)
{
    AppClipManager *cache = AppClipManager::instance();
    AppClipObj *obj = cache->getClip(serverId, clip);
    if (obj && m_pClipName) {
        if (m_iClipSelMode == 0) {
            if (obj == cache->getLocalClip(m_localCursor))
                updateClipNameTargets();
        } else if (cache->getClipsOfAllCams(m_localCursor.loc).contains(obj)) {
            updateClipNameTargets();
        }
    }
    if (isPgmClipLoaded(m_mapPgms.value(1).get(), serverId, clip) &&
        followChannelClip(m_pClipName, obj, m_serverCtrl.get()) && m_iUIMode == ClipName && m_pSetting &&
        m_pSetting->m_iMetadataClipNameMode == 1) {
        m_pClipName->updateMetadataView(0);
        m_pClipName->updateNameEdit();
    }
    if (m_pBrowser) {
        m_pBrowser->updateBankClip(clip);
        m_pBrowser->updateCamClip(clip);
    }
}

bool MainController::isLocOccupied(const QString &serverId, const ClipLoc &loc)
{
    if (loc.bank == ClipLoc::kPlaylistBank)
        return PlaylistMng::instance()->getPlaylist(serverId, loc) != nullptr;
    for (AppClipObj *c : AppClipManager::instance()->getServerClipsAtLoc(serverId, loc))
        if (c && (c->clipState == 1 || c->clipState == 2))
            return true;
    return false;
}

bool MainController::panelShowsClipKeys(const PanelController *panel) const
{
    const int action = panel->action();
    return action == 1 || action == 8 || action == 9 || panel->m_bCopySelecting;
}

void MainController::setPanelClipKeyLed(PanelController *panel, int slot, bool loaded, const ClipLoc &loc,
                                        const QString &serverId)
{
    const int mode = loaded ? 0 : (isLocOccupied(serverId, loc) ? 1 : 2);
    panel->setKeyLed(6 + slot, mode, isLocCreating(serverId, loc));
}

void MainController::updatePanelClipKeyLeds(int panelId)
{
    const QMap<int, std::shared_ptr<PanelController>> panels = m_mapPanels;
    for (auto it = panels.constBegin(); it != panels.constEnd(); ++it) {
        if ((panelId != -1 && it.key() != panelId) || !isPanelConnected(it.key()))
            continue;
        PanelController *panel = it.value().get();
        if (!panelShowsClipKeys(panel))
            continue;
        const QString serverId = panel->m_strServerId.isEmpty() ? m_strLocalServerId : panel->m_strServerId;
        PlaylistController *plCtrl = playlistControllerForPanel(panel, false);
        for (int i = 0; i < 10; ++i) {
            const ClipLoc loc(panel->m_iPage, panel->m_iBank, i, false);
            bool loaded = false;
            if (loc.bank == ClipLoc::kPlaylistBank && plCtrl) {
                const Playlist *p = PlaylistMng::instance()->getPlaylist(serverId, loc);
                loaded = p && p->panelLockCount > 0;
            } else {
                for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
                    if (pgm->m_clipNum.loc == loc && !pgm->m_clipNum.loc.remote && pgm->m_strClipServerId == serverId)
                        loaded = true;
            }
            setPanelClipKeyLed(panel, i, loaded, loc, serverId);
        }
    }
}

void MainController::updatePanelClipKeyLed(const ClipNum &clip)
{
    if (clip.loc.slot < 0 || clip.loc.slot > 9)
        return;
    const QMap<int, std::shared_ptr<PanelController>> panels = m_mapPanels;
    for (auto it = panels.constBegin(); it != panels.constEnd(); ++it) {
        PanelController *panel = it.value().get();
        if (!isPanelConnected(it.key()) || !panelShowsClipKeys(panel) || panel->m_iPage != clip.loc.page ||
            panel->m_iBank != clip.loc.bank)
            continue;
        const QString serverId = panel->m_strServerId.isEmpty() ? m_strLocalServerId : panel->m_strServerId;
        bool loaded = false;
        for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
            if (pgm->m_clipNum.loc == clip.loc && pgm->m_clipNum.loc.remote == clip.loc.remote &&
                pgm->m_strClipServerId == serverId)
                loaded = true;
        setPanelClipKeyLed(panel, clip.loc.slot, loaded, clip.loc, serverId);
    }
}

QString MainController::channelControlText(const QList<std::shared_ptr<PgmController>> &pgms) const
{
    QString text;
    for (const std::shared_ptr<PgmController> &pgm : pgms) {
        const PanelController *ctrl = panelControllerOf(pgm->m_pCtrlPanel);
        if (ctrl && ctrl->m_bPrvCtl && ctrl->isPlaylistPanel())
            text += QStringLiteral("PRV CTL");
        else
            text += m_pSetting ? m_pSetting->getPgmLabel(pgm->m_iPgm) : QString();
        text += QStringLiteral("  ");
        if (pgm->m_iSourceType == 2) {
            const ClipNum &num = pgm->m_clipNum;
            text += !num.isValid() ? QStringLiteral("UNKNOWN")
                                   : (num.loc.bank == ClipLoc::kPlaylistBank ? num.loc.toString() : num.toString());
            if (pgm->m_strClipServerId != m_strLocalServerId && m_serverCtrl)
                text += QStringLiteral(" / ") + m_serverCtrl->getServerInfoCopy(pgm->m_strClipServerId).name;
        } else {
            const QString server = pgm->sourceServerId();
            text += m_pSetting ? m_pSetting->getCamLabel(server, pgm->m_iCam) : QString();
            if (server != m_strLocalServerId && m_serverCtrl)
                text += QStringLiteral(" / ") + m_serverCtrl->getServerInfoCopy(server).name;
        }
        text += QString(10, QLatin1Char(' '));
    }
    return text;
}

void MainController::refreshPanelChannelTitles()
{
    for (const std::shared_ptr<PanelController> &panel : m_mapPanels) {
        const QList<std::shared_ptr<PgmController>> pgms = pgmControllersOfPanel(panel.get());
        if (panel->action() == 1 && !pgms.isEmpty())
            panel->lcd().setTitle(channelControlText(pgms));
        refreshAllSoftKeys();
    }
}

void MainController::refreshAllSoftKeys()
{
    for (const std::shared_ptr<PanelController> &panel : m_mapPanels)
        panel->updateSoftKeys(false);
}

void MainController::makeClipDone(QString strServerId, ClipNum iClip)
{
    if (strServerId == m_strLocalServerId) {
        if (m_pBrowser)
            m_pBrowser->updateBankClip(iClip);
        updatePanelClipKeyLed(iClip);
    }
    if (m_pBrowser)
        m_pBrowser->updateCamClip(iClip);
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
        if (isPgmClipLoaded(pgm.get(), strServerId, iClip))
            pgm->reloadClip(iClip, 0);
    if (cutoutOn()) {
        const PgmController *channel = m_cutout->channel();
        if (m_cutout->stillViewOpen() && (!channel || channel->m_strClipServerId == m_cutout->serverId()))
            m_cutout->resetStillView();
        m_cutout->makeClip(strServerId, iClip);
    }
    refreshClip(strServerId, iClip);
    // A made clip goes into the playlist that waits for it at its position.
    const QString clipText = iClip.toString();
    for (auto it = m_mapPendingPlaylistInserts.begin(); it != m_mapPendingPlaylistInserts.end(); ++it) {
        const std::shared_ptr<PanelController> panel = m_mapPanels.value(it.key());
        PlaylistController *plCtrl = panel ? playlistControllerForPanel(panel.get(), false) : nullptr;
        if (!plCtrl || it->isEmpty())
            continue;
        const int position = it->firstKey();
        const PendingInsert insert = it->first();
        if (insert.serverId != strServerId || insert.clipId != clipText)
            continue;
        if (AppClipObj *clip = AppClipManager::instance()->getClip(strServerId, iClip)) {
            const int start = TimeCode::fromClip(clip, 0).frames;
            plCtrl->addMadeClip(position, clip, insert.in - start, insert.out - start);
        }
        it->remove(position);
    }
}

void MainController::addPendingPlaylistInsert(int panelId, int position, const PendingInsert &insert)
{
    m_mapPendingPlaylistInserts[panelId][position] = insert;
}

void MainController::loadClipDone(QString strServerId, PgmNum iPgm, ClipNum iClip, bool bSuccess, int iFlags)
{
    const std::shared_ptr<PgmController> pgm = m_mapPgms.value(iPgm);
    if (!pgm)
        return;
    // A playlist's first item stands for the clip it refers to.
    if ((iFlags & 1) && bSuccess && m_mapPgms.value(1) && m_mapPgms.value(1)->m_iSourceType == 3) {
        PlaylistMng *repo = PlaylistMng::instance();
        const Playlist *pl = repo->getPlaylist(repo->currentServerId, m_mapPgms.value(1)->m_plLoc);
        if (pl && !pl->items.isEmpty() && !pl->cursor.editFlag) {
            const PlaylistItem &first = pl->items.first();
            if (first.serverId == strServerId && first.clipId == iClip.toString()) {
                const ServerClipId ref = first.serverClipId();
                strServerId = ref.serverId;
                iClip = ClipNum::fromString(ref.clipId);
            }
        }
    }
    PanelController *ctrlPanel = panelControllerOf(pgm->m_pCtrlPanel);
    if (iFlags == -1 && !bSuccess && !iClip.isValid() && ctrlPanel && ctrlPanel->isPlaylistPanel()) {
        // The channel's own playlist play-out reports these; nothing changed.
        const bool bound = isPanelChannelBound(ctrlPanel);
        const bool twoPortEffect = m_serverCtrl && m_serverCtrl->localSettings().flag20 &&
                                   m_serverCtrl->localSettings().value10 >= 2160 && m_pSetting &&
                                   m_pSetting->m_bEffectByTwoPorts;
        PlaylistController *plCtrl = playlistControllerForPanel(ctrlPanel, false);
        if (plCtrl && twoPortEffect && bound) {
            const Playlist *p = plCtrl->curPlaylist();
            if (!(p && p->items.isEmpty()))
                return;
        } else if (bound || pgm->m_iSourceType == 3) {
            return;
        }
    }
    if (!bSuccess) {
        if (iFlags & 1)
            refreshChannelClipCells(pgm.get());
        pgm->m_iLoadFlags = iFlags;
        pgm->m_bLoadDone = 1;
        if (!(iFlags & 1)) {
            if (const AppClipObj *c = AppClipManager::instance()->getClip(pgm->m_strClipServerId, pgm->m_clipNum))
                pgm->m_clip = *c;
        } else {
            pgm->m_clip = AppClipObj();
            pgm->m_iSourceType = 2;
            pgm->m_clipNum = ClipNum();
            pgm->updateClipOverlay(false);
        }
        if (iFlags == -1)
            pgm->changeSourceType(0);
        updatePanelClipKeyLeds(-1);
        updatePgmInfo(iPgm);
        return;
    }
    pgm->clearStill(false);
    refreshChannelClipCells(pgm.get());
    pgm->m_strClipServerId = strServerId;
    pgm->reloadClip(iClip, iFlags);
    AppClipObj *clip = AppClipManager::instance()->getClip(strServerId, iClip);
    if (clip) {
        pgm->changeSourceType(2);
        if (PanelController *assigned = panelControllerOf(pgm->m_pPanel)) {
            if (assigned->id() < 3 && !assigned->browseOn())
                if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
                    module->setClutchMode(1, assigned->id());
            if (assigned->m_bCopySelecting)
                runPanelCommand(kPanelCopyClipCommand, assigned);
        }
        AppClipManager::instance()->updateClipFlags(strServerId, iClip, true, iPgm);
        if (m_pBrowser) {
            m_pBrowser->updateBankClip(iClip);
            m_pBrowser->updateCamClip(iClip);
        }
        if (cutoutOn())
            m_cutout->clipChanged(m_iCueupTc);
        if (m_pBrowser) {
            const bool lower = iPgm == 2 || (iPgm == 1 && pgmCount() < 2);
            if (clip->clipState == 2 &&
                !(m_pSetting && m_pSetting->PgmPrvMode && m_iUIMode == ClipBoard && iPgm == 2))
                m_pBrowser->loopPlayButton(!lower)->setEnabled(true);
        }
    }
    if (iPgm == 1 && followChannelClip(m_pClipName, clip, m_serverCtrl.get()) && m_iUIMode == ClipName &&
        m_pSetting && m_pSetting->m_iMetadataClipNameMode == 1)
        updateClipNameTargets();
    updatePanelClipKeyLeds(-1);
    pgm->updateOverlay();
    refreshPanelChannelTitles();
    updatePgmInfo(iPgm);
    if (iClip.isValid() && !strServerId.isEmpty())
        refreshPanelsOfPgm(pgm.get());
}

void MainController::loadPlaylistDone(QString strServerId, PgmNum iPgm, QString strPlNum, bool bSucceed,
                                      QString strMsg)
{
    if (m_bMeltPending)
        QMetaObject::invokeMethod(this, "prepareMelt", Qt::QueuedConnection, Q_ARG(int, mainPanelId()));
    const std::shared_ptr<PgmController> pgm = m_mapPgms.value(iPgm);
    const ClipLoc loc = ClipLoc::fromString(strPlNum);
    if (pgm && loc.isValid() && loc.bank == ClipLoc::kPlaylistBank) {
        if (PanelController *panel = panelControllerOf(pgm->m_pPanel))
            panel->clearPendingKey();
        pgm->m_plLoc = loc;
        pgm->changeSourceType(3);
        PlaylistMng::instance()->setPlaylistFlags(loc, true, iPgm);
        refreshChannelClipCells(pgm.get());
        pgm->reloadClip(ClipNum(), 0);
        pgm->m_strClipServerId = strServerId;
        if (cutoutOn() && m_cutout->channel()) {
            PgmController *channel = m_cutout->channel();
            m_cutout->resetChannelState();
            if (const Playlist *pl = PlaylistMng::instance()->getLocalPlaylist(channel->m_plLoc)) {
                int offset = 0;
                const QVector<qvr::KeyFrameTriple> values = m_cutout->playlistKeyFrames(*pl, &offset);
                if (m_serverCtrl)
                    m_serverCtrl->sendCutoutControlForPlaylist(channel->m_iOutPort, pl->toVflObject(), values, offset);
            }
        }
        if (m_pBrowser) {
            const bool lower = iPgm == 2 || (iPgm == 1 && pgmCount() < 2);
            if (pgm->m_iSourceType != 1)
                m_pBrowser->loopPlayButton(!lower)->setEnabled(true);
        }
        updatePgmInfo(iPgm);
        pgm->updateOverlay();
        for (const std::shared_ptr<PanelController> &panel : m_mapPanels)
            panel->updateSoftKeys(false);
    } else if (pgm) {
        pgm->updateStillPoints();
        pgm->setLoopPlay(3);
        pgm->setLoopPlay(1);
        if (cutoutOn()) {
            // The cut-out edits its key frames against the channel's
            // playlist as it now stands.
            QMutexLocker lock(&m_cutout->keyFrameLock());
            m_cutout->setPlaylistChanged(true);
            {
                QMutexLocker plLock(&pgm->m_mutexPlaylist);
                m_cutout->playlistCopy().assign(pgm->m_playlist);
            }
            m_cutout->resetFramePosition();
            m_cutout->setFramePosition(m_cutout->currentFtc());
        }
    }
    refreshPanelsOfPgm(pgm.get());
    for (const std::shared_ptr<PlaylistController> &c : playlistControllers())
        if (c->firstPgm() && c->firstPgm()->m_iPgm == iPgm)
            c->loadPlaylistDone(loc, bSucceed, strMsg);
}

void MainController::playlistJumpDone(PgmNum iPgm, int iType, bool bSucceed, int iStartFrame, int iCount)
{
    if (!bSucceed)
        return;
    for (const std::shared_ptr<PlaylistController> &c : playlistControllers())
        if (c->firstPgm() && c->firstPgm()->m_iPgm == iPgm)
            c->onPlaylistJump(iType, iStartFrame, iCount);
}

void MainController::renameClipDone(QString strServerId, ClipNum iClip, int field)
{
    const QList<ClipLoc> changed = PlaylistMng::instance()->renameClipInPlaylists(strServerId, iClip, field == 0);
    // A playlist in play-out keeps its view while it plays.
    for (const std::shared_ptr<PlaylistController> &c : playlistControllers())
        if (c->usesClip(strServerId, iClip) && !(changed.contains(c->curLocation()) && c->inPlayout()))
            c->refreshPlaylistView(m_iUIMode == ClipBoard, false, false);
    if (m_mainPlaylistCtrl && m_mainPlaylistCtrl->usesClip(strServerId, iClip))
        m_mainPlaylistCtrl->refreshPlaylistView(m_iUIMode == ClipBoard, false, false);
    if (strServerId == m_strLocalServerId && m_pClipName)
        m_pClipName->refreshNameOf(iClip.toString());
    if (m_pBrowser) {
        m_pBrowser->updateBankClip(iClip);
        m_pBrowser->updateCamClip(iClip);
    }
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
        if (isPgmClipLoaded(pgm.get(), strServerId, iClip)) {
            pgm->reloadClip(iClip, 0);
            pgm->updateClipOverlay(true);
            updateControlStatus(pgm->m_iPgm);
        }
    updatePanelClipKeyLeds(-1);
    refreshAllSoftKeys();
}

void MainController::deleteClipDone(QString strServerId, ClipNum iClip)
{
    const QList<std::shared_ptr<PlaylistController>> ctrls = playlistControllers();
    const QString text = iClip.toString();
    // Active positions move to the next item that is not the deleted clip,
    // counted after its entries are gone; with none after it, to the last.
    for (const std::shared_ptr<PlaylistController> &c : ctrls) {
        const Playlist *p = c->curPlaylist();
        if (!p || !c->usesClip(strServerId, iClip))
            continue;
        const int active = c->activePos();
        if (active < 0 || active >= p->items.size())
            continue;
        const PlaylistItem &item = p->items.at(active);
        if (item.serverId != strServerId || item.clipId != text)
            continue;
        auto isDeleted = [&](int i) { return p->items.at(i).serverId == strServerId && p->items.at(i).clipId == text; };
        int deletedBefore = 0;  // entries of the clip before the next item
        int next = -1;
        int remaining = 0;
        for (int i = 0; i < p->items.size(); ++i) {
            if (isDeleted(i)) {
                if (next < 0)
                    ++deletedBefore;
                continue;
            }
            ++remaining;
            if (i > active && next < 0)
                next = i;
        }
        const int pos = next >= 0 ? next - deletedBefore : remaining - 1;
        c->setActivePos(qMax(0, pos));
    }
    const QList<ClipLoc> changed = PlaylistMng::instance()->removeClipFromPlaylists(ServerClipId(strServerId, text));
    for (const std::shared_ptr<PlaylistController> &c : ctrls)
        if (changed.contains(c->curLocation()))
            c->refreshPlaylistView(c->storyBoard() != nullptr, false, true);
    if (strServerId == m_strLocalServerId) {
        if (m_cutout)
            m_cutout->deleteClip(iClip);
        updateClipNameTargets();
    }
    if (strServerId == m_strLocalServerId && !m_mapClearingClips.isEmpty() && m_mapClearingClips.contains(text)) {
        m_mapClearingClips[text] = false;
        if (ConfirmDialog *dialog = ConfirmDialog::current()) {
            int done = 0;
            for (bool pending : m_mapClearingClips)
                done += pending ? 0 : 1;
            const int total = m_mapClearingClips.size();
            dialog->showMessage(QStringLiteral("Clear all clips (%1/%2)").arg(done).arg(total));
            if (done >= total)
                dialog->done(0);
        }
    }
    if (m_pBrowser) {
        m_pBrowser->updateBankClip(iClip);
        m_pBrowser->updateCamClip(iClip);
        if (m_localCursor.loc.bank == 8)
            m_pBrowser->updateClipLabels();
    }
    updatePanelClipKeyLed(iClip);
    refreshAllSoftKeys();
}

void MainController::copyClipDone(ClipNum, ClipNum iDstClip)
{
    if (m_pBrowser) {
        m_pBrowser->updateBankClip(iDstClip);
        m_pBrowser->updateCamClip(iDstClip);
    }
    updatePanelClipKeyLed(iDstClip);
    refreshAllSoftKeys();
    refreshClip(m_strLocalServerId, iDstClip);
}

void MainController::moveClipDone(QString strServerId, ClipNum iSrcClip, ClipNum iDstClip)
{
    PlaylistMng::instance()->removeClipFromPlaylists(ServerClipId(strServerId, iSrcClip.toString()));
    if (strServerId == m_strLocalServerId) {
        if (m_cutout)
            m_cutout->cutoutDataChanged(ServerClipId(strServerId, iSrcClip.toString()), CutoutCtrlKeyFrames());
        if (const std::shared_ptr<PanelController> main = mainPanel())
            if (main->action() == 1)
                if (PlaylistController *plCtrl = playlistControllerForPanel(main.get(), false))
                    plCtrl->refreshPlaylistView(false, false, true);
    }
    if (m_pBrowser) {
        if (strServerId == m_strLocalServerId) {
            m_pBrowser->updateBankClip(iSrcClip);
            m_pBrowser->updateBankClip(iDstClip);
        }
        if (strServerId == m_strNetworkServerId) {
            m_pBrowser->updateCamClip(iSrcClip);
            m_pBrowser->updateCamClip(iDstClip);
        }
    }
    if (strServerId == m_strLocalServerId) {
        updatePanelClipKeyLed(iSrcClip);
        updatePanelClipKeyLed(iDstClip);
    }
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
        if (isPgmClipLoaded(pgm.get(), strServerId, iSrcClip))
            pgm->loadClip(AppClipManager::instance()->getClip(strServerId, iDstClip), -1, 0, true);
    refreshAllSoftKeys();
    refreshClip(strServerId, iDstClip);
}

void MainController::clipTransferProgress(bool, ClipNum iLocalClip, ClipNum iRemoteClip, int iProgress)
{
    updatePanelClipKeyLeds(-1);
    if (m_pBrowser)
        for (const ClipNum &c : {iLocalClip, iRemoteClip}) {
            m_pBrowser->updateBankClip(c);
            m_pBrowser->updateCamClip(c);
        }
    if (iProgress <= 99)
        return;
    // A finished transfer changes what the panel of a channel on either
    // clip offers.
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms) {
        ChannelPanel *panel = pgm->m_pCtrlPanel;
        if (!panel || pgm->m_iSourceType != 2)
            continue;
        const ClipLoc &loc = pgm->m_clipNum.loc;
        if ((loc == iLocalClip.loc && loc.remote == iLocalClip.loc.remote) ||
            (loc == iRemoteClip.loc && loc.remote == iRemoteClip.loc.remote))
            panel->updateSoftKeys(false);
    }
}

void MainController::clipTransferProgress(ServerClipId srcClip, ServerClipId dstClip, int iProgress)
{
    for (const ServerClipId &id : {srcClip, dstClip}) {
        ClipNum num = ClipNum::fromString(id.clipId);
        if (!m_pBrowser)
            break;
        if (id.serverId == m_strLocalServerId) {
            m_pBrowser->updateBankClip(num);
        } else if (id.serverId == m_strNetworkServerId) {
            num.loc.remote = true;
            m_pBrowser->updateCamClip(num);
        }
    }
    for (const std::shared_ptr<PanelController> &panel : m_mapPanels)
        if (panel->m_strServerId == srcClip.serverId || panel->m_strServerId == dstClip.serverId)
            updatePanelClipKeyLeds(panel->id());
    if (iProgress > 99) {
        const ClipNum dst = ClipNum::fromString(dstClip.clipId);
        for (const std::shared_ptr<PgmController> &pgm : m_mapPgms) {
            ChannelPanel *panel = pgm->m_pCtrlPanel;
            if (panel && pgm->m_iSourceType == 2 && pgm->m_strClipServerId == dstClip.serverId &&
                pgm->m_clipNum.loc == dst.loc && pgm->m_clipNum.loc.remote == dst.loc.remote)
                panel->updateSoftKeys(false);
        }
    }
    // The network-copy run: the next item goes when one finishes or fails.
    ConfirmDialog *dialog = ConfirmDialog::current();
    const NetworkCopyItem item{srcClip.serverId, srcClip.clipId, dstClip.clipId};
    if (!dialog || !dialog->isVisible() || !m_networkCopyLoc.isValid() || dstClip.serverId != m_strLocalServerId ||
        !m_networkCopyQueue.contains(item))
        return;
    m_mapNetworkCopyProgress[item] = iProgress < 0 ? -2 : iProgress;
    if (iProgress >= 0 && iProgress <= 99) {
        showNetworkCopyProgress(srcClip.serverId, srcClip.clipId, iProgress);
        return;
    }
    m_networkCopyQueue.removeAll(item);
    if (m_networkCopyQueue.isEmpty()) {
        showNetworkCopyProgress(srcClip.serverId, srcClip.clipId, iProgress);
        return;
    }
    sendNextNetworkCopy(iProgress);
}

void MainController::startNetworkCopyRun(const QList<NetworkCopyItem> &items, const ClipLoc &loc)
{
    m_networkCopyQueue = items;
    m_mapNetworkCopyProgress.clear();
    for (const NetworkCopyItem &item : items)
        m_mapNetworkCopyProgress.insert(item, -1);  // not started
    m_networkCopyLoc = loc;
    if (!m_networkCopyQueue.isEmpty())
        sendNextNetworkCopy(0);
}

// Copies the network clips of the main panel's playlist (or of the
// controller's own one) to free places of the local server and waits in the
// "Executing" window; what is still copying when it closes is cancelled.
void MainController::copyNetworkClipsToLocalPlaylist(bool bDummyOnly)
{
    const std::shared_ptr<PanelController> panel = mainPanel();
    PlaylistController *ctrl = panel ? playlistControllerForPanel(panel.get(), true) : nullptr;
    if (!ctrl)
        ctrl = m_mainPlaylistCtrl.get();
    if (!ctrl || !m_serverCtrl)
        return;
    m_networkCopyQueue.clear();
    m_mapNetworkCopyProgress.clear();
    const QVector<ServerClipId> clips = ctrl->localClipIds(bDummyOnly);
    if (clips.isEmpty())
        return;
    if (m_serverCtrl->getServerPortList(m_strLocalServerId).isEmpty()) {
        showConfirmDialog(QStringLiteral("Network/PL clip page is not assigned."), QStringLiteral("Error"), 4);
        return;
    }
    const QMap<ServerClipId, QString> localIds = m_serverCtrl->findFreeLocalClipIds(clips.toList());
    if (localIds.isEmpty()) {
        showConfirmDialog(QStringLiteral("Network clip page is full."), QStringLiteral("Error"), 4);
        return;
    }
    QList<NetworkCopyItem> items;
    for (const ServerClipId &clip : clips)
        if (localIds.contains(clip))
            items.append(NetworkCopyItem{clip.serverId, clip.clipId, localIds.value(clip)});
    const QPointer<PlaylistController> target(ctrl);
    startNetworkCopyRun(items, ctrl->curLocation());
    const NetworkCopyItem &first = items.first();
    const QString name = m_serverCtrl->getServerInfoCopy(first.srcServerId).name;
    showConfirmDialog(QStringLiteral("Copying network clips of [%7] to local\nCurrent [%1/%2]: %3%\nTotal: (%4/%5), "
                                     "Failed: %6")
                          .arg(name, first.srcClipId, QStringLiteral("0"), QStringLiteral("0"),
                               QString::number(items.size()), QStringLiteral("0"), m_networkCopyLoc.toString()),
                      QStringLiteral("Executing"), 4);
    // Copies under way are cancelled; not started, done and failed ones stay.
    bool anyDone = false;
    const QString local = m_strLocalServerId;
    for (auto it = m_mapNetworkCopyProgress.constBegin(); it != m_mapNetworkCopyProgress.constEnd(); ++it) {
        anyDone = anyDone || it.value() == 100;
        if (it.value() >= 0 && it.value() <= 99) {
            const QString dst = it.key().dstClipId;
            postManagerRequest([local, dst] {
                if (qvr::QVRMClient::instance())
                    qvr::QVRMClient::cancelClipTransfer(local, dst);
            });
        }
    }
    if (anyDone && target)
        QMetaObject::invokeMethod(
            target.data(), [target] { if (target) target->playlistChanged(4, -1, 0); }, Qt::QueuedConnection);
    m_networkCopyQueue.clear();
    m_mapNetworkCopyProgress.clear();
    m_networkCopyLoc = ClipLoc();
}

// Sends the first queued item away from the GUI thread; a refused request
// fails that item and the next one is tried.
void MainController::sendNextNetworkCopy(int shownProgress)
{
    if (m_networkCopyQueue.isEmpty())
        return;
    const NetworkCopyItem next = m_networkCopyQueue.first();
    const QString local = m_strLocalServerId;
    postManagerRequest([this, next, local, shownProgress] {
        QMap<QString, QString> map;
        map.insert(next.srcClipId, next.dstClipId);
        const bool sent =
            qvr::QVRMClient::instance() && qvr::QVRMClient::transferClips(next.srcServerId, local, map, 1) == 0;
        QMetaObject::invokeMethod(
            this, [this, next, sent, shownProgress] { networkCopySent(next, sent, shownProgress); },
            Qt::QueuedConnection);
    });
}

void MainController::networkCopySent(const NetworkCopyItem &item, bool sent, int shownProgress)
{
    // A run started meanwhile has its own items.
    if (m_networkCopyQueue.isEmpty() || !(m_networkCopyQueue.first() == item))
        return;
    if (sent) {
        showNetworkCopyProgress(item.srcServerId, item.srcClipId, 0);
        return;
    }
    m_mapNetworkCopyProgress[item] = -2;
    m_networkCopyQueue.removeFirst();
    if (m_networkCopyQueue.isEmpty())
        showNetworkCopyProgress(item.srcServerId, item.srcClipId, shownProgress);
    else
        sendNextNetworkCopy(shownProgress);
}

void MainController::showNetworkCopyProgress(const QString &srcServerId, const QString &srcClipId, int progress)
{
    int done = 0;
    int failed = 0;
    for (int p : m_mapNetworkCopyProgress) {
        done += p == 100 ? 1 : 0;
        failed += p == -2 ? 1 : 0;
    }
    const QString name = m_serverCtrl ? m_serverCtrl->getServerInfoCopy(srcServerId).name : QString();
    const QString text = QStringLiteral("Copying network clips of [%7] to local\nCurrent [%1/%2]: %3%\nTotal: (%4/%5), "
                                        "Failed: %6")
                             .arg(name, srcClipId, QString::number(qMax(0, progress)), QString::number(done),
                                  QString::number(m_mapNetworkCopyProgress.size()), QString::number(failed),
                                  m_networkCopyLoc.toString());
    if (const std::shared_ptr<PanelController> main = mainPanel())
        main->lcd().setTitle(text);
    else if (ConfirmDialog *dialog = ConfirmDialog::current())
        dialog->showMessage(text);
}

void MainController::clipUpdated(ClipNum iClip)
{
    if (m_pBrowser) {
        m_pBrowser->updateBankClip(iClip);
        m_pBrowser->updateCamClip(iClip);
    }
    updatePanelClipKeyLed(iClip);
    if (!m_pClipName || !m_pSetting)
        return;
    AppClipObj *local = AppClipManager::instance()->getLocalClip(iClip);
    if (!local)
        return;
    const bool edited = m_pSetting->m_iMetadataClipNameMode == 0 ? m_pClipName->editedClips().contains(local)
                                                                 : m_pClipName->editedClip() == local;
    if (edited)
        updateClipNameTargets();
}

void MainController::serverConnectStateChanged(bool) {}

namespace {
QString speedOverlayText(int iSpeed, int ratio, bool star)
{
    const double speed = ratio != 0 ? double(iSpeed) / ratio : double(iSpeed);
    const int whole = int(speed);
    QString text = (speed >= 1.0 || speed <= -1.0 || speed == 0.0) ? QString::number(whole)
                                                                     : QString::number(speed, 'f', 2);
    if (star)
        text.prepend(QLatin1Char('*'));
    return text;
}
}  // namespace

void MainController::pgmSpeedChanged(PgmNum iPgm, int iSpeed)
{
    const std::shared_ptr<PgmController> pgm = m_mapPgms.value(iPgm);
    if (!pgm)
        return;
    // Ratios below 1 count as 1 where they divide.
    int ratio = m_serverCtrl ? m_serverCtrl->portFrameRatio(pgm->m_iOutPort) : 1;
    if (ratio < 1)
        ratio = 1;
    const double speed = double(iSpeed) / ratio;
    const int whole = int(speed);
    // A play request waits for the port to reach its speed.
    if (pgm->m_bRunning && whole == pgm->m_iPlaySpeed)
        pgm->setOsdStatus(3, true);
    pgm->m_iCurSpeed = whole;
    if (DisplayMng *display = m_pBrowser ? m_pBrowser->displayMng() : nullptr) {
        const bool star = iSpeed == 100 && ratio > 1 && pgm->m_iStatus != 2 && pgm->m_iSourceType != 3;
        display->setOverlayText(iPgm, 6, speedOverlayText(iSpeed, ratio, star));
    }
}

void MainController::syncDone()
{
    updatePanelClipKeyLeds(-1);
    if (m_pBrowser) {
        m_pBrowser->stopSync();
        m_pBrowser->updateClipLabels();
        m_pBrowser->updateRemoteBanks();
    }
    m_bSyncing = false;
}

void MainController::captureCardUserBitsReceived(int iIndex, int iTc, int iUserBit)
{
    if (m_pSetting) {
        QMutexLocker lock(&m_pSetting->m_mutexTcXavc);
        if (m_pSetting->m_bIsTcFromXavc)
            return;
    }
    if (!m_serverCtrl)
        return;
    const QMap<int, int> cams = m_serverCtrl->localCamPortMap();
    for (auto it = cams.constBegin(); it != cams.constEnd(); ++it)
        if (it.value() == iIndex && it.key() != 0) {
            camUserBitsReceived(it.key(), iTc, iUserBit);
            return;
        }
    const QMap<int, int> pgms = m_serverCtrl->localPgmPortMap();
    for (auto it = pgms.constBegin(); it != pgms.constEnd(); ++it)
        if (it.value() == iIndex) {
            if (it.key() != 0)
                pgmUserBitsReceived(it.key(), iTc, iUserBit);
            return;
        }
}

void MainController::pgmUserBitsReceived(PgmNum iPgm, int iTc, int iUserBit)
{
    if (const std::shared_ptr<PgmController> pgm = m_mapPgms.value(iPgm))
        pgm->userBitsReceived(iTc, iUserBit);
}

void MainController::camUserBitsReceived(CamNum iCam, int iTc, int)
{
    m_mapCamTc[iCam] = iTc;
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
        if (pgm->m_iCam == iCam) {
            QMutexLocker lock(&pgm->m_mutexLtc);
            pgm->m_iLtc = iTc;
        }
}
