// Clip copy and move by drag and drop: the browser asks whether a drag may
// start and where it may end, then hands over the drop.
#include "MainController.h"

#include "AppClipManager.h"
#include "PanelController.h"
#include "PgmController.h"
#include "PlaylistController.h"
#include "Playlist.h"
#include "PlaylistMng.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "QVRMClient.h"
#include "XAVCServerController.h"

namespace {

bool hasContent(const Playlist *p) { return p && (!p->items.isEmpty() || p->hasAuxClip()); }

}  // namespace

bool MainController::canCopyOrMove(ClipNum iClip)
{
    if (iClip.loc.isPlaylist()) {
        PlaylistMng *repo = PlaylistMng::instance();
        const QString server = iClip.loc.remote ? m_strNetworkServerId : m_strLocalServerId;
        return repo->hasPlaylistContent(iClip.loc) && hasContent(repo->getPlaylist(server, iClip.loc));
    }
    const AppClipObj *c = AppClipManager::instance()->getLocalClip(iClip);
    return c && (c->clipState == 1 || c->clipState == 2);
}

bool MainController::canCopyOrMove(QPair<QString, ClipNum> iClip)
{
    if (!iClip.second.loc.isPlaylist()) {
        const AppClipObj *c = AppClipManager::instance()->getClip(iClip.first, iClip.second);
        return c && (c->clipState == 1 || c->clipState == 2);
    }
    if (m_iUIMode != ClipBoard || iClip.first != m_strLocalServerId ||
        !PlaylistMng::instance()->hasPlaylistContent(iClip.second.loc))
        return false;
    return hasContent(PlaylistMng::instance()->getLocalPlaylist(iClip.second.loc));
}

bool MainController::canCopy(ClipNum iFromClip, ClipNum iToClip)
{
    if (!iFromClip.isValid() || !iToClip.isValid() || iFromClip.loc.isPlaylist() != iToClip.loc.isPlaylist())
        return false;
    PlaylistMng *repo = PlaylistMng::instance();
    AppClipManager *cache = AppClipManager::instance();
    if (iFromClip.loc.isPlaylist()) {
        const Playlist *dest = repo->getPlaylist(repo->currentServerId, iToClip.loc);
        if (dest && dest->panelLockCount > 0 && dest->cursor.insertMode == 2)
            return false;
        const QString sourceServer = iFromClip.loc.remote ? m_strNetworkServerId : m_strLocalServerId;
        if (m_serverCtrl && sourceServer != m_serverCtrl->localServerId() &&
            m_serverCtrl->localSettings().model == qvr::ServerSettings::kModelRXC7100)
            return false;
        if (m_iUIMode == Split && iToClip.loc.remote)
            return false;
        if (!repo->getPlaylist(sourceServer, iFromClip.loc) || repo->hasPlaylistContent(iToClip.loc))
            return false;
        const QString destServer = iToClip.loc.remote ? m_strNetworkServerId : m_strLocalServerId;
        return m_pSetting && destServer == m_pSetting->m_strLocalServerId;
    }
    if (m_iClipSelMode == 0) {
        const AppClipObj *from = cache->getLocalClip(iFromClip);
        const AppClipObj *to = cache->getLocalClip(iToClip);
        if (!from || !to || from->clipState != 2 || to->clipState == 1 || to->clipState == 2)
            return false;
        const QString destServer = iToClip.loc.remote ? m_strNetworkServerId : m_strLocalServerId;
        if (from->serverIdText() != destServer && from->codec == 8 && from->fileId == -1 && m_serverCtrl &&
            !m_serverCtrl->isHfrClipUsable(const_cast<AppClipObj *>(from)))
            return false;
        if ((iFromClip.loc.remote || iToClip.loc.remote) && !hasServerAt(m_iNetworkServerIndex))
            return false;
        return true;
    }
    if (m_iClipSelMode == 1) {
        const QVector<AppClipObj *> from = cache->getClipsOfAllCams(iFromClip.loc);
        const QVector<AppClipObj *> to = cache->getClipsOfAllCams(iToClip.loc);
        if (from.size() != to.size())
            return false;
        for (int i = 0; i < from.size(); ++i)
            if (from.at(i) && to.at(i) && from.at(i)->clipState == 2 && to.at(i)->clipState != 1 &&
                to.at(i)->clipState != 2)
                return true;
    }
    return false;
}

bool MainController::canMove(ClipNum iFromClip, ClipNum iToClip)
{
    const QString destServer = iToClip.loc.remote ? m_strNetworkServerId : m_strLocalServerId;
    if (isMoveBlocked() || !qvr::QVRMClient::instance() || !lastCanRemoveClipsAnswer(destServer))
        return false;
    AppClipObj *from = AppClipManager::instance()->getLocalClip(iFromClip);
    if (!from || uint(from->transferProgress) < 100u || !m_serverCtrl || !m_serverCtrl->isClipAvailable(from))
        return false;
    if (iFromClip.loc.isPlaylist() || m_iUIMode == ClipBoard)
        return false;
    if (from->serverIdText() != destServer || !m_serverCtrl->isClipIdle(from))
        return false;
    if (m_iClipSelMode == 1)
        for (AppClipObj *c : AppClipManager::instance()->getClipsOfAllCams(iFromClip.loc))
            if (c && (c->clipState == 1 || c->clipState == 2) && !m_serverCtrl->isClipIdle(c))
                return false;
    return canCopy(iFromClip, iToClip);
}

void MainController::copyOrMove(ClipNum iFromClip, ClipNum iToClip, bool bMove)
{
    if (iFromClip == iToClip)
        return;
    qDebug() << (bMove ? "move" : "copy") << " from " << iFromClip << " to " << iToClip;
    const bool remote = iFromClip.loc.remote || iToClip.loc.remote;
    AppClipManager *cache = AppClipManager::instance();
    if (!cache || !m_serverCtrl)
        return;
    if (m_iClipSelMode == 0) {
        AppClipObj *from = cache->getLocalClip(iFromClip);
        if (!from)
            return;
        if (!bMove) {
            if (!remote)
                m_serverCtrl->copyClipTo(from, iToClip);
            else if (hasServerAt(m_iNetworkServerIndex))
                m_serverCtrl->copyClipBetweenServers(from, currentServerConfig().id, iToClip);
            return;
        }
        if (!m_serverCtrl->isClipIdle(from))
            return;
        XAVCServerController *link = m_serverCtrl.get();
        confirmMoveInUseClips(mainPanel().get(), iToClip, {from}, [link, from, iToClip] { link->moveClipTo(from, iToClip); });
        return;
    }
    if (m_iClipSelMode != 1)
        return;
    const QVector<AppClipObj *> from = cache->getClipsOfAllCams(iFromClip.loc);
    const QVector<AppClipObj *> to = cache->getClipsOfAllCams(iToClip.loc);
    if (from.size() != to.size())
        return;
    QVector<AppClipObj *> candidates;
    for (int i = 0; i < from.size(); ++i)
        if (from.at(i) && to.at(i) && from.at(i)->clipState == 2 && to.at(i)->clipState != 1 &&
            to.at(i)->clipState != 2)
            candidates.append(from.at(i));
    if (candidates.isEmpty())
        return;
    if (!bMove) {
        if (remote) {
            if (!hasServerAt(m_iNetworkServerIndex))
                qDebug() << "invalid remote server: " << m_iNetworkServerIndex;
            else
                m_serverCtrl->copyClipsBetweenServers(candidates, currentServerConfig().id, iToClip.loc);
        } else {
            m_serverCtrl->copyClipsTo(candidates, iToClip.loc);
        }
        return;
    }
    for (AppClipObj *c : candidates)
        if (!m_serverCtrl->isClipIdle(c))
            return;
    XAVCServerController *link = m_serverCtrl.get();
    confirmMoveInUseClips(mainPanel().get(), iToClip, candidates,
                          [link, candidates, iToClip] { link->moveClipsTo(candidates, iToClip.loc); });
}

QPixmap MainController::dragImage(ClipNum) { return QPixmap(); }

void MainController::connectNetworkServer(int index, bool mainPanel, std::function<void(bool)> done)
{
    if (!hasServerAt(index)) {
        done(false);
        return;
    }
    const QString id = m_pSetting->m_vecServers.at(index).id;
    if (id == m_strNetworkServerId) {
        done(true);
        return;
    }
    m_strNetworkServerId = id;
    if (m_serverCtrl)
        m_serverCtrl->registerNotifications(0, id, 1033);
    if (mainPanel) {
        m_iNetworkServerIndex = index;
        if (AppClipManager *cache = AppClipManager::instance()) {
            cache->setNetworkServerId(id);
            cache->clearServerClips(id);
        }
    }
    const std::shared_ptr<XAVCServerController> link = m_serverCtrl;
    // The clip list waits for the manager: on the request worker.
    postManagerRequest([this, link, id, done] {
        const bool ok = link && link->requestServerClips(id, false);
        QMetaObject::invokeMethod(
            this,
            [this, ok, id, done] {
                // A server whose clips did not come is asked again next time.
                if (!ok && m_strNetworkServerId == id)
                    m_strNetworkServerId.clear();
                updatePanelClipKeyLeds(-1);
                done(ok);
            },
            Qt::QueuedConnection);
    });
}

// A playlist copied onto an empty playlist place of the local server: not
// onto a locked one, nor onto one another panel works on, nor from another
// server where the local server takes none.
void MainController::copyPlaylistTo(const ClipLoc &source, const ClipNum &destination, bool fromClipboard)
{
    if (!source.isValid() || !destination.loc.isValid() || !source.isPlaylist() || !destination.loc.isPlaylist())
        return;
    PlaylistMng *repo = PlaylistMng::instance();
    const QString destServer = destination.loc.remote ? m_strNetworkServerId : m_strLocalServerId;
    const QString sourceServer =
        fromClipboard ? m_strClipboardServerId : (source.remote ? m_strNetworkServerId : m_strLocalServerId);
    Playlist *dest = repo->getPlaylist(destServer, destination.loc);
    if (!dest || !repo->getPlaylist(sourceServer, source))
        return;
    const std::shared_ptr<PanelController> panel = mainPanel();
    const PlaylistController *panelCtrl = panel ? playlistControllerForPanel(panel.get(), false) : nullptr;
    const bool panelOnDest = panelCtrl && panelCtrl->curLocation() == destination.loc;
    const bool busy = dest->panelLockCount > 0 && !panelOnDest;
    const bool sourceTaken = sourceServer == m_strLocalServerId || !(m_pSetting && m_pSetting->isServerModeByte21());
    if (dest->cursor.busy || busy || !sourceTaken || repo->hasPlaylistContent(destination.loc))
        return;
    // A playlist a panel works on in overwrite mode stays as it is.
    if (dest->panelLockCount > 0 && dest->cursor.insertMode == 2)
        return;
    repo->copyPlaylist(source, destination.loc, sourceServer);
    if (m_serverCtrl)
        m_serverCtrl->updatePlaylist(dest->toVflObject());
    const bool accessFlags = repo->hasAccessFlags(destination.loc);
    if (dest->panelLockCount > 0 || accessFlags)
        emit dest->sigPlaylistChanged(11, -1, 0);
    if (panelOnDest && dest->panelLockCount > 0) {
        panel->setLcdPlaylist(dest);
        if (!accessFlags)
            panel->setLcdText(QStringLiteral("ActivePLPos:%1").arg(panelCtrl->activePos() - 1));
    }
    updatePanelClipKeyLeds(-1);
    if (m_pBrowser)
        m_pBrowser->updateClipLabels();
}

void MainController::slotCopyPL(ClipNum iFromClip, ClipNum iToClip) { copyPlaylistTo(iFromClip.loc, iToClip, false); }

bool MainController::canSharePlayOnChannel(int pgm, AppClipObj *clip)
{
    if (pgm == 2 && (!m_pSetting || m_pSetting->getPgmCount() < 2))
        pgm = 1;
    if (!clip || !m_serverCtrl || !pgmController(pgm))
        return false;
    const int port = m_serverCtrl->localPgmPortMap().value(pgm, -1);
    return m_serverCtrl->canSharePlay(port, clip->isNetworkCopy ? clip->sourceServerId : clip->serverIdText());
}

// The copy takes the clip's own id on the local server; the manager's
// answer is not shown, so the worker only sends the request.
void MainController::copyClipToLocal(AppClipObj *clip)
{
    if (!clip || !clip->isNetworkCopy || !m_serverCtrl)
        return;
    const QString local = m_serverCtrl->localServerId();
    QMap<QString, QString> map;
    map.insert(clip->sourceClipId, clip->clipIdText);
    sendTransferLater(clip->sourceServerId, local, map, 1);
}

void MainController::loadXAVC(QString strServerId, QString strClipId)
{
    AppClipObj *clip = AppClipManager::instance()->getClip(strServerId, ClipNum::fromString(strClipId));
    if (!clip)
        return;
    for (const std::shared_ptr<PgmController> &pgm : pgmControllersOfPanel(mainPanel().get()))
        if (pgm)
            pgm->loadClip(clip, -1, 2, true);
}
