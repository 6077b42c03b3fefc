// Changes made in the settings window and the browser's cut-out toggles:
// what the manager is told, and which channels, panels and cut-out follow.
#include "MainController.h"

#include <QDataStream>
#include <QPushButton>
#include <QSet>

#include <atomic>
#include <chrono>
#include <thread>

#include "ControllerLog.h"
#include "ManagerRequestWorker.h"
#include "CutoutController.h"
#include "PanelCommands.h"
#include "PgmController.h"
#include "QVRMClient.h"
#include "UIBrowser.h"
#include "RecordStream.h"
#include "ServerInfo.h"
#include "SettingData.h"
#include "XAVCServerController.h"

namespace {

constexpr int kResetServersCommand = 45;
constexpr int kRenamePortCommand = 1009;
constexpr int kMaxPtpDomain = 127;
// Pause before each clear request of a clear-all run.
constexpr auto kClearPause = std::chrono::milliseconds(100);

}  // namespace

void MainController::slotReSetServerList()
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return;
    idbg_api("[%04x] INFO <QVRMClient> Reset Servers", logThreadId());
    client->sendRequest(kResetServersCommand, QByteArray(), true);
}

void MainController::slotCancelTranscode(const QString &strServerId, const QString &strClipId)
{
    qvr::QVRMClient::cancelTranscode(strServerId, strClipId);
}

void MainController::slotCharacterSuperChanged(CharacterSuperMode iMode)
{
    if (const std::shared_ptr<PanelController> panel = mainPanel())
        PanelCommands::attach(this)->refreshPanel(panel.get());
    resetMonitorOsd();
    // With the texts drawn here again, the clip channels draw theirs.
    if (iMode == 0)
        for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
            if (pgm && pgm->m_iSourceType == 2)
                pgm->updateOverlay();
}

void MainController::slotHfrTcModeChanged(HfrTcMode)
{
    resetMonitorOsd();
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
        if (pgm)
            pgm->updateStillPoints();
}

void MainController::autoMaintenanceChanged(bool bOn) { qvr::QVRMClient::setMaintenanceMode(bOn ? 1 : 0); }

// The server draws the texts in character-super mode 1: it gets the whole
// layout again; otherwise the channels showing the given sources redraw.
void MainController::metadataOnOSDChanged()
{
    if (m_pSetting && m_pSetting->m_iCharacterSuper == 1) {
        resetMonitorOsd();
        return;
    }
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
        if (pgm && pgm->m_iSourceType == 2)
            pgm->updateOverlay();
}

void MainController::slotInOutDurOnOSDChanged()
{
    if (m_pSetting && m_pSetting->m_iCharacterSuper == 1) {
        resetMonitorOsd();
        return;
    }
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
        if (pgm && (pgm->m_iSourceType == 1 || pgm->m_iSourceType == 2))
            pgm->updateOverlay();
}

// Only the manager's report renames the port here (portNameChanged).
void MainController::slotPortNameChanged(const qvr::ServerPort &port, const QString &strName)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return;
    idbg_api("[%04x] INFO <QVRMClient> Rename Port: (%s, %d), %s", logThreadId(),
             port.serverId.toUtf8().constData(), port.port, strName.toUtf8().constData());
    QByteArray payload;
    QDataStream s(&payload, QIODevice::WriteOnly);
    qvr::setupStream(s);
    s << port << strName;
    client->sendRequest(kRenamePortCommand, payload, true);
}

void MainController::setPtpDomain(int iPriVal, int iSecVal)
{
    if (unsigned(iPriVal) > unsigned(kMaxPtpDomain) || unsigned(iSecVal) > unsigned(kMaxPtpDomain))
        return;
    if (m_serverCtrl)
        m_serverCtrl->sendPtpDomain(iPriVal, iSecVal);
}

// The channel labels carry the chase delay.
void MainController::chaseDelayChanged()
{
    updateAllPgmInfo();
    PanelCommands::attach(this)->updatePanelChannelInfo();
}

void MainController::cutoutLive(bool bLive)
{
    if (m_cutout)
        m_cutout->setCutoutLive(bLive);
}

void MainController::autoStill(bool bAutoStill)
{
    if (m_cutout)
        m_cutout->m_bAutoStill = bAutoStill;
}

void MainController::autoPlay(bool bAutoPlay)
{
    if (m_cutout)
        m_cutout->m_bAutoPlay = bAutoPlay;
}

void MainController::touchZoom(bool bTouchZoom)
{
    if (m_cutout)
        m_cutout->m_bTouchZoom = bTouchZoom;
}

// New recording ports take effect with new records: recording restarts on
// the local server, and the channels forget the old record trains. Asked on
// the main panel's LCD (and its mirror dialog) like the panel's other
// questions; the answer comes later, so nothing waits here.
void MainController::recordingPortsChanged()
{
    showPanelMessage(QStringLiteral("All current records stop and new records start. "), [this] {
        qvr::QVRMClient::stopRecord(m_strLocalServerId, true);
        if (m_pSetting)
            qvr::QVRMClient::startRecord(m_strLocalServerId, m_pSetting->RecordingPorts, m_pSetting->m_bLoopRecOn);
        for (const std::shared_ptr<PanelController> &panel : m_mapPanels) {
            for (const std::shared_ptr<PgmController> &pgm : pgmControllersOfPanel(panel.get())) {
                pgm->resetInOut();
                if (pgm->m_strLiveServerId == m_strLocalServerId && pgm->m_iRecTrainMode == 0)
                    pgm->m_recordTrains.clear();
            }
            PanelCommands::attach(this)->panelResetCameras(panel.get(), true);
        }
    });
}

// The server table's edits go to the manager; Local and Push come through
// slotPushChanged instead.
void MainController::slotServerInfoChanged(ServerChangedType type, const QString &strId, const XAVServerConfig &value)
{
    switch (type) {
    case Name:
        qvr::QVRMClient::updateServerInfo(strId, 1, value.name);
        break;
    case TransferIp:
        qvr::QVRMClient::updateServerInfo(strId, 3, value.transferIp);
        break;
    case PushReceivePage:
        searchPushTarget();
        qvr::QVRMClient::updateServerInfo(strId, 4, qvr::joinNumbers(value.pushReceivePages));
        break;
    case ServerEditable:
        qvr::QVRMClient::updateServerInfo(strId, 2, value.isEditable ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case ClipSavePage:
        qvr::QVRMClient::updateServerInfo(strId, 5, qvr::joinNumbers(value.clipSavePages));
        break;
    case ProtectedPage:
        qvr::QVRMClient::updateServerInfo(strId, 6, qvr::joinNumbers(value.protectedPages));
        break;
    default:
        break;
    }
}

// A server row's Start records all cameras without loop; Stop stops without
// the check.
void MainController::slotRecControlChanged(const QString &strServerId, bool bStart)
{
    if (bStart)
        qvr::QVRMClient::startRecord(strServerId, 255, false);
    else
        qvr::QVRMClient::stopRecord(strServerId, false);
}

// The store already holds the table's Local or Push choice.
void MainController::slotPushChanged(ServerChangedType, const QString &, const XAVServerConfig &) { searchPushTarget(); }

QPair<int, int> MainController::firstFreePushLocation(const QSet<QString> &clipIds, QVector<int> pages)
{
    std::sort(pages.begin(), pages.end());
    // Page digit 0 is the tenth page.
    if (pages.size() >= 2 && pages.first() == 0)
        pages.append(pages.takeFirst());
    static const int kIndexDigits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    for (int page : pages)
        for (int bank = 1; bank <= 9; ++bank)
            for (int index : kIndexDigits)
                for (char cam = 'A'; cam <= 'F'; ++cam)
                    if (!clipIds.contains(QStringLiteral("%1%2%3").arg(page).arg(bank).arg(index) + QLatin1Char(cam)))
                        return qMakePair(page, bank);
    return qMakePair(-1, -1);
}

// Finds where pushed clips land on the push target server: the first bank
// of its push receive pages with a free clip place. The clip list is asked
// for away from the GUI thread; the answer is applied here.
void MainController::searchPushTarget()
{
    if (!m_pSetting || m_pSetting->m_iPushPage != -1 || !m_serverCtrl)
        return;
    // A push target of another kind is chosen on the settings window's
    // system page, which comes with the settings pages.
    if (m_pSetting->PushMachineType != 0)
        return;
    const int index = serverIndexOf(m_pSetting->m_strPushServerId);
    if (!hasServerAt(index))
        return;
    const QString serverId = m_pSetting->m_vecServers.at(index).id;
    const QVector<int> pages = m_serverCtrl->getServerInfoCopy(serverId).numbers19;
    if (!m_requestWorker)
        m_requestWorker = std::make_unique<ManagerRequestWorker>();
    // The worker is stopped before this object goes.
    m_requestWorker->post([this, serverId, pages] {
        QVector<qvr::ClipInfo> clips;
        if (!qvr::QVRMClient::getClipsOfServer(serverId, &clips))
            return;
        QSet<QString> ids;
        for (const qvr::ClipInfo &c : clips)
            ids.insert(c.clipId);
        const QPair<int, int> loc = firstFreePushLocation(ids, pages);
        QMetaObject::invokeMethod(
            this,
            [this, loc] {
                // A location found meanwhile stands.
                if (m_pSetting && m_pSetting->m_iPushPage == -1) {
                    m_pSetting->m_iPushPage = loc.first;
                    m_pSetting->m_iPushBank = loc.second;
                }
            },
            Qt::QueuedConnection);
    });
}

// Clear all clips of the local server but those on protected pages and
// those still being made. The manager's permission and the clip list are
// asked for away from the GUI thread; the run itself continues here.
void MainController::clearAllClips()
{
    if (!qvr::QVRMClient::instance())
        return;
    const QString local = m_strLocalServerId;
    if (!m_requestWorker)
        m_requestWorker = std::make_unique<ManagerRequestWorker>();
    // The worker is stopped before this object goes.
    m_requestWorker->post([this, local] {
        if (!qvr::QVRMClient::canRemoveClip(local, QStringList()))
            return;
        QVector<qvr::ClipInfo> clips;
        qvr::QVRMClient::getClipsOfServer(local, &clips);
        QMetaObject::invokeMethod(
            this, [this, clips] { runClearAllClips(clips); }, Qt::QueuedConnection);
    });
}

void MainController::runClearAllClips(const QVector<qvr::ClipInfo> &clips)
{
    // One run at a time: its deletion reports count against its own map.
    if (!m_mapClearingClips.isEmpty())
        return;
    const QVector<int> protectedPages = PanelCommands::attach(this)->serverConfigIds(m_strLocalServerId);
    QVector<qvr::ClipInfo> clearList;
    for (const qvr::ClipInfo &clip : clips) {
        const ClipNum num = ClipNum::fromString(clip.clipId);
        if (protectedPages.contains(num.loc.page + 1))
            continue;
        if (!clip.fileName.isEmpty() && clip.fileName != QLatin1String("CLIP_RESERVED")) {
            m_mapClearingClips.insert(clip.clipId, true);
            clearList.append(clip);
        }
    }
    if (m_mapClearingClips.isEmpty())
        return;

    std::atomic<bool> stop{false};
    std::thread sender([&clearList, &stop] {
        for (const qvr::ClipInfo &clip : clearList) {
            std::this_thread::sleep_for(kClearPause);
            if (qvr::QVRMClient::instance())
                qvr::QVRMClient::clearClips(qvr::serverIdText(clip.serverSerial), QStringList{clip.clipId});
            if (stop.load())
                return;
        }
    });
    // Closed by the deletion reports once all are counted, by Cancel, or
    // by a lost manager connection.
    showConfirmDialog(QStringLiteral("Clear all clips (%1/%2)").arg(0).arg(m_mapClearingClips.size()),
                      QStringLiteral("Executing"), 4);
    stop.store(true);
    sender.join();
    m_mapClearingClips.clear();

    if (m_pSetting)
        qvr::QVRMClient::startRecord(m_strLocalServerId, m_pSetting->RecordingPorts, m_pSetting->m_bLoopRecOn);
    const int channels = pgmCount();
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms) {
        pgm->m_iCam = nextEnabledCam(pgm->m_iPgm);
        pgm->m_strHomeServerId = m_strLocalServerId;
        pgm->m_iRecTrainMode = 0;
        pgm->loadCam(false);
        if (m_pBrowser) {
            // With one channel it is shown in the second channel area.
            const int area = pgm->m_iPgm == 1 && channels < 2 ? 2 : pgm->m_iPgm;
            m_pBrowser->resetLoopPlayButton(area);
            if (area == 1 || area == 2)
                m_pBrowser->liveButton(area == 1)->setChecked(true);
        }
    }
}

void MainController::cutoutTake()
{
    if (m_cutout)
        m_cutout->take();
}

void MainController::cutoutStepKeyFrame(bool backward)
{
    if (m_cutout)
        m_cutout->stepKeyFrame(backward);
}
