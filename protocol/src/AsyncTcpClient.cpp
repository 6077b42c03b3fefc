#include "AsyncTcpClient.h"

#include <QAbstractSocket>
#include <QNetworkProxy>
#include <QHostAddress>
#include <QTcpSocket>

namespace qvr {

void AsyncSendHelper::sendData(QByteArray data, int iTimeout) {
    Q_UNUSED(iTimeout);
    if (!m_socket) {
        m_lastWriteOk = false;
        return;
    }
    m_lastWriteOk = m_socket->write(data) == data.size();
}

AsyncTcpClient::AsyncTcpClient() : QThread(nullptr) {}

AsyncTcpClient::~AsyncTcpClient() { shutdown(); }

void AsyncTcpClient::startAndWaitStarted() {
    start(QThread::InheritPriority);
    QMutexLocker lock(&m_startLock);
    while (!m_started)
        m_startedCond.wait(&m_startLock);
}

void AsyncTcpClient::setTarget(const QString &host, int port, int connectTimeoutMs, const QString &localAddress) {
    QMutexLocker lock(&m_settingsLock);
    m_host = host;
    m_localAddress = localAddress;
    m_port = port;
    m_timeoutMs = connectTimeoutMs;
    m_targetWake = true;
    m_targetGiven.wakeAll();
}

bool AsyncTcpClient::waitForAttempt(int timeoutMs) {
    QMutexLocker lock(&m_attemptLock);
    if (!m_attemptFinished)
        m_attemptDone.wait(&m_attemptLock, ulong(qMax(0, timeoutMs)));
    return m_attemptFinished && m_connected;
}

QTcpSocket *AsyncTcpClient::socket() {
    QMutexLocker lock(&m_settingsLock);
    return m_socket;
}

void AsyncTcpClient::shutdown() {
    if (m_shutDown.exchange(true))
        return;
    {
        QMutexLocker l(&m_settingsLock);
        m_targetWake = true;
        m_targetGiven.wakeAll();
    }
    {
        QMutexLocker l(&m_startLock);
        m_startedCond.wakeAll();
    }
    {
        QMutexLocker l(&m_attemptLock);
        m_attemptDone.wakeAll();
    }
    {
        QMutexLocker l(&m_senderLock);
        m_senderCond.wakeAll();
    }
    if (QThread::currentThread() == this)
        return;  // cannot wait for ourselves; the loop ends on its own
    exit(0);
    wait();
}

void AsyncTcpClient::run() {
    auto *sock = new QTcpSocket();
    // System proxy settings must never apply to the manager connection.
    sock->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    auto *sender = new AsyncSendHelper(sock);
    connect(this, &AsyncTcpClient::sigSendData, sender, &AsyncSendHelper::sendData,
            Qt::QueuedConnection);
    {
        QMutexLocker l(&m_settingsLock);
        m_socket = sock;
        m_sender = sender;
    }
    {
        QMutexLocker l(&m_startLock);
        m_started = true;
        m_startedCond.wakeAll();
    }

    QString host;
    QString localAddress;
    int port = 0;
    int timeoutMs = 0;
    {
        QMutexLocker l(&m_settingsLock);
        if ((m_host.isEmpty() || m_port == 0) && !m_targetWake)
            m_targetGiven.wait(&m_settingsLock);
        host = m_host;
        localAddress = m_localAddress;
        port = m_port;
        timeoutMs = m_timeoutMs;
    }
    {
        QMutexLocker l(&m_attemptLock);
        bool ok = false;
        const bool bound = localAddress.isEmpty() || sock->bind(QHostAddress(localAddress));
        if (!m_shutDown && bound && !host.isEmpty() && port != 0) {
            sock->connectToHost(host, quint16(port), QIODevice::ReadWrite);
            ok = sock->waitForConnected(timeoutMs);
            if (ok) {
                sock->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                sock->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
            }
        }
        m_connected = ok;
        m_attemptFinished = true;
        m_attemptDone.wakeAll();
    }

    if (!m_shutDown)
        exec();

    {
        QMutexLocker l(&m_settingsLock);
        m_socket = nullptr;
        m_sender = nullptr;
    }
    delete sender;
    delete sock;
}

}  // namespace qvr
