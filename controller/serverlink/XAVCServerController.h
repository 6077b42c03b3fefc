#pragma once
// The controller's single view of the production servers as the manager
// reports them: connects the manager client, finds the local server, keeps
// the manager's records of every server, answers queries on them, and
// receives the manager's pushes, which it turns into Qt signals.
//
// Push handlers run on the manager client's socket thread; every record map
// they write has a lock of its own, and clip-cache writes are queued to the
// cache's thread ahead of the signal that announces them.

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

#include "ArchiveParam.h"
#include "ClipNum.h"
#include "CutoutCtrlKeyFrames.h"
#include "ProtocolRecords.h"
#include "QVRMRequestRecords.h"
#include "QVRMClientDelegate.h"
#include "RecordTrain.h"
#include "StillPoint.h"
#include "Timecode.h"
#include "ServerClipId.h"
#include "ServerPlaylistStore.h"
#include "ServerPortMaps.h"
#include "TranscodeTaskInfo.h"
#include "VflObject.h"
#include "XAVServerConfig.h"

class AppClipManager;
class AppClipObj;
class PaintServer;
class QThread;
struct PlaylistItem;

typedef qvr::VflObject VflObject;

// The start of the record train of a server's camera and whether the local
// server can play it.
struct ServerStartTc {
    cmn::timecode startTc{0, cmn::timecode_format_of_rate(30, false)};
    int frameRatio = 1;
    int state = -1;
    bool valid = false;
    int spare1 = 0;
    int spare2 = 0;
    bool compatible = false;
};
class SettingData;

// Speed sent with a plain play on a port of the given frame-rate ratio:
// high-frame-rate ports scale it (ratio / 2 above 3 without impulse jog;
// the ratio above 1 with impulse jog in jog mode 1).
int scaledPlaySpeed(int speed, int ratio, bool impulseJog, int hfrJogMode);

class XAVCServerController : public QObject, public qvr::QVRMClientDelegate, public ServerPortMaps {
    Q_OBJECT
public:
    explicit XAVCServerController(const XAVServerConfig &localConfig);
    ~XAVCServerController() override;
    // The server link constructed last; null before the first and after it
    // went.
    static XAVCServerController *current();

    void setLocalConfig(const XAVServerConfig &config) { m_localConfig = config; }
    const XAVServerConfig &localConfig() const { return m_localConfig; }

    bool connectQvrm(int *error = nullptr);
    // Connects and identifies the manager client at the address given;
    // any thread (the GUI's owner calls it from a worker).
    bool connectQvrm(const QString &ip, int port, int *error);
    bool initAfterConnect();
    QVector<RecordTrain> loadLocalRecordTrains();

    // What the manager says of the server at a control address, asked in
    // one go on a worker (askServerAnswers, each question once) and applied
    // in the GUI thread (applyServerAnswers). Nothing more is asked of a
    // server in transcode mode, of one whose board setting the controller
    // cannot show, or of an address the manager does not list.
    struct ServerAnswers {
        bool haveServers = false;
        QVector<qvr::ServerInfo> servers;
        QString serverId;  // of the address; empty when not listed
        bool haveSettings = false;
        qvr::ServerSettings settings;
        bool transcodeMode = false;
        bool haveTrains = false;
        QVector<qvr::RecordTrainInfo> trains;
    };
    static ServerAnswers askServerAnswers(const QString &address);
    // False when the server cannot be used (not listed, its board setting
    // refused, or in transcode mode).
    bool applyServerAnswers(const ServerAnswers &answers);
    // The local server's notifications: asked on a worker, its answer set in
    // the GUI thread.
    static bool askRegistration(const QString &serverId);
    void setRegistered(bool registered) { m_bConnected = registered; }
    // A server is refused in transcode mode: an RXC7100 without a second
    // port count.
    static bool isTranscodeMode(const qvr::ServerSettings &settings);

    QString localServerId() const override { return m_strLocalServerId; }
    bool isConnected() const { return m_bConnected; }
    qvr::ServerSettings localSettings() const;
    QMap<int, int> localPgmPortMap() const override;
    QMap<int, int> localCamPortMap() const override;
    int frameRateNumber() const override;
    int optionNumber() const override;
    int modeByte() const override;

    // --- queries ---
    int portStateNumber5(int port) const;
    int portFrameRatio(int port) const;
    qvr::PortState getPortState(int port) const;
    // The packed BCD timecode of a port; 0 without a state.
    int portStatus(int port) const { return getPortState(port).status; }
    // Frames recorded so far on the recording port of the camera a channel
    // shows, with that port's frame-rate ratio.
    int pgmPortStateNumber7(PgmNum pgm, int *ratio) const;
    int setPgmPort(PgmNum pgm, int cam);
    PgmNum pgmOfPort(int port) const;
    QList<PgmNum> pgmChannels() const;
    qvr::ServerInfo getServerInfoCopy(const QString &serverId) const;
    // The media gateways the manager last reported.
    QVector<qvr::MgwInfo> mediaGateways() const;
    QVector<int> getServerPortList(const QString &serverId) const;
    bool isServerRecording(const QString &serverId) const;
    bool isClipAvailable(const AppClipObj *clip) const;
    bool isClipFormatPlayable(const AppClipObj *clip) const;
    bool isClipIdle(const AppClipObj *clip) const;
    bool isRecordTrainFormatPlayable(const qvr::RecordTrainInfo &train, bool asRemote) const;
    bool isHfrClipUsable(const AppClipObj *clip);
    bool isClipUsable(const AppClipObj *clip);
    bool canPasteClip(const AppClipObj *source, const QString &destServerId, const AppClipObj *dest);
    // Whether the port may play what the server holds. In the GUI thread
    // the manager's last answer (a refusal until one came), asked again on
    // the link's own thread; other threads wait for the answer.
    bool canSharePlay(int port, const QString &serverId) const;
    // Asks on the link's own thread what a load from another server needs:
    // the share-play answer for the port (port -1: none) and, withTrains,
    // the server's port states, settings and record trains. Then runs in the
    // GUI thread with the answers in place for canSharePlay and
    // recordTrainsOf.
    void askRemoteAnswers(int port, const QString &serverId, bool withTrains, std::function<void()> then);
    // Whether the share-play answer for the port needs the manager (it does
    // not for the local server and where the rules settle it).
    bool sharePlayNeedsManager(int port, const QString &serverId) const;
    // Whether the local server can play what a camera of a server records
    // (the start-timecode map's flag; defaultAnswer without an entry).
    bool isCamAvailable(const QString &serverId, int cam, bool defaultAnswer = false) const;

    // --- requests to the manager for the local server's ports and clips ---
    // Each is sent without waiting; true when it was handed to the manager
    // connection. Outcomes come back as pushes.
    bool play(int port, int speed, bool secondOperation, bool impulseJog);
    bool cueup(int port, int tc, int mode, int flags);
    bool loadClip(int port, const AppClipObj *clip, int tc, int flags, bool checkSharePlay);
    bool returnToParent(int recordPort, int port, const AppClipObj *clip, const qvr::RecordTrainInfo *train,
                        int tc, int chaseDelay);
    bool loadRecordTrain(int port, const qvr::RecordTrainInfo *train, int speed, int tc, int mode, int chaseDelay);
    bool playRecordTrain(int recordPort, int outputPort, int speed, int tc, int chaseDelay);
    // cueTimecode: the playlist's cue point (packed timecode).
    bool loadPlaylist(int port, const qvr::VflObject &playlist, int cueTimecode, bool autoPreview, int preRoll,
                      int postRoll, bool playOut, int appendPosition);
    bool sendCutoutControlForPlaylist(int port, const qvr::VflObject &playlist,
                                      const QVector<qvr::KeyFrameTriple> &values, int offset);
    bool sendCutoutControlKeyFrames(int port, const CutoutCtrlKeyFrames &keyFrames, int tc);
    bool sendCutoutLiveZoom(int port, const CutoutCtrlKeyFrames &keyFrames);
    bool setPlayStillPoints(int port, const QVector<StillPoint> &points);
    bool enablePgmPrvMode(bool enable, bool setPortSync);
    bool updateClipIn(const AppClipObj *clip, int inPoint);
    bool updateClipOut(const AppClipObj *clip, int outPoint);
    bool renameClips(const QVector<AppClipObj *> &clips, const QString &name);
    bool clearClips(const QVector<AppClipObj *> &clips);
    // Play operation last sent for a port (2 second operation, 3 plain), 0
    // before any.
    int portPlayOp(int port) const;
    // Records the play operation a channel sends for a port by itself.
    void setPortPlayOp(int port, int op);
    // Cameras whose ports may be used, in camera order.
    QVector<int> enabledPorts() const;
    // The recording trains of a server by camera. The local server's come
    // from the pushed states; another server's, in the GUI thread, from the
    // manager's last answers (asked again when a second old), elsewhere
    // asked and waited for.
    QMap<int, RecordTrain> recordTrainsOf(const QString &serverId);
    // A server's port states, the same way: the local server's as pushed,
    // another's from the last answer in the GUI thread (known false until
    // one came), asked and waited for elsewhere.
    QMap<PortNo, qvr::PortState> portStatesOf(const QString &serverId, bool *known) override;
    int currentRecordLength(const qvr::RecordTrainInfo &train) const;
    // Copies of the local server's record trains, by record-train id.
    QMap<QString, RecordTrain> localRecordTrains() const;
    QVector<qvr::RecordTrainInfo> recordTrainInfosOf(const QString &serverId) const;
    QVector<AppClipObj *> fetchLocalClips() const;
    bool requestServerClips(const QString &serverId, bool withPlaylists);
    int remainingRecFrames() const;
    int ptpPrimaryDomain() const;
    // Sends the PTP domain pair to the manager unless it is the pair last
    // reported; false when nothing was sent.
    bool sendPtpDomain(int primary, int secondary);
    int maintenanceMode() const { return m_iMaintenanceMode; }

    // --- server settings cache and configuration transfer ---
    // The cached settings of a server. On a miss the GUI thread gets a
    // zeroed record at once and the settings are asked on the link's own
    // thread (sigServerSettingsReady when they came); other threads wait
    // for the answer.
    qvr::ServerSettings getServerSettings(const QString &serverId) override;
    // Asks the manager every time (the local server's from the cache);
    // waits: never in the GUI thread.
    qvr::ServerSettings fetchServerSettings(const QString &serverId);
    // The cache alone, any thread.
    bool hasServerSettings(const QString &serverId) const;
    qvr::ServerSettings cachedServerSettings(const QString &serverId) const;
    void storeServerSettings(const QString &serverId, const qvr::ServerSettings &settings);
    // Asks, on the link's own thread and each once, the settings of the
    // servers the cache lacks (GUI thread).
    void prefetchServerSettings(const QStringList &serverIds);
    // Runs then in the GUI thread once the cache holds the settings of the
    // servers (at once when it does; after the manager's answers, or its
    // silence, otherwise).
    void withServerSettings(const QStringList &serverIds, std::function<void()> then);
    // The manager's configuration of the servers it listed last, from the
    // link's records (kept by the pushes): nothing is asked.
    QByteArray exportServerConfig();
    // A whole server list from the manager: the records and the list that
    // the export names (GUI thread).
    void noteServerList(const QVector<qvr::ServerInfo> &servers);
    // The block without a manager: the three numbers and no servers.
    static QByteArray emptyServerConfig();
    // Applies an exported block to the manager. False (and nothing sent) when
    // the block is damaged.
    bool importServerConfig(const QByteArray &bytes);
    // Reads an exported block whole without sending anything.
    static bool checkServerConfig(const QByteArray &bytes);
    static QVector<qvr::ServerInfo> requestServers();
    void prepareArchive(const QVector<AppClipObj *> &clips, const ArchiveParam &param);

    // --- port states and load results ---
    // Speeds of the output channels' ports as last pushed (start-up).
    void emitPgmSpeeds();
    // Frames recorded so far of a record train, from the port recording it.
    int liveRecordTrainLength(const qvr::RecordTrainInfo &train, bool subtract, bool checkServer) const;
    bool closePort(int port);
    void enableDualPortEffect(bool on);
    PaintServer *paintServer() const { return m_paintServer; }

    // --- playlists from the manager ---
    using ClipRecords = PlaylistClipRecords;
    // The clip cache's clip of a playlist item; null when the cache lacks it.
    const AppClipObj *cachedClipOf(const qvr::VflClip &entry) const;
    // The items (server and clip id) whose clip the cache lacks (GUI thread).
    QList<ServerClipId> missingClipRecords(const QVector<qvr::VflObject> &records) const;
    // Asks the manager for those clips' records until the deadline passes.
    // Never in the GUI thread.
    static ClipRecords fetchClipRecords(const QList<ServerClipId> &clips, int deadlineMs);
    // Overall wait for the clip records of one pushed list of playlists.
    void setPlaylistClipWaitMs(int ms) { m_iPlaylistClipWaitMs = ms; }
    bool updatePlaylist(const qvr::VflObject &record);

    // --- clip copy, move and push ---
    // Sends one transfer request (source server, destination server, source
    // clip id -> destination clip text, operation). Without one set, the
    // request is sent here and its answer waited for; the GUI's owner sets
    // one that waits elsewhere and then returns whether it was handed over.
    using TransferSender =
        std::function<bool(const QString &, const QString &, const QMap<QString, QString> &, int)>;
    void setTransferSender(TransferSender sender) { m_transferSender = std::move(sender); }
    bool copyClipsTo(const QVector<AppClipObj *> &clips, const ClipLoc &dest);
    bool moveClipsTo(const QVector<AppClipObj *> &clips, const ClipLoc &dest);
    bool copyClipTo(const AppClipObj *clip, const ClipNum &dest);
    bool moveClipTo(const AppClipObj *clip, const ClipNum &dest);
    bool transferClips(const QVector<AppClipObj *> &clips, const QString &destServerId, const ClipLoc &dest);
    bool copyClipsBetweenServers(const QVector<AppClipObj *> &clips, const QString &serverId, const ClipLoc &dest);
    bool copyClipBetweenServers(const AppClipObj *clip, const QString &serverId, const ClipNum &dest);
    // Free places of a push server for the clips: mode 0 each clip on its
    // own, mode 1 all clips at one location. isEmpty tells whether the
    // answer is empty (modes 0 and 1 only); reached whether the server's
    // clip list came. Asks for the server's clips and waits: never in the
    // GUI thread.
    QMap<AppClipObj *, QString> planPushClipIds(const XAVServerConfig &dest, const QVector<AppClipObj *> &clips,
                                                int mode, bool *isEmpty, bool *reached = nullptr);
    bool pushClipsToServer(const QString &destServerId, const QMap<AppClipObj *, QString> &ids);
    // Cancels the running transfers from or to a location.
    bool cancelClipTransfers(const ClipLoc &loc);
    bool hasRunningTransfers() const;

    // --- progress of clips being made, transferred and transcoded ---
    // Shows the running transfers in the clip cache again (after a server's
    // clip list was reloaded) and forgets the finished ones.
    void applyTransferProgress(const QString &serverId);
    // Last progress of a running transfer or transcode; -1 when none runs.
    int transferProgressOf(const ServerClipId &source, const ServerClipId &destination) const;
    int transcodeProgressOf(const ServerClipId &clip) const;
    bool transcodeClip(AppClipObj *clip);

    // --- notification registrations of other servers ---
    // Clients (by key) ask for kinds of events (bits) of a server; the
    // manager is told the union whenever it changes.
    void registerNotifications(int key, const QString &serverId, int bits);
    void unregisterNotifications(int key, const QString &serverId);
    int notificationMask(const QString &serverId) const;
    // After a new manager connection: every registration again.
    void reregisterNotifications();
    // The registrations to send again, by server (GUI thread), for a worker.
    QMap<QString, int> notificationMasks() const;

    // --- start timecodes of the servers' recording cameras ---
    ServerStartTc serverStartTc(const QString &serverId, int cam) const;

    // --- free clip ids ---
    // Asks the manager for the server's clips and waits: never in the GUI
    // thread, which asks with askClipRecords and plans with freeServerClipIds.
    QMap<PlaylistItem *, QString> findFreeServerClipIds(const QString &serverId, const QVector<PlaylistItem *> &items);
    QMap<PlaylistItem *, QString> freeServerClipIds(const QString &serverId, const QVector<PlaylistItem *> &items,
                                                    const QVector<qvr::ClipInfo> &records) const;
    // Asks the clip records of the servers on the link's own thread; then
    // runs in the GUI thread with the answers (a server without one is left
    // out).
    void askClipRecords(const QStringList &serverIds,
                        std::function<void(const QMap<QString, QVector<qvr::ClipInfo>> &)> then);
    QMap<ServerClipId, QString> findFreeLocalClipIds(const QList<ServerClipId> &clips);

    // --- pushes (socket thread) ---
    void onClipsOfServer(const QString &serverId, const QVector<qvr::ClipInfo> &clips) override;
    void onClipInfoChanged(const QString &serverId, const qvr::ClipInfo &clip, int field) override;
    void onRecordTrainsOfServer(const QString &serverId, const QVector<qvr::RecordTrainInfo> &trains) override;
    void onRecordTrainChanged(const QString &serverId, const qvr::RecordTrainInfo &train) override;
    void onClipDeleted(const ServerClipId &clip) override;
    void onAllClipsCleared(const QString &serverId) override;
    void onServerStatus(const QString &serverId, int type, const QString &value) override;
    void onServerInfoChanged(const qvr::ServerInfo &info) override;
    void onManagerConnectionChanged(bool connected, int errorNo) override;
    void onConnectStateChanged(bool connected) override;
    void onRecordStateChanged(const QString &serverId, bool recording, const QMap<PortNo, bool> &ports) override;
    void onThumbnail(const ServerClipId &clip, int tc, const QImage &image) override;
    void onPgmPrvTakeDone(bool exchanged) override;
    void onResourceStates(const ResourceStateData &states) override;
    void onClipIdReserved(const ServerClipId &clip, bool reserved, int type) override;
    void onCutoutData(const QString &serverId, const QMap<QString, CutoutCtrlKeyFrames> &data) override;
    void onServersReady(const QVector<qvr::ServerInfo> &servers) override;
    void onCutoutDataChanged(const ServerClipId &clip, const CutoutCtrlKeyFrames &keyFrames) override;
    void onMediaGatewaysReady(const QVector<qvr::MgwInfo> &gateways) override;
    void onArchiveDataReady(const ArchiveParam &param) override;
    void onPtpDomainChanged(int primary, int secondary) override;
    void onPlaylistJumpDone(int port, int type, bool succeeded, int startFrame, int count) override;
    void onPortNameChanged(const qvr::ServerPort &port, const QString &name) override;
    void onMaintenanceModeChanged(int mode, bool canEdit) override;
    void onMeltProgress(const QString &serverId, int ignored, int port, const QString &clipId, int frameCount,
                        const QString &status) override;
    void onMakeClipProgress(const qvr::ClipInfo &clip, int progress, const QString &message) override;
    void onTranscodeProgress(const TranscodeTaskInfo &task) override;
    void onClipTransferProgress(const QString &serverId, int operation, const QString &text,
                                const ServerClipId &source, const qvr::ClipInfo &destination, int progress) override;
    void onPortStates(const QString &serverId, const QMap<PortNo, qvr::PortState> &states) override;
    void onLoadDone(int loadType, int port, const QString &serverId, const QString &id, int flags, bool success,
                    const QString &message, const QByteArray &extra) override;
    void onPlaylistsReady(const QString &serverId, const QVector<qvr::VflObject> &playlists) override;
    void onPlaylistChanged(const QString &serverId, const qvr::VflObject &playlist, int flags) override;
    void onPlaylistDeleted(const QString &serverId, const QString &locationText) override;

signals:
    void sigMakeClipDone(QString strServerId, ClipNum iClip);
    void sigRecordStateChanged(QString strServerId, bool bRecording, QMap<PortNo, bool> portsRecordingState);
    void sigLoadClipDone(QString strServerId, PgmNum iPgm, ClipNum iClip, bool bSuccess, int iFlags);
    void sigLoadPlaylistDone(QString strServerId, PgmNum iPgm, QString strPlNum, bool bSucceed, QString strMsg);
    void sigStatusUpdated(QString strServerId, GlobalStatusItem iItem, QString strVal);
    void sigRenameClipDone(QString strServerId, ClipNum iClip, int field);
    void sigUpdateClipMetadata(QString strServerId, ClipNum iClip, qvr::ClipField field);
    void sigDeleteClipDone(QString strServerId, ClipNum iClip);
    void sigModifyClipTcDone(ClipNum iClip);
    void sigCopyClipDone(ClipNum iSrcClip, ClipNum iDstClip);
    void sigMoveClipDone(QString strServerId, ClipNum iSrcClip, ClipNum iDstClip);
    void sigClipTransferProgress(ServerClipId srcClip, ServerClipId dstClip, int iProgress);
    void sigNetworkCopyDone(QString strServerId, ClipNum iDstClip);
    void sigClipUpdated(ClipNum iClip);
    void sigConnectStateChanged(bool bConnected);
    void sigPgmSpeedChanged(PgmNum iPgm, int iSpeed);
    void sigSyncDone();
    void sigRemoteClipsReady(QString strServerId);
    void sigRecTrainInfoUpdated(RecordTrain rt);
    void sigLoadRecTrainDone(QString strServerId, PgmNum iPgm, RecordTrain rt, bool bSuccess);
    void sigPortTcChanged(int iPort, int iLtc, int iFtc);
    void sigCueupTc(int iCueupTc);
    void sigServerInfoChanged(QString strServerId, bool bConnectStateChanged, bool bPush, bool bServerNameChanged);
    void sigResourceStateChanged();
    void sigResetServers();
    void sigInitCutoutData(QMap<QString, CutoutCtrlKeyFrames> cutoutData);
    void sigCutoutDataChanged(ServerClipId clipId, CutoutCtrlKeyFrames kf);
    void sigQvrmDisconnected(int iErrorNo);
    void sigPrepareArchiveReady(ArchiveParam param);
    void sigMgwsReady();
    void sigPlaylistUpdated(ClipLoc iLoc, int iFlags);
    void sigPtpDomainChanged(int iPriDomain, int iSecVal);
    void sigAllClipsCleared(QString strServerId);
    void sigClientRequest_CutoutMakeStill(int iPgmNo, QString strSvrId, QString strClipId, int iTc, int iMode);
    void sigClientRequest_CutoutClearStill(int iPgmNo, QString strSvrId, QString strClipId);
    void sigTranscodeProgress(TranscodeTaskInfo ti);
    void sigExtRefStateChanged(bool bOk);
    void sigPlaylistJumpDone(PgmNum iPgm, int iType, bool bSucceed, int iStartFrame, int iCount);
    void sigPgmPrvTakeDone(bool bExchanged);
    void sigUpdateResourceStateData(ResourceStateData states);
    void sigUpdateServerInfoData(qvr::ServerInfo info);
    void sigUpdateServerStatusData(QString strServerId, GlobalStatusItem iItem, QString strVal);
    void sigMaintenanceModeChanged(int mode, bool bCanEdit);
    void sigPortNameChanged(qvr::ServerPort port, QString strName);
    void sigMeltProgress(QString strServerId, PgmNum iPgm, QString strClipId, int iFrameCount, QString strStatus);
    // Settings of a server that getServerSettings lacked are in the cache
    // now (GUI thread).
    void sigServerSettingsReady(QString strServerId);
    // New answers about another server (share play, record trains) are in
    // place (GUI thread).
    void sigRemoteAnswersReady(QString strServerId);

public slots:
    // Fills the start timecodes of a server's recording cameras (always with
    // force, else only when the server has none yet).
    void updateMapServerStartTc(QString strServerId, bool bForce);
    void updateMapServerStartTc(QString strServerId) { updateMapServerStartTc(strServerId, false); }
    void clearMapServerStartTc(QString strServerId);
    void fillPendingStartTc(QString strServerId);
    void slotClientRequest_Cueup(int iDecPort, int iTc, int iMode);
    void slotClientRequest_Play(int iDecPort, int iSpeed);

protected slots:
    void thumbnailReady(ServerClipId clipId, int iTc, QImage img);
    void playlistsReady(QString strServerId, QVector<VflObject> playlists);
    void playlistChanged(QString strServerId, VflObject playlist, int iFlags);

private:
    bool sendTransfer(const QString &source, const QString &destination, const QMap<QString, QString> &map, int op);

    TransferSender m_transferSender;
    XAVServerConfig m_localConfig;
    bool m_bConnected = false;
    qvr::ServerSettings m_localSettings;
    SettingData *m_pSettingData = nullptr;
    AppClipManager *m_pClipManager = nullptr;
    mutable QMutex m_mutexPlayOp;
    mutable QMutex m_mutexTransfers;
    mutable QMutex m_mutexRecordTrains;
    mutable QMutex m_mutexServerInfo;
    mutable QMutex m_mutexMediaGateways;
    mutable QMutex m_mutexServerSettings;
    mutable QMutex m_mutexPgmCam;
    QMap<int, int> m_mapPortPlayOp;
    using TransferKey = QPair<ServerClipId, ServerClipId>;  // (source, destination)
    // Running transfers: their last progress (0 to 99) and the text of
    // their last progress report.
    QMap<TransferKey, int> m_mapTransferProgress;
    QMap<TransferKey, QString> m_mapClipTransfers;
    QMap<QString, RecordTrain *> m_mapRecordTrains;
    QMap<PgmNum, int> m_mapPgmCam;
    QString m_strLocalServerId;
    mutable QMutex m_mutexPortState;
    QMap<int, qvr::PortState> m_mapPortState;
    qvr::ServerInfo m_localServerInfo;
    QMap<QString, qvr::ServerInfo> m_mapServerInfo;
    QStringList m_listedServerIds;  // of the last whole list (under m_mutexServerInfo)
    QVector<qvr::MgwInfo> m_vecMediaGateways;
    mutable QMutex m_mutexRecording;
    QMap<QString, bool> m_mapServerRecording;
    mutable QMutex m_mutexPtpDomain;
    int m_iPtpPriDomain = -1;
    int m_iPtpSecDomain = -1;
    PaintServer *m_paintServer = nullptr;
    QMap<QString, qvr::ServerSettings> m_mapServerSettings;
    QSet<QString> m_setSettingsAsked;  // being asked on the link's thread (GUI thread)
    // The manager's last answers about other servers (GUI thread).
    struct RemoteAnswers {
        bool haveStates = false;
        QMap<PortNo, qvr::PortState> states;
        bool haveTrains = false;
        QVector<qvr::RecordTrainInfo> trains;
        qint64 answeredMs = 0;  // steady clock
    };
    QMap<QString, RemoteAnswers> m_mapRemoteAnswers;
    QMap<QPair<int, QString>, bool> m_mapSharePlay;
    QMap<QPair<int, QString>, qint64> m_mapSharePlayAnswered;  // steady clock
    QSet<QPair<int, QString>> m_setSharePlayAsked;
    QSet<QString> m_setTrainsAsked;
    QSet<QString> m_setStartTcPending;  // start timecodes to fill when the answers come
    bool isGuiThread() const;
    void fillStartTc(const QString &strServerId);
    // The share-play rules that need no manager: decided tells whether they
    // settle it.
    bool sharePlayRule(int port, const QString &serverId, bool *decided) const;
    static bool askSharePlay(int port, const QString &serverId, const QString &localServerId);
    mutable QMutex m_mutexTranscodes;
    QMap<ServerClipId, int> m_mapTranscodes;
    int m_iRemainingRecFrames = 0x7FFFFFFF;
    int m_iPlaylistClipWaitMs = 3000;
    // Asks the manager for playlists' clip records off the GUI and socket
    // threads; started with the first playlist push.
    QThread *m_pPlaylistWorker = nullptr;
    QObject *m_pPlaylistWorkerContext = nullptr;
    void runInPlaylistWorker(std::function<void()> fn);
    void storePlaylists(const QString &serverId, const QVector<qvr::VflObject> &records, const ClipRecords &clips);
    void handOverPlaylists(std::function<QList<ServerClipId>()> missing,
                           std::function<void(const ClipRecords &)> apply);
    bool isCached(const qvr::VflClip &entry) const { return cachedClipOf(entry) != nullptr; }
    void applyChangedPlaylist(const QString &serverId, const qvr::VflObject &record, int flags,
                              const ClipRecords &clips);
    int m_iMaintenanceMode = 0;
    // Remote server -> client key -> notification bits (GUI thread).
    QMap<QString, QMap<int, int>> m_mapNotifyRegistrations;
    // Server -> camera -> start of its record train (GUI thread).
    QMap<QString, QMap<int, ServerStartTc>> m_mapServerStartTc;
};
