#include "YVTCtrlServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QThread>

#include "ControllerLog.h"

namespace {

struct Holder {
    YVTCtrlServer *server = nullptr;
    QThread *thread = nullptr;
};
std::unique_ptr<Holder> g_holder;

// Bytes taken off a socket at a time; the socket buffers no more than this
// either, so a client's unread questions wait in the network stack.
constexpr int kReadChunk = 64 * 1024;
// Frames of one client handled in one go before the others get a turn.
constexpr int kFramesPerTurn = 16;
std::atomic<qint64> g_maxUnsentBytes{1024 * 1024};

QString peerText(const QTcpSocket *s) { return s->peerAddress().toString() + ':' + QString::number(s->peerPort()); }

}  // namespace

struct YVTCtrlServer::Client {
    QTcpSocket *socket = nullptr;
    QString peer;
    YVTFrameReader reader{kMaxFrame};
    QByteArray input;  // read off the socket, not parsed yet
    int inputPos = 0;
    bool opened = false;
    bool waiting = false;  // an export or import runs in the settings' thread
    bool resumeQueued = false;
    bool dropped = false;
};

void YVTCtrlServer::setMaxUnsentBytes(qint64 bytes) { g_maxUnsentBytes.store(bytes); }

YVTCtrlServer::YVTCtrlServer(YVTCtrlDelegate *delegate, const QHostAddress &address)
    : m_pDelegate(delegate), m_address(address), m_server(this)
{
    connect(&m_server, &QTcpServer::newConnection, this, &YVTCtrlServer::newConnection);
}

YVTCtrlServer::~YVTCtrlServer()
{
    // The sockets die with the listener, after this; they report to nobody.
    for (auto it = m_clientOf.begin(); it != m_clientOf.end(); ++it) {
        it.key()->disconnect(this);
        delete it.value();
    }
    m_clientOf.clear();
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
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setReadBufferSize(kReadChunk);
        auto *client = new Client;
        client->socket = socket;
        client->peer = peerText(socket);
        m_clientOf.insert(socket, client);
        ++m_clients;
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
        logInfo("YVTCtrlServer", QStringLiteral("Client connected: %1.").arg(client->peer));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (Client *c = m_clientOf.value(socket))
                serve(c);
        });
        // A client that leaves takes its socket and state with it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void YVTCtrlServer::forget(QTcpSocket *socket)
{
    if (Client *c = m_clientOf.take(socket)) {
        delete c;
        --m_clients;
    }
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

void YVTCtrlServer::serve(Client *c)
{
    int frames = 0;
    while (!c->waiting && !c->dropped) {
        if (c->inputPos >= c->input.size()) {
            c->input = c->socket->read(kReadChunk);
            c->inputPos = 0;
            if (c->input.isEmpty())
                return;
        }
        if (frames == kFramesPerTurn) {
            if (!c->resumeQueued) {
                c->resumeQueued = true;
                QPointer<QTcpSocket> target(c->socket);
                QMetaObject::invokeMethod(
                    this,
                    [this, target] {
                        Client *again = target ? m_clientOf.value(target) : nullptr;
                        if (!again)
                            return;
                        again->resumeQueued = false;
                        serve(again);
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        int used = 0;
        const YVTFrameReader::Result r =
            c->reader.read(c->input.constData() + c->inputPos, c->input.size() - c->inputPos, &used);
        c->inputPos += used;
        if (r == YVTFrameReader::TooLarge) {
            drop(c, QStringLiteral("Client %1 sent more than %2 bytes without a complete frame; closed.")
                        .arg(c->peer)
                        .arg(kMaxFrame));
            return;
        }
        if (r == YVTFrameReader::Frame) {
            ++frames;
            const int command = c->reader.command();
            if (command != 0)
                handleFrame(c, command, c->reader.takePayload());
        }
    }
}

bool YVTCtrlServer::answer(Client *c, const QByteArray &frame)
{
    if (c->dropped)
        return false;
    const qint64 unsent = c->socket->bytesToWrite();
    if (unsent > g_maxUnsentBytes.load()) {
        drop(c, QStringLiteral("Client %1 leaves its answers unread (%2 bytes unsent); closed.").arg(c->peer).arg(unsent));
        return false;
    }
    c->socket->write(frame);
    // What the network stack takes now is not held here.
    c->socket->flush();
    return true;
}

void YVTCtrlServer::drop(Client *c, const QString &why)
{
    if (c->dropped)
        return;
    c->dropped = true;
    logLine("WARNING", "YVTCtrlServer", why);
    c->socket->abort();
    c->socket->deleteLater();
}

void YVTCtrlServer::handleFrame(Client *c, int command, const QByteArray &payload)
{
    const bool opened = c->opened;
    if (command == CmdOpen) {
        c->opened = true;
        answer(c, buildFrame(opened ? ReplyNack : ReplyAck, QByteArray()));
        return;
    }
    if (!opened)
        return;
    YVTCtrlDelegate *delegate = m_pDelegate;
    QObject *context = delegate ? delegate->settingsContext() : nullptr;
    if (command == CmdGetSettings) {
        logInfo("YVTCtrlServer", QStringLiteral("Settings requested by %1.").arg(c->peer));
        if (!delegate || !context) {
            answer(c, buildFrame(ReplySettings, delegate ? delegate->exportSettings() : QByteArray()));
            return;
        }
        // Built in the settings' own thread, one at a time per client; the
        // answer comes back here and the client's next frame follows it.
        c->waiting = true;
        QPointer<QTcpSocket> target(c->socket);
        QPointer<YVTCtrlServer> self(this);
        QMetaObject::invokeMethod(
            context,
            [delegate, target, self] {
                const QByteArray package = delegate->exportSettings();
                if (!self)
                    return;
                QMetaObject::invokeMethod(
                    self,
                    [self, target, package] {
                        Client *c = self && target ? self->m_clientOf.value(target) : nullptr;
                        if (!c)
                            return;
                        c->waiting = false;
                        if (self->answer(c, buildFrame(ReplySettings, package)))
                            self->serve(c);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return;
    }
    if (command == CmdSetSettings) {
        if (!delegate || !delegate->checkSettingsPackage(payload)) {
            logLine("WARNING", "YVTCtrlServer",
                    QStringLiteral("Settings package of %1 refused (%2 bytes).").arg(c->peer).arg(payload.size()));
            answer(c, buildFrame(ReplyNack, QByteArray()));
            return;
        }
        logInfo("YVTCtrlServer",
                QStringLiteral("Settings package of %1 accepted (%2 bytes).").arg(c->peer).arg(payload.size()));
        if (!answer(c, buildFrame(ReplyAck, QByteArray())))
            return;
        if (!context) {
            delegate->importSettings(payload);
            return;
        }
        // One import at a time per client as well.
        c->waiting = true;
        QPointer<QTcpSocket> target(c->socket);
        QPointer<YVTCtrlServer> self(this);
        QMetaObject::invokeMethod(
            context,
            [delegate, payload, target, self] {
                delegate->importSettings(payload);
                if (!self)
                    return;
                QMetaObject::invokeMethod(
                    self,
                    [self, target] {
                        Client *c = self && target ? self->m_clientOf.value(target) : nullptr;
                        if (!c)
                            return;
                        c->waiting = false;
                        self->serve(c);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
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
