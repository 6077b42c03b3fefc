#include "ServerCtrlModule.h"

#include <limits>

#include "ClipTransferMgr.h"
#include "CutoutCalculator.h"
#include "MakeClipParam.h"
#include "ManagerLog.h"

#include "RecRemainTimeClass.h"
#include "ServerCtrlSupport.h"
#include "ServerSdk.h"
#include "ServerSdkLog.h"
#include "ServerSettings.h"
#include "ServerStatuDelegate.h"
#include "ServerStatusClass.h"
#include "Timecode.h"
#include "XAVCServerRecords.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using namespace scm;

const QString kTag = QStringLiteral("SERVERSDK");
std::atomic<int> g_chaseWaitLimitMs{10000};

bool badPort(int port)
{
    return port < 0 || port > 7;
}

// The server takes the speed in tenths of a percent: a client's speed must
// stay in range when multiplied by 10.
bool speedFits(int speed)
{
    return speed >= std::numeric_limits<int32_t>::min() / 10 && speed <= std::numeric_limits<int32_t>::max() / 10;
}

// Chase delay (whole seconds) in frames: the frames of 00:MM:SS:00 times the
// file's speed factor.
int chaseFrames(const ServerFileInfo& f, int seconds)
{
    if (seconds <= 0)
        return 0;
    const cmn::timecode_mode* mode = modeOf(f);
    if (!mode)
        return 0;
    const int mm = (seconds / 60) % 100, ss = seconds % 60;
    const qint32 bcd = ((mm / 10) << 20) | ((mm % 10) << 16) | ((ss / 10) << 12) | ((ss % 10) << 8);
    return mode->bcd_to_frames(bcd) * f.effectiveSpeedFactor();
}

// Settings record fields the module reads, as the configuration check fills
// them: value1 the configuration setting (connection mode), value5 the
// picture height, pgmPrvAllowed the dual-output (two-PGM) flag, flag20 the
// second display flag (set for a 4K server with two outputs: dual-port
// video effect), map21 the output map (PGM number -> decoder port),
// portCount1 the number of outputs.
int pgmCountOf(const qvr::ServerSettings& s) { return s.portCount1; }
bool twoPgmOf(const qvr::ServerSettings& s) { return s.pgmPrvAllowed; }
bool dpve4kOf(const qvr::ServerSettings& s) { return s.flag20; }
int videoHeightOf(const qvr::ServerSettings& s) { return s.value5; }

std::mutex g_waitsLock;
ServerCtrlModule::Waits g_waits;

std::mutex g_peerLock;
ServerCtrlModule::PeerResolver g_peerResolver;
SharePlayResources* g_sharePlay = nullptr;

// Without a share-play keeper handed in, nothing is shared.
class NoSharePlay : public SharePlayResources
{
public:
    bool canSharePlay(const QString&, const QString&, int, bool* linked) override
    {
        if (linked)
            *linked = false;
        return false;
    }
    void reserve(const QString&, const QString&, int, bool, const QString&) override {}
    void openDone(const QString&, const QString&, int, bool) override {}
};

NoSharePlay g_noSharePlay;

SharePlayResources* sharePlayResources()
{
    std::lock_guard<std::mutex> lock(g_peerLock);
    return g_sharePlay ? g_sharePlay : &g_noSharePlay;
}

} // namespace

const ServerStatusClass* ServerCtrlModule::statusOfFileServer(const ServerFileInfo& f,
                                                               PeerRef& peer) const
{
    if (f.serverSerial == serialNumber())
        return m_status;
    peer = findPeer(f.serverIdText());
    return peer.module ? peer.module->statusStore() : nullptr;
}

int ServerCtrlModule::recordedFramesOf(const ServerFileInfo& f) const
{
    if (!f.isComplete() || !f.recording)
        return -1;
    PeerRef peer;  // keeps another server's control alive while read
    const ServerStatusClass* status = statusOfFileServer(f, peer);
    int frames = 0;
    if (status && status->findRecordingPortByName(f.fileName, &frames) >= 0)
        return frames;
    return -1;
}

int ServerCtrlModule::availableLength(const ServerFileInfo& f, int use, bool otherServer) const
{
    return f.availableLength(use, otherServer, recordedFramesOf(f));
}

qint32 ServerCtrlModule::lastAvailableTc(const ServerFileInfo& f) const
{
    return f.lastAvailableTc(recordedFramesOf(f));
}

bool ServerCtrlModule::checkSubClipFrames(const ServerFileInfo& parent, ServerFileInfo& clip,
                                          bool* wait, int* retrySeconds) const
{
    return parent.checkSubClipFrames(clip, recordedFramesOf(parent), wait, retrySeconds);
}

bool ServerCtrlModule::checkOpenEndFrame(const ServerFileInfo& parent, const ServerFileInfo& clip,
                                         bool start, int* waitMs) const
{
    return parent.checkOpenEndFrame(clip, start, recordedFramesOf(parent), waitMs);
}

int ServerCtrlModule::cameraNumber(const ServerFileInfo& f) const
{
    int camera = 0;
    if (f.recording && !f.fileName.isEmpty()) {
        PeerRef peer;
        const ServerStatusClass* status = statusOfFileServer(f, peer);
        if (status) {
            const QMap<int, ServerFileInfo> pinned = status->pinnedFiles();
            if (!pinned.isEmpty()) {
                for (auto it = pinned.cbegin(); it != pinned.cend(); ++it) {
                    if (it.value().fileName == f.fileName) {
                        camera = it.key();
                        break;
                    }
                }
            } else {
                const int port = status->findRecordingPortByName(f.fileName);
                if (port >= 0)
                    camera = status->cameraOfPort(port);
            }
        }
    }
    return f.cameraNumber(camera);
}

int ServerCtrlModule::recordingPort(const ServerFileInfo& f) const
{
    if (f.fileName.isEmpty())
        return -1;
    PeerRef peer;
    const ServerStatusClass* status = statusOfFileServer(f, peer);
    if (!status)
        return -1;
    if (f.recording) {
        const int port = status->findRecordingPortByName(f.fileName);
        if (port >= 0)
            return port;
    }
    const int camera = f.cameraOfName();
    if (camera > 0) {
        const int port = status->portOfCamera(camera);
        return port >= 0 ? port : -1;
    }
    return -1;
}

ServerCtrlModule::PeerRef ServerCtrlModule::findPeer(const QString& serverIdText)
{
    PeerResolver resolver;
    {
        std::lock_guard<std::mutex> lock(g_peerLock);
        resolver = g_peerResolver;
    }
    return resolver ? resolver(serverIdText) : PeerRef();
}

void ServerCtrlModule::setPeerResolver(PeerResolver resolver)
{
    std::lock_guard<std::mutex> lock(g_peerLock);
    g_peerResolver = std::move(resolver);
}

void ServerCtrlModule::setSharePlayResources(SharePlayResources* resources)
{
    std::lock_guard<std::mutex> lock(g_peerLock);
    g_sharePlay = resources;
}

void ServerCtrlModule::setWaits(const Waits& waits)
{
    std::lock_guard<std::mutex> lock(g_waitsLock);
    g_waits = waits;
}

ServerCtrlModule::Waits ServerCtrlModule::waits()
{
    std::lock_guard<std::mutex> lock(g_waitsLock);
    return g_waits;
}

void ServerCtrlModule::setChaseWaitLimitMs(int ms) { g_chaseWaitLimitMs.store(ms); }
int ServerCtrlModule::chaseWaitLimitMs() { return g_chaseWaitLimitMs.load(); }

ServerCtrlModule::ServerCtrlModule() : m_settings(new qvr::ServerSettings) {}

ServerCtrlModule::~ServerCtrlModule()
{
    m_dispatcher.stopThreads();
    deleteTaskManagers();
    delete m_remainTime;
    delete m_cutOut;
    delete m_status;
    delete m_sdk;
}

// ---- life cycle --------------------------------------------------------------

bool ServerCtrlModule::Initialize(ServerStatuDelegate* owner)
{
    if (!m_sdk)
        m_sdk = new ServerSdk;
    m_owner = owner;
    m_videoFormatSelector = 2;
    m_dispatcher.statusThread().setModule(this);
    m_dispatcher.statusThread().setStop(false);
    m_fileTable.setModule(this);
    if (!m_status)
        m_status = new ServerStatusClass(m_sdk, m_owner, &m_dispatcher, this, &m_fileTable);
    if (!m_cutOut)
        m_cutOut = new CutoutCalculator;
    if (!m_remainTime) {
        m_remainTime = new RecRemainTimeClass(m_sdk, m_owner, m_status, this);
        RecRemainTimeClass* remain = m_remainTime;
        m_status->setRemainTimeResetHook([remain](int port) { remain->setFirstRemain(port, -1); });
    }
    createTaskManagers();
    m_closing.store(false);
    return true;
}

bool ServerCtrlModule::OpenXAVCServer(const QString& address, quint8 modelCode)
{
    QVRM_DEBUG() << " OpenXAVCServer() called.  IP Address : " << address;
    QHostAddress parsed;
    if (address.isEmpty() || !parsed.setAddress(address)
        || parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        QVRM_DEBUG() << "Invalid IP Address. ";
        return false;
    }
    if (!m_sdk || !m_status)
        return false;
    // A server opened again after its connection was lost still has its
    // status thread: the connect-time step must not overlap a tick, which
    // would read the settings and port configurations while they are built.
    ServerStatusSenseThread& sense = m_dispatcher.statusThread();
    if (sense.isRunning()) {
        sense.setStop(true);
        while (!sense.wait(100))
            sense.setStop(true);
    }
    m_settings->value1 = 0;
    if (!m_sdk->Connect(address, modelCode))
        return false;
    m_connected.store(true);
    {
        QMutexLocker lock(&m_textLock);
        m_address = address;
    }
    // Closed while connecting: the sessions may have been made after the
    // shutdown, so they end here instead of being sensed.
    if (m_closing.load() || !SenseServer(7) || m_closing.load()) {
        m_sdk->Logoff();
        m_connected.store(false);
        return false;
    }
    QVRM_DEBUG() << "Server Connection Mode : " << m_settings->value1;
    const int pgms = pgmCountOf(*m_settings);
    int pgm1Port = -1;
    if (pgms > 0) {
        if (!m_settings->map21.contains(1))
            m_settings->map21.insert(1, 0);
        pgm1Port = m_settings->map21.value(1);
    }
    m_dispatcher.setPgmCount(pgms);
    m_dispatcher.setPgm1Port(pgm1Port);
    m_dispatcher.startThreads(QThread::currentThread()->priority());
    return true;
}

void ServerCtrlModule::shutdownSessions()
{
    m_closing.store(true);
    if (m_sdk)
        m_sdk->ShutdownSessions();
}

bool ServerCtrlModule::CloseXAVCServer()
{
    QVRM_DEBUG() << " ServerCtrlModule::CloseXAVCServer(). ";
    if (!m_closing.load())
        CloseAllOpenEndClips();
    // The sessions go first: a thread waiting on a silent or dripping server
    // returns at once, so the joins below are prompt. The port modes are
    // no longer reset on the way out: that would be a wait on the server.
    shutdownSessions();
    m_dispatcher.stopThreads();
    // Copies from this server that wait on it elsewhere can never start now.
    ClipTransferMgr::SourceModuleClosed(hexText(serialNumber(), 8), m_transferMgr);
    if (m_connected.load()) {
        QVRM_DEBUG() << " ServerCtrlModule::CloseXAVCServer(). Log out from Server.";
        if (m_sdk)
            m_sdk->Logoff();
        m_connected.store(false);
        QMutexLocker lock(&m_textLock);
        m_address.clear();
    }
    if (m_status)
        m_status->setRemainTimeResetHook(nullptr);
    deleteTaskManagers();
    delete m_remainTime;
    m_remainTime = nullptr;
    delete m_cutOut;
    m_cutOut = nullptr;
    delete m_status;
    m_status = nullptr;
    delete m_sdk;
    m_sdk = nullptr;
    logInfo(QStringLiteral("ServerCtrlModule CloseXAVCServer end."));
    return true;
}

bool ServerCtrlModule::connectionCheck()
{
    if (m_closing.load() || !m_sdk || m_sdk->ConnectionStatus())
        return false;
    logAt(2, QStringLiteral("Ftp connection down. Server [%1:%2] will be removed from the device list.")
                 .arg(serverIdText(), address()));
    m_sdk->Logoff();
    m_connected.store(false);
    if (m_owner)
        m_owner->onConnectionChanged(false);
    return false;
}

bool ServerCtrlModule::senseLevel3Work()
{
    SetFtcUbMode(true, true);
    CheckRecoringFileLength();
    CheckRemainTime(true);
    return true;
}

bool ServerCtrlModule::SenseServer(int level)
{
    if (m_closing.load() || !m_connected.load() || !m_sdk || !m_status)
        return true;
    if (level == 7) {
        uint8_t info[67] = {0};
        if (!m_sdk->GetSetInfo(info)) {
            logAt(2, QStringLiteral("Failed to get server basic system info."));
            return false;
        }
        const quint32 serial = qFromBigEndian<quint32>(info);
        {
            QMutexLocker lock(&m_textLock);
            m_setInfo = QByteArray(reinterpret_cast<const char*>(info), 67);
            m_serverIdText = hexText(serial, 8);
        }
        m_serialNumber.store(serial);
        if (!m_sdk->IsServerNotInProgress()) {
            logAt(2, QStringLiteral("Server is in process. format or salvage etc. Try connect later."));
            return false;
        }
        // Learns the port types; the port count is still 0 here.
        if (!m_status->senseSystemStatus()) {
            logAt(2, QStringLiteral("Failed to get server port status."));
            logAt(2, QStringLiteral("Failed to get server video format setting."));
            return false;
        }
        int ports = 0;
        const bool rxc = (serial >> 24) == 21;
        const bool checked = rxc ? m_status->checkRxcSystemConfig(*m_settings, ports)
                                 : m_status->checkSystemConfig(*m_settings, ports);
        if (!checked) {
            logAt(2, QStringLiteral("Failed to get server video format setting."));
            return false;
        }
        m_portCount.store(ports);
        SetUpCutOut();
        m_sdk->PlayShareResourceRelease(0xFFFFFFFFu, 0xFF);
        XAVCServer::GenLockRecord zero;
        m_sdk->PlayShareGenLockSetup(zero);
        senseLevel3Work();
        if (m_owner)
            m_owner->onRecordingChanged(m_status->anyPortRecording());
        m_dispatcher.processRetryCmds();
        if (!m_status->senseSharePlayStatus())
            return false;
        return m_status->senseSystemStatus();
    }
    if (level >= 4)
        CheckCapacity(true);
    if (level >= 3)
        senseLevel3Work();
    if (level >= 2) {
        if (m_owner)
            m_owner->onRecordingChanged(m_status->anyPortRecording());
        m_dispatcher.processRetryCmds();
    }
    if (level >= 1 && !m_status->senseSharePlayStatus())
        return connectionCheck();
    if (m_status->senseSystemStatus())
        return true;
    return connectionCheck();
}

// ---- state -------------------------------------------------------------------

QString ServerCtrlModule::address() const
{
    QMutexLocker lock(&m_textLock);
    return m_address;
}

QString ServerCtrlModule::serverIdText() const
{
    QMutexLocker lock(&m_textLock);
    return m_serverIdText;
}

const qvr::ServerSettings& ServerCtrlModule::serverSettings() const
{
    return *m_settings;
}

QByteArray ServerCtrlModule::setInfo() const
{
    QMutexLocker lock(&m_textLock);
    return m_setInfo;
}

bool ServerCtrlModule::GetSetInfo(QByteArray& info)
{
    if (!m_connected.load() || !m_sdk)
        return false;
    uint8_t buf[67] = {0};
    if (!m_sdk->GetSetInfo(buf))
        return false;
    info = QByteArray(reinterpret_cast<const char*>(buf), 67);
    QMutexLocker lock(&m_textLock);
    m_setInfo = info;
    return true;
}

bool ServerCtrlModule::checkFormatting(bool log) const
{
    if (m_status && m_status->storageExecFlag()) {
        if (log)
            logInfo(QStringLiteral("Do not send any command while server is formatting. Server Id : [%1].")
                        .arg(serverIdText()));
        return true;
    }
    return false;
}

bool ServerCtrlModule::isUsableDecoderPort(int port) const
{
    return m_status && m_status->isUsableDecoderPort(port);
}

bool ServerCtrlModule::isUsableEncoderPort(int port) const
{
    return m_status && m_status->isUsableEncoderPort(port);
}

bool ServerCtrlModule::findLoadedRecord(int port, ServerFileInfo& file, int* answer) const
{
    const int a = m_status ? m_status->loadedFileInfo(port, &file) : 0;
    if (answer)
        *answer = a;
    return a == 1;
}

void ServerCtrlModule::notifyClipLoaded(int port, const ServerFileInfo& clip, bool failed, int flags)
{
    if (m_owner)
        m_owner->onClipLoaded(port, clip, failed ? 1 : 0, unsigned(flags));
}

void ServerCtrlModule::notifyRecordTrainPlayed(int port, const ServerFileInfo& file, bool failed)
{
    if (m_owner)
        m_owner->onRecordTrainLoaded(port, file, failed ? 1 : 0);
}

// ---- file list and pushes ------------------------------------------------------

bool ServerCtrlModule::GetFileList(bool queued)
{
    if (!m_connected.load()) {
        logInfo(QStringLiteral("Can't get file list because not connected to the server yet."));
        return false;
    }
    if (m_status && m_status->storageExecFlag()) {
        logInfo(QStringLiteral("Can not get file list while server is formatting. Try later."));
        return false;
    }
    if (queued) {
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdGetFileList));
        return true;
    }
    QVector<ServerFileInfo> clips;
    QList<ServerFileInfo> trains;
    const bool ok = m_fileTable.refresh(&clips, &trains);
    if (m_owner)
        m_owner->onFileListLoaded(ok, clips, trains.toVector());
    return ok;
}

bool ServerCtrlModule::decodePushInsert(const QByteArray& entry, ServerFileInfo& file)
{
    return m_fileTable.onFileInserted(entry, &file);
}

bool ServerCtrlModule::decodePushUpdate(const QByteArray& entry, ServerFileInfo& file)
{
    return m_fileTable.onFileUpdated(entry, &file);
}

bool ServerCtrlModule::removeFile(quint16 fileId)
{
    return m_fileTable.onFileDeleted(fileId);
}

// ---- share play ----------------------------------------------------------------

bool ServerCtrlModule::PlayShareGenLockSetup(const XAVCServer::GenLockRecord& record)
{
    return m_sdk && m_sdk->PlayShareGenLockSetup(record);
}

bool ServerCtrlModule::PlayShareResourceRelease(quint32 serial, quint8 portMask)
{
    if (!m_connected.load() || !m_sdk)
        return false;
    return m_sdk->PlayShareResourceRelease(serial, portMask);
}

// ---- playback ------------------------------------------------------------------

bool ServerCtrlModule::LoadClipAndPlay(int port, const ServerFileInfo& clip, int speed,
                                       qint32 position, int positionMode, int flags, bool queued)
{
    QVRM_DEBUG().noquote() << "ServerCtrlModule::LoadClipAndPlay call XAVCServerClass::Play() Port: " << port
                       << " iSpeed:" << qint64(speed) * 10 << " File:" << clip.fileName;
    if (!m_connected.load()) {
        logInfo(QStringLiteral("Can't load clips because not connected to the server yet."));
        return false;
    }
    if (badPort(port) || !speedFits(speed)) {
        logInfo(QStringLiteral("Can't load clip because invalide parameter."));
        return false;
    }
    if (clip.fileName.isEmpty()) {
        logInfo(QStringLiteral("ServerCtrlModule::LoadClipAndPlay return Parameter Error. Invalid file name."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, speed, position, positionMode, flags};
        p.file1 = clip;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdLoadSubclip, p));
        return true;
    }

    bool ok = false;
    ServerFileInfo load = clip;
    bool loadRecTrain = false;
    bool haveFile = true;
    if (clip.identityBytes.isEmpty()) {
        if (!m_fileTable.findByMaterialId(clip, &load)) {
            logInfo(QString::asprintf("Can't load clip because it is not created yet. Dec Port : [%d], Clip Id : [%08x:%s].",
                                      port, clip.serverSerial, clip.clipIdText.toUtf8().constData()));
            haveFile = false;
        } else {
            loadRecTrain = true;
        }
    } else if ((flags & 0x10) && clip.serverSerial == serialNumber()) {
        ServerFileInfo t;
        if (m_fileTable.findRecordTrainOfRxcClip(clip, &t) && t.length == clip.length) {
            logInfo(QStringLiteral("Load transcoded XAVC file instead of HFR-D clip. Dec Port : [%1:%2], Clip : [%3], transcode file : [%4:%5].")
                        .arg(serverIdText()).arg(port).arg(clip.clipIdText, hexText(t.fileId, 4), t.fileName));
            load = t;
        }
    }
    if (haveFile) {
        qint64 offset = clip.inOffset;
        if (position >= 0) {
            if (positionMode == 2)
                offset = position;
            else
                offset = wrapDay(load, framesOf(load, position) - framesOf(load, clip.startTimecode));
        }
        if (quint32(offset) >= quint32(clip.length))
            offset = quint32(clip.inOffset) < quint32(clip.length) ? clip.inOffset : 0;
        if (loadRecTrain)
            offset += clip.startOffset;
        m_sdk->SetFeedPlayMode(quint8(port), load.effectiveSpeedFactor() - 1);
        QVRM_DEBUG().noquote() << "\t Load Record Train : " << (loadRecTrain ? "true" : "false")
                           << ", load file name: " << load.fileName;
        ok = OpenFileAndCueUp(port, speed, 245, qint32(offset), (flags & 0x40) ? 0x10 : 0, &load);
        if (ok) {
            if (clip.refStartTimecode != -1)
                logInfo(QString::asprintf("Inform the Reference Start TC to UI. Dec Port : [%d], Ref Start TC : [%08x].",
                                          port, quint32(cmn::tc_bin_to_bcd(clip.refStartTimecode))));
        } else if ((flags & 0x20) && load.serverSerial != serialNumber()) {
            ClosePort(port, false);
        }
    }
    notifyClipLoaded(port, clip, !ok, flags);
    return ok;
}

bool ServerCtrlModule::CueUpAndPlay(int port, qint32 position, int cueUpMode, int speed, int flags,
                                    bool queued)
{
    QVRM_DEBUG().noquote() << "ServerCtrlModule::CueUpAndPlay call XAVCServerClass::Play().  Port : " << port
                       << " Timecode : " << position << "Cueup Mode : " << cueUpMode;
    if (!m_connected.load()) {
        QVRM_DEBUG() << "Can't cueup because not connected to the server yet. ";
        return false;
    }
    if (badPort(port) || !speedFits(speed)) {
        logInfo(QStringLiteral("Can't cue up because invalide parameter. Server Id : [%1], Port : [%2].")
                    .arg(serverIdText()).arg(port));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, position, cueUpMode, speed, flags};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdCueupAndPlay, p));
        return true;
    }

    if (!m_status || m_status->loadedFileInfo(port) == 0) {
        logInfo(QStringLiteral("Can't cue up because port is closed. Port : [%1:%2].").arg(serverIdText()).arg(port));
        return false;
    }
    int code = 0;
    qint64 target = position;
    switch (cueUpMode) {
    case 3: code = 1; break;
    case 4: code = 3; break;
    case 1:
        if (position >= 0) {
            code = 5;
            target = cmn::tc_bin_to_bcd(position);
        }
        break;
    case 0:
    case 2:
        if (position >= 0)
            code = 245;
        break;
    default:
        break;
    }
    if (code == 0) {
        logInfo(QStringLiteral("Can't cue up for invalid parameter. Server Id : [%1], Port : [%2], TC : [%3], Cue up mode : [%4].")
                    .arg(serverIdText()).arg(port).arg(position).arg(cueUpMode));
        return false;
    }
    if (code == 245) {
        ServerFileInfo f;
        if (!findLoadedRecord(port, f))
            return false;
        qint64 offset = cueUpMode == 2 ? position : wrapDay(f, framesOf(f, position) - framesOf(f, f.startTimecode));
        const bool other = f.serverSerial != serialNumber();
        qint64 end;
        if (f.entryType == 3 || f.entryType == 4) {
            end = qMax<qint64>(availableLength(f, 2, other), qint64(m_status->portPosition(port)) + 1);
            logInfo(QStringLiteral("Cue up to recording file. Port : [%1:%2], file : [%3:%4], port current frame cnt : [%5], file current length : [%6], jump position : [%7].")
                        .arg(serverIdText()).arg(port).arg(f.serverIdText(), f.fileName)
                        .arg(m_status->portPosition(port)).arg(availableLength(f, 2, other)).arg(offset));
            if ((flags & 0x8) && f.recording && offset >= end) {
                logInfo(QStringLiteral("Force cue up to REC End of Current Record Train while the specified TC does not exist. Port : [%1:%2].")
                            .arg(serverIdText()).arg(port));
                offset = end - 1;
            }
        } else {
            end = ((f.entryType == 1 || f.entryType == 2) && f.recording) ? qint64(INT_MAX) : qint64(f.length);
        }
        if (offset >= end) {
            logInfo(QStringLiteral("Can't cue up because out of file range. Server Id : [%1], Port : [%2], Frame offset : [%3], Cue up mode : [%4], File Id : [0x%5], Start TC : [%6], length : [%7], is recording : [%8].")
                        .arg(serverIdText()).arg(port).arg(offset).arg(cueUpMode)
                        .arg(hexText(f.fileId, 4), hexText(quint32(f.startTimecode), 8))
                        .arg(f.length).arg(f.recording));
            return false;
        }
        target = offset;
    }
    return OpenFileAndCueUp(port, speed, code, qint32(target), (flags & 0x40) ? 0x10 : 0, nullptr);
}

bool ServerCtrlModule::SetPlaySpeed(int port, int speed, int playType, int flags, bool queued)
{
    QVRM_DEBUG().noquote() << "ServerCtrlModule::SetPlaySpeed call XAVCServerClass::Jog() Port: " << port
                       << " iSpeed:" << qint64(speed) * 10;
    if (!m_connected.load()) {
        QVRM_DEBUG() << "Can't change play speed because not connected to the server yet. ";
        return false;
    }
    if (badPort(port) || !speedFits(speed)) {
        logInfo(QStringLiteral("Can't set play speed because invalide parameter."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, speed, playType, flags};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdChangePlaySpeed, p));
        return true;
    }

    ServerFileInfo f;
    int answer = 0;
    findLoadedRecord(port, f, &answer);
    if (answer == 0) {
        logInfo(QString::asprintf("Can't set speed because there is no file opened in the specified Port. Port : [%d].", port));
        return false;
    }
    const int hfr = answer == 1 ? f.effectiveSpeedFactor() - 1 : 0;
    if (playType == 0 && speed == 100) {
        m_sdk->SetFeedPlayMode(quint8(port), (flags & 0x1) ? hfr : 0);
    } else if (playType != 1) {
        const bool muting = !(playType == 3 || speed == 100 || (flags & 0x2));
        m_sdk->AudioJogMutingSetup(quint8(port), muting ? 1 : 0);
        const qvr::ServerSettings& s = *m_settings;
        if (twoPgmOf(s) && m_pgmPrvMode.load() && m_portSyncMode.load()
            && port == m_dispatcher.pgm1Port() && s.map21.contains(2))
            m_sdk->AudioJogMutingSetup(quint8(s.map21.value(2)), muting ? 1 : 0);
    }
    const bool option = playType == 3 && (flags & 0x4) && std::abs(speed) <= 20 * (hfr + 1);
    return m_sdk->SetSpeed(quint8(port), speed * 10, playType, hfr > 0, option ? 1 : 0);
}

bool ServerCtrlModule::ReturnToParent(int port, int recPort, const ServerFileInfo& clip,
                                      const ServerFileInfo& recTrain, int speed, qint32 position,
                                      int positionMode, int chaseDelay, bool queued)
{
    QVRM_DEBUG() << "ServerCtrlModule::ReturnToParent. Port: " << port;
    if (!m_connected.load()) {
        logInfo(QStringLiteral("Can't go back to Rec Train because not connected to the server yet."));
        return false;
    }
    if (!isUsableDecoderPort(port)) {
        logInfo(QStringLiteral("Can't return to parent file because invalide parameter."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, recPort, speed, position, positionMode, chaseDelay};
        p.file1 = clip;
        p.file2 = recTrain;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdReturn2RecTrain, p));
        return true;
    }

    ServerFileInfo current;
    if (m_fileTable.findById(clip.fileId, &current, clip.serverIdText())) {
        const qint64 o = current.startOffset;
        qint64 pos = position;
        int mode = positionMode;
        if (positionMode == 1) {
            pos = o + framesOf(clip, position);
            mode = 2;
        } else if (positionMode == 2) {
            pos = o + position;
        } else if (positionMode == 0) {
            if (position != -1)
                pos = wrapDay(clip, framesOf(clip, position) - framesOf(clip, clip.startTimecode)) + o;
            mode = 2;
        }
        ServerFileInfo parent;
        if (m_fileTable.findByMaterialId(clip, &parent)
            && PlayRecTrainFile(port, parent, speed, qint32(pos), mode, chaseDelay, 0, false))
            return true;
    }
    logInfo(QStringLiteral("Failed to RETURN to the parent file. Will go to LIVE! Clip Server Sn : [%1], File Id : [%2], Clip Id : [%3].")
                .arg(clip.serverIdText()).arg(clip.fileId).arg(clip.clipIdText));
    if (recTrain.isCompleteWithIds())
        return PlayRecTrainFile(port, recTrain, 100, -1, 4, chaseDelay, 0, false);
    return PlaybackRecTrain(port, recPort, 100, -1, 4, chaseDelay, false);
}

bool ServerCtrlModule::PlaybackRecTrain(int decPort, int recPort, int speed, qint32 position,
                                        int positionMode, int chaseDelay, bool queued)
{
    QVRM_DEBUG() << "ServerCtrlModule::PlaybackRecTrain call XAVCServerClass::Play(). DecPort: " << decPort
             << " \t RecPort: " << recPort;
    if (!m_connected.load()) {
        logInfo(QStringLiteral("Can't play Rec Train because not connected to the server yet."));
        return false;
    }
    if (!isUsableDecoderPort(decPort) || !isUsableEncoderPort(recPort)) {
        logInfo(QString::asprintf("Can't play Rec Train because invalide parameter. Server Sn : [%08x], Dec Port : [%d], Rec Port [%d].",
                                  serialNumber(), decPort, recPort));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {decPort, recPort, speed, position, positionMode, chaseDelay};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdRecord2EE, p));
        return true;
    }

    QString name = m_status->portLoadedName(recPort);
    if (name.isEmpty())
        name = m_status->lastRecordingName(recPort);
    if (!name.isEmpty()) {
        for (int attempt = 0; attempt < 4 && !m_closing.load(); ++attempt) {
            ServerFileInfo f;
            if (m_fileTable.findByName(name, &f))
                return PlayRecTrainFile(decPort, f, speed, position, positionMode, chaseDelay, 0, false);
            QThread::msleep(100);
        }
    }
    logInfo(QStringLiteral("Can not go to Live because Rec Port [%1:%2] is not in Recording...")
                .arg(serverIdText()).arg(recPort));
    return false;
}

bool ServerCtrlModule::PlayRecTrainFile(int decPort, const ServerFileInfo& f, int speed,
                                        qint32 position, int positionMode, int chaseDelay,
                                        int flags, bool queued)
{
    QVRM_DEBUG() << "ServerCtrlModule::PlayRecTrainFile call XAVCServerClass::Play(). DecPort: " << decPort;
    if (!m_connected.load()) {
        logInfo(QStringLiteral("Can't play Rec Train because not connected to the server yet."));
        return false;
    }
    if (!isUsableDecoderPort(decPort)) {
        logInfo(QString::asprintf("Can't play record train file because invalide parameter. Server Sn : [%08x], Dec Port : [%d].",
                                  serialNumber(), decPort));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {decPort, speed, position, positionMode, chaseDelay, flags};
        p.file2 = f;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdPlayRecTrain, p));
        return true;
    }

    const int k = f.effectiveSpeedFactor();
    const int d = chaseFrames(f, chaseDelay);
    const bool same = f.serverSerial == serialNumber();

    // 1. Chase-delay wait.
    if (f.recording) {
        QElapsedTimer timer;
        timer.start();
        bool logged = false;
        for (;;) {
            if (m_closing.load())
                return true;
            if (timer.elapsed() >= chaseWaitLimitMs())
                break;
            const int l = availableLength(f, 1, !same);
            const int v = same ? d : d + 110;
            if (l > v)
                break;
            if (chaseDelay <= 0 || l + 45 * k >= v) {
                if (!logged) {
                    logInfo(QStringLiteral("Waiting for the record train ready for cueing up. Port : [%1:%2], Record train : [%3:%4], length : [%5], Chase delay : [%6s].")
                                .arg(serverIdText()).arg(decPort).arg(f.serverIdText(), f.fileName).arg(l).arg(chaseDelay));
                    logged = true;
                }
                QThread::msleep(100);
                continue;
            }
            logInfo(QStringLiteral("Can not open record train with chase delay. Port : [%1:%2], Record train : [%3:%4], length : [%5], Chase delay : [%6s].")
                        .arg(serverIdText()).arg(decPort).arg(f.serverIdText(), f.fileName).arg(l).arg(chaseDelay));
            return true;
        }
    }

    // 2. Feed play mode of the file.
    m_sdk->SetFeedPlayMode(quint8(decPort), k - 1);

    // 3. Position.
    int code = 3;
    qint64 offset = -1;
    int playSpeed = speed;
    switch (positionMode) {
    case 0:
        code = 245;
        offset = position == -1 ? -1 : wrapDay(f, framesOf(f, position) - framesOf(f, f.startTimecode));
        break;
    case 1:
        code = 245;
        offset = framesOf(f, position);
        break;
    case 2:
        code = 245;
        offset = position;
        break;
    case 3:
        code = 1;
        offset = 0;
        break;
    default:
        code = 3;
        offset = -1;
        playSpeed = 100;
        break;
    }
    bool live = code == 3;
    // 4. Offsets outside the recorded range go live.
    if (code == 245) {
        const int n = availableLength(f, 2, !same);
        if (!(offset >= f.validStartOffset && offset <= n - 1)) {
            logInfo(QStringLiteral("Invalid frame is specified. Cue up to EOF. Port : [%1:%2], frame : [%3], cur file : [%4:%5], cur length : [%6].")
                        .arg(serverIdText()).arg(decPort).arg(offset).arg(f.serverIdText(), f.fileName).arg(n));
            live = true;
            playSpeed = 100;
            offset = -1;
        }
    }
    bool chaseLive = false;
    bool acknowledged = false;
    if (live) {
        // 5. Already live on this file, or the second output of a 4K pair.
        if (IsPortLiveOnFile(decPort, f, d)) {
            const PortStatusRec p = m_status->portEntry(decPort);
            logInfo(QStringLiteral("Ignore the goto Live request in LIVE mode. Dec Port : [%1:%2], LTC : [%3], Cur File : [%4 : %5 : %6], Chase Delay : [%7 s], Cur Speed : [%8].")
                        .arg(serverIdText()).arg(decPort).arg(p.firstTcText, f.serverIdText())
                        .arg(f.fileId).arg(f.fileName).arg(chaseDelay).arg(p.speed));
            acknowledged = true;
        } else {
            const qvr::ServerSettings& s = *m_settings;
            if (twoPgmOf(s) && dpve4kOf(s) && videoHeightOf(s) > 2159) {
                const int pgm1 = s.map21.value(1, 0);
                const int pgm2 = s.map21.value(2, -1);
                uint8_t pairPort = 0, pairStatus = 0, bitmap = 0;
                if (m_sdk->DualPortVFxStatusSense(quint8(pgm1), pairPort, pairStatus, bitmap)
                    && pairStatus && decPort == pgm2) {
                    logInfo(QStringLiteral("Ignore the goto live request while in 4K DPVE mode. Dec port : [%1:%2], dual port paring : [%3:%4].")
                                .arg(serverIdText()).arg(decPort).arg(pgm1).arg(pgm2));
                    notifyRecordTrainPlayed(decPort, f, true);
                    return false;
                }
            }
            // 6. Live with chase delay, last frame of a finished train, or live.
            if (d >= (same ? 60 * k : 120 * k) && f.recording) {
                code = 245;
                offset = qMax<qint64>(0, qint64(availableLength(f, 0)) + 15 * k - d);
                chaseLive = true;
                logInfo(QStringLiteral("Goto live with chase delay. Server : [%1], Dec Port : [%2], Record Train : [%3 : %4 : %5], Chase Delay : [%6s : %7f].")
                            .arg(serverIdText()).arg(decPort).arg(f.serverIdText()).arg(f.fileId)
                            .arg(f.fileName).arg(chaseDelay).arg(d));
            } else if (!f.recording && !f.isFinishedAndEmpty()) {
                code = 245;
                offset = qint64(availableLength(f, 0)) - 1;
                playSpeed = 0;
            } else {
                code = 3;
            }
        }
    }
    if (!acknowledged) {
        // 7. Open, cue up and play.
        ServerFileInfo file = f;
        if (!OpenFileAndCueUp(decPort, playSpeed, code, qint32(offset), (flags & 0x40) ? 0x10 : 0, &file)) {
            notifyRecordTrainPlayed(decPort, f, true);
            return false;
        }
        m_status->setChaseDelay(decPort, chaseLive ? d : 0);
    }
    // 8.
    logInfo(QString::asprintf("Inform the Reference Start TC to UI. Dec Port : [%d], Ref Start TC : [%08x].",
                              decPort, quint32(cmn::tc_bin_to_bcd(f.startTimecode))));
    notifyRecordTrainPlayed(decPort, f, false);
    return true;
}

bool ServerCtrlModule::IsPortLiveOnFile(int port, const ServerFileInfo& f, int chase)
{
    if (badPort(port) || !isUsableDecoderPort(port))
        return false;
    const PortStatusRec dec = m_status->portEntry(port);
    const QString ownerText = m_status->portSerialText(port);
    const bool candidate = dec.type == 2 && dec.state == 0 && f.recording
        && f.serverIdText() == ownerText && f.fileName == dec.loadedName;
    if (!candidate)
        return false;
    const bool same = f.serverSerial == serialNumber();
    ServerStatusClass* recStatus = m_status;
    PeerRef peer; // keeps another server's control alive while read
    if (!same) {
        peer = findPeer(f.serverIdText());
        recStatus = peer.module ? peer.module->statusStore() : nullptr;
    }
    if (!recStatus)
        return false;
    const int recPort = recStatus->findRecordingPortByName(f.fileName);
    if (recPort < 0)
        return false;
    const cmn::timecode_mode* mode = modeOf(f);
    if (!mode)
        return false;
    bool okRec = false, okDec = false;
    const int recBcd = recStatus->portEntry(recPort).firstTcText.toInt(&okRec, 16);
    const int decBcd = dec.firstTcText.toInt(&okDec, 16);
    if (!okRec || !okDec)
        return false;
    const qint64 m = wrapDay(f, qint64(mode->bcd_to_frames(recBcd)) - mode->bcd_to_frames(decBcd));
    const int k = f.effectiveSpeedFactor();
    const bool normalSpeed = m_status->portSpeed(port) == 1000 * k;
    if (chase <= 0)
        return m < (same ? 60 * k : 120 * k) && normalSpeed;
    return std::llabs(m - chase) <= qint64(k) * (mode->rate() / 2) && normalSpeed;
}

bool ServerCtrlModule::VflNextSkip(int port, int jumpType, bool queued)
{
    QVRM_DEBUG() << "ServerCtrlModule::VflNextSkip. Port: " << port << " Jump type : " << jumpType;
    if (!m_connected.load()) {
        QVRM_DEBUG() << "Can't cue up to next clip because not connected to the server yet. ";
        return false;
    }
    if (badPort(port)) {
        logInfo(QStringLiteral("Can't jump to next clip in playlist because invalide parameter."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, jumpType};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdVflNext, p));
        return true;
    }
    if (m_status->loadedFileInfo(port) != 2)
        return false;
    logInfo(QStringLiteral("before Vfl Next&Skip. Port : [%1], jump type : [%2], current frame : [%3].")
                .arg(port).arg(jumpType).arg(m_status->portPosition(port)));
    int32_t start = 0, cut = 0;
    const bool ok = m_sdk->VflNextSkip(quint8(port), jumpType, start, cut);
    if (m_owner)
        m_owner->onPlaylistJump(port, jumpType, ok ? 0 : 1, start, cut);
    return ok;
}

bool ServerCtrlModule::LoopPlayModeSetup(int port, int mode, int loopIn, int loopOut, bool queued)
{
    QVRM_DEBUG() << "ServerCtrlModule::LoopPlayModeSetup. Port: " << port << " iMode:" << mode
             << " Loop In : " << loopIn << " Loop Out : " << loopOut;
    if (!m_connected.load()) {
        QVRM_DEBUG() << "Can't set loop play mode because not connected to the server yet. ";
        return false;
    }
    if (badPort(port)) {
        logInfo(QStringLiteral("Can't set loop play mode because invalide parameter."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {port, mode, loopIn, loopOut};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdLoopPlaySetup, p));
        return true;
    }
    return m_sdk->LoopPlayModeSetup(quint8(port), quint8(mode), loopIn, loopOut);
}

bool ServerCtrlModule::OpenFileAndCueUp(int port, int speed, int cueUpMode, qint32 position,
                                        int direction, const ServerFileInfo* file)
{
    // 1.
    if (!isUsableDecoderPort(port)) {
        logInfo(QStringLiteral("Not a dec port! Can't open file or cue up. Port : [%1:%2].")
                    .arg(serverIdText()).arg(port));
        return false;
    }
    if (!speedFits(speed)) {
        logInfo(QStringLiteral("Can't open file or cue up because the speed is out of range. Port : [%1:%2], Speed : [%3].")
                    .arg(serverIdText()).arg(port).arg(speed));
        return false;
    }
    // 2.
    const PortStatusRec entry = m_status->portEntry(port);
    ServerFileInfo loaded;
    findLoadedRecord(port, loaded);
    const ServerFileInfo target = file ? *file : loaded;
    const bool needOpen = file
        && (file->fileName != entry.loadedName || qint32(file->serverSerial) != entry.ownerSerial);
    // 3.
    const bool cueToEnd = cueUpMode == 3 && (target.entryType == 3 || target.entryType == 4)
        && target.recording;
    const bool play = !cueToEnd && speed != 0;
    // 4.
    const bool share = needOpen && file->serverSerial != serialNumber();
    const QString myId = serverIdText();
    const QString ownerId = share ? file->serverIdText() : QString();
    PeerRef ownerPeer, selfPeer;
    if (share) {
        ownerPeer = findPeer(ownerId);
        selfPeer = findPeer(myId);
    }

    bool cued = false;
    if (!needOpen) {
        // 5.
        cued = cueToEnd ? m_sdk->FileCueUp2(quint8(port), quint8(cueUpMode))
                        : m_sdk->FileCueUP1(quint8(port), quint32(position), quint8(cueUpMode),
                                            quint8(direction));
        if (cued)
            cued = IsCueUpComplete(port, false, cueToEnd, target);
    } else {
        // 6.
        const bool playable = share ? m_status->isFormatPlayable(port, *file) : file->playable != 0;
        if (!playable) {
            logInfo(QStringLiteral("Can't load file because it is not playable. Dec Port : [%1:%2], File : [%3:%4], Format : [%5].")
                        .arg(myId).arg(port).arg(file->serverIdText(), file->fileName)
                        .arg(QStringLiteral("%1x%2 codec %3 rate %4").arg(file->width).arg(file->height)
                                 .arg(file->codec).arg(file->baseFrameRate)));
            return false;
        }
        // 7.
        SharePlayResources* resources = sharePlayResources();
        if (share) {
            const QString shareName = (file->entryType == 1 || file->entryType == 2)
                ? file->clipIdText + QLatin1Char('/') + file->fileName
                : file->fileName;
            bool linked = false;
            if (!ownerPeer.module || !selfPeer.module
                || !resources->canSharePlay(ownerId, myId, port, &linked)) {
                logInfo(QStringLiteral("Can not share play because resource is not enough. Dst Port : [%1:%2], Src file : [%3:%4:%5].")
                            .arg(myId).arg(port).arg(ownerId, hexText(file->fileId, 4), shareName));
                return false;
            }
            resources->reserve(ownerId, myId, port, linked, shareName);
        }
        // 8.
        cued = m_sdk->PlayShareOpenAndCueup(quint8(port), file->serverSerial, file->fileId,
                                            quint32(position), quint8(cueUpMode), quint8(direction));
        if (cued)
            cued = IsCueUpComplete(port, true, cueToEnd, *file);
        // 9.
        if (share)
            resources->openDone(ownerId, myId, port, cued);
    }
    // 10.
    if (!cued || !play)
        return cued;
    const bool ok = m_sdk->SetSpeed(quint8(port), speed * 10, 0, false, 0);
    if (ok) {
        const Waits w = waits();
        QElapsedTimer t;
        t.start();
        while (m_status->portSpeed(port) == 0 && t.elapsed() < w.speedSeenLimitMs && !m_closing.load())
            QThread::msleep(ulong(w.pollMs));
        logInfo(QStringLiteral("Server : [%1], port : [%2], speed : [%3].")
                    .arg(myId).arg(port).arg(m_status->portSpeed(port)));
    }
    return ok;
}

bool ServerCtrlModule::IsCueUpComplete(int port, bool opened, bool cueToEnd, const ServerFileInfo& file)
{
    const Waits w = waits();
    const int limit = opened ? w.openLimitMs : w.cueLimitMs;
    QElapsedTimer timer;
    timer.start();
    auto pause = [&] { QThread::msleep(ulong(w.pollMs)); };
    const QString id = serverIdText();
    pause();
    if (opened) {
        for (;;) {
            const PortStatusRec p = m_status->portEntry(port);
            if (p.loadedName == file.fileName && quint32(p.ownerSerial) == file.serverSerial)
                break;
            if (timer.elapsed() >= limit || m_closing.load()) {
                logInfo(QStringLiteral("ServerCtrlModule::IsCueUpComplete. Open file timeout. Server : [%1], Port : [%2], File to open : [%3:%4], Current file : [%5:%6].")
                            .arg(id).arg(port).arg(file.serverIdText(), file.fileName)
                            .arg(hexText(quint32(p.ownerSerial), 8), p.loadedName));
                return false;
            }
            pause();
        }
    } else if (cueToEnd) {
        while (!IsPortLiveOnFile(port, file, 0)) {
            if (timer.elapsed() >= limit || m_closing.load()) {
                logInfo(QStringLiteral("ServerCtrlModule::IsCueUpComplete. Timeout after cue up to EOF. Server : [%1], Port : [%2].")
                            .arg(id).arg(port));
                return false;
            }
            pause();
        }
    } else {
        for (;;) {
            bool settled = true;
            for (quint8 table : {quint8(0), quint8(1), quint8(14)}) {
                if (m_sdk->FileStatusSense(quint8(port), table) != 0) {
                    settled = false;
                    break;
                }
            }
            if (settled)
                break;
            if (timer.elapsed() >= limit || m_closing.load()) {
                logInfo(QStringLiteral("ServerCtrlModule::IsCueUpComplete. Timeout while waiting for file status changed. Server : [%1], Port : [%2].")
                            .arg(id).arg(port));
                return false;
            }
            pause();
        }
        while (m_status->portEntry(port).flag36 != 0) {
            if (timer.elapsed() >= limit || m_closing.load()) {
                logInfo(QStringLiteral("ServerCtrlModule::IsCueUpComplete. Timeout while waiting for cue up port status changed. Server : [%1], Port : [%2].")
                            .arg(id).arg(port));
                return false;
            }
            pause();
        }
    }
    logInfo(QStringLiteral("ServerCtrlModule::IsCueUpComplete. Cue up completed. Server : [%1], Port : [%2].")
                .arg(id).arg(port));
    return true;
}

bool ServerCtrlModule::IsVflLoadComplete(int port, const QString& name, const QString& expectedTcText)
{
    const Waits w = waits();
    QElapsedTimer timer;
    timer.start();
    const QString id = serverIdText();
    for (;;) {
        const PortStatusRec p = m_status->portEntry(port);
        if (hexText(quint32(p.ownerSerial), 8) == id && p.loadedName == name && p.firstTcText == expectedTcText) {
            logInfo(QStringLiteral("Vfl load completed. Server : [%1], Port : [%2].").arg(id).arg(port));
            return true;
        }
        if (timer.elapsed() >= w.vflLimitMs || m_closing.load()) {
            logInfo(QStringLiteral("ServerCtrlModule::IsVflLoadComplete. Load vfl timeout. Server : [%1], Port : [%2], Current file : [%3:%4], Current ftc : [%5].")
                        .arg(id).arg(port).arg(hexText(quint32(p.ownerSerial), 8), p.loadedName, p.firstTcText));
            return false;
        }
        QThread::msleep(ulong(w.pollMs));
    }
}

// ---- program/preview pairing and port sync --------------------------------------

int ServerCtrlModule::pgmPort(int pgm) const
{
    return m_settings->map21.value(pgm, 0);
}

bool ServerCtrlModule::hasTwoPgms() const
{
    return twoPgmOf(*m_settings);
}

bool ServerCtrlModule::SensePgmPrvStatus(bool& mode, int& pgm, int& prv, bool& swapped)
{
    if (!m_connected.load() || !m_sdk) {
        serverSdkLog(1, 4, kTag, QStringLiteral("Can't sense Pgm&Prv status because not connected to the server yet."));
        return false;
    }
    uint8_t g = 0xFF, v = 0xFF, swap = 0;
    if (!m_sdk->ProgramPreviewStatusSense(g, v, swap))
        return false;
    mode = g != 0xFF && v != 0xFF;
    pgm = g == 0xFF ? -1 : g;
    prv = v == 0xFF ? -1 : v;
    swapped = swap == 1;
    return true;
}

bool ServerCtrlModule::SetPgmPrvMode(bool enable, bool alsoPortSync, bool queued)
{
    if (!m_connected.load()) {
        serverSdkLog(1, 4, kTag, QStringLiteral("Can't switch Pgm&Prv mode because not connected to the server yet."));
        return false;
    }
    if (!hasTwoPgms()) {
        if (enable)
            serverSdkLog(1, 4, kTag, QStringLiteral("Can't switch to Pgm&Prv mode without 2 PGMs."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.flags = {enable, alsoPortSync};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdPgmPrvMode, p));
        return true;
    }
    const int g = pgmPort(1), v = pgmPort(2);
    if (enable) {
        if (!m_sdk->ProgramPreviewParingDefine(0, quint8(g), quint8(v)))
            return false;
    } else {
        bool mode = false, swapped = false;
        int a = -1, b = -1;
        if (SensePgmPrvStatus(mode, a, b, swapped))
            m_pgmPrvMode.store(mode);
        if (!m_pgmPrvMode.load())
            return false;
        if (!m_sdk->ProgramPreviewParingRelease())
            return false;
    }
    const Waits w = waits();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (timer.elapsed() >= w.pgmPrvLimitMs || m_closing.load()) {
            logInfo(QStringLiteral("Timeout! After Pgm&Prv mode changed, port status did not change as expected. PGM Port : [%1], Current File : [%2], PRV Port : [%3], Current File : [%4].")
                        .arg(g).arg(m_status->portLoadedName(g)).arg(v).arg(m_status->portLoadedName(v)));
            return false;
        }
        QThread::msleep(ulong(w.pgmPrvPollMs));
        bool mode = false, swapped = false;
        int a = -1, b = -1;
        const bool sensed = SensePgmPrvStatus(mode, a, b, swapped);
        const bool empty = m_status->portLoadedName(g).isEmpty() && m_status->portLoadedName(v).isEmpty();
        const bool done = enable ? (sensed && mode && a == g && b == v && empty)
                                 : (sensed && !mode && a == -1 && b == -1 && empty);
        if (done)
            break;
    }
    logInfo(QStringLiteral("Pgm&Prv status changed as expected."));
    if (m_owner)
        m_owner->onPgmPrvModeChanged(enable);
    m_pgmPrvMode.store(enable);
    if (alsoPortSync)
        SetPortSyncMode(enable, false);
    // Dual-port video effect switch of PGM 1's port: it comes with the
    // playlist commands.
    return true;
}

bool ServerCtrlModule::ExchangePgmPrv(const XAVCServer::TakeEffect& effect, bool queued)
{
    if (!m_connected.load()) {
        serverSdkLog(1, 4, kTag, QStringLiteral("Can't exchange Pgm&Prv Ports because not connected to the server yet."));
        return false;
    }
    if (!hasTwoPgms()) {
        serverSdkLog(1, 4, kTag, QStringLiteral("Can't exchange Pgm&Prv Ports without 2 PGMs."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam p;
        p.ints = {int(effect.type), int(effect.time)};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdPgmPrvExchange, p));
        return true;
    }
    const int g = pgmPort(1), v = pgmPort(2);
    bool mode = false, swapped = false;
    int a = -1, b = -1;
    if (!SensePgmPrvStatus(mode, a, b, swapped) || !mode) {
        logInfo(QStringLiteral("Can't perform exchange because not in Pgm & Prv mode."));
        return false;
    }
    const PortStatusRec pg = m_status->portEntry(g), pv = m_status->portEntry(v);
    ServerFileInfo f1, f2;
    const int a1 = m_status->loadedFileInfo(g, &f1), a2 = m_status->loadedFileInfo(v, &f2);
    if (a1 == 2 || a2 == 2) {
        logInfo(QString::asprintf("Can't perform exchange in playlist mode. PGM Port : [%d], PRV Port : [%d], PGM Port Current File : [%s], PRV Port Current File : [%s].",
                                  g, v, pg.loadedName.toLatin1().constData(), pv.loadedName.toLatin1().constData()));
        return false;
    }
    const int s1 = pg.speed, p1 = pg.state, p2 = pv.state;
    const int r1 = a1 == 1 ? f1.effectiveSpeedFactor() : 1;
    const int r2 = a2 == 1 ? f2.effectiveSpeedFactor() : 1;
    int pgmStatus = p1, pgmSpeed = s1;
    if (a1 == 1 && a2 == 1 && (r1 >= 2 || r2 >= 2)) {
        pgmSpeed = r2 * s1 / r1;
        if (p1 == 0 || p2 == 0) {
            if (pgmSpeed == 1000) {
                pgmStatus = 0;
                if (r2 > 1)
                    m_sdk->SetFeedPlayMode(quint8(v), 0);
            } else if (pgmSpeed == r2 * 1000) {
                pgmStatus = 0;
                if (r2 > 1)
                    m_sdk->SetFeedPlayMode(quint8(v), r2 - 1);
            } else {
                pgmStatus = (r2 > 1 || pgmSpeed > 1000) ? 4 : 3;
                if (std::abs(pgmSpeed) > 1000)
                    pgmStatus = 4;
            }
        } else if (p1 == 3) {
            pgmStatus = std::abs(pgmSpeed) > 1000 ? 4 : 3;
        } else {
            pgmStatus = p1;
        }
    }
    const XAVCServer::SpeedCtrl pgmCtrl = XAVCServer::MakeSpeedCtrl(quint8(pgmStatus), pgmSpeed);
    const XAVCServer::SpeedCtrl prvCtrl = XAVCServer::MakeSpeedCtrl(quint8(p1), s1);
    logInfo(QString::asprintf("Pgm & Prv exchange. PGM Port : [%d], Current File : [%08x:%s], Hfr ratio : [%d], Play status : [%d], Speed : [%d], Take video effect type : [%d], effect time : [%04x].",
                              g, quint32(pg.ownerSerial), pg.loadedName.toLatin1().constData(), r1, pgmStatus, pgmSpeed,
                              effect.type, effect.time));
    logInfo(QString::asprintf("\t PRV Port : [%d], Current File : [%08x:%s], Hfr ratio : [%d], Play status : [%d], Speed : [%d], Exchanged : [%d].",
                              v, quint32(pv.ownerSerial), pv.loadedName.toLatin1().constData(), r2, p1, s1, swapped ? 1 : 0));
    // The effect time goes to the server as BCD of its two low bytes.
    XAVCServer::TakeEffect take = effect;
    auto bcd = [](quint32 x) { return quint32(((x / 10) % 10) << 4 | (x % 10)); };
    take.time = bcd(effect.time & 0xFF) | (bcd((effect.time >> 8) & 0xFF) << 8);
    if (!m_sdk->ProgramPreviewExchange(0, pgmCtrl, prvCtrl, take))
        return false;
    const Waits w = waits();
    bool done = false;
    for (int attempt = 0; attempt < 4 && !m_closing.load(); ++attempt) {
        QThread::msleep(ulong(w.pgmPrvPollMs));
        const PortStatusRec ng = m_status->portEntry(g), nv = m_status->portEntry(v);
        if (ng.loadedName == pv.loadedName && ng.ownerSerial == pv.ownerSerial
            && nv.loadedName == pg.loadedName && nv.ownerSerial == pg.ownerSerial) {
            done = true;
            break;
        }
        logInfo(QString::asprintf("Waiting for status change after Pgm&Prv exchange... PGM Port : [%d], Current File : [%08x:%s], Play status : [%d], Speed : [%d].",
                                  g, quint32(ng.ownerSerial), ng.loadedName.toLatin1().constData(), ng.state, ng.speed));
        logInfo(QString::asprintf("Waiting for status change after Pgm&Prv exchange... PRV Port : [%d], Current File : [%08x:%s], Play status : [%d], Speed : [%d].",
                                  v, quint32(nv.ownerSerial), nv.loadedName.toLatin1().constData(), nv.state, nv.speed));
    }
    if (!done) {
        logInfo(QStringLiteral("Timeout! After Pgm&Prv exchange, port status did not change as expected."));
        return false;
    }
    logInfo(QStringLiteral("Status changed as expected after Pgm&Prv exchange."));
    auto tell = [&](int port, const ServerFileInfo& f) {
        if (f.entryType == 1 || f.entryType == 2)
            notifyClipLoaded(port, f, false, 0);
        else
            notifyRecordTrainPlayed(port, f, false);
    };
    if (a2 == 1)
        tell(g, f2);
    if (a1 == 1)
        tell(v, f1);
    if (m_owner)
        m_owner->onPgmPrvExchanged(true);
    return true;
}

void ServerCtrlModule::SetPortSyncMode(bool enable, bool queued)
{
    if (!m_connected.load()) {
        serverSdkLog(1, 4, kTag, QStringLiteral("Can't switch Port sync mode because not connected to the server yet."));
        return;
    }
    if (pgmCountOf(*m_settings) < 2) {
        serverSdkLog(1, 4, kTag, QStringLiteral("Can't switch Port sync mode without 2 PGMs."));
        return;
    }
    if (checkFormatting(true))
        return;
    if (queued) {
        CmdParam p;
        p.flags = {enable};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdPortSyncMode, p));
        return;
    }
    uint8_t map[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    const int g = pgmPort(1), v = pgmPort(2);
    bool ok;
    int expected;
    if (!enable) {
        ok = m_sdk->SetPortSyncMode(0);
        expected = 0;
    } else {
        if (g >= 0 && g < 8 && v >= 0 && v < 8) {
            map[g] |= uint8_t(1u << v);
            map[v] |= uint8_t(1u << g);
        }
        uint32_t words[2];
        std::memcpy(words, map, 8);
        ok = m_sdk->SetPortSyncModeMap(2, words);
        expected = 2;
    }
    if (!ok)
        return;
    const Waits w = waits();
    for (int attempt = 0; attempt < w.portSyncTries && !m_closing.load(); ++attempt) {
        uint8_t mode = 0xFF;
        uint8_t sensed[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
        uint32_t words[2];
        std::memcpy(words, sensed, 8);
        const bool got = m_sdk->PortSyncModeSense(mode, words);
        std::memcpy(sensed, words, 8);
        if (got && mode == expected && (!enable || std::memcmp(sensed, map, 8) == 0)) {
            logInfo(QStringLiteral("Port Sync Mode status changed as expected."));
            m_portSyncMode.store(enable);
            return;
        }
        logInfo(QStringLiteral("Waiting for status change after Port Sync Mode change..."));
        QThread::msleep(ulong(w.portSyncPollMs));
    }
    logInfo(QStringLiteral("Timeout! After Port Sync Mode changed, status did not change as expected."));
}

// ---- maintenance queued by the status sensing -------------------------------------

bool ServerCtrlModule::SetFtcUbMode(bool mode, bool queued)
{
    if (queued) {
        CmdParam p;
        p.flags = {mode};
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdSetFtcUbMode, p));
        return true;
    }
    if (!m_connected.load() || !m_status || !m_sdk || m_status->storageExecFlag())
        return false;
    const quint32 mask = m_status->portsInUseMask();
    if (mask == 0)
        return false;
    return m_sdk->SetFTCUBMode(quint8(mask), mode ? 1 : 0);
}

void ServerCtrlModule::CheckCapacity(bool queued)
{
    if (queued) {
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdCheckCapacity));
        return;
    }
    if (!m_connected.load() || !m_status || !m_sdk || m_status->storageExecFlag())
        return;
    std::string text;
    if (m_sdk->GetServerCapacity(text) && m_owner)
        m_owner->onCapacity(QString::fromLatin1(text.c_str()));
}

// ---------------------------------------------------------------------------
// Record trains per port and clip making

bool ServerCtrlModule::SetPortRecordTrains(int mode, const QMap<int, ServerFileInfo>& files)
{
    QMutexLocker lock(&m_recordTrainLock);
    m_portRecordTrainMode = mode;
    if (mode == 1)
        m_portRecordTrains = files;
    return true;
}

int ServerCtrlModule::portRecordTrainMode() const
{
    QMutexLocker lock(&m_recordTrainLock);
    return m_portRecordTrainMode;
}

QMap<int, ServerFileInfo> ServerCtrlModule::portRecordTrains() const
{
    QMutexLocker lock(&m_recordTrainLock);
    return m_portRecordTrains;
}

bool ServerCtrlModule::MakeSubClip(ServerFileInfo& file, int type, bool refresh)
{
    if (!m_sdk || type < 0 || type > 2)
        return false;
    const std::string name = file.fileName.toStdString();
    const qint64 end = qint64(file.startOffset) + file.length - 1;
    bool called = false;
    switch (type) {
    case 0:
        called = m_sdk->CreateSubClipWithShort(file.parentFileName.toStdString(), name,
                                               file.startOffset, int32_t(end), file.inOffset,
                                               file.outOffset);
        break;
    case 1:
        called = m_sdk->OpenEndClipCreate(file.parentFileName.toStdString(), name,
                                          file.startOffset, file.inOffset);
        break;
    default:
        called = m_sdk->OpenEndClipClose(name, int32_t(end), file.outOffset);
        break;
    }
    if (!called || !refresh)
        return called;
    if (type == 2) {
        ServerFileInfo closed;
        if (!m_fileTable.waitOpenEndClipClosed(file, &closed))
            return false;
        file = closed;
        return true;
    }
    ServerFileInfo shown;
    if (!m_fileTable.waitFileCreated(file.fileName, QString(), QString(), &shown))
        return false;
    // The renames' own results are not trusted: the file table decides.
    if (!file.clipName.isEmpty()) {
        m_sdk->RenameClipName(name, file.clipName.toStdU16String());
        if (!m_fileTable.waitFileCreated(file.fileName, file.clipName, QString(), &shown))
            return false;
    }
    m_sdk->RenameClipId(name, file.clipIdText.toStdString());
    if (!m_fileTable.waitFileCreated(file.fileName, file.clipName, file.clipIdText, &shown))
        return false;
    file = shown;
    return true;
}

bool ServerCtrlModule::MakeClipEx(const QVector<MakeClipParam>& items, bool queued)
{
    if (!isConnected()) {
        logInfo(QStringLiteral("Can't make clips because not connected to the server yet."));
        return false;
    }
    if (checkFormatting(true))
        return false;
    if (queued) {
        CmdParam param;
        param.clipEntries = items;
        m_dispatcher.addCmd(Cmd(this, Cmd::CmdMakeClipEx, param));
        return true;
    }

    QStringList failed;
    QVector<MakeClipParam> waiting;
    QVector<ServerFileInfo> made;
    int delaySeconds = 0;
    // One time stamp per file name: two clips of one call with the same
    // camera letter must not get the same name.
    const QDateTime stamp = QDateTime::currentDateTime();
    int named = 0;
    const quint32 tcMask = 0x3f7f7f3fu;
    for (const MakeClipParam& p : items) {
        if (isClosing())
            break;
        const QString& pos = p.clipId;
        const bool frameMode = p.value3 == 2;
        // value4..value7: In, Out, Start, End.
        const qint32 in = p.value4, out = p.value5, start = p.value6, end = p.value7;
        auto refuseParameter = [&] {
            if (frameMode)
                logInfo(QStringLiteral("Can't create clip because invalid parameter. Server sn : [%1], In : [%2], Out : [%3], Clip postion : [%4], Cueup mode : [%5].")
                            .arg(serverIdText()).arg(in).arg(out).arg(pos).arg(p.value3));
            else
                logInfo(QStringLiteral("Can't create clip because invalid parameter. Server sn : [%1], In : [%2], Out : [%3], Clip postion : [%4], Cueup mode : [%5].")
                            .arg(hexText(serialNumber(), 8), hexText(quint32(cmn::tc_bin_to_bcd(in)), 8),
                                 hexText(quint32(cmn::tc_bin_to_bcd(out)), 8), pos)
                            .arg(p.value3));
            failed << pos;
        };
        if (in < 0 || out < 0 || pos.size() < 4) {
            refuseParameter();
            continue;
        }
        ServerFileInfo parent;
        if (!m_fileTable.findById(p.value8, &parent, serverIdText())) {
            logInfo(QStringLiteral("Can't create clip because couldn't get the source file info. Server sn : [%1], Parent file name : [%2].")
                        .arg(hexText(serialNumber(), 8), QString()));
            failed << pos;
            continue;
        }
        if (parent.entryType == 1 || parent.entryType == 2) {
            logInfo(QStringLiteral("Can't create clip from sub clip. Parent file name : [%1].").arg(parent.fileName));
            failed << pos;
            continue;
        }
        logInfo(QStringLiteral("ServerCtrlModule MakeClip called. Clip Id : [%1:%2], Clip Name : [%3], TC mode :[%4], Parent File Id : [%5].")
                    .arg(serverIdText(), pos, p.clipName)
                    .arg(p.value3)
                    .arg(hexText(p.value8, 4)));
        ServerFileInfo clip = parent;
        const qint64 parentF = framesOf(parent, parent.startTimecode);
        const cmn::timecode_mode* mode = modeOf(parent);
        auto tcOf = [&](qint64 frames) {
            return mode ? qint32(cmn::tc_bcd_to_bin(mode->frames_to_bcd(int32_t(wrapDay(parent, frames))))) : 0;
        };
        if (frameMode) {
            const qint32 s = start > 0 ? start : 0;
            clip.startTimecode = tcOf(parentF + s);
            clip.startOffset = clip.validStartOffset = s;
            clip.inOffset = in - s;
            clip.outOffset = out - s;
            clip.length = end - s + 1;
            logInfo(QStringLiteral("\tClip Start : [%1], End : [%2], In : [%3], Out : [%4].")
                        .arg(start).arg(end).arg(in).arg(out));
        } else {
            auto masked = [&](qint32 tc) { return framesOf(parent, qint32(quint32(tc) & tcMask)); };
            const qint64 startF = masked(start), inF = masked(in), outF = masked(out), endF = masked(end);
            clip.startTimecode = tcOf(startF);
            clip.startOffset = clip.validStartOffset = qint32(wrapDay(parent, startF - parentF));
            clip.inOffset = qint32(wrapDay(parent, inF - startF));
            clip.outOffset = qint32(wrapDay(parent, outF - startF));
            clip.length = qint32(wrapDay(parent, wrapDay(parent, endF - startF) + 1));
            logInfo(QStringLiteral("\tClip Start : [%1], End : [%2], In : [%3], Out : [%4].")
                        .arg(hexText(quint32(cmn::tc_bin_to_bcd(qint32(quint32(start) & tcMask))), 8),
                             hexText(quint32(cmn::tc_bin_to_bcd(qint32(quint32(end) & tcMask))), 8),
                             hexText(quint32(cmn::tc_bin_to_bcd(qint32(quint32(in) & tcMask))), 8),
                             hexText(quint32(cmn::tc_bin_to_bcd(qint32(quint32(out) & tcMask))), 8)));
        }
        // An Out before the In would reach the server as a huge length.
        if (clip.outOffset < clip.inOffset) {
            refuseParameter();
            continue;
        }
        clip.refStartTimecode = parent.startTimecode;
        clip.clipIdText = pos;
        clip.clipName = p.clipName;
        clip.parentFileId = p.value8;
        clip.fileName = ServerFileTable::makeClipFileName(pos.at(3), stamp.addMSecs(named++));
        clip.materialId = parent.identityBytes;
        clip.parentFileName = parent.fileName;
        clip.identityBytes.clear();
        clip.recording = 0;
        if (quint32(clip.outOffset - clip.inOffset + 1) < 10u) {
            logInfo(QStringLiteral("Can't create clip shorter than 10 frame. In : [%1], Out : [%2].")
                        .arg(hexText(quint32(cmn::tc_bin_to_bcd(clip.inFrame())), 8),
                             hexText(quint32(cmn::tc_bin_to_bcd(clip.outFrame())), 8)));
            failed << pos;
            continue;
        }
        bool wait = false;
        int retry = 0;
        if (!checkSubClipFrames(parent, clip, &wait, &retry)) {
            failed << pos;
            continue;
        }
        if (wait) {
            delaySeconds = std::max(delaySeconds, retry);
            waiting << p;
            if (m_owner)
                m_owner->onMakeClipReady(clip, 0);
            continue;
        }
        if (MakeSubClip(clip, 0, true))
            made << clip;
        else
            failed << pos;
    }
    if (!waiting.isEmpty() && !isClosing()) {
        CmdParam param;
        param.clipEntries = waiting;
        m_dispatcher.addDelayedCmd(Cmd(this, Cmd::CmdMakeClipEx, param),
                                   QDateTime::currentDateTime().addSecs(delaySeconds));
    }
    reportMadeClips(made, failed);
    return true;
}
