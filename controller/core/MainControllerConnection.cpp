// The start-up connection to the manager and the configured server, the
// address window's Set, and the reconnection after a lost manager.
#include "MainController.h"

#include <QPointer>

#include "AppClipManager.h"
#include "ConfirmDialog.h"
#include "MediaGatewayController.h"
#include "OperatorMessage.h"
#include "QVRMClient.h"
#include "SettingData.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ControllerLog.h"

namespace {

const char kTranscodeMessage[] = "RXC7100 is Transcode mode.\n Please change the mode.";
const char kTranscodeSplash[] = "RXC7100 is Transcode mode.";

QString idOfAddress(const QVector<qvr::ServerInfo> &servers, const QString &address)
{
    for (const qvr::ServerInfo &s : servers)
        if (s.controlAddress == address)
            return s.id;
    return QString();
}

}  // namespace

QString MainController::managerText() const
{
    return m_pSetting->m_strPrimaryQvrMngIp + QStringLiteral(" (") + m_pSetting->m_strPrimaryQvrMngPort +
           QStringLiteral(") ");
}

// A server in transcode mode (an RXC7100 whose second port count is 0 or
// less) is refused. A failed request leaves a zeroed record, which passes.
bool MainController::isTranscodeMode(const QString &serverId) const
{
    if (!qvr::QVRMClient::instance() || serverId.isEmpty())
        return false;
    qvr::ServerSettings s;
    if (!qvr::QVRMClient::getSettingsOfServer(serverId, &s))
        return false;
    return s.model == qvr::ServerSettings::kModelRXC7100 && s.portCount2 <= 0;
}

bool MainController::connectQvrmAndServer()
{
    XAVServerConfig config;
    config.name = QStringLiteral("Local");
    config.address = m_pSetting->m_strXAVServerIp;
    m_serverCtrl = std::make_shared<XAVCServerController>(config);
    m_serverCtrl->setTransferSender(
        [this](const QString &source, const QString &destination, const QMap<QString, QString> &map, int op) {
            return sendTransferLater(source, destination, map, op);
        });
    AppClipManager::instance()->setServerController(m_serverCtrl.get());
    emitInitStatus(m_pStatusSender, QStringLiteral("Connecting QVRM [") + managerText() + QStringLiteral("]"));

    connect(&m_addressWindow, &UIServerIpInput::sigConnectQvrMng, this, &MainController::slotConnectQvrMng);
    connect(this, &MainController::sigTryConnectQvrMngSuccess, this, &MainController::slotTryConnectQvrMngSuccess,
            Qt::QueuedConnection);
    connect(this, &MainController::sigConnectQvrMngSuccess, this, &MainController::connectQvrMngSuccess,
            Qt::QueuedConnection);
    XAVCServerController *link = m_serverCtrl.get();
    connect(link, &XAVCServerController::sigServerInfoChanged, this, &MainController::serverInfoChanged,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigQvrmDisconnected, this, &MainController::qvrmDisconnected,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigPtpDomainChanged, this, &MainController::ptpDomainChanged,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigTranscodeProgress, this, &MainController::transcodeProgress,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigMaintenanceModeChanged, this, &MainController::maintenanceModeChanged,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigPortNameChanged, this, &MainController::portNameChanged,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigClientRequest_CutoutMakeStill, this,
            &MainController::slot4kCutoutMakeStill);
    connect(link, &XAVCServerController::sigClientRequest_CutoutClearStill, this,
            &MainController::slot4kCutoutClearStill);

    int error = -1;
    bool refused = false;
    QVector<qvr::ServerInfo> servers;
    const QString address = m_pSetting->m_strXAVServerIp;
    if (m_serverCtrl->connectQvrm(&error)) {
        m_bQvrmConnected = true;
        servers = XAVCServerController::requestServers();
        const QString id = idOfAddress(servers, address);
        if (isTranscodeMode(id)) {
            showCriticalMessage(QStringLiteral("Error"), QLatin1String(kTranscodeMessage));
            refused = true;
        } else {
            m_bServerConnected = m_serverCtrl->initAfterConnect();
        }
    } else {
        const QString ip = m_pSetting->m_strPrimaryQvrMngIp;
        const int port = m_pSetting->m_strPrimaryQvrMngPort.toInt(nullptr, 10);
        qvr::QVRMClient::tryConnect(ip, port, [this] { emit sigTryConnectQvrMngSuccess(); });
    }

    if (!m_bServerConnected) {
        QString message;
        if (m_bQvrmConnected) {
            m_addressWindow.setConnected(true);
            m_addressWindow.setServerList(servers);
            m_addressWindow.setCurrentServer(address);
            if (refused) {
                message = QLatin1String(kTranscodeMessage);
                emitInitStatus(m_pStatusSender, QLatin1String(kTranscodeSplash));
            } else {
                message = QStringLiteral("Cannot connect to the server [") + address + QStringLiteral("]") +
                          QStringLiteral("\n Please Choose IP Address for the server.");
                emitInitStatus(m_pStatusSender, QStringLiteral("Connecting server [") + address + QStringLiteral("]"));
            }
        } else {
            m_addressWindow.setConnected(false);
            m_bQvrmConnected = false;
            emitInitStatus(m_pStatusSender, QStringLiteral("Connecting QVRM [") + managerText() + QStringLiteral("]"));
            message = QStringLiteral("Cannot connect to the QVRM [%1 (%2)][%3]\n Please enter IP Address and Port for "
                                     "the QVRM.")
                          .arg(m_pSetting->m_strPrimaryQvrMngIp, m_pSetting->m_strPrimaryQvrMngPort)
                          .arg(error);
        }
        m_addressWindow.m_lineQvrMngIp->setText(m_pSetting->m_strPrimaryQvrMngIp);
        m_addressWindow.m_lineQvrMngPort->setText(m_pSetting->m_strPrimaryQvrMngPort);
        m_addressWindow.setWindowTitle(QStringLiteral("Server IP Address"));
        m_addressWindow.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
        m_addressWindow.m_labelInfo->setText(message);
        m_addressWindow.m_iResult = 0;
        m_bChoosingServer = true;
        m_addressWindow.exec();

        while (!m_bServerConnected) {
            if (m_addressWindow.m_iResult < 1 || m_bQuitting) {
                m_bChoosingServer = false;
                return false;
            }
            const QString chosen = m_addressWindow.m_strServerIp;
            config.address = chosen;
            const QString id = idOfAddress(servers, chosen);
            if (isTranscodeMode(id)) {
                m_bServerConnected = false;
                showCriticalMessage(QStringLiteral("Error"), QLatin1String(kTranscodeMessage));
                emitInitStatus(m_pStatusSender, QLatin1String(kTranscodeSplash));
                m_addressWindow.m_labelInfo->setText(QLatin1String(kTranscodeMessage));
            } else {
                m_pSetting->m_strXAVServerIp = chosen;
                m_serverCtrl->setLocalConfig(config);
                emitInitStatus(m_pStatusSender, QStringLiteral("Connecting server [") + chosen + QStringLiteral("]"));
                m_bServerConnected = m_serverCtrl->initAfterConnect();
                if (!m_bServerConnected) {
                    m_addressWindow.m_labelInfo->setText(QStringLiteral("Cannot connect to the server [") + chosen +
                                                         QStringLiteral("]") +
                                                         QStringLiteral("\n Please Choose IP Address for the server."));
                    emitInitStatus(m_pStatusSender,
                                   QStringLiteral("Connecting server [") + chosen + QStringLiteral("]"));
                }
            }
            if (m_bServerConnected)
                break;
            m_addressWindow.m_iResult = 0;
            m_addressWindow.exec();
        }
    }

    m_pSetting->m_strLocalServerId = m_serverCtrl->localServerId();
    m_bChoosingServer = false;
    if (m_serverCtrl->getServerSettings(m_serverCtrl->localServerId()).model == qvr::ServerSettings::kModelRXC7100) {
        if (m_pUISetting) {
            m_pUISetting->advanceAudioEditingYes()->setEnabled(false);
            m_pUISetting->advanceAudioEditingNo()->setEnabled(false);
        }
        m_pSetting->AdvanceAudioEditing = false;
    }
    return true;
}

void MainController::slotConnectQvrMng()
{
    m_pSetting->m_strPrimaryQvrMngIp = m_addressWindow.m_lineQvrMngIp->text();
    m_pSetting->m_strPrimaryQvrMngPort = m_addressWindow.m_lineQvrMngPort->text();
    emitInitStatus(m_pStatusSender, QStringLiteral("Connecting QVRM [") + managerText() + QStringLiteral("]"));
    m_addressWindow.setConnected(false);
    m_bQvrmConnected = false;
    m_addressWindow.m_labelInfo->setText(QStringLiteral("Cannot connect to the QVRM [") + managerText() +
                                         QStringLiteral("]") +
                                         QStringLiteral("\n Please enter IP Address and Port for the QVRM."));
    qvr::QVRMClient::tryConnect(m_pSetting->m_strPrimaryQvrMngIp, m_pSetting->m_strPrimaryQvrMngPort.toInt(nullptr, 10),
                                [this] { emit sigTryConnectQvrMngSuccess(); });
}

void MainController::slotTryConnectQvrMngSuccess()
{
    // A completion that arrives after the start-up connection ended (a
    // second Set's, or the stopped first one's) must not connect the client
    // again under the running controller.
    if (!m_bChoosingServer || m_bServerConnected)
        return;
    if (!m_serverCtrl || !m_serverCtrl->connectQvrm(nullptr))
        return;
    m_addressWindow.setConnected(true);
    emit sigConnectQvrMngSuccess();
}

void MainController::connectQvrMngSuccess()
{
    if (!m_bChoosingServer || m_bServerConnected)
        return;
    m_bQvrmConnected = true;
    tryConnectQVR();
}

void MainController::tryConnectQVR()
{
    const QString address = m_pSetting->m_strXAVServerIp;
    const QVector<qvr::ServerInfo> servers = XAVCServerController::requestServers();
    const QString id = idOfAddress(servers, address);
    if (isTranscodeMode(id)) {
        showCriticalMessage(QStringLiteral("Error"), QLatin1String(kTranscodeMessage));
        m_addressWindow.m_labelInfo->setText(QLatin1String(kTranscodeMessage));
        emitInitStatus(m_pStatusSender, QLatin1String(kTranscodeSplash));
    } else if (m_serverCtrl->initAfterConnect()) {
        m_bServerConnected = true;
        m_addressWindow.accept();
        return;
    } else {
        const QString text = QStringLiteral("Connecting server [") + address + QStringLiteral("]");
        m_addressWindow.m_labelInfo->setText(text);
        emitInitStatus(m_pStatusSender, text);
    }
    m_addressWindow.setServerList(servers);
    m_addressWindow.setCurrentServer(address);
}

void MainController::qvrmDisconnected(int iErrorNo)
{
    QMetaObject::invokeMethod(this, "reconnectQvrm", Qt::QueuedConnection, Q_ARG(int, iErrorNo));
}

void MainController::reconnectQvrm(int iErrorNo)
{
    if (m_bQuitting)
        return;
    const QString ip = m_pSetting->m_strPrimaryQvrMngIp;
    const int port = m_pSetting->m_strPrimaryQvrMngPort.toInt(nullptr, 10);
    if (m_bChoosingServer) {
        emitInitStatus(m_pStatusSender, QStringLiteral("Connecting QVRM [") + managerText() + QStringLiteral("]"));
        m_addressWindow.setConnected(false);
        m_bQvrmConnected = false;
        qvr::QVRMClient::tryConnect(ip, port, [this] { emit sigTryConnectQvrMngSuccess(); });
        m_addressWindow.m_labelInfo->setText(QStringLiteral("QVRM [") + managerText() +
                                             QStringLiteral("] disconnect.") +
                                             QStringLiteral("\n Please enter IP Address and Port for the QVRM."));
        return;
    }
    const QString text = QStringLiteral("QVRM Disconnected[%1]!\nTry to reconnect ...").arg(iErrorNo);
    QPointer<QvrMngDisconnected> window(m_disconnectedWindow);
    qvr::QVRMClient::tryConnect(ip, port, [window] {
        QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
    });
    m_disconnectedWindow->init(text);
    m_disconnectedWindow->setParent(m_pBrowser && m_pBrowser->isVisible() ? m_pBrowser : nullptr, Qt::Dialog);
    m_disconnectedWindow->exec();
    if (m_bQuitting)
        return;
    if (m_disconnectedWindow->exit()) {
        qvr::QVRMClient::stopTryConnect();
        if (ConfirmDialog *current = ConfirmDialog::current())
            current->done(2);
        emit sigCloseApp();
        quit();
        return;
    }
    if (m_serverCtrl->connectQvrm(nullptr) && m_serverCtrl->initAfterConnect())
        m_serverCtrl->reregisterNotifications();  // the new connection knows none
}

void MainController::connectServerLinkSignals()
{
    XAVCServerController *link = m_serverCtrl.get();
    if (!link || !m_pSetting)
        return;
    connect(link, &XAVCServerController::sigStatusUpdated, this, &MainController::serverStatusUpdated,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigResourceStateChanged, this, &MainController::resourceStateChanged,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigResetServers, this, &MainController::resetServers, Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigPortTcChanged, this, &MainController::captureCardUserBitsReceived,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigUpdateResourceStateData, m_pSetting, &SettingData::resourceStateChanged,
            Qt::QueuedConnection);
    // Manager events, in the order the manager sent them.
    const auto q = Qt::QueuedConnection;
    connect(link, &XAVCServerController::sigMakeClipDone, this, &MainController::makeClipDone, q);
    connect(link, &XAVCServerController::sigLoadClipDone, this, &MainController::loadClipDone, q);
    connect(link, &XAVCServerController::sigLoadPlaylistDone, this, &MainController::loadPlaylistDone, q);
    connect(link, &XAVCServerController::sigPlaylistJumpDone, this, &MainController::playlistJumpDone, q);
    connect(link, &XAVCServerController::sigRenameClipDone, this, &MainController::renameClipDone, q);
    connect(link, &XAVCServerController::sigDeleteClipDone, this, &MainController::deleteClipDone, q);
    connect(link, &XAVCServerController::sigCopyClipDone, this, &MainController::copyClipDone, q);
    connect(link, &XAVCServerController::sigMoveClipDone, this, &MainController::moveClipDone, q);
    connect(link, &XAVCServerController::sigClipTransferProgress, this,
            QOverload<ServerClipId, ServerClipId, int>::of(&MainController::clipTransferProgress), q);
    connect(link, &XAVCServerController::sigClipUpdated, this, &MainController::clipUpdated, q);
    connect(link, &XAVCServerController::sigConnectStateChanged, this, &MainController::serverConnectStateChanged, q);
    connect(link, &XAVCServerController::sigPgmSpeedChanged, this, &MainController::pgmSpeedChanged, q);
    connect(link, &XAVCServerController::sigSyncDone, this, &MainController::syncDone, q);
    connect(link, &XAVCServerController::sigRecordStateChanged, this, &MainController::recordStateChanged, q);
    connect(link, &XAVCServerController::sigCueupTc, this, &MainController::setCueupTc, q);
    connect(link, &XAVCServerController::sigUpdateServerInfoData, m_pSetting, &SettingData::serverInfoChanged,
            Qt::QueuedConnection);
    connect(link, &XAVCServerController::sigUpdateServerStatusData, m_pSetting, &SettingData::serverStatusUpdated,
            Qt::QueuedConnection);
}

void MainController::initMediaGateway()
{
    m_mediaGateway = std::make_shared<MediaGatewayController>();
    MediaGatewayCtrlModule::create(m_mediaGateway.get());
    if (m_pSetting) {
        if (!m_pSetting->m_strMgwShareRoot.isEmpty())
            m_mediaGateway->setShareRoot(m_pSetting->m_strMgwShareRoot);
        MediaGatewayCtrlModule *client = MediaGatewayCtrlModule::instance();
        if (client && !m_pSetting->m_strMgwApplicationId.isEmpty())
            client->setApplicationId(m_pSetting->m_strMgwApplicationId);
    }
    connect(m_mediaGateway.get(), &MediaGatewayController::sigClipTransferProgress, this,
            QOverload<bool, ClipNum, ClipNum, int>::of(&MainController::clipTransferProgress), Qt::QueuedConnection);
    connectMediaGatewaySignals();
    if (m_serverCtrl) {
        connect(m_serverCtrl.get(), &XAVCServerController::sigPrepareArchiveReady, m_mediaGateway.get(),
                &MediaGatewayController::prepareArchiveReady, Qt::QueuedConnection);
        connect(m_serverCtrl.get(), &XAVCServerController::sigMgwsReady, this, &MainController::mgwsReady,
                Qt::ConnectionType(Qt::UniqueConnection | Qt::QueuedConnection));
    }
    if (qvr::QVRMClient *client = qvr::QVRMClient::instance()) {
        QByteArray payload;
        QDataStream s(&payload, QIODevice::WriteOnly);
        qvr::setupStream(s);
        s << true;
        idbg_api("[%04x] INFO <QVRMClient> Get Mediagateways: async = %d", logThreadId(), 1);
        client->sendRequest(47, payload, true);
    }
}
