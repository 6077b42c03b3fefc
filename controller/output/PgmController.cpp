#include "PgmController.h"

#include "AppClipManager.h"
#include "SettingData.h"
#include "UIBrowser.h"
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

void PgmController::setViewer(QObject *viewer, UIBrowser *browser)
{
    m_pViewer = viewer;
    m_pBrowser = browser;
    m_pDisplay = browser ? browser->displayMng() : nullptr;
    if (viewer)
        showInfo();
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
