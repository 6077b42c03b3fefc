// A panel copies its playlist to the playlist location under its cursor, or
// starts a new playlist there. The manager creates the destination first;
// its answer comes back to the GUI thread while the panel's keys wait.
#include "PanelCommands.h"

#include "PanelController.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "RealPanelCtrlModule.h"
#include "XAVCServerController.h"

namespace {

constexpr int kKeyMenu = 1, kKeyEnter = 3, kKeyA = 16, kKeyD = 19;
constexpr int kCopy = 0, kNewPlaylist = 2;

SoftKeyInfo label(const QString &text, bool highlighted)
{
    SoftKeyInfo info;
    info.valid = true;
    info.text = text;
    info.highlighted = highlighted;
    return info;
}

}  // namespace

ClipLoc PanelCommands::copyPlaylistSource(PanelController *panel) const
{
    PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false);
    return ctrl ? ctrl->curLocation() : ClipLoc();
}

void PanelCommands::panelCopyPlaylistMenu(PanelController *panel)
{
    if (!panel || panel->action() == 7 || !m_mc->playlistControllerForPanel(panel, false))
        return;
    panel->setAction(7);
    panel->setKeyFlag(kKeyMenu);
    panel->setKeyFlag(kKeyEnter);
    panel->setKeyFlags(kKeyA, kKeyD);
    panel->enableKeyFlags();
    if (RealPanelCtrlModule *module = panel->id() < 3 ? RealPanelCtrlModule::instance() : nullptr)
        module->pushLedState(panel->id());
    setLed(panel, kKeyMenu, 0, true);
    setLed(panel, kKeyEnter, 0, true);
    auto modeKey = [this](int key, int mode, const QString &text) {
        return std::make_pair(
            PanelController::KeyAction([this, mode](PanelController *p) {
                p->cmd.copyMode = mode;
                updateCopyPlaylistTitle(p);
                p->updateSoftKeys(false);
            }),
            PanelController::LabelProvider([this, key, mode, text](PanelController *p) {
                if (!p->menuShown())
                    setLed(p, key, p->cmd.copyMode == mode ? 0 : 2, p->cmd.copyMode == mode);
                return label(text, p->cmd.copyMode == mode);
            }));
    };
    const auto copy = modeKey(kKeyA, kCopy, QStringLiteral("Copy Playlist"));
    const auto fresh = modeKey(kKeyD, kNewPlaylist, QStringLiteral("New Playlist"));
    panel->setSoftKey(0, 0, copy.first, copy.second);
    panel->setSoftKey(0, 3, fresh.first, fresh.second);
    panel->setKeyHandler(kKeyMenu, [this](PanelController *p) { cancelCopyPlaylist(p); });
    panel->setKeyHandler(kKeyEnter, [this](PanelController *p) { panelCopyPlaylistEnter(p); });
    updateCopyPlaylistTitle(panel);
    confirmOnMainPanel(panel, false, -1);
}

void PanelCommands::updateCopyPlaylistTitle(PanelController *panel)
{
    const QString destination = panel->m_selectedPlaylistLoc.toString();
    panel->lcd().setTitle(panel->cmd.copyMode == kNewPlaylist
                              ? QStringLiteral("Select New Playlist ") + destination + QStringLiteral(" ?")
                              : QStringLiteral("Copy Playlist ") + copyPlaylistSource(panel).toString() +
                                    QStringLiteral(" to Playlist ") + destination + QStringLiteral(" ?"));
    PanelLcdState &st = panel->lcdState();
    st.m_strMsg = QStringLiteral("[MENU] Cancel\t\t[ENTER] OK");
    emit st.sigMsgChanged();
}

void PanelCommands::cancelCopyPlaylist(PanelController *panel)
{
    const bool onPlaylist = panel->cmd.playlistMode || m_mc->isPanelPlaylistMode(panel);
    if (onPlaylist && panel->m_iPrvCtlState == 0) {
        panel->setAction(1);
        enterPanelPlaylistEdit(panel);
    } else {
        refreshPanel(panel);
    }
    m_mc->updatePanelClipKeyLeds(-1);
}

void PanelCommands::panelCopyPlaylistEnter(PanelController *panel)
{
    PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, true);
    const ClipLoc destination = panel->m_selectedPlaylistLoc;
    const QString server = localServerId();
    if (!ctrl || !qvr::QVRMClient::instance() || !destination.isValid()) {
        panel->keyPressed(kKeyMenu, -1);
        return;
    }
    // The panel's keys wait for the manager's answer.
    panel->claimPendingKey();
    const int id = panel->id();
    const QString playlistId = destination.toString();
    m_mc->postManagerRequest([this, id, server, playlistId] {
        const bool created = qvr::QVRMClient::instance() && qvr::QVRMClient::createPlaylist(server, playlistId);
        QMetaObject::invokeMethod(
            this, [this, id, created] { finishCopyPlaylist(id, created); }, Qt::QueuedConnection);
    });
}

void PanelCommands::finishCopyPlaylist(int panelId, bool created)
{
    const std::shared_ptr<PanelController> panel = m_mc->panelController(panelId);
    if (!panel)
        return;
    panel->clearPendingKey();
    PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel.get(), true);
    const ClipLoc source = copyPlaylistSource(panel.get());
    const ClipLoc destination = panel->m_selectedPlaylistLoc;
    PlaylistMng *repo = PlaylistMng::instance();
    bool copied = false;
    if (created && ctrl && repo) {
        const PgmController *channel = ctrl->firstPgm();
        const bool accessible = panel->m_iPrvCtlState != 0 || !channel ||
                                repo->isPlaylistAccessible(destination, channel->m_iPgm);
        if (!accessible) {
            panel->beep();
        } else {
            ctrl->setCurPlaylist(destination, true, true);
            if (panel->cmd.copyMode == kCopy) {
                repo->copyPlaylist(source, destination, localServerId());
                if (Playlist *pl = repo->getLocalPlaylist(destination)) {
                    if (const std::shared_ptr<XAVCServerController> link = m_mc->serverLink())
                        link->updatePlaylist(pl->toVflObject());
                    copied = !pl->items.isEmpty();
                }
            }
        }
    }
    panel->keyPressed(kKeyMenu, -1);
    if (copied)
        if (Playlist *pl = repo->getLocalPlaylist(destination))
            emit pl->sigPlaylistChanged(11, 0, 0);
}
