// What entering and leaving a UI mode does beyond the browser's own mode
// change, and the views that follow a cursor, page or server change. The
// panel menus of each mode come with the panel commands.
#include "MainController.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include "AppClipManager.h"
#include "ClipName.h"
#include "MediaGatewayController.h"
#include "PanelCommands.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistController.h"
#include "PlaylistMng.h"
#include "UIBrowser.h"

// Entering a server view: the network view takes the browser's network
// server (its clips asked for later, queued), the others the cursor's
// server.
void MainController::enterServerViewMode()
{
    if (m_iUIMode == NetWorkCopy && m_pBrowser) {
        const QComboBox *box = m_pBrowser->networkServerBox();
        const int index = box->currentIndex();
        if (index < 0)
            AppClipManager::instance()->clearServerClips(QString());
        else
            QMetaObject::invokeMethod(
                this, [this, index] { slotConnectServer(index); }, Qt::QueuedConnection);
        QPointer<UIBrowser> browser = m_pBrowser;
        QMetaObject::invokeMethod(
            this,
            [browser] {
                if (browser)
                    browser->updateRemoteBanks();
            },
            Qt::QueuedConnection);
        refreshServerView(index < 0 ? QString() : box->itemData(index, Qt::UserRole).toString());
    } else {
        refreshServerView(currentCursorServer());
    }
    if (m_pSetting && m_pSetting->PgmPrvMode)
        updateAllPgmInfo();
}

// Called while the stored mode still reads as the bank view.
void MainController::enterPlaylistMode()
{
    if (m_pBrowser)
        PlaylistMng::instance()->updatePagePlaylists(m_pBrowser->page());
    if (m_mediaGateway)
        m_mediaGateway->refreshArchiveStatus(false);
    const std::shared_ptr<PanelController> panel = mainPanel();
    // Playlists are the local server's: a browser on another server goes
    // back to it where the local server's kind asks for that.
    bool kindRead = false;
    const int localKind = m_strLocalServerId.left(2).toInt(&kindRead, 16);
    if (m_pBrowser && kindRead && localKind == 21) {
        QComboBox *box = m_pBrowser->upServerBox();
        const QString shown = box->currentData(Qt::UserRole).toString();
        const int local = box->findData(m_strLocalServerId, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!shown.isEmpty() && shown != m_strLocalServerId && local >= 0) {
            box->setCurrentIndex(local);
            if (panel) {
                panel->lcdState().m_strServer = QStringLiteral("Local");
                emit panel->lcdState().sigServerChanged();
            }
        }
    }
    if (panel && !panel->isBlocked()) {
        PanelCommands::attach(this)->enterMainPanelPlaylist();
        return;
    }
    // Without a panel the browser's own playlist is worked on; an empty
    // current playlist gives way to the browser's default one.
    if (!m_mainPlaylistCtrl)
        return;
    PlaylistMng *repo = PlaylistMng::instance();
    const ClipLoc current = m_mainPlaylistCtrl->curLocation();
    if (!current.isValid() || !repo->hasPlaylistContent(current)) {
        m_mainPlaylistCtrl->disconnectPlaylist();
        m_mainPlaylistCtrl->setCurPlaylist(ClipLoc::fromString(QStringLiteral("PL31")), true, true);
        updatePanelClipKeyLeds(-1);
    }
    m_mainPlaylistCtrl->loadCurrentPlaylist(-1, 0, false, -1);
}

void MainController::leavePlaylistMode()
{
    // With no mode stored, going back to live does not change the mode a
    // second time.
    const UIMode stored = m_iUIMode;
    m_iUIMode = UIModeNone;
    const std::shared_ptr<PanelController> panel = mainPanel();
    if (panel && !panel->isBlocked()) {
        PanelCommands::attach(this)->leaveMainPanelPlaylist();
        if (m_pBrowser) {
            m_pBrowser->updateClipLabels();
            // The loop buttons follow the channels; with one channel the
            // lower button stands for channel 1.
            const QList<std::shared_ptr<PgmController>> controlled = pgmControllersOfPanel(panel.get());
            const bool bound = PanelCommands::attach(this)->channelPlaylistMode(panel.get());
            const int channels = pgmCount();
            for (const std::shared_ptr<PgmController> &pgm : m_mapPgms) {
                if (!pgm || (bound && !(controlled.contains(pgm) && pgm->m_bCtrl)))
                    continue;
                const int area = pgm->m_iPgm == 1 && channels < 2 ? 2 : pgm->m_iPgm;
                if (area == 1 || area == 2)
                    m_pBrowser->loopPlayButton(area == 1)->setChecked(pgm->m_bLoopPlay != 0);
            }
        }
    } else if (m_mainPlaylistCtrl) {
        if (Playlist *pl = m_mainPlaylistCtrl->curPlaylist())
            pl->cursor.insertMode = 0;
        m_mainPlaylistCtrl->updateEditState(m_mainPlaylistCtrl->inPlayout() ? 1 : 0);
    }
    if (m_iUIMode == UIModeNone)
        m_iUIMode = stored;
}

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
