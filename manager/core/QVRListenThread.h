#pragma once
// Accepts controller connections on the command port and reports each one
// (address, peer port, accepted descriptor) to the client registry.

#include <QString>
#include <QThread>

#include <atomic>

class QVRListenThread : public QThread {
    Q_OBJECT
public:
    QVRListenThread();
    ~QVRListenThread() override;

    // Opens the command port (IPv4, any address, a listen queue of backlog
    // connections). False when the socket cannot be made, bound or put to
    // listen; nothing stays open then.
    bool openPort(int port, int backlog);
    // With the backlog of the settings.
    bool openPort(int port);
    int listenSocket() const { return m_listenSocket; }
    // Port actually bound (the given one, or the system's choice for 0).
    int boundPort() const;

    // Ends the thread: sets stop, shuts the socket down so a pending accept
    // returns, joins the thread, then closes the socket.
    void stopListening();

    bool acceptConnect(int listenSocket, QString *address, int *port, int *socket);

signals:
    void sigClientConnected(QString strIp, int iCmdPort, int iCmdFd, int iPortStatusFd);

protected:
    void run() override;

private:
    void acceptLoop();

    int m_listenSocket = -1;
    std::atomic<bool> m_stop{false};
};
