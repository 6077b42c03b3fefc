#include "QVRDeviceCtrl.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QSaveFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BoundedXml.h"
#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "PlaylistsFile.h"
#include "QVRDeviceManager.h"
#include "RecRemainTimeClass.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"
#include "ServerStatusClass.h"
#include "ThumbnailManager.h"
#include "IdText.h"
#include "XAVCServerRecords.h"

namespace {

std::atomic<int> g_silenceMs{10000};
std::atomic<int> g_liveCount{0};
std::atomic<int> g_helloTimeoutMs{QVRDeviceCtrl::kDefaultHelloTimeoutMs};

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

QByteArray latin(const QString& s) { return s.toLatin1(); }

quint32 be32(const unsigned char* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Index of a clip-id digit: "1" is 0 ... "9" is 8, "0" is 9.
int digitIndex(QChar c)
{
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
        return -1;
    return c == QLatin1Char('0') ? 9 : c.unicode() - '1';
}

}  // namespace

QString ipv4ToText(const unsigned char bytes[4])
{
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

bool textToIpv4(const QString& text, unsigned char bytes[4])
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(parts[i].toInt(nullptr, 10) & 0xFF);
    return true;
}

void QVRDeviceCtrl::setSilenceTimeoutMs(int ms) { g_silenceMs.store(ms > 0 ? ms : 10000); }
int QVRDeviceCtrl::silenceTimeoutMs() { return g_silenceMs.load(); }
int QVRDeviceCtrl::liveCount() { return g_liveCount.load(); }

void QVRDeviceCtrl::setHelloLimits(int cap, int timeoutMs, int perAddress)
{
    HelloGate::instance().setLimits(cap, perAddress);
    g_helloTimeoutMs.store(timeoutMs > 0 ? timeoutMs : kDefaultHelloTimeoutMs);
}
int QVRDeviceCtrl::helloCap() { return HelloGate::instance().cap(); }
int QVRDeviceCtrl::helloTimeoutMs() { return g_helloTimeoutMs.load(); }
int QVRDeviceCtrl::awaitingHelloCount() { return HelloGate::instance().waiting(); }

bool QVRDeviceCtrl::leaveHelloGate()
{
    const quint64 ticket = m_helloTicket.exchange(0);
    return ticket != 0 && !HelloGate::instance().leave(ticket);
}

QString QVRDeviceCtrl::peerAddressText(qintptr fd)
{
    sockaddr_storage ss{};
    socklen_t sl = sizeof ss;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&ss), &sl) != 0)
        return QString();
    char text[INET6_ADDRSTRLEN] = {0};
    if (ss.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    } else if (ss.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr))
            ::inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    }
    return QString::fromLatin1(text);
}

void QVRDeviceCtrl::allocateServerTables()
{
    {
        QMutexLocker lock(&m_clipMutex);
        if (m_clips.empty())
            m_clips.assign(kClipTableSize, qvr::ClipInfo());
    }
    m_module->Initialize(this);
}

QVRDeviceCtrl::QVRDeviceCtrl(qintptr socket)
    : m_module(new ServerCtrlModule), m_thumbnails(new ThumbnailManager(this)), m_socket(socket)
{
    m_addresses = QStringList{QString(), QString(), QString()};
    ++g_liveCount;
}

bool QVRDeviceCtrl::runsOnOwnThread() const
{
    const QThread* current = QThread::currentThread();
    return current == this || current == m_thumbnails.get() || m_module->dispatcher().isOwnThread();
}

QVRDeviceCtrl::~QVRDeviceCtrl()
{
    // The reader must be gone before its descriptor can be released.
    shutdownSocket();
    wait();
    m_module->CloseXAVCServer();
    m_thumbnails->stop();
    if (QVRDeviceManager* mgr = QVRDeviceManager::instance()) {
        // The id claimed at the hello, which the basic information may have
        // replaced since: releasing the current id instead would keep the
        // server from ever connecting again.
        if (m_registered)
            mgr->releaseActiveId(m_claimedId);
    }
    {
        QMutexLocker lock(&m_recordTrainMutex);
        qDeleteAll(m_recordTrains);
        m_recordTrains.clear();
    }
    // The gate may shut the socket down while the ticket waits: leave first.
    leaveHelloGate();
    closeSocket();
    --g_liveCount;
}

// ---------------------------------------------------------------------------
// Identity and state

QString QVRDeviceCtrl::serverId() const
{
    QMutexLocker lock(&m_idMutex);
    return m_serverId;
}

bool QVRDeviceCtrl::tryTakeLocalMark()
{
    int expected = 0;
    return m_localMark.compare_exchange_strong(expected, 1);
}

bool QVRDeviceCtrl::releaseLocalMark()
{
    int expected = 1;
    return m_localMark.compare_exchange_strong(expected, 0);
}

QStringList QVRDeviceCtrl::addresses() const
{
    QMutexLocker lock(&m_idMutex);
    return m_addresses;
}

QString QVRDeviceCtrl::transferAddress() const
{
    QMutexLocker lock(&m_idMutex);
    return m_transferAddress;
}

QByteArray QVRDeviceCtrl::basicInfo() const
{
    QMutexLocker lock(&m_idMutex);
    return QByteArray(reinterpret_cast<const char*>(m_basicInfo.data()), kBasicInfoSize);
}

qvr::ServerSettings QVRDeviceCtrl::serverSettings() const
{
    QMutexLocker lock(&m_idMutex);
    return m_serverInfo;
}

void QVRDeviceCtrl::statusItems(int* status1, QString* status2, QString* status3) const
{
    QMutexLocker lock(&m_statusMutex);
    if (status1) *status1 = m_status1;
    if (status2) *status2 = m_status2;
    if (status3) *status3 = m_status3;
}

bool QVRDeviceCtrl::isReady() const
{
    QMutexLocker lock(&m_readyMutex);
    return m_ready;
}

QMap<int, qvr::PortState> QVRDeviceCtrl::portStates() const
{
    QMutexLocker lock(&m_portStateMutex);
    return m_portStates;
}

bool QVRDeviceCtrl::moduleConnected() { return m_module->isConnected(); }

// ---------------------------------------------------------------------------
// Socket

void QVRDeviceCtrl::shutdownSocket()
{
    const qintptr fd = m_socket.load();
    if (fd > 0)
        ::shutdown(static_cast<int>(fd), SHUT_RDWR);
}

void QVRDeviceCtrl::closeSocket()
{
    const qintptr fd = m_socket.exchange(-1);
    if (fd > 0) {
        ::shutdown(static_cast<int>(fd), SHUT_RDWR);
        ::close(static_cast<int>(fd));
    }
}

// ---------------------------------------------------------------------------
// Push reader

void QVRDeviceCtrl::run()
{
    const qintptr fdv = m_socket.load();
    if (fdv <= 0)
        return;
    const int fd = static_cast<int>(fdv);

    const QString peer = peerAddressText(fd);
    managerLog("[%04x] INFO <QVRDeviceCtrl> Push command received. New device found. IP address : [%s].",
               logThreadId(), latin(peer).constData());
    m_ip = peer;
    {
        QMutexLocker lock(&m_statusMutex);
        m_status1 = 0;
    }
    m_localMark.store(0);
    m_resetCounter = 0;

    unsigned char buffer[kMaxPushPayload];
    unsigned char header[3];
    int headerHave = 0;
    int command = 0;
    int outstanding = 0;
    int position = 0;
    int payloadLength = 0;

    // A control stopped before its server was opened (a refused second
    // connection) belongs to nobody: it goes once its reader has ended.
    auto endStopped = [this] {
        if (!m_opened.load())
            connect(this, &QThread::finished, this, &QObject::deleteLater);
    };
    // Whichever way the reader ends, its place among the connections
    // awaiting a hello is free again.
    struct HelloGateLeave {
        QVRDeviceCtrl* ctrl;
        ~HelloGateLeave() { ctrl->leaveHelloGate(); }
    } helloGateLeave{this};
    QElapsedTimer connected;
    connected.start();
    for (;;) {
        if (m_stop.load())
            return endStopped();
        int ms = silenceTimeoutMs();
        if (!m_registered) {
            const qint64 left = helloTimeoutMs() - connected.elapsed();
            if (left <= 0) {
                managerLog("[%04x] WARNING <QVRDeviceCtrl> No hello from [%s] within %d ms: connection closed.",
                           logThreadId(), latin(m_ip).constData(), helloTimeoutMs());
                break;
            }
            ms = int(std::min<qint64>(ms, left));
        }
        pollfd p{fd, POLLIN, 0};
        const int sel = ::poll(&p, 1, ms);
        if (sel < 0 && errno == EINTR)
            continue;
        if (sel < 0)
            break;
        if (sel == 0) {
            if (!m_registered && ms < silenceTimeoutMs())
                continue;  // the hello deadline, checked above
            break;  // silence
        }
        if (m_stop.load())
            return endStopped();

        bool complete = false;
        if (outstanding == 0) {
            int avail = 0;
            if (::ioctl(fd, FIONREAD, &avail) < 0)
                avail = 0;
            if (avail <= 0 && headerHave == 0)
                break;  // the server closed the connection
            // A header may arrive split: keep what came and wait for
            // the rest instead of treating it as an error.
            const ssize_t n = ::recv(fd, header + headerHave, size_t(3 - headerHave), 0);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                managerLog("[%04x] ERROR <QVRDeviceCtrl> Socket Error. Server : [%s, %s], error : [%d]",
                           logThreadId(), latin(m_ip).constData(), latin(serverId()).constData(), errno);
                break;
            }
            if (n == 0)
                break;
            headerHave += int(n);
            if (headerHave < 3)
                continue;
            headerHave = 0;
            command = header[0];
            const int total = (int(header[1]) << 8) | int(header[2]);
            if (command > 5 || total < 3 || total > kMaxPushPayload + 3) {
                managerLog("[%04x] ERROR <QVRDeviceCtrl> Invalid Push Command Received from server : [%s, %s], Cmd = %d, Len = %d",
                           logThreadId(), latin(m_ip).constData(), latin(serverId()).constData(), command,
                           total - 3);
                qDebug().noquote() << "Invalid Push Command: " + QString::number(command) + ", Len = " +
                                          QString::number(total - 3);
                break;
            }
            payloadLength = total - 3;
            position = 0;
            if (payloadLength == 0)
                complete = true;
            else
                outstanding = payloadLength;
        } else {
            const ssize_t n = ::recv(fd, buffer + position, size_t(outstanding), 0);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                managerLog("[%04x] ERROR <QVRDeviceCtrl> Socket Error. Server : [%s, %s], error : [%d]",
                           logThreadId(), latin(m_ip).constData(), latin(serverId()).constData(), errno);
                break;
            }
            position += int(n);
            outstanding -= int(n);
            complete = outstanding == 0;
        }
        if (complete) {
            const QByteArray raw =
                QByteArray::fromRawData(reinterpret_cast<const char*>(buffer), payloadLength);
            QDataStream ds(raw);
            handlePush(ds, command, payloadLength);
        }
    }
    // A connection the gate dropped for a newer one ends quietly: the gate
    // counts such drops in its own line.
    if (!m_registered && leaveHelloGate()) {
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        return;
    }
    if (!m_stop.load())
        serverDisconnected();
    else
        endStopped();
}

bool QVRDeviceCtrl::handlePush(QDataStream& payload, int command, int payloadLength)
{
    managerLog("[%04x] INFO <QVRDeviceCtrl> Push from server [%s, %s], Cmd = %d.", logThreadId(),
               latin(m_ip).constData(), latin(serverId()).constData(), command);
    QVRDeviceManager* mgr = QVRDeviceManager::instance();
    switch (command) {
    case 0: {
        int model = 18;
        if (payloadLength >= 5) {
            quint8 unused = 0;
            quint32 serial = 0;
            payload >> unused >> serial;
            model = int(serial >> 24);
            QMutexLocker lock(&m_idMutex);
            if (m_serverId.isEmpty())
                m_serverId = hex8(serial);
        }
        if (m_opened.load())
            return true;
        if (!m_registered) {
            const QString id = serverId();
            if (!mgr || !mgr->claimActiveId(id)) {
                // Another connection already serves this server.
                {
                    QMutexLocker lock(&m_idMutex);
                    m_serverId.clear();
                }
                m_stop.store(true);
                shutdownSocket();
                return true;
            }
            m_claimedId = id;
        }
        m_registered = true;
        leaveHelloGate();
        // A control being stopped opens nothing more: its owner waits for
        // this reader.
        if (m_stop.load())
            return true;
        allocateServerTables();
        if (m_stop.load())
            return true;
        openServer(model);
        return true;
    }
    case 1:
        onPushInsert(payload, unsigned(payloadLength));
        return true;
    case 2:
        onPushUpdate(payload, unsigned(payloadLength));
        return true;
    case 3: {
        if (!m_opened.load())
            return true;
        qint32 number = 0;
        payload >> number;
        qDebug().noquote() << QStringLiteral("Server[%1]: Delete %2").arg(m_ip).arg(number);
        m_module->removeFile(quint16(number & 0xFFFF));
        removeRecordTrain(number);
        removeClipsOfFile(number);
        refreshPlaylists();
        return true;
    }
    case 4:
        qDebug().noquote() << QStringLiteral("Server[%1]: RegetRequest").arg(m_ip);
        if (!m_opened.load() || m_module->isLoopCleanUpRunning())
            return true;
        resetClips(true);
        pushAllClipsCleared();
        if (mgr)
            mgr->notifyServerChanged(serverId());
        // Loop or direct recording is decided again on the loop-record
        // ports of every camera.
        if (m_module->statusStore() && m_module->remainTime()) {
            const quint32 ports = m_module->statusStore()->LoopRecPortsOf(0xFF);
            m_module->remainTime()->setPortCount(m_module->portCount(), ports, nullptr, true);
        }
        return true;
    case 5:
        if (!m_opened.load())
            return true;
        updateBasicInfo(true);
        if (mgr)
            mgr->electMaster(this, false);
        return true;
    default:
        return false;
    }
}

// The 432-byte file entry of an insert or update push, or nothing when the
// push is too short or the control is not open yet.
bool QVRDeviceCtrl::readPushEntry(QDataStream& payload, unsigned length, const char* pushName,
                                  QByteArray* entry)
{
    if (length < unsigned(kFileEntrySize)) {
        managerLog("[%04x] WARNING <QVRDeviceCtrl> Invalid Command Length for Push %s : %d",
                   logThreadId(), pushName, int(length));
        return false;
    }
    if (!m_opened.load())
        return false;
    entry->resize(kFileEntrySize);
    return payload.readRawData(entry->data(), kFileEntrySize) == kFileEntrySize;
}

void QVRDeviceCtrl::onPushInsert(QDataStream& payload, unsigned length)
{
    QByteArray entry;
    ServerFileInfo f;
    if (!readPushEntry(payload, length, "Insert", &entry) || !m_module->decodePushInsert(entry, f))
        return;
    qDebug().noquote() << QStringLiteral("Server[%1]: Insert %2").arg(m_ip, f.fileName);
    if (f.entryType == 5)
        updateRecordTrain(f);
}

void QVRDeviceCtrl::onPushUpdate(QDataStream& payload, unsigned length)
{
    QByteArray entry;
    ServerFileInfo f;
    if (!readPushEntry(payload, length, "Update", &entry) || !m_module->decodePushUpdate(entry, f))
        return;
    qDebug().noquote() << QStringLiteral("Server[%1]: Update %2").arg(m_ip, f.fileName);
    if (f.entryType == 1 || f.entryType == 2)
        applyClipUpdate(f);
    else
        updateRecordTrain(f);
}

// ---------------------------------------------------------------------------
// Ready flag

void QVRDeviceCtrl::waitReady()
{
    // Bounded: a server whose file list never comes does not hold the
    // waiter (the registry's worker, a search) for ever.
    QMutexLocker lock(&m_readyMutex);
    if (!m_ready)
        m_readyCond.wait(&m_readyMutex, unsigned(readyWaitMs()));
}

void QVRDeviceCtrl::releaseReadyWaiters()
{
    QMutexLocker lock(&m_readyMutex);
    m_readyCond.wakeAll();
}

bool QVRDeviceCtrl::waitReadyFor(int ms)
{
    QMutexLocker lock(&m_readyMutex);
    if (!m_ready)
        m_readyCond.wait(&m_readyMutex, ulong(ms));
    return m_ready;
}

// ---------------------------------------------------------------------------
// Clip table

int QVRDeviceCtrl::clipIndex(const QString& clipId)
{
    if (clipId.size() != 4)
        return -1;
    const int d1 = digitIndex(clipId[0]);
    const int d2 = digitIndex(clipId[1]);
    const int d3 = digitIndex(clipId[2]);
    const QChar l = clipId[3];
    if (d1 < 0 || d2 < 0 || d3 < 0 || l < QLatin1Char('A') || l > QLatin1Char('F'))
        return -1;
    return (l.unicode() - 'A') + 6 * d3 + 60 * d2 + 600 * d1;
}

qvr::ClipInfo* QVRDeviceCtrl::clipInfo(const QString& clipId)
{
    const int i = clipIndex(clipId);
    if (i < 0 || size_t(i) >= m_clips.size())
        return nullptr;
    return &m_clips[size_t(i)];
}

qvr::ClipInfo* QVRDeviceCtrl::clipInfoAt(int d1, int d2, int d3, int letter)
{
    if (d1 < 0 || d1 > 9 || d2 < 0 || d2 > 9 || d3 < 0 || d3 > 9 || letter < 0 || letter > 5)
        return nullptr;
    const size_t i = size_t(letter + 6 * d3 + 60 * d2 + 600 * d1);
    return i < m_clips.size() ? &m_clips[i] : nullptr;
}

bool QVRDeviceCtrl::clipCopy(const QString& clipId, qvr::ClipInfo* out)
{
    QMutexLocker lock(&m_clipMutex);
    const qvr::ClipInfo* c = clipInfo(clipId);
    if (!c || c->fileName.isEmpty())
        return false;
    if (out)
        *out = *c;
    return true;
}

bool QVRDeviceCtrl::recordTrainCopy(quint16 number, qvr::RecordTrainInfo* out)
{
    QMutexLocker lock(&m_recordTrainMutex);
    auto it = m_recordTrains.constFind(number);
    if (it == m_recordTrains.constEnd())
        return false;
    if (out)
        *out = **it;
    return true;
}

int QVRDeviceCtrl::recordTrainCount() const
{
    QMutexLocker lock(&m_recordTrainMutex);
    return m_recordTrains.size();
}

// ---------------------------------------------------------------------------
// Registry helpers

GenlockState QVRDeviceCtrl::genlockState() const
{
    QMutexLocker lock(&m_genlockMutex);
    return m_genlock;
}

void QVRDeviceCtrl::updateGenlockStatus(int genlockStatus, int readyStatus, int linkStatus)
{
    QMutexLocker lock(&m_genlockMutex);
    m_genlock.genlockStatus = genlockStatus;
    m_genlock.readyStatus = readyStatus;
    m_genlock.linkStatus = linkStatus;
}

ResourceState QVRDeviceCtrl::resourceState() const
{
    QMutexLocker lock(&m_resourceMutex);
    return m_resourceState;
}

bool QVRDeviceCtrl::selectTransferAddress(const QString& addr)
{
    QMutexLocker lock(&m_idMutex);
    if (addr == m_addresses.value(1) || addr == m_addresses.value(2)) {
        m_transferAddress = addr;
        return true;
    }
    if (!m_transferAddress.isEmpty())
        return false;
    m_transferAddress = m_addresses.value(0);
    return true;
}

void QVRDeviceCtrl::setTransferAddressDirect(const QString& addr)
{
    QMutexLocker lock(&m_idMutex);
    m_transferAddress = addr;
}

bool QVRDeviceCtrl::isGenlockReady() const
{
    QMutexLocker lock(&m_genlockMutex);
    return m_genlock.genlockStatus == 3 && m_genlock.readyStatus == 1 && m_genlock.linkStatus != 0;
}

QByteArray QVRDeviceCtrl::setInfoRecord() const { return basicInfo().left(24); }

QString QVRDeviceCtrl::primaryVirelIp() const
{
    QMutexLocker lock(&m_idMutex);
    return ipv4ToText(&m_basicInfo[10]);
}

QString QVRDeviceCtrl::secondaryVirelIp() const
{
    QMutexLocker lock(&m_idMutex);
    return ipv4ToText(&m_basicInfo[20]);
}

// ---------------------------------------------------------------------------
// Basic information, roles, disconnect

void QVRDeviceCtrl::updateBasicInfo(bool refresh)
{
    if (refresh && m_module->isConnected()) {
        QByteArray fresh;
        m_module->GetSetInfo(fresh);
    }
    const QByteArray info = m_module->setInfo();
    QString id;
    QString primary;
    QString secondary;
    {
        QMutexLocker lock(&m_idMutex);
        m_basicInfo.fill(0);
        std::memcpy(m_basicInfo.data(), info.constData(),
                    size_t(qMin(info.size(), int(kBasicInfoSize))));
        m_serverId = hex8(be32(m_basicInfo.data()));
        m_addresses = QStringList{ipv4ToText(&m_basicInfo[25]), ipv4ToText(&m_basicInfo[39]),
                                  ipv4ToText(&m_basicInfo[53])};
        id = m_serverId;
        primary = ipv4ToText(&m_basicInfo[10]);
        secondary = ipv4ToText(&m_basicInfo[20]);
    }
    qDebug().noquote() << QStringLiteral("Server[%1] VirelII Primary: %2").arg(id, primary);
    qDebug().noquote() << QStringLiteral("Server[%1] VirelII Secondary: %2").arg(id, secondary);
}

bool QVRDeviceCtrl::setRole(int role, int ptpDomain1, int ptpDomain2, const QString& masterIp1,
                            const QString& masterIp2, const QDateTime& time)
{
    XAVCServer::GenLockRecord rec;
    if (role != 1 && role != 2)
        return m_module->PlayShareGenLockSetup(rec);

    rec.controlMode = 1;
    rec.roleType = role == 1 ? 1 : 0;
    rec.ptpDomain1 = ptpDomain1;
    rec.ptpDomain2 = ptpDomain2;
    unsigned char a1[4] = {0, 0, 0, 0};
    unsigned char a2[4] = {0, 0, 0, 0};
    bool ok = textToIpv4(masterIp1, a1) && textToIpv4(masterIp2, a2);
    if (ok) {
        std::memcpy(rec.masterIp1, a1, 4);
        std::memcpy(rec.masterIp2, a2, 4);
        const QTime t = time.time();
        const QDate d = time.date();
        rec.reserved[0] = uint8_t(t.second());
        rec.reserved[1] = uint8_t(t.minute());
        rec.reserved[2] = uint8_t(t.hour());
        rec.reserved[3] = uint8_t(d.day());
        rec.reserved[4] = uint8_t(d.month());
        const quint16 year = quint16(d.year());
        rec.reserved[5] = uint8_t(year & 0xFF);
        rec.reserved[6] = uint8_t(year >> 8);
        ok = m_module->PlayShareGenLockSetup(rec);
    }
    const QString roleText = role == 1 ? QStringLiteral("Master") : QStringLiteral("Slave");
    if (!ok) {
        qDebug().noquote() << QStringLiteral("Server [%1] Failed to Set Role: %2, Ip1: %3, Ip2: %4")
                                  .arg(serverId(), roleText, masterIp1, masterIp2);
        return false;
    }
    QThread::msleep(100);
    m_requestedRole.store(role);
    {
        QMutexLocker lock(&m_genlockMutex);
        m_genlock.role = role;
        m_genlock.ptpDomain1 = ptpDomain1;
        m_genlock.ptpDomain2 = ptpDomain2;
        m_genlock.masterIp1 = masterIp1;
        m_genlock.masterIp2 = masterIp2;
        m_genlock.time = time;
    }
    qDebug().noquote() << QStringLiteral("Server [%1] Changed to Role: %2").arg(serverId(), roleText);
    return true;
}

void QVRDeviceCtrl::serverDisconnected()
{
    const QString id = serverId();
    managerLog("[%04x] INFO <QVRDeviceCtrl> Server disconnect found. IP address : [%s], Sn : [%s].",
               logThreadId(), latin(m_ip).constData(), latin(id).constData());
    if (!m_opened.load()) {
        // Never registered: the object goes once its reader has ended.
        if (isRunning() && QThread::currentThread() == this)
            connect(this, &QThread::finished, this, &QObject::deleteLater);
        else
            deleteLater();
        return;
    }
    if (QVRDeviceManager* mgr = QVRDeviceManager::instance())
        QMetaObject::invokeMethod(mgr, "removeDevice", Qt::QueuedConnection, Q_ARG(QString, id));
}

// ---------------------------------------------------------------------------
// Opening

bool QVRDeviceCtrl::openServer(int modelCode)
{
    m_openAttempted = true;
    const bool ok = m_module->OpenXAVCServer(m_ip, quint8(modelCode));
    m_opened.store(ok);
    if (!ok)
        return false;
    if (!m_thumbnails->isRunning())
        m_thumbnails->start(QThread::InheritPriority);
    m_storagePath = QStringLiteral("/%1/%2/")
                        .arg(modelCode == 21 ? QStringLiteral("RXC7100") : QStringLiteral("TLV-7700"),
                             QStringLiteral("InternalStorage1"));
    updateBasicInfo(false);

    const QString id = serverId();
    if (isValidServerId(id)) {
        const QString data = ManagerSettings::currentDataFolder();
        m_playlistsPath = QStringLiteral("%1playlist_%2.xml").arg(data + QStringLiteral("Playlists/"), id);
        m_cutoutsPath = QStringLiteral("%1cutout_%2.xml").arg(data + QStringLiteral("CutoutData/"), id);
        m_clipsPath = QStringLiteral("%1clips_%2.xml").arg(data + QStringLiteral("Clips/"), id);
    } else {
        // The id names files: never build a path from anything else.
        m_playlistsPath.clear();
        m_cutoutsPath.clear();
        m_clipsPath.clear();
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Invalid server id [%s]: no data files.", logThreadId(),
                   latin(id).constData());
    }
    {
        QMutexLocker lock(&m_idMutex);
        m_serverInfo = m_module->serverSettings();
    }
    if (QVRDeviceManager* mgr = QVRDeviceManager::instance())
        mgr->addServer(this);
    {
        QMutexLocker lock(&m_readyMutex);
        m_ready = false;
    }
    return m_module->GetFileList(true);
}

// ---------------------------------------------------------------------------
// Per-server files

bool QVRDeviceCtrl::saveData()
{
    {
        QMutexLocker lock(&m_readyMutex);
        if (!m_ready)
            return false;
    }
    bool ok = true;
    {
        QMutexLocker lock(&m_playlistMutex);
        if (m_playlistsPath.isEmpty()) {
            ok = false;
        } else {
            const QByteArray doc = ::playlistsToXml(serverId(), m_playlists);
            if (!writeFileReplacing(m_playlistsPath, doc, &m_playlistLoadFailed)) {
                managerLog("[%04x] ERROR <QVRDeviceCtrl> Error Writing Playlist File: %s\n", logThreadId(),
                           m_playlistsPath.toLocal8Bit().constData());
                qDebug().noquote() << "Error Writing Playlist File: " + m_playlistsPath;
                ok = false;
            }
        }
    }
    {
        // The control's lock order: clip table before cut-out table.
        QMutexLocker clips(&m_clipMutex);
        QMutexLocker cutouts(&m_cutoutMutex);
        if (m_cutoutsPath.isEmpty()) {
            ok = false;
        } else {
            const QByteArray doc = cutoutsToXml(serverId(), m_cutouts);
            if (!writeFileReplacing(m_cutoutsPath, doc, &m_cutoutLoadFailed)) {
                managerLog("[%04x] ERROR <QVRDeviceCtrl> Error Writing Cutout Data File: %s\n", logThreadId(),
                           m_cutoutsPath.toLocal8Bit().constData());
                qDebug().noquote() << "Error Writing Cutout Data File: " + m_cutoutsPath;
                ok = false;
            }
        }
    }
    // Its outcome does not change the result.
    saveClipsFile();
    return ok;
}

bool QVRDeviceCtrl::loadPlaylistFile(const QString& path, QMap<QString, qvr::VflObject>& table)
{
    QByteArray bytes;
    const qvr::XmlRead read = qvr::readBoundedFile(path, kMaxDataFileBytes, &bytes);
    if (read != qvr::XmlRead::Ok) {
        qDebug().noquote() << "Error Reading Playlist File: " + path;
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Error Reading Playlist File: %s\n", logThreadId(),
                   path.toLocal8Bit().constData());
        // A file that is there but refused is kept aside, not replaced.
        if (read != qvr::XmlRead::Missing) {
            m_playlistLoadFailed = true;
            logDataFileRefused(path, qvr::xmlReadText(read));
        }
        return false;
    }
    QString fileId;
    QMap<QString, qvr::VflObject> parsed;
    if (!parsePlaylistsXml(bytes, &fileId, &parsed)) {
        m_playlistLoadFailed = true;
        logDataFileRefused(path, "not a playlists document of the system");
        return false;
    }
    const QString own = serverId();
    if (fileId != own) {
        qDebug().noquote() << "Error: Server ID read from playlist file does not match current Server ID: " +
                                  fileId + "!=" + own;
        managerLog("[%04x] ERROR <QVRDeviceCtrl> Server ID[%s] read from playlist file does not match current Server ID[%s].\n",
                   logThreadId(), latin(fileId).constData(), latin(own).constData());
        m_playlistLoadFailed = true;
        return false;
    }
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        refreshPlaylist(it.value(), false);
        table[it.key()] = it.value();
    }
    return true;
}

void QVRDeviceCtrl::setPlaylist(const QString& key, const qvr::VflObject& playlist)
{
    QMutexLocker lock(&m_playlistMutex);
    m_playlists[key] = playlist;
}

QMap<QString, qvr::VflObject> QVRDeviceCtrl::playlists() const
{
    QMutexLocker lock(&m_playlistMutex);
    return m_playlists;
}

// ---------------------------------------------------------------------------
// Status callbacks

void QVRDeviceCtrl::onFileListLoaded(bool ok, const QVector<ServerFileInfo>& clips,
                                     const QVector<ServerFileInfo>& recordTrains)
{
    const QString id = serverId();
    if (!ok) {
        managerLog("[%04x] ERROR <QVRDeviceCtrl> [%s] Failed to Get Server File List, Disconnecting...",
                   logThreadId(), latin(id).constData());
        {
            QMutexLocker lock(&m_readyMutex);
            m_ready = false;
            m_readyCond.wakeAll();
        }
        // The reader wakes, ends and hands the server to the registry.
        shutdownSocket();
        return;
    }
    snapshotServers();
    {
        QMutexLocker lock(&m_clipMutex);
        for (const ServerFileInfo& f : clips) {
            const QString cid = f.clipIdText;
            if (cid.size() != 4)
                continue;
            const QByteArray b = cid.toLocal8Bit();
            if (b.size() != 4)
                continue;
            auto idx = [](signed char c) { return c > '0' ? c - '1' : 9; };
            qvr::ClipInfo* c = clipInfoAt(idx(static_cast<signed char>(b[0])), idx(static_cast<signed char>(b[1])),
                                          idx(static_cast<signed char>(b[2])), static_cast<signed char>(b[3]) - 'A');
            if (c)
                clipFromFileInfo(f, *c);
        }
        loadClipsFile();
        m_knownServers.clear();
        if (QVRDeviceManager* mgr = QVRDeviceManager::instance())
            mgr->notifyServerChanged(id);
    }
    {
        QMutexLocker lock(&m_recordTrainMutex);
        for (const ServerFileInfo& f : recordTrains) {
            qvr::RecordTrainInfo*& rt = m_recordTrains[f.fileId];
            if (!rt)
                rt = new qvr::RecordTrainInfo;
            recordTrainFromFileInfo(f, *rt);
        }
    }
    {
        QMutexLocker lock(&m_playlistMutex);
        m_playlists.clear();
        if (!m_playlistsPath.isEmpty())
            loadPlaylistFile(m_playlistsPath, m_playlists);
    }
    {
        QMutexLocker clipLock(&m_clipMutex);
        QMutexLocker cutoutLock(&m_cutoutMutex);
        m_cutouts.clear();
        if (!m_cutoutsPath.isEmpty())
            loadCutoutFile(m_cutoutsPath, m_cutouts);
    }
    {
        QMutexLocker lock(&m_readyMutex);
        m_ready = true;
        m_readyCond.wakeAll();
    }
}

void QVRDeviceCtrl::onClipsCleared() { pushAllClipsCleared(); }

bool QVRDeviceCtrl::transferAllSetInfos(const QList<QByteArray>& records)
{
    // The module does not send set-info lists yet.
    managerLog("[%04x] INFO <QVRDeviceCtrl> Transfer all set infos to server [%s] not sent. set info size : [%d]",
               logThreadId(), latin(serverId()).constData(), int(records.size()));
    return false;
}
