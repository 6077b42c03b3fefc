// Clips copied or moved from a panel's channel to a slot of its page and
// bank, and the clips of a slot deleted with CLEAR + F-key, each after a
// question on the panel. The manager's answers (may clips go, the delete
// itself) are asked off the GUI thread while the panel's keys wait.
#include "PanelCommands.h"

#include "AppClipManager.h"
#include "PanelController.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

constexpr int kKeyMenu = 1, kKeyEnter = 3, kKeyA = 16, kKeyB = 17, kKeyD = 19;
constexpr int kCopy = 0, kMove = 1;
constexpr int kFollowUpAsked = 11;

SoftKeyInfo label(const QString &text, bool highlighted)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    info.highlighted = highlighted;
    return info;
}

QString cameraLetters(const QVector<AppClipObj *> &clips)
{
    QString out;
    for (const AppClipObj *clip : clips)
        out += QChar('A' + clip->cameraIndex) + QLatin1Char(' ');
    return out;
}

bool transferRunning(const AppClipObj *clip) { return clip->transferProgress >= 0 && clip->transferProgress <= 99; }

}  // namespace

QString PanelCommands::serverSuffix(const QString &serverId) const
{
    if (serverId.isEmpty() || serverId == localServerId())
        return QString();
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    const QString name = link ? link->getServerInfoCopy(serverId).name : QString();
    return QStringLiteral(" / ") + (name.isEmpty() ? serverId : name);
}

QVector<AppClipObj *> PanelCommands::copyMoveClips(PanelController *panel, bool idleOnly) const
{
    QVector<AppClipObj *> clips = panelSourceClips(panel);
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (idleOnly && link) {
        QVector<AppClipObj *> idle;
        for (AppClipObj *clip : clips)
            if (link->isClipIdle(clip))
                idle << clip;
        clips = idle;
    }
    return clips;
}

bool PanelCommands::moveAllowed(PanelController *panel) const
{
    const QVector<AppClipObj *> clips = panelSourceClips(panel);
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (clips.isEmpty() || !link)
        return false;
    const QString panelServer = panelOnLocalServer(panel) ? localServerId() : panel->m_strServerId;
    if (!link->isClipAvailable(clips.first()) || clips.first()->serverIdText() != panelServer)
        return false;
    if (panel->m_iClipSelMode == 0)
        return link->isClipIdle(clips.first());
    for (const AppClipObj *clip : clips)
        if (!link->isClipIdle(clip))
            return false;
    return true;
}

void PanelCommands::startPanelCopyMove(PanelController *panel, int slot)
{
    if (!panel)
        return;
    panel->m_iIndex = slot;
    const QVector<AppClipObj *> clips = panelSourceClips(panel);
    if (clips.isEmpty())
        return;
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    const QString panelServer = panelOnLocalServer(panel) ? localServerId() : panel->m_strServerId;
    for (AppClipObj *clip : clips) {
        const bool hfrData = clip->codec == 8 && clip->serverNumber == 0;
        if ((clip->serverIdText() != panelServer && clip->clipState != 2) ||
            (hfrData && link && !link->isHfrClipUsable(clip))) {
            panel->beep();
            return;
        }
    }
    panel->setAction(2);
    panel->clearKeyFlags();
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->setKeyFlags(kKeyA, kKeyD);
    if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
        module->pushLedState(panel->id());
    panel->enableKeyFlags();
    PanelLcdState &st = panel->lcdState();
    st.m_strMsg = QStringLiteral("[MENU] Cancel \t [ENTER] OK");
    emit st.sigMsgChanged();
    panel->cmd.copyMode = kCopy;
    auto choose = [this](PanelController *p, int mode) {
        p->cmd.copyMode = mode;
        showCopyMoveTitle(p);
        p->updateSoftKeys(false);
    };
    panel->setSoftKey(0, 0, [choose](PanelController *p) { choose(p, kCopy); },
                      [this](PanelController *p) {
                          if (!p->menuShown())
                              setLed(p, kKeyA, p->cmd.copyMode == kCopy ? 0 : 2, false);
                          return label(QStringLiteral("Copy"), p->cmd.copyMode == kCopy);
                      });
    if (moveAllowed(panel))
        panel->setSoftKey(0, 1, [choose](PanelController *p) { choose(p, kMove); },
                          [this](PanelController *p) {
                              if (!p->menuShown())
                                  setLed(p, kKeyB, p->cmd.copyMode == kMove ? 0 : 2, false);
                              return label(QStringLiteral("Move"), p->cmd.copyMode == kMove);
                          });
    panel->setSoftKey(0, 3,
                      [this](PanelController *p) {
                          togglePanelCamMode(p, true);
                          showCopyMoveTitle(p);
                          p->updateSoftKeys(false);
                      },
                      [this](PanelController *p) {
                          if (!p->menuShown())
                              setLed(p, kKeyD, p->m_iClipSelMode, false);
                          return label(p->m_iClipSelMode == 0 ? QStringLiteral("CAM") : QStringLiteral("Clip"), true);
                      });
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) { refreshPanel(p); });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) { executePanelCopyMove(p); });
    setLed(panel, kKeyMenu, 0, true);
    setLed(panel, kKeyEnter, 0, true);
    showCopyMoveTitle(panel);
    confirmOnMainPanel(panel, false, -1);
}

void PanelCommands::showCopyMoveTitle(PanelController *panel)
{
    const bool move = panel->cmd.copyMode == kMove;
    const QVector<AppClipObj *> clips = copyMoveClips(panel, move);
    const AppClipObj *first = clips.value(0);
    const QString source = first ? ClipLoc(first->page, first->bank, first->slot).toString() : QString();
    const QString panelServer = panelOnLocalServer(panel) ? localServerId() : panel->m_strServerId;
    panel->lcd().setTitle(QStringLiteral("%1 \nFrom: %2%3 %4\nTo: %5%6")
                              .arg(move ? QStringLiteral("Move Clip") : QStringLiteral("Copy Clip"), source,
                                   first ? serverSuffix(first->serverIdText()) : QString(),
                                   QStringLiteral("CAM ") + cameraLetters(clips),
                                   ClipLoc(panel->m_iPage, panel->m_iBank, panel->m_iIndex).toString(),
                                   serverSuffix(panelServer)) +
                          QStringLiteral(" ?"));
}

void PanelCommands::executePanelCopyMove(PanelController *panel)
{
    const bool move = panel->cmd.copyMode == kMove;
    const QVector<AppClipObj *> clips = copyMoveClips(panel, move);
    const QString panelServer = panelOnLocalServer(panel) ? localServerId() : panel->m_strServerId;
    const ClipLoc destination(panel->m_iPage, panel->m_iBank, panel->m_iIndex);
    AppClipManager *cache = AppClipManager::instance();
    for (const AppClipObj *clip : clips) {
        const AppClipObj *there =
            cache ? cache->getClip(panelServer, ClipNum(destination, clip->cameraIndex + 1)) : nullptr;
        if (there && (there->clipState == 1 || there->clipState == 2)) {
            panel->beep();
            refreshPanel(panel);
            return;
        }
    }
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (!move) {
        if (link && !clips.isEmpty())
            link->transferClips(clips, panelServer, destination);
        refreshPanel(panel);
        return;
    }
    if (isPlaylistModeActive() || !qvr::QVRMClient::instance() || clips.isEmpty()) {
        panel->beep();
        return;
    }
    askRemovalThen(panel, panelServer, [this, destination, clips](PanelController *p) {
        const ClipNum dest(destination, 1);
        if (!confirmPanelMoveInUseClips(p, dest, clips))
            refreshPanel(p);
    });
}

void PanelCommands::askRemovalThen(PanelController *panel, const QString &serverId,
                                   std::function<void(PanelController *)> allowed)
{
    // The panel's keys wait for the manager's answer (command 1008).
    panel->claimPendingKey();
    const int id = panel->id();
    m_mc->postManagerRequest([this, id, serverId, allowed] {
        const bool may = qvr::QVRMClient::instance() && qvr::QVRMClient::canRemoveClip(serverId, {});
        QMetaObject::invokeMethod(
            this,
            [this, id, may, allowed] {
                const std::shared_ptr<PanelController> p = m_mc->panelController(id);
                if (!p)
                    return;
                p->clearPendingKey();
                if (!may) {
                    p->beep();
                    return;
                }
                allowed(p.get());
            },
            Qt::QueuedConnection);
    });
}

QStringList PanelCommands::clipsInUseByPlaylists(const QVector<AppClipObj *> &clips) const
{
    QStringList names;
    PlaylistMng *repo = PlaylistMng::instance();
    if (!repo)
        return names;
    QMutexLocker lock(&repo->localLock);
    for (const std::shared_ptr<Playlist> &pl : repo->localPlaylists)
        for (const PlaylistItem &item : pl->items)
            for (const AppClipObj *clip : clips)
                if (item.serverId == clip->serverIdText() && item.clipId == clip->clipIdText &&
                    !names.contains(clip->clipIdText))
                    names << clip->clipIdText;
    return names;
}

bool PanelCommands::confirmPanelMoveInUseClips(PanelController *panel, const ClipNum &dest,
                                               const QVector<AppClipObj *> &clips)
{
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (clipsInUseByPlaylists(clips).isEmpty()) {
        if (link)
            link->moveClipsTo(clips, dest.loc);
        return false;
    }
    panelConfirm(
        panel, QStringLiteral("Some clips are still in use by playlists, move them anyway?"),
        [link, clips, dest](PanelController *) {
            if (link)
                link->moveClipsTo(clips, dest.loc);
        },
        nullptr);
    confirmOnMainPanel(panel, false, -1);
    return true;
}

void PanelCommands::panelDeleteSlot(PanelController *panel, int slot)
{
    if (!panel)
        return;
    panel->m_iIndex = slot;
    const ClipLoc loc(panel->m_iPage, panel->m_iBank, slot);
    const QString server = panelOnLocalServer(panel) ? localServerId() : panel->m_strServerId;
    panel->m_selectedPlaylistLoc = loc;
    if (panel->m_iBank == 9) {
        confirmDeletePlaylist(panel, loc);
        return;
    }
    if (isPlaylistModeActive() || !qvr::QVRMClient::instance()) {
        panel->beep();
        return;
    }
    askRemovalThen(panel, server, [this, loc, server](PanelController *p) {
        AppClipManager *cache = AppClipManager::instance();
        QVector<AppClipObj *> clips;
        for (AppClipObj *clip : cache ? cache->getServerClipsAtLoc(server, loc) : QVector<AppClipObj *>())
            if (clip && clip->clipState != 0)
                clips << clip;
        for (const AppClipObj *clip : clips)
            if (transferRunning(clip)) {
                panelCancelNetworkCopy(p);
                return;
            }
        if (!isServerLocDeletable(server, loc) || clips.isEmpty() || serverHasEntry(server, loc.page)) {
            p->beep();
            return;
        }
        confirmDeleteInUseClips(p, loc, clips);
    });
}

void PanelCommands::confirmDeleteInUseClips(PanelController *panel, const ClipLoc &loc,
                                            const QVector<AppClipObj *> &clips)
{
    if (clipsInUseByPlaylists(clips).isEmpty()) {
        confirmDeleteClips(panel, loc, clips);
        return;
    }
    panelConfirm(panel, QStringLiteral("Some clips are still in use by playlists, delete them anyway?"),
                 [this, loc, clips](PanelController *p) {
                     p->setData(kFollowUpAsked, p->id() != m_mc->mainPanelId());
                     confirmDeleteClips(p, loc, clips);
                 },
                 nullptr);
    confirmOnMainPanel(panel, false, -1);
}

void PanelCommands::confirmDeleteClips(PanelController *panel, const ClipLoc &loc, const QVector<AppClipObj *> &clips)
{
    const QString server = clips.isEmpty() ? QString() : clips.first()->serverIdText();
    if (serverHasEntry(server, loc.page)) {
        panel->beep();
        if (panel->data(kFollowUpAsked).toBool())
            restorePanelAction(panel);
        return;
    }
    if (panel->id() < 3)
        if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance())
            module->setClutchMode(1, panel->id());
    panelConfirm(panel,
                 QStringLiteral("Delete Clip %1%2 %3 ?").arg(loc.toString(), serverSuffix(server), cameraLetters(clips)),
                 [this, clips](PanelController *p) {
                     p->setData(kFollowUpAsked, false);
                     deleteClipsFromPanel(p, clips);
                 },
                 nullptr);
    confirmOnMainPanel(panel, false, -1);
}

void PanelCommands::confirmDeletePlaylist(PanelController *panel, const ClipLoc &loc)
{
    PlaylistMng *repo = PlaylistMng::instance();
    if (!repo || !panelOnLocalServer(panel) || !repo->isPlaylistLoadable(loc)) {
        panel->beep();
        return;
    }
    panelConfirm(panel, QStringLiteral("Delete Playlist ") + loc.toString() + QStringLiteral(" ?"),
                 [this, loc](PanelController *p) {
                     PlaylistMng *r = PlaylistMng::instance();
                     if (!r || !r->isPlaylistLoadable(loc)) {
                         p->beep();
                         return;
                     }
                     r->resetPlaylist(loc);
                     const QString server = localServerId();
                     const QString id = loc.toString();
                     m_mc->postManagerRequest([server, id] {
                         if (qvr::QVRMClient::instance())
                             qvr::QVRMClient::deletePlaylist(server, id);
                     });
                     m_mc->updatePanelClipKeyLeds(-1);
                 },
                 nullptr);
    confirmOnMainPanel(panel, false, -1);
}

bool PanelCommands::isPanelDestinationFree(PanelController *panel) const
{
    AppClipManager *clips = AppClipManager::instance();
    if (!panel || !clips)
        return false;
    for (const AppClipObj *clip :
         clips->getServerClipsAtLoc(panelServer(panel), ClipLoc(panel->m_iPage, panel->m_iBank, panel->m_iIndex)))
        if (clip && (clip->clipState == 1 || clip->clipState == 2)) {
            panel->beep();
            return false;
        }
    return true;
}
