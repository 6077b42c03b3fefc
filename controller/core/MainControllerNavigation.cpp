// The operator's position in the browser's rows: cursors, pages, banks, the
// UI mode change and the exit question; the network row and recording.
#include "MainController.h"

#include <QComboBox>
#include <QPushButton>

#include "AppClipManager.h"
#include "ClipName.h"
#include "ConfirmDialog.h"
#include "CutoutController.h"
#include "ControllerLog.h"
#include "KhErrLogApi.h"
#include "MediaGatewayController.h"
#include "PanelKeyLed.h"
#include "PanelLcdView.h"
#include "PgmController.h"
#include "Playlist.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "PanelCommands.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

bool MainController::isDialogFree() const
{
    if (m_disconnectedWindow && m_disconnectedWindow->isVisible())
        return false;
    if (ConfirmDialog *dialog = ConfirmDialog::current())
        if (dialog->isVisible())
            return false;
    if (!m_pUISetting || m_pUISetting->isVisible())
        return false;
    return m_iUIMode != Viewer && m_iUIMode != BigCutout;
}

bool MainController::isMoveBlocked() const
{
    if (m_iUIMode == ClipBoard)
        return true;
    for (const std::shared_ptr<PanelController> &p : m_mapPanels) {
        const int action = p->action();
        if (p->isPlaylistPanel() || action == 7 || action == 8 || action == 9)
            return true;
    }
    return false;
}

void MainController::cursorChanged(int iIndex, CamNum iCam)
{
    m_localCursor.loc.slot = iIndex;
    m_localCursor.camera = iCam;
    syncMainPanelWithBrowser();
    if (m_iUIMode == ClipName)
        updateClipNameTargets();
}

void MainController::cursorDbClicked(int, CamNum) { shortcutLoad(); }

void MainController::gotoPage(int iPage)
{
    m_localCursor.loc.page = iPage;
    if (m_pBrowser && (m_pBrowser->bank() == 9 || m_iUIMode == ClipBoard)) {
        PlaylistMng::instance()->updatePagePlaylists(iPage);
        if (m_mediaGateway)
            m_mediaGateway->refreshArchiveStatus(false);
    }
    if (m_pBrowser)
        m_pBrowser->setPage(iPage);
    syncMainPanelWithBrowser();
    updateClipNameTargets();
    refreshUpperServerView();
}

void MainController::refreshUpperServerView()
{
    if (m_pBrowser)
        refreshServerView(m_pBrowser->upServerBox()->currentData(Qt::UserRole).toString());
}

void MainController::gotoBank(int iBank)
{
    if (iBank == 9 && m_pBrowser) {
        PlaylistMng::instance()->updatePagePlaylists(m_pBrowser->page());
        if (m_mediaGateway)
            m_mediaGateway->refreshArchiveStatus(false);
    }
    if (m_pBrowser)
        m_pBrowser->setBank(iBank);
    m_localCursor.loc.bank = m_bLowerRow ? iBank + 1 : iBank;
    syncMainPanelWithBrowser();
    updateClipNameTargets();
    refreshUpperServerView();
}

void MainController::setCursorSlot(int slot, CamNum cam)
{
    if (m_pBrowser)
        m_pBrowser->setCurCursor(slot, cam);
    else
        cursorChanged(slot, cam);
}

void MainController::shortcutCursorUp()
{
    if (!isDialogFree())
        return;
    switch (m_iUIMode) {
    case Split:
        shortcutCursorUpSplit();
        break;
    case ClipBoard:
    case ClipName:
        shortcutCursorUpPlaylist();
        break;
    case NetWorkCopy:
        shortcutCursorUpNetwork();
        break;
    default:
        break;
    }
}

void MainController::shortcutCursorDown()
{
    if (!isDialogFree())
        return;
    switch (m_iUIMode) {
    case Split:
        shortcutCursorDownSplit();
        break;
    case ClipBoard:
    case ClipName:
        shortcutCursorDownPlaylist();
        break;
    case NetWorkCopy:
        shortcutCursorDownNetwork();
        break;
    default:
        break;
    }
}

void MainController::shortcutCursorUpSplit()
{
    int slot = m_localCursor.loc.slot;
    if (!m_bLowerRow) {
        slot = qMax(0, slot - 1);
    } else if (slot == 0) {
        slot = 9;
        m_localCursor.loc.bank -= 1;
        m_bLowerRow = false;
        if (m_pBrowser)
            m_pBrowser->clearDownBankCursor();
    } else {
        --slot;
    }
    m_localCursor.loc.slot = slot;
    setCursorSlot(slot, m_localCursor.camera);
}

void MainController::shortcutCursorDownSplit()
{
    int slot = m_localCursor.loc.slot;
    if (!m_bLowerRow) {
        if (slot < 9) {
            ++slot;
        } else {
            slot = 0;
            m_localCursor.loc.bank += 1;
            m_bLowerRow = true;
            if (m_pBrowser)
                m_pBrowser->clearBankCursor();
        }
    } else {
        slot = qMin(9, slot + 1);
    }
    m_localCursor.loc.slot = slot;
    setCursorSlot(slot, m_localCursor.camera);
}

void MainController::shortcutCursorUpNetwork()
{
    if (m_bNetworkRow) {
        if (m_networkCursor.loc.slot > 0) {
            m_networkCursor.loc.slot -= 1;
            if (m_pBrowser)
                m_pBrowser->setCurNetworkCursor(m_networkCursor.loc.slot, m_networkCursor.camera);
        } else {
            m_bNetworkRow = false;
            m_localCursor.loc.slot = 9;
            m_localCursor.camera = m_networkCursor.camera;
            if (m_pBrowser)
                m_pBrowser->clearNetworkBankCursor();
            setCursorSlot(9, m_localCursor.camera);
        }
    } else if (m_localCursor.loc.slot > 0) {
        m_localCursor.loc.slot -= 1;
        setCursorSlot(m_localCursor.loc.slot, m_localCursor.camera);
    }
}

void MainController::shortcutCursorDownNetwork()
{
    if (m_bNetworkRow) {
        if (m_networkCursor.loc.slot < 9) {
            m_networkCursor.loc.slot += 1;
            if (m_pBrowser)
                m_pBrowser->setCurNetworkCursor(m_networkCursor.loc.slot, m_networkCursor.camera);
        }
    } else if (m_localCursor.loc.slot < 9) {
        m_localCursor.loc.slot += 1;
        setCursorSlot(m_localCursor.loc.slot, m_localCursor.camera);
    } else {
        m_bNetworkRow = true;
        m_networkCursor.loc.slot = 0;
        m_networkCursor.camera = m_localCursor.camera;
        if (m_pBrowser) {
            m_pBrowser->clearBankCursor();
            m_pBrowser->setCurNetworkCursor(0, m_networkCursor.camera);
        }
    }
}

void MainController::shortcutCursorUpPlaylist()
{
    if (m_bLowerRow || m_bNetworkRow || m_localCursor.loc.slot <= 0)
        return;
    m_localCursor.loc.slot -= 1;
    setCursorSlot(m_localCursor.loc.slot, m_localCursor.camera);
}

void MainController::shortcutCursorDownPlaylist()
{
    if (m_bLowerRow || m_bNetworkRow || m_localCursor.loc.slot >= 9)
        return;
    m_localCursor.loc.slot += 1;
    setCursorSlot(m_localCursor.loc.slot, m_localCursor.camera);
}

// Left and right move the cursor of the row in use to another camera.
void MainController::moveCursorToCamera(int cam)
{
    if (m_iUIMode == Split || ((m_iUIMode == ClipBoard || m_iUIMode == ClipName) && !m_bLowerRow && !m_bNetworkRow)) {
        m_localCursor.camera = cam;
        setCursorSlot(m_localCursor.loc.slot, cam);
    } else if (m_iUIMode == NetWorkCopy) {
        if (m_bNetworkRow) {
            m_networkCursor.camera = cam;
            if (m_pBrowser)
                m_pBrowser->setCurNetworkCursor(m_networkCursor.loc.slot, cam);
        } else {
            m_localCursor.camera = cam;
            setCursorSlot(m_localCursor.loc.slot, cam);
        }
    }
}

void MainController::shortcutCursorLeft()
{
    if (!isDialogFree())
        return;
    const int cam = qMax(1, currentCursor().camera - 1);
    moveCursorToCamera(cam);
}

void MainController::shortcutCursorRight()
{
    if (!isDialogFree())
        return;
    int portCount = 4;
    if (m_pSetting) {
        QMutexLocker lock(&m_pSetting->m_mutex);
        portCount = m_pSetting->m_iPortCount;
    }
    const int cam = qMin(portCount == 7 ? 6 : 4, currentCursor().camera + 1);
    moveCursorToCamera(cam);
}

void MainController::shortcutPageUp()
{
    if ((m_pUISetting && m_pUISetting->isVisible()) || !m_pBrowser)
        return;
    if (!m_bNetworkRow)
        gotoPage(qMax(0, m_pBrowser->page() - 1));
    else
        gotoRemotePage(qMax(0, m_networkCursor.loc.page - 1));
}

void MainController::shortcutPageDown()
{
    if ((m_pUISetting && m_pUISetting->isVisible()) || !m_pBrowser)
        return;
    if (!m_bNetworkRow)
        gotoPage(qMin(9, m_pBrowser->page() + 1));
    else
        gotoRemotePage(qMin(9, m_networkCursor.loc.page + 1));
}

void MainController::shortcutBankUp()
{
    if ((m_pUISetting && m_pUISetting->isVisible()) || !m_pBrowser)
        return;
    if (!m_bNetworkRow)
        gotoBank(qMax(0, m_pBrowser->bank() - 1));
    else
        gotoRemoteBank(qMax(0, m_networkCursor.loc.bank - 1));
}

void MainController::shortcutBankDown()
{
    if ((m_pUISetting && m_pUISetting->isVisible()) || !m_pBrowser)
        return;
    if (!m_bNetworkRow) {
        const int bank = qMin(9, m_pBrowser->bank() + 1);
        if (bank == 9 && !m_pBrowser->bankButton(9)->isEnabled())
            return;
        gotoBank(bank);
    } else {
        const int bank = qMin(9, m_networkCursor.loc.bank + 1);
        if (bank == 9 && !m_pBrowser->remoteBankButton(9)->isEnabled())
            return;
        gotoRemoteBank(bank);
    }
}

void MainController::shortcutHome()
{
    if ((m_pUISetting && m_pUISetting->isVisible()) || !m_pBrowser)
        return;
    if (m_bNetworkRow) {
        gotoRemoteBank(0);
        m_pBrowser->cursorNetworkClicked(0, 1);
    } else {
        gotoBank(0);
        m_pBrowser->cursorClicked(0, 1);
    }
}

void MainController::shortcutEnd()
{
    if ((m_pUISetting && m_pUISetting->isVisible()) || !m_pBrowser)
        return;
    const bool network = m_bNetworkRow;
    const QString prefix = network ? QStringLiteral("m_lbB") : QStringLiteral("m_btnB");
    QPushButton *nine = network ? m_pBrowser->remoteBankButton(9) : m_pBrowser->bankButton(9);
    const int target = nine && nine->isEnabled() ? 9 : 8;
    for (int bank = 0; bank < 10; ++bank) {
        QPushButton *b = network ? m_pBrowser->remoteBankButton(bank) : m_pBrowser->bankButton(bank);
        if (!b)
            continue;
        bool ok = false;
        const int digit = b->objectName().mid(prefix.size()).toInt(&ok, 10);
        if (ok && (digit + 9) % 10 == target) {
            b->click();
            if (network)
                gotoRemoteBank(target);
            return;
        }
    }
}

void MainController::shortcutViewer()
{
    if (m_pBrowser)
        m_pBrowser->triggerShortcut(1);
}

void MainController::shortcutPlaylist()
{
    if (m_pBrowser)
        m_pBrowser->triggerShortcut(2);
}

void MainController::shortcutCutout()
{
    if (m_pBrowser)
        m_pBrowser->triggerShortcut(5);
}

void MainController::shortcutClipName()
{
    if (m_pBrowser)
        m_pBrowser->triggerShortcut(7);
}

void MainController::shortcutSplitOrNetwork()
{
    if (!m_pBrowser)
        return;
    int kind = m_iUIMode == Split ? 4 : (m_iUIMode == NetWorkCopy ? 0 : int(m_iLastSplitOrNetworkMode) - 1);
    if (kind < 0 || kind > 7)
        return;
    m_pBrowser->triggerShortcut(kind);
}

void MainController::shortcutAngles()
{
    // The settings window's angle options come with the settings window.
}

void MainController::shortcutToggleSetting()
{
    if (m_pUISetting && m_pUISetting->isVisible()) {
        prepareToChangeUIMode(m_iModeBeforeSettings);
        return;
    }
    if (isMoveBlocked() || m_iUIMode == Cutout || m_iUIMode == BigCutout || m_iRecTrainVisible.loadAcquire())
        return;
    // The window opens with the servers known; the manager's list follows
    // from the request worker.
    if (qvr::QVRMClient::instance())
        initServerList();
    prepareToChangeUIMode(Settings);
}

bool MainController::canChangeToUIMode(UIMode iMode)
{
    if (iMode != ClipBoard)
        return true;
    const std::shared_ptr<PanelController> panel = mainPanel();
    if (!panel || !m_pSetting || m_pSetting->LoadPlaylistMode == 0 || m_pSetting->m_iPanelMode != 0 ||
        m_pSetting->PgmPrvMode || !panel->m_selectedPlaylistLoc.isValid())
        return true;
    const QList<std::shared_ptr<PgmController>> pgms = pgmControllersOfPanel(panel.get());
    int controlled = 0;
    for (const std::shared_ptr<PgmController> &p : pgms)
        controlled += p->m_bCtrl ? 1 : 0;
    PgmController *pgm = pgmControllerForPanel(panel.get());
    if (controlled != 1 || !pgm ||
        PlaylistMng::instance()->isPlaylistAccessible(panel->m_selectedPlaylistLoc, pgm->m_iPgm))
        return true;
    panel->beep();
    return false;
}

void MainController::prepareToChangeUIMode(UIMode iMode)
{
    idbg_api("[%04x] INFO <MainController> Change UI Mode: old = %d, new = %d", logThreadId(), int(m_iUIMode),
             int(iMode));
    if (iMode == m_iUIMode)
        return;
    const UIMode old = m_iUIMode;
    const bool refreshLabels =
        (old == Split && iMode == NetWorkCopy) || ((old == NetWorkCopy || old == ClipBoard) && iMode == Split);
    if (iMode == Split && m_bNetworkRow) {
        m_bLowerRow = true;
        m_bNetworkRow = false;
        if (m_pBrowser)
            m_pBrowser->clearNetworkBankCursor();
        m_localCursor.loc.slot = m_networkCursor.loc.slot;
        m_localCursor.camera = m_networkCursor.camera;
        m_localCursor.loc.bank += 1;
        setCursorSlot(m_localCursor.loc.slot, m_localCursor.camera);
    } else if (iMode == NetWorkCopy && m_bLowerRow) {
        m_bLowerRow = false;
        m_bNetworkRow = true;
        if (m_pBrowser)
            m_pBrowser->clearDownBankCursor();
        m_networkCursor.loc.slot = m_localCursor.loc.slot;
        m_networkCursor.camera = m_localCursor.camera;
        m_localCursor.loc.bank -= 1;
        if (m_pBrowser)
            m_pBrowser->setCurNetworkCursor(m_networkCursor.loc.slot, m_networkCursor.camera);
    }
    auto applyAvailability = [this] {
        if (!m_pBrowser)
            return;
        const bool cutout = m_pSetting && m_pSetting->m_bCutoutMode;
        m_pBrowser->modeButton(Cutout)->setEnabled(cutout);
        m_pBrowser->modeButton(BigCutout)->setEnabled(cutout);
        m_pBrowser->modeButton(NetWorkCopy)->setEnabled(m_pBrowser->networkServerBox()->count() > 0);
    };
    applyAvailability();
    if (iMode == Settings) {
        if (m_pSetting)
            m_pSetting->m_bSettingsMode = true;
        m_iModeBeforeSettings = old;
        m_iPrerollAtSettings = m_pSetting ? m_pSetting->PrerollValue : 0;
        if (m_pBrowser)
            for (int m = Split; m <= ClipName; ++m)
                if (m != Settings)
                    m_pBrowser->modeButton(UIMode(m))->setEnabled(m == old);
    } else {
        if (m_pSetting)
            m_pSetting->m_bSettingsMode = false;
        const std::shared_ptr<PanelController> panel = mainPanel();
        if (iMode == ClipBoard && panel && panel->m_bPrvCtl) {
            if (!(m_pSetting && m_pSetting->PgmPrvMode))
                return;
            runPanelCommand(27, panel.get());
        }
    }
    const auto isCutout = [](UIMode m) { return m == Cutout || m == BigCutout; };
    if (old == ClipBoard)
        leavePlaylistMode();
    else if (isCutout(old) && !isCutout(iMode)) {
        if (m_cutout)
            m_cutout->done();
    } else if (old == Settings)
        leaveSettingsMode();
    else if (old == ClipName)
        leaveClipNameMode();
    m_iUIMode = iMode;
    if (m_pSetting)
        m_pSetting->m_iCurUIMode = iMode;
    if (old == Cutout || old == BigCutout)
        if (const std::shared_ptr<PanelController> panel = mainPanel())
            panel->updateSoftKeys(false);
    if (m_pBrowser)
        if (auto *view = qobject_cast<PanelLcdView *>(m_pBrowser->panelView()))
            view->setLayoutMode(iMode == Viewer || iMode == ClipName ? 1 : 0);
    if (iMode == Settings && old != Settings)
        PanelCommands::attach(this)->enterPanelSettingsMode();
    if (m_pBrowser) {
        m_pBrowser->switchUIMode(iMode);
        if (iMode != Settings) {
            for (UIMode m : {Split, Viewer, ClipBoard, ClipName})
                m_pBrowser->modeButton(m)->setEnabled(true);
            applyAvailability();
        }
    }
    applyModeToPanels(iMode);
    switch (iMode) {
    case Split:
        m_iLastSplitOrNetworkMode = Split;
        enterServerViewMode();
        break;
    case Viewer:
        enterServerViewMode();
        break;
    case NetWorkCopy:
        m_iLastSplitOrNetworkMode = NetWorkCopy;
        enterServerViewMode();
        break;
    case ClipBoard:
        // The playlist work starts as from the bank rows.
        m_iUIMode = Split;
        enterPlaylistMode();
        m_iUIMode = ClipBoard;
        break;
    case Settings:
        for (const std::shared_ptr<PanelController> &panel : m_mapPanels)
            enterPanelSettingsMode(panel.get());
        break;
    case ClipName:
        if (m_pClipName) {
            m_pClipName->viewButton(0)->setChecked(true);
            m_pClipName->viewButton(1)->setChecked(false);
        }
        updateClipNameTargets();
        updateAllPgmInfo();
        break;
    case Cutout:
    case BigCutout:
        if (!isCutout(old)) {
            if (m_cutout)
                m_cutout->attachToPgmView(m_pBrowser,
                                          m_pBrowser ? qobject_cast<QWidget *>(m_pBrowser->viewer(0)) : nullptr);
            if (m_bCutoutSettingPending)
                loadCutoutSetting();
            if (const std::shared_ptr<PanelController> panel = mainPanel())
                panel->updateSoftKeys(false);
            if (m_cutout)
                m_cutout->setCutoutInfo();
        }
        break;
    default:
        break;
    }
    if (iMode == ClipBoard && m_pBrowser) {
        // With one output channel its flag goes to the second view's button.
        const std::shared_ptr<PgmController> first = m_mapPgms.value(1);
        const std::shared_ptr<PgmController> second = m_mapPgms.value(2);
        if (pgmCount() < 2) {
            if (first)
                m_pBrowser->loopPlayButton(false)->setChecked(first->m_bLoopPlay);
        } else {
            if (first)
                m_pBrowser->loopPlayButton(true)->setChecked(first->m_bLoopPlay);
            if (second)
                m_pBrowser->loopPlayButton(false)->setChecked(second->m_bLoopPlay);
        }
    }
    updateUiEnabled();
    if (m_pBrowser && refreshLabels)
        m_pBrowser->updateClipLabels();
    if (m_pBrowser && (old == Viewer) != (iMode == Viewer))
        m_pBrowser->displayMng()->refreshPgmViewers(iMode == Viewer);
}

bool MainController::exit()
{
    if (!showConfirmDialog(QStringLiteral("Do you really want to exit?"), QStringLiteral("Confirm"), 2))
        return false;
    if (m_serverCtrl) {
        m_serverCtrl->enableDualPortEffect(false);
        m_serverCtrl->enablePgmPrvMode(false, true);
    }
    if (showConfirmDialog(QStringLiteral("Do you want to stop recording and close all ports?"),
                          QStringLiteral("Confirm"), 2)) {
        qvr::QVRMClient::stopRecord(m_strLocalServerId, false);
        if (qvr::QVRMClient *client = qvr::QVRMClient::instance()) {
            idbg_api("[%04x] INFO <QVRMClient> Close All Ports: [%s]", logThreadId(),
                     m_strLocalServerId.toUtf8().constData());
            QByteArray payload;
            QDataStream s(&payload, QIODevice::WriteOnly);
            qvr::setupStream(s);
            s << m_strLocalServerId;
            client->sendRequest(29, payload, true);
        }
    }
    quit();
    return true;
}

void MainController::remoteCursorChanged(int iIndex, CamNum iCam)
{
    m_networkCursor.loc.slot = iIndex;
    m_networkCursor.camera = iCam;
    updateClipNameTargets();
}

void MainController::angleModeChanged(int iMode)
{
    if (m_pBrowser)
        m_pBrowser->slotPortCountChanged(iMode);
    refreshServerView(m_strLocalServerId);
    if (m_pBrowser)
        refreshServerView(m_pBrowser->networkServerBox()->currentData(Qt::UserRole).toString());
}

void MainController::gotoRemotePage(int iPage)
{
    m_networkCursor.loc.page = iPage;
    if (m_networkCursor.loc.bank == 9) {
        PlaylistMng::instance()->updateRemotePagePlaylists(iPage);
        if (m_mediaGateway)
            m_mediaGateway->refreshArchiveStatus(false);
    }
    if (m_pBrowser)
        m_pBrowser->setRemotePage(iPage);
}

void MainController::gotoRemoteBank(int iBank)
{
    if (iBank == 9) {
        PlaylistMng::instance()->updateRemotePagePlaylists(m_networkCursor.loc.page);
        if (m_mediaGateway)
            m_mediaGateway->refreshArchiveStatus(false);
    }
    m_networkCursor.loc.bank = iBank;
    if (m_pBrowser)
        m_pBrowser->setRemoteBank(iBank);
}

// The local server's clip list is asked for on the request worker; the
// question comes with the answer.
void MainController::prepareClearAllClips()
{
    const QString server = m_strLocalServerId;
    postManagerRequest([this, server] {
        QVector<qvr::ClipInfo> clips;
        if (qvr::QVRMClient::instance())
            qvr::QVRMClient::getClipsOfServer(server, &clips);
        QMetaObject::invokeMethod(
            this, [this, clips] { askClearAllClips(clips); }, Qt::QueuedConnection);
    });
}

void MainController::askClearAllClips(const QVector<qvr::ClipInfo> &clips)
{
    QVector<int> protectedPages;
    if (!clips.isEmpty()) {
        const QString id = qvr::serverIdText(clips.first().serverSerial);
        if (m_pSetting)
            for (const XAVServerConfig &c : m_pSetting->m_vecServers)
                if (c.id == id)
                    protectedPages = c.protectedPages;
    }
    QString question = protectedPages.isEmpty() ? QStringLiteral("Do you want to clear all the clips?")
                                                : QStringLiteral("Do you want to clear clips except protected clips?");
    if (m_serverCtrl && m_serverCtrl->hasRunningTransfers())
        question = QStringLiteral("Network copy and/or archive are excuting.\nDo you really want to excute all the clips?");
    if (showConfirmDialog(question, QStringLiteral("Confirm"), 2))
        emit sigClearAllClips();
}

void MainController::setMGIpAddress(QString strId, QString strIp)
{
    if (!m_mediaGateway)
        return;
    m_mediaGateway->setGateway(strId, strIp);
    if (MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance()) {
        client->setGatewayAddress(strIp);
        client->getServers(nullptr);
        client->getDrives();
    }
}

void MainController::toggleRecordButton()
{
    if (m_bRecording) {
        qvr::QVRMClient::stopRecord(m_strLocalServerId, false);
        return;
    }
    startRecordingWhenModeAgrees();
}

void MainController::recordStateChanged(QString strServerId, bool bRecording, QMap<PortNo, bool> portsRecordingState)
{
    if (!portsRecordingState.isEmpty())
        return;
    if (strServerId == m_strLocalServerId) {
        if (bRecording && m_serverCtrl) {
            // New record trains: the channels live on the local cameras read
            // their recording ports again at their next live operation.
            for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
                if (pgm->m_strLiveServerId == m_strLocalServerId && pgm->m_iRecTrainMode == 0)
                    pgm->m_recordTrains.clear();
        }
        m_bRecording = bRecording;
        if (m_pUISetting)
            m_pUISetting->recordButton()->setText(bRecording ? QStringLiteral("Stop") : QStringLiteral("Start"));
        for (auto it = m_mapPanels.constBegin(); it != m_mapPanels.constEnd(); ++it) {
            PanelController *p = it.value().get();
            if (it.key() < 3 && isPanelConnected(it.key()) && (!p->keyFilterOn() || p->keyFlag(4)))
                setPanelKeyLed(4, bRecording ? 0 : 2, false, it.key());
        }
        if (m_pUISetting && m_pUISetting->isVisible())
            if (const std::shared_ptr<PanelController> panel = mainPanel())
                panel->updateSoftKeys(false);
    }
    if (m_pBrowser)
        for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
            if (pgm->m_strLiveServerId == strServerId)
                m_pBrowser->enableLiveButton(pgm->m_iPgm, bRecording);
}

// A yes/no question on the main panel (mirrored on screen, not waited for)
// or, without one, in a dialog; onYes runs when it is answered yes.
void MainController::showPanelMessage(const QString &question, std::function<void()> onYes)
{
    const std::shared_ptr<PanelController> panel = mainPanel();
    if (panel && isPanelConnected(panel->id()) && !panel->isBlocked()) {
        PanelCommands *commands = PanelCommands::attach(this);
        commands->panelConfirm(
            panel.get(), question, [onYes](PanelController *) { onYes(); }, nullptr);
        commands->confirmOnMainPanel(panel.get(), false, -1);
        return;
    }
    if (showConfirmDialog(question, QStringLiteral("Confirm"), 2))
        onYes();
}

void MainController::prepareClearAllData()
{
    showPanelMessage(QStringLiteral("Do you want to Clear All Playlist/Cutout Data?"),
                     [this] { clearAllPlaylistAndCutoutData(); });
}

void MainController::clearAllPlaylistAndCutoutData()
{
    if (m_cutout)
        m_cutout->clearAllData();
    PlaylistMng *repo = PlaylistMng::instance();
    QList<std::shared_ptr<Playlist>> playlists;
    {
        QMutexLocker lock(&repo->localLock);
        for (const std::shared_ptr<Playlist> &p : repo->localPlaylists) {
            p->clear(0);
            p->auxItem = PlaylistItem();
            playlists.append(p);
        }
    }
    for (const std::shared_ptr<Playlist> &p : playlists) {
        if (p->panelLockCount < 1)
            qvr::QVRMClient::deletePlaylist(m_strLocalServerId, p->location.toString());
        else if (m_serverCtrl)
            m_serverCtrl->updatePlaylist(p->toVflObject());
    }
}
