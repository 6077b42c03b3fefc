#include "ServerStatusClass.h"

#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerSdk.h"
#include "ServerSdkLog.h"

#include <QMutexLocker>

void PortStatusRec::fromPortRecord(const unsigned char* r)
{
    type = int(quint32(r[0]) | (quint32(r[1]) << 8) | (quint32(r[2]) << 16) | (quint32(r[3]) << 24));
    if (r[28] & 0x01) state = 0;
    if (r[28] & 0x02) state = 5;
    if (r[28] & 0x20) state = 1;
    if (r[29] & 0x01) state = 1;
    if (r[29] & 0x08) state = 3;
    if (r[29] & 0x10) state = 2;
    if (r[29] & 0x20) state = 4;
    flag36 = (r[36] >> 7) & 1;
    const int magnitude = int(r[24]) | (int(r[25]) << 8) | (int(r[26] & 0x7F) << 16);
    speed = (r[26] & 0x80) ? -magnitude : magnitude;
    position = int(quint32(r[20]) | (quint32(r[21]) << 8) | (quint32(r[22]) << 16) | (quint32(r[23]) << 24));
    ownerSerial = qint32(quint32(r[44]) | (quint32(r[45]) << 8) | (quint32(r[46]) << 16) | (quint32(r[47]) << 24));
    if (r[48] == 0xFF) {
        loadedName.clear();
    } else {
        const int n = int(qstrnlen(reinterpret_cast<const char*>(r + 49), 64));
        loadedName = QString::fromLatin1(reinterpret_cast<const char*>(r + 49), n);
    }
    auto tcText = [](const unsigned char* p) {
        return QString::asprintf("%02x%02x%02x%02x", p[3] & 0x3F, p[2] & 0x7F, p[1] & 0x7F, p[0] & 0x3F);
    };
    firstTcText = tcText(r + 5);
    secondTcText = tcText(r + 13);
    flag117 = r[117] & 1;
}

ServerStatusClass::ServerStatusClass(ServerSdk* sdk, ServerStatuDelegate* owner,
                                     SvrTaskDispatcher* dispatcher, ServerCtrlModule* module,
                                     ServerFileTable* fileTable)
    : m_sdk(sdk), m_owner(owner), m_dispatcher(dispatcher), m_module(module), m_fileTable(fileTable)
{
}

bool ServerStatusClass::senseSystemStatus()
{
    QByteArray block(1024, '\0');
    if (!m_sdk || !m_sdk->TotalSystemStatusSense(reinterpret_cast<uint8_t*>(block.data())))
        return false;
    applySystemStatus(block);
    return true;
}

void ServerStatusClass::applySystemStatus(const QByteArray& block)
{
    if (block.size() < kPortRecordOffset + kPorts * kPortRecordSize)
        return;
    const uchar* b = reinterpret_cast<const uchar*>(block.constData());
    const bool inProgress = b[22] == 0xA0 && b[23] == 1;
    if (inProgress != m_storageExec.load()) {
        m_storageExec.store(inProgress);
        serverSdkLog(4, 4, QStringLiteral("SERVERSDK"),
                     QStringLiteral("Server storage exec status is %1. Server Sn : [%2].")
                         .arg(inProgress ? QStringLiteral("in progress") : QStringLiteral("completed"),
                              m_module ? m_module->serverIdText() : QString()));
    }
    const quint32 ownSerial = m_module ? m_module->serialNumber() : 0xFFFFFFFFu;
    QMutexLocker lock(&m_portLock);
    for (int i = 0; i < kPorts; ++i) {
        m_ports[i].fromPortRecord(b + kPortRecordOffset + kPortRecordSize * i);
        if (m_ports[i].ownerSerial == -1)
            m_ports[i].ownerSerial = qint32(ownSerial);
        if (m_ports[i].type == 1 && m_ports[i].state == 5 && !m_ports[i].loadedName.isEmpty())
            m_lastRecName[i] = m_ports[i].loadedName;
    }
}

bool ServerStatusClass::anyPortRecording() const
{
    QMutexLocker lock(&m_portLock);
    for (const PortStatusRec& p : m_ports)
        if (p.type == 1 && p.state == 5)
            return true;
    return false;
}

PortStatusRec ServerStatusClass::portEntry(int port) const
{
    if (port < 0 || port >= kPorts)
        return PortStatusRec();
    QMutexLocker lock(&m_portLock);
    return m_ports[port];
}

void ServerStatusClass::setPortEntry(int port, const PortStatusRec& rec)
{
    if (port < 0 || port >= kPorts)
        return;
    QMutexLocker lock(&m_portLock);
    m_ports[port] = rec;
    if (rec.type == 1 && rec.state == 5 && !rec.loadedName.isEmpty())
        m_lastRecName[port] = rec.loadedName;
}

bool ServerStatusClass::isUsableDecoderPort(int port) const
{
    const PortStatusRec p = portEntry(port);
    return port >= 0 && port < kPorts && p.type == 2 && !p.flag36 && !p.flag117;
}

bool ServerStatusClass::isUsableEncoderPort(int port) const
{
    const PortStatusRec p = portEntry(port);
    return port >= 0 && port < kPorts && p.type == 1 && !p.flag36 && !p.flag117;
}

QString ServerStatusClass::portSerialText(int port) const
{
    return QStringLiteral("%1").arg(quint32(portEntry(port).ownerSerial), 8, 16, QLatin1Char('0'));
}

int ServerStatusClass::portSpeed(int port) const { return portEntry(port).speed; }
int ServerStatusClass::portPosition(int port) const { return portEntry(port).position; }
QString ServerStatusClass::portLoadedName(int port) const { return portEntry(port).loadedName; }

int ServerStatusClass::loadedFileInfo(int port, ServerFileInfo* file) const
{
    const PortStatusRec p = portEntry(port);
    if (p.loadedName.isEmpty())
        return 0;
    const QString owner = QStringLiteral("%1").arg(quint32(p.ownerSerial), 8, 16, QLatin1Char('0'));
    ServerFileInfo f;
    if (m_fileTable && m_fileTable->findByName(p.loadedName, owner, f)) {
        if (file)
            *file = f;
        return 1;
    }
    return 2;
}

int ServerStatusClass::findRecordingPortByName(const QString& fileName, int* recordedFrames) const
{
    QMutexLocker lock(&m_portLock);
    for (int i = 0; i < kPorts; ++i) {
        const PortStatusRec& p = m_ports[i];
        if (p.type == 1 && p.state == 5 && p.loadedName == fileName) {
            if (recordedFrames)
                *recordedFrames = p.position;
            return i;
        }
    }
    return -1;
}

QString ServerStatusClass::lastRecordingName(int port) const
{
    if (port < 0 || port >= kPorts)
        return QString();
    QMutexLocker lock(&m_portLock);
    return m_lastRecName[port];
}

void ServerStatusClass::setChaseDelay(int port, int frames)
{
    if (port < 0 || port >= kPorts)
        return;
    QMutexLocker lock(&m_portLock);
    m_chaseDelay[port] = frames;
}

int ServerStatusClass::chaseDelay(int port) const
{
    if (port < 0 || port >= kPorts)
        return 0;
    QMutexLocker lock(&m_portLock);
    return m_chaseDelay[port];
}
