#pragma once
// Socket thread of the manager client: owns one QTcpSocket for one
// connection attempt and the connection that follows, and serialises every
// write onto that thread.

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class QTcpSocket;

namespace qvr {

// Lives in the socket thread; every write goes through its slot.
class AsyncSendHelper : public QObject {
    Q_OBJECT
public:
    explicit AsyncSendHelper(QTcpSocket *socket) : m_socket(socket) {}
    // Whether the last write was taken by the socket in full.
    bool lastWriteOk() const { return m_lastWriteOk.load(); }

public slots:
    // One QIODevice::write of a whole packet; iTimeout is carried, not used.
    void sendData(QByteArray data, int iTimeout);

private:
    QTcpSocket *m_socket;
    std::atomic<bool> m_lastWriteOk{false};
};

class AsyncTcpClient : public QThread {
    Q_OBJECT
public:
    AsyncTcpClient();
    ~AsyncTcpClient() override;

    // Starts the thread (inherited priority) and returns once its socket and
    // sender exist.
    void startAndWaitStarted();

    // Gives the one target of this client and wakes the thread.
    // localAddress: the address the connection leaves from (empty: any).
    void setTarget(const QString &host, int port, int connectTimeoutMs, const QString &localAddress = QString());

    // Waits at most timeoutMs for the connection attempt to end and returns
    // its outcome (false when it has not ended in time).
    bool waitForAttempt(int timeoutMs);

    // The socket (owned by the thread); null before start and after the thread
    // ended. Connect to its signals with Qt::DirectConnection.
    QTcpSocket *socket();

    // Wakes every wait, ends the event loop and waits for the thread. Safe to
    // call more than once; never called from the socket thread itself.
    void shutdown();

signals:
    void sigSendData(QByteArray data, int iTimeout);

protected:
    void run() override;

private:
    QMutex m_settingsLock;
    QWaitCondition m_targetGiven;
    QString m_host;
    QString m_localAddress;
    int m_port = 0;
    int m_timeoutMs = 0;
    bool m_targetWake = false;
    QTcpSocket *m_socket = nullptr;

    QMutex m_startLock;
    QWaitCondition m_startedCond;
    bool m_started = false;

    QMutex m_attemptLock;
    QWaitCondition m_attemptDone;
    bool m_attemptFinished = false;
    bool m_connected = false;

    // Released by shutdown only; held for the sender's lifetime.
    QMutex m_senderLock;
    QWaitCondition m_senderCond;

    AsyncSendHelper *m_sender = nullptr;
    std::atomic<bool> m_shutDown{false};
};

}  // namespace qvr
