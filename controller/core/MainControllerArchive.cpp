// The main controller's side of the media gateway: the gateway's drives and
// folders in the settings window, the archive progress in the browser, and
// the archive action, which chooses for each clip between the manager's
// prepared archive and the direct archive from the server's storage.
#include "MainController.h"

#include <QComboBox>

#include "AppClipManager.h"
#include "AppClipObj.h"
#include "MediaGatewayController.h"
#include "Playlist.h"
#include "PlaylistMng.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

void MainController::connectMediaGatewaySignals()
{
    MediaGatewayController *mg = m_mediaGateway.get();
    if (m_pUISetting) {
        connect(m_pUISetting, &UISetting::sigSelectedDriveChanged, this, &MainController::selectedMGDriveChanged,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigRetrieveMGFolder, this, &MainController::retrieveMGFolder,
                Qt::UniqueConnection);
        connect(m_pUISetting, &UISetting::sigSetMGFolder, this, &MainController::setMGFolder, Qt::UniqueConnection);
    }
    // Drive lists come from the gateway client's worker and restored files
    // from the share scan's thread: all are handled here in the GUI thread.
    const auto q = Qt::QueuedConnection;
    connect(mg, &MediaGatewayController::sigDrivesUpdated, this, &MainController::mgDrivesUpdated, q);
    connect(mg, &MediaGatewayController::sigArchiveStatusUpdated, this, &MainController::archiveStatusUpdated, q);
    connect(mg, &MediaGatewayController::sigStatusUpdated, this, &MainController::mgStatusUpdated, q);
    connect(mg, &MediaGatewayController::sigDataRetrieved, this, &MainController::dataRetrieved, q);
    connect(mg, &MediaGatewayController::sigEvsDrivesUpdated, this, &MainController::evsDrivesUpdated, q);
    connect(mg, &MediaGatewayController::sigFoldersRetrieved, this, &MainController::mgFoldersRetrieved, q);
}

void MainController::mgDrivesUpdated(QStringList drives)
{
    if (!m_pUISetting)
        return;
    // Refilling the combo stores its first entry as the chosen drive for a
    // moment: the stored name is taken first and chosen again after.
    SettingData &s = m_pUISetting->settingData();
    const QString name = s.m_strMediaGateWayDiskName;
    QComboBox *combo = m_pUISetting->driveCombo();
    combo->clear();
    combo->addItems(drives);
    if (!drives.isEmpty())
        combo->setCurrentIndex(qMax(0, drives.indexOf(name)));
}

void MainController::evsDrivesUpdated(QStringList drives)
{
    if (!m_pUISetting)
        return;
    SettingData &s = m_pUISetting->settingData();
    const QString name = s.EvsDriveName;
    QComboBox *combo = m_pUISetting->evsDriveCombo();
    combo->clear();
    combo->addItems(drives);
    const int index = drives.indexOf(name);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

void MainController::selectedMGDriveChanged(int iIndex)
{
    if (m_mediaGateway)
        m_mediaGateway->selectDrive(iIndex);
}

void MainController::archiveStatusUpdated(ClipNum iClip, int)
{
    if (m_pBrowser) {
        m_pBrowser->updateBankClip(iClip);
        m_pBrowser->updateCamClip(iClip);
    }
}

void MainController::mgStatusUpdated(bool) {}

void MainController::dataRetrieved(QString, ClipNumMap) {}

void MainController::retrieveMGFolder(const QString &parentId)
{
    if (m_mediaGateway)
        m_mediaGateway->retrieveFolders(parentId);
}

void MainController::mgFoldersRetrieved(QString parentId, QStringList folders)
{
    if (m_pUISetting)
        m_pUISetting->setMGFolders(parentId, folders);
}

void MainController::setMGFolder(const QString &id)
{
    if (m_mediaGateway)
        m_mediaGateway->setFolderId(id);
}

void MainController::shortcutArchive()
{
    const ClipNum cursor = currentCursor();
    if (cursor.loc.isPlaylist()) {
        const PlaylistMng *repo = PlaylistMng::instance();
        if (repo->currentServerId == repo->localServerId)
            archivePlaylist(cursor.loc);
        return;
    }
    AppClipManager *cache = AppClipManager::instance();
    QVector<AppClipObj *> list;
    if (m_iClipSelMode == 0)
        list.append(cache->getLocalClip(cursor));
    else
        list = cache->getClipsOfAllCams(cursor.loc);
    archiveClips(filterClips(list));
}

void MainController::archiveClips(const QVector<AppClipObj *> &clips)
{
    if (!m_mediaGateway)
        return;
    const bool cutout = m_pSetting && m_pSetting->m_bCutoutMode;
    bool needCutout = false;
    QList<ServerClipId> ids;
    for (const AppClipObj *clip : clips) {
        if (!clip)
            continue;
        ids.append(ServerClipId(clip->serverIdText(), clip->clipIdText));
        needCutout = needCutout || (cutout && clip->serverIdText() == m_strLocalServerId);
    }
    if (!needCutout) {
        archiveClipsWith(ids, QMap<QString, CutoutCtrlKeyFrames>());
        return;
    }
    // One look at the local server's cut-out data serves every clip; it is
    // waited for on the request worker, and the clips are looked up again
    // when it came.
    const QString local = m_strLocalServerId;
    postManagerRequest([this, local, ids] {
        QMap<QString, CutoutCtrlKeyFrames> cutoutData;
        if (qvr::QVRMClient::instance())
            qvr::QVRMClient::getCutoutData(local, &cutoutData, false);
        QMetaObject::invokeMethod(
            this, [this, ids, cutoutData] { archiveClipsWith(ids, cutoutData); }, Qt::QueuedConnection);
    });
}

// Local clips with cut-out key frames are prepared by the manager (it
// renders them); the others go the direct way.
void MainController::archiveClipsWith(const QList<ServerClipId> &ids,
                                      const QMap<QString, CutoutCtrlKeyFrames> &cutoutData)
{
    if (!m_mediaGateway)
        return;
    const bool cutout = m_pSetting && m_pSetting->m_bCutoutMode;
    QVector<AppClipObj *> prepared;
    QVector<AppClipObj *> direct;
    AppClipManager *cache = AppClipManager::instance();
    for (const ServerClipId &id : ids) {
        AppClipObj *clip = cache->getClip(id.serverId, ClipNum::fromString(id.clipId));
        if (!clip || clip->clipIdText != id.clipId || clip->serverIdText() != id.serverId)
            continue;
        if (cutout && id.serverId == m_strLocalServerId && !cutoutData.value(id.clipId).isEmpty())
            prepared.append(clip);
        else
            direct.append(clip);
    }
    if (!direct.isEmpty())
        m_mediaGateway->startDirectArchive(direct);
    if (!prepared.isEmpty() && m_serverCtrl)
        m_serverCtrl->prepareArchive(prepared, m_mediaGateway->currentArchiveParam());
}

bool MainController::archivePlaylist(const ClipLoc &loc)
{
    if (!PlaylistMng::instance()->getLocalPlaylist(loc))
        return false;
    const ArchiveParam param = m_mediaGateway ? m_mediaGateway->currentArchiveParam() : ArchiveParam();
    // Not sent (no manager) is a refusal, not an archive under way.
    return qvr::QVRMClient::prepareArchive(m_strLocalServerId, QStringList{loc.toString()}, param);
}

QString MainController::pushDriveText() const
{
    const QComboBox *combo = m_pUISetting ? m_pUISetting->evsDriveCombo() : nullptr;
    return combo && combo->currentIndex() >= 0 ? combo->currentText() : QString();
}

bool MainController::archiveToPushDrive(const QVector<AppClipObj *> &clips)
{
    if (!m_mediaGateway || clips.isEmpty())
        return false;
    ArchiveParam param = m_mediaGateway->currentArchiveParam();
    if (param.mgwId.isEmpty() || param.driveId.isEmpty() || param.text5.isEmpty())
        return false;
    m_mediaGateway->addArchiveJobs(clips, param);
    return true;
}

void MainController::remoteClipsReady(QString strServerId)
{
    if (m_pBrowser) {
        if (strServerId == m_strLocalServerId)
            m_pBrowser->updateClipLabels();
        if (strServerId == m_strNetworkServerId)
            m_pBrowser->updateRemoteBanks();
    }
    updatePanelClipKeyLeds(-1);
}
