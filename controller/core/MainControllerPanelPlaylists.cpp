// The panels' playlists as far as the keyboard and the manager events need
// them: whether a panel works on a channel's playlist, starting its
// play-out and stepping it, and what a channel's load means for its panel.
// Panels keep their own playlist controller until the channel-playlist mode
// exists; the settings window's media gateway list comes from here too.
#include "MainController.h"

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

void MainController::mgwsReady()
{
    if (m_serverCtrl && m_pUISetting)
        m_pUISetting->slotInitMgws(m_serverCtrl->mediaGateways());
}
