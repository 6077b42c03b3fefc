#pragma once
// The paint command server: paint clients connect over TCP, identify with a
// shared code, cue and play ports of the local server and ask for cut-out
// stills; every identified client receives the load status of the two output
// channels and their port states.
//
// Frames are a 32-bit big-endian body length and the body; numbers in a body
// are signed 32-bit big-endian, strings a byte count and UTF-16BE text.
//
// Threads: an accept thread, one reader per client (at most
// kPaintMaxConnections), the GUI thread (the server's slots) and the manager
// client's socket thread (notifications). A new client has the receive
// deadline to identify.
// One lock covers the send buffer, the identified clients and the two
// load-status records; a client leaves the list under it before it is
// deleted, so no thread sends to a deleted client.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

// Size of the send buffer and the longest request; a client's receive buffer
// grows with the frame being read, up to this.
constexpr int kPaintBufferSize = 0x100000;
// Longest body that fits the send buffer after its length field.
constexpr int kPaintMaxBody = kPaintBufferSize - 4;
// Connections held at once, and of them those that have not identified yet
// (the one waiting longest makes room for a new one).
constexpr int kPaintMaxConnections = 64;
constexpr int kPaintMaxWaiting = 16;
// The code clients identify with unless the marker file names another.
constexpr quint32 kPaintDefaultIdentifyCode = 0x4B505331u;

// Message types.
enum PaintMessageType {
    kPaintCueup = 1,
    kPaintPlay = 2,
    kPaintLoadStatus = 3,
    kPaintIdentify = 4,
    kPaintCutoutMakeStill = 5,
    kPaintCutoutClearStill = 6,
    kPaintPortStates = 7,
};

// One output channel's port state as the paint clients get it: seven
// numbers, a byte and the play state.
struct PaintPortStateEntry {
    int pgm = 0;
    int port = 0;
    int ltc = -1;
    int tc = 0;  // binary bytes HH MM SS FF
    int frameRatio = 1;
    quint32 value10 = 0;
    quint32 value8 = 0;
    quint8 flag3 = 0;
    int playState = 0;
};

// The load status of one output channel (type 3); the defaults are what a
// client gets before anything was loaded.
struct PaintLoadStatus {
    int loadType = -1;  // 1 clip, 2 record train, 3 playlist
    int pgm = 1;
    int port = -1;
    QStringList texts{QStringLiteral("unknown"), QStringLiteral("unknown"), QStringLiteral("unknown"), QString()};
    QVector<int> numbers{-1, -1, -1, 0};
    quint8 flag = 0;
    QByteArray extra;
};

// Encoders write a whole message (length field included) into buffer, which
// holds kPaintBufferSize bytes, and give the message and its size.
// The load status fails (nothing to send) when it would not fit.
bool encodePaintLoadStatus(char *buffer, const PaintLoadStatus &status, const char **message, int *size);
// Port states always succeed; entries that would not fit are left out.
bool encodePaintPortStates(char *buffer, const QMap<int, PaintPortStateEntry> &entries, const char **message,
                           int *size);
// Decoders of a request body (type included); false when a field is missing
// or a string's count is negative or longer than the rest of the body.
bool decodePaintCutoutMakeStill(const char *body, int size, int *pgm, QString *serverId, QString *clipId, int *tc,
                                int *mode);
bool decodePaintCutoutClearStill(const char *body, int size, int *pgm, QString *serverId, QString *clipId);

// The body length of a frame head (4 bytes); -1 for a length no request
// has (0 or less, or more than the receive buffer).
int paintFrameLength(const char *head);

// A client request after identification, as the reader dispatches it.
struct PaintRequest {
    int type = 0;
    int a = 0, b = 0, c = 0;  // port, timecode/speed, mode; channel for stills
    QString serverId;
    QString clipId;
    int tc = 0;
    int mode = 0;
};
// Reads a request body; false for short bodies, unknown types and bodies
// that end before their last field.
bool parsePaintRequest(const char *body, int size, PaintRequest *request);

class ICmdSocketCallback {
public:
    virtual ~ICmdSocketCallback() = default;
    virtual void onCommand(const char *body, int length) = 0;
    virtual void onDisconnected() = 0;
};

class ReadCmdSockteThread : public QThread {
    Q_OBJECT
public:
    ReadCmdSockteThread(ICmdSocketCallback *callback, int socket);
    ~ReadCmdSockteThread() override;
    void requestStop() { m_stop.store(true); }

protected:
    void run() override;

private:
    // Reads exactly n bytes before the deadline; false at the end of the
    // connection, an error, a stop or the deadline. A deadline that is
    // forever becomes the receive deadline with the first byte: a frame once
    // begun must end in time.
    bool receiveExactly(char *into, int n, QDeadlineTimer *deadline);
    // Reads a body into the buffer, which grows as its bytes arrive.
    bool receiveBody(int length, QDeadlineTimer *deadline);

    ICmdSocketCallback *m_callback;
    int m_socket;
    std::vector<char> m_buffer;
    bool m_expectLength = true;
    std::atomic<bool> m_stop{false};
};

class PaintClient : public QObject, public ICmdSocketCallback {
    Q_OBJECT
public:
    PaintClient(int socket, int port, const QString &address, quint32 identifyCode);
    ~PaintClient() override;
    void start();
    // Sends all bytes within the send deadline. A client that does not take
    // them in time is disconnected, so that it holds up no broadcast.
    bool SendBuffer(const char *bytes, int size);
    // Ends the connection; the reader then reports the disconnect.
    void closeConnection();
    int port() const { return m_port; }
    QString address() const { return m_address; }
    // Whether the client identified (any thread).
    bool identified() const { return m_bIdentified.load(); }

    void onCommand(const char *body, int length) override;
    void onDisconnected() override;

signals:
    void sigClientDisConnected(PaintClient *pClient);
    void sigClientRequestCueup(PaintClient *pClient, int iDecPort, int iTc, int iMode);
    void sigClientRequestPlay(PaintClient *pClient, int iDecPort, int iSpeed);
    void sigClientRequestIdentify(PaintClient *pClient);
    void sigClientRequestCutoutMakeStill(PaintClient *pClient, int iPgmNo, QString strSvrId, QString strClipId,
                                         int iTc, int iMode);
    void sigClientRequestCutoutClearStill(PaintClient *pClient, int iPgmNo, QString strSvrId, QString strClipId);

private:
    int m_socket;
    int m_port;
    QString m_address;
    ReadCmdSockteThread m_reader;
    std::atomic<bool> m_bIdentified{false};  // set by the reader
    quint32 m_identifyCode;
};

class PaintListenThread : public QThread {
    Q_OBJECT
public:
    ~PaintListenThread() override;
    // Listens on address:port; false when that fails.
    bool openPort(const QString &address, int port);
    int boundPort() const;
    // Stops accepting: wakes the pending accept, joins, closes the socket.
    void stopListening();
    static bool acceptConnect(int listenSocket, QString *address, int *port, int *socket);

signals:
    void sigClientConnected(QString strIp, int iCmdPort, int iCmdFd);

protected:
    void run() override;

private:
    int m_listenSocket = -1;
    std::atomic<bool> m_stop{false};
};

class PaintServer : public QObject {
    Q_OBJECT
public:
    explicit PaintServer(QObject *parent = nullptr);
    ~PaintServer() override;

    void setConfiguredPort(int port) { m_port = port; }
    int configuredPort() const { return m_port; }  // 0: no marker file
    void setIdentifyCode(quint32 code) { m_identifyCode = code; }
    // Listens on address (127.0.0.1 unless set) and the configured port.
    bool start(const QString &address = QStringLiteral("127.0.0.1"));
    void stop();
    bool isListening() const { return m_bListening; }
    int boundPort() const { return m_listen.boundPort(); }
    int clientCount() const;
    // Longest time a client may take to accept one message (ms).
    static void setSendDeadlineMs(int ms);
    static int sendDeadlineMs();
    // Longest time between the first and the last byte of a frame from a
    // client, and for a new client to identify (ms).
    static void setReceiveDeadlineMs(int ms);
    static int receiveDeadlineMs();

    // Stores the status of its channel (1 or 2) and sends it to every
    // identified client.
    void notifyLoadStatus(const PaintLoadStatus &status);
    // Sends the output channels' port states to every identified client.
    void sendPortStates(const QMap<int, PaintPortStateEntry> &entries);
    // Sends bytes to each identified client in identification order.
    void sendToClients(const char *bytes, int size);
    PaintLoadStatus loadStatusOf(int pgm) const;
    // What the last broadcasts carried.
    QMap<int, PaintPortStateEntry> lastPortStates() const;
    PaintLoadStatus lastLoadStatus() const;

signals:
    void sigClientRequestCueup(int iDecPort, int iTc, int iMode);
    void sigClientRequestPlay(int iDecPort, int iSpeed);
    void sigClientRequestCutoutMakeStill(int iPgmNo, QString strSvrId, QString strClipId, int iTc, int iMode);
    void sigClientRequestCutoutClearStill(int iPgmNo, QString strSvrId, QString strClipId);

public slots:
    void slotNewClientConnected(QString strIp, int iPort, int iFd);
    void slotClientDisConnected(PaintClient *pClient);
    void slotClientRequestIdentify(PaintClient *pClient);
    void slotClientRequestCueup(PaintClient *pClient, int iDecPort, int iTc, int iMode);
    void slotClientRequestPlay(PaintClient *pClient, int iDecPort, int iSpeed);
    void slotClientRequestCutoutMakeStill(PaintClient *pClient, int iPgmNo, QString strSvrId, QString strClipId,
                                          int iTc, int iMode);
    void slotClientRequestCutoutClearStill(PaintClient *pClient, int iPgmNo, QString strSvrId, QString strClipId);

private:
    bool known(PaintClient *client) const { return m_allClients.contains(client); }
    // Makes room for a new connection; false when it is to be refused.
    bool admitConnection();
    void noteDropped(const char *what);

    PaintListenThread m_listen;
    mutable QMutex m_mutex;
    QList<PaintClient *> m_clients;     // identified, under m_mutex
    QList<PaintClient *> m_allClients;  // every connection, oldest first (GUI thread)
    std::unique_ptr<char[]> m_sendBuffer;
    bool m_bListening = false;
    PaintLoadStatus m_status1;
    PaintLoadStatus m_status2;
    PaintLoadStatus m_lastStatus;
    QMap<int, PaintPortStateEntry> m_lastPortStates;
    int m_port = 0;
    quint32 m_identifyCode = kPaintDefaultIdentifyCode;
    // Connections dropped or refused since the last log line (GUI thread).
    int m_iDropped = 0;
    QElapsedTimer m_dropLog;
};
