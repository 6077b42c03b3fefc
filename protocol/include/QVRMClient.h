#pragma once
// The controller's client of the manager: connects, identifies, sends
// requests (waiting or not), keeps a heartbeat and hands pushes to its
// delegate. One process-wide instance serves the request functions.

#include <QAbstractSocket>
#include <QByteArray>
#include <QDataStream>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "ProtocolFrame.h"
#include "ProtocolIdentify.h"
#include "ProtocolRecords.h"
#include "QVRMClientDelegate.h"
#include "QVRMRequestRecords.h"

class QTcpSocket;

namespace qvr {

class AsyncTcpClient;

// Answer of a synchronous request: status 1 success, 2 failure.
struct QVRMReply {
    int status = 0;
    QByteArray data;
};

// Settings of a client. The waits default to the protocol's values; tests
// shorten them.
struct QVRMClientSettings {
    QVRMClientSettings();
    QString identity;  // the key the manager compares; never logged
    qint32 kind = kClientKindController;  // the client kind stated when identifying
    QString localAddress;                 // the address connections leave from (empty: any)
    int connectTimeoutMs = 5000;
    int requestTimeoutMs = 5000;
    int heartbeatIntervalMs = 15000;
    int tryConnectIntervalMs = 1000;
};

class QVRMClient : public QObject {
    Q_OBJECT
public:
    explicit QVRMClient(QVRMClientDelegate *delegate = nullptr);
    ~QVRMClient() override;

    // Process-wide instance used by the request functions; null at start.
    static QVRMClient *instance();
    static void setInstance(QVRMClient *client);

    // Settings new clients start with (the probing client of tryConnect too).
    static QVRMClientSettings defaultSettings();
    static void setDefaultSettings(const QVRMClientSettings &settings);
    QVRMClientSettings settings() const;
    void setSettings(const QVRMClientSettings &settings);

    QVRMClientDelegate *delegate() const { return m_delegate; }
    QString host() const;
    int port() const;
    bool isConnected() const { return m_connected.load(); }
    int lastError() const { return m_lastError.load(); }

    bool connectToManager(const QString &host, int port, int *error = nullptr);
    bool identify();
    // Frames and sends one request; unless async, waits for its answer.
    // Answers and pushes up to kMaxResponseBody are read.
    // False when not connected, when the body would exceed kMaxFrameBody,
    // or (waiting) when no answer came in time.
    bool sendRequest(int cmd, const QByteArray &payload, bool async, QVRMReply *reply = nullptr);

    void createTcpClient();
    void releaseTcpClient();

    // Probes host:port with a client of its own until connect and identify
    // both succeed or it is stopped; then calls done on its thread.
    static void tryConnect(const QString &host, int port, std::function<void()> done);
    // Stops a running try-connect thread and waits for it (its done runs).
    static void stopTryConnect();

    // --- requests (process-wide instance; false or empty without one) ---
    static bool getServers(QVector<ServerInfo> *servers);
    static bool registerServerNotifications(const QString &serverId, int filterBits);
    static bool getSettingsOfServer(const QString &serverId, ServerSettings *settings);
    static bool getClipsOfServer(const QString &serverId, QVector<ClipInfo> *clips,
                                 const QMap<int, QString> &filter = QMap<int, QString>());
    static bool getRecordTrainsOfServer(const QString &serverId, QVector<RecordTrainInfo> *trains,
                                        const QMap<int, QString> &filter = QMap<int, QString>());
    static bool getThumbnailOfClip(const ServerClipId &clip, int timecode);
    static bool updateClip(const ServerClipId &clip, const ClipInfo &info, int field);
    static bool clearClips(const QString &serverId, const QStringList &clipIds);
    // Result of the manager (0 accepted), -1 without an answer of status 1.
    static int transferClips(const QString &srcServerId, const QString &dstServerId,
                             const QMap<QString, QString> &clips, int operation);
    static bool cancelClipTransfer(const QString &serverId, const QString &taskId);
    static bool loadClip(const ServerPort &target, const ServerClipId &clip, int speed, int mode,
                         int timecode, int flags);
    static bool loadRecordTrain(const ServerPort &target, const QString &recordServerId,
                                const QString &recordId, int speed, int mode, int timecode,
                                int chaseDelay, int flags);
    static bool cueup(const ServerPort &target, int timecode, int mode, int flags);
    // flags: bit 0 feed, bit 1 slow, bit 2 impulse jog
    static bool play(const ServerPort &target, int speed, int operation, int flags);
    static bool returnToParent(const ServerPort &target, const ServerClipId &clip,
                               const QString &file, qint16 fileNumber, int recordPort, int speed,
                               int timecode, int chaseDelay);
    static bool cutoutControlPlaylist(const ServerPort &target, const VflObject &playlist,
                                      const QVector<KeyFrameTriple> &keyFrames, int offset);
    static bool startRecord(const QString &serverId, int cameras, bool loop);
    static bool stopRecord(const QString &serverId, bool check);
    static bool updateServerInfo(const QString &serverId, int field, const QString &value);
    static bool reserveClipId(const ServerClipId &clip, QString *reservedServerId,
                              QString *reservedClipId);
    static bool tryReserveClipId(const QString &serverId, QString *reservedServerId,
                                 QString *reservedClipId);
    static bool unreserveClipId(const ServerClipId &clip);
    static bool getPlaylists(const QString &serverId, QVector<VflObject> *playlists, bool async);
    static bool createPlaylist(const QString &serverId, const QString &playlistId);
    static bool deletePlaylist(const QString &serverId, const QString &playlistId);
    static bool getCutoutData(const QString &serverId, QMap<QString, CutoutCtrlKeyFrames> *data,
                              bool async);
    static bool updateCutoutData(const QString &serverId, const QString &clipId,
                                 const CutoutCtrlKeyFrames &keyFrames);
    static bool makeClip(const QString &serverId, const QVector<MakeClipParam> &params);
    static bool prepareArchive(const QString &serverId, const QStringList &files,
                               const ArchiveParam &param);
    static bool getLoopRecMode(const QString &serverId, int cameras, int *mode,
                               QMap<int, int> *portModes = nullptr);
    static bool setPtpDomain(int primary, int secondary);
    static bool cancelTranscode(const QString &serverId, const QString &clipId);
    // Command 56. Without result the manager is not asked to answer (the
    // controller's form); with it, the answer's code (0 queued, 1 not
    // allowed, 3 no such clip, 6 formatting or no such server) is waited for.
    static bool transcodeClip(const QString &serverId, const QString &clipId, int *result = nullptr);
    // Command 60: the transcode tasks of one server, of all with an empty id.
    static bool getTranscodeTasks(const QString &serverId, QVector<TranscodeTaskInfo> *tasks);
    static bool initMonitorOsd(const QString &serverId,
                               const QMap<int, QMap<int, MonitorOsdItem>> &layout);
    static bool updateMonitorOsd(const ServerPort &target, int item, const MonitorOsdItem &osd,
                                 int flags);
    static bool getPortStates(const QString &serverId, QMap<PortNo, PortState> *states);
    static bool getClipInfo(const QString &serverId, const QString &clipId, ClipInfo *info);
    static bool canRemoveClip(const QString &serverId, const QStringList &clipIds,
                              QMap<QString, bool> *perClip = nullptr);
    static bool setMaintenanceMode(int mode);

public slots:
    void onReadyRead();
    void onSockError(QAbstractSocket::SocketError err);
    void onDisconnected();
    void responseReceived(QString strId, int status, QByteArray data);
    void pushReceived(int cmd, QDataStream &ds);
    void onHeartbeat();

private:
    struct Pending {
        int status = 0;
        QByteArray data;
        QMutex lock;
        QWaitCondition cond;
    };

    std::shared_ptr<AsyncTcpClient> tcpClient() const;
    bool processPacket(const QByteArray &body);
    void registerPushHandlers();
    // Cuts what the socket holds into frames and handles them (socket thread).
    void readFrames(QTcpSocket *sock, FrameReader &reader);
    void heartbeatLoop();
    static void stopTryConnectLocked();

    QVRMClientDelegate *m_delegate;

    mutable QMutex m_settingsLock;  // host, port, settings
    QString m_host;
    int m_port = 0;
    QVRMClientSettings m_settings;

    std::atomic<bool> m_connected{false};
    std::atomic<int> m_lastError{-1};

    QMutex m_pendingLock;
    QMap<QString, std::shared_ptr<Pending>> m_pending;

    QMap<int, std::function<void(QDataStream &)>> m_pushHandlers;

    // Shared with the threads that send through it; never freed under them.
    mutable QMutex m_tcpLock;
    std::shared_ptr<AsyncTcpClient> m_tcp;

    // Partial-packet state of the current connection (under m_tcpLock with
    // m_tcp). Each connection has its own, used only on its socket's thread:
    // a connection released by the heartbeat thread never touches the state
    // of the next one.
    std::shared_ptr<FrameReader> m_frameReader;

    std::atomic<bool> m_stop{false};
    std::thread m_heartbeatThread;
    QMutex m_heartbeatLock;
    QWaitCondition m_heartbeatCond;
    bool m_heartbeatRetime = false;
};

}  // namespace qvr
