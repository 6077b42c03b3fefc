#include "QVRListenThread.h"

#include <QDebug>

#include <cerrno>
#include <exception>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ClientLimits.h"
#include "ManagerLog.h"

namespace {
constexpr int kSocketBuffer = 0x100000;
}

QVRListenThread::QVRListenThread() = default;

QVRListenThread::~QVRListenThread()
{
    stopListening();
}

bool QVRListenThread::openPort(int port)
{
    return openPort(port, ClientLimits::current().listenBacklog);
}

bool QVRListenThread::openPort(int port, int backlog)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        return false;
    // Lets a restarted manager take its port back while old connections linger.
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (port < 0 || port > 65535 || ::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(s, qMax(1, backlog)) != 0) {
        ::close(s);
        return false;
    }
    m_listenSocket = s;
    return true;
}

int QVRListenThread::boundPort() const
{
    if (m_listenSocket < 0)
        return -1;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(m_listenSocket, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return -1;
    return ntohs(addr.sin_port);
}

void QVRListenThread::stopListening()
{
    m_stop.store(true);
    if (m_listenSocket >= 0)
        ::shutdown(m_listenSocket, SHUT_RDWR);
    wait();
    if (m_listenSocket >= 0) {
        ::close(m_listenSocket);
        m_listenSocket = -1;
    }
}

bool QVRListenThread::acceptConnect(int listenSocket, QString *address, int *port, int *socket)
{
    if (listenSocket < 0)
        return false;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int s = ::accept4(listenSocket, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
    if (s < 0) {
        if (!m_stop.load())
            qDebug() << "QVRListenThread::acceptConnect accept error: " << errno;
        return false;
    }
    const int one = 1;
    const int size = kSocketBuffer;
    if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
        ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        ::close(s);
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    *address = QString::fromLatin1(text);
    *port = ntohs(peer.sin_port);
    *socket = s;
    qDebug().nospace() << "accept Connect Ip: " << *address << " port:" << *port;
    return true;
}

void QVRListenThread::run()
{
    try {
        acceptLoop();
    } catch (const std::exception &e) {
        managerLog("[%04x] ERROR <QVRListenThread> Listener failed: %s", logThreadId(), e.what());
    } catch (...) {
        managerLog("[%04x] ERROR <QVRListenThread> Listener failed", logThreadId());
    }
}

void QVRListenThread::acceptLoop()
{
    while (!m_stop.load()) {
        QString address;
        int port = 0;
        int socket = -1;
        if (acceptConnect(m_listenSocket, &address, &port, &socket)) {
            qDebug().nospace() << "New Client Connect Ok, Ip:" << address << " CmdPort:" << port;
            emit sigClientConnected(address, port, socket, -1);
        } else {
            if (m_stop.load())
                break;
            qDebug() << "AcceptCmdConnect error";
            // A listening socket that keeps failing (descriptors exhausted)
            // must not spin the processor.
            QThread::msleep(10);
        }
    }
}
