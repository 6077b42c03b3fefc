#include "TestPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <cerrno>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ProtocolIdentify.h"

bool waitUntil(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

int freeTcpPort()
{
    // Ports the kernel hands out itself (the ephemeral range, also used for
    // the local side of every outgoing connection) can be taken again by
    // another test's connection before the manager binds them. Ports below
    // that range are only ever taken on purpose; start at a per-process
    // random place so parallel test processes rarely pick the same one.
    constexpr int kFirst = 20000, kCount = 12000;
    static int next = kFirst + int(QRandomGenerator::global()->bounded(kCount));
    for (int tries = 0; tries < kCount; ++tries) {
        const int port = next;
        next = kFirst + (next - kFirst + 1) % kCount;
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(uint16_t(port));
        const bool free = ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(s, 1) == 0;
        ::close(s);
        if (free)
            return port;
    }
    return -1;
}

TestPeer::~TestPeer() { close(); }

bool TestPeer::connectTo(int port, const char *address)
{
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(uint16_t(port));
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close();
        return false;
    }
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_reader.reset();
    return true;
}

void TestPeer::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int TestPeer::localPort() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

bool TestPeer::sendRaw(const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

bool TestPeer::sendBytewise(const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i) {
        if (!sendRaw(bytes.mid(i, 1)))
            return false;
        // Gives the reader a chance to see every byte on its own.
        if (i % 7 == 0)
            QThread::usleep(200);
    }
    return true;
}

QString TestPeer::sendRequest(qint16 id, const QByteArray &payload)
{
    const QString rid = QUuid::createUuid().toString();
    sendRaw(qvr::buildRequestFrame(id, rid, payload));
    return rid;
}

TestPeer::Read TestPeer::readFrame(qvr::Frame *frame, int ms)
{
    QElapsedTimer t;
    t.start();
    QByteArray body;
    for (;;) {
        const auto r = m_reader.next(&body);
        if (r == qvr::FrameReader::Body) {
            if (qvr::parseFrameBody(body, frame) == qvr::FrameParse::Ok)
                return Read::Frame;
            continue;
        }
        if (r == qvr::FrameReader::BadLength)
            return Read::Closed;
        if (t.elapsed() > ms)
            return Read::Timeout;
        pollfd p{m_fd, POLLIN, 0};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (::poll(&p, 1, 10) > 0) {
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return Read::Closed;
            m_reader.append(buf, n);
        }
    }
}

bool TestPeer::waitClosed(int ms, QByteArray *trailing)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() <= ms) {
        pollfd p{m_fd, POLLIN, 0};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (::poll(&p, 1, 10) > 0) {
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
            if (trailing)
                trailing->append(buf, int(n));
        }
    }
    return false;
}

QByteArray identifyPayload(const QString &identity, qint32 kind)
{
    return qvr::buildIdentifyPayload(identity, kind);
}
