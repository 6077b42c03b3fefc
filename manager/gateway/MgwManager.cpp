#include "MgwManager.h"

#include "ManagerLog.h"
#include "MgwCtrl.h"
#include "MgwPushSink.h"
#include "ProtocolFrame.h"

#include <QMutexLocker>

namespace {
MgwManager *g_mgwManager = nullptr;
// Gateways whose worker did not end when asked: kept for the life of the
// process, since their worker may still touch them.
// Never destroyed: the process may end while such a worker still runs.
QMutex g_detachedLock;
QList<std::shared_ptr<MgwCtrl>> &g_detached = *new QList<std::shared_ptr<MgwCtrl>>;

// Lets go of the kept gateways whose worker has ended since.
void reapDetached()
{
    QList<std::shared_ptr<MgwCtrl>> ended;
    {
        QMutexLocker l(&g_detachedLock);
        for (int i = g_detached.size() - 1; i >= 0; --i)
            if (!g_detached.at(i)->workerRunning())
                ended.append(g_detached.takeAt(i));
    }
}
constexpr qint16 kPushMediaGateways = 129;
constexpr int kGatewayNotificationBit = 64;
}

MgwManager::MgwManager(QObject *parent) : QObject(parent)
{
    g_mgwManager = this;
}

MgwManager::~MgwManager()
{
    if (g_mgwManager == this)
        g_mgwManager = nullptr;
    QMap<QString, std::shared_ptr<MgwCtrl>> gateways;
    {
        QMutexLocker l(&m_mutex);
        gateways.swap(m_gateways);
    }
    for (auto &g : gateways)
        release(std::move(g));
}

MgwManager *MgwManager::instance() { return g_mgwManager; }

void MgwManager::setGatewaySettings(const GatewaySettings &settings)
{
    QMutexLocker l(&m_mutex);
    m_settings = settings;
}

GatewaySettings MgwManager::currentSettings() const
{
    GatewaySettings out;
    bool have = false;
    {
        QMutexLocker l(&m_mutex);
        if (m_settings) {
            out = *m_settings;
            have = true;
        }
    }
    ManagerSettings *s = ManagerSettings::instance();
    if (!have && s) {
        out = s->gateway();
        have = true;
    }
    if (!have)
        out.applicationId = QStringLiteral("00000000-0000-4000-8000-000000000000");
    if (out.shareRoot.isEmpty() && s)
        out.shareRoot = s->gatewayShareRoot();
    return out;
}

void MgwManager::release(std::shared_ptr<MgwCtrl> ctrl) const
{
    // Never while a registry lock is held: the worker is asked to end and
    // waited for; one that does not end in time is left running, and its
    // gateway object with it, rather than being killed.
    if (!ctrl)
        return;
    reapDetached();
    if (!ctrl->stopWorker(m_stopWaitMs.load())) {
        QMutexLocker l(&g_detachedLock);
        g_detached.append(std::move(ctrl));
    }
}

int MgwManager::detachedCount()
{
    reapDetached();
    QMutexLocker l(&g_detachedLock);
    return g_detached.size();
}

bool MgwManager::archive(const QString &mgwId, int mode, const QString &serverId, const QStringList &parameters)
{
    const std::shared_ptr<MgwCtrl> ctrl = getMgw(mgwId);
    if (!ctrl)
        return false;
    auto *task = new MgwTask;
    task->kind = MgwTask::Archive;
    task->mode = mode;
    task->serverId = serverId;
    task->parameters = parameters;
    return ctrl->queueTask("archive", task);
}

bool MgwManager::addMgw(const QString &address, int kind)
{
    const GatewaySettings settings = currentSettings();
    if (!settings.allowedAddresses.isEmpty() && !settings.allowedAddresses.contains(address)) {
        managerLog("[%04x] WARNING <MgwManager> Gateway Refused: %s", logThreadId(), qPrintable(address));
        return false;
    }
    auto ctrl = std::make_shared<MgwCtrl>(address, kind, settings, m_sink.load());
    std::shared_ptr<MgwCtrl> old;
    const QString id = ctrl->id();
    {
        QMutexLocker l(&m_mutex);
        for (auto it = m_gateways.begin(); it != m_gateways.end(); ++it) {
            if (it.value()->address() == address) {
                old = it.value();
                m_gateways.erase(it);
                break;
            }
        }
        m_gateways.insert(id, ctrl);
    }
    release(std::move(old));
    emit sigMgwConnected(id);
    broadcastMgws();
    return true;
}

void MgwManager::removeMgw(const QString &address)
{
    std::shared_ptr<MgwCtrl> old;
    {
        QMutexLocker l(&m_mutex);
        for (auto it = m_gateways.begin(); it != m_gateways.end(); ++it) {
            if (it.value()->address() == address) {
                old = it.value();
                m_gateways.erase(it);
                break;
            }
        }
    }
    release(std::move(old));
    broadcastMgws();
}

std::shared_ptr<MgwCtrl> MgwManager::getMgw(const QString &id) const
{
    QMutexLocker l(&m_mutex);
    return m_gateways.value(id);
}

QVector<qvr::MgwInfo> MgwManager::getMgwInfos() const
{
    QList<std::shared_ptr<MgwCtrl>> gateways;
    {
        QMutexLocker l(&m_mutex);
        gateways = m_gateways.values();
    }
    bool anyKind4 = false;
    for (const auto &g : gateways)
        anyKind4 = anyKind4 || g->clientKind() == 4;
    QVector<qvr::MgwInfo> out;
    for (const auto &g : gateways) {
        if (anyKind4 && g->clientKind() != 4)
            continue;
        qvr::MgwInfo info;
        info.text1 = g->id();
        info.text2 = g->name();
        info.text3 = g->address();
        info.drives = g->offeredDrives();
        out.append(info);
        // The next list then reflects a fresh drive cache.
        g->getDrives();
    }
    return out;
}

void MgwManager::setPushSink(MgwPushSink *sink) { m_sink.store(sink); }

void MgwManager::broadcastMgws()
{
    MgwPushSink *sink = m_sink.load();
    if (!sink)
        return;
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    ds << getMgwInfos();
    sink->toSubscribers(kPushMediaGateways, payload, kGatewayNotificationBit);
}
