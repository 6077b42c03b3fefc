#include "XAVCServerController.h"

#include <QDateTime>
#include <QThread>

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <atomic>
#include <cmath>

#include "AppClipManager.h"
#include "ControllerLog.h"
#include "OperatorMessage.h"
#include "PaintServer.h"
#include "QVRMClient.h"
#include "RecordStream.h"
#include "SettingData.h"
#include "Timecode.h"
#include "TimecodeMode.h"

namespace {

// Output mode of the controller for a server's setting mode; 0 for the one
// mode the controller does not support.
int outputModeOf(int mode)
{
    switch (mode) {
    case 1: return 6;
    case 2: case 3: case 17: return 9;
    case 4: case 7: return 5;
    case 5: return 13;
    case 6: return 16;
    case 8: return 17;
    case 9: return 15;
    case 10: return 14;
    case 11: return 11;
    case 12: return 12;
    case 13: return 10;
    case 14: return 7;
    case 15: return 2;
    case 16: return 6;
    case 18: return 8;
    case 19: return 4;
    case 20: case 21: return 1;
    case 22: return 3;
    case 23: return 18;
    case 24: return 0;
    default: return 6;
    }
}


std::atomic<XAVCServerController *> g_currentLink{nullptr};

}  // namespace

XAVCServerController *XAVCServerController::current() { return g_currentLink.load(); }

XAVCServerController::XAVCServerController(const XAVServerConfig &localConfig)
    : m_localConfig(localConfig), m_paintServer(new PaintServer(this))
{
    qvr::registerMetaTypes();
    g_currentLink.store(this);
    // Record trains' current lengths (and so their current timecodes) follow
    // the port states of the link in use; without one, the stored length.
    setRecordTrainLengthProvider([](const qvr::RecordTrainInfo &train, bool subtract) {
        const XAVCServerController *link = XAVCServerController::current();
        return link ? link->liveRecordTrainLength(train, subtract, false) : int(train.length);
    });
    qRegisterMetaType<QVector<qvr::VflObject>>("QVector<VflObject>");
    qRegisterMetaType<qvr::VflObject>("VflObject");
    m_pPlaylistWorker = new QThread;
    m_pPlaylistWorkerContext = new QObject;
    m_pPlaylistWorkerContext->moveToThread(m_pPlaylistWorker);
    m_pPlaylistWorker->start();
    m_pSettingData = SettingData::current();
    m_pClipManager = AppClipManager::instance();
    if (m_pSettingData) {
        m_mapPgmCam[1] = m_pSettingData->m_mapPgmPairs.value(1).second;
        m_mapPgmCam[2] = m_pSettingData->m_mapPgmPairs.value(2).second;
    }
    if (!qvr::QVRMClient::instance())
        qvr::QVRMClient::setInstance(new qvr::QVRMClient(this));

    QFile marker(SettingData::getAppDataPath() + QStringLiteral("PaintServerOn"));
    if (!marker.open(QIODevice::ReadOnly))
        return;
    QTextStream ts(&marker);
    const int port = ts.readLine(64).toInt();
    m_paintServer->setConfiguredPort(port < 1 ? 7777 : port);
    // Further lines may open the server beyond this machine and change the
    // clients' identification code.
    QString address = QStringLiteral("127.0.0.1");
    for (int i = 0; i < 8 && !ts.atEnd(); ++i) {
        const QString line = ts.readLine(256).trimmed();
        if (line.startsWith(QLatin1String("ListenAddress=")))
            address = line.mid(14).trimmed();
        else if (line.startsWith(QLatin1String("IdentifyCode="))) {
            bool ok = false;
            const quint32 code = line.mid(13).trimmed().toUInt(&ok, 0);
            if (ok)
                m_paintServer->setIdentifyCode(code);
        }
    }
    connect(m_paintServer, &PaintServer::sigClientRequestCueup, this, &XAVCServerController::slotClientRequest_Cueup);
    connect(m_paintServer, &PaintServer::sigClientRequestPlay, this, &XAVCServerController::slotClientRequest_Play);
    connect(m_paintServer, &PaintServer::sigClientRequestCutoutMakeStill, this,
            &XAVCServerController::sigClientRequest_CutoutMakeStill);
    connect(m_paintServer, &PaintServer::sigClientRequestCutoutClearStill, this,
            &XAVCServerController::sigClientRequest_CutoutClearStill);
    if (!m_paintServer->start(address))
        idbg_api("[%04x] WARNING <XAVCServerController> Paint server not started: [%s:%d]", logThreadId(),
                 address.toLatin1().constData(), m_paintServer->configuredPort());
}

XAVCServerController::~XAVCServerController()
{
    // The worker may be waiting on the client: it ends first (a clip-record
    // wait in progress ends at the client's reply time-out). Work that pushes
    // still post to it is dropped with its context.
    XAVCServerController *self = this;
    g_currentLink.compare_exchange_strong(self, nullptr);
    m_pPlaylistWorker->requestInterruption();
    m_pPlaylistWorker->quit();
    m_pPlaylistWorker->wait();
    delete m_pPlaylistWorkerContext;
    delete m_pPlaylistWorker;
    // The client keeps calling its delegate until it goes: it goes first.
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (client && client->delegate() == this) {
        qvr::QVRMClient::setInstance(nullptr);
        delete client;
    }
    qDeleteAll(m_mapRecordTrains);
}

bool XAVCServerController::connectQvrm(int *error)
{
    const QString ip = m_pSettingData ? m_pSettingData->m_strPrimaryQvrMngIp : QString();
    const int port = m_pSettingData ? m_pSettingData->m_strPrimaryQvrMngPort.toInt(nullptr, 10) : 0;
    return connectQvrm(ip, port, error);
}

bool XAVCServerController::connectQvrm(const QString &ip, int port, int *error)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    // The caller's preset (-1) stays unless the attempt reports an error.
    int err = error ? *error : 0;
    const bool ok = client && client->connectToManager(ip, port, &err) && client->identify();
    if (error)
        *error = err;
    idbg_api("[%04x] INFO <XAVCServerController> Connected to QVRM. IP address : [%s], port : [%d], result : [%d], "
             "error : [%d].",
             logThreadId(), ip.toLatin1().constData(), port, int(ok), error ? *error : 0);
    return ok;
}

bool XAVCServerController::isTranscodeMode(const qvr::ServerSettings &settings)
{
    return settings.model == qvr::ServerSettings::kModelRXC7100 && settings.portCount2 <= 0;
}

XAVCServerController::ServerAnswers XAVCServerController::askServerAnswers(const QString &address)
{
    ServerAnswers a;
    a.haveServers = qvr::QVRMClient::getServers(&a.servers);
    if (!a.haveServers) {
        a.servers.clear();
        return a;
    }
    for (const qvr::ServerInfo &s : a.servers)
        if (s.controlAddress == address) {
            a.serverId = s.id;
            break;
        }
    if (a.serverId.isEmpty())
        return a;
    a.haveSettings = qvr::QVRMClient::getSettingsOfServer(a.serverId, &a.settings);
    if (!a.haveSettings)
        a.settings = qvr::ServerSettings();
    a.transcodeMode = a.haveSettings && isTranscodeMode(a.settings);
    if (a.transcodeMode || (a.haveSettings && outputModeOf(a.settings.value1) == 0))
        return a;
    a.haveTrains = qvr::QVRMClient::getRecordTrainsOfServer(a.serverId, &a.trains);
    return a;
}

bool XAVCServerController::applyServerAnswers(const ServerAnswers &a)
{
    if (!a.haveServers || a.serverId.isEmpty() || a.transcodeMode)
        return false;
    m_strLocalServerId = a.serverId;
    noteServerList(a.servers);
    {
        QMutexLocker lock(&m_mutexServerInfo);
        m_localServerInfo = m_mapServerInfo.value(a.serverId);
    }
    {
        QMutexLocker lock(&m_mutexServerSettings);
        m_bConnected = a.haveSettings;
        if (a.haveSettings)
            m_localSettings = a.settings;
        m_mapServerSettings[m_strLocalServerId] = m_localSettings;
    }
    if (m_bConnected) {
        cmn::set_drop_frame_display(m_localSettings.value13 != 0);
        const int mode = m_localSettings.value1;
        const int pgmMode = outputModeOf(mode);
        if (pgmMode == 0) {
            showCriticalMessage(QStringLiteral("Error"),
                                QStringLiteral("Current Board Setting of TLV-7700 is not supported on KDS-QVR9. "
                                               "Please change the Board Setting."));
            return false;
        }
        if (m_pSettingData) {
            {
                QMutexLocker lock(&m_pSettingData->m_mutex);
                m_pSettingData->m_iPgmMode = pgmMode;
            }
            m_pSettingData->m_bCutoutMode = m_localSettings.flag16;
            m_pSettingData->m_iServerNumber2 = m_localSettings.value2;
            m_pSettingData->m_iServerNumber3 = m_localSettings.value3;
            m_pSettingData->m_iServerNumber4 = m_localSettings.value4;
            m_pSettingData->m_iServerNumber5 = m_localSettings.value5;
        }
        logInfo("ViewerLayoutData", QStringLiteral("XAVCServerController: serverSettingMode: [%1], iPgmMode: [%2], "
                                                   "isCutout: [%3].")
                                        .arg(mode)
                                        .arg(pgmMode)
                                        .arg(int(m_localSettings.flag16)));
        idbg_api("[%04x] INFO <XAVCServerController> Connected to server. Server Sn : [%s], Control IP : [%s].",
                 logThreadId(), m_strLocalServerId.toLatin1().constData(),
                 m_localServerInfo.controlAddress.toLatin1().constData());
    }
    // A failed request keeps the map.
    if (a.haveTrains) {
        QMutexLocker lock(&m_mutexRecordTrains);
        qDeleteAll(m_mapRecordTrains);
        m_mapRecordTrains.clear();
        for (const qvr::RecordTrainInfo &t : a.trains) {
            delete m_mapRecordTrains.value(t.fileName);
            m_mapRecordTrains[t.fileName] = new RecordTrain(t);
        }
    }
    return true;
}

bool XAVCServerController::askRegistration(const QString &serverId)
{
    return qvr::QVRMClient::registerServerNotifications(serverId, -1);
}

bool XAVCServerController::initAfterConnect()
{
    if (!applyServerAnswers(askServerAnswers(m_localConfig.address)))
        return false;
    m_bConnected = askRegistration(m_strLocalServerId);
    return m_bConnected;
}

QVector<RecordTrain> XAVCServerController::loadLocalRecordTrains()
{
    QVector<RecordTrain> out;
    QVector<qvr::RecordTrainInfo> trains;
    // A failed request, or an answer that carries no records, keeps the map.
    if (!qvr::QVRMClient::getRecordTrainsOfServer(m_strLocalServerId, &trains))
        return out;
    QMutexLocker lock(&m_mutexRecordTrains);
    qDeleteAll(m_mapRecordTrains);
    m_mapRecordTrains.clear();
    for (const qvr::RecordTrainInfo &t : trains) {
        delete m_mapRecordTrains.value(t.fileName);
        m_mapRecordTrains[t.fileName] = new RecordTrain(t);
    }
    for (RecordTrain *t : m_mapRecordTrains)
        out.append(*t);
    return out;
}

qvr::ServerSettings XAVCServerController::localSettings() const
{
    QMutexLocker lock(&m_mutexServerSettings);
    return m_localSettings;
}

QMap<int, int> XAVCServerController::localPgmPortMap() const { return localSettings().map21; }
QMap<int, int> XAVCServerController::localCamPortMap() const { return localSettings().map22; }
int XAVCServerController::frameRateNumber() const { return localSettings().value12; }
int XAVCServerController::optionNumber() const { return localSettings().value10; }
int XAVCServerController::modeByte() const { return localSettings().model; }

int XAVCServerController::portStateNumber5(int port) const
{
    QMutexLocker lock(&m_mutexPortState);
    const auto it = m_mapPortState.constFind(port);
    return it == m_mapPortState.cend() ? 0 : it->value5;
}

int XAVCServerController::portFrameRatio(int port) const
{
    QMutexLocker lock(&m_mutexPortState);
    const auto it = m_mapPortState.constFind(port);
    return it == m_mapPortState.cend() ? 1 : it->frameRatio;
}

qvr::PortState XAVCServerController::getPortState(int port) const
{
    QMutexLocker lock(&m_mutexPortState);
    return m_mapPortState.value(port);
}

int XAVCServerController::pgmPortStateNumber7(PgmNum pgm, int *ratio) const
{
    int cam = 0;
    {
        QMutexLocker lock(&m_mutexPgmCam);
        cam = m_mapPgmCam.value(pgm);
    }
    const qvr::PortState state = getPortState(localCamPortMap().value(cam, 8));
    if (ratio)
        *ratio = state.frameRatio < 1 ? 1 : state.frameRatio;
    return state.currentLength;
}

int XAVCServerController::setPgmPort(PgmNum pgm, int cam)
{
    {
        QMutexLocker lock(&m_mutexPgmCam);
        m_mapPgmCam[pgm] = cam;
    }
    return localCamPortMap().value(cam, 8);
}

PgmNum XAVCServerController::pgmOfPort(int port) const
{
    const QMap<int, int> outputs = localPgmPortMap();
    for (PgmNum pgm : pgmChannels())
        if (outputs.value(pgm, 8) == port)
            return pgm;
    return 0;
}

QList<PgmNum> XAVCServerController::pgmChannels() const
{
    QMutexLocker lock(&m_mutexPgmCam);
    return m_mapPgmCam.keys();
}

qvr::ServerInfo XAVCServerController::getServerInfoCopy(const QString &serverId) const
{
    QMutexLocker lock(&m_mutexServerInfo);
    return m_mapServerInfo.value(serverId);
}

QVector<int> XAVCServerController::getServerPortList(const QString &serverId) const
{
    return getServerInfoCopy(serverId).numbers20;
}

bool XAVCServerController::isServerRecording(const QString &serverId) const
{
    QMutexLocker lock(&m_mutexRecording);
    return m_mapServerRecording.value(serverId.isEmpty() ? m_strLocalServerId : serverId, false);
}

bool XAVCServerController::isClipAvailable(const AppClipObj *clip) const
{
    if (!clip)
        return false;
    if (clip->serverIdText() == m_strLocalServerId)
        return clip->clipState == 2;
    QMutexLocker lock(&m_mutexServerInfo);
    const auto it = m_mapServerInfo.constFind(clip->serverIdText());
    return clip->clipState == 2 && it != m_mapServerInfo.cend() && it->flag7;
}

bool XAVCServerController::isClipFormatPlayable(const AppClipObj *clip) const
{
    if (!clip)
        return false;
    if (clip->serverIdText() == m_strLocalServerId && !clip->isNetworkCopy)
        return (clip->clipState == 1 || clip->clipState == 2) && clip->playable;
    const qvr::ServerSettings s = localSettings();
    if (clip->serverValue3 != s.value12)
        return false;
    if (clip->codec == 8) {
        return s.value6 == 5 && (s.value7 == clip->scanType || s.value7 == 0) &&
               (s.value8 == clip->width || (clip->width == 1920 && s.value8 == 1280)) &&
               (s.value9 == clip->height || (clip->height == 1080 && s.value9 == 720));
    }
    return s.value6 == clip->codec && (s.value7 == clip->scanType || (s.value7 == 1 && clip->scanType == 3)) &&
           s.value8 == clip->width && s.value9 == clip->height && clip->serverValue1 == s.value10 &&
           clip->serverValue2 == s.value11;
}

bool XAVCServerController::isClipIdle(const AppClipObj *clip) const
{
    if (!clip || clip->clipState != 2 || !(clip->archiveProgress == -1 || clip->archiveProgress == 100) ||
        clip->transferProgress != -1)
        return false;
    QMutexLocker lock(&m_mutexTranscodes);
    return !m_mapTranscodes.contains(ServerClipId(clip->serverIdText(), clip->clipIdText));
}

QVector<qvr::RecordTrainInfo> XAVCServerController::recordTrainInfosOf(const QString &serverId) const
{
    QVector<qvr::RecordTrainInfo> trains;
    if (!qvr::QVRMClient::getRecordTrainsOfServer(serverId, &trains))
        trains.clear();
    return trains;
}

QVector<AppClipObj *> XAVCServerController::fetchLocalClips() const
{
    QVector<AppClipObj *> out;
    QVector<qvr::ClipInfo> clips;
    if (!qvr::QVRMClient::getClipsOfServer(m_strLocalServerId, &clips))
        return out;
    for (const qvr::ClipInfo &c : clips)
        out.append(new AppClipObj(c));
    return out;
}

bool XAVCServerController::requestServerClips(const QString &serverId, bool withPlaylists)
{
    QVector<qvr::ClipInfo> clips;
    const bool ok = qvr::QVRMClient::getClipsOfServer(serverId, &clips);
    if (ok)
        onClipsOfServer(serverId, clips);
    if (serverId != m_strLocalServerId || withPlaylists) {
        // Both lists must come: a server whose clips failed is not reached.
        QVector<qvr::VflObject> playlists;
        return qvr::QVRMClient::getPlaylists(serverId, &playlists, false) && ok;
    }
    return ok;
}

int XAVCServerController::remainingRecFrames() const
{
    QMutexLocker lock(&m_mutexRecording);
    return m_iRemainingRecFrames;
}

int XAVCServerController::ptpPrimaryDomain() const
{
    QMutexLocker lock(&m_mutexPtpDomain);
    return m_iPtpPriDomain;
}

bool XAVCServerController::sendPtpDomain(int primary, int secondary)
{
    // Held over the send so that a report arriving meanwhile is compared
    // after it, not before.
    QMutexLocker lock(&m_mutexPtpDomain);
    if (primary == m_iPtpPriDomain && secondary == m_iPtpSecDomain)
        return false;
    return qvr::QVRMClient::setPtpDomain(primary, secondary);
}

void XAVCServerController::slotClientRequest_Cueup(int iDecPort, int iTc, int iMode)
{
    qDebug() << "XAVCServerController::slotClientRequest_Cueup";
    qvr::QVRMClient::cueup(qvr::ServerPort(m_strLocalServerId, iDecPort), iTc, iMode, 0);
}

void XAVCServerController::slotClientRequest_Play(int iDecPort, int iSpeed)
{
    qDebug() << "XAVCServerController::slotClientRequest_Play";
    {
        QMutexLocker lock(&m_mutexPlayOp);
        m_mapPortPlayOp[iDecPort] = 2;
    }
    const bool slow = m_pSettingData && m_pSettingData->AudioSlowMotion;
    qvr::QVRMClient::play(qvr::ServerPort(m_strLocalServerId, iDecPort), iSpeed, 2, slow ? 2 : 0);
}

void XAVCServerController::thumbnailReady(ServerClipId clipId, int iTc, QImage img)
{
    m_pClipManager->setThumbnail(clipId, iTc, img);
}

bool XAVCServerController::isRecordTrainFormatPlayable(const qvr::RecordTrainInfo &t, bool asRemote) const
{
    if (t.serverIdText() == m_strLocalServerId && !asRemote)
        return t.flag24;
    const qvr::ServerSettings s = localSettings();
    if (int(t.baseRateCode) != s.value12)
        return false;
    const int width = int(t.width), height = int(t.height);
    if (t.codec == 8)
        return s.value6 == 5 && (s.value7 == t.scan || s.value7 == 0) &&
               (s.value8 == width || (width == 1920 && s.value8 == 1280)) &&
               (s.value9 == height || (height == 1080 && s.value9 == 720));
    return s.value6 == t.codec && (s.value7 == t.scan || (s.value7 == 1 && t.scan == 3)) && s.value8 == width &&
           s.value9 == height && t.value25 == s.value10 && t.value26 == s.value11;
}

bool XAVCServerController::isHfrClipUsable(const AppClipObj *clip)
{
    if (!clip || clip->clipState != 2 || clip->codec != 8 || clip->fileAux2 != -1 || !clip->playable)
        return false;
    const QString server = clip->isNetworkCopy ? clip->sourceServerId : clip->serverIdText();
    return getServerSettings(server).hfrClipsUsable;
}

bool XAVCServerController::isClipUsable(const AppClipObj *clip)
{
    return clip && clip->clipState == 2 && (clip->codec != 8 || clip->fileAux2 != -1 || isHfrClipUsable(clip));
}

bool XAVCServerController::canPasteClip(const AppClipObj *source, const QString &destServerId, const AppClipObj *dest)
{
    if (!source || !dest || source->clipState != 2 || dest->clipState == 1 || dest->clipState == 2)
        return false;
    return source->serverIdText() == destServerId || isClipUsable(source);
}

bool XAVCServerController::isGuiThread() const { return QThread::currentThread() == thread(); }

bool XAVCServerController::sharePlayRule(int port, const QString &serverId, bool *decided) const
{
    *decided = true;
    const qvr::ServerInfo info = getServerInfoCopy(serverId);
    if (serverId == m_strLocalServerId)
        return info.flag7;
    if (info.value17 == 21) {
        const bool portListed = localSettings().numbers14.contains(port);
        if (!(m_pSettingData && m_pSettingData->m_bSharePlayFromRXC && portListed))
            return false;
    }
    if (!qvr::QVRMClient::instance())
        return false;
    *decided = false;
    return false;
}

bool XAVCServerController::sharePlayNeedsManager(int port, const QString &serverId) const
{
    bool decided = false;
    sharePlayRule(port, serverId, &decided);
    return !decided;
}

bool XAVCServerController::askSharePlay(int port, const QString &serverId, const QString &localServerId)
{
    qvr::QVRMClient *client = qvr::QVRMClient::instance();
    if (!client)
        return false;
    QByteArray payload;
    QDataStream ps(&payload, QIODevice::WriteOnly);
    qvr::setupStream(ps);
    ps << serverId << localServerId << qint32(port);
    qvr::QVRMReply reply;
    if (!client->sendRequest(51, payload, false, &reply) || reply.status != qvr::StatusSuccess)
        return false;
    QDataStream rs(reply.data);
    qvr::setupStream(rs);
    bool answer = false;
    rs >> answer;
    return rs.status() == QDataStream::Ok && answer;
}

bool XAVCServerController::canSharePlay(int port, const QString &serverId) const
{
    bool decided = false;
    const bool byRule = sharePlayRule(port, serverId, &decided);
    if (decided)
        return byRule;
    if (!isGuiThread())
        return askSharePlay(port, serverId, m_strLocalServerId);
    // Asked again when the last answer is over a second old.
    const QPair<int, QString> key(port, serverId);
    const auto answered = m_mapSharePlayAnswered.constFind(key);
    if (!m_setSharePlayAsked.contains(key) &&
        (answered == m_mapSharePlayAnswered.cend() || QDateTime::currentMSecsSinceEpoch() - *answered > 1000))
        const_cast<XAVCServerController *>(this)->askRemoteAnswers(port, serverId, false, nullptr);
    return m_mapSharePlay.value(key, false);
}

void XAVCServerController::askRemoteAnswers(int port, const QString &serverId, bool withTrains,
                                            std::function<void()> then)
{
    bool decided = true;
    if (port >= 0)
        sharePlayRule(port, serverId, &decided);
    const bool askShare = !decided;
    const QPair<int, QString> key(port, serverId);
    if (askShare)
        m_setSharePlayAsked.insert(key);
    if (withTrains)
        m_setTrainsAsked.insert(serverId);
    const bool askSettings = withTrains && !hasServerSettings(serverId);
    const QString local = m_strLocalServerId;
    runInPlaylistWorker([this, port, serverId, withTrains, then, askShare, askSettings, local, key] {
        const bool share = askShare && askSharePlay(port, serverId, local);
        qvr::ServerSettings settings;
        const bool haveSettings = askSettings && qvr::QVRMClient::getSettingsOfServer(serverId, &settings);
        RemoteAnswers a;
        if (withTrains) {
            a.haveStates = qvr::QVRMClient::getPortStates(serverId, &a.states);
            a.haveTrains = qvr::QVRMClient::getRecordTrainsOfServer(serverId, &a.trains);
        }
        QMetaObject::invokeMethod(
            this,
            [this, serverId, withTrains, then, askShare, share, haveSettings, settings, key, a]() mutable {
                if (askShare) {
                    m_setSharePlayAsked.remove(key);
                    m_mapSharePlay[key] = share;
                    m_mapSharePlayAnswered[key] = QDateTime::currentMSecsSinceEpoch();
                }
                if (haveSettings)
                    storeServerSettings(serverId, settings);
                if (withTrains) {
                    m_setTrainsAsked.remove(serverId);
                    a.answeredMs = QDateTime::currentMSecsSinceEpoch();
                    m_mapRemoteAnswers[serverId] = a;
                }
                emit sigRemoteAnswersReady(serverId);
                if (then)
                    then();
            },
            Qt::QueuedConnection);
    });
}

QVector<int> XAVCServerController::enabledPorts() const
{
    QVector<int> out;
    const qvr::ServerSettings s = localSettings();
    const int recordingPorts = m_pSettingData ? m_pSettingData->RecordingPorts : 255;
    const bool cutout = m_pSettingData && m_pSettingData->m_bCutoutMode;
    const bool oneCard = m_pSettingData && m_pSettingData->m_iDisplayValue == 1;
    for (auto it = s.map22.cbegin(); it != s.map22.cend(); ++it) {
        const int cam = it.key();
        if (cam == 1) {
            out.append(cam);
            continue;
        }
        if (cam == 2 && cutout && oneCard && s.map22.size() >= 3)
            continue;
        if (recordingPorts & (1 << (cam - 1)))
            out.append(cam);
    }
    return out;
}

namespace {

// The recording trains by camera: a train belongs to the camera whose port
// records its file.
QMap<int, RecordTrain> recordingTrainsByCamera(const QMap<PortNo, qvr::PortState> &states,
                                               const QMap<qint32, qint32> &cams,
                                               const QVector<qvr::RecordTrainInfo> &trains)
{
    QMap<int, RecordTrain> out;
    for (const qvr::RecordTrainInfo &t : trains) {
        if (!t.recording)
            continue;
        for (auto st = states.cbegin(); st != states.cend(); ++st) {
            if (st->value1 != 1 || st->currentFile != t.fileName)
                continue;
            for (auto c = cams.cbegin(); c != cams.cend(); ++c)
                if (c.value() == st.key())
                    out[c.key()] = RecordTrain(t);
        }
    }
    return out;
}

}  // namespace

QMap<int, RecordTrain> XAVCServerController::recordTrainsOf(const QString &serverId)
{
    if (serverId == m_strLocalServerId) {
        QMap<PortNo, qvr::PortState> states;
        {
            QMutexLocker lock(&m_mutexPortState);
            states = m_mapPortState;
        }
        QVector<qvr::RecordTrainInfo> trains;
        {
            QMutexLocker lock(&m_mutexRecordTrains);
            for (const RecordTrain *t : m_mapRecordTrains)
                trains.append(*t);
        }
        return recordingTrainsByCamera(states, localSettings().map22, trains);
    }
    if (!isGuiThread()) {
        QMap<PortNo, qvr::PortState> states;
        if (!qvr::QVRMClient::getPortStates(serverId, &states))
            states.clear();
        const QMap<qint32, qint32> cams = fetchServerSettings(serverId).map22;
        QVector<qvr::RecordTrainInfo> trains;
        if (!qvr::QVRMClient::getRecordTrainsOfServer(serverId, &trains))
            return QMap<int, RecordTrain>();
        return recordingTrainsByCamera(states, cams, trains);
    }
    const auto it = m_mapRemoteAnswers.constFind(serverId);
    const bool known = it != m_mapRemoteAnswers.cend();
    if (!m_setTrainsAsked.contains(serverId) &&
        (!known || QDateTime::currentMSecsSinceEpoch() - it->answeredMs > 1000))
        askRemoteAnswers(-1, serverId, true, nullptr);
    if (!known || !it->haveTrains)
        return QMap<int, RecordTrain>();
    return recordingTrainsByCamera(it->haveStates ? it->states : QMap<PortNo, qvr::PortState>(),
                                   getServerSettings(serverId).map22, it->trains);
}

QMap<PortNo, qvr::PortState> XAVCServerController::portStatesOf(const QString &serverId, bool *known)
{
    *known = true;
    if (serverId == m_strLocalServerId) {
        QMutexLocker lock(&m_mutexPortState);
        return m_mapPortState;
    }
    QMap<PortNo, qvr::PortState> states;
    if (!isGuiThread()) {
        *known = qvr::QVRMClient::getPortStates(serverId, &states);
        return *known ? states : QMap<PortNo, qvr::PortState>();
    }
    const auto it = m_mapRemoteAnswers.constFind(serverId);
    const bool answered = it != m_mapRemoteAnswers.cend();
    if (!m_setTrainsAsked.contains(serverId) &&
        (!answered || QDateTime::currentMSecsSinceEpoch() - it->answeredMs > 1000))
        askRemoteAnswers(-1, serverId, true, nullptr);
    *known = answered && it->haveStates;
    return *known ? it->states : states;
}

int XAVCServerController::currentRecordLength(const qvr::RecordTrainInfo &train) const
{
    if (!train.recording)
        return int(train.length);
    const bool local = train.serverIdText() == m_strLocalServerId;
    QMutexLocker lock(&m_mutexPortState);
    for (auto st = m_mapPortState.cbegin(); st != m_mapPortState.cend(); ++st)
        if (st->currentFile == train.fileName && (local || st->value1 == 2))
            return st->currentLength;
    return 0;
}

QMap<QString, RecordTrain> XAVCServerController::localRecordTrains() const
{
    QMap<QString, RecordTrain> out;
    QMutexLocker lock(&m_mutexRecordTrains);
    for (auto it = m_mapRecordTrains.cbegin(); it != m_mapRecordTrains.cend(); ++it)
        out.insert(it.key(), **it);
    return out;
}
