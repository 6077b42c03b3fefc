#include "MainController.h"
#include "Zx60Module.h"

#include "ManagerRequestWorker.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QCursor>
#include <QDir>

#include "AppClipManager.h"
#include "ClipName.h"
#include "ConfirmDialog.h"
#include "ControllerLog.h"
#include "ControllerVersion.h"
#include "CutoutController.h"
#include "OperatorMessage.h"
#include "PgmController.h"
#include "PlaylistMng.h"
#include "RecordStream.h"
#include "QVRMClient.h"
#include "KhDeviceManager.h"
#include "PanelCommands.h"
#include "PanelKeyLed.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "SplashWindow.h"
#include "UIBrowser.h"
#include "UISetting.h"
#include "XAVCServerController.h"

MainController *MainController::instance()
{
    static MainController *s = new MainController;
    return s;
}

MainController::MainController() : QObject(nullptr)
{
    setObjectName(QStringLiteral("MainController"));
    ChannelHost::setCurrent(this);
    ClipCellHost::setCurrent(this);
    m_pSetting = SettingData::current();
    m_pStatusSender = this;
    m_addressWindow.setSettingsLookup([this](const QString &id) {
        return m_serverCtrl ? m_serverCtrl->cachedServerSettings(id) : qvr::ServerSettings();
    });
    qvr::registerMetaTypes();
    qRegisterMetaType<ClipNum>("ClipNum");
    qRegisterMetaType<ClipLoc>("ClipLoc");
    qRegisterMetaType<PgmNum>("PgmNum");
    qRegisterMetaType<CamNum>("CamNum");
    qRegisterMetaType<PortNo>("PortNo");
    qRegisterMetaType<GlobalStatusItem>("GlobalStatusItem");
    qRegisterMetaType<QMap<QString, QString>>("ClipNumMap");
    qRegisterMetaType<RecordTrain>("RecordTrain");
    qRegisterMetaType<ServerClipId>("ServerClipId");
    qRegisterMetaType<CutoutCtrlKeyFrames>("CutoutCtrlKeyFrames");
    qRegisterMetaType<XAVServerConfig>("XAVServerConfig");
    qRegisterMetaType<ArchiveParam>("ArchiveParam");
    qRegisterMetaType<TranscodeTaskInfo>("TranscodeTaskInfo");
    qRegisterMetaType<qvr::ClipField>("ClipField");
    qRegisterMetaType<qvr::ResourceState>("ResourceState");
    qRegisterMetaType<ResourceStateData>("ResourceStateData");
    qRegisterMetaType<qvr::ServerInfo>("qvr::ServerInfo");
    qRegisterMetaType<qvr::ServerPort>("qvr::ServerPort");
    qRegisterMetaType<qvr::ServerPortNames>("qvr::ServerPortNames");
    qRegisterMetaType<QMap<PortNo, bool>>("QMap<PortNo, bool>");
    qRegisterMetaType<QMap<PortNo, bool>>("QMap<PortNo,bool>");
}

MainController::~MainController()
{
    ++m_iConnectRun;
    if (m_connectWorker)
        m_connectWorker->stop();
    if (m_requestWorker)
        m_requestWorker->stop();
}

void MainController::emitInitStatus(MainController *controller, const QString &text)
{
    if (controller)
        emit controller->sigInitStatusChanged(text);
}

bool MainController::anyPanelEnabled() const
{
    return m_pSetting && ((m_pSetting->PanelConfig.value(1) & 1) || (m_pSetting->PanelConfig.value(2) & 1));
}

bool MainController::hasServerAt(int index) const
{
    return m_pSetting && index >= 0 && index < m_pSetting->m_vecServers.size() &&
           !m_pSetting->m_vecServers.at(index).id.isEmpty();
}

int MainController::serverIndexOf(const QString &id) const
{
    if (!m_pSetting)
        return -1;
    for (int i = 0; i < m_pSetting->m_vecServers.size(); ++i)
        if (m_pSetting->m_vecServers.at(i).id == id)
            return i;
    return -1;
}

QString MainController::serverDisplayName(const QString &id) const
{
    if (id == m_strLocalServerId)
        return QStringLiteral("Local");
    const QString name = m_serverCtrl ? m_serverCtrl->getServerInfoCopy(id).name : QString();
    // A configured server the manager has not listed yet: its configured name.
    const int index = name.isEmpty() ? serverIndexOf(id) : -1;
    return index >= 0 ? m_pSetting->m_vecServers.at(index).name : name;
}

void MainController::init()
{
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_pClipManager = AppClipManager::instance();
    if (m_pSetting)
        m_pSetting->loadSetting(SettingData::getAppDataPath() + QStringLiteral("Setting.xml"));
    m_bSettingsRead = true;
    PlaylistMng::instance();
    if (auto *window = qobject_cast<KuvoCorvalManagerBrowser *>(m_pMainWindow)) {
        m_pBrowser = window->browser();
        m_pUISetting = m_pBrowser ? m_pBrowser->settingWidget() : nullptr;
        m_pClipName = m_pBrowser ? m_pBrowser->clipNameDialog() : nullptr;
    }
    if (m_pClipName && m_pSetting) {
        m_pClipName->setAddSpace(m_pSetting->AddSpace);
        m_pClipName->setChoose(m_pSetting->ChooseType);
    }
    m_disconnectedWindow = new QvrMngDisconnected(m_pBrowser);

    emitInitStatus(m_pStatusSender, QStringLiteral("Initializing Panel"));
    // Without the panel interface library the module cannot start: the
    // controller runs without panels.
    initPanels();

    emitInitStatus(m_pStatusSender, QStringLiteral("Initializing SDI card"));
    if (!Zx60Module::instance())
        Zx60Module::create()->init(&m_cardInfo);
    if (m_pSetting)
        m_pSetting->m_iCardCount = m_cardInfo.cardCount;
    connect(this, &MainController::sigCaptureCardUserBitsReceived, this, &MainController::captureCardUserBitsReceived,
            Qt::QueuedConnection);
    idbg_api("[%04x] INFO <MainController> KDS-QVR9 started. Version : [%s].", logThreadId(), kControllerVersion);

    connectQvrmAndServer();
}

// The start-up once a server is connected. What needs the manager's answers
// is asked in one go on the request worker; the splash says so meanwhile.
void MainController::initAfterConnection()
{
    m_serverCtrl->enableDualPortEffect(false);
    if (m_pSetting) {
        m_pSetting->setServerController(m_serverCtrl.get());
        m_pSetting->initViewerLayoutData();
        m_pSetting->loadViewerLayoutData(SettingData::getAppDataPath() + QStringLiteral("ViewerLayout.xml"));
    }
    emitInitStatus(m_pStatusSender, QStringLiteral("Loading port names and tasks"));
    const QString local = m_serverCtrl->localServerId();
    const int ports = m_pSetting ? m_pSetting->RecordingPorts : 0;
    postManagerRequest([this, local, ports] {
        StartupAnswers a;
        if (qvr::QVRMClient::instance()) {
            a.haveNames = askPortNames(&a.portNames);
            a.tasks = askTranscodeTasks(local);
            a.loopAnswered = qvr::QVRMClient::getLoopRecMode(local, ports, &a.loopMode);
        }
        QMetaObject::invokeMethod(
            this,
            [this, a] {
                if (m_bQuitting)
                    return;
                // The channels load their cameras next: the record trains of
                // the servers cameras are mapped to are asked before.
                QStringList mapped;
                if (m_pSetting)
                    for (const NetworkCamEntry &e : m_pSetting->NetworkCams)
                        if (e.counts() && e.serverId != m_serverCtrl->localServerId() && !mapped.contains(e.serverId))
                            mapped.append(e.serverId);
                if (mapped.isEmpty()) {
                    initWithAnswers(a);
                    return;
                }
                emitInitStatus(m_pStatusSender, QStringLiteral("Loading record trains of the mapped cameras"));
                auto left = std::make_shared<int>(mapped.size());
                for (const QString &id : mapped)
                    m_serverCtrl->askRemoteAnswers(-1, id, true, [this, a, left] {
                        if (--*left == 0 && !m_bQuitting)
                            initWithAnswers(a);
                    });
            },
            Qt::QueuedConnection);
    });
}

void MainController::initWithAnswers(const StartupAnswers &answers)
{
    if (answers.haveNames)
        applyPortNames(answers.portNames);
    if (!checkCardConfiguration())
        return;
    m_strLocalServerId = m_serverCtrl->localServerId();
    m_strSelectedServerId = m_strLocalServerId;
    m_pClipManager->setLocalServerId(m_strLocalServerId);
    PlaylistMng::instance()->localServerId = m_strLocalServerId;
    PlaylistMng::instance()->currentServerId = m_strLocalServerId;
    for (auto it = m_mapPanels.constBegin(); it != m_mapPanels.constEnd(); ++it)
        m_mapPanelStart[it.key()] = isPanelConnected(it.key());
    // Program/preview mode needs the local server's consent and one panel.
    const bool serverAllows = m_serverCtrl->localSettings().pgmPrvAllowed;
    const bool pgmPrvAllowed = serverAllows && m_pSetting && m_pSetting->m_iPanelMode == 0;
    if (m_pSetting && m_pSetting->PgmPrvMode && !pgmPrvAllowed)
        m_pSetting->PgmPrvMode = false;
    if (m_pSetting && m_pSetting->PgmPrvMode)
        m_serverCtrl->enablePgmPrvMode(true, true);
    else if (serverAllows)
        m_serverCtrl->enablePgmPrvMode(false, true);
    if (m_pUISetting && m_pUISetting->isArchiveDeviceSelected())
        m_pUISetting->refreshArchiveDevices();
    initServerList(m_vecManagerServers);
    connectUiSignals();
    if (m_pUISetting)
        m_pUISetting->enableSharePlayOptions(pgmPrvAllowed);
    connectServerLinkSignals();
    if (m_pUISetting)
        m_pUISetting->updateTranscodeTasks(answers.tasks);
    recordStateChanged(m_strLocalServerId, m_serverCtrl->isServerRecording(m_strLocalServerId), {});
    for (const std::shared_ptr<PanelController> &panel : m_mapPanels) {
        panel->m_strServerId = m_strLocalServerId;
        panel->m_strServerId2 = m_strLocalServerId;
    }
    createPgmControllers();
    if (loopRecordingAgrees(answers.loopAnswered, answers.loopMode) && m_pSetting && qvr::QVRMClient::instance())
        qvr::QVRMClient::startRecord(m_strLocalServerId, m_pSetting->RecordingPorts, m_pSetting->m_bLoopRecOn);
    for (const std::shared_ptr<PgmController> &pgm : m_mapPgms)
        if (pgm->m_bCtrl)
            pgm->loadCam(false);
    initPanelLcds();
    resetMonitorOsd();
    PanelCommands::attach(this)->startUp();
    emitInitStatus(m_pStatusSender, QStringLiteral("Start SDI Capture Proc"));
    startCapture();
    if (m_pSetting)
        emit m_pSetting->sigUpdateSetting(32);
    if (m_pBrowser && m_pSetting)
        if (QPushButton *layout = m_pBrowser->layoutButton(m_pSetting->m_iViewerLayoutMode))
            layout->click();
    initMediaGateway();
    emitInitStatus(m_pStatusSender, QStringLiteral("Loading clips"));
    syncThen([this] {
        if (!m_bQuitting)
            initAfterClips();
    });
}

void MainController::initAfterClips()
{
    if (qvr::QVRMClient::instance())
        qvr::QVRMClient::getPlaylists(m_strLocalServerId, nullptr, true);
    assignPgmsToPanels();
    initCutout();
    if (m_pBrowser)
        m_pBrowser->setCurCursor(m_localCursor.loc.slot, m_localCursor.camera);
    prepareToChangeUIMode(UIMode(m_pSetting ? m_pSetting->m_iDefaultScreenMode : int(Split)));
    createPlaylistControllers();
    if (m_pMainWindow)
        m_pMainWindow->showFullScreen();
    if (m_pBrowser) {
        m_pBrowser->hide();
        m_pBrowser->show();
    }
    createShortcuts();
    if (m_pUISetting)
        m_iSettingsVisible.storeRelease(m_pUISetting->isVisible() ? 1 : 0);
    QCoreApplication::instance()->installEventFilter(this);
    if (m_pUISetting)
        m_pUISetting->updatePanelSubs();
    m_iPanelConnectionChanged.storeRelease(0);
    if (m_pBrowser && m_pSetting) {
        // The cards are counted and the server's ports known: bind the inputs.
        m_pBrowser->displayMng()->InitPortAndCam();
        m_pBrowser->displayMng()->setCutoutLayout(m_pSetting->m_bCutoutMode);
        m_pBrowser->displayMng()->slotSettingChanged();
    }
    emit m_serverCtrl->sigExtRefStateChanged(m_serverCtrl->getServerInfoCopy(m_strLocalServerId).resourceState.value4 != 0);
    if (m_pBrowser) {
        connect(m_pBrowser->networkServerBox(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &MainController::slotConnectServer, Qt::QueuedConnection);
    }
    m_serverCtrl->emitPgmSpeeds();
    createYVTCtrlServer(this, QHostAddress(m_pSetting ? m_pSetting->m_strRemoteListenAddress
                                                      : QStringLiteral("127.0.0.1")));
    startYVTCtrlServer(m_iRemotePort >= 0 ? m_iRemotePort : (m_pSetting ? m_pSetting->m_iRemoteListenPort : 50001));
    m_bInitFinished = true;
    emit sigInitDone();
}

// The cut-out controller works on output channel 1; its key frames come from
// the manager (asked without waiting), its info text goes to the browser.
void MainController::initCutout()
{
    // A missing channel 1 gives the controller no channel; an empty entry in
    // the channel map would be walked as a channel by everything else.
    m_cutout = std::make_shared<CutoutController>(m_mapPgms.value(1));
    connect(m_serverCtrl.get(), &XAVCServerController::sigInitCutoutData, m_cutout.get(),
            &CutoutController::initCutoutData, Qt::DirectConnection);
    connect(m_cutout.get(), &CutoutController::sigUpdateCutoutData, this, &MainController::slotUpdateCutoutData);
    if (m_pBrowser)
        connect(m_cutout.get(), &CutoutController::sigSetCutoutInfo, m_pBrowser, &UIBrowser::slotSetCutoutInfo,
                Qt::DirectConnection);
    if (qvr::QVRMClient::instance())
        qvr::QVRMClient::getCutoutData(m_strLocalServerId, nullptr, true);
}

void MainController::slotUpdateCutoutData(QString strId, CutoutCtrlKeyFrames kf, QString strServerId)
{
    qvr::QVRMClient::updateCutoutData(strServerId.isEmpty() ? m_strLocalServerId : strServerId, strId, kf);
}

// True when the recording ports' loop mode agrees with the setting, or the
// manager cannot tell; otherwise the operator is told and false returned.
// The manager answers 0 (not known), 1 (all loop), 2 (all direct) or 3 (mixed).
bool MainController::loopRecordingAgrees(bool answered, int mode)
{
    if (!m_pSetting)
        return false;
    enum { Unknown = 0, Loop = 1, Direct = 2 };
    if (!answered || mode <= Unknown)
        return true;
    if (mode == (m_pSetting->m_bLoopRecOn ? Loop : Direct))
        return true;
    showCriticalMessage(QStringLiteral("Error"),
                        m_pSetting->m_bLoopRecOn
                            ? QStringLiteral("Please set the Loop Recording mode for all recording ports of the server.")
                            : QStringLiteral(
                                  "Please cancel the Loop Recording mode for all recording ports of the server."));
    return false;
}

void MainController::startCapture()
{
    Zx60Module *module = Zx60Module::instance();
    if (!module || !m_pSetting)
        return;
    module->configureSystemFormat(m_pSetting->m_iLocalFormat1);
    // Resized pictures for the viewers; the baseband picture where the
    // cut-out or a 720-line format needs the full picture.
    const bool baseband = m_pSetting->m_iLocalHeight == 720 || m_pSetting->m_bCutoutMode;
    const int depth = baseband ? 0 : 2;
    const int flags = baseband ? 5 : 6;
    // Every input is configured before any starts.
    for (int i = 0; i < m_cardInfo.inputCount; ++i) {
        Zx60Input *in = module->input(i);
        in->bufMng().setDelegate(this, i);
        if (!in->configure(m_pSetting->m_iLocalFormat1, m_pSetting->m_iLocalFormat2, depth, flags))
            return;
    }
    for (int i = 0; i < m_cardInfo.inputCount; ++i)
        if (module->input(i)->start() != 0)
            return;
}

bool MainController::checkCardConfiguration()
{
    bool fromXavc = false;
    if (m_pSetting) {
        QMutexLocker lock(&m_pSetting->m_mutexTcXavc);
        fromXavc = m_pSetting->m_bIsTcFromXavc;
    }
    if (!fromXavc)
        return true;
    static const QString kMessageA = QStringLiteral(
        "KVB-T630 configuration is not correct.\nPlease confirm the number of KVB-T630 board inserted in PC.\nWhen it "
        "is correct,  please turn off PC and reboot.");
    static const QString kMessageB =
        QStringLiteral("DipSW setting on KVB-630 are not correct.\nPlease check these DipSW setting.");
    const int n = m_cardInfo.cardCount;
    const qvr::ServerSettings local = m_serverCtrl ? m_serverCtrl->localSettings() : qvr::ServerSettings();
    QString message;
    bool failed = false;
    if (n == 0) {
        message = kMessageA;
        failed = true;
    }
    if (4 * n < local.portCount1 + local.portCount2) {
        message = kMessageA;
        failed = true;
    }
    if (n == 1 && m_cardInfo.boardNo0 != 0) {
        message = kMessageA;
        failed = true;
    }
    if (n == 2) {
        if (m_cardInfo.boardNo0 == m_cardInfo.boardNo1) {
            message = kMessageB;
            failed = true;
        }
        if (m_cardInfo.boardNo0 > 1 || m_cardInfo.boardNo1 > 1) {
            message = kMessageB;
            failed = true;
        }
    }
    if (!failed)
        return true;
    showCriticalMessage(QStringLiteral("Error"), message);
    quit();
    return false;
}

void MainController::sync() { syncThen(nullptr); }

void MainController::syncThen(std::function<void()> then)
{
    if (m_bSyncing || !m_serverCtrl) {
        if (then)
            then();
        return;
    }
    m_bSyncing = true;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const QString local = m_serverCtrl->localServerId();
    postManagerRequest([this, local, then] {
        QVector<qvr::ClipInfo> clips;
        if (!qvr::QVRMClient::instance() || !qvr::QVRMClient::getClipsOfServer(local, &clips))
            clips.clear();
        QMetaObject::invokeMethod(
            this,
            [this, clips, then] {
                m_pClipManager->clearLocalClips();
                if (m_pBrowser)
                    m_pBrowser->startSync();
                for (const qvr::ClipInfo &info : clips) {
                    AppClipObj clip(info);
                    const ClipNum num = ClipNum::fromString(clip.clipIdText);
                    if (clip.isNetworkCopy && clip.clipState == 2) {
                        clip.clipState = 0;
                        qvr::ClipInfo none;
                        qvr::QVRMClient::updateClip(ServerClipId(clip.serverIdText(), clip.clipIdText), none, 14);
                    }
                    m_pClipManager->updateClip(m_strLocalServerId, clip);
                    if (m_pBrowser)
                        m_pBrowser->updateBankClip(num);
                }
                QApplication::restoreOverrideCursor();
                updatePanelClipKeyLeds(-1);
                if (m_pBrowser) {
                    m_pBrowser->stopSync();
                    m_pBrowser->updateClipLabels();
                    m_pBrowser->updateRemoteBanks();
                }
                m_bSyncing = false;
                if (then)
                    then();
            },
            Qt::QueuedConnection);
    });
}

// The servers asked on the request worker (the manager changed its list).
void MainController::initServerList()
{
    postManagerRequest([this] {
        QVector<qvr::ServerInfo> servers;
        if (!qvr::QVRMClient::instance() || !qvr::QVRMClient::getServers(&servers))
            servers.clear();
        QMetaObject::invokeMethod(
            this,
            [this, servers] {
                if (!m_bQuitting)
                    initServerList(servers);
            },
            Qt::QueuedConnection);
    });
}

void MainController::initServerList(const QVector<qvr::ServerInfo> &servers)
{
    if (!m_pSetting)
        return;
    if (m_serverCtrl)
        m_serverCtrl->noteServerList(servers);
    m_pSetting->m_strLocalServerId = m_strLocalServerId;
    m_pSetting->initServerList(servers);
    m_iCurServerIndex = serverIndexOf(m_strLocalServerId);
}

void MainController::quit()
{
    if (m_bQuitting)
        return;
    m_bQuitting = true;
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (m_pUISetting && !m_bRestart)
        m_pUISetting->saveEditedRow();
    saveSettingFiles();
    shutdownManagerAndPanel();
    QCoreApplication::exit(0);
}

void MainController::saveSettingFiles()
{
    // Before init has read Setting.xml the store holds only defaults: saving
    // them would overwrite the operator's file (a SIGTERM right at start).
    if (!m_pSetting || (!m_bSettingsRead && !m_bRestart))
        return;
    const QString folder = SettingData::getAppDataPath();
    QDir().mkpath(folder);
    m_pSetting->saveSetting(folder + QStringLiteral("Setting.xml"));
    // Layouts exist once the server link has connected; an empty table would
    // overwrite the operator's layouts with empty lists.
    if (!m_pSetting->m_viewerLayoutData.isEmpty())
        m_pSetting->saveViewerLayoutData(folder + QStringLiteral("ViewerLayout.xml"));
}

void MainController::shutdownManagerAndPanel()
{
    qvr::QVRMClient::stopTryConnect();
    // Their running requests use the client deleted below; a connection
    // attempt that keeps trying stops at its next round, and one waiting for
    // the connection is woken by its release.
    ++m_iConnectRun;
    if (qvr::QVRMClient *client = qvr::QVRMClient::instance())
        client->releaseTcpClient();
    m_connectWorker.reset();
    m_requestWorker.reset();
    if (Zx60Module *module = Zx60Module::instance())
        module->stop();
    if (qvr::QVRMClient *client = qvr::QVRMClient::instance()) {
        qvr::QVRMClient::setInstance(nullptr);
        delete client;
    }
    if (RealPanelCtrlModule *module = RealPanelCtrlModule::instance()) {
        module->clearLeds(-1);
        if (IKhRediViroruz *panel = module->panelInterface())
            panel->Uninitialize();
        if (module->deviceManager())
            ReleaseDevMgr();
    }
    m_pPanelModule.reset();
    releaseYVTCtrlServer();
}

void MainController::ptpDomainChanged(int, int) {}
void MainController::transcodeProgress(TranscodeTaskInfo) {}
void MainController::maintenanceModeChanged(int, bool) {}
namespace {

// The channel of a cut-out still request, when it shows the request's
// source: its clip (type 2) or its record train (type 1).
PgmController *stillChannel(const std::shared_ptr<PgmController> &pgm, const QString &serverId, QString clipId)
{
    if (!pgm)
        return nullptr;
    clipId.remove(QStringLiteral("Cutout_"));
    if (pgm->m_iSourceType == 2)
        return pgm->m_strClipServerId == serverId && pgm->m_clipNum.toString() == clipId ? pgm.get() : nullptr;
    if (pgm->m_iSourceType == 1)
        return pgm->m_recordTrain.serverIdText() == serverId && pgm->m_recordTrain.fileName == clipId ? pgm.get()
                                                                                                       : nullptr;
    return nullptr;
}

}  // namespace

void MainController::slot4kCutoutMakeStill(int iPgmNo, QString strSvrId, QString strClipId, int iTc, int iMode)
{
    PgmController *pgm = stillChannel(pgmController(iPgmNo), strSvrId, strClipId);
    if (!pgm)
        return;
    pgm->m_strStillServerId = strSvrId;
    pgm->m_strStillClipId = strClipId.remove(QStringLiteral("Cutout_"));
    pgm->m_iStillTc = iTc;
    pgm->m_iStillMode = iMode;
    pgm->m_bStill = 0;
    pgm->makeStill();
    pgm->updateStillPoints();
}

void MainController::slot4kCutoutClearStill(int iPgmNo, QString strSvrId, QString strClipId)
{
    if (PgmController *pgm = stillChannel(pgmController(iPgmNo), strSvrId, strClipId))
        pgm->clearStill(true);
}
void MainController::serverStatusUpdated(QString, GlobalStatusItem, QString)
{
    // The browser's server status displays come with the browser.
}

void MainController::portNameChanged(qvr::ServerPort port, QString strName)
{
    if (m_pSetting)
        m_pSetting->setPortName(port, strName);
}

void MainController::serverInfoChanged(QString, bool, bool, bool) {}

void MainController::resetServers() { initServerList(); }

void MainController::resourceStateChanged() {}

XAVServerConfig &MainController::currentServerConfig() { return serverConfigAt(m_iCurServerIndex); }

XAVServerConfig &MainController::serverConfigAt(int index)
{
    static XAVServerConfig none;
    if (!m_pSetting || index < 0 || index >= m_pSetting->m_vecServers.size()) {
        none = XAVServerConfig();
        return none;
    }
    return m_pSetting->m_vecServers[index];
}

QVector<AppClipObj *> MainController::clipsAtLoc(const ClipLoc &loc)
{
    QVector<AppClipObj *> out;
    for (AppClipObj *c : AppClipManager::instance()->getClipsOfAllCams(loc))
        if (c->clipState == 1 || c->clipState == 2)
            out.append(c);
    return out;
}

bool MainController::isLocCreating(const QString &serverId, const ClipLoc &loc)
{
    if (loc.bank == ClipLoc::kPlaylistBank)
        return false;
    for (AppClipObj *c : AppClipManager::instance()->getServerClipsAtLoc(serverId, loc))
        if (c->clipState == 1)
            return true;
    return false;
}

QVector<AppClipObj *> MainController::filterClips(const QVector<AppClipObj *> &clips,
                                                  const std::function<bool(const AppClipObj *)> &pred)
{
    QVector<AppClipObj *> out;
    for (AppClipObj *c : clips)
        if (c && c->clipState == 2 && (!pred || pred(c)))
            out.append(c);
    return out;
}

bool MainController::sendServerInfoField2(const QString &serverId, bool value)
{
    return qvr::QVRMClient::updateServerInfo(serverId, 2, qvr::flagText(value));
}

bool MainController::sendServerInfoField4(const QString &serverId, const QVector<int> &values)
{
    return qvr::QVRMClient::updateServerInfo(serverId, 4, qvr::joinNumbers(values));
}

bool MainController::sendServerInfoField5(const QString &serverId, const QVector<int> &values)
{
    return qvr::QVRMClient::updateServerInfo(serverId, 5, qvr::joinNumbers(values));
}

bool MainController::sendServerInfoField6(const QString &serverId, const QVector<int> &values)
{
    return qvr::QVRMClient::updateServerInfo(serverId, 6, qvr::joinNumbers(values));
}

bool MainController::askPortNames(qvr::ServerPortNames *names)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return false;
    idbg_api("[%04x] INFO <QVRMClient> Get PortNames.", logThreadId());
    qvr::QVRMReply reply;
    if (!client->sendRequest(1011, QByteArray(), false, &reply) || reply.status != qvr::StatusSuccess)
        return false;
    QDataStream rs(reply.data);
    qvr::setupStream(rs);
    qvr::readMap(rs, *names);
    return rs.status() == QDataStream::Ok;
}

void MainController::applyPortNames(const qvr::ServerPortNames &names)
{
    if (!m_pSetting)
        return;
    for (auto server = names.constBegin(); server != names.constEnd(); ++server)
        for (auto port = server.value().constBegin(); port != server.value().constEnd(); ++port)
            m_pSetting->setPortName(qvr::ServerPort(server.key(), port.key()), port.value());
}

QVector<TranscodeTaskInfo> MainController::askTranscodeTasks(const QString &serverId)
{
    QVector<TranscodeTaskInfo> tasks;
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return tasks;
    idbg_api("[%04x] INFO <QVRMClient> Get Transcode Tasks: [%s]", logThreadId(), serverId.toUtf8().constData());
    QByteArray payload;
    QDataStream ps(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ps);
    ps << serverId;
    qvr::QVRMReply reply;
    if (client->sendRequest(60, payload, false, &reply) && reply.status == qvr::StatusSuccess) {
        QDataStream rs(reply.data);
        qvr::setupStream(rs);
        qvr::readVector(rs, tasks);
        if (rs.status() != QDataStream::Ok)
            tasks.clear();
    }
    return tasks;
}
