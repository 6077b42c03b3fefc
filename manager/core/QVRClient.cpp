#include "QVRClient.h"

#include <QDebug>
#include <QMutexLocker>

#include <cerrno>
#include <exception>

#include <sys/socket.h>
#include <unistd.h>

#include "ManagerLog.h"
#include "ManagerSettings.h"
#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "QVRClientManager.h"
#include "QVRDeviceCtrl.h"
#include "QVRDeviceManager.h"

const std::map<qint32, QVRClient::Command> &QVRClient::commandTable()
{
    static const std::map<qint32, Command> table = {
#define QVR_TABLE_ENTRY(id, verb, reply) {id, {&QVRClient::on##verb, CommandReply::reply, #verb}},
        QVR_CLIENT_COMMANDS(QVR_TABLE_ENTRY)
#undef QVR_TABLE_ENTRY
    };
    return table;
}

QString QVRClient::kindName(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("QVR");
    case 2: return QStringLiteral("MGW");
    case 3: return QStringLiteral("YTA");
    case 4: return QStringLiteral("RB4");
    case 5: return QStringLiteral("HMX");
    case 6: return QStringLiteral("Other");
    default: return QStringLiteral("UNKNOWN");
    }
}

QVRClient::QVRClient(const QString &name, const QString &address, int port, int socket)
    : QVRClient(name, address, port, socket, ClientLimits::current())
{
}

QVRClient::QVRClient(const QString &name, const QString &address, int port, int socket, const ClientLimits &limits)
    : m_socket(socket),
      m_port(port),
      m_address(address),
      m_sendQueue(socket, limits.sendQueueBytes, limits.sendTimeoutMs,
                  [this](const QString &reason) { dropSlowClient(reason); }),
      m_commands(commandTable()),
      m_name(name)
{
    m_reader.setCallback(this);
    m_reader.setSocket(socket);
    m_reader.setIdentifyLimits(limits.identifyTimeoutMs, limits.unidentifiedBytes);
}

QVRClient::~QVRClient()
{
    // Stop the reader before the descriptor goes: a reused descriptor must
    // never reach it.
    m_reader.requestStop();
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
    if (QThread::currentThread() != &m_reader)
        m_reader.wait();
    m_sendQueue.stop();
    QMutexLocker l(&m_sendLock);
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}

void QVRClient::startReader(QThread::Priority priority)
{
    m_sendQueue.start();
    m_reader.start(priority);
}

void QVRClient::dropSlowClient(const QString &reason)
{
    managerLog("[%04x] WARNING <QVRClient> Client [%s] dropped: %s.", logThreadId(), name().toUtf8().constData(),
               reason.toUtf8().constData());
    closeSocket();
}

QString QVRClient::name() const
{
    QMutexLocker l(&m_nameLock);
    return m_name;
}

void QVRClient::closeSocket()
{
    // Shut down only: the reader sees the end and reports it; the descriptor
    // itself is closed by the destructor after the reader has ended.
    m_rejected.store(true);
    QMutexLocker l(&m_sendLock);
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

void QVRClient::onCommand(const char *body, int length)
{
    if (m_rejected.load())
        return;  // frames that arrived behind a rejected one
    const QByteArray bytes = QByteArray::fromRawData(body, length);
    ClientCommandFrame frame;
    qint16 packetType = 0;
    if (!readCommandHeader(bytes, &packetType, &frame))
        return;
    if (packetType != qvr::PacketRequest) {
        qDebug() << "Not a request, dropped: type" << packetType << "id" << frame.id;
        return;
    }

    if (!m_identified.load() && frame.id != qvr::kCmdIdentify) {
        qDebug() << "Unidentified client, cmd rejected: " << frame.id;
        closeSocket();
        return;
    }
    if (m_identified.load() && frame.id == qvr::kCmdIdentify) {
        qDebug() << "Already identified client, cannot change identity, cmd rejected!";
        return;
    }
    auto it = m_commands.find(frame.id);
    if (it == m_commands.end()) {
        qDebug() << "Unknown Command: " << frame.id;
        return;
    }

    QDataStream in(frame.body.payload);
    qvr::prepareStream(in);
    QByteArray response;
    QDataStream out(&response, QIODevice::WriteOnly);
    qvr::prepareStream(out);
    bool reply = false;
    bool ok = false;
    try {
        ok = (this->*(it->second.handler))(in, out, reply);
        if (in.status() != QDataStream::Ok) {
            // A payload that cannot be read whole is refused, whatever the
            // command answers otherwise: the client learns it went wrong.
            logRefused(frame.id, QStringLiteral("payload unreadable (%1 bytes)").arg(frame.body.payload.size()));
            ok = false;
            reply = true;
            response.clear();
        }
    } catch (const std::exception &e) {
        logRefused(frame.id, QStringLiteral("handler failed: %1").arg(QString::fromUtf8(e.what())));
        ok = false;
        reply = true;
        response.clear();
    } catch (...) {
        logRefused(frame.id, QStringLiteral("handler failed"));
        ok = false;
        reply = true;
        response.clear();
    }
    if (!reply)
        return;

    QMutexLocker fl(&m_frameLock);
    const char *data = nullptr;
    int len = 0;
    if (!m_frameBuilder.buildResponse(frame.id, frame.requestId, ok ? qvr::StatusSuccess : qvr::StatusFailure,
                                      response, &data, &len)) {
        // The client would wait for an answer it can never read: it gets a
        // failure without payload instead.
        managerLog("[%04x] ERROR <QVRClient> Response to command %d is too large (%d bytes), answered as failed.",
                   logThreadId(), int(frame.id), int(response.size()));
        if (!m_frameBuilder.buildResponse(frame.id, frame.requestId, qvr::StatusFailure, QByteArray(), &data, &len))
            return;
    }
    m_sendQueue.enqueue(m_frameBuilder.frame());
}

void QVRClient::onSocketClosed()
{
    emit sigClientDisConnected(this);
}

bool QVRClient::SendBuffer(const char *data, int length)
{
    if (length <= 0)
        return true;
    {
        QMutexLocker l(&m_sendLock);
        if (m_socket <= 0)
            return false;
    }
    if (!m_sendQueue.enqueue(QByteArray(data, length))) {
        qDebug() << "QVRClient::SendBuffer error";
        return false;
    }
    return true;
}

bool QVRClient::sendPush(const ClientCommandFrame &message)
{
    // Pushes are for identified clients only.
    if (!m_identified.load())
        return false;
    QMutexLocker fl(&m_frameLock);
    const char *data = nullptr;
    int len = 0;
    if (!m_frameBuilder.buildPush(message, &data, &len)) {
        managerLog("[%04x] ERROR <QVRClient> Push %d is too large, not sent.", logThreadId(), int(message.id));
        return false;
    }
    return m_sendQueue.enqueue(m_frameBuilder.frame());
}

bool QVRClient::sendPushFrame(const QByteArray &frame)
{
    if (!m_identified.load() || frame.isEmpty())
        return false;
    // Under the frame lock so that it never lands inside another frame's turn.
    QMutexLocker fl(&m_frameLock);
    return m_sendQueue.enqueue(frame);
}

std::shared_ptr<QVRDeviceCtrl> QVRClient::findServer(const QString &serverId)
{
    QVRDeviceManager *registry = QVRDeviceManager::instance();
    if (!registry || serverId.isEmpty())
        return nullptr;
    return registry->getDeviceCtrl(serverId);
}

bool QVRClient::sendOwnPush(qint16 pushId, const QByteArray &payload)
{
    ClientCommandFrame push(pushId);
    push.body.payload = payload;
    return sendPush(push);
}

void QVRClient::logRefused(int command, const QString &reason) const
{
    managerLog("[%04x] ERROR <QVRClient> Command %d from [%s] refused: %s.", logThreadId(), command,
               name().toUtf8().constData(), reason.toUtf8().constData());
}

bool QVRClient::notSupported(qint16 id, bool &reply)
{
    managerLog("[%04x] WARNING <QVRClient> Command not supported yet: %d", logThreadId(), int(id));
    auto it = m_commands.find(id);
    reply = it != m_commands.end() && it->second.reply != CommandReply::None;
    return false;
}

bool QVRClient::onIdentify(QDataStream &in, QDataStream &out, bool &reply)
{
    reply = true;
    const QByteArray payload = in.device() ? in.device()->readAll() : QByteArray();
    qvr::IdentifyInfo info;
    const QString expected = ManagerSettings::instance()
                                 ? ManagerSettings::instance()->identity()
                                 : QString::fromLatin1(qvr::kDefaultClientIdentity);
    // The identity text is a shared key: compared, never logged.
    const bool accepted = qvr::parseIdentifyPayload(payload, &info) && !expected.isEmpty() &&
                          info.identity == expected;
    if (accepted) {
        m_kind.store(info.kind);
        const QString newName =
            QStringLiteral("%1@%2:%3").arg(kindName(info.kind), m_address).arg(m_port);
        {
            QMutexLocker l(&m_nameLock);
            m_name = newName;
        }
        m_identified.store(true);
        m_reader.markIdentified();
        qDebug() << "New Client: " << newName;
        if (QVRClientManager *registry = QVRClientManager::instance())
            registry->clientIdentified(this);
    }
    const QByteArray answer = qvr::buildIdentifyReply(accepted, kProtocolVersion);
    out.writeRawData(answer.constData(), answer.size());
    return accepted;
}

bool QVRClient::onHeartbeat(QDataStream &, QDataStream &, bool &reply)
{
    reply = true;
    managerLog("[%04x] INFO <QVRClient> Heartbeat from %s", logThreadId(), name().toUtf8().constData());
    return true;
}
