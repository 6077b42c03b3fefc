#pragma once
// The remote-control server: a small TCP server in its own thread through
// which a client fetches the controller's settings as one package and sends a
// package back to replace them. A client is served one frame at a time: while
// its settings are exported in the settings' thread, its further bytes wait
// (the socket reads no more than a bounded buffer), so no client puts more
// than one export at a time on that thread.
//
// Frame (both directions): a command byte; a parameter section of entries
// (tag, length, bytes) ended by 0; a data section of chunks (count 1..255,
// bytes) ended by 0.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <atomic>
#include <memory>

#include "YVTFrameReader.h"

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
    // A frame longer than this closes the connection.
    static constexpr int kMaxFrame = 4 * 1024 * 1024;
    // Answers a client leaves unread before the next one is due; past it the
    // client is dropped (1 MiB; tests lower it).
    static void setMaxUnsentBytes(qint64 bytes);

    explicit YVTCtrlServer(YVTCtrlDelegate *delegate, const QHostAddress &address = QHostAddress::LocalHost);
    ~YVTCtrlServer() override;

    static QByteArray buildFrame(int command, const QByteArray &payload);

    quint16 serverPort() const { return m_port.load(); }
    // Connections currently held (any thread).
    int clientCount() const { return m_clients.load(); }

public slots:
    bool listen(int port);

private slots:
    void newConnection();

private:
    struct Client;
    // Handles the client's frames until one waits for the settings' thread,
    // the bytes run out or the client is dropped.
    void serve(Client *client);
    void handleFrame(Client *client, int command, const QByteArray &payload);
    // Writes an answer; false when the client was dropped for the answers it
    // left unread.
    bool answer(Client *client, const QByteArray &frame);
    void drop(Client *client, const QString &why);
    void forget(QTcpSocket *socket);

    YVTCtrlDelegate *m_pDelegate;
    QHostAddress m_address;
    QTcpServer m_server;
    QHash<QTcpSocket *, Client *> m_clientOf;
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
