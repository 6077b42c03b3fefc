// The panels' playlists as far as the keyboard and the manager events need
// them: whether a panel works on a channel's playlist, starting its
// play-out and stepping it, and what a channel's load means for its panel.
// Panels keep their own playlist controller until the channel-playlist mode
// exists; the settings window's media gateway list comes from here too.
#include "MainController.h"

#include "ControllerLog.h"
#include "PanelCommands.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

namespace {

bool isTrimAction(int action) { return action == 23 || action == 24; }

}  // namespace

bool MainController::isPanelChannelBound(const PanelController *panel) const
{
    // In program/preview mode every panel works on its own playlist.
    return !(panel && m_pSetting && m_pSetting->PgmPrvMode);
}

bool MainController::isPanelPlaylistMode(const PanelController *panel) const
{
    return panel && panel->isPlaylistPanel();
}

bool MainController::startPanelPlayout(PanelController *panel)
{
    if (!panel)
        return false;
    if (panel->action() == 8) {
        PlaylistController *plCtrl = playlistControllerForPanel(panel, false);
        if (plCtrl && ((isTrimAction(plCtrl->action()) && !plCtrl->checkTrimRange(false)) ||
                       !plCtrl->isPlaylistComplete()))
            return false;
        panelPlaylistStep(panel);
    }
    return true;
}

void MainController::panelPlaylistStep(PanelController *panel)
{
    PanelCommands::attach(this)->panelPlaylistStep(panel);
}

void MainController::refreshPanelsOfPgm(PgmController *)
{
    // Without the channel-playlist mode a channel's load changes only which
    // browser controls the panels allow.
    PanelCommands::attach(this)->updateUiEnabled();
}

void MainController::panelSelectServer(PanelController *panel)
{
    PanelCommands::attach(this)->panelSelectServer(panel);
}

void MainController::prepareMelt(int) {}

// Asked before the storyboard or the key-frame list deletes everything. The
// dialog mirrors the main panel, whose ENTER and MENU answer it too; the
// asker needs the answer before the emission returns, hence a modal window.
bool MainController::slotShowConfirmDlg(const UIMode &iMode)
{
    return askConfirm(iMode == ClipBoard ? QStringLiteral("Delete all clips in this playlist, OK?")
                                         : QStringLiteral("Delete all key frames, OK?"));
}

void MainController::enablePlaylistOverwrite(bool bEnable)
{
    const std::shared_ptr<PanelController> panel = mainPanel();
    if (!panel) {
        if (m_mainPlaylistCtrl)
            m_mainPlaylistCtrl->enableOverwrite(bEnable);
        return;
    }
    PlaylistController *ctrl = playlistControllerForPanel(panel.get(), true);
    if (!ctrl)
        return;
    ctrl->enableOverwrite(bEnable);
    if (panel->m_bPortSync)
        return;
    // The panel follows the storyboard into playlist editing; a menu it had
    // open is closed afterwards.
    const bool menuWasOpen = panel->menuShown();
    PanelCommands::attach(this)->editPlaylistFromPanel(panel.get(), true);
    if (menuWasOpen)
        panel->toggleMenu();
}

void MainController::slotMeltPlaylist()
{
    ++m_iMeltRequests;
    idbg_api("[%04x] INFO <MainController> Melt playlist requested from the storyboard (panel %d).", logThreadId(),
             mainPanelId());
}

void MainController::mgwsReady()
{
    if (m_serverCtrl && m_pUISetting)
        m_pUISetting->slotInitMgws(m_serverCtrl->mediaGateways());
}

// A changed panel configuration: the panels start over on page 0, bank 0
// with their default playlists, and the browser with them.
void MainController::panelSyncConfigChanged()
{
    updateUiEnabled();
    updatePanelViews();
    if (!m_mainPlaylistCtrl)
        createPlaylistControllers();
    const QString browserServer = currentCursorServer();
    const int mainId = mainPanelId();
    for (const std::shared_ptr<PanelController> &panel : m_mapPanels) {
        if (panel->id() == mainId && panel->m_strServerId != browserServer && !panel->m_strServerId.isEmpty()) {
            // The main panel goes back to the local server; where it was is
            // kept as its remembered place.
            panel->cmd.storedLoc = ClipLoc(panel->m_iPage, panel->m_iBank, 0, false);
            panel->cmd.storedServerId = browserServer;
        }
        panel->m_iPage = 0;
        panel->m_iBank = 0;
        panel->m_iClipSelMode = 0;
        if (panel->id() == mainId && panel->m_strServerId != browserServer) {
            PanelCommands::attach(this)->applyPanelServer(panel.get());
            if (panel->action() != 1)
                PanelCommands::attach(this)->refreshPanel(panel.get());
        }
        panel->updateSoftKeys(false);
    }
    gotoPage(0);
    gotoBank(0);
    setControllerCamMode(0);
    resetPanelPlaylists();
}

// Panel 1 works on "PL11", panel 2 on "PL21" (unless it holds a playlist of
// the playlist bank), the browser alone on "PL31".
void MainController::resetPanelPlaylists()
{
    static const ClipLoc kPanel1 = ClipLoc::fromString(QStringLiteral("PL11"));
    static const ClipLoc kPanel2 = ClipLoc::fromString(QStringLiteral("PL21"));
    static const ClipLoc kBrowser = ClipLoc::fromString(QStringLiteral("PL31"));
    constexpr int kPlaylistBank = 9;
    if (m_mainPlaylistCtrl)
        m_mainPlaylistCtrl->disconnectPlaylist();
    for (const std::shared_ptr<PanelController> &panel : m_mapPanels) {
        const std::shared_ptr<PlaylistController> ctrl = panelPlaylistController(panel->id());
        if (!ctrl)
            continue;
        const ClipLoc before = ctrl->curLocation();
        ctrl->disconnectPlaylist();
        ClipLoc target(-1, -1, -1, false);
        if (panel->id() == 1)
            target = kPanel1;
        else if (panel->id() == 2)
            target = before.bank == kPlaylistBank || panel->isBlocked() ? before : kPanel2;
        // Only a panel that is up takes its playlist now.
        if (target.isValid() && isPanelConnected(panel->id()))
            ctrl->setCurPlaylist(target, true, true);
    }
    if (!anyPanelEnabled() && m_mainPlaylistCtrl)
        m_mainPlaylistCtrl->setCurPlaylist(kBrowser, true, true);
}
