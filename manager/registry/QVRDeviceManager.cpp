#include "QVRDeviceManager.h"

#include <QDataStream>
#include <QDebug>
#include <QHostAddress>
#include <QThread>
#include <QTimerEvent>

#include <unistd.h>

#include <thread>

#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "QVRDeviceCtrl.h"
#include "ServerCtrlModule.h"
#include "IdText.h"
#include "TcpServerEx.h"
#include "VflShareResources.h"
#include "XAVCServerRecords.h"

namespace {

std::atomic<QVRDeviceManager*> g_instance{nullptr};
std::atomic<int> g_saveIntervalMs{60000};
std::atomic<RegistryPushSink*> g_sink{nullptr};

QByteArray latin(const QString& s) { return s.toLatin1(); }

// Without a client registry: pushes go nowhere.
class NoClients : public RegistryPushSink {
public:
    void toSubscribers(qint16, const QByteArray&, int) override {}
    void toKind(qint16, const QByteArray&, int) override {}
    void toClient(const QString&, qint16, const QByteArray&, int) override {}
};

std::atomic<RegistryPushSink*> g_clientSink{nullptr};

RegistryPushSink& defaultSink()
{
    static NoClients none;
    RegistryPushSink* s = g_clientSink.load();
    return s ? *s : none;
}

RegistryPushSink& sink()
{
    RegistryPushSink* s = g_sink.load();
    return s ? *s : defaultSink();
}

}  // namespace

QVRDeviceManager* QVRDeviceManager::instance() { return g_instance.load(); }

void QVRDeviceManager::setSaveIntervalMs(int ms) { g_saveIntervalMs.store(ms > 0 ? ms : 60000); }
int QVRDeviceManager::saveIntervalMs() { return g_saveIntervalMs.load(); }
void QVRDeviceManager::setPushSink(RegistryPushSink* s) { g_sink.store(s); }
RegistryPushSink* QVRDeviceManager::pushSink() { return &sink(); }
void QVRDeviceManager::setClientSink(RegistryPushSink* s) { g_clientSink.store(s); }
bool QVRDeviceManager::hasClientOfKind(int kind) { return defaultSink().hasClientOfKind(kind); }

void QVRDeviceManager::pushToSubscribers(qint16 pushId, const QByteArray& payload, int bits)
{
    sink().toSubscribers(pushId, payload, bits);
}

void QVRDeviceManager::pushToKind(qint16 pushId, const QByteArray& payload, int kind)
{
    sink().toKind(pushId, payload, kind);
}

void QVRDeviceManager::pushToClient(const QString& clientId, qint16 pushId, const QByteArray& payload,
                                    int bits)
{
    sink().toClient(clientId, pushId, payload, bits);
}

namespace {

// What the server control modules are handed to reach their peers: another
// server's module (kept alive by its control object) and the share-play
// bookkeeping, both through the registry that is current at the time.
ServerCtrlModule::PeerRef registryPeer(const QString& id)
{
    ServerCtrlModule::PeerRef ref;
    QVRDeviceManager* registry = QVRDeviceManager::instance();
    if (!registry)
        return ref;
    QVRDeviceManager::CtrlPtr ctrl = registry->getDeviceCtrl(id);
    if (!ctrl)
        return ref;
    ref.module = &ctrl->module();
    ref.keep = ctrl;
    return ref;
}

class RegistrySharePlay : public SharePlayResources
{
public:
    // "linked" to the module means the owner already feeds the port: its
    // transmit count is then not raised.
    bool canSharePlay(const QString& ownerId, const QString& receiverId, int port, bool* linked) override
    {
        QVRDeviceManager* registry = QVRDeviceManager::instance();
        return registry && registry->canSharePlay(ownerId, qvr::ServerPort(receiverId, port), linked, nullptr);
    }
    void reserve(const QString& ownerId, const QString& receiverId, int port, bool linked,
                 const QString& shareName) override
    {
        QVRDeviceManager* registry = QVRDeviceManager::instance();
        if (!registry)
            return;
        // Each side gets exactly one provisional change, so the two releases
        // after the open balance them whatever the outcome.
        if (QVRDeviceManager::CtrlPtr owner = registry->getDeviceCtrl(ownerId)) {
            const int tx = int(owner->resourceState().usingTx);
            owner->setUsingTx(linked ? tx : tx + 1);
        }
        if (QVRDeviceManager::CtrlPtr receiver = registry->getDeviceCtrl(receiverId))
            receiver->setUsingRx(port, 1);
        registry->addSharePlayLink(ownerId, qvr::ServerPort(receiverId, port), shareName);
    }
    void openDone(const QString& ownerId, const QString& receiverId, int port, bool cued) override
    {
        QVRDeviceManager* registry = QVRDeviceManager::instance();
        if (!registry)
            return;
        if (QVRDeviceManager::CtrlPtr receiver = registry->getDeviceCtrl(receiverId))
            receiver->releaseProvisionalState();
        QVRDeviceManager::CtrlPtr owner = registry->getDeviceCtrl(ownerId);
        if (!cued) {
            if (owner)
                owner->releaseShareResource(receiverId, quint8(1u << port));
        }
        if (owner)
            owner->releaseProvisionalState();
    }
};

RegistrySharePlay g_registrySharePlay;

// The edit lists' share-play books are the registry's too.
class RegistryVflShare : public VflShareResources
{
public:
    bool assignVflShareResources(const QString& dstServer, int port, const QString& listName, int receiveNeed,
                                 const RemoteServerNeeds& needs, QStringList* granted) override
    {
        QVRDeviceManager* registry = QVRDeviceManager::instance();
        return registry && registry->assignVflShareResources(qvr::ServerPort(dstServer, port), listName,
                                                             receiveNeed, needs, granted);
    }
    void updateVflShareUsage(const QString& dstServer, int port, const QString& listName,
                             const RemoteServerNeeds& needs, int receiveNeed) override
    {
        if (QVRDeviceManager* registry = QVRDeviceManager::instance())
            registry->updateVflShareUsage(qvr::ServerPort(dstServer, port), listName, needs, receiveNeed);
    }
    void releaseVflShare(const QString& dstServer, int port, const QString& listName) override
    {
        if (QVRDeviceManager* registry = QVRDeviceManager::instance())
            registry->releaseVflShare(qvr::ServerPort(dstServer, port), listName);
    }
    void removeSharePlayLink(const QString& dstServer, int port) override
    {
        if (QVRDeviceManager* registry = QVRDeviceManager::instance())
            registry->removeSharePlayLink(qvr::ServerPort(dstServer, port));
    }
};

RegistryVflShare g_registryVflShare;

} // namespace

QVRDeviceManager::QVRDeviceManager(int port) : m_tcpServer(new qvr::TcpServerEx)
{
    ServerCtrlModule::setPeerResolver(registryPeer);
    ServerCtrlModule::setSharePlayResources(&g_registrySharePlay);
    ServerCtrlModule::setVflShareResources(&g_registryVflShare);
    g_instance.store(this);
    connect(m_tcpServer.get(), SIGNAL(sigNewClient(qintptr)), this, SLOT(newDevice(qintptr)),
            Qt::DirectConnection);
    m_saveTimerId = startTimer(saveIntervalMs(), Qt::CoarseTimer);
    m_bListening = m_tcpServer->listen(QHostAddress::Any, quint16(port));
    m_worker = std::thread([this] { workerLoop(); });
}

QVRDeviceManager::~QVRDeviceManager()
{
    // Readers of connections that never opened may still run; from now on
    // they find no registry instead of one being torn down.
    g_instance.store(nullptr);
    {
        QMutexLocker lock(&m_changedMutex);
        m_bStopWorker = true;
        m_changedCond.wakeAll();
    }
    // The worker may wait for a server whose file list never comes: wake
    // such waits until the worker has seen the stop request.
    for (int round = 0; round < 2000 && !m_workerDone.load(); ++round) {
        {
            QMutexLocker lock(&m_mutex);
            for (const CtrlPtr& c : m_servers)
                c->releaseReadyWaiters();
        }
        QThread::msleep(5);
    }
    if (m_worker.joinable())
        m_worker.join();
    m_bShuttingDown.store(true);
    m_tcpServer->close();
    if (m_saveTimerId != -1)
        killTimer(m_saveTimerId);
    QMap<QString, CtrlPtr> taken;
    {
        QMutexLocker lock(&m_mutex);
        taken.swap(m_servers);
    }
    for (const CtrlPtr& c : taken)
        stopServer(c);
    taken.clear();
}

int QVRDeviceManager::listenPort() const { return m_tcpServer->serverPort(); }

// ---------------------------------------------------------------------------
// Servers coming and going

void QVRDeviceManager::newDevice(qintptr fd)
{
    // Connections that have not said hello cost a thread each: the gate caps
    // their number, in all and per source address, dropping the longest
    // waiting one for a newcomer, so silent connections cannot keep a server
    // out nor exhaust the process.
    const quint64 ticket = HelloGate::instance().admit(QVRDeviceCtrl::peerAddressText(fd), fd);
    if (ticket == 0) {
        ::close(static_cast<int>(fd));
        return;
    }
    // The control owns itself until it registers (it deletes itself when its
    // server leaves without having been opened).
    auto* ctrl = new QVRDeviceCtrl(fd);
    ctrl->adoptHelloTicket(ticket);
    ctrl->start(QThread::InheritPriority);
}

// The registry's deleter of a control. A callback on one of the control's
// own threads may hold the last reference when the server is removed; the
// control's end stops and joins those threads, so there it moves to a
// thread of its own (the callback's thread then ends as asked).
static void releaseControl(QVRDeviceCtrl* ctrl)
{
    if (!ctrl->runsOnOwnThread()) {
        delete ctrl;
        return;
    }
    managerLog("[%04x] INFO <QVRDeviceManager> Last reference of a control released on its own thread: ended on another.",
               logThreadId());
    std::thread([ctrl] { delete ctrl; }).detach();
}

void QVRDeviceManager::addServer(QVRDeviceCtrl* ctrl)
{
    if (!ctrl)
        return;
    const QString id = ctrl->serverId();
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_servers.find(id);
        if (it != m_servers.end()) {
            CtrlPtr old = it.value();
            m_servers.erase(it);
            stopServer(old);
        }
        m_servers.insert(id, CtrlPtr(ctrl, &releaseControl));
    }

    ManagerSettings* settings = ManagerSettings::instance();
    ServerEntry entry;
    const bool hasEntry = settings && settings->serverEntry(id, &entry);
    const QStringList addrs = ctrl->addresses();
    const qvr::ServerSettings ss = ctrl->serverSettings();

    qvr::ServerInfo info;
    info.id = id;
    info.name = hasEntry ? entry.name : QString();
    info.controlAddress = addrs.value(0);
    info.text4 = addrs.value(1);
    info.text5 = addrs.value(2);
    info.flag6 = ctrl->localMark() == 1;
    info.flag7 = true;
    int s1 = 0;
    QString s2, s3;
    ctrl->statusItems(&s1, &s2, &s3);
    info.text8 = QString::number(s1);
    info.text9 = s2;
    info.text10 = s3;
    info.clipsUsable = hasEntry ? entry.canReadWrite : true;
    if (hasEntry) {
        info.numbers19 = QVector<qint32>(entry.pushPages.begin(), entry.pushPages.end());
        info.numbers20 = QVector<qint32>(entry.clipPages.begin(), entry.clipPages.end());
        info.numbers21 = QVector<qint32>(entry.clipProtectedPages.begin(), entry.clipProtectedPages.end());
        for (auto it = entry.portNames.constBegin(); it != entry.portNames.constEnd(); ++it)
            info.map23.insert(it.key(), it.value());
    }
    info.value17 = ss.model;
    info.flag16 = ss.hfrClipsUsable;
    for (auto it = ss.map22.constBegin(); it != ss.map22.constEnd(); ++it)
        info.map22.insert(it.key(), 1);
    for (auto it = ss.map21.constBegin(); it != ss.map21.constEnd(); ++it)
        info.map22.insert(it.key(), 2);
    info.value11 = ctrl->requestedRole();
    info.value12 = ctrl->genlockState().genlockStatus;
    info.resourceState = ctrl->resourceState();
    info.value13 = info.resourceState.readyStatus;

    if (info.name.isEmpty()) {
        info.name = id;
        if (settings) {
            ServerEntry e;
            settings->serverEntry(id, &e);
            e.name = id;
            settings->setServerEntry(id, e);
        }
    }

    const QString t = hasEntry ? entry.transferIp : QString();
    if (!t.isEmpty() && t == addrs.value(0))
        ctrl->setTransferAddressDirect(t);
    else
        ctrl->selectTransferAddress(t);
    info.text18 = ctrl->transferAddress();
    if (settings)
        settings->setTransferIp(id, info.text18);

    info.resourceState = ctrl->resourceState();
    electMaster(ctrl, false);
    info.value11 = ctrl->requestedRole();

    {
        QMutexLocker lock(&m_mutex);
        m_serverInfos.insert(id, info);
    }
    pushServerInfo(info);

    QString masterIp;
    {
        QMutexLocker lock(&m_mutex);
        masterIp = m_masterIp1;
    }
    const QLatin1Char blank(' ');
    const QString desc = QStringLiteral("[%1] Name: %2, Ip: %3, Role: %4, Master Ip: %5")
                             .arg(id, -8, blank)
                             .arg(info.name, -12, blank)
                             .arg(ctrl->ip(), -15, blank)
                             .arg(info.value11 == 1 ? QStringLiteral("Master") : QStringLiteral("Slave "), -8, blank)
                             .arg(masterIp, -15, blank);
    emit sigNewServer(id, desc);
}

void QVRDeviceManager::removeDevice(QString id)
{
    CtrlPtr ctrl;
    {
        QMutexLocker lock(&m_mutex);
        ctrl = m_servers.value(id);
    }
    if (!ctrl)
        return;
    removeServerLinks(id);
    const int role = ctrl->requestedRole();
    stopServer(ctrl);
    {
        QMutexLocker lock(&m_mutex);
        // Only the entry of this control: a newer control of the same id
        // may have replaced it meanwhile.
        auto it = m_servers.find(id);
        if (it != m_servers.end() && it.value() == ctrl)
            m_servers.erase(it);
    }
    ctrl.reset();
    qvr::ServerInfo info;
    bool known = false;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_serverInfos.find(id);
        if (it != m_serverInfos.end()) {
            it->flag7 = false;
            info = *it;
            known = true;
        }
    }
    if (known)
        pushServerInfo(info);
    if (role == 1 && !m_bShuttingDown.load())
        electMaster(nullptr, true);
    managerLog("[%04x] INFO <QVRDeviceManager> Server disconnect found. Id of disconnected server : [%s].",
               logThreadId(), latin(id).constData());
}

void QVRDeviceManager::stopServer(const CtrlPtr& ctrl)
{
    if (!ctrl)
        return;
    ctrl->saveData();
    stopControl(ctrl);
    emit sigServerDisconnected(ctrl->serverId(), ctrl->ip());
}

void QVRDeviceManager::stopControl(const CtrlPtr& ctrl)
{
    ctrl->requestStop();
    // Shut the connection down so that the reader wakes; its descriptor is
    // closed only after the reader has ended, so that a reused descriptor
    // never reaches it. The server's sessions go too: the reader may be
    // talking to the server (opening it), and so may the module's threads
    // that the control's end joins.
    ctrl->shutdownSocket();
    ctrl->module().shutdownSessions();
    ctrl->wait();
    ctrl->releaseSocket();
    ctrl->releaseReadyWaiters();
}

QVRDeviceManager::CtrlPtr QVRDeviceManager::getDeviceCtrl(const QString& idText) const
{
    const QString id = serverIdKey(idText);
    QMutexLocker lock(&m_mutex);
    return m_servers.value(id);
}

void QVRDeviceManager::forEachServer(const std::function<void(QVRDeviceCtrl&)>& fn, const QString& idText)
{
    const QString id = serverIdKey(idText);
    const QVector<qvr::ServerInfo> infos = getServerInfos();
    for (const qvr::ServerInfo& info : infos) {
        if (id.isEmpty() ? !info.flag7 : info.id != id)
            continue;
        CtrlPtr ctrl = getDeviceCtrl(info.id);
        if (ctrl && ctrl->isOpened())
            fn(*ctrl);
    }
}

void QVRDeviceManager::notifyServerChanged(const QString& id)
{
    QMutexLocker lock(&m_changedMutex);
    m_changedServers.append(serverIdKey(id));
    m_changedCond.wakeOne();
}

void QVRDeviceManager::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_saveTimerId)
        saveAll();
}

void QVRDeviceManager::saveAll()
{
    if (ManagerSettings* s = ManagerSettings::instance())
        s->save();
    qDebug() << "Save Playlist & Cutout Data Start...";
    // Lock order: the registry's lock comes before a control's own locks,
    // and a search that holds a control's clip lock may briefly take the
    // registry's lock to find another server. So the save takes the list of
    // servers under the registry's lock and releases it before any control
    // takes its playlist, clip and cut-out locks to write its files: the two
    // never wait on each other.
    QMap<QString, CtrlPtr> servers;
    {
        QMutexLocker lock(&m_mutex);
        servers = m_servers;
    }
    for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
        const bool ok = it.value()->saveData();
        qDebug().noquote() << QStringLiteral("Server[%1] Playlist & Cutout Data Saved: %2")
                                  .arg(it.key(), ok ? QStringLiteral("OK") : QStringLiteral("NG"));
    }
    qDebug() << "Save Playlist & Cutout Data End.";
}

void QVRDeviceManager::workerLoop()
{
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(true); }
    } done{m_workerDone};
    for (;;) {
        QString x;
        {
            QMutexLocker lock(&m_changedMutex);
            if (m_changedServers.isEmpty() && !m_bStopWorker)
                m_changedCond.wait(&m_changedMutex);
            if (m_bStopWorker)
                return;
            if (m_changedServers.isEmpty())
                continue;
            x = m_changedServers.takeFirst();
        }
        if (x.isEmpty() || !getDeviceCtrl(x))
            continue;
        QList<CtrlPtr> snapshot;
        {
            QMutexLocker lock(&m_mutex);
            snapshot = m_servers.values();
        }
        QList<CtrlPtr> listA;
        QList<CtrlPtr> listB;
        for (const CtrlPtr& c : snapshot) {
            {
                QMutexLocker lock(&m_changedMutex);
                if (m_bStopWorker)
                    return;
            }
            c->waitReady();
            if (c->hasLinksTo(x))
                listA.append(c);
            if (c->serverId() != x) {
                const auto pls = c->playlists();
                bool uses = false;
                for (const qvr::VflObject& p : pls)
                    for (const qvr::VflClip& item : p.clips)
                        if (item.serverId == x)
                            uses = true;
                if (uses)
                    listB.append(c);
            }
        }
        if (!listA.isEmpty()) {
            if (const CtrlPtr target = getDeviceCtrl(x))
                for (const CtrlPtr& c : listA)
                    c->refreshLinks(target, true);
        }
        for (const CtrlPtr& c : listB)
            c->refreshPlaylists();
    }
}

// ---------------------------------------------------------------------------
// Genlock roles

namespace {
// The election's actions carried out on the registered controls.
class ControlActions : public ElectionActions {
public:
    explicit ControlActions(const QList<QVRDeviceManager::CtrlPtr>& c) : m_ctrls(c) {}
    GenlockState genlockState(int i) override { return m_ctrls[i]->genlockState(); }
    void releaseShareResources(int i) override { m_ctrls[i]->module().PlayShareResourceRelease(0xFFFFFFFFu, 255); }
    bool setRole(int i, int role, int d1, int d2, const QString& ip1, const QString& ip2,
                 const QDateTime& time) override
    {
        return m_ctrls[i]->setRole(role, d1, d2, ip1, ip2, time);
    }
    void transferSetInfos(int i, const QList<QByteArray>& records) override
    {
        m_ctrls[i]->transferAllSetInfos(records);
    }
    void pauseAfterReset() override { QThread::msleep(100); }
    QDateTime now() override { return QDateTime::currentDateTime(); }

private:
    QList<QVRDeviceManager::CtrlPtr> m_ctrls;
};
}  // namespace

void QVRDeviceManager::electMaster(QVRDeviceCtrl* newCtrl, bool reset)
{
    // Held throughout: elections never overlap and no server comes or goes
    // during one.
    QMutexLocker lock(&m_mutex);
    if (m_servers.isEmpty())
        return;
    const QList<CtrlPtr> ctrls = m_servers.values();
    QVector<ElectionServer> servers;
    int newIndex = -1;
    for (int i = 0; i < ctrls.size(); ++i) {
        const CtrlPtr& c = ctrls[i];
        ElectionServer s;
        s.id = c->serverId();
        s.requestedRole = c->requestedRole();
        s.primaryIp = c->primaryVirelIp();
        s.secondaryIp = c->secondaryVirelIp();
        s.setInfo = c->setInfoRecord();
        s.moduleConnected = c->moduleConnected();
        servers.append(s);
        if (c.get() == newCtrl)
            newIndex = i;
    }
    // A new control that is not (or no longer) registered still hands on
    // the set-infos of everyone.
    if (newCtrl && newIndex < 0)
        newIndex = 0;
    int d1 = 0, d2 = 0;
    if (ManagerSettings* s = ManagerSettings::instance())
        s->ptpDomains(&d1, &d2);
    MasterSetup setup;
    setup.ip1 = m_masterIp1;
    setup.ip2 = m_masterIp2;
    setup.ptpDomain1 = m_ptpDomain1;
    setup.ptpDomain2 = m_ptpDomain2;
    setup.time = m_masterTime;
    ControlActions actions(ctrls);
    electGenlockMaster(servers, newIndex, reset, d1, d2, setup, actions);
    m_masterIp1 = setup.ip1;
    m_masterIp2 = setup.ip2;
    m_ptpDomain1 = setup.ptpDomain1;
    m_ptpDomain2 = setup.ptpDomain2;
    m_masterTime = setup.time;
}

void QVRDeviceManager::setPtpDomains(int domain1, int domain2)
{
    ManagerSettings* s = ManagerSettings::instance();
    int cur1 = 0, cur2 = 0;
    if (s)
        s->ptpDomains(&cur1, &cur2);
    if ((domain1 == -1 || domain1 == cur1) && (domain2 == -1 || domain2 == cur2))
        return;
    const int n1 = domain1 == -1 ? cur1 : domain1;
    const int n2 = domain2 == -1 ? cur2 : domain2;
    if (s)
        s->setPtpDomains(n1, n2);
    electMaster(nullptr, true);
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    ds << qint32(n1) << qint32(n2);
    pushToSubscribers(131, payload, 4);
}

QString QVRDeviceManager::masterIp1() const
{
    QMutexLocker lock(&m_mutex);
    return m_masterIp1;
}

// ---------------------------------------------------------------------------
// Notification registrations

bool QVRDeviceManager::registerNotification(const QString& serverIdText, const QString& clientId, int filter)
{
    const QString serverId = serverIdKey(serverIdText);
    managerLog("[%04x] INFO <QVRDeviceManager> Register server notification for Client. Client id : [%s], Server id : [%s], Filter : [%x].",
               logThreadId(), latin(clientId).constData(), latin(serverId).constData(), unsigned(filter));
    // The id names per-server tables and files: only a real server id passes.
    if (!isValidServerId(serverId))
        return false;
    CtrlPtr ctrl = getDeviceCtrl(serverId);
    if (filter == -1) {
        if (!ctrl || ctrl->serverSettings().value1 == 24 || !ctrl->tryTakeLocalMark())
            return false;
        managerLog("[%04x] INFO <QVRDeviceManager> [%s] set [%s] as LOCAL.", logThreadId(),
                   latin(clientId).constData(), latin(serverId).constData());
        qvr::ServerInfo info;
        bool known = false;
        {
            QMutexLocker lock(&m_mutex);
            auto it = m_serverInfos.find(serverId);
            if (it != m_serverInfos.end()) {
                it->flag6 = true;
                info = *it;
                known = true;
            }
        }
        if (known)
            pushServerInfo(info);
    }
    // The client learns the server's current state at once; no registry
    // lock is held while the pushes go out.
    if (ctrl)
        ctrl->sendInitialStatus(clientId);
    QMutexLocker lock(&m_notifyMutex);
    m_notifyFilters[serverId][clientId] = filter;
    return true;
}

void QVRDeviceManager::unregisterNotification(const QString& serverIdText, const QString& clientId)
{
    const QString serverId = serverIdKey(serverIdText);
    if (!isValidServerId(serverId))
        return;
    QMutexLocker lock(&m_notifyMutex);
    m_notifyFilters[serverId].remove(clientId);
}

void QVRDeviceManager::releaseClient(const QString& clientId)
{
    bool released = false;
    qvr::ServerInfo info;
    QVector<qvr::ServerInfo> releasedInfos;   // every server whose local mark went
    {
        QMutexLocker lock(&m_notifyMutex);
        for (auto it = m_notifyFilters.begin(); it != m_notifyFilters.end(); ++it) {
            auto c = it->find(clientId);
            if (c == it->end())
                continue;
            if (c.value() == -1) {
                CtrlPtr ctrl = getDeviceCtrl(it.key());
                if (ctrl && ctrl->releaseLocalMark()) {
                    managerLog("[%04x] INFO <QVRDeviceManager> [%s] release [%s].", logThreadId(),
                               latin(clientId).constData(), latin(it.key()).constData());
                    QMutexLocker l2(&m_mutex);
                    auto si = m_serverInfos.find(it.key());
                    if (si != m_serverInfos.end()) {
                        si->flag6 = false;
                        info = *si;
                        releasedInfos.append(info);
                        released = true;
                    }
                }
            }
            it->remove(clientId);
        }
    }
    if (released)
        for (const qvr::ServerInfo& r : releasedInfos)
            pushServerInfo(r);
}

QMap<QString, int> QVRDeviceManager::notifyFilters(const QString& serverId) const
{
    QMutexLocker lock(&m_notifyMutex);
    return m_notifyFilters.value(serverIdKey(serverId));
}

void QVRDeviceManager::pushServerInfo(const qvr::ServerInfo& info)
{
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    ds << info;
    pushToSubscribers(118, payload, 0);
}

QVector<qvr::ServerInfo> QVRDeviceManager::getServerInfos() const
{
    QVector<qvr::ServerInfo> out;
    QMutexLocker lock(&m_mutex);
    ManagerSettings* s = ManagerSettings::instance();
    for (auto it = m_serverInfos.constBegin(); it != m_serverInfos.constEnd(); ++it) {
        qvr::ServerInfo r = it.value();
        r.name = s ? s->serverName(it.key()) : QString();
        const CtrlPtr ctrl = m_servers.value(it.key());
        if (r.flag7 && ctrl) {
            r.flag6 = ctrl->localMark() == 1;
            int s1 = 0;
            ctrl->statusItems(&s1, &r.text9, &r.text10);
            r.text8 = QString::number(s1);
            r.resourceState = ctrl->resourceState();
            r.value11 = ctrl->requestedRole();
        }
        out.append(r);
    }
    return out;
}

void QVRDeviceManager::removeOfflineServers()
{
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_serverInfos.begin(); it != m_serverInfos.end();) {
            if (!it->flag7)
                it = m_serverInfos.erase(it);
            else
                ++it;
        }
    }
    QByteArray payload;
    QDataStream ds(&payload, QIODevice::WriteOnly);
    ds.setVersion(QDataStream::Qt_5_15);
    ds << getServerInfos();
    pushToSubscribers(128, payload, 0);
}

bool QVRDeviceManager::setTransferAddress(const QString& idText, const QString& address)
{
    const QString id = serverIdKey(idText);
    CtrlPtr ctrl = getDeviceCtrl(id);
    if (!ctrl)
        return false;
    if (address == ctrl->addresses().value(0))
        ctrl->setTransferAddressDirect(address);
    else if (!ctrl->selectTransferAddress(address))
        return false;
    if (ManagerSettings* s = ManagerSettings::instance())
        s->setTransferIp(id, address);
    qvr::ServerInfo info;
    bool known = false;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_serverInfos.find(id);
        if (it != m_serverInfos.end()) {
            it->text18 = address;
            info = *it;
            known = true;
        }
    }
    if (known)
        pushServerInfo(info);
    return true;
}

bool QVRDeviceManager::updateServerInfo(const QString& id, const std::function<void(qvr::ServerInfo&)>& change,
                                        qvr::ServerInfo* result, bool insert)
{
    const QString key = serverIdKey(id);
    QMutexLocker lock(&m_mutex);
    auto it = m_serverInfos.find(key);
    if (it == m_serverInfos.end()) {
        if (!insert || !isValidServerId(key))
            return false;
        qvr::ServerInfo fresh;
        fresh.id = key;
        it = m_serverInfos.insert(key, fresh);
    }
    change(*it);
    if (result)
        *result = *it;
    return true;
}

QMap<qvr::ServerPort, qvr::PortState> QVRDeviceManager::getAllPortStates() const
{
    QMap<QString, CtrlPtr> servers;
    {
        QMutexLocker lock(&m_mutex);
        servers = m_servers;
    }
    QMap<qvr::ServerPort, qvr::PortState> out;
    for (auto it = servers.constBegin(); it != servers.constEnd(); ++it) {
        if (!it.value()->isOpened())
            continue;
        const QMap<int, qvr::PortState> ports = it.value()->portStates();
        for (auto p = ports.constBegin(); p != ports.constEnd(); ++p)
            out.insert(qvr::ServerPort(it.key(), p.key()), p.value());
    }
    return out;
}

// ---------------------------------------------------------------------------
// Clip redirection and active ids

ServerClipId QVRDeviceManager::clipRedirect(const ServerClipId& key) const
{
    QMutexLocker lock(&m_clipRedirectMutex);
    return m_clipRedirects.value(key);
}

void QVRDeviceManager::setClipRedirect(const ServerClipId& key, const ServerClipId& target)
{
    QMutexLocker lock(&m_clipRedirectMutex);
    m_clipRedirects.insert(key, target);
}

void QVRDeviceManager::removeClipRedirects(const ServerClipId& key)
{
    QMutexLocker lock(&m_clipRedirectMutex);
    m_clipRedirects.remove(key);
}

bool QVRDeviceManager::claimActiveId(const QString& id)
{
    QMutexLocker lock(&m_activeIdsMutex);
    if (m_activeIds.contains(id, Qt::CaseSensitive))
        return false;
    m_activeIds.append(id);
    return true;
}

void QVRDeviceManager::releaseActiveId(const QString& id)
{
    QMutexLocker lock(&m_activeIdsMutex);
    m_activeIds.removeAll(id);
}

bool QVRDeviceManager::isActiveId(const QString& id) const
{
    QMutexLocker lock(&m_activeIdsMutex);
    return m_activeIds.contains(id, Qt::CaseSensitive);
}
