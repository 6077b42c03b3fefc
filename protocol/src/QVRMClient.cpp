#include "QVRMClient.h"

#include "AsyncTcpClient.h"
#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "ProtocolLog.h"

#include <QDebug>
#include <QTcpSocket>
#include <QUuid>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace qvr {

namespace {

std::atomic<QVRMClient *> g_instance{nullptr};

QMutex g_defaultsLock;
QVRMClientSettings g_defaults;

// Try-connect thread, one per process.
struct TryConnectState {
    std::mutex lock;
    std::condition_variable cond;
    bool stop = false;
    std::thread thread;

    // A probe still running at exit is stopped rather than left joinable.
    ~TryConnectState() {
        {
            std::lock_guard<std::mutex> l(lock);
            stop = true;
            cond.notify_all();
        }
        if (thread.joinable())
            thread.join();
    }
};
TryConnectState &tryState() {
    static TryConnectState s;
    return s;
}
// Serialises tryConnect/stopTryConnect callers among themselves.
std::mutex g_tryCallers;

}  // namespace

QVRMClientSettings::QVRMClientSettings() : identity(QString::fromLatin1(kDefaultClientIdentity)) {}

QVRMClient *QVRMClient::instance() { return g_instance.load(); }
void QVRMClient::setInstance(QVRMClient *client) { g_instance.store(client); }

QVRMClientSettings QVRMClient::defaultSettings() {
    QMutexLocker l(&g_defaultsLock);
    return g_defaults;
}

void QVRMClient::setDefaultSettings(const QVRMClientSettings &s) {
    QMutexLocker l(&g_defaultsLock);
    g_defaults = s;
}

QVRMClient::QVRMClient(QVRMClientDelegate *delegate)
    : QObject(nullptr), m_delegate(delegate), m_settings(defaultSettings()) {
    setObjectName(QStringLiteral("QVRMClient"));
    registerPushHandlers();
    std::promise<void> started;
    auto startedFuture = started.get_future();
    m_heartbeatThread = std::thread([this, &started] {
        started.set_value();
        heartbeatLoop();
    });
    startedFuture.wait();
}

QVRMClient::~QVRMClient() {
    {
        QMutexLocker l(&m_heartbeatLock);
        m_stop = true;
        m_heartbeatCond.wakeAll();
    }
    if (m_heartbeatThread.joinable())
        m_heartbeatThread.join();
    releaseTcpClient();
    m_pushHandlers.clear();
    QVRMClient *self = this;
    g_instance.compare_exchange_strong(self, nullptr);
}

QVRMClientSettings QVRMClient::settings() const {
    QMutexLocker l(&m_settingsLock);
    return m_settings;
}

void QVRMClient::setSettings(const QVRMClientSettings &s) {
    {
        QMutexLocker l(&m_settingsLock);
        m_settings = s;
    }
    // Let the heartbeat thread pick up a new interval at once.
    QMutexLocker l(&m_heartbeatLock);
    m_heartbeatRetime = true;
    m_heartbeatCond.wakeAll();
}

QString QVRMClient::host() const {
    QMutexLocker l(&m_settingsLock);
    return m_host;
}

int QVRMClient::port() const {
    QMutexLocker l(&m_settingsLock);
    return m_port;
}

std::shared_ptr<AsyncTcpClient> QVRMClient::tcpClient() const {
    QMutexLocker l(&m_tcpLock);
    return m_tcp;
}

void QVRMClient::createTcpClient() {
    releaseTcpClient();
    auto tcp = std::make_shared<AsyncTcpClient>();
    tcp->startAndWaitStarted();
    m_lastError = -1;
    auto reader = std::make_shared<FrameReader>(kMaxResponseBody);
    QTcpSocket *sock = tcp->socket();
    if (sock) {
        connect(sock, &QAbstractSocket::disconnected, this, &QVRMClient::onDisconnected,
                Qt::DirectConnection);
        connect(sock, &QAbstractSocket::errorOccurred, this, &QVRMClient::onSockError,
                Qt::DirectConnection);
        // The reader goes with this connection: bound here, not looked up.
        connect(sock, &QIODevice::readyRead, this, [this, sock, reader] { readFrames(sock, *reader); },
                Qt::DirectConnection);
    }
    QMutexLocker l(&m_tcpLock);
    m_tcp = tcp;
    m_frameReader = reader;
}

void QVRMClient::releaseTcpClient() {
    std::shared_ptr<AsyncTcpClient> tcp;
    {
        QMutexLocker l(&m_tcpLock);
        tcp.swap(m_tcp);
        m_frameReader.reset();  // its socket thread may still hold it
    }
    if (!tcp)
        return;
    if (QTcpSocket *sock = tcp->socket())
        disconnect(sock, &QAbstractSocket::disconnected, this, &QVRMClient::onDisconnected);
    tcp->shutdown();
    // Other threads may still hold the client for a moment (a send in
    // flight); it goes when the last of them lets go.
    tcp.reset();
}

bool QVRMClient::connectToManager(const QString &host, int port, int *error) {
    if (host.isEmpty() || port == 0)
        return false;
    int timeoutMs;
    QString localAddress;
    {
        QMutexLocker l(&m_settingsLock);
        m_host = host;
        m_port = port;
        timeoutMs = m_settings.connectTimeoutMs;
        localAddress = m_settings.localAddress;
    }
    createTcpClient();
    auto tcp = tcpClient();
    bool ok = false;
    if (tcp) {
        tcp->setTarget(host, port, timeoutMs, localAddress);
        ok = tcp->waitForAttempt(timeoutMs);
    }
    m_connected = ok;
    if (ok)
        return true;
    if (error)
        *error = m_lastError.load();
    qDebug() << "Connect Failed!";
    protocolLog("[%04x] ERROR <QVRMClient> Connect to %s:%d failed.", logThreadId(),
                host.toUtf8().constData(), port);
    return false;
}

bool QVRMClient::identify() {
    const QVRMClientSettings own = settings();
    protocolLog("[%04x] INFO <QVRMClient> Identify as: %d", logThreadId(), own.kind);
    const QByteArray payload = buildIdentifyPayload(own.identity, own.kind);
    QVRMReply reply;
    if (!sendRequest(kCmdIdentify, payload, false, &reply) || reply.status != StatusSuccess)
        return false;
    bool accepted = false;
    qint32 version = 0;
    if (!parseIdentifyReply(reply.data, &accepted, &version)) {
        protocolLog("[%04x] ERROR <QVRMClient> Malformed reply: %d", logThreadId(), kCmdIdentify);
        return false;
    }
    return accepted;
}

bool QVRMClient::sendRequest(int cmd, const QByteArray &payload, bool async, QVRMReply *reply) {
    if (!m_connected) {
        const QString h = host();
        protocolLog("[%04x] ERROR <QVRMClient> QVRMClient attempts to send request but QVRM Not "
                    "Connected Yet!\n QVRM IP=%s, QVRM Port = %d\n",
                    logThreadId(), h.toLocal8Bit().constData(), port());
        qDebug() << "Warning: QVRM Not Conncted Yet!";
        return false;
    }
    const QString requestId = QUuid::createUuid().toString();
    Frame f;
    f.type = PacketRequest;
    f.id = qint16(cmd);
    f.requestId = requestId;
    f.status = StatusNone;
    f.payload = payload;
    if (frameBodySize(f) > kMaxFrameBody) {
        // The manager closes a connection that carries such a frame.
        protocolLog("[%04x] WARNING <QVRMClient> Cmd Packet too large: %d", logThreadId(), cmd);
        return false;
    }
    const QByteArray packet = buildFrame(f);
    auto tcp = tcpClient();
    if (packet.isEmpty() || !tcp)
        return false;

    std::shared_ptr<Pending> pending;
    if (!async) {
        pending = std::make_shared<Pending>();
        QMutexLocker l(&m_pendingLock);
        m_pending.insert(requestId, pending);
    }
    emit tcp->sigSendData(packet, 5000);
    tcp.reset();
    if (async)
        return true;

    const int timeoutMs = settings().requestTimeoutMs;
    bool answered = false;
    {
        QMutexLocker l(&pending->lock);
        if (pending->status == 0)
            pending->cond.wait(&pending->lock, ulong(qMax(0, timeoutMs)));
        answered = pending->status != 0;
        if (answered && reply) {
            reply->status = pending->status;
            reply->data = pending->data;
        }
    }
    if (!answered) {
        qDebug() << "Send Request Timeout!";
        protocolLog("[%04x] WARNING <QVRMClient> Request timeout: %d", logThreadId(), cmd);
    }
    QMutexLocker l(&m_pendingLock);
    m_pending.remove(requestId);
    return answered;
}

void QVRMClient::responseReceived(QString strId, int status, QByteArray data) {
    QMutexLocker l(&m_pendingLock);
    auto it = m_pending.find(strId);
    if (it == m_pending.end())
        return;  // nobody waits any more (timed out) or never asked
    std::shared_ptr<Pending> p = it.value();
    QMutexLocker pl(&p->lock);
    p->data = data;
    // A status of 0 would look unanswered; the manager only sends 1 and 2.
    p->status = status != 0 ? status : StatusFailure;
    p->cond.wakeOne();
}

void QVRMClient::pushReceived(int cmd, QDataStream &ds) {
    auto it = m_pushHandlers.constFind(cmd);
    if (it == m_pushHandlers.constEnd()) {
        qDebug() << "Error Push Type: " << cmd;
        protocolLog("[%04x] ERROR <QVRMClient> Error Push Type: %d\n", logThreadId(), cmd);
        return;
    }
    it.value()(ds);
}

bool QVRMClient::processPacket(const QByteArray &body) {
    Frame f;
    switch (parseFrameBody(body, &f)) {
    case FrameParse::Ok:
        break;
    case FrameParse::UnknownType:
        qDebug() << "Error Packet Type: " << f.type;
        protocolLog("[%04x] ERROR <QVRMClient> Error Packet Type: %d\n", logThreadId(), f.type);
        return false;
    case FrameParse::Malformed:
        protocolLog("[%04x] ERROR <QVRMClient> Malformed packet dropped (%d bytes)\n",
                    logThreadId(), body.size());
        return false;
    }
    if (f.type == PacketResponse) {
        responseReceived(f.requestId, f.status, f.payload);
        return true;
    }
    if (f.type == PacketPush) {
        QDataStream ds(f.payload);
        setupStream(ds);
        pushReceived(f.id, ds);
        return true;
    }
    // Requests never travel to the controller.
    qDebug() << "Error Packet Type: " << f.type;
    protocolLog("[%04x] ERROR <QVRMClient> Error Packet Type: %d\n", logThreadId(), f.type);
    return false;
}

void QVRMClient::onReadyRead() {
    std::shared_ptr<AsyncTcpClient> tcp;
    std::shared_ptr<FrameReader> reader;
    {
        QMutexLocker l(&m_tcpLock);
        tcp = m_tcp;
        reader = m_frameReader;
    }
    QTcpSocket *sock = tcp ? tcp->socket() : nullptr;
    if (sock && reader)
        readFrames(sock, *reader);
}

void QVRMClient::readFrames(QTcpSocket *sock, FrameReader &reader) {
    if (m_stop || !sock)
        return;
    reader.append(sock->readAll());
    QByteArray body;
    // Bounded by the bytes just read: every round takes at least 9 of them.
    for (;;) {
        const FrameReader::Result r = reader.next(&body);
        if (r == FrameReader::NeedMore)
            break;
        if (r == FrameReader::BadLength) {
            protocolLog("[%04x] ERROR <QVRMClient> Bad packet length: %lld, connection closed\n",
                        logThreadId(), static_cast<long long>(reader.badLength()));
            reader.reset();
            sock->abort();  // reports the loss through disconnected()
            break;
        }
        try {
            processPacket(body);
        } catch (const std::exception &e) {
            protocolLog("[%04x] ERROR <QVRMClient> Packet handler failed: %s\n", logThreadId(),
                        e.what());
        } catch (...) {
            protocolLog("[%04x] ERROR <QVRMClient> Packet handler failed\n", logThreadId());
        }
        if (m_stop)
            break;
    }
}

void QVRMClient::onSockError(QAbstractSocket::SocketError err) {
    qDebug() << "QVRM Connection Error: " << err;
    m_lastError = int(err);
    protocolLog("[%04x] WARNING <QVRMClient> Socket Error: %d\n", logThreadId(), int(err));
}

void QVRMClient::onDisconnected() {
    qDebug() << "QVRM Disconnected!";
    const bool wasConnected = m_connected.exchange(false);
    if (wasConnected && m_delegate)
        m_delegate->onManagerConnectionChanged(false, m_lastError.load());
}

void QVRMClient::onHeartbeat() {
    if (!m_connected)
        return;
    if (sendRequest(kCmdHeartbeat, QByteArray(), false, nullptr))
        return;
    protocolLog("[%04x] WARNING <QVRMClient> Heartbeat timeout!!!", logThreadId());
    releaseTcpClient();
    m_lastError = int(QAbstractSocket::SocketTimeoutError);
    onDisconnected();
}

void QVRMClient::heartbeatLoop() {
    QMutexLocker l(&m_heartbeatLock);
    while (!m_stop) {
        const int interval = settings().heartbeatIntervalMs;
        const bool woken = m_heartbeatCond.wait(&m_heartbeatLock, ulong(qMax(1, interval)));
        if (m_stop)
            break;
        if (woken && m_heartbeatRetime) {
            m_heartbeatRetime = false;
            continue;
        }
        if (woken)
            continue;
        onHeartbeat();
    }
}

void QVRMClient::tryConnect(const QString &host, int port, std::function<void()> done) {
    std::lock_guard<std::mutex> callers(g_tryCallers);
    stopTryConnectLocked();
    TryConnectState &st = tryState();
    std::promise<void> taken;
    auto takenFuture = taken.get_future();
    st.thread = std::thread([host, port, done, &taken, &st]() mutable {
        const QString h = host;
        const int p = port;
        std::function<void()> cb = std::move(done);
        taken.set_value();
        auto *probe = new QVRMClient(nullptr);
        const int pause = probe->settings().tryConnectIntervalMs;
        for (;;) {
            {
                std::lock_guard<std::mutex> l(st.lock);
                if (st.stop)
                    break;
            }
            if (probe->connectToManager(h, p, nullptr) && probe->identify())
                break;
            std::unique_lock<std::mutex> l(st.lock);
            if (st.stop)
                break;
            st.cond.wait_for(l, std::chrono::milliseconds(pause));
        }
        if (cb)
            cb();
        qDebug() << "Try Connect End.";
        delete probe;
    });
    takenFuture.wait();
}

void QVRMClient::stopTryConnect() {
    std::lock_guard<std::mutex> callers(g_tryCallers);
    stopTryConnectLocked();
}

void QVRMClient::stopTryConnectLocked() {
    TryConnectState &st = tryState();
    {
        std::lock_guard<std::mutex> l(st.lock);
        st.stop = true;
        st.cond.notify_all();
    }
    if (st.thread.joinable())
        st.thread.join();
    std::lock_guard<std::mutex> l(st.lock);
    st.stop = false;
}

}  // namespace qvr
