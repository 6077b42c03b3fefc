#include "QVRClientManager.h"

#include <QDataStream>
#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <unistd.h>

#include "ClientLimits.h"
#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "MgwManager.h"
#include "MgwPushSink.h"
#include "ProtocolFrame.h"
#include "QVRClient.h"
#include "QVRDeviceManager.h"

namespace {
QVRClientManager *g_clientManager = nullptr;
constexpr qint16 kPushMaintenanceMode = 2008;
}

// The registry's pushes reach the clients through this (identified
// clients only).
class QVRClientManager::RegistrySink : public RegistryPushSink, public MgwPushSink {
public:
    explicit RegistrySink(QVRClientManager &clients) : m_clients(clients) {}
    static ClientCommandFrame frame(qint16 id, const QByteArray &payload)
    {
        ClientCommandFrame f(id);
        f.body.payload = payload;
        return f;
    }
    void toSubscribers(qint16 pushId, const QByteArray &payload, int bits) override
    {
        m_clients.pushToSubscribers(frame(pushId, payload), bits);
    }
    void toKind(qint16 pushId, const QByteArray &payload, int kind) override
    {
        m_clients.pushToKind(frame(pushId, payload), kind);
    }
    void toClient(const QString &clientId, qint16 pushId, const QByteArray &payload, int bits) override
    {
        m_clients.pushToClient(clientId, frame(pushId, payload), bits);
    }
    bool hasClientOfKind(int kind) override { return m_clients.hasClientOfKind(kind); }

private:
    QVRClientManager &m_clients;
};

QVRClientManager::QVRClientManager(QObject *parent)
    : QObject(parent), m_registrySink(std::make_unique<RegistrySink>(*this))
{
    qRegisterMetaType<QVRClient *>("QVRClient*");
    qRegisterMetaType<quintptr>("quintptr");
    g_clientManager = this;
    QVRDeviceManager::setClientSink(m_registrySink.get());
}

QVRClientManager::~QVRClientManager()
{
    if (g_clientManager == this) {
        QVRDeviceManager::setClientSink(nullptr);
        g_clientManager = nullptr;
    }
    clearClients();
}

QVRClientManager *QVRClientManager::instance() { return g_clientManager; }

void QVRClientManager::slotNewClientConnected(QString strIp, int iCmdPort, int iCmdFd, int iPortStatusFd)
{
    Q_UNUSED(iPortStatusFd);
    qDebug().nospace() << "QVRClientManager::slotNewClientConnected ip:" << strIp << " port:" << iCmdPort;
    managerLog("[%04x] INFO <QVRClientManager> New Client Connected. IP : [%s], Port : [%d].",
               logThreadId(), strIp.toUtf8().constData(), iCmdPort);

    const ClientLimits limits = ClientLimits::current();
    if (unidentifiedCount() >= limits.maxUnidentified) {
        // Each waiting connection holds a thread and a buffer: a crowd that
        // never identifies must not grow them without end.
        managerLog("[%04x] WARNING <QVRClientManager> %d connections have not identified yet; [%s:%d] closed.",
                   logThreadId(), limits.maxUnidentified, strIp.toUtf8().constData(), iCmdPort);
        ::close(iCmdFd);
        return;
    }
    const QString key = QString::number(m_nextNumber++);
    auto client = std::make_shared<QVRClient>(key, strIp, iCmdPort, iCmdFd, limits);
    connect(client.get(), &QVRClient::sigClientDisConnected, this,
            &QVRClientManager::slotClientDisonnected, Qt::DirectConnection);
    std::shared_ptr<QVRClient> replaced;
    {
        QMutexLocker l(&m_lock);
        auto &slot = m_clients[key];
        replaced.swap(slot);
        slot = client;
    }
    client->startReader(QThread::currentThread()->priority());
    // replaced (if any) goes here, outside the lock.
}

void QVRClientManager::clientIdentified(QVRClient *client)
{
    if (!client)
        return;
    const QString id = client->name();
    std::shared_ptr<QVRClient> previous;
    {
        QMutexLocker l(&m_lock);
        for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
            if (it->second.get() != client)
                continue;
            std::shared_ptr<QVRClient> self = it->second;
            m_clients.erase(it);
            auto &slot = m_clients[id];
            previous.swap(slot);
            slot = self;
            break;
        }
    }
    managerLog("[%04x] INFO <QVRClientManager> New Client: %s", logThreadId(), id.toUtf8().constData());
    const int kind = client->kind();
    if (kind == 2 || kind == 4) {
        if (MgwManager *gateways = MgwManager::instance())
            gateways->addMgw(client->address(), kind);
    }
    emit newClient(id, kind, client->address());
    // A client that was filed under the same identity is closed here (its
    // reader ends without a disconnect report).
    previous.reset();
}

void QVRClientManager::slotClientDisonnected(QVRClient *pClient)
{
    if (!pClient)
        return;
    qDebug().nospace() << "QVRClientManager::slotClientDisonnected ip:" << pClient->address()
                       << " port:" << pClient->port();
    managerLog("[%04x] INFO <QVRClientManager> Client Disconnected. IP : [%s], Type : [%d], Port : [%d].",
               logThreadId(), pClient->address().toUtf8().constData(), pClient->kind(), pClient->port());
    if (QVRDeviceManager *servers = QVRDeviceManager::instance())
        servers->releaseClient(pClient->name());
    const int kind = pClient->kind();
    if (kind == 2 || kind == 4) {
        if (MgwManager *gateways = MgwManager::instance())
            gateways->removeMgw(pClient->address());
    }
    emit sigClientDisConnected(pClient->address(), kind);
    // Removal happens in our own thread: this reader thread belongs to the
    // client and must outlive this call. The pointer makes sure a newer
    // client filed under the same id is left alone.
    QMetaObject::invokeMethod(this, "removeEntry", Qt::QueuedConnection,
                              Q_ARG(QString, pClient->name()),
                              Q_ARG(quintptr, reinterpret_cast<quintptr>(pClient)));
}

void QVRClientManager::remove(QString strId)
{
    removeEntry(strId, 0);
}

void QVRClientManager::removeEntry(QString strId, quintptr client)
{
    std::shared_ptr<QVRClient> taken;
    {
        QMutexLocker l(&m_lock);
        auto it = m_clients.find(strId);
        if (it == m_clients.end())
            return;
        if (client && reinterpret_cast<quintptr>(it->second.get()) != client)
            return;
        taken = std::move(it->second);
        m_clients.erase(it);
    }
    const bool wasYta = taken && taken->kind() == 3;
    taken.reset();  // may destroy the client: joins its (ended) reader
    if (wasYta) {
        const int mode = ManagerSettings::instance() ? ManagerSettings::instance()->getMaintenanceMode() : 0;
        applyMaintenanceMode(mode);
    }
}

void QVRClientManager::applyMaintenanceMode(int mode)
{
    if (ManagerSettings *settings = ManagerSettings::instance())
        settings->setMaintenanceMode(mode);
    ClientCommandFrame push(kPushMaintenanceMode);
    QDataStream ds(&push.body.payload, QIODevice::WriteOnly);
    qvr::prepareStream(ds);
    ds << qint32(mode) << !hasYtaClient();
    pushToKind(push, 1);
    pushToKind(push, 3);
}

std::vector<std::shared_ptr<QVRClient>> QVRClientManager::identifiedClients(
    const std::function<bool(const QVRClient &)> &wanted) const
{
    std::vector<std::shared_ptr<QVRClient>> out;
    QMutexLocker l(&m_lock);
    out.reserve(m_clients.size());
    for (const auto &entry : m_clients)
        if (entry.second->isIdentified() && wanted(*entry.second))
            out.push_back(entry.second);
    return out;
}

void QVRClientManager::pushToAll(const ClientCommandFrame &message,
                                 const std::vector<std::shared_ptr<QVRClient>> &targets)
{
    if (targets.empty())
        return;
    // One frame for all; each client only queues it, outside the registry's lock.
    const QByteArray frame = qvr::buildPushFrame(message.id, message.body.payload);
    if (frame.isEmpty()) {
        managerLog("[%04x] ERROR <QVRClientManager> Push %d is too large, not sent.", logThreadId(),
                   int(message.id));
        return;
    }
    for (const std::shared_ptr<QVRClient> &c : targets)
        c->sendPushFrame(frame);
}

MgwPushSink *QVRClientManager::gatewaySink() { return m_registrySink.get(); }

void QVRClientManager::pushToSubscribers(const ClientCommandFrame &message, int bits)
{
    pushToAll(message, identifiedClients([bits](const QVRClient &c) { return (c.notificationFilter() & bits) == bits; }));
}

void QVRClientManager::pushToKind(const ClientCommandFrame &message, int kind)
{
    pushToAll(message, identifiedClients([kind](const QVRClient &c) { return c.kind() == kind; }));
}

void QVRClientManager::pushToClient(const QString &id, const ClientCommandFrame &message, int bits)
{
    std::shared_ptr<QVRClient> client = findClient(id);
    if (client && client->isIdentified() && (client->notificationFilter() & bits) == bits)
        client->sendPush(message);
}

std::shared_ptr<QVRClient> QVRClientManager::findClient(const QString &id) const
{
    QMutexLocker l(&m_lock);
    auto it = m_clients.find(id);
    return it == m_clients.end() ? nullptr : it->second;
}

int QVRClientManager::unidentifiedCount() const
{
    QMutexLocker l(&m_lock);
    int n = 0;
    for (const auto &entry : m_clients)
        if (!entry.second->isIdentified())
            ++n;
    return n;
}

bool QVRClientManager::hasYtaClient() const
{
    return hasClientOfKind(3);
}

bool QVRClientManager::hasClientOfKind(int kind) const
{
    QMutexLocker l(&m_lock);
    for (const auto &entry : m_clients)
        if (entry.second->kind() == kind)
            return true;
    return false;
}

void QVRClientManager::clearClients()
{
    std::map<QString, std::shared_ptr<QVRClient>> old;
    {
        QMutexLocker l(&m_lock);
        old.swap(m_clients);
    }
    old.clear();  // each client closes its socket and waits for its reader
}

QStringList QVRClientManager::clientIds() const
{
    QStringList ids;
    QMutexLocker l(&m_lock);
    for (const auto &entry : m_clients)
        ids << entry.first;
    return ids;
}
