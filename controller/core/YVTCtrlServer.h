#pragma once
// The remote-control server: a small TCP server in its own thread through
// which a client fetches the controller's settings as one package and sends a
// package back to replace them.
//
// Frame (both directions): a command byte; a parameter section of entries
// (tag, length, bytes) ended by 0; a data section of chunks (count 1..255,
// bytes) ended by 0.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <atomic>
#include <memory>

class QThread;
class QTcpSocket;

class YVTCtrlDelegate {
public:
    virtual ~YVTCtrlDelegate() = default;
    virtual QByteArray exportSettings() { return QByteArray(); }
    virtual bool importSettings(const QByteArray &package)
    {
        Q_UNUSED(package)
        return false;
    }
    // Whether a package can be imported whole; runs on the server thread and
    // touches no shared state.
    virtual bool checkSettingsPackage(const QByteArray &package) const
    {
        Q_UNUSED(package)
        return true;
    }
    // The object in whose thread export and import run; null: the server's
    // own thread.
    virtual QObject *settingsContext() { return nullptr; }
};

class YVTCtrlServer : public QObject {
    Q_OBJECT
public:
    enum Command { CmdGetSettings = 1, CmdSetSettings = 2, CmdOpen = 3, ReplyAck = 4, ReplyNack = 5, ReplySettings = 6 };
    // A connection whose unconsumed bytes grow above this is closed.
    static constexpr int kMaxBuffer = 4 * 1024 * 1024;

    explicit YVTCtrlServer(YVTCtrlDelegate *delegate, const QHostAddress &address = QHostAddress::LocalHost);

    // Takes one complete frame off the front of buffer. Returns false when no
    // complete frame is there (the buffer then stays unchanged).
    static bool takeFrame(QByteArray &buffer, int *command, QByteArray *payload);
    static QByteArray buildFrame(int command, const QByteArray &payload);

    quint16 serverPort() const { return m_port.load(); }
    // Connections currently held (any thread).
    int clientCount() const { return m_clients.load(); }

public slots:
    bool listen(int port);

private slots:
    void readyRead();
    void newConnection();

private:
    void handleFrame(QTcpSocket *socket, int command, const QByteArray &payload);

    YVTCtrlDelegate *m_pDelegate;
    QHostAddress m_address;
    QTcpServer m_server;
    std::atomic<int> m_clients{0};
    std::atomic<quint16> m_port{0};
};

// The process-wide server and its thread "YVT Server Thread".
void createYVTCtrlServer(YVTCtrlDelegate *delegate, const QHostAddress &address);
// Starts the thread and asks the server to listen on port (queued, in its
// thread). False when no server was created.
bool startYVTCtrlServer(int port);
YVTCtrlServer *yvtCtrlServer();
// Stops the thread (asked, then joined) and deletes the server.
void releaseYVTCtrlServer();
