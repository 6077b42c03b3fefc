#include "PgmController.h"

#include <QDebug>

#include "AppClipManager.h"
#include "ChannelDisplay.h"
#include "ControllerLog.h"
#include "ChannelPanel.h"
#include "PlaylistMng.h"
#include "PortSyncSuspender.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "XAVCServerController.h"

PgmController::PgmController(XAVCServerController *server, int pgm, int cam)
    : QObject(nullptr),
      m_iPgm(pgm),
      m_iCam(cam),
      m_pServer(server),
      m_pClipMgr(AppClipManager::instance()),
      m_pSetting(SettingData::current()),
      m_playlist(ClipLoc(), QString())
{
    if (m_pServer) {
        m_iCamPort = m_pServer->localCamPortMap().value(cam, kNoPort);
        m_iOutPort = m_pServer->localPgmPortMap().value(pgm, kNoPort);
    }
}

PgmController::~PgmController() = default;

void PgmController::setViewer(QObject *viewer, ChannelDisplay *browser)
{
    m_pViewer = viewer;
    m_pBrowser = browser;
    m_pDisplay = browser ? browser->channelOverlay() : nullptr;
    if (viewer) {
        // By signature: the viewer may lack some of them.
        auto link = [&](const char *signal, const char *slot, Qt::ConnectionType type) {
            const QByteArray sig = QMetaObject::normalizedSignature(signal + 1);
            if (viewer->metaObject()->indexOfSignal(sig.constData()) >= 0)
                connect(viewer, signal, this, slot, type);
        };
        link(SIGNAL(sigCanViewClip(const ClipNum &)), SLOT(canViewClip(const ClipNum &)), Qt::AutoConnection);
        link(SIGNAL(sigCanLoadPlayList(const ClipNum &)), SLOT(canLoadPlaylist(const ClipNum &)), Qt::AutoConnection);
        link(SIGNAL(sigCanViewCam(const CamNum &, const QString &)), SLOT(canViewCam(const CamNum &, const QString &)),
             Qt::AutoConnection);
        link(SIGNAL(sigViewCam(CamNum)), SLOT(viewCam(CamNum)), Qt::QueuedConnection);
        link(SIGNAL(sigViewClip(ClipNum)), SLOT(viewClip(ClipNum)), Qt::QueuedConnection);
        showInfo();
    }
    setCtrlMode(m_bCtrl);
}

QString PgmController::channelLabel() const
{
    return m_pSetting ? m_pSetting->getOutputLabel(m_iPgm) : QString();
}

QString PgmController::sourceServerId() const
{
    switch (m_iSourceType) {
    case 1:
        return m_strLiveServerId;
    case 2:
    case 3:
        return m_strClipServerId;
    default:
        return QString();
    }
}

QString PgmController::cameraLabel(int cam) const
{
    return m_pSetting ? m_pSetting->getCamLabel(sourceServerId(), cam) : QString();
}

void PgmController::showInfo()
{
    if (!m_pBrowser)
        return;
    const QString server = m_pSetting ? m_pSetting->getServerName(sourceServerId()) : QString();
    m_pBrowser->setPgmInfo(channelLabel(), cameraLabel(m_iCam), server);
}

void PgmController::showCamera(int cam)
{
    // The manager's record-train records carry no camera of their own: the
    // camera shown is the channel's.
    if (m_pBrowser) {
        const QString server = m_pSetting ? m_pSetting->getServerName(sourceServerId()) : QString();
        m_pBrowser->setPgmInfo(channelLabel(), cameraLabel(cam), server);
    }
    if (m_pDisplay)
        m_pDisplay->setOverlayText(m_iPgm, 1, cameraLabel(cam));
}

void PgmController::updateTitle(int cam, bool force)
{
    if (cam == m_iCam && !force)
        return;
    if (m_iRecTrainMode == 0 && m_pServer && m_strLiveServerId == m_pServer->localServerId())
        m_iCamPort = m_pServer->setPgmPort(m_iPgm, cam);
    m_iCam = cam;
    showInfo();
    if (m_pDisplay)
        m_pDisplay->setOverlayText(m_iPgm, 1, cameraLabel(cam));
    if (m_pBrowser)
        m_pBrowser->takeCamChanged(cam);
}

void PgmController::refreshCamPort()
{
    if (!m_bRestoreLocalCam || !m_pServer)
        return;
    int cam = m_iLocalCam;
    int port = m_pServer->setPgmPort(m_iPgm, cam);
    if (port == kNoPort) {
        cam = 1;
        port = m_pServer->setPgmPort(m_iPgm, 1);
    }
    m_iCamPort = port;
    m_iCam = cam;
    if (m_pBrowser)
        m_pBrowser->takeCamChanged(cam);
    if (m_pDisplay)
        m_pDisplay->setOverlayText(m_iPgm, 1, cameraLabel(cam));
    m_bRestoreLocalCam = 0;
}

void PgmController::setCurrentServer(const QString &serverId)
{
    if (serverId == m_strLiveServerId)
        return;
    m_bRestoreLocalCam = !m_strLiveServerId.isEmpty() && m_pServer && serverId == m_pServer->localServerId();
    m_strLiveServerId = serverId;
}

void PgmController::releasePlaylist()
{
    if (m_plLoc.isValid())
        if (PlaylistMng *repo = PlaylistMng::instance())
            repo->setPlaylistFlags(m_plLoc, false, m_iPgm);
    m_plLoc = ClipLoc();
}

bool PgmController::doViewClip(const ClipNum &num)
{
    AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getLocalClip(num) : nullptr;
    if (!clip || (clip->clipState != 1 && clip->clipState != 2))
        return false;
    QString text;
    QDebug(&text).nospace() << num;
    logLine("DEBUG", "PgmController", QStringLiteral("PGM[%1]Load Clip: %2").arg(m_iPgm).arg(text));
    return loadClip(clip, -1, 0, true);
}

bool PgmController::loadClip(const AppClipObj *clip, int tc, int flags, bool checkSharePlay)
{
    m_item = PlaylistItem();
    if (!clip || !m_pServer || !m_pServer->isClipFormatPlayable(clip))
        return false;
    const bool withPlaylist = playlistLoaded();
    if (withPlaylist) {
        if (m_pCtrlPanel && !m_pCtrlPanel->isPlaylistPanel())
            return false;
        if (!m_pSetting || m_pSetting->m_iPanelMode != 0 || m_pSetting->LoadPlaylistMode == 0)
            return false;
    }
    m_bClipCreating = clip->clipState == 1;
    m_bClipRecording = clip->recording;
    if (!m_pServer->loadClip(m_iOutPort, clip, tc, flags, checkSharePlay))
        return false;
    m_loadedId = ServerClipId(clip->serverIdText(), ClipNum::fromString(clip->clipIdText).toString());
    if (withPlaylist)
        releasePlaylist();
    m_bFromClip = 0;
    m_clip = *clip;
    emit sigLoad(m_iPgm);
    return true;
}

bool PgmController::play(int speed)
{
    if (!m_pServer)
        return false;
    const int op = speed == 0 ? 1 : 0;
    m_pServer->setPortPlayOp(m_iOutPort, op);
    int flags = 0;
    if (m_pSetting && m_pSetting->AudioSlowMotion)
        flags += 2;
    if (m_pSetting && m_pSetting->m_iPlayKeyMode == 1)
        flags += 1;
    if (!qvr::QVRMClient::play(qvr::ServerPort(m_pServer->localServerId(), m_iOutPort), speed, op, flags))
        return false;
    m_bRunning = 1;
    m_iPlaySpeed = speed;
    m_bPreroll = 0;
    setOsdStatus(3, true);
    return true;
}

bool PgmController::cueup(int tc, int mode, bool preroll, int flags, bool reset)
{
    if (m_iSourceType == 2 && m_pClipMgr) {
        const AppClipObj *clip = m_pClipMgr->getClip(m_strClipServerId, m_clipNum);
        if (clip && clip->clipState == 1)
            flags |= 8;
    }
    const bool ok = m_pServer && m_pServer->cueup(m_iOutPort, tc, mode, flags);
    if (ok && reset) {
        setOsdStatus(2, true);
        if (m_iSourceType == 1 && m_pPanel)
            m_pPanel->clearPgmFlag(m_iPgm);
        m_bRunning = 0;
    }
    if (m_iSourceType == 3)
        emit sigGotoTC4playlist(tc);
    m_bPreroll = preroll;
    return ok;
}

void PgmController::reloadClip(const ClipNum &num, int flags)
{
    m_iLoadFlags = flags;
    m_clipNum = num;
    m_bLoadDone = 1;
    if (!num.isValid()) {
        m_item = PlaylistItem();
        if (!playlistLoaded())
            setOsdStatus(1, true);
        m_bRunning = 0;
        return;
    }
    if (const AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getClip(m_strClipServerId, num) : nullptr) {
        if (clip->serverIdText() == m_clip.serverIdText() && clip->clipIdText == m_clip.clipIdText) {
            m_clip.startTc = clip->startTc;
            m_clip.serverValue4 = clip->serverValue4;
            m_clip.refStc = clip->refStc;
            m_clip.inOffset = clip->inOffset;
            m_clip.outOffset = clip->outOffset;
        } else {
            m_clip = *clip;
        }
    }
    setOsdStatus(2, true);
    if (m_pCtrlPanel)
        m_pCtrlPanel->updateSoftKeys(false);
}

void PgmController::clearLoadedClip(bool setIdle)
{
    m_bRunning = 0;
    if (setIdle)
        setOsdStatus(1, true);
    m_clipNum = ClipNum();
    m_plLoc = ClipLoc();
    updateLiveOverlay();
    if (m_pPanel && m_iCurSpeed != 0 && m_pPanel->id() < 3)
        m_pPanel->setClutchMode(1);
}

static bool isMadeOrMaking(const AppClipObj *clip)
{
    return clip && (clip->clipState == 1 || clip->clipState == 2);
}

void PgmController::updateAvailableAngles()
{
    m_angles.clear();
    if (!m_pServer)
        return;
    if (m_iSourceType == 2) {
        if (!m_pClipMgr)
            return;
        for (const AppClipObj *clip : m_pClipMgr->getServerClipsAtLoc(m_strClipServerId, m_clipNum.loc))
            if (isMadeOrMaking(clip) && m_pServer->isClipFormatPlayable(clip))
                m_angles.append(clip->cameraIndex + 1);
        return;
    }
    if (m_iRecTrainMode == 0 && m_strLiveServerId == m_pServer->localServerId()) {
        const QVector<int> enabled = m_pServer->enabledPorts();
        for (int cam = 1; cam <= 8; ++cam) {
            NetworkCamEntry mapped;
            if (enabled.contains(cam)) {
                if (m_pServer->isCamAvailable(m_pServer->localServerId(), cam, true))
                    m_angles.append(cam);
            } else if (m_pSetting && m_pSetting->getNetworkCam(cam, &mapped) && mapped.counts() &&
                       !(m_pSetting->RecordingPorts & (1 << (cam - 1))) &&
                       m_pServer->isCamAvailable(mapped.serverId, mapped.serverCam, true)) {
                m_angles.append(cam);
            }
        }
        return;
    }
    // QMap keeps the cameras in ascending order.
    for (auto it = m_recordTrains.cbegin(); it != m_recordTrains.cend(); ++it)
        if (m_pServer->isRecordTrainFormatPlayable(it.value(), false))
            m_angles.append(it.key());
}

bool PgmController::switchAngle(int n)
{
    if (m_angles.isEmpty())
        return false;
    // Angles come in groups of three cameras.
    const int target = m_angles.first() < 4 ? n + 1 : n + 4;
    if (!m_angles.contains(target))
        return false;
    if (m_iSourceType == 2 && m_pClipMgr && m_pServer) {
        for (const AppClipObj *clip : m_pClipMgr->getServerClipsAtLoc(m_strClipServerId, m_clipNum.loc))
            if (isMadeOrMaking(clip) && m_pServer->isClipFormatPlayable(clip) && clip->cameraIndex + 1 == target)
                return loadAngleClip(clip);
        return false;
    }
    TimeCode start;
    return playCamRecordTrain(target, 0, false, &start);
}

bool PgmController::loadAngleClip(const AppClipObj *clip)
{
    if (!isMadeOrMaking(clip) || !m_pServer)
        return false;
    m_item = PlaylistItem();
    if (m_pBrowser) {
        const QString server = m_pSetting ? m_pSetting->getServerName(sourceServerId()) : QString();
        m_pBrowser->setPgmInfo(channelLabel(), clip->clipIdText, server);
    }
    const bool toIn = m_pPanel && m_pPanel->switchesToIn();
    int tc = toIn ? clip->inOffset : m_tcCur.offset;
    const AppClipObj *current = m_pClipMgr ? m_pClipMgr->getClip(m_strClipServerId, m_clipNum) : nullptr;
    if (!toIn && m_pSetting && m_pSetting->HfrTcMode == 1 && current)
        tc = m_tcCur.mapBetweenClips(current, clip).offset;
    if (!m_pServer->loadClip(m_iOutPort, clip, tc, 0, true))
        return false;
    m_loadedId = ServerClipId(clip->serverIdText(), ClipNum::fromString(clip->clipIdText).toString());
    m_clip = *clip;
    return true;
}

void PgmController::viewClip(ClipNum iClip)
{
    PortSyncSuspender suspend(m_pPanel);
    doViewClip(iClip);
}

bool PgmController::canViewClip(ClipNum num)
{
    if (!m_pSetting || !m_pServer)
        return false;
    if (m_plLoc.isValid()) {
        if (!m_pPanel)
            return false;
        if (m_pSetting->LoadPlaylistMode == 0 || m_pSetting->m_iPanelMode != 0 || m_pSetting->PgmPrvMode ||
            !m_pPanel->isPlaylistPanel())
            return false;
    }
    int firstPanel = -1;
    for (auto it = m_pSetting->PanelConfig.cbegin(); it != m_pSetting->PanelConfig.cend(); ++it)
        if (it.value() & 1) {
            firstPanel = it.key();
            break;
        }
    if (firstPanel < 0)
        return false;
    const AppClipObj *clip = m_pClipMgr ? m_pClipMgr->getLocalClip(num) : nullptr;
    if (!clip || !m_pServer->isClipFormatPlayable(clip))
        return false;
    const bool ok =
        m_pServer->canSharePlay(m_iOutPort, clip->isNetworkCopy ? clip->sourceServerId : clip->serverIdText());
    if (m_pSetting->m_iPanelMode == 0)
        return ok;
    return ok && m_pCtrlPanel && m_pCtrlPanel->id() == firstPanel;
}

bool PgmController::canLoadPlaylistHere() const
{
    if (m_pPanel && m_pSetting && m_pSetting->LoadPlaylistMode != 0 && m_pSetting->m_iPanelMode == 0 &&
        !m_pSetting->PgmPrvMode && m_pPanel->isPlaylistPanel())
        return true;
    if (m_iPgm != 2 || !m_pPanel || !m_pPanel->isEffectPanel() || !m_pServer || !m_pSetting)
        return true;
    // The second channel serves two-port effects of 4K pictures.
    const qvr::ServerSettings local = m_pServer->localSettings();
    return !(local.flag20 && m_pSetting->m_bEffectByTwoPorts && local.value9 > 2159);
}
