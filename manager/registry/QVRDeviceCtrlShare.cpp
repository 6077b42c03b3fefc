// Genlock and share-play status of one server: the server's 57-byte
// share-play report becomes its genlock state and its resource state; the
// registry's provisional in-use values stand until the server confirms them;
// loaded ports make and drop share-play links.
#include "QVRDeviceCtrl.h"

#include <QElapsedTimer>

#include <atomic>

#include "ManagerLog.h"
#include "QVRDeviceManager.h"
#include "ServerCtrlModule.h"
#include "ServerFileInfo.h"

namespace {

std::atomic<int> g_provisionalLimitMs{10000};

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

}  // namespace

void QVRDeviceCtrl::setProvisionalLimitMs(int ms) { g_provisionalLimitMs.store(ms > 0 ? ms : 10000); }

void QVRDeviceCtrl::expireProvisionalLocked()
{
    const qint64 now = monotonicMs();
    const int limit = g_provisionalLimitMs.load();
    int dropped = 0;
    while (!m_provisionalSince.isEmpty() && now - m_provisionalSince.first() >= limit) {
        m_provisionalSince.removeFirst();
        ++dropped;
    }
    if (dropped > 0) {
        m_provisionalCount = m_provisionalSince.size();
        managerLog("[%04x] WARNING <QVRDeviceCtrl> %d share play resource change(s) never confirmed, dropped. Server Id : [%s].",
                   logThreadId(), dropped, serverId().toLatin1().constData());
    }
}

int QVRDeviceCtrl::provisionalCount() const
{
    QMutexLocker lock(&m_resourceMutex);
    return m_provisionalCount;
}

void QVRDeviceCtrl::onSharePlayStatus(const unsigned char* r)
{
    const QString id = serverId();
    if (id.isEmpty() || !r)
        return;
    if (r[8] == 1)
        m_requestedRole.store(1);
    else if (r[8] == 0)
        m_requestedRole.store(2);
    const int role = m_requestedRole.load();
    int g = r[6];
    if (g == 3 && r[4] == 0)
        g = role == 1 ? 0 : 1;

    GenlockState n;
    n.role = role;
    n.genlockStatus = g;
    n.readyStatus = r[1];
    n.linkStatus = r[4];
    n.ptpDomain1 = r[14];
    n.ptpDomain2 = r[15] == r[14] ? r[14] + 1 : r[15];
    n.masterIp1 = ipv4ToText(r + 16);
    n.masterIp2 = ipv4ToText(r + 20);
    const QDate date(int(r[29]) | (int(r[30]) << 8), r[28], r[27]);
    const QTime time(r[26], r[25], r[24], 0);
    n.time = QDateTime(date, time, Qt::LocalTime);

    bool lost = false;
    bool regained = false;
    {
        QMutexLocker lock(&m_genlockMutex);
        const GenlockState& o = m_genlock;
        const bool same = o.role == n.role && o.genlockStatus == n.genlockStatus && o.readyStatus == n.readyStatus
            && o.linkStatus == n.linkStatus && o.ptpDomain1 == n.ptpDomain1 && o.ptpDomain2 == n.ptpDomain2
            && o.masterIp1 == n.masterIp1 && o.masterIp2 == n.masterIp2 && o.time == n.time;
        if (!same) {
            lost = n.linkStatus == 0 && o.linkStatus != 0;
            regained = n.linkStatus != 0 && o.linkStatus == 0;
            m_genlock = n;
            managerLog("[%04x] INFO <QVRDeviceCtrl> Genlock Status Updated. Server Id : [%s], Role : [%d], Genlock status : [%d], Ready status : [%d], Link status : [%02x].",
                       logThreadId(), id.toLatin1().constData(), role, int(r[6]), int(r[1]), int(r[4]));
        }
    }

    ResourceState s;
    s.role = role;
    s.genlockStatus = g;
    s.readyStatus = r[1];
    s.value4 = r[3];
    s.value5 = r[40];
    s.value6 = r[41];
    s.assignedTx = r[46];
    s.assignedRx = r[47];
    s.usingTx = r[48];
    s.usingRxTotal = 0;
    for (int i = 0; i < 8; ++i) {
        s.usingRx[std::size_t(i)] = r[49 + i];
        s.usingRxTotal += r[49 + i];
    }
    bool changed = false;
    {
        QMutexLocker lock(&m_resourceMutex);
        expireProvisionalLocked();
        if (m_provisionalCount == 0 && s != m_resourceState) {
            m_resourceState = s;
            changed = true;
        }
    }
    QVRDeviceManager* registry = QVRDeviceManager::instance();
    if (changed) {
        if (registry)
            registry->pushResourceState(id, s);
        managerLog("[%04x] INFO <QVRDeviceCtrl> Share Play resource status updated. Server Id : [%s], Genlock status : [%d], ready status : [%d], assigned Rx num : [%d], assigned Tx num: [%d], using Tx num : [%d], using Rx Num : [%d][%d][%d][%d][%d][%d][%d][%d].",
                   logThreadId(), id.toLatin1().constData(), g, int(r[1]), int(r[47]), int(r[46]), int(r[48]),
                   int(r[49]), int(r[50]), int(r[51]), int(r[52]), int(r[53]), int(r[54]), int(r[55]), int(r[56]));
    }
    if (lost) {
        if (m_module)
            m_module->PlayShareResourceRelease(0xFFFFFFFFu, 0xFF);
        if (registry) {
            registry->removeServerLinks(id);
            if (role == 1)
                registry->electMaster(nullptr, true);
        }
    } else if (regained && registry) {
        registry->electMaster(nullptr, false);
    }
}

void QVRDeviceCtrl::setUsingTx(int n)
{
    ResourceState copy;
    {
        QMutexLocker lock(&m_resourceMutex);
        expireProvisionalLocked();
        ++m_provisionalCount;
        m_provisionalSince.append(monotonicMs());
        copy = m_resourceState;
        copy.usingTx = quint32(n);
        if (copy == m_resourceState)
            return;
        m_resourceState = copy;
    }
    const QString id = serverId();
    if (QVRDeviceManager* registry = QVRDeviceManager::instance())
        registry->pushResourceState(id, copy);
    managerLog("[%04x] INFO <QVRDeviceCtrl> Change share play resource status before open. Server Id : [%s], using Tx num : [%d].",
               logThreadId(), id.toLatin1().constData(), n);
}

void QVRDeviceCtrl::setUsingRx(int port, int n)
{
    if (port < 0 || port > 7)
        return;
    ResourceState copy;
    {
        QMutexLocker lock(&m_resourceMutex);
        expireProvisionalLocked();
        ++m_provisionalCount;
        m_provisionalSince.append(monotonicMs());
        copy = m_resourceState;
        copy.usingRx[std::size_t(port)] = quint32(n);
        copy.usingRxTotal = 0;
        for (quint32 v : copy.usingRx)
            copy.usingRxTotal += v;
        if (copy == m_resourceState)
            return;
        m_resourceState = copy;
    }
    const QString id = serverId();
    if (QVRDeviceManager* registry = QVRDeviceManager::instance())
        registry->pushResourceState(id, copy);
    const auto& u = copy.usingRx;
    managerLog("[%04x] INFO <QVRDeviceCtrl> Change share play resource status before open. Server Id : [%s], using Rx Num : [%d][%d][%d][%d][%d][%d][%d][%d].",
               logThreadId(), id.toLatin1().constData(), int(u[0]), int(u[1]), int(u[2]), int(u[3]), int(u[4]),
               int(u[5]), int(u[6]), int(u[7]));
}

void QVRDeviceCtrl::releaseProvisionalState()
{
    QMutexLocker lock(&m_resourceMutex);
    if (m_provisionalCount > 0) {
        --m_provisionalCount;
        if (!m_provisionalSince.isEmpty())
            m_provisionalSince.removeFirst();
    }
}

void QVRDeviceCtrl::updateShareLinkOfLoad(int port, const ServerFileInfo& file, bool withClipId)
{
    QVRDeviceManager* registry = QVRDeviceManager::instance();
    if (!registry)
        return;
    const QString own = serverId();
    const QString source = hex8(file.serverSerial);
    if (source == own)
        registry->removeSharePlayLink(qvr::ServerPort(own, port));
    else
        registry->addSharePlayLink(source, qvr::ServerPort(own, port),
                                   withClipId ? file.clipIdText + QLatin1Char('/') + file.fileName : file.fileName);
}

void QVRDeviceCtrl::updateShareLinksOfPorts(const QMap<int, qvr::PortState>& previous,
                                            const QMap<int, qvr::PortState>& states)
{
    {
        QMutexLocker lock(&m_resourceMutex);
        expireProvisionalLocked();
        if (m_provisionalCount > 0)
            return;
    }
    QVRDeviceManager* registry = QVRDeviceManager::instance();
    if (!registry)
        return;
    const QString own = serverId();
    for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
        const qvr::PortState before = previous.value(it.key(), qvr::PortState());
        if (it->flag8 && !before.flag8) {
            registry->removeSharePlayLink(qvr::ServerPort(own, it.key()));
        } else {
            const QString source = hex8(it->value15);
            if (source != own && !it->currentFile.isEmpty() && it->value15 != before.value15)
                registry->addSharePlayLink(source, qvr::ServerPort(own, it.key()), it->currentFile);
        }
    }
}
