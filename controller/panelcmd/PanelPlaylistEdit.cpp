// Playlist editing and play-out driven from a panel.
#include "PanelCommands.h"

#include "PanelController.h"
#include "PlaylistController.h"

void PanelCommands::applyLeverToPlaylistEdit(PanelController *, int) {}

void PanelCommands::enterPanelPlaylistEdit(PanelController *panel)
{
    if (!panel || panel->action() != 9)
        return;
    if (PlaylistController *ctrl = m_mc->playlistControllerForPanel(panel, false))
        ctrl->exitPlayout(true);
    panel->setAction(8);
}
