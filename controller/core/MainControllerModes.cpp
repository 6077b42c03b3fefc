// What entering and leaving a UI mode does beyond the browser's own mode
// change, and the views that follow a cursor, page or server change. The
// panel menus of each mode come with the panel commands.
#include "MainController.h"

#include "AppClipManager.h"
#include "ClipName.h"
#include "MediaGatewayController.h"
#include "PanelCommands.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "UIBrowser.h"

void MainController::enterBankMode() { refreshServerView(currentCursorServer()); }

void MainController::enterClipBoardMode()
{
    if (m_pBrowser)
        PlaylistMng::instance()->updatePagePlaylists(m_pBrowser->page());
    if (m_mediaGateway)
        m_mediaGateway->refreshArchiveStatus(false);
    PanelCommands::attach(this)->enterMainPanelPlaylist();
}

void MainController::leaveClipBoardMode() { PanelCommands::attach(this)->leaveMainPanelPlaylist(); }

void MainController::leaveSettingsMode()
{
    saveSettingFiles();
    PanelCommands::attach(this)->leavePanelSettingsMode();
    // A pre-roll switched on in the view starts afresh: no channel keeps a
    // cue's pre-roll from before.
    if (m_iPrerollAtSettings == 0 && m_pSetting && m_pSetting->PrerollValue != 0)
        for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
            if (pgm)
                pgm->m_bPreroll = 0;
}

void MainController::runSettingsAction(PanelSettingsAction action)
{
    switch (action) {
    case kSettingsClearAllClips:
        prepareClearAllClips();
        break;
    case kSettingsToggleRecord:
        toggleRecordButton();
        break;
    case kSettingsCharacterSuper:
        if (m_pSetting)
            slotCharacterSuperChanged(m_pSetting->m_iCharacterSuper);
        break;
    case kSettingsExitApp:
        exit();
        break;
    }
}

// Leaving the clip-name editor keeps nothing.
void MainController::leaveClipNameMode() {}

// The panels' settings menu comes with the panel menus.
void MainController::enterPanelSettingsMode(PanelController *) {}

// The panels' per-mode key sets come with the panel menus.
void MainController::applyModeToPanels(int) {}

void MainController::updateUiEnabled() { PanelCommands::attach(this)->updateUiEnabled(); }

void MainController::refreshServerView(const QString &)
{
    // The browser's push frame comes with the network copy view.
    PanelCommands::attach(this)->updatePanelProtectLcd();
}

// The cut-out settings file is read by the cut-out work.
void MainController::loadCutoutSetting() { m_bCutoutSettingPending = false; }

// The monitors' layouts are sent by the monitor display work.
void MainController::resetMonitorOsd() {}
