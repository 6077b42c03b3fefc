#pragma once
// One controller (or other client program) connected to the command port:
// owns the socket and its reader thread, insists on identification first,
// dispatches requests through the command table and sends responses and
// pushes back over the same socket.

#include <QDataStream>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <map>
#include <memory>

#include "ClientCommandFrame.h"
#include "ClientLimits.h"
#include "ClientSendQueue.h"
#include "ICmdSocketCallback.h"
#include "ReadCmdSockteThread.h"

// What a client receives for a command.
enum class CommandReply {
    Response,          // always a response
    None,              // never a response
    ResponseOrPush,    // a response, or a push when the request asks for an async answer
    ResponseWhenReserving,
};

// The command table: id, verb (handler on<Verb>), reply.
#define QVR_CLIENT_COMMANDS(X)                                      \
    X(1, Identify, Response)                                        \
    X(2, GetServers, Response)                                      \
    X(3, RegisterServerNotifications, Response)                     \
    X(4, UnregisterServerNotifications, None)                       \
    X(5, GetSettingsOfServer, Response)                             \
    X(6, GetClipsOfServer, ResponseOrPush)                          \
    X(7, GetRecordTrainsOfServer, ResponseOrPush)                   \
    X(8, GetThumbnailOfClip, None)                                  \
    X(9, ProbeClipId, None)                                         \
    X(10, UpdateClip, None)                                         \
    X(11, ClearClips, None)                                         \
    X(12, DeleteAllClips, None)                                     \
    X(13, TransferClips, Response)                                  \
    X(14, CancelClipTransfer, None)                                 \
    X(15, LoadClip, None)                                           \
    X(16, LoadRecordTrain, None)                                    \
    X(17, LoadPlaylist, None)                                       \
    X(18, PlaybackRecordTrain, None)                                \
    X(19, Cueup, None)                                              \
    X(20, Play, None)                                               \
    X(21, ReturnToParent, None)                                     \
    X(23, SetCutoutControl, None)                                   \
    X(24, SetCutoutControlTable, None)                              \
    X(25, SetPlayStillPoints, None)                                 \
    X(26, CutoutControlPlaylist, None)                              \
    X(27, StartRecord, None)                                        \
    X(28, StopRecord, None)                                         \
    X(29, CloseAllPorts, None)                                      \
    X(30, SetPgmPrvMode, None)                                      \
    X(31, EnablePortSync, None)                                     \
    X(32, ExchangePgmPrv, None)                                     \
    X(33, SetPortRecordTrains, None)                                \
    X(34, UpdateServerInfo, None)                                   \
    X(35, ReserveClipId, ResponseWhenReserving)                     \
    X(36, GetReservedClipIds, Response)                             \
    X(37, GetPlaylists, ResponseOrPush)                             \
    X(38, CreatePlaylist, Response)                                 \
    X(39, UpdatePlaylist, None)                                     \
    X(40, DeletePlaylist, None)                                     \
    X(41, GetCutoutData, ResponseOrPush)                            \
    X(42, UpdateCutoutData, None)                                   \
    X(43, ArchiveToGateway, None)                                   \
    X(44, RetrieveFromGateway, None)                                \
    X(45, RemoveOfflineServers, None)                               \
    X(46, MakeClip, None)                                           \
    X(47, GetMediaGateways, ResponseOrPush)                         \
    X(48, PrepareArchive, None)                                     \
    X(49, LoopPlay, None)                                           \
    X(50, PlaylistNextClip, None)                                   \
    X(51, CanSharePlay, Response)                                   \
    X(52, GetLoopRecMode, Response)                                 \
    X(53, SetPtpDomain, None)                                       \
    X(54, SetMultiMonitorDisplay, None)                             \
    X(55, SetAudioJogMuting, None)                                  \
    X(56, TranscodeClip, Response)                                  \
    X(57, CancelTranscode, None)                                    \
    X(58, InitMonitorOsd, None)                                     \
    X(59, UpdateMonitorOsd, None)                                   \
    X(60, GetTranscodeTasks, Response)                              \
    X(61, GetPortStates, Response)                                  \
    X(62, SetCutoutRealtimeTable, None)                             \
    X(63, GetClipInfo, Response)                                    \
    X(65, ClosePort, None)                                          \
    X(99, Heartbeat, Response)                                      \
    X(1001, GetSchedules, ResponseOrPush)                           \
    X(1002, AddSchedule, None)                                      \
    X(1003, RemoveSchedule, None)                                   \
    X(1004, ExecSchedule, None)                                     \
    X(1005, EditSchedule, None)                                     \
    X(1006, FetchFolders, None)                                     \
    X(1007, SetMasterPort, None)                                    \
    X(1008, CanRemoveClip, Response)                                \
    X(1009, RenamePort, None)                                       \
    X(1010, SetMaintenanceMode, None)                               \
    X(1011, GetPortNames, Response)                                 \
    X(1012, StartMelt, None)                                        \
    X(1013, StopMelt, None)                                         \
    X(1014, GetAvailableRecPortsForMelt, Response)                  \
    X(1015, EnableDualPortEffect, None)                             \
    X(1999, IgnoreData, None)

class QVRDeviceCtrl;

class QVRClient : public QObject, public ICmdSocketCallback {
    Q_OBJECT
public:
    using Handler = bool (QVRClient::*)(QDataStream &in, QDataStream &out, bool &reply);
    struct Command {
        Handler handler = nullptr;
        CommandReply reply = CommandReply::None;
        const char *verb = "";
    };

    static constexpr qint32 kProtocolVersion = 0x60002;

    // name: the registry's sequence number as text; socket: accepted
    // descriptor, owned from now on.
    QVRClient(const QString &name, const QString &address, int port, int socket);
    QVRClient(const QString &name, const QString &address, int port, int socket, const ClientLimits &limits);
    ~QVRClient() override;

    // Starts the reader thread (the registry calls it once the client is filed).
    void startReader(QThread::Priority priority = QThread::InheritPriority);

    // ICmdSocketCallback, called in the reader thread.
    void onCommand(const char *body, int length) override;
    void onSocketClosed() override;

    // Queues raw bytes for the client's writer; never waits for the peer.
    bool SendBuffer(const char *data, int length);
    // Sends a push frame. Returns false when nothing could be sent.
    bool sendPush(const ClientCommandFrame &message);
    // Queues a push frame built once for several clients (identified only).
    bool sendPushFrame(const QByteArray &frame);

    int kind() const { return m_kind.load(); }
    bool isIdentified() const { return m_identified.load(); }
    int notificationFilter() const { return m_notificationFilter.load(); }
    void setNotificationFilter(int filter) { m_notificationFilter.store(filter); }
    QString name() const;
    QString address() const { return m_address; }
    int port() const { return m_port; }

    static QString kindName(int kind);
    static const std::map<qint32, Command> &commandTable();

signals:
    void sigClientDisConnected(QVRClient *pClient);

private:
    // One handler per command of the table.
#define QVR_DECLARE_HANDLER(id, verb, reply) \
    bool on##verb(QDataStream &in, QDataStream &out, bool &reply);
    QVR_CLIENT_COMMANDS(QVR_DECLARE_HANDLER)
#undef QVR_DECLARE_HANDLER

    // Answer of a command whose handler is not in this build yet.
    bool notSupported(qint16 id, bool &reply);
    void closeSocket();
    // The peer stopped taking what it is sent: one log line, then the
    // connection ends like any other.
    void dropSlowClient(const QString &reason);

    // The control object of a registered server (a shared owner, looked up
    // under the registry's lock), or null.
    static std::shared_ptr<QVRDeviceCtrl> findServer(const QString &serverId);
    // A handler's own asynchronous answer: a push to this client only.
    bool sendOwnPush(qint16 pushId, const QByteArray &payload);
    // Refusals of bad input: one log line naming the command and the reason.
    void logRefused(int command, const QString &reason) const;

    int m_socket;
    const int m_port;
    const QString m_address;
    ReadCmdSockteThread m_reader;
    ClientSendQueue m_sendQueue;
    PushFrameBuilder m_frameBuilder;
    QMutex m_frameLock;
    QMutex m_sendLock;
    const std::map<qint32, Command> &m_commands;
    std::atomic<int> m_kind{0};
    std::atomic<bool> m_identified{false};
    std::atomic<bool> m_rejected{false};
    std::atomic<int> m_notificationFilter{-1};
    mutable QMutex m_nameLock;
    QString m_name;
};
