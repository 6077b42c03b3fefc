#include "YVTCtrlServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QThread>

#include "ControllerLog.h"

namespace {

const char kBufferProperty[] = "yvtBuffer";
const char kOpenedProperty[] = "yvtOpened";

struct Holder {
    YVTCtrlServer *server = nullptr;
    QThread *thread = nullptr;
};
std::unique_ptr<Holder> g_holder;

QString peerText(const QTcpSocket *s) { return s->peerAddress().toString() + ':' + QString::number(s->peerPort()); }

}  // namespace

YVTCtrlServer::YVTCtrlServer(YVTCtrlDelegate *delegate, const QHostAddress &address)
    : m_pDelegate(delegate), m_address(address), m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &YVTCtrlServer::newConnection);
}

bool YVTCtrlServer::listen(int port)
{
    const bool ok = m_server.listen(m_address, quint16(port));
    if (ok)
        m_port.store(m_server.serverPort());
    logLine(ok ? "INFO" : "WARNING", "YVTCtrlServer",
            QStringLiteral("Listen on %1:%2, result : [%3].").arg(m_address.toString()).arg(port).arg(int(ok)));
    return ok;
}

void YVTCtrlServer::newConnection()
{
    QTcpSocket *socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    socket->setProperty(kBufferProperty, QByteArray());
    socket->setProperty(kOpenedProperty, false);
    ++m_clients;
    connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
    logInfo("YVTCtrlServer", QStringLiteral("Client connected: %1.").arg(peerText(socket)));
    connect(socket, &QTcpSocket::readyRead, this, &YVTCtrlServer::readyRead);
    // A client that leaves takes its socket and buffer with it.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

bool YVTCtrlServer::takeFrame(QByteArray &buffer, int *command, QByteArray *payload)
{
    const int size = buffer.size();
    if (size < 2)
        return false;
    const auto at = [&](int i) { return quint8(buffer.at(i)); };
    int p = 1;
    while (at(p) != 0) {
        if (size - p < 2)
            return false;
        p += at(p + 1) + 2;
        if (p >= size)
            return false;
    }
    ++p;
    QByteArray data;
    for (;;) {
        if (p >= size)
            return false;
        const int n = at(p);
        if (n == 0)
            break;
        if (size - p - 1 < n)
            return false;
        data.append(buffer.constData() + p + 1, n);
        p += n + 1;
    }
    *command = at(0);
    *payload = data;
    buffer.remove(0, p + 1);
    return true;
}

QByteArray YVTCtrlServer::buildFrame(int command, const QByteArray &payload)
{
    QByteArray out;
    out.reserve(payload.size() + payload.size() / 255 + 4);
    out.append(char(command));
    out.append('\0');
    for (int pos = 0; pos < payload.size(); pos += 255) {
        const int n = qMin(255, payload.size() - pos);
        out.append(char(n));
        out.append(payload.constData() + pos, n);
    }
    out.append('\0');
    return out;
}

void YVTCtrlServer::readyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    buffer.append(socket->readAll());
    // Every complete frame is handled now, not only the first.
    int command = 0;
    QByteArray payload;
    while (takeFrame(buffer, &command, &payload))
        if (command != 0)
            handleFrame(socket, command, payload);
    if (buffer.size() > kMaxBuffer) {
        logLine("WARNING", "YVTCtrlServer",
                QStringLiteral("Client %1 sent more than %2 bytes without a complete frame; closed.")
                    .arg(peerText(socket))
                    .arg(kMaxBuffer));
        socket->setProperty(kBufferProperty, QByteArray());
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setProperty(kBufferProperty, buffer);
}

void YVTCtrlServer::handleFrame(QTcpSocket *socket, int command, const QByteArray &payload)
{
    const bool opened = socket->property(kOpenedProperty).toBool();
    if (command == CmdOpen) {
        if (!opened)
            socket->setProperty(kOpenedProperty, true);
        socket->write(buildFrame(opened ? ReplyNack : ReplyAck, QByteArray()));
        return;
    }
    if (!opened)
        return;
    YVTCtrlDelegate *delegate = m_pDelegate;
    QObject *context = delegate ? delegate->settingsContext() : nullptr;
    if (command == CmdGetSettings) {
        logInfo("YVTCtrlServer", QStringLiteral("Settings requested by %1.").arg(peerText(socket)));
        if (!delegate || !context) {
            socket->write(buildFrame(ReplySettings, delegate ? delegate->exportSettings() : QByteArray()));
            return;
        }
        // Built in the settings' own thread; the answer comes back here.
        QPointer<QTcpSocket> target(socket);
        QPointer<YVTCtrlServer> self(this);
        QMetaObject::invokeMethod(
            context,
            [delegate, target, self] {
                const QByteArray package = delegate->exportSettings();
                if (!self)
                    return;
                QMetaObject::invokeMethod(
                    self,
                    [target, package] {
                        if (target)
                            target->write(buildFrame(ReplySettings, package));
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return;
    }
    if (command == CmdSetSettings) {
        if (!delegate || !delegate->checkSettingsPackage(payload)) {
            logLine("WARNING", "YVTCtrlServer",
                    QStringLiteral("Settings package of %1 refused (%2 bytes).").arg(peerText(socket)).arg(payload.size()));
            socket->write(buildFrame(ReplyNack, QByteArray()));
            return;
        }
        logInfo("YVTCtrlServer",
                QStringLiteral("Settings package of %1 accepted (%2 bytes).").arg(peerText(socket)).arg(payload.size()));
        socket->write(buildFrame(ReplyAck, QByteArray()));
        socket->flush();
        if (context)
            QMetaObject::invokeMethod(
                context, [delegate, payload] { delegate->importSettings(payload); }, Qt::QueuedConnection);
        else
            delegate->importSettings(payload);
    }
}

void createYVTCtrlServer(YVTCtrlDelegate *delegate, const QHostAddress &address)
{
    if (g_holder)
        return;
    auto holder = std::make_unique<Holder>();
    holder->server = new YVTCtrlServer(delegate, address);
    holder->thread = new QThread;
    holder->thread->setObjectName(QStringLiteral("YVT Server Thread"));
    holder->server->moveToThread(holder->thread);
    g_holder = std::move(holder);
}

bool startYVTCtrlServer(int port)
{
    if (!g_holder)
        return false;
    g_holder->thread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(g_holder->server, "listen", Qt::QueuedConnection, Q_ARG(int, port));
    return true;
}

YVTCtrlServer *yvtCtrlServer() { return g_holder ? g_holder->server : nullptr; }

void releaseYVTCtrlServer()
{
    if (!g_holder)
        return;
    std::unique_ptr<Holder> holder = std::move(g_holder);
    // The server and its sockets are deleted in their own thread, then the
    // thread is asked to end and joined.
    QMetaObject::invokeMethod(holder->server, "deleteLater", Qt::QueuedConnection);
    holder->thread->quit();
    holder->thread->wait();
    delete holder->thread;
}
