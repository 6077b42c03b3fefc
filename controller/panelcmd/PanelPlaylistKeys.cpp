// PLST, ENTER, SHIFT+BROWSE and BROWSE: a panel enters its playlist, puts
// clips into it and switches its browse state.
#include "PanelCommands.h"

#include "AppClipManager.h"
#include "ControllerLog.h"
#include "PanelController.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "SettingData.h"

namespace {

constexpr int kLocked = 1, kFixed = 2;  // playlist edit states

bool isTrimAction(int action) { return action == 23 || action == 24; }

int editState(const PlaylistController *ctrl)
{
    const Playlist *pl = ctrl ? ctrl->curPlaylist() : nullptr;
    return pl ? pl->cursor.insertMode : 0;
}

}  // namespace

QPair<QString, ClipNum> PanelCommands::currentClipOfPanel(const PanelController *panel, bool preferSelection) const
{
    // Channels keep no clip selection of their own: the loaded clip counts.
    Q_UNUSED(preferSelection)
    const PgmController *pgm = m_mc->pgmControllerForPanel(panel);
    if (pgm && pgm->m_iSourceType == 2)
        return {pgm->m_strClipServerId, pgm->m_clipNum};
    for (const std::shared_ptr<PgmController> &other : channelsOf(panel))
        if (other->m_iSourceType == 2)
            return {other->m_strClipServerId, other->m_clipNum};
    ClipNum none;
    none.camera = 7;
    return {QString(), none};
}

void PanelCommands::connectPanelPlaylist(PanelController *panel)
{
    PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false);
    const QList<std::shared_ptr<PgmController>> pgms = channelsOf(panel);
    if (ctrl)
        ctrl->setPgmControllers(pgms.value(0).get(), pgms.value(1).get());
    const SettingData *s = settings();
    panel->cmd.partialControl =
        s && s->m_iPanelMode == 0 && controlledPgmCount(panel) < m_mc->pgmCount();
}

void PanelCommands::panelPlaylistKey(PanelController *panel)
{
    if (!panel || panel->m_bPrvCtl || panel->cmd.networkCopy)
        return;
    const int action = panel->action();
    if (action != 8 && action != 9)
        connectPanelPlaylist(panel);
    PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false);
    if (channelPlaylistMode(panel)) {
        PgmController *pgm = m_mc->pgmControllerForPanel(panel);
        if (!pgm)
            return;
        if (!m_mc->isPanelPlaylistMode(panel) || panel->m_iPrvCtlState != 0) {
            PlaylistMng *repo = PlaylistMng::instance();
            const ClipLoc loc = ctrl ? ctrl->curLocation() : ClipLoc();
            if (repo && repo->isPlaylistAccessible(loc, pgm->m_iPgm)) {
                panel->cmd.playlistMode = true;
                enterPanelPlaylistMode(panel);
            } else {
                panel->beep();
            }
            return;
        }
        if (!ctrl || !ctrl->isPlaylistComplete()) {
            panel->beep();
            return;
        }
        if (panel->id() == m_mc->mainPanelId())
            m_mc->prepareToChangeUIMode(ClipBoard);
        if (ctrl->action() != 0)
            ctrl->doAction(ctrl->action());
        panelPlaylistStep(panel);
        return;
    }
    if (!ctrl)
        return;
    if (panel->cmd.playlistMode && action != 8 && action != 9) {
        panel->cmd.playlistMode = false;
        panel->setAction(1);
        if (panel->id() == m_mc->mainPanelId())
            m_mc->prepareToChangeUIMode(Split);
    } else if (panel->cmd.playlistMode) {
        if (action == 8 && ctrl->action() != 0)
            ctrl->doAction(ctrl->action());
        if (!ctrl->isPlaylistComplete() || !ctrl->curPlaylist() || ctrl->curPlaylist()->items.isEmpty()) {
            panel->beep();
            return;
        }
        panelPlaylistAction(panel, 9);
        return;
    }
    panel->cmd.playlistMode = true;
    enterPanelPlaylistMode(panel);
}

void PanelCommands::enterPanelPlaylistMode(PanelController *panel)
{
    if (panel->id() == m_mc->mainPanelId()) {
        // The browser's playlist mode brings the main panel into its
        // playlist.
        if (m_mc->uiMode() != ClipBoard)
            m_mc->prepareToChangeUIMode(ClipBoard);
        else
            enterPanelPlaylistEdit(panel);
        return;
    }
    if (panel->action() == 8 || panel->action() == 9)
        return;
    if (!panelOnLocalServer(panel)) {
        panel->m_strServerId2.clear();
        panel->m_strServerId = localServerId();
        applyPanelServer(panel);
    }
    enterPanelPlaylistEdit(panel);
    updateUiEnabled();
}

void PanelCommands::panelPlaylistAction(PanelController *panel, int type)
{
    if (type == 7)
        panelCopyPlaylistMenu(panel);
    else if (type == 8)
        enterPanelPlaylistEdit(panel);
    else if (type == 9)
        panelPlaylistStep(panel);
}

void PanelCommands::panelAppendClip(PanelController *panel)
{
    PlaylistController *ctrl = panel ? m_mc->playlistControllerForPanel(panel, false) : nullptr;
    if (!ctrl)
        return;
    if (panel->cmd.playlistMode && panel->action() == 8 && ctrl->action() != 0) {
        // ENTER ends the running edit action (not a trim).
        if (!isTrimAction(ctrl->action())) {
            ctrl->doAction(ctrl->action());
            panel->updateSoftKeys(false);
        }
        return;
    }
    const bool channelPl = channelPlaylistMode(panel);
    if (panel->cmd.playlistMode && !channelPl) {
        if (editState(ctrl) != kLocked)
            ctrl->insertClipAt(true);
        return;
    }
    AppClipManager *clips = AppClipManager::instance();
    AppClipObj *clip = nullptr;
    if (!channelPl) {
        const QPair<QString, ClipNum> cur = currentClipOfPanel(panel, true);
        clip = clips && !cur.first.isEmpty() ? clips->getClip(cur.first, cur.second) : nullptr;
    } else if (const PgmController *pgm = m_mc->pgmControllerForPanel(panel)) {
        if (pgm->m_iSourceType == 2)
            clip = clips ? clips->getClip(pgm->m_strClipServerId, pgm->m_clipNum) : nullptr;
    }
    Playlist *pl = ctrl->curPlaylist();
    if (!ctrl->canAddClip(pl, clip)) {
        panel->beep();
        return;
    }
    if (pl)
        ctrl->insertItems(pl, pl->items.size(), {ctrl->makeItem(clip)}, 1, nullptr, false, true);
}

void PanelCommands::panelInsertClip(PanelController *panel)
{
    if (!panel || panel->action() == 9 || (panel->action() == 8 && channelsOf(panel).size() < 2))
        return;
    PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false);
    if (!ctrl)
        return;
    if (editState(ctrl) == kFixed) {
        panel->beep();
        return;
    }
    const bool channelPl = channelPlaylistMode(panel);
    if (panel->cmd.playlistMode && !channelPl) {
        ctrl->insertClipAt(false);
        return;
    }
    AppClipManager *clips = AppClipManager::instance();
    AppClipObj *clip = nullptr;
    if (!channelPl) {
        const QPair<QString, ClipNum> cur = currentClipOfPanel(panel, false);
        clip = clips && !cur.first.isEmpty() ? clips->getClip(cur.first, cur.second) : nullptr;
    } else if (const PgmController *pgm = m_mc->pgmControllerForPanel(panel)) {
        if (pgm->m_iSourceType == 2 && clips)
            clip = clips->getClip(pgm->m_strClipServerId, pgm->m_clipNum);
    }
    Playlist *pl = ctrl->curPlaylist();
    if ((!pl || editState(ctrl) == 0) && ctrl->canAddClip(pl, clip))
        ctrl->insertClipAtCursor(clip);
    else
        panel->beep();
}

void PanelCommands::panelBrowseKey(PanelController *panel)
{
    if (!panel)
        return;
    const int action = panel->action();
    const UIMode mode = m_mc->uiMode();
    if (action == 8 || action == 9 || mode == Cutout || mode == BigCutout) {
        PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false);
        if (ctrl && !isTrimAction(ctrl->action()))
            panel->toggleBrowse();
        return;
    }
    if (panel->cmd.playlistMode && panel->m_bPrvCtl)
        return;
    panel->toggleBrowse();
    if (!panel->browseOn()) {
        refreshPanel(panel);
        return;
    }
    // The search view takes the browse state over.
    panel->toggleBrowse();
    const int id = panel->id();
    QMetaObject::invokeMethod(this, [this, id] { emit panelBrowseSearchRequested(id, 0); }, Qt::QueuedConnection);
}

void PanelCommands::enterMainPanelPlaylist()
{
    const std::shared_ptr<PanelController> panel = m_mc->panelController(m_mc->mainPanelId());
    if (!panel || panel->isBlocked())
        return;
    connectPanelPlaylist(panel.get());
    if (channelPlaylistMode(panel.get())) {
        PgmController *pgm = m_mc->pgmControllerForPanel(panel.get());
        PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel.get(), false);
        PlaylistMng *repo = PlaylistMng::instance();
        if (!pgm || !ctrl || !repo || !repo->isPlaylistAccessible(ctrl->curLocation(), pgm->m_iPgm)) {
            panel->beep();
            return;
        }
    }
    preparePanelPlaylist(panel.get());
    panel->setAction(1);
    enterPanelPlaylistEdit(panel.get());
}

void PanelCommands::leaveMainPanelPlaylist()
{
    const std::shared_ptr<PanelController> panel = m_mc->panelController(m_mc->mainPanelId());
    if (!panel || panel->isBlocked() || m_bLeavingPlaylist)
        return;
    // Back to live (RECORD without recording) ends the playlist work; it may
    // change the UI mode again.
    m_bLeavingPlaylist = true;
    panelRecord(panel.get(), false);
    m_bLeavingPlaylist = false;
}
