// The checks that decide whether clips may be deleted or pasted, and the
// delete of a panel's clips after them.
#include "PanelCommands.h"

#include "AppClipManager.h"
#include "PgmController.h"
#include "PlaylistController.h"
#include "PortSyncSuspender.h"
#include "SettingData.h"
#include "PanelController.h"
#include "QVRMClient.h"
#include "XAVCServerController.h"

namespace {

// No transfer running: none (-1) or finished.
bool transferComplete(const AppClipObj *clip)
{
    return clip->transferProgress == -1 || clip->transferProgress >= 100;
}

}  // namespace

bool PanelCommands::isLocDeletable(const ClipNum &clip) const
{
    return isServerLocDeletable(localServerId(), clip.loc);
}

bool PanelCommands::isServerLocDeletable(const QString &serverId, const ClipLoc &loc) const
{
    AppClipManager *cache = AppClipManager::instance();
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    if (!cache)
        return true;
    for (const AppClipObj *clip : cache->getServerClipsAtLoc(serverId, loc)) {
        if (!clip || clip->clipState == 0)
            continue;
        // A clip of another server also needs that server available.
        if (clip->clipState != 2 || !transferComplete(clip) || !link || !link->isClipAvailable(clip))
            return false;
    }
    return true;
}

QVector<AppClipObj *> PanelCommands::pastableClips(const QVector<AppClipObj *> &clips) const
{
    // A clip has a task while its transfer runs: pastable are the made
    // clips whose transfer (if any) is done.
    QVector<AppClipObj *> out;
    for (AppClipObj *clip : clips)
        if (clip && clip->clipState == 2 && transferComplete(clip))
            out << clip;
    return out;
}

void PanelCommands::refreshPanelSoftKeys(int panelId)
{
    for (const std::shared_ptr<PanelController> &panel : m_mc->panelControllers())
        if (panelId == -1 || panel->id() == panelId)
            panel->updateSoftKeys(false);
}

void PanelCommands::deleteClipsFromPanel(PanelController *panel, const QVector<AppClipObj *> &clips)
{
    auto refuse = [panel] {
        if (panel)
            panel->beep();
    };
    if (isPlaylistModeActive() || !qvr::QVRMClient::instance()) {
        refuse();
        return;
    }
    const std::shared_ptr<XAVCServerController> link = m_mc->serverLink();
    QVector<AppClipObj *> ready;
    for (AppClipObj *clip : clips) {
        if (!clip)
            continue;
        if (clip->clipState == 1 || !link || !link->isClipAvailable(clip) || !transferComplete(clip)) {
            refuse();
            return;
        }
        ready << clip;
    }
    if (ready.isEmpty())
        return;
    QString server = ready.first()->serverIdText();
    QStringList ids;
    for (const AppClipObj *clip : ready)
        if (clip->serverIdText() == server)
            ids << clip->clipIdText;
    const QString local = localServerId();
    const int id = panel ? panel->id() : 0;
    if (panel)
        panel->claimPendingKey();
    // The manager's removal check for the local server and the delete both
    // wait for its answers: on the request worker.
    m_mc->postManagerRequest([this, local, server, ids, id] {
        const bool may = qvr::QVRMClient::instance() && qvr::QVRMClient::canRemoveClip(local, {});
        if (may)
            qvr::QVRMClient::clearClips(server, ids);
        QMetaObject::invokeMethod(
            this,
            [this, id, may] {
                const std::shared_ptr<PanelController> p = id ? m_mc->panelController(id) : nullptr;
                if (!p)
                    return;
                p->clearPendingKey();
                if (!may)
                    p->beep();
            },
            Qt::QueuedConnection);
    });
}

void PanelCommands::preparePanelPlaylist(PanelController *panel)
{
    PlaylistController *ctrl = panel ? m_mc->playlistControllerForPanel(panel, true) : nullptr;
    if (!ctrl)
        return;
    const SettingData *s = settings();
    // The channels are cued one after another: port sync off meanwhile.
    if (s && s->PgmPrvMode && qvr::QVRMClient::instance())
        PortSyncSuspender::enablePortSync(false);
    const QString local = localServerId();
    if (channelPlaylistMode(panel)) {
        // The panel plays its channel's own playlist.
        if (PgmController *pgm = m_mc->pgmControllerForPanel(panel)) {
            pgm->m_strClipServerId = local;
            ctrl->setPgmControllers(pgm, nullptr);
        }
    } else {
        connectPanelPlaylist(panel);
    }
    if (ctrl->curLocation().isValid()) {
        ctrl->setCurPlaylist(ctrl->curLocation(), true, false);
        ctrl->refreshPlaylistView(false, -1, true);
    }
    panel->cmd.playlistMode = true;
}
