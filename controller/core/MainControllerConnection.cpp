// The start-up connection to the manager and the configured server, the
// address window's Set and OK, and the reconnection after a lost manager.
// Every question to the manager goes from a worker; the step that needs the
// answer runs when it comes back to the GUI thread, so a slow or absent
// manager never holds the splash or the address window, which say what they
// wait for.
#include "MainController.h"

#include <QPointer>

#include <chrono>
#include <thread>

#include "AppClipManager.h"
#include "ConfirmDialog.h"
#include "ManagerRequestWorker.h"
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

// The window's message while the manager answers and the server at the
// address does not (or no address is set yet).
QString serverNotConnectedText(const QString &address)
{
    const QString choose = QStringLiteral("Please Choose IP Address for the server.");
    if (address.isEmpty())
        return choose;
    return QStringLiteral("Cannot connect to the server [") + address + QStringLiteral("]") + QStringLiteral("\n ") +
           choose;
}

}  // namespace

QString MainController::managerText() const
{
    return m_pSetting->m_strPrimaryQvrMngIp + QStringLiteral(" (") + m_pSetting->m_strPrimaryQvrMngPort +
           QStringLiteral(") ");
}

void MainController::connectQvrmAndServer()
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
    connect(&m_addressWindow, &QDialog::finished, this, &MainController::addressWindowClosed);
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

    m_bChoosingServer = true;
    connectManagerLater([this] { emit sigTryConnectQvrMngSuccess(); },
                        [this](int error) { managerUnreachable(error); });
}

// Connects and identifies the manager client on the connection worker, again
// after each try-connect pause, until the manager answers or a newer step
// (Set, a lost manager, quit) takes over. The first failure is told once.
void MainController::connectManagerLater(std::function<void()> connected, std::function<void(int)> firstFailure)
{
    const int run = ++m_iConnectRun;
    const QString ip = m_pSetting->m_strPrimaryQvrMngIp;
    const int port = m_pSetting->m_strPrimaryQvrMngPort.toInt(nullptr, 10);
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    const int pauseMs = qMax(20, client ? client->settings().tryConnectIntervalMs : 1000);
    XAVCServerController *link = m_serverCtrl.get();  // outlives the worker (joined at quit)
    if (!m_connectWorker)
        m_connectWorker = std::make_unique<ManagerRequestWorker>();
    m_connectWorker->post([this, run, ip, port, pauseMs, link, connected, firstFailure] {
        bool told = false;
        while (m_iConnectRun.load() == run) {
            int error = -1;
            if (link->connectQvrm(ip, port, &error)) {
                QMetaObject::invokeMethod(
                    this,
                    [this, run, connected] {
                        if (run == m_iConnectRun.load())
                            connected();
                    },
                    Qt::QueuedConnection);
                return;
            }
            if (!told) {
                told = true;
                QMetaObject::invokeMethod(
                    this,
                    [this, run, error, firstFailure] {
                        if (run == m_iConnectRun.load())
                            firstFailure(error);
                    },
                    Qt::QueuedConnection);
            }
            for (int waited = 0; waited < pauseMs && m_iConnectRun.load() == run; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

// The manager did not answer the first attempt (the attempts go on).
void MainController::managerUnreachable(int error)
{
    if (!m_bChoosingServer || m_bServerConnected)
        return;
    m_bQvrmConnected = false;
    emitInitStatus(m_pStatusSender, QStringLiteral("Connecting QVRM [") + managerText() + QStringLiteral("]"));
    // At start-up the window opens with the error; after Set or a loss it
    // names the address the operator gave.
    const QString message =
        m_addressWindow.isVisible()
            ? QStringLiteral("Cannot connect to the QVRM [") + managerText() + QStringLiteral("]") +
                  QStringLiteral("\n Please enter IP Address and Port for the QVRM.")
            : QStringLiteral("Cannot connect to the QVRM [%1 (%2)][%3]\n Please enter IP Address and Port for "
                             "the QVRM.")
                  .arg(m_pSetting->m_strPrimaryQvrMngIp, m_pSetting->m_strPrimaryQvrMngPort)
                  .arg(error);
    m_addressWindow.setConnected(false, message);
    showAddressWindow();
}

void MainController::showAddressWindow()
{
    if (m_addressWindow.isVisible() || m_bQuitting)
        return;
    m_addressWindow.m_lineQvrMngIp->setText(m_pSetting->m_strPrimaryQvrMngIp);
    m_addressWindow.m_lineQvrMngPort->setText(m_pSetting->m_strPrimaryQvrMngPort);
    m_addressWindow.setWindowTitle(QStringLiteral("Server IP Address"));
    m_addressWindow.setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    m_addressWindow.m_iResult = 0;
    m_addressWindow.open();
}

// OK, Cancel or the window closed; a server connected meanwhile closed it
// too.
void MainController::addressWindowClosed()
{
    if (!m_bChoosingServer || m_bServerConnected || m_bQuitting)
        return;
    if (m_addressWindow.m_iResult < 1) {
        ++m_iConnectRun;
        m_bChoosingServer = false;
        quit();
        return;
    }
    connectServerLater(m_addressWindow.m_strServerIp, true);
}

void MainController::slotConnectQvrMng()
{
    m_pSetting->m_strPrimaryQvrMngIp = m_addressWindow.m_lineQvrMngIp->text();
    m_pSetting->m_strPrimaryQvrMngPort = m_addressWindow.m_lineQvrMngPort->text();
    const QString text = QStringLiteral("Connecting QVRM [") + managerText() + QStringLiteral("]");
    emitInitStatus(m_pStatusSender, text);
    m_bQvrmConnected = false;
    m_addressWindow.setConnected(false, text);
    connectManagerLater([this] { emit sigTryConnectQvrMngSuccess(); },
                        [this](int error) { managerUnreachable(error); });
}

// The manager answered the connection attempt of start-up, Set or a loss.
void MainController::slotTryConnectQvrMngSuccess()
{
    if (!m_bChoosingServer || m_bServerConnected)
        return;
    m_addressWindow.setConnected(true, QStringLiteral("QVRM [") + managerText() +
                                           QStringLiteral("] connected.\n Asking for its servers ..."));
    emit sigConnectQvrMngSuccess();
}

void MainController::connectQvrMngSuccess()
{
    if (!m_bChoosingServer || m_bServerConnected)
        return;
    m_bQvrmConnected = true;
    tryConnectQVR();
}

void MainController::tryConnectQVR() { connectServerLater(m_pSetting->m_strXAVServerIp, false); }

// Asks the manager on the request worker for the server at the address (its
// list, the server's settings and record trains), then for its
// notifications; the server is connected when both answered. chosen: the
// operator chose the address with OK.
void MainController::connectServerLater(const QString &address, bool chosen)
{
    const int run = m_iConnectRun.load();
    if (!address.isEmpty()) {
        const QString text = QStringLiteral("Connecting server [") + address + QStringLiteral("]");
        emitInitStatus(m_pStatusSender, text);
        if (m_addressWindow.isVisible())
            m_addressWindow.m_labelInfo->setText(text);
    }
    postManagerRequest([this, run, address, chosen] {
        const XAVCServerController::ServerAnswers answers =
            qvr::QVRMClient::instance() ? XAVCServerController::askServerAnswers(address)
                                        : XAVCServerController::ServerAnswers();
        // The list the window offers shows which servers can be chosen, from
        // their settings: those of listed servers the link lacks come along.
        QMap<QString, qvr::ServerSettings> listed;
        const bool usable = answers.haveServers && !answers.serverId.isEmpty() && !answers.transcodeMode;
        if (!usable && m_serverCtrl)
            for (const qvr::ServerInfo &s : answers.servers) {
                qvr::ServerSettings settings;
                if (s.id == answers.serverId && answers.haveSettings)
                    continue;
                if (!m_serverCtrl->hasServerSettings(s.id) && qvr::QVRMClient::getSettingsOfServer(s.id, &settings))
                    listed.insert(s.id, settings);
            }
        QMetaObject::invokeMethod(
            this,
            [this, run, address, chosen, answers, listed] {
                if (run != m_iConnectRun.load() || !m_bChoosingServer || m_bServerConnected || m_bQuitting)
                    return;
                for (auto it = listed.cbegin(); it != listed.cend(); ++it)
                    m_serverCtrl->storeServerSettings(it.key(), it.value());
                if (answers.haveSettings)
                    m_serverCtrl->storeServerSettings(answers.serverId, answers.settings);
                m_vecManagerServers = answers.servers;
                if (answers.transcodeMode) {
                    showCriticalMessage(QStringLiteral("Error"), QLatin1String(kTranscodeMessage));
                    if (run != m_iConnectRun.load() || !m_bChoosingServer)
                        return;
                    emitInitStatus(m_pStatusSender, QLatin1String(kTranscodeSplash));
                    serverNotConnected(address, QLatin1String(kTranscodeMessage));
                    return;
                }
                if (chosen)
                    m_pSetting->m_strXAVServerIp = address;
                XAVServerConfig config = m_serverCtrl->localConfig();
                config.address = address;
                m_serverCtrl->setLocalConfig(config);
                if (!m_serverCtrl->applyServerAnswers(answers)) {
                    serverNotConnected(address, serverNotConnectedText(address));
                    return;
                }
                const QString id = m_serverCtrl->localServerId();
                postManagerRequest([this, run, id, address] {
                    const bool registered =
                        qvr::QVRMClient::instance() && XAVCServerController::askRegistration(id);
                    QMetaObject::invokeMethod(
                        this,
                        [this, run, address, registered] {
                            if (run != m_iConnectRun.load() || !m_bChoosingServer || m_bServerConnected ||
                                m_bQuitting)
                                return;
                            m_serverCtrl->setRegistered(registered);
                            if (registered)
                                serverConnected();
                            else
                                serverNotConnected(address, serverNotConnectedText(address));
                        },
                        Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
    });
}

// The manager answers, the server does not serve: the window offers the
// manager's servers.
void MainController::serverNotConnected(const QString &address, const QString &message)
{
    m_bServerConnected = false;
    if (message != QLatin1String(kTranscodeMessage))
        emitInitStatus(m_pStatusSender, address.isEmpty()
                                            ? QStringLiteral("Choosing server")
                                            : QStringLiteral("Connecting server [") + address + QStringLiteral("]"));
    m_addressWindow.setConnected(true, message);
    m_addressWindow.setServerList(m_vecManagerServers);
    m_addressWindow.setCurrentServer(address);
    showAddressWindow();
}

void MainController::serverConnected()
{
    m_bServerConnected = true;
    m_bQvrmConnected = true;
    if (m_addressWindow.isVisible())
        m_addressWindow.accept();
    m_pSetting->m_strLocalServerId = m_serverCtrl->localServerId();
    m_bChoosingServer = false;
    if (m_serverCtrl->localSettings().model == qvr::ServerSettings::kModelRXC7100) {
        if (m_pUISetting) {
            m_pUISetting->advanceAudioEditingYes()->setEnabled(false);
            m_pUISetting->advanceAudioEditingNo()->setEnabled(false);
        }
        m_pSetting->AdvanceAudioEditing = false;
    }
    initAfterConnection();
}

void MainController::qvrmDisconnected(int iErrorNo)
{
    QMetaObject::invokeMethod(this, "reconnectQvrm", Qt::QueuedConnection, Q_ARG(int, iErrorNo));
}

void MainController::reconnectQvrm(int iErrorNo)
{
    if (m_bQuitting)
        return;
    if (m_bChoosingServer) {
        emitInitStatus(m_pStatusSender, QStringLiteral("Connecting QVRM [") + managerText() + QStringLiteral("]"));
        m_bQvrmConnected = false;
        m_addressWindow.setConnected(false, QStringLiteral("QVRM [") + managerText() +
                                                QStringLiteral("] disconnect.") +
                                                QStringLiteral("\n Please enter IP Address and Port for the QVRM."));
        connectManagerLater([this] { emit sigTryConnectQvrMngSuccess(); },
                            [this](int error) { managerUnreachable(error); });
        return;
    }
    if (m_disconnectedWindow->isVisible())
        return;
    const QString text = QStringLiteral("QVRM Disconnected[%1]!\nTry to reconnect ...").arg(iErrorNo);
    QPointer<QvrMngDisconnected> window(m_disconnectedWindow);
    // The window closes when the manager answers again; Exit closes the
    // application.
    connectManagerLater(
        [window] {
            if (window)
                window->close();
        },
        [](int) {});
    m_disconnectedWindow->init(text);
    m_disconnectedWindow->setParent(m_pBrowser && m_pBrowser->isVisible() ? m_pBrowser : nullptr, Qt::Dialog);
    disconnect(m_disconnectedWindow, &QDialog::finished, this, nullptr);
    connect(m_disconnectedWindow, &QDialog::finished, this, [this] {
        if (m_bQuitting)
            return;
        if (m_disconnectedWindow->exit()) {
            ++m_iConnectRun;
            if (ConfirmDialog *current = ConfirmDialog::current())
                current->done(2);
            emit sigCloseApp();
            quit();
            return;
        }
        reconnectServerLater();
    });
    m_disconnectedWindow->open();
}

// After a loss the manager answers again: the local server is set up anew
// and every registration sent again, the questions on the request worker.
void MainController::reconnectServerLater()
{
    const int run = m_iConnectRun.load();
    const QString address = m_serverCtrl->localConfig().address;
    postManagerRequest([this, run, address] {
        const XAVCServerController::ServerAnswers answers =
            qvr::QVRMClient::instance() ? XAVCServerController::askServerAnswers(address)
                                        : XAVCServerController::ServerAnswers();
        QMetaObject::invokeMethod(
            this,
            [this, run, answers] {
                if (run != m_iConnectRun.load() || m_bQuitting || !m_serverCtrl->applyServerAnswers(answers))
                    return;
                const QString id = m_serverCtrl->localServerId();
                postManagerRequest([this, run, id] {
                    const bool registered =
                        qvr::QVRMClient::instance() && XAVCServerController::askRegistration(id);
                    QMetaObject::invokeMethod(
                        this,
                        [this, run, registered] {
                            if (run != m_iConnectRun.load() || m_bQuitting)
                                return;
                            m_serverCtrl->setRegistered(registered);
                            // The new connection knows none of the others.
                            if (registered)
                                m_serverCtrl->reregisterNotifications();
                        },
                        Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
    });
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
    connect(link, &XAVCServerController::sigRemoteClipsReady, this, &MainController::remoteClipsReady,
            Qt::QueuedConnection);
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
        connect(m_serverCtrl.get(), &XAVCServerController::sigRecTrainInfoUpdated, this,
                &MainController::recTrainInfoUpdated, Qt::ConnectionType(Qt::UniqueConnection | Qt::QueuedConnection));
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
