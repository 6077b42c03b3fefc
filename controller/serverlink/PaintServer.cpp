#include "PaintServer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTextCodec>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<int> g_sendDeadlineMs{2000};
std::atomic<int> g_receiveDeadlineMs{10000};
// A body grows by at most this much ahead of the bytes that arrived.
constexpr int kReadStep = 64 * 1024;

QTextCodec *utf16be()
{
    static QTextCodec *codec = QTextCodec::codecForName("UTF-16BE");
    return codec;
}

qint32 readBe32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return qint32((quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]));
}

void writeBe32(char *p, qint32 v)
{
    const quint32 u = quint32(v);
    p[0] = char(u >> 24);
    p[1] = char(u >> 16);
    p[2] = char(u >> 8);
    p[3] = char(u);
}

// Writes a body after the length field, refusing any field that would take
// the body past kPaintMaxBody.
class BodyWriter {
public:
    explicit BodyWriter(char *buffer) : m_buffer(buffer) {}
    bool number(qint32 v)
    {
        if (!fits(4))
            return false;
        writeBe32(m_buffer + 4 + m_length, v);
        m_length += 4;
        return true;
    }
    bool byte(quint8 v)
    {
        if (!fits(1))
            return false;
        m_buffer[4 + m_length] = char(v);
        m_length += 1;
        return true;
    }
    bool bytes(const QByteArray &b)
    {
        if (b.size() > kPaintMaxBody || !fits(4 + qint64(b.size())))
            return false;
        writeBe32(m_buffer + 4 + m_length, b.size());
        memcpy(m_buffer + 4 + m_length + 4, b.constData(), size_t(b.size()));
        m_length += 4 + b.size();
        return true;
    }
    bool text(const QString &s) { return bytes(utf16be()->fromUnicode(s)); }
    int finish()
    {
        writeBe32(m_buffer, m_length);
        return m_length + 4;
    }

private:
    bool fits(qint64 more) const { return m_length + more <= kPaintMaxBody; }
    char *m_buffer;
    int m_length = 0;
};

// Reads the fields of a body in order; a field past the end fails.
class BodyReader {
public:
    BodyReader(const char *body, int size) : m_body(body), m_size(size < 0 ? 0 : size) {}
    bool number(int *v)
    {
        if (m_size - m_pos < 4)
            return false;
        *v = readBe32(m_body + m_pos);
        m_pos += 4;
        return true;
    }
    bool text(QString *s)
    {
        int n = 0;
        if (!number(&n) || n < 0 || n > m_size - m_pos)
            return false;
        *s = utf16be()->toUnicode(m_body + m_pos, n);
        m_pos += n;
        return true;
    }

private:
    const char *m_body;
    int m_size;
    int m_pos = 0;
};

void shutdownSocket(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

}  // namespace

bool encodePaintLoadStatus(char *buffer, const PaintLoadStatus &s, const char **message, int *size)
{
    BodyWriter w(buffer);
    bool ok = w.number(kPaintLoadStatus) && w.number(s.loadType) && w.number(s.port) && w.number(s.pgm);
    for (int i = 0; ok && i < 4; ++i)
        ok = w.text(s.texts.value(i));
    for (int i = 0; ok && i < 4; ++i)
        ok = w.number(s.numbers.value(i));
    ok = ok && w.byte(s.flag) && w.bytes(s.extra);
    if (!ok)
        return false;
    *size = w.finish();
    *message = buffer;
    return true;
}

bool encodePaintPortStates(char *buffer, const QMap<int, PaintPortStateEntry> &entries, const char **message,
                           int *size)
{
    BodyWriter w(buffer);
    if (w.number(kPaintPortStates) && w.number(entries.size())) {
        for (const PaintPortStateEntry &e : entries) {
            if (!(w.number(e.pgm) && w.number(e.port) && w.number(e.ltc) && w.number(e.tc) &&
                  w.number(e.frameRatio) && w.number(qint32(e.value10)) && w.number(qint32(e.value8)) &&
                  w.byte(e.flag3) && w.number(e.playState)))
                break;
        }
    }
    *size = w.finish();
    *message = buffer;
    return true;
}

bool decodePaintCutoutMakeStill(const char *body, int size, int *pgm, QString *serverId, QString *clipId, int *tc,
                                int *mode)
{
    BodyReader r(body, size);
    int type = 0;
    return r.number(&type) && r.number(pgm) && r.text(serverId) && r.text(clipId) && r.number(tc) && r.number(mode);
}

bool decodePaintCutoutClearStill(const char *body, int size, int *pgm, QString *serverId, QString *clipId)
{
    BodyReader r(body, size);
    int type = 0;
    return r.number(&type) && r.number(pgm) && r.text(serverId) && r.text(clipId);
}

int paintFrameLength(const char *head)
{
    const int length = readBe32(head);
    return length <= 0 || length > kPaintBufferSize ? -1 : length;
}

bool parsePaintRequest(const char *body, int size, PaintRequest *q)
{
    BodyReader r(body, size);
    if (!r.number(&q->type))
        return false;
    switch (q->type) {
    case kPaintCueup:
        return r.number(&q->a) && r.number(&q->b) && r.number(&q->c);
    case kPaintPlay:
        return r.number(&q->a) && r.number(&q->b);
    case kPaintCutoutMakeStill:
        return decodePaintCutoutMakeStill(body, size, &q->a, &q->serverId, &q->clipId, &q->tc, &q->mode);
    case kPaintCutoutClearStill:
        return decodePaintCutoutClearStill(body, size, &q->a, &q->serverId, &q->clipId);
    default:
        return false;
    }
}

// --- reader ---

ReadCmdSockteThread::ReadCmdSockteThread(ICmdSocketCallback *callback, int socket)
    : m_callback(callback), m_socket(socket)
{
}

ReadCmdSockteThread::~ReadCmdSockteThread() { wait(); }

bool ReadCmdSockteThread::receiveExactly(char *into, int n, QDeadlineTimer *deadline)
{
    int got = 0;
    while (got < n) {
        if (m_stop.load())
            return false;
        int waitMs = -1;
        if (!deadline->isForever()) {
            waitMs = int(deadline->remainingTime());
            if (waitMs <= 0)
                return false;
        }
        pollfd p{m_socket, POLLIN, 0};
        const int pr = ::poll(&p, 1, waitMs);
        if (pr < 0 && errno == EINTR)
            continue;
        if (pr <= 0)
            return false;
        const ssize_t r = ::recv(m_socket, into + got, size_t(n - got), 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += int(r);
        if (deadline->isForever())
            *deadline = QDeadlineTimer(g_receiveDeadlineMs.load());
    }
    return true;
}

bool ReadCmdSockteThread::receiveBody(int length, QDeadlineTimer *deadline)
{
    int got = 0;
    while (got < length) {
        const int step = qMin(length - got, kReadStep);
        if (int(m_buffer.size()) < got + step)
            m_buffer.resize(size_t(got + step));
        if (!receiveExactly(m_buffer.data() + got, step, deadline))
            return false;
        got += step;
    }
    return true;
}

void ReadCmdSockteThread::run()
{
    qDebug() << "ReadCmdSockteThread start";
    if (!m_callback || m_socket < 0)
        return;
    int length = 0;
    // The first frame, the identification, is due within the receive
    // deadline of the connection; later ones may wait for their first byte.
    QDeadlineTimer frameDue(g_receiveDeadlineMs.load());
    while (!m_stop.load()) {
        if (m_expectLength) {
            char head[4];
            if (!receiveExactly(head, 4, &frameDue))
                break;
            // No request is empty or larger than the buffer: the stream
            // cannot be trusted after such a length.
            length = paintFrameLength(head);
            if (length < 0)
                break;
            m_expectLength = false;
        } else {
            if (!receiveBody(length, &frameDue))
                break;
            m_expectLength = true;
            frameDue = QDeadlineTimer(QDeadlineTimer::Forever);
            m_callback->onCommand(m_buffer.data(), length);
            // A large request's buffer is not kept for the small ones.
            if (m_buffer.capacity() > size_t(kReadStep))
                std::vector<char>().swap(m_buffer);
        }
    }
    qDebug() << "ReadCmdSockteThread end";
    if (!m_stop.load())
        m_callback->onDisconnected();
}

// --- client ---

PaintClient::PaintClient(int socket, int port, const QString &address, quint32 identifyCode)
    : m_socket(socket), m_port(port), m_address(address), m_reader(this, socket), m_identifyCode(identifyCode)
{
}

PaintClient::~PaintClient()
{
    m_reader.requestStop();
    shutdownSocket(m_socket);
    m_reader.wait();
    if (m_socket >= 0)
        ::close(m_socket);
}

void PaintClient::start() { m_reader.start(QThread::InheritPriority); }

void PaintClient::closeConnection() { shutdownSocket(m_socket); }

bool PaintClient::SendBuffer(const char *bytes, int size)
{
    if (m_socket <= 0)
        return false;
    if (size <= 0)
        return true;
    QElapsedTimer since;
    since.start();
    int sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(m_socket, bytes + sent, size_t(size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int left = int(g_sendDeadlineMs.load() - since.elapsed());
            pollfd p{m_socket, POLLOUT, 0};
            if (left > 0 && ::poll(&p, 1, left) >= 0)
                continue;
            // A client that takes nothing would hold up every other one.
            closeConnection();
        }
        qDebug() << "QVRClient::SendBuffer error";
        return false;
    }
    return true;
}

void PaintClient::onCommand(const char *body, int length)
{
    if (length < 4)
        return;
    const int type = readBe32(body);
    if (!m_bIdentified.load()) {
        if (type == kPaintIdentify && length >= 8 && quint32(readBe32(body + 4)) == m_identifyCode) {
            m_bIdentified.store(true);
            emit sigClientRequestIdentify(this);
        } else {
            closeConnection();
        }
        return;
    }
    PaintRequest q;
    if (!parsePaintRequest(body, length, &q))
        return;
    switch (q.type) {
    case kPaintCueup:
        emit sigClientRequestCueup(this, q.a, q.b, q.c);
        break;
    case kPaintPlay:
        emit sigClientRequestPlay(this, q.a, q.b);
        break;
    case kPaintCutoutMakeStill:
        emit sigClientRequestCutoutMakeStill(this, q.a, q.serverId, q.clipId, q.tc, q.mode);
        break;
    case kPaintCutoutClearStill:
        emit sigClientRequestCutoutClearStill(this, q.a, q.serverId, q.clipId);
        break;
    default:
        break;
    }
}

void PaintClient::onDisconnected() { emit sigClientDisConnected(this); }

// --- accept thread ---

PaintListenThread::~PaintListenThread() { stopListening(); }

bool PaintListenThread::openPort(const QString &address, int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(quint16(port));
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr) != 1)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    m_listenSocket = fd;
    m_stop.store(false);
    return true;
}

int PaintListenThread::boundPort() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (m_listenSocket < 0 || ::getsockname(m_listenSocket, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

void PaintListenThread::stopListening()
{
    m_stop.store(true);
    shutdownSocket(m_listenSocket);
    wait();
    if (m_listenSocket >= 0)
        ::close(m_listenSocket);
    m_listenSocket = -1;
}

bool PaintListenThread::acceptConnect(int listenSocket, QString *address, int *port, int *socket)
{
    if (listenSocket < 0)
        return false;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int fd = ::accept4(listenSocket, reinterpret_cast<sockaddr *>(&sa), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        qDebug() << "QVRListenThread::acceptConnect accept error: " << errno;
        return false;
    }
    const int one = 1;
    const int size = kPaintBufferSize;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        ::close(fd);
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    *address = QString::fromLatin1(text);
    *port = ntohs(sa.sin_port);
    *socket = fd;
    qDebug() << "accept Connect Ip: " + *address + " port:" + QString::number(*port);
    return true;
}

void PaintListenThread::run()
{
    while (!m_stop.load()) {
        QString address;
        int port = 0, fd = -1;
        if (acceptConnect(m_listenSocket, &address, &port, &fd)) {
            if (m_stop.load()) {
                ::close(fd);
                break;
            }
            qDebug() << "New Client Connect Ok, Ip:" + address + " CmdPort:" + QString::number(port);
            emit sigClientConnected(address, port, fd);
        } else if (!m_stop.load()) {
            qDebug() << "AcceptCmdConnect error";
            // Out of descriptors and the like: do not spin on it.
            QThread::msleep(50);
        }
    }
}

// --- server ---

PaintServer::PaintServer(QObject *parent) : QObject(parent), m_sendBuffer(new char[kPaintBufferSize])
{
    m_status2.pgm = 2;
    connect(&m_listen, &PaintListenThread::sigClientConnected, this, &PaintServer::slotNewClientConnected,
            Qt::QueuedConnection);
}

PaintServer::~PaintServer() { stop(); }

void PaintServer::setSendDeadlineMs(int ms) { g_sendDeadlineMs.store(ms); }
int PaintServer::sendDeadlineMs() { return g_sendDeadlineMs.load(); }
void PaintServer::setReceiveDeadlineMs(int ms) { g_receiveDeadlineMs.store(ms); }
int PaintServer::receiveDeadlineMs() { return g_receiveDeadlineMs.load(); }

bool PaintServer::start(const QString &address)
{
    if (m_bListening)
        return true;
    const int port = m_port < 1 ? 7777 : m_port;
    if (!m_listen.openPort(address, port))
        return false;
    m_listen.start();
    m_bListening = true;
    return true;
}

void PaintServer::stop()
{
    m_listen.stopListening();
    m_bListening = false;
    {
        QMutexLocker lock(&m_mutex);
        m_clients.clear();
    }
    const QList<PaintClient *> all = m_allClients;
    m_allClients.clear();
    qDeleteAll(all);
}

int PaintServer::clientCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_clients.size();
}

void PaintServer::notifyLoadStatus(const PaintLoadStatus &status)
{
    QMutexLocker lock(&m_mutex);
    if (status.pgm == 1)
        m_status1 = status;
    else if (status.pgm == 2)
        m_status2 = status;
    m_lastStatus = status;
    const char *message = nullptr;
    int size = 0;
    if (encodePaintLoadStatus(m_sendBuffer.get(), status, &message, &size))
        for (PaintClient *c : qAsConst(m_clients))
            c->SendBuffer(message, size);
}

void PaintServer::sendPortStates(const QMap<int, PaintPortStateEntry> &entries)
{
    QMutexLocker lock(&m_mutex);
    m_lastPortStates = entries;
    const char *message = nullptr;
    int size = 0;
    encodePaintPortStates(m_sendBuffer.get(), entries, &message, &size);
    for (PaintClient *c : qAsConst(m_clients))
        c->SendBuffer(message, size);
}

void PaintServer::sendToClients(const char *bytes, int size)
{
    QMutexLocker lock(&m_mutex);
    for (PaintClient *c : qAsConst(m_clients))
        c->SendBuffer(bytes, size);
}

PaintLoadStatus PaintServer::loadStatusOf(int pgm) const
{
    QMutexLocker lock(&m_mutex);
    return pgm == 2 ? m_status2 : m_status1;
}

QMap<int, PaintPortStateEntry> PaintServer::lastPortStates() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastPortStates;
}

PaintLoadStatus PaintServer::lastLoadStatus() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastStatus;
}

void PaintServer::noteDropped(const char *what)
{
    ++m_iDropped;
    if (m_dropLog.isValid() && m_dropLog.elapsed() < 1000)
        return;
    qDebug() << "PaintServer:" << m_iDropped << what << "(connections held:" << m_allClients.size() << ")";
    m_iDropped = 0;
    m_dropLog.start();
}

bool PaintServer::admitConnection()
{
    // The connection that has waited longest without identifying makes room.
    int waiting = 0;
    PaintClient *oldest = nullptr;
    for (PaintClient *c : qAsConst(m_allClients))
        if (!c->identified() && waiting++ == 0)
            oldest = c;
    if (waiting >= kPaintMaxWaiting && oldest) {
        m_allClients.removeOne(oldest);
        delete oldest;
        noteDropped("connections dropped that did not identify");
    }
    if (m_allClients.size() >= kPaintMaxConnections) {
        noteDropped("connections refused at the cap");
        return false;
    }
    return true;
}

void PaintServer::slotNewClientConnected(QString strIp, int iPort, int iFd)
{
    if (!m_bListening || !admitConnection()) {
        ::close(iFd);
        return;
    }
    auto *client = new PaintClient(iFd, iPort, strIp, m_identifyCode);
    connect(client, &PaintClient::sigClientDisConnected, this, &PaintServer::slotClientDisConnected,
            Qt::QueuedConnection);
    connect(client, &PaintClient::sigClientRequestCueup, this, &PaintServer::slotClientRequestCueup,
            Qt::QueuedConnection);
    connect(client, &PaintClient::sigClientRequestPlay, this, &PaintServer::slotClientRequestPlay,
            Qt::QueuedConnection);
    connect(client, &PaintClient::sigClientRequestIdentify, this, &PaintServer::slotClientRequestIdentify,
            Qt::QueuedConnection);
    connect(client, &PaintClient::sigClientRequestCutoutMakeStill, this,
            &PaintServer::slotClientRequestCutoutMakeStill, Qt::QueuedConnection);
    connect(client, &PaintClient::sigClientRequestCutoutClearStill, this,
            &PaintServer::slotClientRequestCutoutClearStill, Qt::QueuedConnection);
    m_allClients.append(client);
    client->start();
}

void PaintServer::slotClientDisConnected(PaintClient *pClient)
{
    if (!known(pClient))
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_clients.removeOne(pClient);
    }
    m_allClients.removeOne(pClient);
    delete pClient;
}

void PaintServer::slotClientRequestIdentify(PaintClient *pClient)
{
    if (!known(pClient))
        return;
    QMutexLocker lock(&m_mutex);
    if (m_clients.contains(pClient))
        return;
    m_clients.append(pClient);
    const char *message = nullptr;
    int size = 0;
    if (!encodePaintLoadStatus(m_sendBuffer.get(), m_status1, &message, &size))
        return;
    pClient->SendBuffer(message, size);
    if (encodePaintLoadStatus(m_sendBuffer.get(), m_status2, &message, &size))
        pClient->SendBuffer(message, size);
}

void PaintServer::slotClientRequestCueup(PaintClient *pClient, int iDecPort, int iTc, int iMode)
{
    if (known(pClient))
        emit sigClientRequestCueup(iDecPort, iTc, iMode);
}

void PaintServer::slotClientRequestPlay(PaintClient *pClient, int iDecPort, int iSpeed)
{
    if (known(pClient))
        emit sigClientRequestPlay(iDecPort, iSpeed);
}

void PaintServer::slotClientRequestCutoutMakeStill(PaintClient *pClient, int iPgmNo, QString strSvrId,
                                                   QString strClipId, int iTc, int iMode)
{
    if (known(pClient))
        emit sigClientRequestCutoutMakeStill(iPgmNo, strSvrId, strClipId, iTc, iMode);
}

void PaintServer::slotClientRequestCutoutClearStill(PaintClient *pClient, int iPgmNo, QString strSvrId,
                                                    QString strClipId)
{
    if (known(pClient))
        emit sigClientRequestCutoutClearStill(iPgmNo, strSvrId, strClipId);
}
